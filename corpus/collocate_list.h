#pragma once
// The collocates of a concordance: the words found near the search word,
// counted by their position code (50 the search word, 49 one word to its
// left, 51 one to its right).
//
// Saved form of one collocate (little-endian):
//   28 bytes   record bytes 0-27: relation (float), max_position_freq,
//              total, total_left, total_right, texts, sw_number
//   20 bytes   record bytes 48-67: the five lemma counts
//   200 bytes  record bytes 72-271: is_lemmatised, 3 spare bytes, the
//              relationship reference (always 0 on disk) and 192 spare bytes
//   word, prefix, suffix   length-prefixed texts (UTF-16 or 8-bit)
//   sw_text    stored string
//   int32 n, n x int32     position_freqs
//   int32 m, m x int32     lemma_position_freqs
// Lists older than version 13 lack the two lemma stretches and the lemma
// counts; version 11 lacks sw_text too (it is the search word's typed text);
// rows of lists below 11 are old collocate records.

#include "core/General_Trees.h"
#include "core/work_base.h"
#include "outside/base_headingsu.h"
#include "outside/mdef.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class T_WholeConcordHolder;
class TCollocateList;

// The list version from which each stretch of a row is stored.
constexpr int32_t FirstCollocateVersionCurrent = 11;
constexpr int32_t FirstCollocateVersionWithSWText = 12;
constexpr int32_t FirstCollocateVersionWithLemmas = 13;

// The search-word number of a collocate found with merged search words, of
// one that bypasses the thresholds, and of a seed.
constexpr int32_t MergedSearchWordsNumber = -2;
constexpr int32_t UnthresholdedNumber = -99;
constexpr int32_t SeedSearchWordNumber = -1;

// The fixed display columns of a collocate row; the position columns follow
// from FirstCollocatePositionColumn.
enum TCollocateColumn : int32_t {
    CollocRowNumberColumn = 0,
    CollocWordColumn = 1,
    CollocSearchWordColumn = 2,
    CollocRelationColumn = 3,
    CollocSetColumn = 4,
    CollocTextsColumn = 5,
    CollocTotalColumn = 6,
    CollocTotalLeftColumn = 7,
    CollocTotalRightColumn = 8,
    FirstCollocatePositionColumn = 9,
};

// ColToSpan's answer for a column that is not a position column ("f").
constexpr uint8_t NotAPositionColumn = 102;
// The heading number of the set column.
constexpr int32_t CollocateSetHeadingNumber = 1950;
// The cloud value of the association column is the score times this.
constexpr float CloudRelationScale = 40.0f;

enum TCollocateSort : uint8_t {
    col_word,
    col_word_sensitive,
    col_search_word,
    col_association,
    col_category,
    col_texts,
    col_total,
    col_total_left,
    col_total_right,
    col_freq,
    col_customsort,
    col_reverse_alphabetical,
    col_word_length,
};
constexpr int CollocateSortKeyCount = 13;
using TCollocateSortArray = std::array<TCollocateSort, 3>;

struct TCollocateSettings {
    std::array<uint8_t, 4> spans{50, 50, 0, 0};  // first and last position code
    int32_t CurrentCollocFreqnum = 0;
    bool has_set_column = false;
    bool most_frequent = false;
};

class TCollocateEntry : public TMVBaseListObject {
public:
    TCollocateEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TCollocateEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TCollocateEntryRec32 &d);
    TCollocateEntry(TMVBaseDataClass *AParent, bool using_Unicode, TCollocateEntryRec32 &&d);

    void ClearData() override;
    // Lemma counts and lemma position counts emptied.
    void ClearLemmaData();
    int32_t GetFreq() override { return data.total; }
    int32_t GetNTexts() override { return data.texts; }
    float GetAValueAsSingle(int32_t rownum, int32_t ColNum) override;
    QString GetAWordAsString(int32_t ARowNum, int32_t AColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t ARowNum, int32_t AColNum, const QString &Value, bool use_Unicode) override;
    QString GetAPrefixAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAPrefixAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    QString GetASuffixAsWideString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetASuffixAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    TStoredWord ThisListsMainWord() override;
    int32_t WordLength(bool use_Unicode) override { return int32_t(data.word.size()); }
    int32_t MyWordLength(bool use_Unicode) override;
    // True when the whole row of the list's version was written.
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    // Never raises; true only when every item of the row's version arrived
    // whole and every count was within what the stream holds.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;

    TCollocateEntryRec32 data;

private:
    TCollocateList *List() const;
};

class TCollocateList : public TMVBaseList {
public:
    // Takes the locale, code page and Unicode mode of the document's lines.
    TCollocateList(TMVBaseListObjectClass TheEntriesClass, T_WholeConcordHolder *patrao, int32_t signature,
                   list_type ListType = ListTypeOf(TListKind::Collocates), uint8_t AbaseGridKind = CollocateGridKind);

    // spans := the document's collocate horizons as position codes.
    bool ComputeLeftAndRightSpan();
    // A zero record outside the list.
    TCollocateEntryRec32 CollocateData(int32_t ARow) const;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    float LemmaFrequencies(int32_t ACol, int32_t ARow);
    // The position code of a position column, NotAPositionColumn otherwise.
    uint8_t ColToSpan(int32_t ACol, int32_t ARow, bool use_main);
    // The number of position columns (first to last position code).
    int32_t PositionColumnCount() const;
    // The search-word cell of a row.
    QString SearchWordCellText(const TCollocateEntryRec32 &d) const;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    void Remove(int32_t index) override;
    int32_t Cumulative_distinguisher() override { return -1; }
    // Level 0 starts a new sort order; keys of levels 1 and 2 follow it.
    void SetSortKey(int level, TCollocateSort key);
    TCollocateSort SortKey(int level) const { return fcurrentsort[size_t(level)]; }
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;
    // Keys for a level sorting by a whole-number value (the counts, the
    // texts, the word's length or capital) through its own routine.
    bool MakeSortKeys(uint8_t level, int32_t lo, int32_t hi, TSortKeys &keys) override;
    void CompleteResort(uint32_t newLCID, int32_t ACol, int32_t start, int32_t finish, bool with_undo);
    void EnsureAlphabeticalAscendingSort() override;
    // Every level sorting by col_word sorts by the custom alphabet instead
    // while one is set.
    void CheckCustomSortLevels() override;
    void CheckLemmas(bool adjusting_frequencies_and_zapping) override;
    void DoPostJoinOrUnjoiningOperation() override;
    std::unique_ptr<QStringList> LemmaListFromThisList() override;
    TWordFreqAndSourceRec GetNextCloudDatum() override;
    // After a document read: whether a heading is the set column.
    void CheckSetColumn();

    // The compare routines of the sort keys.
    // Compares with the base SetBase stored for that level.
    // In the comparison mode given (the sort key's).
    int32_t CompareSortKey(int level, TCollocateEntry &e, uint32_t mode);
    int32_t CompareLevel0(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareLevel1(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareLevel2(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareWord(TMVBaseListObject *Item, const TCompareKey &key);

    T_WholeConcordHolder *Document() const { return fpatrao; }
    bool LemmaModeOn() const;

    T_WholeConcordHolder *fpatrao = nullptr;
    TCollocateSortArray fcurrentsort{col_word, col_word, col_word};
    TCollocateSettings CollocateSettings;
    // The collocate-entry format level of the old file being read; rows of
    // lists below version 11 are read with it.
    int32_t old_collocate_format_level = 0;

private:
    // The value of a row for one sort key: its integer or float, or its text.
    struct TKeyValue {
        int32_t i = 0;
        float f = 0;
        QString s;
    };
    TKeyValue KeyValue(TCollocateSort key, const TCollocateEntry &e, uint32_t mode);
    bool usesLemma(const TCollocateEntryRec32 &d) const;
    TStoredWord storedOf(const QString &text) const;
    float cellValue(int32_t ACol, int32_t ARow, bool lemma);
    std::array<TKeyValue, 3> fBases{};
};

// One distinct collocate (with its search word) while the lines are
// counted.
struct TCollocTreeRec {
    QString w;
    QString search_w;
    int32_t s_w_number = 0;
    QList<int32_t> textnumbers;
    QList<int32_t> freqs;  // one count per position code, first to last
    bool ignore_freq = false;
    bool is_lemmatised = false;
    bool is_seed = false;
};

class TCollocateTree : public TGeneral_Tree {
public:
    // Thresholds, spans and merging come from the document's settings; the
    // walk fills the document's collocate list. Seeds the tree.
    explicit TCollocateTree(T_WholeConcordHolder &APatrao);
    ~TCollocateTree() override;

    void SetCompare(bool is_Unicode);
    int32_t Comparison(void *a, void *b);
    // One occurrence at position index temp_counter in text temp_textnum, of
    // the line's search word s_w_number. The node's number is -99 for an
    // occurrence that bypasses the thresholds, else -2 when the tree merges
    // the search words, else s_w_number.
    void AddOccurrence(const QString &word, const QString &search_w, int32_t s_w_number, bool is_lemmatised = false,
                       bool ignore_freq = false);
    // The number a node of the line's search word s_w_number carries, as
    // AddOccurrence gives it.
    int32_t NodeSearchWordNumber(int32_t s_w_number, bool ignore_freq) const;
    // A node counted beforehand (counts per position, texts), added as one:
    // it takes over a seed spelt alike, and adds its counts and texts to an
    // equal node.
    void AddCountedNode(const TCollocTreeRec &node);
    // The row of a counted node, added to the document's collocate list
    // unless the stop list or a threshold leaves it out (a node that
    // bypasses the thresholds still meets the stop list); the row takes the
    // node's word and counts over. The walk makes each node's row this way.
    void AddRow(TCollocTreeRec &node);

    bool IsASeed(void *data) override;
    void Do_Found_Match(anything_ptr item) override;
    void Do_Added_One(anything_ptr item) override;
    void Do_In_Order(anything_ptr item) override;
    void Do_Deleting(anything_ptr item) override;
    void Seed_Tree() override;

    int32_t fMinimum_length = 0;
    int32_t fminimum_frequency = 0;
    int32_t fminimum_texts = 0;
    int32_t temp_textnum = 0;
    int32_t temp_counter = 0;
    bool merge_sws_for_collocs = false;
    bool using_Unicode = true;
    std::array<uint8_t, 2> colloc_spans{NodePosition, NodePosition};
    T_WholeConcordHolder *fpatrao = nullptr;

private:
    std::vector<std::unique_ptr<TCollocTreeRec>> nodes_;
    const TCollocTreeRec *pendingProbe_ = nullptr;
};
