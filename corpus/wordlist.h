#pragma once
// The word list: one row per word type with its frequency and the number of
// texts it occurs in (TMVWordList, TWordlistEntry).
//
// Besides its own (alphabetical or other) order the list keeps a frequency
// view: FrequencyNums()[r] is the entry shown on row r of the frequency
// window, so one list serves both windows without re-sorting. The order is
// rebuilt after every sort: descending frequency including the frequencies
// of joined forms, ties in list order. Every row-based read converts a row
// through it while the last grid served was the frequency view.
//
// List stream (little-endian), inside the word-list document:
//   uint8        sort kind of level 0 (levels 1 and 2 are not stored)
//   int32 n      number of entries
//   n x int32    the frequency order (absent for n = 0)
//   ...          the saved-list stream of the list base, each entry as
//                int32 n_files, int32 f, then the word, prefix and suffix as
//                length-prefixed strings (UTF-16 or 8-bit by the list's
//                mode); lists before data-format version 11 store the word
//                only.
// A stored order whose count differs from the entries read, or which is not
// a permutation of them, is not trusted: the list is sorted alphabetically,
// which builds a fresh order.

#include "core/work_base.h"
#include "outside/mdef.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TIndexHandler;
class TMorvelinholder;
class TMVStatsList;
class TTypeIndexTree;

enum wordlist_sort_system : uint8_t {
    wordlist_alphabetical = 0,
    wordlist_case_sensitive = 1,
    wordlist_reverse_alphabetical = 2,
    wordlist_word_length = 3,
    wordlist_prefix = 4,
    wordlist_suffix = 5,
    wordlist_consistency = 6,
    wordlist_category = 7,
    wordlist_lemmas = 8,
    wordlist_computed_value = 9,
    wordlist_customstringsort = 10,
};
inline constexpr int WordlistSortKindCount = 11;
using TWordlistSortArray = std::array<uint8_t, 3>;

// The name of a sort kind in progress messages; empty for an unknown kind.
QString WordlistSortName(uint8_t kind);

// The standard columns of a word list; higher numbers are computed columns.
enum TWordlistColumn : int32_t {
    wlcol_N = 0,
    wlcol_word = 1,
    wlcol_freq = 2,
    wlcol_freq_percent = 3,
    wlcol_texts = 4,
    wlcol_texts_percent = 5,
    wlcol_lemmas = 6,
    wlcol_set = 7,
};

// Separates attached mark-up from the word in processed text: it stands for
// the closing angle bracket of a tag.
inline constexpr char16_t TagEndCharacter = 24;
// The first data-format version whose entries store prefix and suffix.
inline constexpr int32_t WordlistAffixesVersion = 11;
// Sorting shows its progress messages only for lists longer than this.
inline constexpr int32_t SortMessageThreshold = 2048;

// A pending lemma join of an index load: the entry, its lemma group number
// (-1 once used) and whether it is a form rather than the head.
struct TIndexLemmaToAdd {
    TMVEntryRef entry;
    int32_t lemma_number = -1;
    bool is_form = false;
};
using TIndexLemmasToAdd = std::vector<TIndexLemmaToAdd>;

// Joins, under every head item with a lemma number of 0 or more, each other
// item of that number, which then gets number -1 so that it joins nothing
// again.
void JoinIndexLemmas(TIndexLemmasToAdd &pending);

struct TWordlist_entry_rec {
    int32_t n_files = 0;
    int32_t f = 0;
    TStoredWord w;
    TStoredWord prefix;
    TStoredWord suffix;
};

class TMVWordList;

class TWordlistEntry : public TMVBaseListObject {
public:
    TWordlistEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    // Takes d's values; empty affixes become empty strings of the entry's kind.
    TWordlistEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TWordlist_entry_rec &d);
    // An entry of a wide word with empty (not null) affixes, as a saved
    // list's plain entry reads.
    TWordlistEntry(TMVBaseDataClass *AParent, bool using_Unicode, int32_t n_files, int32_t f, QString &&word);

    void ClearData() override;
    void ConvertToUnicode(uint32_t cp) override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    int32_t GetFreq() override { return data.f; }
    int32_t GetNTexts() override { return data.n_files; }
    QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    // Typed text in the number columns that is not an integer leaves the
    // old value.
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    QString GetAPrefixAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAPrefixAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    QString GetASuffixAsWideString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetASuffixAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    // True only when both integers and every string of the record were read
    // whole.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;
    bool ReadFromReader(TBinaryReader &r, bool use_Unicode) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    TStoredWord ThisListsMainWord() override { return data.w; }
    int32_t WordFrequency() override { return data.f; }
    int32_t MyWordLength(bool use_Unicode) override;
    int32_t WordLength(bool use_Unicode) override;

    QString ThisListsMainWordAsWideString(bool use_Unicode) const;
    // The entry a display row names: through the frequency order while the
    // list last served the frequency view (row converted in place; null when
    // the row is past the order), otherwise this entry.
    TWordlistEntry *RowEntry(int32_t &row);

    TWordlist_entry_rec data;

private:
    TMVWordList *list() const;
    TStoredWord emptyWord() const;
};

// One element of the frequency sort: an entry's position and its key.
struct wordlist_next_order_rec_type {
    int32_t current_order = 0;
    int64_t f = 0;
};

class TWordlistNextOrderHolder {
public:
    explicit TWordlistNextOrderHolder(const wordlist_next_order_rec_type &d) : data(d) {}
    wordlist_next_order_rec_type data;
};

// The holders of one frequency sort.
class TFreqlist : public std::vector<TWordlistNextOrderHolder> {
public:
    // Higher key first, equal keys by ascending position: a total order, so
    // the result does not depend on the sort's own order of work. Yields on
    // every partition step; every 1024 items reports index * 100 / total as
    // this-step progress (when progress is shown).
    void FreqSort(int32_t total);

private:
    void quickSort(int32_t lo, int32_t hi, int32_t total);
};

class TMVWordList : public TMVBaseList {
public:
    // patrao may be null (a list without a document): code page 1252 and
    // LCID 1033 then.
    TMVWordList(TMVBaseListObjectClass TheEntriesClass, TMorvelinholder *patrao, int32_t signature,
                list_type ListType = ListTypeOf(TListKind::WordList));
    ~TMVWordList() override;

    using TMVBaseList::Find_Word;

    // --- overridden operations
    void LemmaEntryAdded() override;
    void AdjustStopListWordLengths(TMVBaseListObject *AObject) override;
    void CheckCustomSortLevels() override;
    void AfterSort() override;
    int32_t Cumulative_distinguisher() override;
    void DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) override;
    TWordFreqAndSourceRec GetNextCloudDatum() override;
    int32_t ConvertedForFrequency(int32_t i, uint8_t window_type) override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    bool DataHasAssociatedIndexData() override;
    void EnsureAlphabeticalAscendingSort() override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    void RecomputeTokens() override;
    int32_t LemmaWordColumn() override { return wlcol_lemmas; }
    bool ReadFromStream(QIODevice &Stream) override;
    void Remove(int32_t index) override;
    bool SaveToStream(QIODevice &Stream) override;
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;
    // Keys for an alphabetical level of a Unicode list: the collation keys of
    // word, prefix and suffix, one after another, as CompareWordWithBase
    // compares them; the word's alone when no entry of the range has an
    // affix.
    bool MakeSortKeys(uint8_t level, int32_t lo, int32_t hi, TSortKeys &keys) override;
    void TellLemmasNoLongerJoined(int32_t) override {}

    // --- joining, merging, import and loading
    // The base lemma joining; with the argument true every head's f then
    // holds its joined frequencies too and the joined entries leave the list
    // (no undo).
    void CheckLemmas(bool adjusting_frequencies_and_zapping) override;
    // One line "HEAD -> FORM,FORM" per entry that has joined entries.
    std::unique_ptr<QStringList> LemmaListFromThisList() override;
    // Joins clusters that contain one another as whole words: with
    // small_to_large the shorter cluster goes into the longer one, else the
    // other way. Stops early when the user asks.
    void JoinClusters(bool small_to_large);
    // Hands every lemma group to the index's extras: the head with its
    // joined total, then each form.
    void CopyLemmasToIndex(TIndexHandler &anIndex);
    // The same walk over any receiver of the groups: for every entry with
    // joined entries, addHead (head word, f + joined total) gives a head
    // number, then addForm (form word, head number, -|f|) runs per form.
    void CopyLemmasTo(const std::function<int32_t(QStringView head_word, int32_t a_total)> &addHead,
                      const std::function<void(QStringView form, int32_t head_number, int32_t afreq)> &addForm);
    // Replaces the list by the imported lines (empty lines and negative
    // frequencies skipped) in Unicode, fills the overall statistics record
    // and the notes and sorts alphabetically. The total of the frequencies,
    // or aTotal when that is not 0; -1 when the total passes the int32 range
    // (the list is then left empty).
    int32_t ImportDataFromStringList(const TImportedWordLines &lines, int32_t aTotal) override;
    // One entry per type of the index tree (stop-listed types skipped when
    // the document uses a stop list); the entries copy the words, so the
    // tree may be freed afterwards.
    bool LoadedIndexData(TTypeIndexTree &DataSource, bool use_unicode, const TWordClusterSettingsRec &AClusterSettings,
                         uint32_t aCodepage);
    // Moves Another's entries into this list: a word here already gets the
    // counts, a new one is appended, joined forms reach their namesakes.
    // Another ends empty; this list ends sorted alphabetically. The
    // pre-merge checks' result.
    bool MergeWith(TMVBaseList &Another) override;

    // --- rows
    TWordlistEntry *WordlistEntry(int32_t index) const { return static_cast<TWordlistEntry *>(GetEntry(index)); }
    // The most texts any entry read by the last ReadFromStream names,
    // joined entries too; -1 before any read and when that read added to
    // entries already there.
    int32_t MostTextsRead() const { return fMostTextsRead; }
    void NoteTextsRead(int32_t texts)
    {
        if (fMostTextsRead >= 0 && texts > fMostTextsRead)
            fMostTextsRead = texts;
    }
    // A copy of the record of row ARow; with ByFrequency and a row inside
    // the frequency order, ARow becomes the entry index it names.
    TWordlist_entry_rec WordlistData(bool ByFrequency, int32_t &ARow) const;
    // f of entry ARow, plus the frequencies joined to it when asked.
    int32_t CorrectFreq(int32_t ARow, bool Afull_lemma_processing) const;
    // The sum of f over all entries.
    int32_t ComputedCurrentTokens() const;
    // f * 100 / the running words of the document's statistics, or f when
    // those are unknown.
    float PercentOfTokens(float f) const;

    // --- sorting
    uint8_t GetSortSystem(uint8_t level) const;
    void SetSortSystem(uint8_t level, uint8_t kind);
    void SortWithProgress(uint32_t LCID, int32_t ACol, int32_t start, int32_t finish, bool with_undo);
    // Rebuilds the frequency view from the entries' frequencies (with their
    // joined forms); an empty list leaves it as it was.
    void ComputeFrequencyOrder();
    // Whether the frequency order has one element per entry and names each
    // entry once.
    bool FrequencyOrderIsSound() const;

    // --- comparisons (entry against the base SetBase prepared)
    int32_t CompareWordWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t ComparePrefixWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareSuffixWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareCapitalWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareTextsWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareComputedWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareCustomSortWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareBoundedWordWithBase(TMVBaseListObject *Item, const TCompareKey &key, bool at_start, bool at_end,
                                       bool is_number);

    // --- the document's side
    // The statistics list of the owning document (not owned; may be null).
    TMVStatsList *DocumentStats() const { return fStats; }
    void SetDocumentStats(TMVStatsList *stats) { fStats = stats; }
    // Tells whether the owning document has an index handler.
    void SetHasIndexHandler(std::function<bool()> query) { fHasIndexHandler = std::move(query); }

    const std::vector<int32_t> &FrequencyNums() const { return fFreqNums; }
    void SetFrequencyNums(std::vector<int32_t> nums) { fFreqNums = std::move(nums); }
    std::vector<int32_t> &RankOrders() { return fRankOrders; }

    TWordClusterSettingsRec fClusterSettings;
    bool subtract_stoplist_wordlengths = false;
    TMorvelinholder *fpatrao = nullptr;
    TWordlistSortArray fcurrentsort{};

protected:
    // Entries of a Unicode list that stores affixes, each with a word of up
    // to a few dozen units, no affix, no private data and no joins: most
    // entries of a saved word list.
    int32_t readPlainEntries(TBinaryReader &r, int32_t most) override;

private:
    QString storedText(const TStoredWord &w) const;
    TWordlistEntry *entryOf(TMVBaseListObject *Item) const { return static_cast<TWordlistEntry *>(Item); }
    int32_t compareStored(const TStoredWord &a, const TStoredWord &b, uint32_t mode) const;
    QString lemmaText(int32_t entry);
    void installSort(uint8_t level, uint8_t kind);
    // The merge's handling of the forms joined to sourceEntry: a form whose
    // word is among the first mergedUpTo entries adds its counts there; else
    // it goes to a namesake in the destination's join list, or into it, or
    // (with no destination) into this list as an entry of its own.
    void mergeJoinedEntries(TMVBaseListObject &sourceEntry, TMVBaseListObject *destinationEntry, int32_t mergedUpTo);
    void addToMatchingForm(const TMVEntryRef &form, TJoinlist &destination, TJoinlist &source, int &k);

    int32_t fMostTextsRead = -1;
    std::vector<int32_t> fRankOrders;
    std::vector<int32_t> fFreqNums;
    // The two buffers the frequency order is sorted in, kept from one
    // rebuild to the next.
    std::vector<uint64_t> fFreqOrderScratch;
    std::vector<uint64_t> fFreqOrderSpare;
    TMVStatsList *fStats = nullptr;
    std::function<bool()> fHasIndexHandler;
};
