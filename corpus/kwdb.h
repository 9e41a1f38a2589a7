#pragma once
// The key-word database: the key words of many texts gathered into one
// list, one row per key word that is key in enough texts, with the texts it
// is key in, its frequency in each, its associates (key words key in the
// same texts, with a score) and its related clusters (later key words that
// contain it as a word).
//
// Words are held once, in BaseWords; rows and associates name them by index.
// Text number k (1-based, ascending in every row) is row k - 1 of the
// statistics list, which holds one row per text fed in.
//
// List stream (little-endian):
//   uint8      the principal sort kind
//   68 bytes   the database settings, raw
//   the saved list, each row as
//     12 bytes   base_word_entry_number, n_files, overall_freq
//     n_files int32   text numbers                          when n_files > 0
//     related clusters as a string list (int32 count, stored strings)
//                                                           from version 11
//     n_files int32   frequencies              from version 12, n_files > 0
//     the associate list as a saved list, each associate as
//       12 bytes   parent_base_word_entry_number, n_text_files,
//                  association_strength (float)
//       int32 n, then n int32 shared text numbers
//   the statistics list, by its own stream
//   BaseWords as a string list

#include "core/work_base.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef.h"
#include "outside/run_context.h"
#include "outside/useful_classes.h"

#include <QIODevice>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TKeyWordList;
class TMorvelinholder;
class TMVStatsList;
class TKWDBList;

constexpr int32_t KWDBCurrentVersion = 12;
constexpr int32_t KWDBRelatedClustersVersion = 11;
constexpr int32_t KWDBFrequenciesVersion = 12;
// Joins the words of the associates column.
constexpr char16_t KWDBWordSeparator = u'\u00B7';
constexpr int KWDBAssociatesShown = 8;
// The room an associate list is given before the associates are computed.
constexpr int32_t KWDBAssociateRoom = 128;

enum keyword_database_sort_system : uint8_t {
    kwdb_KW = 0,
    kwdb_reverse_alphabetical = 1,
    kwdb_N_Texts = 2,
    kwdb_n_associates = 3,
    kwdb_associates = 4,
    kwdb_overall_freq = 5,
    kwdb_category = 6,
};
using TKeyWordDBaseSortArray = std::array<uint8_t, 3>;

enum KWDB_associate_sort_system : uint8_t {
    KWDB_ass_by_word = 0,
    kwdb_ass_reverse_alphabetical = 1,
    KWDB_ass_by_texts = 2,
    KWDB_ass_by_strength = 3,
    KWDB_ass_by_category = 4,
};
using TKeyWordDBAssociatSortArray = std::array<uint8_t, 3>;

enum TKWDBColumn : int32_t {
    kwdbcol_N = 0,
    kwdbcol_word = 1,
    kwdbcol_texts = 2,
    kwdbcol_texts_percent = 3,
    kwdbcol_freq = 4,
    kwdbcol_n_associates = 5,
    kwdbcol_associates = 6,
    kwdbcol_set = 7,
};
// The standard columns of an associate list; higher numbers are computed.
enum TKWDBAssociateColumn : int32_t {
    kwdbasscol_N = 0,
    kwdbasscol_word = 1,
    kwdbasscol_strength = 2,
    kwdbasscol_texts = 3,
    kwdbasscol_texts_percent = 4,
    kwdbasscol_set = 5,
};
constexpr int32_t KWDBAssociateSetColumn = kwdbasscol_set;

// The words of a database: one text per index, looked up by its exact code
// units, as the database told them apart while gathering them.
class TLanguageStringlist : public TMySaveStringList {
public:
    explicit TLanguageStringlist(uint32_t lcid = 0) : LCID(lcid) {}
    uint32_t LCID = 0;
};

// ---------------------------------------------------------------------------
// Associates

struct TKWDBAssociate_rec {
    static constexpr int FixedBytes = 12;
    int32_t parent_base_word_entry_number = 0;
    int32_t n_text_files = 0;
    float association_strength = 0;
    QList<int32_t> linked_numbers;
};

class TKWDBAssociateList;

// One associate of a row, as the database holds it: 16 bytes. The texts
// the two words share are held once for the pair, among the database's
// linked numbers: at `linked` their count, then the texts.
struct TKWDBAssociateSlot {
    int32_t word = 0;
    int32_t n_text_files = 0;
    float association_strength = 0;
    uint32_t linked = 0;
};
static_assert(sizeof(TKWDBAssociateSlot) == 16);

// Where a row's associates lie among the database's slots.
struct TKWDBAssociateSpan {
    int64_t first = 0;
    int32_t count = 0;
};

// The associates of every row of a database, in flat arrays of numbers and
// nothing per associate beyond them: each associate is a 16-byte slot and
// each pair of words (two associates) one count and its shared texts, 4
// bytes each, so 18 bytes an associate and 2 for every text it shares.
struct TKWDBAssociateStore {
    static constexpr int64_t BytesPerAssociate = sizeof(TKWDBAssociateSlot);
    static constexpr int64_t BytesPerNumber = sizeof(int32_t);
    // The bytes of the associates of `pairs` pairs that share sharedTexts
    // texts in all.
    static int64_t AssociateBytes(int64_t pairs, int64_t sharedTexts)
    {
        return 2 * pairs * BytesPerAssociate + (pairs + sharedTexts) * BytesPerNumber;
    }
    std::vector<TKWDBAssociateSlot> records;
    std::vector<int32_t> linked;
    void Clear()
    {
        records = {};
        linked = {};
    }
};

// A database row's data; an associate list keeps a copy of the row it shows.
struct TKWDB_entry_rec {
    static constexpr int FixedBytes = 12;
    int32_t base_word_entry_number = 0;
    int32_t n_files = 0;
    int32_t overall_freq = 0;
    std::shared_ptr<TMySaveStringList> related_clusters;
    // Among the database's associates (TKWDBList::Associate).
    TKWDBAssociateSpan associates;
    QList<int32_t> KWDB_file_numbers;
    QList<int32_t> frequency_nums;
};

class TKWDBAssociateEntry : public TMVBaseListObject {
public:
    TKWDBAssociateEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TKWDBAssociateEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TKWDBAssociate_rec &d);

    void ClearData() override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    // False unless the 12 bytes, the count and every text number were read.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    TStoredWord ThisListsMainWord() override;
    int32_t WordLength(bool use_Unicode) override;

    // Shares at least min_associate_texts texts and scores above
    // min_associate_strength.
    bool WorthyOfDisplay() const;
    QString Word() const;

    TKWDBAssociate_rec data;

private:
    TKWDBList *database() const;
};

class TKWDBAssociateList : public TMVBaseList {
public:
    explicit TKWDBAssociateList(TKWDBList *patrao);
    ~TKWDBAssociateList() override;

    using TMVBaseList::Find_Word;

    int32_t CompareReversedWithBase(TMVBaseListObject *Item, const TCompareKey &key) override;
    int32_t Find_Word(const TStoredWord &w) override;
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;
    // The saved list, marked as knowing its order: associates keep the order
    // they were stored in.
    bool SaveToStream(QIODevice &Stream) override;

    TKWDBAssociateEntry *AssociateEntry(int32_t i) const { return static_cast<TKWDBAssociateEntry *>(GetEntry(i)); }
    void SetSort(uint8_t to_);
    uint8_t PrincipalSort() const { return fcurrentsort[0]; }

    int32_t CompareWordWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareTextsWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareStrengthWithBase(TMVBaseListObject *Item, const TCompareKey &key);

    // The associate view of one database row: its cells, word cloud and
    // the texts each associate shares with the row's word
    float NumericalData(int32_t ACol, int32_t ARow) override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    TWordFreqAndSourceRec GetNextCloudDatum() override;
    // A copy of associate ARow's record; a zero record outside the rows.
    TKWDBAssociate_rec AssociateData(int32_t ARow) const;
    // The texts associate ARow shares with the row's word; none outside the
    // rows.
    QList<int32_t> RelevantFilenumbers(int32_t ARow) const;
    // The database row whose associates the list shows; its n_files is the
    // base of the percentage column.
    TKWDB_entry_rec Base_KWDB_entry_rec;

    TKWDBList *fpatrao = nullptr;
    TKeyWordDBAssociatSortArray fcurrentsort{};
};

// ---------------------------------------------------------------------------
// Rows

class TKWDBEntry : public TMVBaseListObject {
public:
    TKWDBEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TKWDBEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TKWDB_entry_rec &d);
    TKWDBEntry(TMVBaseDataClass *AParent, bool using_Unicode, TKWDB_entry_rec &&d);

    void ClearData() override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    // False unless every part the row announces was read whole.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    TStoredWord ThisListsMainWord() override;
    int32_t WordLength(bool use_Unicode) override;

    QString Word() const;
    int32_t AssociateCount() const { return data.associates.count; }
    // Associate k of the row (0 .. AssociateCount() - 1).
    TKWDBAssociate_rec Associate(int32_t k) const;
    int32_t RelatedClusterCount() const { return data.related_clusters ? int32_t(data.related_clusters->size()) : 0; }

    TKWDB_entry_rec data;

private:
    TKWDBList *database() const;
};

// The index of t among the first count elements of the ascending array, -1
// when it is not there.
int32_t FindTextNumber(int32_t t, int32_t count, const QList<int32_t> &sorted);

// ---------------------------------------------------------------------------
// The clump list (made with the database, filled by nothing)

class TKWDBClumpEntry : public TMVBaseListObject {
public:
    using TMVBaseListObject::TMVBaseListObject;
    void ClearData() override { TMVBaseListObject::ClearData(); }
};

class TKWDBClumpsList : public TMVBaseList {
public:
    explicit TKWDBClumpsList(TKWDBList *patrao);
    TKWDBList *fpatrao = nullptr;
};

// ---------------------------------------------------------------------------
// The database

class TKWDBList : public TMVBaseList {
public:
    // AStatsList is the key-word list's statistics list (not owned); null
    // gives the database an empty list of its own.
    TKWDBList(TMorvelinholder *patrao, TMVStatsList *AStatsList);
    ~TKWDBList() override;

    using TMVBaseList::Find_Word;
    using TMVBaseList::MergeWith;

    int32_t CompareReversedWithBase(TMVBaseListObject *Item, const TCompareKey &key) override;
    TWordFreqAndSourceRec GetNextCloudDatum() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    void EnsureAlphabeticalAscendingSort() override;
    int32_t Find_Word(const TStoredWord &w) override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    // False for a stream cut anywhere, with counts it cannot hold, word
    // numbers outside BaseWords or text numbers that do not ascend within
    // the statistics rows; the list is then left empty.
    bool ReadFromStream(QIODevice &Stream) override;
    // True only when the settings, the rows, the statistics and BaseWords
    // were all written.
    bool SaveToStream(QIODevice &Stream) override;
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;
    // Another must be a key-word database whose statistics rows the
    // document has already appended to the shared statistics list.
    bool MergeWith(TMVBaseList &Another) override;

    // 233 takes the whole settings record from the settings store; every tag
    // refreshes the two display thresholds of the associates.
    void UpdateSettingsFromTextbuf(int32_t aTag);
    // Building: BeganTheDatabase starts gathering the texts' words afresh,
    // AddToDatabase gathers one text's key words (taking the words out of
    // its list), MakeRowsOfTheAddedWords makes one row for each word of
    // enough texts, in the order of the words' UTF-16 code units, with no
    // associate or related-cluster list yet, and FinishedTheDatabase makes
    // the rows and computes the associates, giving every row its associate
    // list. The associates are computed in `run`: its Stop (now, or past)
    // ends them.
    bool BeganTheDatabase();
    bool AddToDatabase(TKeyWordList &AList);
    void MakeRowsOfTheAddedWords();
    // Forgets what was gathered since BeganTheDatabase, making no rows.
    void DropTheAddedWords();
    bool FinishedTheDatabase(int32_t total_texts, const TRunContext &run = ProcessRunContext());
    // False, with every row left without associates and the user told, when
    // the associates would take more than KWDBAssociatesMemoryShare of the
    // memory the machine gives the program (found before any is made).
    bool ComputeAssociates(int32_t total_texts, const TRunContext &run = ProcessRunContext());
    void ComputeRelatedClusters();

    // The associates of the rows: associate k of row rec, and the row's
    // associates replaced by those given (in their order).
    TKWDBAssociate_rec Associate(const TKWDB_entry_rec &rec, int32_t k) const;
    void SetAssociates(TKWDB_entry_rec &rec, const QList<TKWDBAssociate_rec> &associates);
    const TKWDBAssociateStore &AssociateStore() const { return fAssociates; }
    // Shares at least min_associate_texts texts and scores above
    // min_associate_strength.
    bool AssociateWorthyOfDisplay(int32_t n_text_files, float association_strength) const;

    TKWDBEntry *DBEntry(int32_t i) const { return static_cast<TKWDBEntry *>(GetEntry(i)); }
    TKWDB_entry_rec KWDBData(int32_t ARow) const;
    // The word of BaseWords index n; empty outside BaseWords.
    QString BaseWord(int32_t n) const;
    void SetSort(uint8_t to_);
    uint8_t PrincipalSort() const { return fcurrentsort[0]; }

    TMVStatsList &StatsFileList() const { return *fStatsFileList; }
    // Points the database at another statistics list (null: an empty one of
    // its own), as the key-word list holding it changes.
    void SetStatsFileList(TMVStatsList *AStatsList);
    TKWDBClumpsList &ClumpsList() const { return *fClumpsList; }
    TKWDBAssociateList &AssociateList() const { return *fAssociatesList; }
    bool ShowingRelatedClusters() const { return fSettings.showing_related_clusters != 0; }

    // The associate view and the text export
    // Fills the display list with the associates of row n that are worthy
    // of display; their number, or -1 (the list unchanged) when n is no row.
    int32_t CopyAssociates(int32_t n);
    // Writes the database as a UTF-16LE text with a byte-order mark and
    // CR LF lines: the texts, the words, each word's texts and frequencies,
    // the words-by-texts frequency matrix and three k-means centres of the
    // texts; the list ends sorted alphabetically ascending. False, with the
    // failure shown (or, in a run without error messages, kept as the
    // run's failure) and no file written, for fewer texts than clusters or
    // a failed save. The run's Stop leaves out the later parts.
    bool ExportAsText(QString &fname, TRunContext &run = ProcessRunContext());

    int32_t CompareWordWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareTextsWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareAssociateCountWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareRelatedClusterCountWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareFreqWithBase(TMVBaseListObject *Item, const TCompareKey &key);

    TKeyWord_Database_settings fSettings;
    TKeyWordDBaseSortArray fcurrentsort{};
    TMorvelinholder *fpatrao = nullptr;
    TLanguageStringlist BaseWords;

private:
    // The text of a row's text column: its word, its associates (or related
    // clusters) worth showing, or its category.
    QString EntryCellText(int32_t ARow, int32_t AKind);

    struct TAddedWords;

    bool storedNumbersSound() const;
    // The texts rows i and j share, appended to the linked numbers, and
    // their pair's associates written into both rows' spans.
    void AddAssociatePair(int32_t i, int32_t j);
    // The bytes the associates would take, against the share of memory they
    // may take; false, with the user told, when they would pass it.
    bool AssociatesFitInMemory(int64_t pairs, int64_t sharedTexts);
    // Empties what the failed read filled: the rows and words, and the
    // statistics when the read got as far as them.
    void readFailed(bool statisticsReached);

    TMVStatsList *fStatsFileList = nullptr;
    std::unique_ptr<TMVStatsList> fOwnStats;
    std::unique_ptr<TKWDBClumpsList> fClumpsList;
    std::unique_ptr<TKWDBAssociateList> fAssociatesList;
    // The words gathered between BeganTheDatabase and the making of the
    // rows; null outside that time.
    std::unique_ptr<TAddedWords> fAddedWords;
    TKWDBAssociateStore fAssociates;
};

// The refusal of a database whose associates would pass that share: the
// lists' names, the associates, their bytes, the bytes the share allows and
// the share in per cent.
inline constexpr TResourceString KWDBAssociatesTooLargeText{
    u"The key-word database of %s would have %.0n associates, which need %s: more than the %s "
    u"(%.0n%% of the memory this machine gives the program) a database may take. Make it of fewer "
    u"or shorter key-word lists, or with a higher minimum of texts per key word."};

// The share of the memory the machine gives the program (its physical
// memory, or less under an address-space limit) that the associates of a
// key-word database may take.
constexpr double KWDBAssociatesMemoryShare = 0.5;
// That memory in bytes: the physical memory is read once, the room left
// under an address-space limit at every call.
int64_t MemoryForThisProgram();

// Empties a statistics list (rows, folders, the overall record) and keeps
// its headings.
void EmptyStatistics(TMVStatsList &stats);

// Words compared with only a to z folded to capitals; every other character
// by its code: -1, 0 or 1.
int32_t CompareKWDBWords(const QString &a, const QString &b);
