#pragma once
// The text tag handler: what a run needs to know about mark-up in its texts
// (the tags of the user's tag file to keep, the tags to exclude, the
// translation tags, the default tag brackets and the text-segment markers),
// and the buffer routines that keep, blank, translate and mark tags and
// markers in place in a chunk's text and character kinds
// (char_kinds_buffer.h).
//
// Buffers are UTF-16 units or the bytes of an 8-bit text (fUse_Unicode);
// the 8-bit forms of tags are in the system code page. Every routine reads
// no text or kind outside [start, start + n).

#include "core/myTagSwapLists.h"

#include "outside/code_pages.h"
#include "outside/char_kinds_buffer.h"
#include "outside/mdef.h"
#include "outside/mdef_section_starts.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

enum TTagHandleOperation { ttho_keep = 0, ttho_exclude = 1 };

// A tag of the tag file prepared for searching.
struct TextTagRec {
    TStoredTagRec FromSwapFile;
    QByteArray compare_stringA;
    QString copy_of_tag;
    QString compare_stringW;
    QByteArray parameters_stringA;
    QString parameters_stringW;
    QByteArray compare_string_restA;
    QString compare_string_restW;
    bool delete_all_middle = false;
    QString wildcard_widestring_section;  // the whole tag with its wildcards as codes
    char16_t switch_off_wchar = 0;
    int32_t tag_comparison_length = 0;
    bool has_tag_wildcards = false;
    bool is_section_tag = false;
};

// A text-segment marker prepared for searching.
struct TextMarkerTagrec {
    QString tag;            // with wildcards as codes
    QString tag_wildcards;  // the part before the first wildcard
    QString tag_end;        // the part after the wildcard section
    int32_t tag_wildcard_pos = 0;  // 1-based place of the first wildcard, 0 for none
    int32_t tag_comparison_length = 0;
    bool auto_process = false;
};

// Asked for every tag-file tag found: the kinds, the tag's start, its place
// in the text, its length, whether the text is UTF-16 and the prepared tag.
// The result replaces the tag's length; 0 or less drops the tag.
using TOnTagFoundHandler = std::function<int32_t(uint16_t *wchars, const void *start, int32_t where,
                                                 int32_t length_of_tag, bool using_unicode, const TextTagRec *tag)>;

// Text-selection criteria kept for the only-parts handling.
constexpr int WithinContextEntries = 28;

class TTextTagHandler : public TTagsToKeepList {
public:
    // The most keep tags a buffer can tell apart: kept-tag kinds run from
    // 0x0801 to 0x0FFF, so that every one of them keeps the tag bit 0x0800
    // and stays clear of the character-type bits above it and of the marker
    // range.
    static constexpr int MaxKeepTags = 0x07FF;

    TTextTagHandler(uint32_t anLCID, uint16_t aCodepage);
    ~TTextTagHandler() override;

    // Keep tags from their working file, prepared; false when the file is
    // missing or damaged (what was read whole is kept).
    bool LoadFromSwapFile();
    bool LoadExcludeTagListFromSwapFile();
    bool LoadTranslationTagsFromSwapFile(TTagsToTranslateList &AList);
    // The prepared keep and exclude arrays from the lists as they are.
    void PrepareKeepTags();
    void PrepareExcludeTags();
    void PrepareTranslationTags(const TTagsToTranslateList &AList);
    void LoadCurrentTextMarkers();
    void ClearArrayOfTagsPresent();
    // Refreshes the handler from the settings store between texts.
    void ReloadModifiedTagLists(TTagsToTranslateList &translateList);

    // Finds the tags of the tag file: tags to keep get their kinds, tags to
    // leave out are blanked; in UTF-16 text the places whose units blanking
    // changes UTF-8 length are added to rewrites when given (in increasing
    // order).
    int32_t CheckBufferForTagFileMarkup(TTagHandleOperation operation, bool Storing_Section_Positions,
                                        void *fStartOfText, uint16_t *wchars, int32_t aTag_clearingLimit,
                                        int32_t first_valid_character, int32_t n_characters,
                                        std::vector<TUtf8Rewrite> *rewrites = nullptr);
    // Puts each tag's short form in the place of its long form, spaces after
    // it; in UTF-16 text the places whose units change UTF-8 length are
    // added to rewrites when given (in increasing order).
    int32_t CheckBufferForTranslationTags(void *fStartOfText, uint16_t *p, int32_t n_characters,
                                          std::vector<TUtf8Rewrite> *rewrites = nullptr);
    void CheckBufferForTextMarkerTags(void *fStartOfText, uint16_t *p, int32_t n_characters);

    // The characters at p (8-bit or UTF-16 by fUse_Unicode) as a string,
    // leaving out every code below 32 but 25 and 24.
    QString Above32PointerToWide(const void *p, int32_t length) const;

    // The concordancer's form of the keep tags; nothing in this class.
    virtual void ConvertToTag_on_in_sw_symbols() {}

    TOnTagFoundHandler fTagFoundHandler;
    ignore_tag_type fUnwantedTags;
    bool fUse_Unicode = false;
    std::array<Ttext_select_betweensW, WithinContextEntries> ftext_select_within_contextsW{};
    std::array<Ttext_select_betweensA, WithinContextEntries> ftext_select_within_contextsA{};
    TTagsToDeleteList FExcludeTagList;
    std::array<QString, 2> ftag_ender_chars;
    std::array<QString, 2> ftag_starter_chars;
    std::array<std::vector<int32_t>, 2> ArrayOfNoWildcards;
    std::array<std::vector<int32_t>, 2> ArrayOfHasWildcards;
    TSectionStartsList *BufsSectionStarts = nullptr;  // not owned
    int32_t FileBytePos = 0;
    // The byte of the text file at which a character of the buffer lies,
    // for the section and media tags stored; when unset, FileBytePos and
    // the characters' bytes in the buffer.
    std::function<int64_t(int32_t character)> FileByteOfCharacter;
    bool HandlingOnlyPartsOfText = false;
    bool HasMediaTags = false;
    bool HasSectionTags = false;
    std::vector<TextTagRec> ArrayOfTagFileExcludeTags;
    std::array<TextMarkerTagrec, 8> ArrayOfTextMarkers;  // segment codes 14 to 21
    std::vector<TTranslateTagRec> ArrayOfTranslationTagfileTags;
    std::vector<TextTagRec> ArrayOfTagfileTags;
    TTagsFoundArray *ArrayOfTextMarkersFoundP = nullptr;  // the buffer processor's counts

protected:
    void PrepareTagFileTag(TTagHandleOperation operation, int i);
    // The long forms of the translation tags in the system code page.
    std::vector<QByteArray> translationLongFormsA_;
    TTagsFoundArray ownMarkerCounts_{};

private:
    void prepareOperation(TTagHandleOperation operation);
    TTagsFoundArray &markerCounts();
};

// The concordancer's handler: its kept tags are matched in the form the
// concordancer gives tags in its buffers, codes 25 and 24 for "<" and ">".
class TConcordTextTagHandler : public TTextTagHandler {
public:
    using TTextTagHandler::TTextTagHandler;
    void ConvertToTag_on_in_sw_symbols() override;
};
