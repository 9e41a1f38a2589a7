/*
 * Keeps how often each word occurs in each of several texts, and how many words each pair of texts
 * shares. Words are gathered in a tree, which merges the counts of a word met again; its in-order
 * walk then moves the records into the word list and counts shared words in the relations list.
 * The column totals have to be computed after that, since each row's total and leading text are
 * derived from them. Sorting prepares a key from one entry and holds other entries against it. In
 * a stream the number of texts comes first, because the length of every entry depends on it.
 */
#include "corpus/detailed_consistency_list.h"

#include "core/mvelin_minimal_progress.h"
#include "core/work_derived.h"
#include "corpus/kw_list_support.h"
#include "corpus/tree_seed_words.h"
#include "outside/base_headingsu.h"
#include "outside/binary_stream.h"
#include "outside/code_pages.h"
#include "outside/generalruntime_const.h"
#include "outside/maths_routines.h"
#include "outside/my_string_functions.h"
#include "outside/myfilestreamu.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"
#include "outside/useful_classes.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

namespace {

using kwlists::DefaultCodepage;
using kwlists::DocumentCodepage;
using kwlists::DocumentLCID;
// A sort of more entries than this announces itself in the progress display.
constexpr int32_t SortMessageThreshold = 2048;

}  // namespace

// ---------------------------------------------------------------------------
// TDetailedConsistencyEntry

TDetailedConsistencyEntry::TDetailedConsistencyEntry(TMVBaseDataClass *AParent, bool using_Unicode)
    : TMVBaseListObject(AParent, using_Unicode)
{
}

TDetailedConsistencyEntry::TDetailedConsistencyEntry(TMVBaseDataClass *AParent, bool using_Unicode,
                                                     const TDetailedConsistency_rec &d)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
}

// The cast is unchecked, so an entry's parent has to be a TDetailedConsistencyList or null. A null
// parent gives null, which both stream methods allow for.
TDetailedConsistencyList *TDetailedConsistencyEntry::list() const
{
    return static_cast<TDetailedConsistencyList *>(Parent);
}

void TDetailedConsistencyEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    data = TDetailedConsistency_rec();
}

void TDetailedConsistencyEntry::ConvertToUnicode(uint32_t cp) { data.w = BaseConvertedToUnicode(cp, data.w); }

float TDetailedConsistencyEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum)
{
    // The parent takes the column first, so the two arguments change places here.
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0.0f;
}

QString TDetailedConsistencyEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode)
{
    switch (ColNum) {
    // A word held as bytes needs the code page of its list to be read; an entry without a parent
    // falls back on the default one.
    case dccol_word: return data.w.ToWideString(Parent ? uint32_t(Parent->Codepage) : DefaultCodepage);
    case dccol_set: return GetCategory(dccol_set).text;
    default: return TMVBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
    }
}

// Only the word and the category can be set; a value for another column is ignored.
void TDetailedConsistencyEntry::SetAWordAsString(int32_t, int32_t ColNum, const QString &Value, bool)
{
    if (ColNum == dccol_word)
        data.w = NewStoredWord(Value);
    else if (ColNum == dccol_set)
        SetCategoryString(Value, dccol_set);
}

bool TDetailedConsistencyEntry::SaveToStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        // Every entry of a list is written with the list's count of frequencies, not its own,
        // because the reader has just that one count to go by.
        const int32_t n = list() ? list()->StreamTextCount() : int32_t(data.freqs.size());
        TBinaryWriter w(Stream);
        // ReadFromStream takes the four numbers, the frequencies and the word in this same order.
        w.i32(data.most_frequent_column);
        w.i32(data.lemma_count);
        w.i32(data.n_files);
        w.i32(data.total);
        // A record shorter than the count is filled up with zeros and a longer one is cut: with a
        // count of 3 and frequencies 5 and 2, the stream gets 5, 2, 0.
        for (int32_t k = 0; k < n; ++k)
            w.i32(size_t(k) < data.freqs.size() ? data.freqs[size_t(k)] : 0);
        return w.ok() && WriteStoredWord(w, data.w, use_Unicode);
    } catch (const std::exception &) {
        return false;
    }
}

bool TDetailedConsistencyEntry::ReadFromStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        TDetailedConsistencyList *owner = list();
        // The list must know its text count before its entries are read. Without an owner the
        // count is 0 and no frequencies are expected.
        const int32_t n = owner ? owner->StreamTextCount() : 0;
        TBinaryReader r(Stream);
        // The whole fixed part and every frequency must be there before
        // anything is allocated.
        if (n < 0 || !r.need(DCEntryFixedBytes + int64_t(n) * 4))
            return false;
        // The old data goes only now, so a stream found too short above leaves the entry as it
        // was.
        data = TDetailedConsistency_rec();
        data.most_frequent_column = r.i32();
        data.lemma_count = r.i32();
        data.n_files = r.i32();
        data.total = r.i32();
        data.freqs.resize(size_t(n));
        for (int32_t k = 0; k < n; ++k) {
            data.freqs[size_t(k)] = r.i32();
            // The list's highest frequency is not read from the entry but raised as each frequency
            // comes in.
            if (owner && owner->highest_frequency < data.freqs[size_t(k)])
                owner->highest_frequency = data.freqs[size_t(k)];
        }
        return r.ok() && ReadStoredWord(r, use_Unicode, data.w);
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// TDetailedConsistencyRelationsEntry

TDetailedConsistencyRelationsEntry::TDetailedConsistencyRelationsEntry(TMVBaseDataClass *AParent, bool using_Unicode)
    : TMVBaseListObject(AParent, using_Unicode)
{
}

TDetailedConsistencyRelationsEntry::TDetailedConsistencyRelationsEntry(TMVBaseDataClass *AParent, bool using_Unicode,
                                                                       const TInterFileRelation &d)
    : TMVBaseListObject(AParent, using_Unicode), dcr_data(d)
{
}

void TDetailedConsistencyRelationsEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    dcr_data = TInterFileRelation();
}

float TDetailedConsistencyRelationsEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum)
{
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0.0f;
}

QString TDetailedConsistencyRelationsEntry::GetAWordAsString(int32_t, int32_t ColNum, bool)
{
    switch (ColNum) {
    case dcrcol_file1_name: return dcr_data.file1_name;
    case dcrcol_file2_name: return dcr_data.file2_name;
    default: return QString();
    }
}

bool TDetailedConsistencyRelationsEntry::SaveToStream(QIODevice &Stream, bool)
{
    try {
        // One float, three whole numbers and the two file names, in the order ReadFromStream
        // expects.
        TBinaryWriter w(Stream);
        w.f32(dcr_data.relation);
        w.i32(dcr_data.word_type_matches);
        w.i32(dcr_data.file1_Total);
        w.i32(dcr_data.file2_total);
        return w.ok() && WriteAString(w, dcr_data.file1_name) && WriteAString(w, dcr_data.file2_name);
    } catch (const std::exception &) {
        return false;
    }
}

bool TDetailedConsistencyRelationsEntry::ReadFromStream(QIODevice &Stream, bool)
{
    try {
        TBinaryReader r(Stream);
        // Checked before the data is reset, so a stream without the fixed part leaves the entry
        // unchanged. A failure in the names after it does not.
        if (!r.need(DCRelationFixedBytes))
            return false;
        dcr_data = TInterFileRelation();
        dcr_data.relation = r.f32();
        dcr_data.word_type_matches = r.i32();
        dcr_data.file1_Total = r.i32();
        dcr_data.file2_total = r.i32();
        return r.ok() && ReadAString(r, dcr_data.file1_name) && ReadAString(r, dcr_data.file2_name);
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// TDetailedConsistencyRelationsList

TDetailedConsistencyRelationsList::TDetailedConsistencyRelationsList(TMVBaseListObjectClass TheEntriesClass,
                                                                     int32_t signature, bool in_Unicode,
                                                                     int32_t codepg, uint32_t anLCID,
                                                                     list_type AlistType, int32_t Asquare_n,
                                                                     TMorvelinholder *Apatrao)
    : TMVBaseList(TheEntriesClass, signature, in_Unicode, codepg, anLCID, AlistType,
                  DetailedConsistencyRelationsGridKind),
      fpatrao(Apatrao), square_n(Asquare_n)
{
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
    // The list starts out sorted by relation, and the copy on the next line makes the last sort
    // equal to the current one.
    Set1Sort(0, dcrss_relation);
    LastSortSettings = SortSettings;
}

// Gives 1 for a row or column outside the list, and also for columns that hold text, such as the
// file names.
float TDetailedConsistencyRelationsList::NumericalData(int32_t ACol, int32_t ARow)
{
    if (ACol < 0 || ARow < 0 || ARow >= Count())
        return 1.0f;
    const TInterFileRelation &rec = Relation(ARow)->dcr_data;
    // Columns past the category go to GetParsedValue, numbered from the first one after the
    // standard headings, which gets 0 when ACol equals their number.
    if (ACol > dcrcol_set)
        return float(GetParsedValue(ACol - OfficialStandardNOfHeaders(ListType()), ARow, ACol));
    switch (ACol) {
    case dcrcol_N: return RowNumberValue(ARow);
    case dcrcol_file1_Total: return float(rec.file1_Total);
    case dcrcol_file2_total: return float(rec.file2_total);
    case dcrcol_word_type_matches: return float(rec.word_type_matches);
    case dcrcol_relation: return rec.relation;
    default: return 1.0f;
    }
}

drawgrid_data_rec TDetailedConsistencyRelationsList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind,
                                                                     bool textOnly)
{
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    // The base has already filled the cell; this adds the text only this list knows. ARow is
    // captured by reference, so the text belongs to the row as the base call left it.
    FillEntryCell(d, ARow, Count(), {TPercentColourPart::Text}, [&](drawgrid_data_rec &cell, int32_t kind) {
        if (kind == dcrcol_file1_name || kind == dcrcol_file2_name)
            cell.Text = Relation(ARow)->GetAWordAsString(ARow, kind, true);
        else if (kind >= dcrcol_set)
            cell.Text = GetACategoryString(ARow, kind);
    });
    return d;
}

bool TDetailedConsistencyRelationsList::SaveToStream(QIODevice &Stream)
{
    // The version is raised if need be and never lowered, and this happens before the base writes
    // the list.
    SetVersionNumber(std::max(GetVersionNumber(), DCRelationsVersion));
    return TMVBaseList::SaveToStream(Stream);
}

// Installs the comparison for one of three sort levels. Setting level 0 clears all three first, so
// the levels have to be set in the order 0, 1, 2. An index above 2 wraps round: 4 sets level 1.
void TDetailedConsistencyRelationsList::Set1Sort(uint8_t index, uint8_t Value)
{
    const size_t level = index % 3;
    fcurrentsort[level] = Value;
    if (level == 0) {
        SortSettings.mainsorts = {};
        SetMainSortAlphabetical(false);
    }
    // A value not listed below leaves this as constructed, and the level gets no comparison from
    // here.
    TMVBaseListSortCompare routine;
    switch (Value) {
    case dcrss_relation: routine = SortCompareOf(this, &TDetailedConsistencyRelationsList::CompareRelation); break;
    case dcrss_word_matches:
        routine = SortCompareOf(this, &TDetailedConsistencyRelationsList::CompareWordMatches);
        break;
    case dcrss_file1_Total: routine = SortCompareOf(this, &TDetailedConsistencyRelationsList::CompareFile1Total); break;
    case dcrss_file2_total: routine = SortCompareOf(this, &TDetailedConsistencyRelationsList::CompareFile2Total); break;
    case dcrss_file1_name: routine = SortCompareOf(this, &TDetailedConsistencyRelationsList::CompareFile1Name); break;
    case dcrss_file2_name: routine = SortCompareOf(this, &TDetailedConsistencyRelationsList::CompareFile2Name); break;
    case dcrss_category: routine = {&TMVBaseDataClass::CompareCategoryWithBase, this}; break;
    default: break;
    }
    SortSettings.mainsorts[level] = routine;
}

// Takes the sort key from P for the level's current sort. Which member of SortBase is filled goes
// with the comparison Set1Sort installs for the same value: the relation as a float, counts as
// whole numbers, names as text. A new sort needs a case in both methods.
void TDetailedConsistencyRelationsList::SetBase(TMVBaseListObject *P, uint8_t SortStage)
{
    const TInterFileRelation &rec = static_cast<TDetailedConsistencyRelationsEntry *>(P)->dcr_data;
    switch (fcurrentsort[SortStage % 3]) {
    case dcrss_relation: SortBase.value = rec.relation; break;
    case dcrss_word_matches: SortBase.number = rec.word_type_matches; break;
    case dcrss_file1_Total: SortBase.number = rec.file1_Total; break;
    case dcrss_file2_total: SortBase.number = rec.file2_total; break;
    case dcrss_file1_name: SortBase.widestring = rec.file1_name; break;
    case dcrss_file2_name: SortBase.widestring = rec.file2_name; break;
    // The category is looked up through compare_ID_base and not through P, so that row number must
    // already belong to the same entry.
    case dcrss_category: SortBase.widestring = CategorySortKey(compare_ID_base, current_sort_column); break;
    default: break;
    }
}

namespace {

// The cast is unchecked; the item must be an entry of the relations list.
const TInterFileRelation &RelationOf(TMVBaseListObject *Item)
{
    return static_cast<TDetailedConsistencyRelationsEntry *>(Item)->dcr_data;
}

}  // namespace

// Like the comparisons after it, this reads one field of the item and leaves the other side, the
// sort order and the result to the shared helper and its key.
int32_t TDetailedConsistencyRelationsList::CompareRelation(TMVBaseListObject *Item, const TCompareKey &key)
{
    return FloatComparison(RelationOf(Item).relation, key);
}

int32_t TDetailedConsistencyRelationsList::CompareWordMatches(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(RelationOf(Item).word_type_matches, key);
}

int32_t TDetailedConsistencyRelationsList::CompareFile1Total(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(RelationOf(Item).file1_Total, key);
}

int32_t TDetailedConsistencyRelationsList::CompareFile2Total(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(RelationOf(Item).file2_total, key);
}

int32_t TDetailedConsistencyRelationsList::CompareFile1Name(TMVBaseListObject *Item, const TCompareKey &key)
{
    return CompareWithBaseWideString(RelationOf(Item).file1_name, key);
}

int32_t TDetailedConsistencyRelationsList::CompareFile2Name(TMVBaseListObject *Item, const TCompareKey &key)
{
    return CompareWithBaseWideString(RelationOf(Item).file2_name, key);
}

// ---------------------------------------------------------------------------
// TDetailedConsistencyList

TDetailedConsistencyList::TDetailedConsistencyList(TMVBaseListObjectClass TheEntriesClass, TMorvelinholder *patrao,
                                                   int32_t signature, list_type ListType)
    : TMVBaseList(TheEntriesClass, signature, false, DocumentCodepage(patrao), DocumentLCID(patrao), ListType,
                  DetailedConsistencyGridKind),
      fpatrao(patrao)
{
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
    // The word list starts with words held as bytes in the document's code page, while the
    // relations list below starts in Unicode.
    SetCodepageAndUnicode(false, DocumentCodepage(patrao));
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TDetailedConsistencyList::CompareWordWithBase);
    // Has to come before the next line, which copies the sort just installed.
    EnsureAlphabeticalAscendingSort();
    LastSortSettings = SortSettings;
    // The relations list starts with a square of 0 texts; ReadFromStream puts in the real number.
    fDetailedConsistencyRelationsList = std::make_unique<TDetailedConsistencyRelationsList>(
        &EntryClassOf<TDetailedConsistencyRelationsEntry>, signature, true, DocumentCodepage(patrao),
        DocumentLCID(patrao), ListTypeOf(TListKind::ConsistencyRelations), 0, patrao);
}

TDetailedConsistencyList::~TDetailedConsistencyList() = default;

// A text the record does not hold counts as frequency 0, so callers may pass a negative number or
// one past the end.
int32_t TDetailedConsistencyList::freqOf(const TDetailedConsistency_rec &rec, int32_t k)
{
    return k >= 0 && size_t(k) < rec.freqs.size() ? rec.freqs[size_t(k)] : 0;
}

// Returns a copy, so changes to it do not reach the list. The row is not checked here.
TDetailedConsistency_rec TDetailedConsistencyList::DetailedConsistencyData(int32_t ARow) const
{
    return DCEntry(ARow)->data;
}

// Derives each row's total and leading text from its frequencies. The leading text is the one
// where the word takes the largest share of the column total, not the one with the highest count:
// with frequencies 5 and 3 and column totals 1000 and 200 the scores are 0.5 and 1.5, so text 1
// leads and the row total is 8. It therefore has to run again whenever Column_totals change.
void TDetailedConsistencyList::FinalUpdate(int32_t files)
{
    for (int32_t i = 0; i < Count(); ++i) {
        TDetailedConsistency_rec &rec = DCEntry(i)->data;
        // Never more texts than the record holds, and none for a negative count.
        const int32_t texts = std::clamp(files, 0, int32_t(rec.freqs.size()));
        int64_t total = 0;
        double best = 0.0;
        int32_t bestText = 0;
        for (int32_t k = 0; k < texts; ++k) {
            const int32_t f = rec.freqs[size_t(k)];
            total += f;
            double score = f;
            // A text without a positive column total is scored by its plain frequency.
            if (size_t(k) < Column_totals.size() && Column_totals[size_t(k)] > 0)
                score = double(f) * 100.0 / Column_totals[size_t(k)];
            // Strictly greater, so on a tie the earlier text stays. A row with no positive score
            // ends up with text 0.
            if (score > best) {
                best = score;
                bestText = k;
            }
        }
        // The sum is kept in 64 bits and limited here, since many large frequencies could exceed
        // 32.
        rec.total = int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
        rec.most_frequent_column = bestText;
    }
}

// Returns the value of a cell and, as a side result, leaves has_col_totals and most_frequent
// describing it. Both are reset at the start of every call, so they have to be read before the
// next one.
float TDetailedConsistencyList::NumericalData(int32_t ACol, int32_t ARow)
{
    has_col_totals = false;
    most_frequent = false;
    if (ACol < 0 || ARow < 0 || ARow >= Count())
        return 1.0f;
    const TDetailedConsistency_rec &rec = DCEntry(ARow)->data;
    // A row without a total shows 1 in all its columns, and the percentage below never divides by
    // zero.
    if (rec.total == 0)
        return 1.0f;
    const int32_t n = NTexts();
    // Columns after the last text are numbered from 0 for GetParsedValue: with three texts, column
    // DCFirstTextColumn + 3 gets 0.
    if (ACol >= DCFirstTextColumn + n)
        return float(GetParsedValue(ACol - DCFirstTextColumn - n, ARow, ACol));
    if (ACol >= DCFirstTextColumn) {
        const int32_t k = ACol - DCFirstTextColumn;
        double v = freqOf(rec, k);
        if (DetConsistSettings.show_as_percentages)
            v = v * 100.0 / rec.total;
        // Only a positive column total raises the flag; otherwise the value stays as it is.
        if (size_t(k) < Column_totals.size() && Column_totals[size_t(k)] > 0) {
            has_col_totals = true;
            v = v * 100.0 / Column_totals[size_t(k)];
        }
        most_frequent = k == rec.most_frequent_column;
        return float(v);
    }
    switch (ACol) {
    case dccol_N: return RowNumberValue(ARow);
    case dccol_total: return float(rec.total);
    case dccol_texts: return float(rec.n_files);
    // Entries joined to this row at present are added to the lemma count stored in the record.
    case dccol_lemmas: return float(JoinedCount(ARow) + rec.lemma_count);
    default: return 1.0f;
    }
}

drawgrid_data_rec TDetailedConsistencyList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind,
                                                            bool textOnly)
{
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    FillEntryCell(d, ARow, Count(), {TPercentColourPart::Text}, [&](drawgrid_data_rec &cell, int32_t kind) {
        if (kind == dccol_word)
            cell.Text = DCEntry(ARow)->GetAWordAsString(ARow, dccol_word, OperatingInUnicode());
        else if (kind >= dccol_set)
            cell.Text = GetACategoryString(ARow, kind);
    });
    // The flag still holds what the last call of NumericalData left, so this has to follow the
    // base call above and not precede it.
    if (IsEntryCell(d, ARow, Count()) && d.heading.IsNumeric)
        d.NumberFlag = has_col_totals ? 1 : 0;
    return d;
}

// The base fills the totals in the headings first; they are then copied per text into
// Column_totals, which NumericalData and FinalUpdate divide by.
void TDetailedConsistencyList::ComputeColumnTotals(int32_t divisions)
{
    TMVBaseList::ComputeColumnTotals(divisions);
    const int32_t n = std::max(NTexts(), 0);
    // Sized to the present number of texts and zeroed, so a text without a heading counts as
    // having no total.
    Column_totals.assign(size_t(n), 0);
    SetDecimalPlacesForRawOrPercent();
    for (int32_t k = 0; k < n; ++k) {
        const int32_t column = DCFirstTextColumn + k;
        // The heading total is a floating-point number and is rounded to the nearest whole one,
        // 1999.6 to 2000.
        if (column < GridHeadings().Count())
            Column_totals[size_t(k)] = int32_t(std::lround(GridHeadings().GetColumnTotalRec(column)[0]));
    }
    // Comes last because the leading text of each row depends on the totals just stored.
    FinalUpdate(n);
}

void TDetailedConsistencyList::SetDecimalPlacesForRawOrPercent()
{
    // Covers every numeric column from the first text on, including those after the texts: two
    // decimals for percentages, none for counts.
    for (int32_t column = DCFirstTextColumn; column < GridHeadings().Count(); ++column)
        if (GridHeadings().GetHeadingRec(column).IsNumeric)
            GridHeadings().SetDecimalPlaces(column, DetConsistSettings.show_as_percentages ? 2 : 0);
}

TWordFreqAndSourceRec TDetailedConsistencyList::GetNextCloudDatum()
{
    return NextCloudDatum([this](int32_t row, TWordFreqAndSourceRec &datum) {
        datum.word = storedText(DCEntry(row)->data.w);
        datum.freq = DCEntry(row)->data.total;
        return true;
    });
}

// Once there is a custom sort list, each level sorted alphabetically changes to the custom sort;
// other sorts stay.
void TDetailedConsistencyList::CheckCustomSortLevels()
{
    TMVBaseList::CheckCustomSortLevels();
    if (CustomSortStringList.isEmpty())
        return;
    for (uint8_t level = 0; level < 3; ++level)
        if (fcurrentsort[level] == dc_alphabetical)
            installSort(level, dc_customsort);
}

void TDetailedConsistencyList::EnsureAlphabeticalAscendingSort()
{
    EnsureAlphabeticalAscendingSortBy([this] { SetSortLevel(0, dc_alphabetical); });
}

// Turns a column into a sort kind. For a text column it also notes the text for this level, and
// SetBase and CompareFreqWithBase read it from there: column DCFirstTextColumn + 2 at level 1
// stores 2 in current_dc_freqnum[1] if the list has more than two texts. So this has to be called
// before the sort, with the level the sort will use.
uint8_t TDetailedConsistencyList::IntegerToDCSort(int32_t b, uint8_t l)
{
    switch (b) {
    case dccol_N:
    case dccol_word: return dc_alphabetical;
    case dccol_total: return dc_total;
    case dccol_texts: return dc_n_files;
    case dccol_lemmas: return dc_lemmas;
    case dccol_set: return dc_category;
    default: break;
    }
    // A column past the texts keeps the level's text, and the comparison
    // reads a text the record does not hold as 0.
    if (b - DCFirstTextColumn < NTexts())
        current_dc_freqnum[l % 3] = b - DCFirstTextColumn;
    return dc_freq;
}

// Changes one level and leaves the others alone. The kind is kept in fcurrentsort as well, because
// SetBase chooses the key by it; the two have to agree.
void TDetailedConsistencyList::installSort(uint8_t level, uint8_t kind)
{
    const size_t l = level % 3;
    fcurrentsort[l] = kind;
    TMVBaseListSortCompare routine;
    switch (kind) {
    case dc_alphabetical: routine = SortCompareOf(this, &TDetailedConsistencyList::CompareWordWithBase); break;
    case dc_case_sensitive: routine = SortCompareOf(this, &TDetailedConsistencyList::CompareCapitalWithBase); break;
    case dc_reverse_alphabetical: routine = {&TMVBaseDataClass::CompareReversedWithBase, this}; break;
    case dc_word_length: routine = {&TMVBaseDataClass::CompareWordLength, this}; break;
    case dc_n_files: routine = SortCompareOf(this, &TDetailedConsistencyList::CompareNFilesWithBase); break;
    case dc_total: routine = SortCompareOf(this, &TDetailedConsistencyList::CompareTotalWithBase); break;
    case dc_freq: routine = SortCompareOf(this, &TDetailedConsistencyList::CompareFreqWithBase); break;
    case dc_category: routine = {&TMVBaseDataClass::CompareCategoryWithBase, this}; break;
    case dc_lemmas: routine = {&TMVBaseDataClass::CompareJoinedCountWithBase, this}; break;
    case dc_customsort: routine = SortCompareOf(this, &TDetailedConsistencyList::CompareCustomSortWithBase); break;
    default: break;
    }
    SortSettings.mainsorts[l] = routine;
}

// Setting the main level starts a new sort and drops the second and third, so they have to be set
// after it.
void TDetailedConsistencyList::SetSortLevel(uint8_t level, uint8_t kind)
{
    if (level % 3 == 0) {
        SortSettings.mainsorts = {};
        // The custom sort counts as alphabetical too, since CheckCustomSortLevels puts it in place
        // of that sort.
        SetMainSortAlphabetical(kind == dc_alphabetical || kind == dc_customsort);
    }
    installSort(level, kind);
}

void TDetailedConsistencyList::SetThreeSorts(uint8_t alph_type, uint8_t main, uint8_t second, uint8_t third)
{
    // Puts the chosen kind of alphabetical sort wherever plain alphabetical is asked for, at any
    // level: with alph_type 2, a sort by total and then by word becomes total and then word
    // length. Other kinds pass through, and an unknown alph_type keeps plain alphabetical.
    const auto variant = [alph_type](uint8_t kind) -> uint8_t {
        if (kind != dc_alphabetical)
            return kind;
        switch (alph_type) {
        case 1: return dc_reverse_alphabetical;
        case 2: return dc_word_length;
        case 3: return dc_case_sensitive;
        default: return dc_alphabetical;
        }
    };
    // The main level goes first because setting it clears the other two.
    SetSortLevel(0, variant(main));
    SetSortLevel(1, variant(second));
    SetSortLevel(2, variant(third));
    SetSortLevelsAvailable(2);
}

void TDetailedConsistencyList::CompleteResort(uint32_t newLCID, int32_t ACol, int32_t start, int32_t finish,
                                              bool with_undo)
{
    // Set before the sort because the word comparisons ask for LCID() each time they run.
    SetLCID(newLCID);
    if (Count() > SortMessageThreshold)
        ProgressReporter->ProgressShortMessage(QString(_MVSort) + QStringLiteral(" (") + CurrentLanguageName() +
                                               QStringLiteral(")"));
    TMVBaseList::DoASort(ACol, start, finish, with_undo);
    ProgressReporter->ClearBarsOnly();
}

void TDetailedConsistencyList::SetBase(TMVBaseListObject *P, uint8_t SortStage)
{
    const TDetailedConsistency_rec &rec = entryOf(P)->data;
    const size_t level = SortStage % 3;
    // The word is stored for every kind of sort, as the alphabetical comparison reads it from the
    // key.
    SortBase.word = rec.w;
    switch (fcurrentsort[level]) {
    // Capitals are compared as 1 and 0, so this sort only divides the words into two groups.
    case dc_case_sensitive: SortBase.number = BeginsWithCapital(storedText(rec.w)) ? 1 : 0; break;
    case dc_reverse_alphabetical: SetReverseBaseWord(rec.w); break;
    case dc_word_length: SortBase.number = ::MyWordLength(storedText(rec.w)); break;
    case dc_n_files: SortBase.number = rec.n_files; break;
    case dc_total: SortBase.number = rec.total; break;
    case dc_freq: {
        const int32_t f = freqOf(rec, current_dc_freqnum[level]);
        // Both forms are stored, since CompareFreqWithBase picks one by the percentage setting: a
        // frequency of 3 in a total of 12 gives 3 and 25. A total of 0 is taken as 1 to avoid
        // dividing by zero.
        SortBase.number = f;
        SortBase.value = float(double(f) * 100.0 / std::max(rec.total, 1));
        break;
    }
    case dc_category: SortBase.widestring = CategorySortKey(compare_ID_base, current_sort_column); break;
    // The joined count, like the category above, is found by compare_ID_base and not through P.
    case dc_lemmas: SortBase.number = JoinedCount(compare_ID_base); break;
    case dc_customsort:
        // The key's word is normalised once here; CompareCustomSortWithBase does the same to each
        // item, so both sides must use the same list, language and sort mode.
        SortBase.widestring = NormalisedLineForCustomSort(storedText(rec.w), CustomSortStringList,
                                                          LCID(), SortBase.sort_mode);
        break;
    default: break;
    }
}

int32_t TDetailedConsistencyList::CompareWordWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return comparefunct(LCID(), entryOf(Item)->data.w, key.word, key.sort_mode);
}

int32_t TDetailedConsistencyList::CompareCapitalWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(BeginsWithCapital(storedText(entryOf(Item)->data.w)) ? 1 : 0, key);
}

int32_t TDetailedConsistencyList::CompareNFilesWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(entryOf(Item)->data.n_files, key);
}

int32_t TDetailedConsistencyList::CompareTotalWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(entryOf(Item)->data.total, key);
}

int32_t TDetailedConsistencyList::CompareFreqWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    const TDetailedConsistency_rec &rec = entryOf(Item)->data;
    // The text is the one IntegerToDCSort stored for the level in FSortStage. That level must be
    // the one SetBase was called with, or two different texts would be compared.
    const int32_t f = freqOf(rec, current_dc_freqnum[FSortStage % 3]);
    // The share is of the row's own total, worked out just as in SetBase, so equal entries give
    // equal floats.
    if (DetConsistSettings.show_as_percentages)
        return FloatComparison(float(double(f) * 100.0 / std::max(rec.total, 1)), key);
    return IntegerComparison(f, key);
}

int32_t TDetailedConsistencyList::CompareCustomSortWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    const QString line = NormalisedLineForCustomSort(storedText(entryOf(Item)->data.w), CustomSortStringList,
                                                     LCID(), key.sort_mode);
    return CustomCompareFunct(QStringView(line), QStringView(key.widestring), key.sort_mode);
}

// ---------------------------------------------------------------------------
// Streams

bool TDetailedConsistencyList::SaveToStream(QIODevice &Stream)
{
    // The order is the text count, the base list with its entries, the settings and the relations,
    // and ReadFromStream depends on it.
    try {
        const int32_t n = std::max(NTexts(), 0);
        TBinaryWriter w(Stream);
        w.i32(n);
        if (!w.ok())
            return false;
        // Set before the base writes the entries, which ask the list how many frequencies to
        // write.
        fStreamTextCount = n;
        SetVersionNumber(std::max(GetVersionNumber(), DCSettingsVersion));
        bool result = TMVBaseList::SaveToStream(Stream);
        // The call stands before the earlier result, so the later parts are still written after a
        // failure while the result stays false.
        result = DetConsistSettings.SaveTo(w) && result;
        result = fDetailedConsistencyRelationsList->SaveToStream(Stream) && result;
        return result;
    } catch (const std::exception &) {
        return false;
    }
}

bool TDetailedConsistencyList::ReadFromStream(QIODevice &Stream)
{
    bool result = false;
    try {
        // Settings and relations from before are dropped even if the reading fails.
        DetConsistSettings = TDetConsistSettings();
        fDetailedConsistencyRelationsList->Clear();
        TBinaryReader r(Stream);
        const int32_t n = r.i32();
        // Every text costs at least four bytes of each entry and of the
        // heading block, so a count beyond the bytes left is not real.
        if (!r.ok() || n < 0 || int64_t(n) * 4 > r.left()) {
            SetModified(false);
            return false;
        }
        // Both counts have to stand before the base reads on, because each entry takes its number
        // of frequencies from the list.
        DetConsistSettings.n_texts = n;
        fStreamTextCount = n;
        result = TMVBaseList::ReadFromStream(Stream);
        // Streams of an older version end before the settings, which then keep the defaults set
        // above.
        if (result && GetVersionNumber() >= DCSettingsVersion) {
            result = DetConsistSettings.LoadFrom(r);
            // The entries were read with the count at the head.
            DetConsistSettings.n_texts = n;
        }
        // Cut or filled with zeros to one total per text before FinalUpdate uses it.
        Column_totals.resize(size_t(n), 0);
        // Works out totals and leading texts afresh from the frequencies read, replacing those
        // stored with the entries.
        FinalUpdate(n);
        if (result && GetVersionNumber() >= DCRelationsVersion) {
            result = fDetailedConsistencyRelationsList->ReadFromStream(Stream);
            // The pairs of texts are located by this number, so it has to match the texts just
            // read.
            fDetailedConsistencyRelationsList->square_n = n;
        }
    } catch (const std::exception &) {
        result = false;
    }
    SetModified(false);
    return result;
}

// ---------------------------------------------------------------------------
// TDetailedConsistencyTree

TDetailedConsistencyTree::TDetailedConsistencyTree(TDetailedConsistencyList *AList,
                                                   TDetailedConsistencyRelationsList *ADices, int32_t fNFiles_)
    : dices(ADices), fList(AList), temp_n(fNFiles_), fNFiles(std::max(fNFiles_, 0))
{
    // The comparison must be in place before the seeds go in, as each insertion uses it and
    // Seed_Tree chooses its form of word by the same flag.
    SetCompare(AList && AList->OperatingInUnicode());
    Seed_Tree();
}

// The records are freed here, while this class's own Do_Deleting can still be reached; the base
// destructor would be too late.
TDetailedConsistencyTree::~TDetailedConsistencyTree() { Clear(); }

void TDetailedConsistencyTree::SetCompare(bool is_Unicode)
{
    using_Unicode = is_Unicode;
    // The function holds a pointer to this tree, so it is valid only as long as the tree stays
    // where it is.
    SetCompareFunction([this](void *a, void *b) { return Compare(a, b); });
}

// Orders words by their code units or bytes, not by the rules of a language, so words that differ
// only in case are separate entries. The list is sorted by language later. The form read depends
// on using_Unicode, so every record must hold its word in that form.
int32_t TDetailedConsistencyTree::Compare(void *a, void *b) const
{
    const TStoredWord &x = static_cast<TDetailedCRec *>(a)->w;
    const TStoredWord &y = static_cast<TDetailedCRec *>(b)->w;
    if (using_Unicode) {
        const int c = QStringView(x.WideText()).compare(QStringView(y.WideText()), Qt::CaseSensitive);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const int c = x.AnsiText().compare(y.AnsiText());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void TDetailedConsistencyTree::Seed_Tree()
{
    if (using_Unicode)
        Seed_TreeW();
    else
        Seed_TreeA();
}

// Puts a fixed set of words in first. They carry the text number fNFiles, one past the last text,
// so they count nowhere: with three texts the valid numbers are 0 to 2 and the seeds use 3. Having
// no positive frequency is what IsASeed knows them by.
void TDetailedConsistencyTree::Seed_TreeW()
{
    // AddWord overwrites temp_n, so the value from before the seeding is put back at the end of
    // the scope.
    const QScopedValueRollback<int32_t> seeding(temp_n, fNFiles);
    for (int i = 0; i < TreeSeedWordCount; ++i)
        AddWord(TStoredWord::Wide(TreeSeedWord(i)), fNFiles, 0, 0, 0);
}

void TDetailedConsistencyTree::Seed_TreeA()
{
    // The seeds are converted to the list's code page, since Compare matches bytes and the same
    // word in another code page could differ.
    const uint32_t cp = fList ? uint32_t(fList->Codepage) : DefaultCodepage;
    for (int i = 0; i < TreeSeedWordCount; ++i)
        AddWord(TStoredWord::Ansi(WideCharToMultiByte(cp, 0, TreeSeedWord(i))), fNFiles, 0, 0, 0);
}

// Leaves the counts in the temp fields, from which the other AddWord builds a new record and
// Do_Found_Match adds to an existing one.
void TDetailedConsistencyTree::AddWord(const TStoredWord &w, int32_t text, int32_t freq, int32_t n_files,
                                       int32_t lemma_count)
{
    temp_n = text;
    temp_freq = freq;
    temp_n_files = n_files;
    temp_lemma_count = lemma_count;
    AddWord(w);
}

std::unique_ptr<TDetailedCRec> TDetailedConsistencyTree::Record(const TStoredWord &w, int32_t text, int32_t freq,
                                                                int32_t n_files, int32_t lemma_count) const
{
    auto rec = std::make_unique<TDetailedCRec>();
    rec->w = w;
    rec->n_files = n_files;
    rec->lemma_count = lemma_count;
    // Every record has one frequency per text, so merging can go by position. A text number out of
    // range leaves them all at 0.
    rec->freqs.assign(size_t(fNFiles), 0);
    if (text >= 0 && text < fNFiles)
        rec->freqs[size_t(text)] = freq;
    return rec;
}

void TDetailedConsistencyTree::AddWord(const TStoredWord &w)
{
    std::unique_ptr<TDetailedCRec> rec = Record(w, temp_n, temp_freq, temp_n_files, temp_lemma_count);
    anything item;
    item.this_ = rec.get();
    // When the word is already in the tree, the result is false, and the new record, whose counts
    // came from the temp fields anyway, is deleted at the end of this method.
    if (Add_One(item))
        rec.release();  // the node holds it now
}

// Adds many words in one sorted run, merging repeats within the run as well as words already in
// the tree. Given "cat", "cat" and "dog" for an empty tree, it keeps the first "cat" and "dog" as
// nodes, adds the second "cat" to the first and frees it.
void TDetailedConsistencyTree::AddWords(std::vector<std::unique_ptr<TDetailedCRec>> words)
{
    // A run has to be in the tree's own order. The stable sort keeps equal words in the order they
    // were given.
    std::stable_sort(words.begin(), words.end(),
                     [this](const auto &a, const auto &b) { return Compare(a.get(), b.get()) < 0; });
    TTreeArrayOfPointer run;
    run.reserve(words.size());
    for (const auto &rec : words)
        run.push_back(rec.get());
    // A word met again adds its counts as Do_Found_Match adds the temp
    // values: its record holds them, and goes afterwards.
    std::vector<void *> merged;
    const TDo_Something found = fDoFoundMatchFunct;
    // Takes the place of the usual match function for this run only, because here the counts come
    // from the record in current and not from the temp fields. It refers to the local list merged,
    // so it must not outlive this call.
    fDoFoundMatchFunct = [this, &merged](anything_ptr node) {
        auto *into = static_cast<TDetailedCRec *>(node->this_);
        auto *from = static_cast<TDetailedCRec *>(current.this_);
        merged.push_back(from);
        if (!into || !from)
            return;
        for (size_t k = 0; k < into->freqs.size() && k < from->freqs.size(); ++k)
            into->freqs[k] += from->freqs[k];
        into->n_files += from->n_files;
        into->lemma_count += from->lemma_count;
    };
    // Noted before the run so that a change of generation shows afterwards that the nodes were
    // replaced.
    const uint64_t generation = Generation();
    AddSortedRun(run, TRunItems::MayRepeat);
    fDoFoundMatchFunct = found;
    // The nodes hold the records added, unless the nodes went while the
    // merge yielded (and the run was left out).
    if (generation != Generation())
        return;
    // Sorted by address for the search below. Records not among the merged ones now belong to
    // nodes and are released; the merged ones stay in words and are freed with it.
    std::sort(merged.begin(), merged.end());
    for (std::unique_ptr<TDetailedCRec> &rec : words)
        if (!std::binary_search(merged.begin(), merged.end(), static_cast<void *>(rec.get())))
            rec.release();
}

// A record without any positive frequency counts as a seed, and so does one with no frequencies at
// all. Null does not.
bool TDetailedConsistencyTree::IsASeed(void *data)
{
    const auto *rec = static_cast<TDetailedCRec *>(data);
    return rec && std::none_of(rec->freqs.begin(), rec->freqs.end(), [](int32_t f) { return f > 0; });
}

// Adds the temp values of the word just met to the record it matched. The number of files and the
// lemma count are added even when the text number is out of range, which is why the seeds pass 0
// for both.
void TDetailedConsistencyTree::Do_Found_Match(anything_ptr item)
{
    auto *rec = static_cast<TDetailedCRec *>(item->this_);
    if (!rec)
        return;
    if (temp_n >= 0 && size_t(temp_n) < rec->freqs.size())
        rec->freqs[size_t(temp_n)] += temp_freq;
    rec->n_files += temp_n_files;
    rec->lemma_count += temp_lemma_count;
}

// Moves one word from the tree to the list. The record is taken out of its node, so a second walk
// would find nothing and Do_Deleting has nothing left to free.
void TDetailedConsistencyTree::Do_In_Order(anything_ptr item)
{
    std::unique_ptr<TDetailedCRec> rec(static_cast<TDetailedCRec *>(item->this_));
    item->this_ = nullptr;
    if (!rec)
        return;
    std::vector<int32_t> texts;
    int64_t sum = 0;
    int32_t highest = 0;
    int32_t highestText = -1;
    for (size_t k = 0; k < rec->freqs.size(); ++k) {
        const int32_t f = rec->freqs[k];
        if (f <= 0)
            continue;
        texts.push_back(int32_t(k));
        sum += f;
        // Strictly greater, so the first of several equally frequent texts is kept.
        if (f > highest) {
            highest = f;
            highestText = int32_t(k);
        }
    }
    // Done before the thresholds below, so a word too rare for the list still counts as shared
    // between its texts.
    if (dices) {
        for (size_t i = 0; i < texts.size(); ++i) {
            // Each pair is taken once, with the lower text first: a word in texts 0, 2 and 3 adds
            // one match to 0 and 2, to 0 and 3, and to 2 and 3, however often it occurs.
            for (size_t j = i + 1; j < texts.size(); ++j) {
                const int32_t p = SingleArrayPosForXYValue(texts[i], texts[j], dices->square_n);
                // The relations have to be in the list before the walk, since a pair without an
                // entry is passed over.
                if (p >= 0 && p < dices->Count())
                    ++dices->Relation(p)->dcr_data.word_type_matches;
            }
        }
    }
    // Seeds that no text used end here, as they have no texts.
    if (!fList || texts.empty())
        return;
    const TDetConsistSettings &settings = fList->DetConsistSettings;
    // Both limits must be met: with a minimum of 2 texts and a total of 5, a word found 9 times in
    // a single text is left out.
    if (int32_t(texts.size()) < settings.min_texts || sum < settings.min_total_frequency)
        return;
    if (fList->highest_frequency < highest)
        fList->highest_frequency = highest;
    TDetailedConsistency_rec d;
    // Chosen by raw frequency for now; FinalUpdate replaces it with the text of the largest share.
    d.most_frequent_column = highestText;
    d.lemma_count = rec->lemma_count;
    d.n_files = rec->n_files;
    // FinalUpdate fills in the total. Until then NumericalData gives 1 for every cell of the row.
    d.total = 0;
    d.freqs = rec->freqs;
    d.w = rec->w;
    fList->Add(CreateEntry<TDetailedConsistencyEntry>(fList, fList->OperatingInUnicode(), d));
}

void TDetailedConsistencyTree::Do_Deleting(anything_ptr item)
{
    // The node holds an untyped pointer, so the cast is needed for the record's destructor to run.
    // A node emptied by Do_In_Order holds null, which delete accepts.
    delete static_cast<TDetailedCRec *>(item->this_);
    item->this_ = nullptr;
}
