#pragma once
// The key-word list: the key words of a text (or word list) against a
// reference corpus, each with its study and reference frequency, its signed
// key-ness and its number of texts (TKeyWordList, TKeyWordEntry). The list
// carries the settings of the computation that made it, the statistics of
// the study text(s) and the Dice figures of the comparison.
//
// List stream (little-endian), inside the key-word or word-list document:
//   uint8     sort kind of level 0
//   ...       the saved-list stream of the list base, each entry as its 48
//             fixed bytes (kw_freq, kw_rc_freq, kw_keyness, kw_texts,
//             kw_stats), then prefix, suffix and word as length-prefixed
//             strings; lists up to data-format version 10 store 12 fixed
//             bytes (kw_freq, kw_rc_freq, kw_keyness) and the word only
//   ...       the statistics list, by its own stream
// Lists up to version 11 did not record how many texts each word occurs
// in: it is known only when the statistics hold exactly one text, and every
// entry's kw_texts is then 1.

#include "core/work_base.h"
#include "outside/mdef.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class TMorvelinholder;
class TMVStatsList;

enum keyword_sort_system : uint8_t {
    kw_alphabetical = 0,
    kw_case_sensitive = 1,
    kw_reverse_alphabetical = 2,
    kw_word_length = 3,
    kw_frequency_in_current_text = 4,
    kw_frequency_in_reference_corpus = 5,
    kw_keyness = 6,
    kw_positive_keyness = 7,
    kw_prefix = 8,
    kw_suffix = 9,
    kw_texts = 10,
    kw_category = 11,
    kw_lemmas = 12,
    kw_customsort = 13,
};
inline constexpr int KeyWordSortKindCount = 14;
using TKeyWordSortArray = std::array<uint8_t, 3>;

// The name of a sort kind in progress messages; empty for an unknown kind.
QString KeyWordSortName(uint8_t kind);

// The standard columns of a key-word list; higher numbers are computed.
enum TKeyWordColumn : int32_t {
    kwcol_N = 0,
    kwcol_word = 1,
    kwcol_freq = 2,
    kwcol_freq_percent = 3,
    kwcol_texts = 4,
    kwcol_rc_freq = 5,
    kwcol_rc_percent = 6,
    kwcol_keyness = 7,
    kwcol_p = 8,
    kwcol_lemmas = 9,
    kwcol_set = 10,
};

// The first data-format version whose entries store all 48 fixed bytes and
// the affixes.
inline constexpr int32_t KeyWordFullEntryVersion = 11;
// The first data-format version that records each word's texts.
inline constexpr int32_t KeyWordTextsKnownVersion = 12;
// The fixed bytes of an entry before that version.
inline constexpr int KeyWordOldEntryBytes = 12;

using two_KWlongints_type = std::array<int32_t, 2>;

// Whether a cell shows a number of a negative key word. The cell record has
// no field of its own for it: the first spare byte after NumberFlag (offset
// 377) carries it.
inline void SetCellNegative(drawgrid_data_rec &d, bool negative) { d.reserved_377[0] = negative ? 1 : 0; }
inline bool CellIsNegative(const drawgrid_data_rec &d) { return d.reserved_377[0] != 0; }

class TKeyWordList;

class TKeyWordEntry : public TMVBaseListObject {
public:
    TKeyWordEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TKeyWordEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TKeyword_entry_rec &d);

    void ClearData() override;
    void ConvertToUnicode(uint32_t cp) override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    int32_t GetFreq() override { return data.kw_freq; }
    QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    // Typed text in the frequency column that is not an integer leaves the
    // old value.
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    QString GetAPrefixAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAPrefixAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    QString GetASuffixAsWideString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetASuffixAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    // True only when the fixed part (12 or 48 bytes by the list's version)
    // and every string were read whole.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    TStoredWord ThisListsMainWord() override { return NewStoredWord(data.kw_word); }
    int32_t WordFrequency() override { return data.kw_freq; }
    int32_t MyWordLength(bool use_Unicode) override;
    int32_t WordLength(bool use_Unicode) override { return int32_t(data.kw_word.size()); }

    QString ThisListsMainWordAsWideString(bool) const { return data.kw_word; }

    TKeyword_entry_rec data;

private:
    TKeyWordList *list() const;
};

class TKeyWordList : public TMVBaseList {
public:
    // The list kind is always key words, whatever ListType says. patrao may
    // be null (code page 1252, LCID 1033 then).
    TKeyWordList(TMVBaseListObjectClass TheEntriesClass, TMorvelinholder *patrao, int32_t signature,
                 list_type ListType = ListTypeOf(TListKind::KeyWords));
    ~TKeyWordList() override;

    using TMVBaseList::Find_Word;

    void CheckCustomSortLevels() override;
    TWordFreqAndSourceRec GetNextCloudDatum() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    void EnsureAlphabeticalAscendingSort() override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    int32_t LemmaWordColumn() override { return kwcol_lemmas; }
    bool ReadFromStream(QIODevice &Stream) override;
    void Remove(int32_t index) override { TMVBaseList::Remove(index); }
    bool SaveToStream(QIODevice &Stream) override;
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;
    // Keys for the keyness orders, which compare as the level's routine
    // compares the entries' scores.
    bool MakeSortKeys(uint8_t level, int32_t lo, int32_t hi, TSortKeys &keys) override;
    // One line per entry with joined entries: "HEAD -> FORM1,FORM2".
    std::unique_ptr<QStringList> LemmaListFromThisList() override;

    TKeyWordEntry *KeyWordEntry(int32_t index) const { return static_cast<TKeyWordEntry *>(GetEntry(index)); }
    // A copy of entry ARow's record; is_negative follows it.
    TKeyword_entry_rec KeywordData(int32_t ARow);
    bool LimitReached() const { return Count() >= Settings.max_wanted; }
    void SetAllTexts(int32_t n);
    bool SavedToFileByWordList(QString &) { return true; }
    // The words in list order.
    QStringList KWSAsStringList() const;
    TMVStatsList &KWStats() const { return *fStats; }

    uint8_t GetSortSystem(uint8_t level) const;
    void SetSortSystem(uint8_t level, uint8_t kind);

    int32_t CompareWords(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t ComparePrefixWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareSuffixWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareCapitalWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareFrequencyWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareKeynessWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t ComparePositiveKeynessWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareTextsWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareCustomSortWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareBoundedWordWithBase(TMVBaseListObject *Item, const TCompareKey &key, bool at_start, bool at_end,
                                       bool is_number);

    bool is_negative = false;
    TMorvelinholder *fpatrao = nullptr;
    TKeyWordSortArray fcurrentsort{};
    bool n_texts_identified = false;
    int32_t n_actually_obtained = 0;
    two_KWlongints_type wds_considered_for_Dice{};
    float DiceCoefficient = 0;
    MV_keywords_settings_type32 Settings;

private:
    TKeyWordEntry *entryOf(TMVBaseListObject *Item) const { return static_cast<TKeyWordEntry *>(Item); }
    // In the compare mode given (a key's sort_mode).
    int32_t compareTexts(const QString &a, const QString &b, uint32_t mode) const;
    QString lemmaText(int32_t entry);
    void installSort(uint8_t level, uint8_t kind);

    std::unique_ptr<TMVStatsList> fStats;
};
