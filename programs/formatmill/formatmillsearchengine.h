#pragma once
// Conversion instructions: reading a user's instruction file line by line,
// parsing each line into one instruction, and the search items that the
// search engine runs for them.
//
// An instruction line:
//     [/OPTIONS ]"search text" -> "replacement"
// OPTIONS are letters after "/": A add, C confirm, I ignore case, S cut
// redundant spaces, L literal (no wildcards), E cut redundant line ends,
// U match inside words, W whole words (one-change lines only). The line
//     "<*>" -> ""
// removes every tag. The escapes {CHR(42)}, {CHR(35)}, {CHR(39)} and
// {CHR(126)} stand for a plain "*", "#", "'" and "~".

#include "core/search_engines.h"
#include "programs/formatmill/file_convert_type.h"

#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Bits of TConverterParametersRec.flags.
constexpr uint8_t CONV_CONFIRM = 0x02;
constexpr uint8_t CONV_MATCH_CASE = 0x04;  // SW_EXACT_CASE
constexpr uint8_t CONV_WORD_START = 0x10;  // SW_AT_WORD_START
constexpr uint8_t CONV_WORD_END = 0x20;    // SW_AT_WORD_END
// Bits of TConverterParametersRec.params.
constexpr uint8_t CONV_ADD = 0x01;
constexpr uint8_t CONV_REMOVE_ALL_TAGS = 0x02;
constexpr uint8_t CONV_SPAN = 0x04;
constexpr uint8_t CONV_LITERAL = 0x08;

// One instruction.
struct TConverterParametersRec {
    uint8_t flags = 0;
    uint8_t params = 0;
    uint16_t add_at_start = 0;    // add instruction: 1 START, 0 END
    int32_t number_pos = 0;       // 1-based place of the first number wildcard (code 27) in convert_from
    int32_t asterisk_search = 0;  // longest span of an asterisk; the tag limit of remove-all-tags
    int32_t post_params = 0;
    QString add_str;
    QString original_string;      // the line as read
    QString convert_from_left;    // span: before the any-string code
    QString convert_from_right;   // span: after it
    QString convert_from;         // search text, wildcards as codes
    QString convert_to;           // replacement, wildcards as codes
};

// The six characters between a search text and its replacement.
extern QString ConversionSeparator;

// An item made from one line of a user's text file.
class TUserSuppliedItem {
public:
    virtual ~TUserSuppliedItem() = default;
};

// A user's text file read line by line into items.
//
// Reading: fewer than two bytes is no text (false). FF FE or FE FF start
// UTF-16 (little or big endian; an odd last byte is dropped) and set
// fInUnicode; EF BB BF starts UTF-8, whose mark is skipped; other bytes that
// are valid UTF-8 are read as UTF-8; anything else as 8-bit text in the
// system code page. Files of MaxUserTextFileSize or more are refused.
// Lines end at NUL, LF, VT, FF, CR (CR LF is one break), U+2028 and U+2029.
class TUserSuppliedTextReader {
public:
    virtual ~TUserSuppliedTextReader() = default;

    static constexpr qint64 MaxUserTextFileSize = qint64(16) << 20;

    // False for a file that cannot be opened or read (never an exception).
    bool LoadFromFile(const QString &fileName);
    bool LoadFromStream(QIODevice &stream);
    // Clears the list and adds every line (yielding per line).
    virtual void SetTextStr(const QString &value);
    // The index of the new item, or -1 when the line is not well formed or
    // makes no item.
    int Add(const QString &line);

    int Count() const { return int(fItems.size()); }
    void Clear() { fItems.clear(); }

    bool fInUnicode = false;

protected:
    virtual std::unique_ptr<TUserSuppliedItem> MakeItem(const QString &line) = 0;
    virtual bool LineWellFormed(const QString &line) = 0;
    TUserSuppliedItem *ItemAt(int i) const { return fItems.at(size_t(i)).get(); }

private:
    std::vector<std::unique_ptr<TUserSuppliedItem>> fItems;
};

// One instruction, held compactly: a list of many short lines would
// otherwise spend most of its memory on six separate texts per line.
class TTextConvertHolder : public TUserSuppliedItem {
public:
    explicit TTextConvertHolder(const TConverterParametersRec &rec);
    // The instruction as it was given.
    TConverterParametersRec data() const;

private:
    static constexpr size_t kTextCount = 6;  // the record's texts, in the order of TextsOf

    uint8_t flags = 0;
    uint8_t params = 0;
    uint16_t add_at_start = 0;
    int32_t number_pos = 0;
    int32_t asterisk_search = 0;
    int32_t post_params = 0;
    QString texts;                           // the record's texts one after another
    std::array<int32_t, kTextCount - 1> ends{};  // where each text but the last ends in texts
};

// The parsed instruction lines, in file order.
class TFormatmillTranslationList : public TUserSuppliedTextReader {
public:
    // Clears the flags of the instruction set as well, so that every load
    // starts afresh.
    void SetTextStr(const QString &value) override;
    TConverterParametersRec Item(int i) const { return static_cast<TTextConvertHolder *>(ItemAt(i))->data(); }

    bool fcut_all_tags = false;     // the remove-all-tags line was read
    bool fcut_double_crlf = false;  // option E on any line
    bool U_Specified = false;       // option U on the line being parsed
    bool Cut_Spaces = false;        // option S on the last line parsed
    // TC_multiple_changes: lines of an instruction file, anchored by the
    // search-word syntax. TC_one_change: the window's one line, whose flags
    // follow its options.
    TFileConvertType mode = TC_from_Unix;

protected:
    std::unique_ptr<TUserSuppliedItem> MakeItem(const QString &line) override;
    bool LineWellFormed(const QString &line) override;

private:
    // The steps of MakeItem. ReadOptions sets the line's flags from its
    // leading "/" options and answers the rest of the line;
    // ReadSearchAndReplacement splits the rest at the separator.
    QString ReadOptions(const QString &trimmedLine, TConverterParametersRec &rec);
    void ReadSearchAndReplacement(const QString &rest, TConverterParametersRec &rec, QString &search,
                                  QString &replacement);
};

// The search items of the instructions, with their records in step:
// arr[i] is the instruction of search item i.
class TTextConvertSWItems : public TSearchWordItems {
public:
    TTextConvertSWItems(uint32_t anLCID, bool aSplit_SWs_at_slashes);

    // Adds the instruction's search text (add_str for an add instruction)
    // as it is: no wildcard parsing, no end markers stripped; the item takes
    // the instruction's flags. False, with nothing added, when the search
    // word is refused.
    bool AddASearchWord(const TConverterParametersRec &tr);
    void ClearAll();

    std::vector<TConverterParametersRec> arr;
};
