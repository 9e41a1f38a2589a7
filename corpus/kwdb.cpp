/*
 * Builds and keeps a database of the key words of many texts: the texts each word occurs in, its
 * frequencies, and the words that share texts with it. AddToDatabase gathers words text by text,
 * FinishedTheDatabase makes rows of them, and ComputeAssociates finds and scores the pairs. Rows
 * and associates name words by their number in BaseWords, and the associates of the rows lie
 * together in fAssociates, where a row's span marks its own. The text numbers of a row ascend and
 * match the statistics rows, and the pair search depends on that.
 */
#include "corpus/kwdb.h"

#include "core/headingsU.h"
#include "core/mv_stats_list.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/keyword_list.h"
#include "corpus/hashed_slots.h"
#include "corpus/kw_list_support.h"
#include "corpus/word_heads.h"
#include "outside/base_headingsu.h"
#include "outside/binary_stream.h"
#include "outside/generalruntime_const.h"
#include "outside/maths_routines.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

using namespace kwlists;

namespace {

// Gathering and row making yield to the event loop once per this many
// words: each call reads the clock.
constexpr int32_t WordsBetweenYields = 256;

// Folds the 26 plain letters and leaves other characters alone, so "é" and "É" stay different. The
// result does not depend on a locale.
char16_t foldedAtoZ(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// The 64-bit k keeps k * 100 from overflowing for large counts. The result is cut, not rounded: 2
// of 3 gives 66. An n of zero gives 0 instead of a division by zero.
int32_t percentOf(int64_t k, int64_t n) { return n > 0 ? int32_t(k * 100 / n) : 0; }

// A list of n int32 values, after checking that the stream holds them.
bool readNumbers(TBinaryReader &r, int32_t n, QList<int32_t> &numbers)
{
    numbers.clear();
    // A count of zero is a good, empty list; a negative count is a failed read.
    if (n <= 0)
        return n == 0;
    // The count is checked before anything is allocated for it.
    if (!r.need(qint64(n) * 4))
        return false;
    numbers.resize(n);
    for (int32_t i = 0; i < n; ++i)
        numbers[i] = r.i32();
    return r.ok();
}

// Writes exactly n values, because the reader takes n from a count stored earlier. A shorter array
// is filled up with zeros and a longer one is cut: {4, 7} with n = 3 is written as 4, 7, 0.
void writeNumbers(TBinaryWriter &w, const QList<int32_t> &numbers, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        w.i32(i < numbers.size() ? numbers[i] : 0);
}

}  // namespace

void EmptyStatistics(TMVStatsList &stats)
{
    stats.ClearButNotGridHeadings();
    stats.ClearFolders();
    // The overall record is a member of its own beside the rows, so it is reset separately, and a
    // fresh record needs its name given back.
    stats.Overall_stats = one_text_stats_rec();
    stats.Overall_stats.file_name = QString(_MVOverall);
}

// Compares unit by unit after folding, and lets the length decide when one word begins the other.
// "Cat" and "cat" give 0; "cat" and "Cats" agree for three units, then 3 against 4 gives -1.
// Letters are folded to capitals, so "_" comes after the letters.
int32_t CompareKWDBWords(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = foldedAtoZ(a[i].unicode());
        const char16_t y = foldedAtoZ(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return Ordered(int32_t(a.size()), int32_t(b.size()));
}

// A binary search, so the numbers must ascend. In {2, 5, 9} the number 5 is found at index 1, and
// 6 gives -1.
int32_t FindTextNumber(int32_t t, int32_t count, const QList<int32_t> &sorted)
{
    int32_t lo = 0;
    // The smaller of count and the array's size is used, so a count that is too large cannot lead
    // past the end. With a count of zero or less the loop does not run and the answer is -1.
    int32_t hi = std::min(count, int32_t(sorted.size())) - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t v = sorted[mid];
        if (v == t)
            return mid;
        if (v < t)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Associates

TKWDBAssociateEntry::TKWDBAssociateEntry(TMVBaseDataClass *AParent, bool using_Unicode)
    : TMVBaseListObject(AParent, using_Unicode)
{
}

TKWDBAssociateEntry::TKWDBAssociateEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TKWDBAssociate_rec &d)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
}

// The way from an associate to its words leads through the list that holds it to the database
// behind that list. Either step may be missing, and the callers in this class test for null.
TKWDBList *TKWDBAssociateEntry::database() const
{
    auto *list = static_cast<TKWDBAssociateList *>(Parent);
    return list ? list->fpatrao : nullptr;
}

// The associate stores a number, not a word. A number outside BaseWords, or an associate without a
// database, gives an empty word.
QString TKWDBAssociateEntry::Word() const
{
    TKWDBList *db = database();
    return db ? db->BaseWord(data.parent_base_word_entry_number) : QString();
}

void TKWDBAssociateEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    data = TKWDBAssociate_rec();
}

float TKWDBAssociateEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum)
{
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0.0f;
}

QString TKWDBAssociateEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode)
{
    if (ColNum == kwdbcol_word)
        return Word();
    if (ColNum == KWDBAssociateSetColumn)
        return GetCategory(KWDBAssociateSetColumn).text;
    return TMVBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
}

// A new word is written into the database's BaseWords, so the change shows in each row and
// associate that holds the same number. Without a database, or with a number out of range, nothing
// is written.
void TKWDBAssociateEntry::SetAWordAsString(int32_t, int32_t ColNum, const QString &Value, bool)
{
    TKWDBList *db = database();
    const int32_t n = data.parent_base_word_entry_number;
    if (ColNum == kwdbcol_word && db && n >= 0 && n < db->BaseWords.size())
        db->BaseWords[n] = Value;
    else if (ColNum == KWDBAssociateSetColumn)
        SetCategoryString(Value, KWDBAssociateSetColumn);
}

TStoredWord TKWDBAssociateEntry::ThisListsMainWord() { return TStoredWord::Wide(Word()); }

int32_t TKWDBAssociateEntry::WordLength(bool) { return int32_t(Word().size()); }

bool TKWDBAssociateEntry::WorthyOfDisplay() const
{
    TKWDBList *db = database();
    return db && db->AssociateWorthyOfDisplay(data.n_text_files, data.association_strength);
}

// The two limits work differently: the text count may equal its minimum, while the strength must
// pass its own. With limits of 5 texts and 3.0, an associate with 5 texts and 3.0 is left out and
// one with 5 texts and 3.1 is shown. A strength that is not a number fails the test.
bool TKWDBList::AssociateWorthyOfDisplay(int32_t n_text_files, float association_strength) const
{
    return n_text_files >= fSettings.min_associate_texts && association_strength > fSettings.min_associate_strength;
}

bool TKWDBAssociateEntry::SaveToStream(QIODevice &Stream, bool)
{
    try {
        TBinaryWriter w(Stream);
        w.i32(data.parent_base_word_entry_number);
        w.i32(data.n_text_files);
        w.f32(data.association_strength);
        // The count goes before the numbers so that the reader can check the stream for them
        // before it makes room.
        w.i32(int32_t(data.linked_numbers.size()));
        for (int32_t t : data.linked_numbers)
            w.i32(t);
        return w.ok();
    } catch (const std::exception &) {
        return false;
    }
}

bool TKWDBAssociateEntry::ReadFromStream(QIODevice &Stream, bool)
{
    try {
        data = TKWDBAssociate_rec();
        TBinaryReader r(Stream);
        // The extra 4 bytes are the count of the linked texts, which follows the fixed fields.
        // After this test the four reads below cannot run short.
        if (!r.need(TKWDBAssociate_rec::FixedBytes + 4))
            return false;
        data.parent_base_word_entry_number = r.i32();
        data.n_text_files = r.i32();
        data.association_strength = r.f32();
        const int32_t count = r.i32();
        if (count < 0)
            return false;
        return readNumbers(r, count, data.linked_numbers);
    } catch (const std::exception &) {
        return false;
    }
}

TKWDBAssociateList::TKWDBAssociateList(TKWDBList *patrao)
    : TMVBaseList(&EntryClassOf<TKWDBAssociateEntry>, CurrentToolSignature(), false,
                  patrao ? patrao->CodepageFromLCID() : int32_t(DefaultCodepage),
                  patrao ? patrao->LCID() : DefaultLCID, ListTypeOf(TListKind::Associates), KWDBAssociateGridKind),
      fpatrao(patrao)
{
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TKWDBAssociateList::CompareWordWithBase);
    SetSort(KWDB_ass_by_word);
}

TKWDBAssociateList::~TKWDBAssociateList() { Clear(); }

namespace {

using TKWDBAssociateSortKind = kwlists::TKWSortKind<TKWDBAssociateList>;

// The two orders that go by the letters of the word have no tie-break. The others fall back on the
// ascending word order at the second level, and so does a kind that is not in the table.
constexpr TKWDBAssociateSortKind KWDBAssociateSortKinds[] = {
    {KWDB_ass_by_word, &TKWDBAssociateList::CompareWordWithBase, true, false},
    {kwdb_ass_reverse_alphabetical, &TMVBaseDataClass::CompareReversedWithBase, false, false},
    {KWDB_ass_by_texts, &TKWDBAssociateList::CompareTextsWithBase, false, true},
    {KWDB_ass_by_strength, &TKWDBAssociateList::CompareStrengthWithBase, false, true},
    {KWDB_ass_by_category, &TMVBaseDataClass::CompareCategoryWithBase, false, true},
};

constexpr kwlists::TKWSortTable<TKWDBAssociateList> KWDBAssociateSorts{
    KWDBAssociateSortKinds, {0, nullptr, false, true}, KWDB_ass_by_word};

}  // namespace

void TKWDBAssociateList::SetSort(uint8_t to_)
{
    kwlists::ApplySortKind(*this, fcurrentsort, KWDBAssociateSorts, to_);
}

void TKWDBAssociateList::SetBase(TMVBaseListObject *P, uint8_t SortStage)
{
    auto *e = static_cast<TKWDBAssociateEntry *>(P);
    // The word is loaded first for each kind, since the word comparison reads widestring. The
    // category case then replaces it with its own key, so the two share one field and the order of
    // these steps matters.
    SortBase.widestring = e->Word();
    switch (fcurrentsort[SortStage % 3]) {
    case kwdb_ass_reverse_alphabetical: SetReverseBaseWord(TStoredWord::Wide(SortBase.widestring)); break;
    case KWDB_ass_by_texts: SortBase.number = e->data.n_text_files; break;
    case KWDB_ass_by_strength: SortBase.value = e->data.association_strength; break;
    case KWDB_ass_by_category: SortBase.widestring = CategorySortKey(compare_ID_base, current_sort_column); break;
    default: break;
    }
}

int32_t TKWDBAssociateList::Find_Word(const TStoredWord &w)
{
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TKWDBAssociateList::CompareWordWithBase);
    return TMVBaseList::Find_Word(w);
}

int32_t TKWDBAssociateList::CompareReversedWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return TMVBaseList::CompareReversedWithBase(Item, key);
}

int32_t TKWDBAssociateList::CompareWordWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    int32_t result = CompareKWDBWords(static_cast<TKWDBAssociateEntry *>(Item)->Word(), key.widestring);
    // The sign is turned for a typed search when the first level descends: "cat" against the key
    // "bat" gives 1 by the alphabet, but -1 here, as "cat" stands before "bat" in such a list.
    if (result != 0 && typed_search && !SortLevelAscends(0))
        result = -result;
    return result;
}

int32_t TKWDBAssociateList::CompareTextsWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(static_cast<TKWDBAssociateEntry *>(Item)->data.n_text_files, key);
}

int32_t TKWDBAssociateList::CompareStrengthWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return FloatComparison(static_cast<TKWDBAssociateEntry *>(Item)->data.association_strength, key);
}

bool TKWDBAssociateList::SaveToStream(QIODevice &Stream)
{
    SortSettings.knows_whether_alph_ascending = 1;
    return TMVBaseList::SaveToStream(Stream);
}

// ---------------------------------------------------------------------------
// Rows

TKWDBEntry::TKWDBEntry(TMVBaseDataClass *AParent, bool using_Unicode) : TMVBaseListObject(AParent, using_Unicode) {}

TKWDBEntry::TKWDBEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TKWDB_entry_rec &d)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
}

// Takes the record over instead of copying it, so that the text and frequency arrays made for a
// new row pass into the entry as they are.
TKWDBEntry::TKWDBEntry(TMVBaseDataClass *AParent, bool using_Unicode, TKWDB_entry_rec &&d)
    : TMVBaseListObject(AParent, using_Unicode), data(std::move(d))
{
}

// The cast is not checked: a row's parent must be a database or null. During a merge the rows
// still to be moved answer with the other database, not with the one taking them in.
TKWDBList *TKWDBEntry::database() const { return static_cast<TKWDBList *>(Parent); }

QString TKWDBEntry::Word() const
{
    TKWDBList *db = database();
    return db ? db->BaseWord(data.base_word_entry_number) : QString();
}

void TKWDBEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    data = TKWDB_entry_rec();
}

float TKWDBEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum)
{
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0.0f;
}

QString TKWDBEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode)
{
    if (ColNum == kwdbcol_word)
        return Word();
    if (ColNum == kwdbcol_set)
        return GetCategory(kwdbcol_set).text;
    return TMVBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
}

// As with an associate, the word is changed in BaseWords and so for each holder of its number; the
// row's own record stays as it was.
void TKWDBEntry::SetAWordAsString(int32_t, int32_t ColNum, const QString &Value, bool)
{
    TKWDBList *db = database();
    const int32_t n = data.base_word_entry_number;
    if (ColNum == kwdbcol_word && db && n >= 0 && n < db->BaseWords.size())
        db->BaseWords[n] = Value;
    else if (ColNum == kwdbcol_set)
        SetCategoryString(Value, kwdbcol_set);
}

TStoredWord TKWDBEntry::ThisListsMainWord() { return TStoredWord::Wide(Word()); }

int32_t TKWDBEntry::WordLength(bool) { return int32_t(Word().size()); }

// Writes the fixed numbers, the text numbers, the related clusters, the frequencies and then the
// associates as a small saved list. The two version tests are the same as those in ReadFromStream,
// so a list is written in the form its version number promises.
bool TKWDBEntry::SaveToStream(QIODevice &Stream, bool)
{
    try {
        TKWDBList *db = database();
        const int32_t version = db ? db->GetVersionNumber() : KWDBCurrentVersion;
        if (db && db->StoredListInfo.data.entries > 0 && !ProgressReporter->Hidden)
            ProgressReporter->OverallPercent(percentOf(db->current_entry_saving, db->StoredListInfo.data.entries));
        TBinaryWriter w(Stream);
        // Both arrays are written with n values, whatever their real sizes, since the reader
        // expects n_files of each. The lower limit keeps a negative n_files from being used as a
        // length.
        const int32_t n = std::max(data.n_files, 0);
        w.i32(data.base_word_entry_number);
        w.i32(data.n_files);
        w.i32(data.overall_freq);
        writeNumbers(w, data.KWDB_file_numbers, n);
        if (version >= KWDBRelatedClustersVersion) {
            // A row whose clusters were not computed has no list, and an empty one is written for
            // it, so that the field is there for the reader.
            const TMySaveStringList none;
            if (!(data.related_clusters ? data.related_clusters->SaveToStream(w) : none.SaveToStream(w)))
                return false;
        }
        if (version >= KWDBFrequenciesVersion)
            writeNumbers(w, data.frequency_nums, n);
        if (!w.ok())
            return false;
        // The associates go as the saved list they are read back as, made
        // for the row alone and in the sort state its computation leaves.
        TKWDBAssociateList associates(db);
        // The slots are turned back into full associates, with their shared texts, through the
        // database that owns the store. A row without a database writes an empty list.
        for (int32_t k = 0; db && k < data.associates.count; ++k)
            associates.Add(CreateEntry<TKWDBAssociateEntry>(&associates, true, db->Associate(data, k)));
        if (associates.Count() > 1) {
            // Sorted by strength, as computed; they are written in their
            // order, not sorted again.
            associates.SetSort(KWDB_ass_by_strength);
            associates.SortSettings.sort_is_alph_ascending =
                associates.SortSettings.main_sort_is_alphabetical && associates.SortSettings.ascending_orders[0];
        }
        return associates.SaveToStream(Stream);
    } catch (const std::exception &) {
        return false;
    }
}

bool TKWDBEntry::ReadFromStream(QIODevice &Stream, bool)
{
    try {
        data = TKWDB_entry_rec();
        TKWDBList *db = database();
        const int32_t version = db ? db->GetVersionNumber() : KWDBCurrentVersion;
        // Made before the version test, so that a row from an older stream has an empty cluster
        // list instead of none.
        data.related_clusters = std::make_shared<TMySaveStringList>();
        TBinaryReader r(Stream);
        if (!r.need(TKWDB_entry_rec::FixedBytes))
            return false;
        data.base_word_entry_number = r.i32();
        data.n_files = r.i32();
        data.overall_freq = r.i32();
        // The count is tested before it sizes anything, and the same count later governs the
        // frequencies, which keeps the two arrays in step.
        if (data.n_files < 0 || !readNumbers(r, data.n_files, data.KWDB_file_numbers))
            return false;
        if (version >= KWDBRelatedClustersVersion) {
            if (!data.related_clusters->ReadFromStream(r))
                return false;
            // The rows add up the clusters of the whole database as they are read.
            // TKWDBList::ReadFromStream sets the sum to zero before the first row and tests it
            // after the last.
            if (db)
                db->fSettings.n_related_clusters += int32_t(data.related_clusters->size());
        }
        if (version >= KWDBFrequenciesVersion) {
            if (!readNumbers(r, data.n_files, data.frequency_nums))
                return false;
        } else {
            // An older stream has no frequencies, so each text gets a zero and frequency_nums
            // stays as long as KWDB_file_numbers.
            data.frequency_nums = QList<int32_t>(data.n_files, 0);
        }
        // Read as the saved list they were written as, then held as numbers.
        TKWDBAssociateList associates(db);
        if (!associates.ReadFromStream(Stream))
            return false;
        QList<TKWDBAssociate_rec> read;
        read.reserve(associates.Count());
        for (int32_t k = 0; k < associates.Count(); ++k)
            read << associates.AssociateEntry(k)->data;
        // The store belongs to the database, so a row read without one has taken its associates
        // off the stream but keeps none of them.
        if (db)
            db->SetAssociates(data, read);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

TKWDBAssociate_rec TKWDBEntry::Associate(int32_t k) const
{
    TKWDBList *db = database();
    return db ? db->Associate(data, k) : TKWDBAssociate_rec();
}

// Finds the texts that rows i and j share, scores the pair and gives a slot to both rows. The
// texts are stored once, after their count: {1, 3, 7} and {3, 4, 7, 9} add 2, 3, 7 to the linked
// numbers, and both slots point to that 2. It must be called once for a pair, after
// ComputeAssociates has given both rows their room in records.
void TKWDBList::AddAssociatePair(int32_t i, int32_t j)
{
    TKWDB_entry_rec &a = DBEntry(i)->data;
    TKWDB_entry_rec &b = DBEntry(j)->data;
    if (a.n_files <= 0 || b.n_files <= 0 || b.KWDB_file_numbers.isEmpty())
        return;
    // The shared texts of two ascending arrays: each text of the shorter one
    // looked up, by binary search, in what is left of the longer one.
    const int32_t aCount = std::min(a.n_files, int32_t(a.KWDB_file_numbers.size()));
    const int32_t bCount = std::min(b.n_files, int32_t(b.KWDB_file_numbers.size()));
    const bool aShorter = aCount <= bCount;
    const QList<int32_t> &shorter = aShorter ? a.KWDB_file_numbers : b.KWDB_file_numbers;
    const QList<int32_t> &longer = aShorter ? b.KWDB_file_numbers : a.KWDB_file_numbers;
    const int32_t shortCount = aShorter ? aCount : bCount;
    const int32_t longCount = aShorter ? bCount : aCount;
    if (shortCount <= 0 || longCount <= 0)
        return;
    const int32_t longFirst = longer[0];
    const int32_t longLast = longer[longCount - 1];
    std::vector<int32_t> &linked = fAssociates.linked;
    const size_t linkedStart = linked.size();
    // Holds the place of the count, which is not known until the shared texts have been found.
    linked.push_back(0);
    auto from = longer.cbegin();
    const auto longEnd = longer.cbegin() + longCount;
    for (int32_t k = 0; k < shortCount; ++k) {
        const int32_t t = shorter[k];
        // Texts before the first of the longer list cannot match and are passed over, and one
        // beyond its last ends the loop, so ranges that hardly overlap cost few searches.
        if (t < longFirst)
            continue;
        if (t > longLast)
            break;
        // The search starts where the last one stopped. That is right because both lists ascend,
        // so a later text cannot lie further back.
        from = std::lower_bound(from, longEnd, t);
        if (from == longEnd)
            break;
        if (*from == t) {
            linked.push_back(t);
            ++from;
        }
    }
    const int32_t count = int32_t(linked.size() - linkedStart - 1);
    if (count == 0) {
        // Nothing is shared, so the held place is given back and the pair leaves no trace in the
        // store.
        linked.pop_back();
        return;
    }
    linked[linkedStart] = count;
    // The score weighs the shared texts against the text counts of the two words and the size of
    // the database. A procedure without a case here leaves the score at 0, and the pair is stored
    // all the same.
    const int32_t total = fSettings.n_texts_in_database;
    double score = 0;
    switch (fSettings.associate_procedure) {
    case mip_specific_MI: score = SpecificMutualInformation(a.n_files, b.n_files, count, total); break;
    case mip_MI3: score = MI3(a.n_files, b.n_files, count, total); break;
    case mip_log_likelihood: score = Log_Likelihood_SameCorpus_Classic(a.n_files, b.n_files, count, total); break;
    case mip_t_score: score = T_Score(a.n_files, b.n_files, count, total); break;
    default: break;
    }
    // Each slot names the other row's word, while the count, the score and the place of the shared
    // texts are the same in both. The place fits 32 bits because AssociatesFitInMemory has checked
    // the final size beforehand.
    const TKWDBAssociateSlot forA{b.base_word_entry_number, count, float(score), uint32_t(linkedStart)};
    const TKWDBAssociateSlot forB{a.base_word_entry_number, count, float(score), uint32_t(linkedStart)};
    // The slot goes to the next unused place of the row's span, and the count grows with it. There
    // is no test against the end of the span: the room was counted by TRowsOfTexts::Counts.
    fAssociates.records[size_t(a.associates.first + a.associates.count++)] = forA;
    fAssociates.records[size_t(b.associates.first + b.associates.count++)] = forB;
}

TKWDBAssociate_rec TKWDBList::Associate(const TKWDB_entry_rec &rec, int32_t k) const
{
    TKWDBAssociate_rec a;
    // A k outside the row's associates gives an empty record, so callers need not test it first.
    if (k < 0 || k >= rec.associates.count)
        return a;
    const TKWDBAssociateSlot &slot = fAssociates.records[size_t(rec.associates.first + k)];
    a.parent_base_word_entry_number = slot.word;
    a.n_text_files = slot.n_text_files;
    a.association_strength = slot.association_strength;
    // The number at the slot's place is the length and the texts follow it. With a slot pointing
    // to place 10, where 2 stands, the texts are copied from places 11 and 12.
    const auto linked = fAssociates.linked.cbegin() + qsizetype(slot.linked);
    a.linked_numbers = QList<int32_t>(linked + 1, linked + 1 + *linked);
    return a;
}

void TKWDBList::SetAssociates(TKWDB_entry_rec &rec, const QList<TKWDBAssociate_rec> &associates)
{
    // A row given associates anew takes slots at the end; the ones it held
    // stay unused until the associates are computed again.
    rec.associates = {int64_t(fAssociates.records.size()), 0};
    for (const TKWDBAssociate_rec &a : associates) {
        // Places in the linked numbers are kept in 32 bits, so the room for the count and the
        // texts is tested before they are added. TKWDBEntry::ReadFromStream catches the exception
        // and reports a failed read.
        if (fAssociates.linked.size() + size_t(a.linked_numbers.size()) >= std::numeric_limits<uint32_t>::max())
            throw std::length_error("the associates' shared texts pass their 32-bit places");
        // The place is noted before the count is added, so that the slot points to the count and
        // not to the first text.
        const uint32_t linked = uint32_t(fAssociates.linked.size());
        fAssociates.linked.push_back(int32_t(a.linked_numbers.size()));
        fAssociates.linked.insert(fAssociates.linked.end(), a.linked_numbers.cbegin(), a.linked_numbers.cend());
        fAssociates.records.push_back({a.parent_base_word_entry_number, a.n_text_files, a.association_strength, linked});
        ++rec.associates.count;
    }
}

// ---------------------------------------------------------------------------
// The clump list

TKWDBClumpsList::TKWDBClumpsList(TKWDBList *patrao)
    : TMVBaseList(&EntryClassOf<TKWDBClumpEntry>, CurrentToolSignature(), true,
                  patrao ? patrao->CodepageFromLCID() : int32_t(DefaultCodepage), patrao ? patrao->LCID() : DefaultLCID,
                  ListTypeOf(TListKind::Clumps), KWDBClumpsGridKind),
      fpatrao(patrao)
{
}

// ---------------------------------------------------------------------------
// The database

TKWDBList::TKWDBList(TMorvelinholder *patrao, TMVStatsList *AStatsList)
    : TMVBaseList(&EntryClassOf<TKWDBEntry>, CurrentToolSignature(), true, DocumentCodepage(patrao),
                  DocumentLCID(patrao), ListTypeOf(TListKind::KeyWordsDatabase), KWDBGridKind),
      fpatrao(patrao), BaseWords(DocumentLCID(patrao))
{
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TKWDBList::CompareWordWithBase);
    SetStatsFileList(AStatsList);
    // Both helper lists ask this database for its code page and locale while they are made, which
    // works here because its base part is already built.
    fClumpsList = std::make_unique<TKWDBClumpsList>(this);
    fAssociatesList = std::make_unique<TKWDBAssociateList>(this);
    TKWDBAssociateList *display = fAssociatesList.get();
    display->SetOnNumericalData([display](int32_t ACol, int32_t ARow) { return display->NumericalData(ACol, ARow); });
    fAssociatesList->SetGridHeadings(
        MakeGridHeaderListForListType(ListTypeOf(TListKind::Associates), GetTimeLinePlotBase(), GetTimeLinePlotBaseRounding() != 0));
    UpdateSettingsFromTextbuf(233);
    fAddedWords = std::make_unique<TAddedWords>();
    // The document receives a bare pointer, while fAssociatesList goes on owning the list.
    if (fpatrao)
        fpatrao->MVBaseLists().Add(fAssociatesList.get(), OnGetCentreOfMainForm());
    SetSort(kwdb_KW);
}

TKWDBList::~TKWDBList() { Clear(); }

// Uses the caller's list without owning it, so that list must live as long as the database uses
// it. For null the database makes a list of its own, once, and uses the same one on later calls.
void TKWDBList::SetStatsFileList(TMVStatsList *AStatsList)
{
    if (!AStatsList) {
        if (!fOwnStats)
            fOwnStats = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, CurrentToolSignature());
        AStatsList = fOwnStats.get();
    }
    fStatsFileList = AStatsList;
    fStatsFileList->SetGridHeadings(MakeGridHeaderListForListType(StatsListType, GetTimeLinePlotBase(),
                                                                  GetTimeLinePlotBaseRounding() != 0));
}

QString TKWDBList::BaseWord(int32_t n) const { return n >= 0 && n < BaseWords.size() ? BaseWords[n] : QString(); }

TKWDB_entry_rec TKWDBList::KWDBData(int32_t ARow) const
{
    return ARow >= 0 && ARow < Count() ? DBEntry(ARow)->data : TKWDB_entry_rec();
}

// The tag 233 takes over the whole stored settings. Another tag refreshes just the two associate
// limits, as ComputeAssociates needs, because the settings also hold the number of texts gathered
// so far.
void TKWDBList::UpdateSettingsFromTextbuf(int32_t aTag)
{
    TKeyWord_Database_settings store;
    GetKeywordsDatabaseSettings(store);
    if (aTag == 233)
        fSettings = store;
    fSettings.min_associate_texts = int32_t(GetMinimumAssociateTexts());
    fSettings.min_associate_strength = store.min_associate_strength;
}

// --- building

// The words of the texts added so far: each word once, found by its exact
// code units, with the number of its texts and its frequency over them, and
// each text's occurrence of each of its words in the order the texts came,
// so that the texts of a word ascend without a sort.
struct TKWDBList::TAddedWords {
    // A word's head (word_heads.h): only words alike in their first eight
    // units need comparing whole.
    using TLeading = TWordHead;
    static TLeading LeadingOf(const QString &w)
    {
        return WordHeadOf(std::u16string_view(reinterpret_cast<const char16_t *>(w.utf16()), size_t(w.size())));
    }
    // The position of a word in words is its number, which the hash slots and the occurrences
    // refer to, so words are added at the end and not moved.
    struct TWord {
        QString w;
        TLeading leading{};
        int32_t n_text_files = 0;
        int32_t overall_freq = 0;
        // The word's occurrence in the last text it was met in.
        int32_t lastOccurrence = -1;
    };
    // One word in one text. Texts are added in ascending order, so walking the occurrences from
    // the front meets the texts of a word in that order too.
    struct TOccurrence {
        int32_t word = 0;
        int32_t text = 0;
        int32_t freq = 0;
    };
    // A word of the text being added, its frequency there and its hash.
    struct TTaken {
        // Points to the string inside the key-word list's entry, which must stay in place until
        // AddText has taken it.
        QString *w = nullptr;
        int32_t freq = 0;
        uint32_t hash = 0;
    };

    // Takes the words in taken (leaving each empty) for text number text,
    // which is never below the texts before it.
    void AddText(int32_t text);
    // The numbers of the words of at least minTexts texts, in the order of
    // their UTF-16 code units.
    std::vector<int32_t> WordsInOrder(int32_t minTexts) const;

    std::vector<TWord> words;
    std::vector<TOccurrence> occurrences;
    // The words' numbers by their hashes.
    THashedSlots numbers;
    std::vector<TTaken> taken;
    int32_t sinceYield = 0;

private:
    void Add(const TTaken &t, int32_t text);
    int32_t NumberOf(const TTaken &t);
};

void TKWDBList::TAddedWords::AddText(int32_t text)
{
    // A lookup waits on memory three times: for the slot, the word it names
    // and that word's code units. Each of them is asked for for the whole
    // text before the lookups, so that the waits overlap.
    for (TTaken &t : taken) {
        // The hash is worked out once and kept with the word, as the two prefetch loops and the
        // lookup all need it.
        t.hash = THashedSlots::ShortHash(qHash(QStringView(*t.w)));
        numbers.Prefetch(t.hash);
    }
    // The record asked for here is a guess by hash and may belong to another word. That costs no
    // more than a wasted fetch, since NumberOf compares the words themselves.
    for (const TTaken &t : taken)
        if (const uint32_t word = numbers.LikelyRecord(t.hash); word != THashedSlots::NoRecord)
            __builtin_prefetch(&words[word]);
    // Finding a word's code units means reading the word's record, which the loop before has asked
    // for; in one loop the read would wait for it.
    for (const TTaken &t : taken)
        if (const uint32_t word = numbers.LikelyRecord(t.hash); word != THashedSlots::NoRecord)
            __builtin_prefetch(words[word].w.constData());
    for (const TTaken &t : taken) {
        if (++sinceYield >= WordsBetweenYields) {
            sinceYield = 0;
            MyYieldProcess();
        }
        Add(t, text);
    }
    taken.clear();
}

// Returns the number of the word and adds it if it is new. The next free number is offered to the
// slots, and getting it back means that the word was not there, since the numbers in use are
// lower. The caller's string is left empty either way.
int32_t TKWDBList::TAddedWords::NumberOf(const TTaken &t)
{
    QString &w = *t.w;
    const uint32_t next = uint32_t(words.size());
    const uint32_t number = numbers.FindOrPlace(t.hash, [&](uint32_t word) { return words[word].w == w; }, next);
    if (number == next) {
        // Packed while its code units are at hand, for the sort.
        const TLeading leading = LeadingOf(w);
        words.push_back({std::move(w), leading, 0, 0, -1});
        // A moved-from string may hold anything valid, so it is made empty explicitly.
        w = QString();
    } else {
        w.clear();
    }
    return int32_t(number);
}

void TKWDBList::TAddedWords::Add(const TTaken &t, int32_t text)
{
    const int32_t freq = t.freq;
    const int32_t number = NumberOf(t);
    // The reference is taken after NumberOf, which may add a word and move the whole vector.
    TWord &word = words[size_t(number)];
    word.overall_freq += freq;
    // A word twice in one text (one key word under two tags) stays one text
    // of the word: the text numbers of a row ascend without repeats.
    if (word.lastOccurrence >= 0 && occurrences[size_t(word.lastOccurrence)].text == text) {
        // Met with 3 and then 2 in text 4, a word keeps one occurrence with a frequency of 5, and
        // n_text_files has grown by 1.
        occurrences[size_t(word.lastOccurrence)].freq += freq;
        return;
    }
    word.n_text_files += 1;
    // Noted before the occurrence is added, when the size is still the index it will get.
    word.lastOccurrence = int32_t(occurrences.size());
    occurrences.push_back({number, text, freq});
}

// Sorts small keys instead of the words, and looks at a whole word just when two heads are equal.
// Words are held once, so no two keys tie completely and the order does not vary between runs.
std::vector<int32_t> TKWDBList::TAddedWords::WordsInOrder(int32_t minTexts) const
{
    struct TKeyed {
        TLeading leading{};
        int32_t word = 0;
    };
    std::vector<TKeyed> keyed;
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i].n_text_files >= minTexts)
            keyed.push_back({words[i].leading, int32_t(i)});
    std::sort(keyed.begin(), keyed.end(), [this](const TKeyed &a, const TKeyed &b) {
        if (a.leading != b.leading)
            return a.leading < b.leading;
        return words[size_t(a.word)].w < words[size_t(b.word)].w;
    });
    std::vector<int32_t> kept(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        kept[i] = keyed[i].word;
    return kept;
}

bool TKWDBList::BeganTheDatabase()
{
    // Whatever an earlier, unfinished run had gathered is dropped here.
    fAddedWords = std::make_unique<TAddedWords>();
    fSettings.n_texts_in_database = 0;
    UpdateSettingsFromTextbuf(233);
    return true;
}

bool TKWDBList::AddToDatabase(TKeyWordList &AList)
{
    // Making the rows hands the gathered words over and leaves the pointer null, so adding a text
    // after that begins a new gathering.
    if (!fAddedWords)
        BeganTheDatabase();
    // Every text gets its statistics row, so text k stays row k - 1; a text
    // whose list holds none gets an empty row.
    TMVStatsList &ownStats = AList.KWStats();
    StatsFileList().AddStats(ownStats.Count() > 0 ? ownStats.StatsEntry(0)->DataFormatted() : one_text_stats_rec());
    if (OperatingInUnicode() && !AList.OperatingInUnicode())
        AList.ConvertToUnicode();
    // Numbers begin one above the count so far, which puts text 1 in statistics row 0. The count
    // itself goes up after the words are in.
    const int32_t textNumber = fSettings.n_texts_in_database + 1;
    TAddedWords &added = *fAddedWords;
    for (int32_t i = 0; i < AList.Count(); ++i) {
        TKeyWordEntry *entry = AList.KeyWordEntry(i);
        // Entries joined to another and those with a negative keyness do not take part. A text
        // without usable words still counts as a text.
        if (!entry || entry->JoinedElsewhere() || entry->data.kw_keyness < 0.0f)
            continue;
        // Its code units are asked for now, to be at hand when it is hashed.
        __builtin_prefetch(entry->data.kw_word.constData());
        // The entry's own string is lent, and AddText empties it, so AList has lost the words
        // taken here when this method returns. The list must not be changed in between.
        added.taken.push_back({&entry->data.kw_word, entry->data.kw_freq, 0});
    }
    added.AddText(textNumber);
    fSettings.n_texts_in_database += 1;
    return true;
}

// Makes one row for each gathered word that occurs in enough texts. A word with 3 hits in text 2
// and 1 in text 5 becomes a row with the texts {2, 5}, the frequencies {3, 1}, 2 files and an
// overall frequency of 4.
void TKWDBList::MakeRowsOfTheAddedWords()
{
    if (!fAddedWords)
        return;
    // Taking the words out of the member frees them when this method ends, by whatever way, and
    // makes a second call do nothing.
    const std::unique_ptr<TAddedWords> added = std::move(fAddedWords);
    // The minimum is at least 1, so a setting of zero or less does not change which words are
    // kept.
    const std::vector<int32_t> kept = added->WordsInOrder(std::max(fSettings.min_texts_per_word, 1));
    // Each kept word's texts and frequencies, filled in the order the texts
    // came through a cursor for each word.
    std::vector<QList<int32_t>> texts(kept.size());
    std::vector<QList<int32_t>> freqs(kept.size());
    struct TCursor {
        int32_t *text = nullptr;
        int32_t *freq = nullptr;
    };
    // There is a cursor for each gathered word, kept or not, so that an occurrence finds its own
    // by the word's number. For a word that was dropped the pointers stay null and its occurrences
    // are passed over.
    std::vector<TCursor> cursors(added->words.size());
    for (size_t row = 0; row < kept.size(); ++row) {
        const int32_t n = added->words[size_t(kept[row])].n_text_files;
        texts[row].resize(n);
        freqs[row].resize(n);
        // The cursors point into the arrays, so these must not be resized or moved until the
        // occurrences have been dealt out.
        cursors[size_t(kept[row])] = {texts[row].data(), freqs[row].data()};
    }
    for (const TAddedWords::TOccurrence &o : added->occurrences) {
        TCursor &cursor = cursors[size_t(o.word)];
        if (!cursor.text)
            continue;
        *cursor.text++ = o.text;
        *cursor.freq++ = o.freq;
    }
    // What is no longer needed is given up before the rows are made, which keeps the peak of
    // memory lower.
    cursors = {};
    added->occurrences = {};
    added->numbers = THashedSlots();
    BaseWords.reserve(BaseWords.size() + qsizetype(kept.size()));
    SetCapacity(int32_t(std::min<int64_t>(int64_t(Count()) + int64_t(kept.size()), MaxListCapacity)));
    // The rows are made together and mostly freed together.
    const TEntryArenaScope arena;
    for (size_t row = 0; row < kept.size(); ++row) {
        if (row % WordsBetweenYields == 0)
            MyYieldProcess();
        TAddedWords::TWord &word = added->words[size_t(kept[row])];
        BaseWords.append(std::move(word.w));
        TKWDB_entry_rec rec;
        // The word has just been added at the end of BaseWords, so its number is the new size less
        // one. This holds as well when BaseWords already had words.
        rec.base_word_entry_number = int32_t(BaseWords.size()) - 1;
        rec.n_files = word.n_text_files;
        rec.overall_freq = word.overall_freq;
        rec.KWDB_file_numbers = std::move(texts[row]);
        rec.frequency_nums = std::move(freqs[row]);
        // The associate list (a list of its own, some 2 KB) is made when
        // the associates are computed, the related clusters' list when they
        // are.
        Add(CreateEntry<TKWDBEntry>(this, OperatingInUnicode(), std::move(rec)));
    }
}

void TKWDBList::DropTheAddedWords() { fAddedWords.reset(); }

// The gathered words become rows in any case. The associates are computed just when there are rows
// and texts, and a database without either gives false. The closing message with the row count
// appears whatever the result.
bool TKWDBList::FinishedTheDatabase(int32_t total_texts, const TRunContext &run)
{
    MakeRowsOfTheAddedWords();
    bool result = Count() > 0 && total_texts > 0;
    if (result)
        result = ComputeAssociates(total_texts, run);
    ProgressReporter->ProgressLongMessage(Format(QString(_MVXKWsInDatabase), {double(Count())}));
    return result;
}

namespace {

// For every row, the other rows it shares a text with, found through the
// rows of each text rather than by trying every pair.
struct TRowsOfTexts {
    // Turns the rows into a list of the rows of each text. With row 0 in texts {1, 2} and row 1 in
    // {2}, the sorted pairs give texts {1, 2}, starts {0, 1, 3} and rows {0, 0, 1}. It holds row
    // indexes, so it is out of date once the rows are sorted.
    explicit TRowsOfTexts(const TKWDBList &db)
    {
        const int32_t n = db.Count();
        std::vector<std::pair<int32_t, int32_t>> places;
        for (int32_t i = 0; i < n; ++i) {
            const TKWDB_entry_rec &d = db.DBEntry(i)->data;
            const int32_t count = std::min(d.n_files, int32_t(d.KWDB_file_numbers.size()));
            for (int32_t k = 0; k < count; ++k)
                places.emplace_back(d.KWDB_file_numbers[k], i);
        }
        std::sort(places.begin(), places.end());
        rows.reserve(places.size());
        for (size_t k = 0; k < places.size(); ++k) {
            if (k == 0 || places[k].first != places[k - 1].first) {
                texts.push_back(places[k].first);
                starts.push_back(int64_t(k));
            }
            rows.push_back(places[k].second);
        }
        // One more start closes the last text, so that each group can be read as starts[g] up to
        // starts[g + 1].
        starts.push_back(int64_t(places.size()));
        // The stamps are zero or more, so -1 means that a row has not been met.
        seen.assign(size_t(n), -1);
    }

    // The rows after row i that share a text with it, ascending.
    void LaterPartners(const TKWDB_entry_rec &d, int32_t i, std::vector<int32_t> &partners)
    {
        partners.clear();
        forEachRowOfItsTexts(d, [&](int32_t r) {
            if (r > i && seen[size_t(r)] != partnerStamp(i)) {
                seen[size_t(r)] = partnerStamp(i);
                partners.push_back(r);
            }
        });
        // A row with several texts meets its partners text by text, so they come out of order as a
        // whole even though they ascend within each text.
        std::sort(partners.begin(), partners.end());
    }
    // The number of other rows row i shares a text with, and the number of
    // texts it shares with the later ones.
    std::pair<int64_t, int64_t> Counts(const TKWDB_entry_rec &d, int32_t i)
    {
        int64_t partners = 0;
        int64_t laterShared = 0;
        // A later row is counted in laterShared for each text it shares, but in partners just
        // once. Sharing 3 texts with row 7 and 1 with row 9 gives row 5 two partners and 4 later
        // shared texts. As the later rows alone count there, no pair's texts are added twice.
        forEachRowOfItsTexts(d, [&](int32_t r) {
            if (r > i)
                ++laterShared;
            if (r != i && seen[size_t(r)] != stamp(i)) {
                seen[size_t(r)] = stamp(i);
                ++partners;
            }
        });
        return {partners, laterShared};
    }

private:
    // Counts and partner look-ups mark the rows met with stamps of their own.
    static int32_t stamp(int32_t i) { return 2 * i; }
    // Row 3 marks with 6 when counting and with 7 when listing. With one stamp for both, the
    // listing would take the rows marked by the counting as already found.
    static int32_t partnerStamp(int32_t i) { return 2 * i + 1; }
    // Every row of every text of d, the row of d included.
    template <class F> void forEachRowOfItsTexts(const TKWDB_entry_rec &d, F &&visit) const
    {
        const int32_t count = std::min(d.n_files, int32_t(d.KWDB_file_numbers.size()));
        for (int32_t k = 0; k < count; ++k) {
            // The text found is not compared again: d must be a row of the database this was built
            // from, with its text numbers unchanged, so its texts are sure to be here.
            const auto group = std::lower_bound(texts.cbegin(), texts.cend(), d.KWDB_file_numbers[k]);
            const size_t g = size_t(group - texts.cbegin());
            for (int64_t p = starts[g]; p < starts[g + 1]; ++p)
                visit(rows[size_t(p)]);
        }
    }

    std::vector<int32_t> texts;
    std::vector<int64_t> starts;
    std::vector<int32_t> rows;
    // The last stamp given to each row, which tells whether it was met before for the same row
    // without clearing the vector between rows.
    std::vector<int32_t> seen;
};

// "a.kws, b.kws and 3 more": the texts of the database by their names.
QString NamesOfTexts(const TMVStatsList &stats)
{
    constexpr int32_t Named = 3;
    QStringList names;
    for (int32_t i = 0; i < stats.Count() && i < Named; ++i)
        names << QFileInfo(stats.GetTextFilename(i)).fileName();
    QString text = names.join(QStringLiteral(", "));
    if (stats.Count() > Named)
        text += QStringLiteral(" and %1 more").arg(stats.Count() - Named);
    return text;
}

QString MegaBytes(int64_t bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 0) + QStringLiteral(" MB"); }

}  // namespace

// Estimates the bytes this process may still use: the machine's physical memory, or what is left
// under an address-space limit if that is less. With 16 GB of memory, a 4 GB limit and 1 GB in use
// the answer is 3 GB. The physical size is asked for once, the limit and the use at each call.
int64_t MemoryForThisProgram()
{
    static const int64_t physical = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        return pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize : int64_t(0);
    }();
    // An unknown memory size counts as no limit, so that it does not stop the work by itself.
    int64_t memory = physical > 0 ? physical : std::numeric_limits<int64_t>::max();
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        int64_t used = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            // The first number in statm is the program's total size in pages, which is the measure
            // the address-space limit applies to. If it cannot be read, the use counts as zero.
            long long pages = 0;
            if (std::fscanf(statm, "%lld", &pages) == 1)
                used = int64_t(pages) * sysconf(_SC_PAGE_SIZE);
            std::fclose(statm);
        }
        // A process already above its limit gets 0 and not a negative amount.
        memory = std::min(memory, std::max<int64_t>(int64_t(limit.rlim_cur) - used, 0));
    }
    return memory;
}

// Here pairs counts two rows together, so there are twice as many slots, the figure the message
// gives. The sum tested below is the final length of the linked numbers: one count for each pair
// and then its shared texts.
bool TKWDBList::AssociatesFitInMemory(int64_t pairs, int64_t sharedTexts)
{
    const int64_t bytes = TKWDBAssociateStore::AssociateBytes(pairs, sharedTexts);
    const int64_t allowed = int64_t(double(MemoryForThisProgram()) * KWDBAssociatesMemoryShare);
    // The shared texts are found through 32-bit places.
    if (bytes <= allowed && pairs + sharedTexts <= int64_t(std::numeric_limits<uint32_t>::max()))
        return true;
    NotifyMessage(TNoticeKind::Error, QString(MVError),
                  Format(QString(KWDBAssociatesTooLargeText),
                         {NamesOfTexts(*fStatsFileList), double(2 * pairs), MegaBytes(bytes), MegaBytes(allowed),
                          double(KWDBAssociatesMemoryShare * 100.0)}));
    return false;
}

// Computes the associates of all rows anew in three steps: count the room, check and reserve it,
// then fill and sort it. The final sort puts the words of the most texts first. It gives false
// when the associates would not fit in memory, and the rows then have none.
bool TKWDBList::ComputeAssociates(int32_t total_texts, const TRunContext &run)
{
    fSettings.showing_related_clusters = 0;
    UpdateSettingsFromTextbuf(-1);
    const int32_t n = Count();
    fAssociates.Clear();
    // The spans refer to the store that has just been emptied, so they are reset with it.
    for (int32_t i = 0; i < n; ++i)
        DBEntry(i)->data.associates = {};
    // Has to come before the rows of the texts are gathered, since the work below names rows by
    // their index and must not see them move.
    DoAlphabeticalAscendingSort();

    // Every associate's room is counted, and checked against the memory,
    // before any is made.
    TRowsOfTexts rowsOfTexts(*this);
    int64_t associates = 0;
    int64_t sharedTexts = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (i % WordsBetweenYields == 0)
            MyYieldProcess();
        TKWDB_entry_rec &d = DBEntry(i)->data;
        const auto [partners, laterShared] = rowsOfTexts.Counts(d, i);
        // Each row's span starts where the one before ends: with 2, 1 and 1 partners the starts
        // are 0, 2 and 3, and 4 slots are needed in all.
        d.associates.first = associates;
        associates += partners;
        sharedTexts += laterShared;
    }
    // A pair was counted from both of its rows, hence the half.
    if (!AssociatesFitInMemory(associates / 2, sharedTexts)) {
        for (int32_t i = 0; i < n; ++i)
            DBEntry(i)->data.associates = {};
        return false;
    }
    // The slots are written by index, so they must exist already, while the linked numbers are
    // added at the end and need no more than reserved room.
    fAssociates.records.resize(size_t(associates));
    fAssociates.linked.reserve(size_t(associates / 2 + sharedTexts));

    // A word is announced when it occurs in more than about half a percent of the texts: more than
    // 5 for 1000 texts. For 100 texts the rounding gives 0 and the minimum of 2 applies.
    const int32_t threshold = std::max(int32_t(std::nearbyint(total_texts / 200.0)), 2);
    std::vector<int32_t> partners;
    for (int32_t i = 0; i < n && run.panic_mode <= StopLevelAtFileEnd; ++i) {
        MyYieldProcess();
        TKWDBEntry *a = DBEntry(i);
        if (a->data.n_files > threshold)
            ProgressReporter->ProgressLongMessage(a->Word());
        // Just the later rows are asked for, so a pair is made once, from its earlier row, and
        // AddAssociatePair serves both sides.
        rowsOfTexts.LaterPartners(a->data, i, partners);
        for (const int32_t j : partners) {
            MyYieldProcess();
            AddAssociatePair(i, j);
        }
        // The row's associates are all made: those of earlier rows, then its
        // own, strongest first, ties by word.
        const TKWDBAssociateSpan span = a->data.associates;
        const auto first = fAssociates.records.begin() + span.first;
        // Moving slots about leaves the shared texts where they are, since a slot carries their
        // place. Comparing with a value that is not a number is false both ways, which would break
        // the order a sort relies on, so such a score gets a value of its own.
        std::stable_sort(first, first + span.count, [this](const TKWDBAssociateSlot &x, const TKWDBAssociateSlot &y) {
            // A score that is no number goes after every other.
            const auto strength = [](float v) { return std::isnan(v) ? -std::numeric_limits<float>::infinity() : v; };
            if (strength(x.association_strength) != strength(y.association_strength))
                return strength(x.association_strength) > strength(y.association_strength);
            return CompareKWDBWords(BaseWord(x.word), BaseWord(y.word)) < 0;
        });
    }
    // Sorting the rows leaves the associates valid: each row carries its span with it, and the
    // slots name words, not rows.
    SetSort(kwdb_N_Texts);
    while (SortLevelAscends(0))
        ToggleMainSortAscends();
    DoASort(-1, 0, Count() - 1, false);
    return true;
}

// Lists for each row the words in later rows that contain its word as part of a phrase. Earlier
// rows are not looked at, so the result depends on the order of the rows. Each pair of rows is
// tried, so the time grows with the square of their number.
void TKWDBList::ComputeRelatedClusters()
{
    fSettings.n_related_clusters = 0;
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) {
        TKWDBEntry *e = DBEntry(i);
        // Rows made from gathered words come without a list, while rows read from a stream have
        // one, which is emptied before it is filled again.
        if (!e->data.related_clusters)
            e->data.related_clusters = std::make_shared<TMySaveStringList>();
        e->data.related_clusters->clear();
        const QString a = e->Word();
        // An empty word would be found at the start of every other word, so it is passed over.
        if (a.isEmpty())
            continue;
        const QString asFirst = a + QLatin1Char(' ');
        const QString asLater = QLatin1Char(' ') + a;
        for (int32_t j = i + 1; j < n; ++j) {
            MyYieldProcess();
            const QString b = DBEntry(j)->Word();
            // The place counts from 1, and 0 means not found. For "tea", "tea cup" has place 1 and
            // contains "tea ", and "green tea" has place 7 and contains " tea", so both are taken.
            // "steam" has place 2 but no " tea" and is left out.
            const qsizetype p = b.indexOf(a) + 1;
            if ((p == 1 && b.contains(asFirst)) || (p > 1 && b.contains(asLater))) {
                e->data.related_clusters->append(b);
                fSettings.n_related_clusters += 1;
            }
        }
    }
    fSettings.showing_related_clusters = fSettings.n_related_clusters > 0 ? 1 : 0;
}

// Moves the rows of another database into this one. Rows of words that both hold are joined, the
// others are renumbered to this database's BaseWords and handed over by the base class. The other
// database is used up by this. A list of another type, or this list itself, is refused.
bool TKWDBList::MergeWith(TMVBaseList &AnotherList)
{
    auto *another = dynamic_cast<TKWDBList *>(&AnotherList);
    if (!another || another == this)
        return false;
    TKWDBList &Another = *another;
    // Taken before the count is changed, as it is what the other's text numbers must rise by: with
    // 10 texts here, its text 3 becomes 13.
    const int32_t shift = fSettings.n_texts_in_database;
    // The other's texts follow this database's own; the document has given
    // each of them its row in the shared statistics list, whose rows are the
    // texts of the merged database.
    fSettings.n_texts_in_database =
        fStatsFileList ? fStatsFileList->Count() : shift + Another.fSettings.n_texts_in_database;

    // Two steps lead from a word to its row here: wordIndex gives the word's number and byWord the
    // row with that number. A word may have a number but no row.
    QHash<int32_t, TKWDBEntry *> byWord;
    for (int32_t i = 0; i < Count(); ++i)
        byWord.insert(DBEntry(i)->data.base_word_entry_number, DBEntry(i));
    QHash<QString, int32_t> wordIndex;
    for (int32_t i = 0; i < BaseWords.size(); ++i)
        wordIndex.insert(BaseWords[i], i);

    // Every entry is shifted and matched even when a stop is asked for, so
    // that no text number or word of the other database is left half moved.
    const int32_t m = Another.Count();
    for (int32_t k = 0; k < m; ++k) {
        MyYieldProcess();
        ReportPercent(percentOf(k, m));
        TKWDBEntry *e = Another.DBEntry(k);
        // Its associates come into this database's store, still naming the
        // other's words until they are computed again.
        QList<TKWDBAssociate_rec> associates;
        // The associates are copied out in full first, because SetAssociates replaces the row's
        // span, which until then refers to the other database's store.
        for (int32_t a = 0; a < e->data.associates.count; ++a)
            associates << Another.Associate(e->data, a);
        SetAssociates(e->data, associates);
        for (int32_t &t : e->data.KWDB_file_numbers)
            t += shift;
        const auto found = wordIndex.constFind(Another.BaseWord(e->data.base_word_entry_number));
        if (found == wordIndex.constEnd())
            continue;
        TKWDBEntry *mine = byWord.value(found.value(), nullptr);
        if (!mine)
            continue;
        // The texts can simply be added at the end: the shift has put them above this database's
        // own numbers, so the joined array still ascends, and the frequencies stay in step.
        mine->data.KWDB_file_numbers += e->data.KWDB_file_numbers;
        mine->data.frequency_nums += e->data.frequency_nums;
        mine->data.n_files += e->data.n_files;
        mine->data.overall_freq += e->data.overall_freq;
        // Marks the row as joined, so that the loop below can remove it. Removing it here would
        // disturb the loop over the other's rows.
        e->data.n_files = -1;
    }
    for (int32_t k = m - 1; k >= 0; --k)
        if (Another.DBEntry(k)->data.n_files == -1)
            Another.PutEntry(k, nullptr);
    Another.Pack();

    // Maps the other's word numbers to those here, adding the words that are new. With "tea" as
    // number 0 there and 7 here, 0 leads to 7. Words whose rows were joined are in the map as
    // well.
    QHash<int32_t, int32_t> renumbered;
    for (int32_t k = 0; k < Another.BaseWords.size(); ++k) {
        const QString &w = Another.BaseWords[k];
        auto found = wordIndex.constFind(w);
        int32_t x = 0;
        if (found != wordIndex.constEnd()) {
            x = found.value();
        } else {
            BaseWords.append(w);
            x = int32_t(BaseWords.size()) - 1;
            wordIndex.insert(w, x);
        }
        renumbered.insert(k, x);
    }
    for (int32_t k = 0; k < Another.Count(); ++k) {
        TKWDBEntry *e = Another.DBEntry(k);
        e->data.base_word_entry_number = renumbered.value(e->data.base_word_entry_number, 0);
    }
    return TMVBaseList::MergeWith(Another);
}

// --- sorting

namespace {

using TKWDBSortKind = kwlists::TKWSortKind<TKWDBList>;

// The kind kwdb_associates sorts by whichever count the associates column stands for, related
// clusters or associates. The two orders by letters have no tie-break; the others continue with
// the word.
constexpr TKWDBSortKind KWDBSortKinds[] = {
    {kwdb_KW, &TKWDBList::CompareWordWithBase, true, false},
    {kwdb_reverse_alphabetical, &TMVBaseDataClass::CompareReversedWithBase, false, false},
    {kwdb_N_Texts, &TKWDBList::CompareTextsWithBase, false, true},
    {kwdb_n_associates, &TKWDBList::CompareAssociateCountWithBase, false, true},
    {kwdb_associates, &TKWDBList::CompareRelatedClusterCountWithBase, false, true},
    {kwdb_overall_freq, &TKWDBList::CompareFreqWithBase, false, true},
    {kwdb_category, &TMVBaseDataClass::CompareCategoryWithBase, false, true},
};

constexpr kwlists::TKWSortTable<TKWDBList> KWDBSorts{KWDBSortKinds, {0, nullptr, false, true}, kwdb_KW};

}  // namespace

void TKWDBList::SetSort(uint8_t to_) { kwlists::ApplySortKind(*this, fcurrentsort, KWDBSorts, to_); }

void TKWDBList::SetBase(TMVBaseListObject *P, uint8_t SortStage)
{
    auto *e = static_cast<TKWDBEntry *>(P);
    SortBase.widestring = e->Word();
    switch (fcurrentsort[SortStage % 3]) {
    case kwdb_reverse_alphabetical: SetReverseBaseWord(TStoredWord::Wide(SortBase.widestring)); break;
    case kwdb_N_Texts: SortBase.number = e->data.n_files; break;
    case kwdb_n_associates: SortBase.number = e->AssociateCount(); break;
    // The same choice is made in CompareRelatedClusterCountWithBase. The two must agree, or a
    // count of clusters would be compared with a count of associates.
    case kwdb_associates:
        SortBase.number = ShowingRelatedClusters() ? e->RelatedClusterCount() : e->AssociateCount();
        break;
    case kwdb_overall_freq: SortBase.number = e->data.overall_freq; break;
    case kwdb_category: SortBase.widestring = CategorySortKey(compare_ID_base, current_sort_column); break;
    default: break;
    }
}

int32_t TKWDBList::CompareWordWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    int32_t result = CompareKWDBWords(static_cast<TKWDBEntry *>(Item)->Word(), key.widestring);
    // Turned for a typed search in a descending list, so that the sign tells the order of the rows
    // and not of the alphabet.
    if (result != 0 && typed_search && !SortLevelAscends(0))
        result = -result;
    return result;
}

int32_t TKWDBList::CompareReversedWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return TMVBaseList::CompareReversedWithBase(Item, key);
}

int32_t TKWDBList::CompareTextsWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(static_cast<TKWDBEntry *>(Item)->data.n_files, key);
}

int32_t TKWDBList::CompareAssociateCountWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(static_cast<TKWDBEntry *>(Item)->AssociateCount(), key);
}

int32_t TKWDBList::CompareRelatedClusterCountWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *e = static_cast<TKWDBEntry *>(Item);
    return IntegerComparison(ShowingRelatedClusters() ? e->RelatedClusterCount() : e->AssociateCount(), key);
}

int32_t TKWDBList::CompareFreqWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(static_cast<TKWDBEntry *>(Item)->data.overall_freq, key);
}

int32_t TKWDBList::Find_Word(const TStoredWord &w)
{
    // Puts the word comparison in place before the base class searches, whatever comparison was
    // set there before.
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TKWDBList::CompareWordWithBase);
    return TMVBaseList::Find_Word(w);
}

void TKWDBList::EnsureAlphabeticalAscendingSort()
{
    SetMainSortAlphabetical(true);
    SetSort(kwdb_KW);
    while (!SortLevelAscends(0))
        ToggleMainSortAscends();
}

// --- cells

float TKWDBList::NumericalData(int32_t ACol, int32_t ARow)
{
    if (ARow < 0 || ARow >= Count())
        return 0.0f;
    const TKWDBEntry *e = DBEntry(ARow);
    if (ACol > kwdbcol_set)
        return float(GetParsedValue(ACol - OfficialStandardNOfHeaders(ListType()), ARow, ACol));
    switch (ACol & 0x7F) {
    case kwdbcol_N: return RowNumberValue(ARow);
    case kwdbcol_texts: return float(e->data.n_files);
    case kwdbcol_texts_percent:
        // Three texts out of 12 give 25. The divisor is at least 1, so a database without texts
        // gives no division by zero.
        return float(double(e->data.n_files) * 100.0 / std::max(1, fSettings.n_texts_in_database));
    case kwdbcol_freq: return float(e->data.overall_freq);
    case kwdbcol_n_associates: return float(e->AssociateCount());
    default: return 1.0f;
    }
}

drawgrid_data_rec TKWDBList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    FillEntryCell(d, ARow, Count(), {TPercentColourPart::Text, TPercentRounding::HalfToEven},
                  [&](drawgrid_data_rec &cell, int32_t kind) { cell.Text = EntryCellText(ARow, kind); });
    return d;
}

// Gives the text of the cells that hold words. The tests go in order: the word, then the set
// column and those after it, then the associates column, which is the one that needs a list built.
// For the other columns the text is empty.
QString TKWDBList::EntryCellText(int32_t ARow, int32_t AKind)
{
    const TKWDB_entry_rec rec = KWDBData(ARow);
    if (AKind == kwdbcol_word)
        return BaseWord(rec.base_word_entry_number);
    if (AKind >= kwdbcol_set)
        return GetACategoryString(ARow, AKind);
    if (AKind != kwdbcol_associates)
        return {};
    QStringList words;
    if (ShowingRelatedClusters()) {
        if (rec.related_clusters)
            words = *rec.related_clusters;
    } else {
        // The limit applies to the associates looked at, not to those shown, so weak ones among
        // them are not replaced by later ones. The slots are read directly, which saves copying
        // the shared texts as Associate would.
        const int32_t examined = std::min<int32_t>(rec.associates.count, KWDBAssociatesShown);
        for (int32_t i = 0; i < examined; ++i) {
            const TKWDBAssociateSlot &a = fAssociates.records[size_t(rec.associates.first + i)];
            if (AssociateWorthyOfDisplay(a.n_text_files, a.association_strength))
                words << BaseWord(a.word);
        }
    }
    return words.join(QChar(KWDBWordSeparator));
}

TWordFreqAndSourceRec TKWDBList::GetNextCloudDatum()
{
    return NextCloudDatum([this](int32_t row, TWordFreqAndSourceRec &datum) {
        datum.word = DBEntry(row)->Word();
        datum.freq = DBEntry(row)->data.overall_freq;
        return true;
    });
}

// --- streams

bool TKWDBList::SaveToStream(QIODevice &Stream)
{
    try {
        // The version is raised before anything is written, since each row asks for it when it
        // decides which fields to write.
        SetVersionNumber(std::max(GetVersionNumber(), KWDBCurrentVersion));
        TBinaryWriter w(Stream);
        // The sort kind stands first, then the settings, the rows, the statistics and the words.
        // ReadFromStream depends on this order.
        w.u8(fcurrentsort[0]);
        if (!w.ok() || !fSettings.SaveTo(w))
            return false;
        return TMVBaseList::SaveToStream(Stream) && fStatsFileList->SaveToStream(Stream)
               && BaseWords.SaveToStream(Stream);
    } catch (const std::exception &) {
        return false;
    }
}

// Checks the numbers of the rows against the lists they point into, once all of them are read.
// Without it a damaged stream could give a row a word that does not exist, or texts out of order,
// which the pair search cannot work with.
bool TKWDBList::storedNumbersSound() const
{
    const int32_t words = int32_t(BaseWords.size());
    const int32_t texts = fStatsFileList->Count();
    for (int32_t i = 0; i < Count(); ++i) {
        const TKWDB_entry_rec &d = DBEntry(i)->data;
        if (d.base_word_entry_number < 0 || d.base_word_entry_number >= words)
            return false;
        int32_t previous = 0;
        for (int32_t t : d.KWDB_file_numbers) {
            // Starting from 0, this asks for numbers from 1 up to the count of texts, each above
            // the one before. {1, 3} passes with 3 texts, while {0, 2}, {2, 2} and {4} do not.
            if (t <= previous || t > texts)
                return false;
            previous = t;
        }
        for (int64_t a = 0; a < d.associates.count; ++a) {
            const int32_t n = fAssociates.records[size_t(d.associates.first + a)].word;
            if (n < 0 || n >= words)
                return false;
        }
    }
    return true;
}

// Leaves an empty database after a failed read, so that no row stays behind with numbers into
// missing words. The statistics are emptied just when the read had come as far as them; before
// that they still hold what they held.
void TKWDBList::readFailed(bool statisticsReached)
{
    ClearButNotGridHeadings();
    fAssociates.Clear();
    if (statisticsReached)
        EmptyStatistics(*fStatsFileList);
    BaseWords.clear();
    fSettings.n_related_clusters = 0;
    fSettings.showing_related_clusters = 0;
}

bool TKWDBList::ReadFromStream(QIODevice &Stream)
{
    bool result = false;
    bool statisticsReached = false;
    try {
        fcurrentsort = {};
        BaseWords.clear();
        // Has to be empty before the rows are read, because each row adds its associates at the
        // end of the store.
        fAssociates.Clear();
        TBinaryReader r(Stream);
        const uint8_t sortKind = r.u8();
        result = r.ok() && fSettings.LoadFrom(r);
        if (result) {
            fcurrentsort[0] = sortKind;
            // Set to zero after the settings are loaded, which may bring a count of their own, and
            // before the rows, which add theirs one by one.
            fSettings.n_related_clusters = 0;
            result = TMVBaseList::ReadFromStream(Stream);
            // Set before the statistics are read, so that a failure or an exception in the middle
            // of them still has them emptied.
            statisticsReached = result;
            result = result && fStatsFileList->ReadFromStream(Stream);
        }
        if (result) {
            fSettings.showing_related_clusters = fSettings.n_related_clusters > 0 ? 1 : 0;
            SetUnicode(true);
            // The check comes last, as it needs the rows, the statistics and the words together.
            result = BaseWords.ReadFromStream(Stream) && storedNumbersSound();
        }
        // A sort kind beyond the last known one is replaced by the word order, and the rest of the
        // database is still accepted.
        if (result)
            SetSort(sortKind <= kwdb_category ? sortKind : uint8_t(kwdb_KW));
    } catch (const std::exception &) {
        result = false;
    }
    if (!result)
        readFailed(statisticsReached);
    // What is held now is what the stream gave, or nothing after a failure, so there is no change
    // to save in either case.
    SetModified(false);
    return result;
}
