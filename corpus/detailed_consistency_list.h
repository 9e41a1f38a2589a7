#pragma once
// The detailed consistency list: one row per word type with its frequency
// in each of N texts, its total, the number of texts it occurs in and its
// lemma count (TDetailedConsistencyList), and beside it a relations list
// with one row per pair of texts: how many word types the two share and a
// relation value (TDetailedConsistencyRelationsList). While the list is
// made, TDetailedConsistencyTree gathers each word's frequencies per text,
// turns its nodes into rows and counts the word types every pair shares.
//
// List stream (little-endian), inside the word-list document:
//   int32 N          the number of texts (the settings' first field)
//   ...              the saved-list stream of the list base, each entry as
//                    int32 most_frequent_column, lemma_count, n_files,
//                    total, then N int32 frequencies and the word as a
//                    length-prefixed string (UTF-16 or 8-bit by the mode)
//   56 bytes         the settings record (data-format version 11 on)
//   ...              the relations list as a saved-list stream (version 10
//                    on), each entry as Single relation, int32
//                    word_type_matches, file1_Total, file2_total, then the
//                    two text names as stored strings
// The count of frequencies per entry is the N at the head of the stream:
// the list passes it to its entries, so a stream reads back only with the
// N it was written with.

#include "core/General_Trees.h"
#include "core/work_base.h"
#include "outside/mdef.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TMorvelinholder;

enum detailed_consistency_sort_system : uint8_t {
    dc_alphabetical = 0,
    dc_case_sensitive = 1,
    dc_reverse_alphabetical = 2,
    dc_word_length = 3,
    dc_n_files = 4,
    dc_total = 5,
    dc_freq = 6,
    dc_category = 7,
    dc_lemmas = 8,
    dc_customsort = 9,
};

enum detailed_consistency_relations_sort_system : uint8_t {
    dcrss_relation = 0,
    dcrss_word_matches = 1,
    dcrss_file1_Total = 2,
    dcrss_file2_total = 3,
    dcrss_file1_name = 4,
    dcrss_file2_name = 5,
    dcrss_category = 6,
};

// The standard columns of the list; column DCFirstTextColumn + k is text
// k's frequency, and computed columns follow the N text columns.
enum TDetailedConsistencyColumn : int32_t {
    dccol_N = 0,
    dccol_word = 1,
    dccol_total = 2,
    dccol_texts = 3,
    dccol_lemmas = 4,
    dccol_set = 5,
    DCFirstTextColumn = 6,
};

// The columns of the relations list; computed columns from 8.
enum TDetailedConsistencyRelationsColumn : int32_t {
    dcrcol_N = 0,
    dcrcol_file1_name = 1,
    dcrcol_file1_Total = 2,
    dcrcol_file2_name = 3,
    dcrcol_file2_total = 4,
    dcrcol_word_type_matches = 5,
    dcrcol_relation = 6,
    dcrcol_set = 7,
};

// Data-format versions: relations from 10, the settings record from 11.
inline constexpr int32_t DCRelationsVersion = 10;
inline constexpr int32_t DCSettingsVersion = 11;
// The fixed bytes of an entry and of a relations entry.
inline constexpr int DCEntryFixedBytes = 16;
inline constexpr int DCRelationFixedBytes = 16;

struct TDetailedConsistency_rec {
    int32_t most_frequent_column = 0;
    int32_t lemma_count = 0;
    int32_t n_files = 0;
    int32_t total = 0;
    std::vector<int32_t> freqs;
    TStoredWord w;
};

struct TInterFileRelation {
    float relation = 0;
    int32_t word_type_matches = 0;
    int32_t file1_Total = 0;
    int32_t file2_total = 0;
    QString file1_name;
    QString file2_name;
};

class TDetailedConsistencyList;
class TDetailedConsistencyRelationsList;

class TDetailedConsistencyEntry : public TMVBaseListObject {
public:
    TDetailedConsistencyEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TDetailedConsistencyEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TDetailedConsistency_rec &d);

    void ClearData() override;
    void ConvertToUnicode(uint32_t cp) override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    // The list's stream count of frequencies; true only when the fixed
    // part, every frequency and the word were read whole.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    TStoredWord ThisListsMainWord() override { return data.w; }
    int32_t GetFreq() override { return data.total; }
    int32_t GetNTexts() override { return data.n_files; }

    TDetailedConsistency_rec data;

private:
    TDetailedConsistencyList *list() const;
};

class TDetailedConsistencyRelationsEntry : public TMVBaseListObject {
public:
    TDetailedConsistencyRelationsEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TDetailedConsistencyRelationsEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TInterFileRelation &d);

    void ClearData() override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    TStoredWord ThisListsMainWord() override { return TStoredWord::Wide(dcr_data.file1_name); }

    TInterFileRelation dcr_data;
};

class TDetailedConsistencyRelationsList : public TMVBaseList {
public:
    TDetailedConsistencyRelationsList(TMVBaseListObjectClass TheEntriesClass, int32_t signature, bool in_Unicode,
                                      int32_t codepg, uint32_t anLCID, list_type AlistType, int32_t Asquare_n,
                                      TMorvelinholder *Apatrao);

    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    // Raises the data-format version to at least 10.
    bool SaveToStream(QIODevice &Stream) override;
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;
    // Sets sort level index to kind Value (a relations sort kind).
    void Set1Sort(uint8_t index, uint8_t Value);

    TDetailedConsistencyRelationsEntry *Relation(int32_t index) const
    {
        return static_cast<TDetailedConsistencyRelationsEntry *>(GetEntry(index));
    }
    int32_t CompareRelation(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareWordMatches(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareFile1Total(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareFile2Total(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareFile1Name(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareFile2Name(TMVBaseListObject *Item, const TCompareKey &key);

    std::array<uint8_t, 3> fcurrentsort{};
    TMorvelinholder *fpatrao = nullptr;
    int32_t square_n = 0;
};

class TDetailedConsistencyList : public TMVBaseList {
public:
    // patrao may be null (code page 1252, LCID 1033 then).
    TDetailedConsistencyList(TMVBaseListObjectClass TheEntriesClass, TMorvelinholder *patrao, int32_t signature,
                             list_type ListType = ListTypeOf(TListKind::DetailedConsistency));
    ~TDetailedConsistencyList() override;

    using TMVBaseList::Find_Word;

    void CheckCustomSortLevels() override;
    void ComputeColumnTotals(int32_t divisions) override;
    TWordFreqAndSourceRec GetNextCloudDatum() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    void EnsureAlphabeticalAscendingSort() override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    bool ReadFromStream(QIODevice &Stream) override;
    void Remove(int32_t index) override { TMVBaseList::Remove(index); }
    bool SaveToStream(QIODevice &Stream) override;
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;

    // For every entry: total := the sum of its first `files` frequencies;
    // most_frequent_column := the text with the highest score (the
    // frequency, or its share of the text's column total when that is
    // known); ties keep the first text, and a row with no positive
    // frequency gets 0.
    void FinalUpdate(int32_t files);
    // The sort kind of grid column b; a text column within the N texts also
    // makes that text the key of sort level l.
    uint8_t IntegerToDCSort(int32_t b, uint8_t l);
    // Installs the three levels at once; an alphabetical level takes the
    // variant alph_type names (1 reversed, 2 word length, 3 case-sensitive).
    void SetThreeSorts(uint8_t alph_type, uint8_t main, uint8_t second, uint8_t third);
    // Sets one sort level; level 0 first clears the other levels.
    void SetSortLevel(uint8_t level, uint8_t kind);
    TDetailedConsistency_rec DetailedConsistencyData(int32_t ARow) const;
    // Sorts with the new LCID, telling of it first for long lists.
    void CompleteResort(uint32_t newLCID, int32_t ACol, int32_t start, int32_t finish, bool with_undo);
    void SetDecimalPlacesForRawOrPercent();

    int32_t NTexts() const { return DetConsistSettings.n_texts; }
    // The number of frequencies each entry's record holds in the stream
    // being read or written.
    int32_t StreamTextCount() const { return fStreamTextCount; }
    void SetStreamTextCount(int32_t n) { fStreamTextCount = n; }
    TDetailedConsistencyEntry *DCEntry(int32_t index) const
    {
        return static_cast<TDetailedConsistencyEntry *>(GetEntry(index));
    }
    TDetailedConsistencyRelationsList &Relations() const { return *fDetailedConsistencyRelationsList; }

    int32_t CompareWordWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareCapitalWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareNFilesWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareTotalWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareFreqWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareCustomSortWithBase(TMVBaseListObject *Item, const TCompareKey &key);

    bool has_col_totals = false;
    bool most_frequent = false;
    TMorvelinholder *fpatrao = nullptr;
    std::array<int32_t, 3> current_dc_freqnum{};
    std::array<uint8_t, 3> fcurrentsort{};
    TDetConsistSettings DetConsistSettings;
    std::vector<int32_t> Column_totals;
    QStringList dudfiles;

private:
    TDetailedConsistencyEntry *entryOf(TMVBaseListObject *Item) const
    {
        return static_cast<TDetailedConsistencyEntry *>(Item);
    }
    // Text k's frequency in rec; 0 for a text the record does not hold.
    static int32_t freqOf(const TDetailedConsistency_rec &rec, int32_t k);
    QString storedText(const TStoredWord &w) const { return w.ToWideString(uint32_t(Codepage)); }
    void installSort(uint8_t level, uint8_t kind);

    std::unique_ptr<TDetailedConsistencyRelationsList> fDetailedConsistencyRelationsList;
    int32_t fStreamTextCount = 0;
};

// A node's record while the list is made.
struct TDetailedCRec {
    TStoredWord w;
    int32_t n_files = 0;
    int32_t lemma_count = 0;
    std::vector<int32_t> freqs;
};

class TDetailedConsistencyTree : public TGeneral_Tree {
public:
    // Seeds itself; AList and ADices are not owned.
    TDetailedConsistencyTree(TDetailedConsistencyList *AList, TDetailedConsistencyRelationsList *ADices,
                             int32_t fNFiles);
    ~TDetailedConsistencyTree() override;

    // Ordinal comparison of UTF-16 code units or 8-bit bytes by the mode.
    void SetCompare(bool is_Unicode);
    void Seed_TreeA();
    void Seed_TreeW();
    void Seed_Tree() override;
    int32_t Compare(void *a, void *b) const;

    // Files word w with the values of temp_n, temp_freq, temp_n_files and
    // temp_lemma_count.
    void AddWord(const TStoredWord &w);
    // Sets the values and files the word.
    void AddWord(const TStoredWord &w, int32_t text, int32_t freq, int32_t n_files, int32_t lemma_count);
    // The record AddWord files for a word of text TEXT.
    std::unique_ptr<TDetailedCRec> Record(const TStoredWord &w, int32_t text, int32_t freq, int32_t n_files,
                                          int32_t lemma_count) const;
    // Files the words of one text as AddWord would one after another, the
    // records sorted by Compare and merged with the tree in one pass: a
    // saved list holds its words sorted, which one at a time would hang in
    // chains. A word equal to one already filed (or to one before it in
    // WORDS) adds its counts to that one's.
    void AddWords(std::vector<std::unique_ptr<TDetailedCRec>> words);

    bool IsASeed(void *data) override;
    // The word again in the same text (case-blind making merges forms)
    // adds its frequency; the counts add up.
    void Do_Found_Match(anything_ptr item) override;
    // Counts the pairs of texts the word shares and makes its row when it
    // reaches the minimums; the node keeps nothing afterwards.
    void Do_In_Order(anything_ptr item) override;
    void Do_Deleting(anything_ptr item) override;

    TDetailedConsistencyRelationsList *dices = nullptr;
    bool using_Unicode = false;
    TDetailedConsistencyList *fList = nullptr;
    int32_t temp_n = 0;
    int32_t temp_n_files = 0;
    int32_t temp_lemma_count = 0;
    int32_t temp_freq = 0;

private:
    int32_t fNFiles = 0;
};
