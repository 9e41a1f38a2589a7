#pragma once
// The conversion operations of the batch converter and the 32-bit set of
// them that the window builds and the engine reads. Member n of the set is
// bit 2^n.

#include <cstdint>
#include <initializer_list>

enum TFileConvertType : uint8_t {
    TC_from_Unix = 0,              // every lone LF becomes CR LF
    TC_from_Codepage = 1,          // re-read the text in a chosen code page
    TC_one_change = 2,             // search and replace with the window's one instruction
    TC_multiple_changes = 3,       // search and replace with an instruction file
    TC_Replace_chars = 4,          // replace or delete a set of characters
    TC_into_Unicode = 5,           // save as UTF-16
    TC_from_Word_or_Excel = 6,     // import .doc, .docx and .xls files
    TC_from_HTML_entities = 7,     // entities become their characters
    TC_from_PDF = 8,               // import PDF files
    TC_From_RTF = 9,               // no step
    TC_from_columned_text = 10,    // column-tagged input
    TC_extracting = 11,            // keep only the chunks between two markers
    TC_lemmatising = 12,           // word forms through the lemma list
    TC_clearing_Markup = 13,       // remove mark-up
    TC_adding_TXT = 14,            // ".txt" for output names without an extension
    TC_XML_simplify = 15,          // remove chosen attributes in chosen elements
    TC_swapping_tag_and_word = 16,
    TC_COCOA_To_Tag_Word = 17,     // word_TAG becomes <TAG>word
    TC_curlies_and_dashes = 18,    // straighten quotes, dashes and ellipses
    TC_COCOA_To_Word_Tag = 19,     // word_TAG becomes word<TAG>
    TC_RemovingLineBreaks = 20,    // join lines, keep paragraph breaks
    TC_InsertingParaNumbers = 21,  // number paragraphs; no search and replace then
    TC_encrypting = 22,            // scramble the output
    TC_SRT_TRanscripts = 23,       // subtitle timing
    TC_MWU_Underscoring = 24,      // join multi-word units
};

// A set of TFileConvertType, stored as its 32 bits.
class TSetOfTFileConvertType {
public:
    constexpr TSetOfTFileConvertType() = default;
    constexpr explicit TSetOfTFileConvertType(uint32_t bits) : bits_(bits) {}
    constexpr TSetOfTFileConvertType(std::initializer_list<TFileConvertType> members)
    {
        for (TFileConvertType m : members)
            bits_ |= Bit(m);
    }
    static constexpr uint32_t Bit(TFileConvertType member) { return uint32_t(1) << unsigned(member); }
    constexpr bool Contains(TFileConvertType member) const { return bits_ & Bit(member); }
    constexpr void Include(TFileConvertType member) { bits_ |= Bit(member); }
    constexpr void Exclude(TFileConvertType member) { bits_ &= ~Bit(member); }
    constexpr uint32_t Bits() const { return bits_; }
    constexpr bool operator==(const TSetOfTFileConvertType &) const = default;

private:
    uint32_t bits_ = 0;
};
