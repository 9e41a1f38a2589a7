/*
 * Counts the words found near the search words in a tree and turns them into a list of rows that
 * can be shown, sorted, joined and stored. AddOccurrence makes a record of one sighting, and the
 * tree's callbacks either copy it as a new node or add it to the matching one. Do_In_Order then
 * passes each real word to AddRow, which applies the stop list and thresholds and adds an entry to
 * the holder's list. There, sorting goes through KeyValue, SetBase and CompareSortKey. Joined
 * forms are summed into separate lemma counts, leaving the plain ones untouched.
 */
#include "corpus/collocate_list.h"

#include "corpus/conc_record_stretch.h"
#include "corpus/tree_seed_words.h"
#include "corpus/conc_sort_info.h"
#include "corpus/concordance_document.h"
#include "outside/base_headingsu.h"
#include "outside/code_pages.h"
#include "outside/lemmatiser.h"
#include "outside/my_string_functions.h"
#include "outside/my_types.h"
#include "outside/myfilestreamu.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"
#include "outside/useful_classes.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

// The three stored stretches of the record.
constexpr int CountsFrom = 0;
// Offsets and lengths belong to the stored format: the three stretches cover bytes 0 to 27, 48 to
// 67 and 72 to 271 of the record. Moving a field of the record across these bounds changes what
// old and new files mean.
constexpr int CountsBytes = 28;
constexpr int LemmaCountsFrom = 48;
constexpr int LemmaCountsBytes = 20;
constexpr int TailFrom = 72;
constexpr int TailBytes = 200;
constexpr int32_t CurrentListVersion = 22;

// The values are compared rather than subtracted, so counts far apart cannot overflow into the
// wrong sign.
int32_t ordered(int32_t a, int32_t b) { return a == b ? 0 : (a > b ? 1 : -1); }
int32_t orderedF(float a, float b) { return a == b ? 0 : (a > b ? 1 : -1); }
int32_t orderedS(const QString &a, const QString &b)
{
    // This is a case-sensitive comparison by code unit, independent of language, with the result
    // brought down to -1, 0 or 1.
    const int c = QStringView(a).compare(QStringView(b));
    return c == 0 ? 0 : (c > 0 ? 1 : -1);
}

// An item of a collocate list as its entry. The list's entries are of this
// class, so the exact-type test answers at once; the general cast, which a
// sort would otherwise pay at every comparison, is left for anything else.
TCollocateEntry *AsCollocate(TMVBaseListObject *item)
{
    if (item && typeid(*item) == typeid(TCollocateEntry))
        return static_cast<TCollocateEntry *>(item);
    return dynamic_cast<TCollocateEntry *>(item);
}

// The compare routine of each sort level.
constexpr std::array<int32_t (TCollocateList::*)(TMVBaseListObject *, const TCompareKey &), 3> LevelCompares{
    &TCollocateList::CompareLevel0, &TCollocateList::CompareLevel1, &TCollocateList::CompareLevel2};

bool readText(TBinaryReader &r, bool use_Unicode, QString &text)
{
    return ReadUnknownLengthPointer(r, use_Unicode, text);
}

bool readCounts(TBinaryReader &r, QList<int32_t> &counts)
{
    // A negative count is a refusal, so the routine gives up before it reserves any memory.
    const int32_t n = ReadBoundedCount(r, 4);
    if (n < 0)
        return false;
    counts.clear();
    counts.reserve(n);
    for (int32_t i = 0; i < n; ++i)
        counts.append(r.i32());
    // The values are read without a test at each one; a stream that ran out on the way is caught
    // here.
    return r.ok();
}

// The number of values goes first because readCounts needs it to know how many follow.
void writeCounts(TBinaryWriter &w, const QList<int32_t> &counts)
{
    w.i32(int32_t(counts.size()));
    for (int32_t c : counts)
        w.i32(c);
}

}  // namespace

// ---------------------------------------------------------------------------
// The entry

TCollocateEntry::TCollocateEntry(TMVBaseDataClass *AParent, bool using_Unicode)
    : TMVBaseListObject(AParent, using_Unicode)
{
}

TCollocateEntry::TCollocateEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TCollocateEntryRec32 &d)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
}

TCollocateEntry::TCollocateEntry(TMVBaseDataClass *AParent, bool using_Unicode, TCollocateEntryRec32 &&d)
    : TMVBaseListObject(AParent, using_Unicode), data(std::move(d))
{
}

// This is null when there is no parent or the parent is another kind of list, so callers must test
// it.
TCollocateList *TCollocateEntry::List() const { return dynamic_cast<TCollocateList *>(Parent); }

void TCollocateEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    data = TCollocateEntryRec32();
}

// A lemma_total of 0 is what usesLemma takes as "no lemma counts here", so clearing puts the row
// back on its plain counts when sorting.
void TCollocateEntry::ClearLemmaData()
{
    data.lemma_position_freqs.value.clear();
    data.lemma_total = data.lemma_total_left = data.lemma_total_right = 0;
    data.lemma_texts = data.lemma_max_position_freq = 0;
}

float TCollocateEntry::GetAValueAsSingle(int32_t rownum, int32_t ColNum)
{
    // The arguments change places here: this method takes the row first, NumericalData the column.
    return Parent ? Parent->NumericalData(ColNum, rownum) : 0.0f;
}

QString TCollocateEntry::GetAWordAsString(int32_t ARowNum, int32_t AColNum, bool use_Unicode)
{
    if (AColNum == CollocWordColumn)
        return data.word;
    return TMVBaseListObject::GetAWordAsString(ARowNum, AColNum, use_Unicode);
}

void TCollocateEntry::SetAWordAsString(int32_t, int32_t AColNum, const QString &Value, bool)
{
    if (AColNum == CollocWordColumn)
        data.word = Value;
}

QString TCollocateEntry::GetAPrefixAsString(int32_t, int32_t ColNum, bool)
{
    return ColNum == CollocWordColumn ? data.prefix : QString();
}

void TCollocateEntry::SetAPrefixAsString(int32_t, int32_t ColNum, const QString &Value, bool)
{
    if (ColNum == CollocWordColumn)
        data.prefix = Value;
}

QString TCollocateEntry::GetASuffixAsWideString(int32_t, int32_t ColNum, bool)
{
    return ColNum == CollocWordColumn ? data.suffix : QString();
}

void TCollocateEntry::SetASuffixAsString(int32_t, int32_t ColNum, const QString &Value, bool)
{
    if (ColNum == CollocWordColumn)
        data.suffix = Value;
}

TStoredWord TCollocateEntry::ThisListsMainWord() { return NewStoredWord(data.word); }

int32_t TCollocateEntry::MyWordLength(bool) { return ::MyWordLength(data.word); }

bool TCollocateEntry::SaveToStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        // The order of writing is the order ReadFromStream expects: the three stretches, the three
        // texts, the search-word text, then the two count lists. It has no version branches, so
        // each entry is written in the full layout.
        TBinaryWriter w(Stream);
        // The relationship reference means nothing outside the scoring: it
        // is stored as 0 like every other pointer slot.
        SaveRecordStretch(w, data, CountsFrom, CountsBytes);
        SaveRecordStretch(w, data, LemmaCountsFrom, LemmaCountsBytes);
        SaveRecordStretch(w, data, TailFrom, TailBytes);
        for (const QString *text : {&data.word, &data.prefix, &data.suffix})
            WriteUnknownLengthPointer(w, *text, use_Unicode);
        WriteAString(w, data.sw_text);
        writeCounts(w, data.position_freqs.value);
        writeCounts(w, data.lemma_position_freqs.value);
        return w.ok();
    } catch (const std::exception &) {
        return false;
    }
}

bool TCollocateEntry::ReadFromStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        // The record is emptied first, so fields that an older layout lacks keep their defaults
        // and not the values of an earlier load.
        data = TCollocateEntryRec32();
        TCollocateList *list = List();
        // The layout is chosen by the parent list's version number, which must therefore be known
        // before its entries are read. An entry without a parent is read as version 22.
        const int32_t version = Parent ? Parent->GetVersionNumber() : CurrentListVersion;
        if (version < FirstCollocateVersionCurrent) {
            const int32_t level = list ? list->old_collocate_format_level : 0;
            if (!ReadOldCollocateRecord(Stream, use_Unicode, level, data))
                return false;
        } else {
            TBinaryReader r(Stream);
            const bool withLemmas = version >= FirstCollocateVersionWithLemmas;
            if (!LoadRecordStretch(r, data, CountsFrom, CountsBytes))
                return false;
            if (withLemmas && (!LoadRecordStretch(r, data, LemmaCountsFrom, LemmaCountsBytes)
                               || !LoadRecordStretch(r, data, TailFrom, TailBytes)))
                return false;
            // A pointer value read from a file points nowhere in this run, so it is cleared
            // whatever the stored bytes held.
            data.relationship = nullptr;
            for (QString *text : {&data.word, &data.prefix, &data.suffix})
                if (!readText(r, use_Unicode, *text))
                    return false;
            // Layouts without the search-word text get it from the document, by the number stored
            // in the entry. Without a list or a document the text stays empty.
            if (version >= FirstCollocateVersionWithSWText) {
                if (!ReadAString(r, data.sw_text))
                    return false;
            } else if (list && list->Document()) {
                data.sw_text = list->Document()->SearchWords().GetSearchWordRec(data.sw_number).typed_in_widestr;
            }
            if (!readCounts(r, data.position_freqs.value))
                return false;
            if (withLemmas && !readCounts(r, data.lemma_position_freqs.value))
                return false;
            MyYieldProcess();
        }
        // The parent's highest frequency is raised as rows are read, so it ends as the largest
        // total among them, or stays as it was if that was higher.
        if (Parent && data.total > Parent->highest_frequency)
            Parent->highest_frequency = data.total;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// The list

TCollocateList::TCollocateList(TMVBaseListObjectClass TheEntriesClass, T_WholeConcordHolder *patrao,
                               int32_t signature, list_type ListType, uint8_t AbaseGridKind)
    : TMVBaseList(TheEntriesClass, signature, patrao ? patrao->ConcordanceList().OperatingInUnicode() : true,
                  patrao ? patrao->ConcordanceList().CodepageFromLCID() : 0,
                  patrao ? patrao->ConcordanceList().LCID() : 0, ListType, AbaseGridKind),
      fpatrao(patrao)
{
    // The base class asks for cell numbers through this callback. It holds the list's address, so
    // the list must stay where it was built.
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TCollocateList::CompareWord);
    // The finds compare the rows' words: whole words, or bounded the way the
    // search word asks.
    SetOwnWordFinds(&TMVBaseDataClass::CompareBoundedWithBase, CompareWordsFunct);
    // The list starts sorted by word. Setting level 0 also clears whatever routines the other
    // levels had.
    SetSortKey(0, col_word);
    ComputeLeftAndRightSpan();
}

bool TCollocateList::LemmaModeOn() const { return fpatrao && fpatrao->fSettings.lemma_mode != 0; }

bool TCollocateList::ComputeLeftAndRightSpan()
{
    // Without a concordance behind the list, the horizons default to 5 on each side.
    const std::array<int16_t, 2> horizons = fpatrao ? fpatrao->CollocateHorizons() : std::array<int16_t, 2>{5, 5};
    const TCollocSpan span = CollocSpan(horizons, true);
    CollocateSettings.spans[0] = span.left;
    CollocateSettings.spans[1] = span.right;
    return true;
}

int32_t TCollocateList::PositionColumnCount() const
{
    // Both ends are included, so spans of 20 and 30 give 11 columns. A right end that lies before
    // the left one gives 0, not a negative count.
    return std::max(0, int32_t(CollocateSettings.spans[1]) - int32_t(CollocateSettings.spans[0]) + 1);
}

TCollocateEntryRec32 TCollocateList::CollocateData(int32_t ARow) const
{
    // The caller receives a copy, so changing it leaves the row alone. A row out of range gives a
    // default record.
    if (ARow < 0 || ARow >= Count())
        return TCollocateEntryRec32();
    auto *e = dynamic_cast<TCollocateEntry *>(GetEntry(ARow));
    return e ? e->data : TCollocateEntryRec32();
}

float TCollocateList::cellValue(int32_t ACol, int32_t ARow, bool lemma)
{
    // The flag describes the latest cell asked for and is overwritten at each call, so it must be
    // read before another cell is fetched.
    CollocateSettings.most_frequent = false;
    if (ARow < 0 || ARow >= Count() || ACol < 0)
        return 1.0f;
    auto *e = dynamic_cast<TCollocateEntry *>(GetEntry(ARow));
    if (!e)
        return 1.0f;
    const TCollocateEntryRec32 &d = e->data;
    switch (ACol) {
    case CollocRowNumberColumn: return RowNumberValue(ARow);
    case CollocRelationColumn: return d.relation;
    case CollocTextsColumn: return float(lemma ? d.lemma_texts : d.texts);
    case CollocTotalColumn: return float(lemma ? d.lemma_total : d.total);
    case CollocTotalLeftColumn: return float(lemma ? d.lemma_total_left : d.total_left);
    case CollocTotalRightColumn: return float(lemma ? d.lemma_total_right : d.total_right);
    case CollocWordColumn:
    case CollocSearchWordColumn:
    case CollocSetColumn: return 1.0f;
    default: break;
    }
    const int32_t index = ACol - FirstCollocatePositionColumn;
    if (index < PositionColumnCount()) {
        const QList<int32_t> &counts = lemma ? d.lemma_position_freqs.value : d.position_freqs.value;
        // The answer is also 1 when the row has fewer counts than there are position columns. That
        // includes every position of a row asked for lemma counts when it has no joined forms.
        if (index >= counts.size())
            return 1.0f;
        const int32_t count = counts.at(index);
        // Each row is measured against its own maximum, so several positions of one row can be
        // flagged when they share the top count.
        CollocateSettings.most_frequent = count == (lemma ? d.lemma_max_position_freq : d.max_position_freq);
        return float(count);
    }
    // Computed columns count their formulas from the first column after the
    // position columns.
    return float(GetParsedValue(index - PositionColumnCount(), ARow, ACol));
}

float TCollocateList::NumericalData(int32_t ACol, int32_t ARow) { return cellValue(ACol, ARow, false); }

float TCollocateList::LemmaFrequencies(int32_t ACol, int32_t ARow) { return cellValue(ACol, ARow, true); }

uint8_t TCollocateList::ColToSpan(int32_t ACol, int32_t ARow, bool use_main)
{
    const int32_t index = ACol - FirstCollocatePositionColumn;
    if (!use_main || index < 0 || ARow < 0 || ARow >= Count())
        return NotAPositionColumn;
    auto *e = dynamic_cast<TCollocateEntry *>(GetEntry(ARow));
    if (!e || index >= e->data.position_freqs.value.size())
        return NotAPositionColumn;
    // The code is the left end plus the column's place: with a left end of 20, the third position
    // column gives 22.
    return uint8_t(CollocateSettings.spans[0] + index);
}

QString TCollocateList::SearchWordCellText(const TCollocateEntryRec32 &d) const
{
    // Only a row tied to one search word and not marked as lemmatised shows that word alone. The
    // order of the tests matters, because a lemmatised row must still reach the empty-text case
    // below.
    if (d.sw_number >= 0 && !d.is_lemmatised)
        return d.sw_text.toLower();
    if (d.sw_number == UnthresholdedNumber)
        return QString();
    // What is left stands for all the search words together, shown as "(cat/dog)". Without a
    // holder the brackets are empty.
    QStringList words;
    if (fpatrao) {
        const TSearchWordItems &sws = fpatrao->SearchWords();
        for (int i = 0; i < sws.Count(); ++i)
            words << sws.GetSearchWordRec(i).typed_in_widestr.toLower();
    }
    return QLatin1Char('(') + words.join(QLatin1Char('/')) + QLatin1Char(')');
}

drawgrid_data_rec TCollocateList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    // The base class takes the row by reference, so the checks come after its call. From here on
    // d.Column decides, not the ACol passed in.
    if (!IsEntryCell(d, ARow, Count()))
        return d;
    auto *e = dynamic_cast<TCollocateEntry *>(GetEntry(ARow));
    if (!e)
        return d;
    const int32_t col = d.Column;
    // A row with joined forms is drawn in lemma mode: its counts are the
    // sums over the head and its forms.
    if (const TJoinlist *joined = GetJoinList(ARow); joined && !joined->isEmpty())
        d.LemmaDisplay = 1;
    // Numeric cells are finished here, so the mark set below for a lemmatised word does not switch
    // its numbers to lemma counts; joined forms, tested above, do.
    if (d.heading.IsNumeric) {
        SetNumericCell(d, d.LemmaDisplay ? LemmaFrequencies(col, ARow) : NumericalData(col, ARow),
                       TPercentColourPart::Background);
        return d;
    }
    switch (col) {
    case CollocWordColumn:
        d.Prefix.clear();
        d.Suffix.clear();
        d.Text = e->data.word;
        if (e->data.is_lemmatised)
            d.LemmaDisplay = 1;
        break;
    case CollocSearchWordColumn: d.Text = SearchWordCellText(e->data); break;
    case CollocSetColumn: d.Text = GetACategoryString(ARow, col); break;
    default: break;
    }
    return d;
}

void TCollocateList::Remove(int32_t index)
{
    // The slot is emptied before the base class closes the gap. An index out of range skips this
    // step and goes to the base class as it came.
    if (index >= 0 && index < Count() && GetEntry(index))
        PutEntry(index, nullptr);
    TMVBaseList::Remove(index);
}

// --- sorting

void TCollocateList::SetSortKey(int level, TCollocateSort key)
{
    if (level < 0 || level > 2)
        return;
    // Setting the main level drops all the routines, so the levels must be set in the order 0, 1,
    // 2. Setting level 0 afterwards would leave levels 1 and 2 without a routine, although their
    // keys stay stored.
    if (level == 0) {
        for (auto &routine : SortSettings.mainsorts)
            routine = TMVBaseListSortCompare();
        SetMainSortAlphabetical(false);
    }
    fcurrentsort[size_t(level)] = key;
    SortSettings.mainsorts[size_t(level)] = SortCompareOf(this, LevelCompares[size_t(level)]);
    // Only the two word orders count as alphabetical; the flag was switched off above for every
    // other key.
    if (level == 0 && (key == col_word || key == col_customsort))
        SetMainSortAlphabetical(true);
}

bool TCollocateList::MakeSortKeys(uint8_t level, int32_t lo, int32_t hi, TSortKeys &keys)
{
    const TCollocateSort key = fcurrentsort[level % 3];
    // Only keys that are plain whole numbers qualify. The position frequency is left out because
    // it may be missing, and a missing value compares equal to everything, which bytes cannot
    // express.
    const bool integerKey = key == col_word_sensitive || key == col_texts || key == col_total || key == col_total_left
                            || key == col_total_right || key == col_word_length;
    const TMVBaseListSortCompare &routine = SortSettings.mainsorts[level % 3];
    // The bytes follow this list's own comparison, so they are refused if another routine, or
    // another list's, has been put in for the level.
    if (!integerKey || routine.data != this || !routine.SameRoutine(SortCompareOf(this, LevelCompares[level % 3])))
        return false;
    const uint32_t mode = SortBase.sort_mode;
    // Both ends of the range are included, so lo 0 and hi 9 make 10 keys, with one start more than
    // there are keys.
    keys.starts.reserve(size_t(hi - lo + 2));
    keys.heads.reserve(size_t(hi - lo + 1));
    for (int32_t i = lo; i <= hi; ++i) {
        const TCollocateEntry *e = AsCollocate(GetEntry(i));
        // Keys made so far stay in the buffer when this returns false, so the caller must not use
        // them.
        if (!e)
            return false;
        // The value with its sign bit turned over, most significant byte
        // first: the bytes then order as the values do.
        const uint32_t biased = uint32_t(KeyValue(key, *e, mode).i) ^ 0x80000000u;
        // The value -1 becomes 7F FF FF FF, 0 becomes 80 00 00 00 and 1 becomes 80 00 00 01, which
        // sort in that order as unsigned bytes.
        const char bytes[4] = {char(biased >> 24), char(biased >> 16), char(biased >> 8), char(biased)};
        keys.bytes.append(bytes, sizeof bytes);
        keys.EndKey();
    }
    return true;
}

TStoredWord TCollocateList::storedOf(const QString &text) const
{
    if (OperatingInUnicode())
        return TStoredWord::Wide(text);
    // An 8-bit list converts with its own code page, and falls back on 1252 when that is 0 or
    // negative.
    const int32_t cp = CodepageFromLCID();
    return TStoredWord::Ansi(WideCharToMultiByte(cp > 0 ? uint32_t(cp) : 1252u, 0, text));
}

// The choice is made row by row: even in lemma mode, a row without joined forms has a lemma total
// of 0 and sorts by its plain counts.
bool TCollocateList::usesLemma(const TCollocateEntryRec32 &d) const { return LemmaModeOn() && d.lemma_total >= 1; }

TCollocateList::TKeyValue TCollocateList::KeyValue(TCollocateSort key, const TCollocateEntry &e, uint32_t mode)
{
    // Each key fills one slot of the value: s for texts, f for the relation, i for whole numbers.
    // CompareSortKey must read the same slot, so a new key needs a case here and a look at the
    // default there.
    const TCollocateEntryRec32 &d = e.data;
    const bool lemma = usesLemma(d);
    TKeyValue v;
    switch (key) {
    case col_word:
    case col_reverse_alphabetical: v.s = d.word; break;
    case col_word_sensitive: v.i = BeginsWithCapital(d.word) ? 1 : 0; break;
    case col_search_word: v.s = d.sw_text; break;
    case col_association: v.f = d.relation; break;
    // The category is found by row number, so the entry must be in this list at the time.
    case col_category: v.s = CategorySortKey(IndexOf(&e), CollocSetColumn); break;
    case col_texts: v.i = lemma ? d.lemma_texts : d.texts; break;
    case col_total: v.i = lemma ? d.lemma_total : d.total; break;
    case col_total_left: v.i = lemma ? d.lemma_total_left : d.total_left; break;
    case col_total_right: v.i = lemma ? d.lemma_total_right : d.total_right; break;
    case col_freq: {
        const QList<int32_t> &counts = lemma ? d.lemma_position_freqs.value : d.position_freqs.value;
        const int32_t n = CollocateSettings.CurrentCollocFreqnum;
        // An index outside the counts marks the value as missing.
        v.i = n >= 0 && n < counts.size() ? counts.at(n) : 0;
        // For this key f is not a value but a flag: 1 says that the chosen position has no count,
        // which a count of 0 alone would not show.
        v.f = n >= 0 && n < counts.size() ? 0.0f : 1.0f;
        break;
    }
    case col_customsort: v.s = NormalisedLineForCustomSort(d.word, CustomSortStringList, LCID(), mode); break;
    case col_word_length: v.i = ::MyWordLength(d.word); break;
    }
    // Turning the text round makes words sort by their endings: "walking" becomes "gniklaw" and
    // lands beside "talking".
    if (key == col_reverse_alphabetical)
        std::reverse(v.s.begin(), v.s.end());
    return v;
}

void TCollocateList::SetBase(TMVBaseListObject *P, uint8_t SortStage)
{
    auto *e = AsCollocate(P);
    if (!e || SortStage > 2)
        return;
    // The key of the reference item is worked out once here, for the level's later comparisons. It
    // must be set again after the sort key or the item changes.
    fBases[SortStage] = KeyValue(fcurrentsort[SortStage], *e, SortBase.sort_mode);
}

int32_t TCollocateList::CompareSortKey(int level, TCollocateEntry &e, uint32_t mode)
{
    // The result is positive when the entry comes after the base in ascending order. Apart from
    // the typed search below, the direction of the sort is not considered here.
    const TCollocateSort key = fcurrentsort[size_t(level)];
    const TKeyValue &base = fBases[size_t(level)];
    const TKeyValue v = KeyValue(key, e, mode);
    switch (key) {
    case col_word: {
        int32_t c = comparefunct(LCID(), storedOf(v.s), storedOf(base.s), mode);
        // A typed search has to follow the rows as they lie. When the main level descends, the
        // sign is turned over so that the search moves the right way.
        if (c != 0 && typed_search && !SortLevelAscends(0))
            c = -c;
        return c;
    }
    case col_association: return orderedF(v.f, base.f);
    case col_freq:
        // If either side has no count at the chosen position, the two are taken as equal and the
        // next level can decide.
        if (v.f != 0 || base.f != 0)
            return 0;
        return ordered(v.i, base.i);
    case col_search_word:
    case col_category:
    case col_reverse_alphabetical: return orderedS(v.s, base.s);
    case col_customsort:
        // Without a custom comparison the prepared lines are compared by code unit.
        return CustomCompareFunct ? CustomCompareFunct(v.s, base.s, mode) : orderedS(v.s, base.s);
    default: return ordered(v.i, base.i);
    }
}

int32_t TCollocateList::CompareLevel0(TMVBaseListObject *Item, const TCompareKey &key)
{
    // The three level routines differ only in the level they pass on, since the sort calls them by
    // method pointer. An item of another class compares as equal.
    auto *e = AsCollocate(Item);
    return e ? CompareSortKey(0, *e, key.sort_mode) : 0;
}

int32_t TCollocateList::CompareLevel1(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *e = AsCollocate(Item);
    return e ? CompareSortKey(1, *e, key.sort_mode) : 0;
}

int32_t TCollocateList::CompareLevel2(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *e = AsCollocate(Item);
    return e ? CompareSortKey(2, *e, key.sort_mode) : 0;
}

// This compares with the word in the key, not with the stored bases, so a find needs no SetBase.
// An item that is not a collocate gives -1 and so cannot pass for a match.
int32_t TCollocateList::CompareWord(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *e = AsCollocate(Item);
    if (!e)
        return -1;
    return comparefunct(LCID(), e->ThisListsMainWord(), key.word, key.sort_mode);
}

void TCollocateList::CompleteResort(uint32_t newLCID, int32_t ACol, int32_t start, int32_t finish, bool with_undo)
{
    // Only the low 16 bits, the language part, are kept: 0x10407 becomes 0x0407. The language is
    // set before the sort because the word comparison reads it.
    SetLCID(newLCID & 0xFFFF);
    TMVBaseDataClass::DoASort(ACol, start, finish, with_undo);
}

void TCollocateList::EnsureAlphabeticalAscendingSort()
{
    EnsureAlphabeticalAscendingSortBy([this] { SetSortKey(0, col_word); });
}

void TCollocateList::CheckCustomSortLevels()
{
    TMVBaseList::CheckCustomSortLevels();
    if (CustomSortStringList.isEmpty())
        return;
    // Changing the key is enough: the level routines look it up at each comparison, so they need
    // not be installed again.
    for (TCollocateSort &key : fcurrentsort)
        if (key == col_word)
            key = col_customsort;
}

// --- lemmas

void TCollocateList::CheckLemmas(bool)
{
    // Lemma mode is switched off first and comes on again only if the pass at the end finds a row
    // with joined forms.
    if (fpatrao)
        fpatrao->fSettings.lemma_mode = 0;
    TraverseLemmasDoing(
        int32_t(current_tool_var),
        [this](void *, const TLemmaPair &pair, bool, int32_t, int32_t) {
            for (int32_t head = 0; head < Count(); ++head) {
                auto *h = dynamic_cast<TCollocateEntry *>(GetEntry(head));
                if (!h || QString::compare(h->data.word, pair.head, Qt::CaseInsensitive) != 0)
                    continue;
                // Several rows can carry the same word, for different search words or in different
                // case, so each row matching the head takes each row matching the form. The test
                // against head keeps a row from being joined to itself.
                for (int32_t form = 0; form < Count(); ++form) {
                    auto *f = dynamic_cast<TCollocateEntry *>(GetEntry(form));
                    if (form != head && f && QString::compare(f->data.word, pair.word, Qt::CaseInsensitive) == 0)
                        Join(head, form, false);
                }
                MyYieldProcess();
            }
        },
        this);
    DoPostJoinOrUnjoiningOperation();
}

void TCollocateList::DoPostJoinOrUnjoiningOperation()
{
    // All rows are cleared before any is summed, so a row whose forms were taken away does not
    // keep its old sums.
    for (int32_t i = 0; i < Count(); ++i)
        if (auto *e = dynamic_cast<TCollocateEntry *>(GetEntry(i)))
            e->ClearLemmaData();
    for (int32_t i = 0; i < Count(); ++i) {
        MyYieldProcess();
        auto *e = dynamic_cast<TCollocateEntry *>(GetEntry(i));
        const TJoinlist *joined = GetJoinList(i);
        if (!e || !joined || joined->isEmpty())
            continue;
        // This pass can turn lemma mode on but not off. Rows without forms are unaffected, as
        // their lemma total stays 0.
        if (fpatrao)
            fpatrao->fSettings.lemma_mode = 1;
        TCollocateEntryRec32 &d = e->data;
        d.lemma_texts = d.texts;
        d.lemma_total = d.total;
        d.lemma_total_left = d.total_left;
        d.lemma_total_right = d.total_right;
        // The sums begin as a copy of the head's own counts, so the head's plain figures survive
        // and can be summed afresh after each change.
        QList<int32_t> sums = d.position_freqs.value;
        for (const TMVEntryRef &ref : *joined) {
            auto *form = dynamic_cast<TCollocateEntry *>(ref.get());
            if (!form)
                continue;
            const QList<int32_t> &counts = form->data.position_freqs.value;
            // A form may have more positions than the head. Counts of 1, 2 and 0, 3, 1 are widened
            // and summed to 1, 5, 1.
            if (sums.size() < counts.size())
                sums.resize(counts.size());
            for (qsizetype k = 0; k < counts.size(); ++k)
                sums[k] += counts.at(k);
            d.lemma_total += form->data.total;
            d.lemma_total_left += form->data.total_left;
            d.lemma_total_right += form->data.total_right;
            // Texts cannot be added, because head and form may occur in the same ones and the
            // entries hold only their number. The larger is taken: 4 and 6 give 6, the least the
            // true number can be.
            d.lemma_texts = std::max(d.lemma_texts, form->data.texts);
        }
        // The maximum is taken from the finished sums, since their peak may lie at a position
        // where neither head nor form had its own.
        for (int32_t c : sums)
            d.lemma_max_position_freq = std::max(d.lemma_max_position_freq, c);
        d.lemma_position_freqs.value = sums;
    }
}

std::unique_ptr<QStringList> TCollocateList::LemmaListFromThisList()
{
    // The lines of the base class come first, and this list's joins are added after them, each in
    // the form "go -> went,gone".
    auto lines = TMVBaseList::LemmaListFromThisList();
    if (!lines)
        lines = std::make_unique<QStringList>();
    for (int32_t i = 0; i < Count(); ++i) {
        auto *e = dynamic_cast<TCollocateEntry *>(GetEntry(i));
        const TJoinlist *joined = GetJoinList(i);
        if (!e || !joined || joined->isEmpty())
            continue;
        QStringList forms;
        for (const TMVEntryRef &ref : *joined)
            if (auto *form = dynamic_cast<TCollocateEntry *>(ref.get()))
                forms << form->data.word;
        lines->append(e->data.word + QStringLiteral(" -> ") + forms.join(QLatin1Char(',')));
    }
    return lines;
}

TWordFreqAndSourceRec TCollocateList::GetNextCloudDatum()
{
    // Past the end the cursor is parked at -99 (then advanced), the end
    // marker the cloud display looks for.
    constexpr int32_t endCursor = -99;
    return NextCloudDatum(
        [this](int32_t row, TWordFreqAndSourceRec &datum) {
            auto *e = dynamic_cast<TCollocateEntry *>(GetEntry(row));
            datum.word = e ? e->data.word : QString();
            // The relation is scaled up before rounding because the datum holds whole numbers and
            // small differences would otherwise be lost. Other columns use their cell value as it
            // is.
            const float value = cloudDataCol == CollocRelationColumn && e ? e->data.relation * CloudRelationScale
                                                                          : NumericalData(cloudDataCol, row);
            datum.freq = int32_t(std::lround(value));
            return true;
        },
        endCursor);
}

void TCollocateList::CheckSetColumn()
{
    // The flag is worked out afresh from the current headings, so this must be called again after
    // they change.
    CollocateSettings.has_set_column = false;
    for (int i = 0; i < GridHeadings().Count(); ++i)
        if (GridHeadings().GetHeadingRec(i).HeadingStringNumber == CollocateSetHeadingNumber)
            CollocateSettings.has_set_column = true;
}

// ---------------------------------------------------------------------------
// The counting tree

TCollocateTree::TCollocateTree(T_WholeConcordHolder &APatrao)
    : TGeneral_Tree([this](void *a, void *b) { return Comparison(a, b); }), fpatrao(&APatrao)
{
    const TConcSettingsRec32 &s = APatrao.fSettings;
    const TCollocSpan span = CollocSpan(s.CollocateHorizons, true);
    colloc_spans = {span.left, span.right};
    // A lemma list forces merging even when the setting is off, so a word then has one node for
    // all search words.
    merge_sws_for_collocs = s.merge_sws_for_collocates != 0 || APatrao.Using_Lemmalist;
    fminimum_texts = s.collocate_min_texts;
    fminimum_frequency = s.pattern_min_frequency;
    fMinimum_length = s.pattern_min_length;
    SetCompare(APatrao.ConcordanceList().OperatingInUnicode());
    // Seeding comes last because adding a node already calls Comparison, which reads the merge
    // flag set above.
    Seed_Tree();
}

TCollocateTree::~TCollocateTree() = default;

void TCollocateTree::SetCompare(bool is_Unicode) { using_Unicode = is_Unicode; }

int32_t TCollocateTree::Comparison(void *a, void *b)
{
    const auto *x = static_cast<const TCollocTreeRec *>(a);
    const auto *y = static_cast<const TCollocTreeRec *>(b);
    // Code-unit order, so words differing only in case are two collocates.
    const int32_t c = orderedS(x->w, y->w);
    // With merging the word alone decides. Otherwise "bank" found near search words 0 and 1 makes
    // two nodes, and equal numbers are told apart by the search word's text.
    if (c != 0 || merge_sws_for_collocs)
        return c;
    if (x->s_w_number != y->s_w_number)
        return x->s_w_number < y->s_w_number ? -1 : 1;
    return orderedS(x->search_w, y->search_w);
}

int32_t TCollocateTree::NodeSearchWordNumber(int32_t s_w_number, bool ignore_freq) const
{
    // A lemma form at the node keeps its mark through merging: its row shows
    // no search word.
    return ignore_freq ? UnthresholdedNumber : merge_sws_for_collocs ? MergedSearchWordsNumber : s_w_number;
}

void TCollocateTree::AddOccurrence(const QString &word, const QString &search_w, int32_t s_w_number,
                                   bool is_lemmatised, bool ignore_freq)
{
    // The record gets one slot for each position, both ends included: spans of 20 and 30 make 11
    // slots, and a temp_counter of 4 puts the 1 in the fifth.
    const int32_t positions = std::max(0, int32_t(colloc_spans[1]) - int32_t(colloc_spans[0]) + 1);
    TCollocTreeRec probe;
    probe.w = word;
    probe.search_w = search_w;
    probe.s_w_number = NodeSearchWordNumber(s_w_number, ignore_freq);
    probe.is_lemmatised = is_lemmatised;
    probe.ignore_freq = ignore_freq;
    probe.freqs = QList<int32_t>(positions, 0);
    // A counter outside the slots adds no count, yet the word and its text number still go in. The
    // caller must set temp_counter and temp_textnum before each call.
    if (temp_counter >= 0 && temp_counter < positions)
        probe.freqs[temp_counter] = 1;
    probe.textnumbers.append(temp_textnum);
    AddCountedNode(probe);
}

void TCollocateTree::AddCountedNode(const TCollocTreeRec &node)
{
    anything item;
    item.this_ = const_cast<TCollocTreeRec *>(&node);
    // The pointer tells Do_Found_Match to merge this whole record. It is cleared after the add,
    // because a match with no record pending counts one occurrence from the temp fields. The node
    // need only live through the call, as the tree copies what it keeps.
    pendingProbe_ = &node;
    Add_One(item);
    pendingProbe_ = nullptr;
}

bool TCollocateTree::IsASeed(void *data) { return data && static_cast<TCollocTreeRec *>(data)->is_seed; }

void TCollocateTree::Do_Found_Match(anything_ptr item)
{
    auto *node = static_cast<TCollocTreeRec *>(item->this_);
    if (!node)
        return;
    // The seed's record is replaced whole, its zero counts and its mark included, so from then on
    // the node is counted and listed like others. With no record pending the seed stays as it is.
    if (node->is_seed) {
        // A real word spelt like a seed takes the seed's node over.
        if (pendingProbe_)
            *node = *pendingProbe_;
        return;
    }
    if (!pendingProbe_) {
        if (temp_counter >= 0 && temp_counter < node->freqs.size())
            ++node->freqs[temp_counter];
        if (!node->textnumbers.contains(temp_textnum))
            node->textnumbers.append(temp_textnum);
        return;
    }
    // Only positions that both records have are added, so a record with more slots loses the rest
    // and none is written out of bounds.
    const qsizetype positions = std::min(node->freqs.size(), pendingProbe_->freqs.size());
    for (qsizetype i = 0; i < positions; ++i)
        node->freqs[i] += pendingProbe_->freqs.at(i);
    // Each text number is kept once, since the length of this list becomes the number of texts in
    // AddRow.
    for (int32_t text : pendingProbe_->textnumbers)
        if (!node->textnumbers.contains(text))
            node->textnumbers.append(text);
}

void TCollocateTree::Do_Added_One(anything_ptr item)
{
    // The tree keeps its own copy of what was added.
    auto copy = std::make_unique<TCollocTreeRec>(*static_cast<TCollocTreeRec *>(item->this_));
    // The item must point at the copy, because the record passed in is often a local of the caller
    // and is gone after the add. Each copy has its own allocation, so the addresses hold when
    // nodes_ grows.
    item->this_ = copy.get();
    nodes_.push_back(std::move(copy));
}

void TCollocateTree::Do_In_Order(anything_ptr item)
{
    auto *node = static_cast<TCollocTreeRec *>(item->this_);
    // A seed only shapes the tree: it never becomes a row, whatever the
    // thresholds.
    if (node && !node->is_seed)
        AddRow(*node);
}

void TCollocateTree::AddRow(TCollocTreeRec &node)
{
    TCollocateEntryRec32 d;
    // Counts are shared out by side of the search word. With three slots, the middle one at
    // SearchWordSpan, counts of 2, 1 and 4 give a total of 7, left 2, right 4 and maximum 4; the
    // middle count is in the total alone.
    for (qsizetype i = 0; i < node.freqs.size(); ++i) {
        const int32_t code = colloc_spans[0] + int32_t(i);
        const int32_t count = node.freqs.at(i);
        d.total += count;
        if (code < SearchWordSpan)
            d.total_left += count;
        else if (code > SearchWordSpan)
            d.total_right += count;
        d.max_position_freq = std::max(d.max_position_freq, count);
    }
    const int32_t length = int32_t(node.w.size());
    // The stop list is tried before the thresholds and applies to lemma forms too, although those
    // are let past the thresholds below.
    if (fpatrao && fpatrao->fSettings.stop_list_for_collocates != 0
        && FoundInTheList(int32_t(current_tool_var), node.w, using_Unicode, StopListKind))
        return;
    d.texts = int32_t(node.textnumbers.size());
    // All three minimums must be met, and a value equal to its minimum passes. Length is counted
    // in UTF-16 units.
    if (!node.ignore_freq && (d.texts < fminimum_texts || d.total < fminimum_frequency || length < fMinimum_length))
        return;
    d.is_lemmatised = node.is_lemmatised ? 1 : 0;
    // The word and its counts are moved out to save copying, which leaves the node empty. The tree
    // can therefore give its rows only once, and nothing may be added afterwards because its order
    // rests on the words.
    d.word = std::move(node.w);
    d.sw_text = node.search_w;
    d.sw_number = node.s_w_number;
    d.position_freqs.value = std::move(node.freqs);
    node.w.clear();
    node.freqs.clear();
    if (!fpatrao)
        return;
    TCollocateList &list = fpatrao->CollocateList();
    list.Add(CreateEntry<TCollocateEntry>(&list, using_Unicode, std::move(d)));
}

void TCollocateTree::Do_Deleting(anything_ptr item)
{
    // The contents are released but the record is not deleted here, since nodes_ owns it. Clearing
    // the pointer keeps the item from reaching it again.
    if (auto *node = static_cast<TCollocTreeRec *>(item->this_)) {
        node->textnumbers.clear();
        node->w.clear();
        node->freqs.clear();
    }
    item->this_ = nullptr;
}

void TCollocateTree::Seed_Tree()
{
    for (const QString &word : TreeSeedWordStrings()) {
        TCollocTreeRec seed;
        seed.w = word;
        seed.s_w_number = SeedSearchWordNumber;
        // The slots are placeholders, replaced along with the rest when a real word takes the
        // node. No record is pending during seeding, so a seed word given twice leaves the first
        // node unchanged.
        seed.freqs = QList<int32_t>(101, 0);
        seed.is_seed = true;
        anything item;
        item.this_ = &seed;
        Add_One(item);
    }
}
