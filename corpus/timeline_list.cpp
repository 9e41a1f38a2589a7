/*
 * Holds one entry per search word, with hits and words for each period, plus an overall entry kept
 * outside the base list. The grid, the sorts and the formulas all read the same stored records,
 * but they count differently: while the overall row is shown it is grid row 0 and entry i sits on
 * row i + 1, so each method here works with either rows or entry indexes. For sorting, SetSort
 * picks the comparisons, SetBase stores one entry's key and the Compare methods measure other
 * entries against it. Saving and loading run the base list first and the overall entry after it.
 */
#include "corpus/timeline_list.h"

#include "corpus/conc_record_stretch.h"
#include "corpus/concordance_document.h"
#include "outside/base_headingsu.h"
#include "outside/maths_routines.h"
#include "outside/tokvault.h"
#include "outside/useful_classes.h"

#include <cmath>
#include <vector>

namespace {

// Size of one period in a saved entry: two 32-bit numbers, hits then words. It must change if the
// loops that write and read them do.
constexpr int PeriodBytes = 8;

// Compares by UTF-16 code unit, with case counting and no locale rules, so "Z" comes before "a".
// The result is reduced to -1, 0 or 1.
int32_t orderedS(const QString &a, const QString &b)
{
    const int c = QStringView(a).compare(QStringView(b));
    return c == 0 ? 0 : (c > 0 ? 1 : -1);
}

}  // namespace

// ---------------------------------------------------------------------------
// The entry

TTimeLineEntry::TTimeLineEntry(TMVBaseDataClass *AParent, bool using_Unicode)
    : TMVBaseListObject(AParent, using_Unicode)
{
}

TTimeLineEntry::TTimeLineEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TTimeLineDataRec &d)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
}

// Resets the base part as well as the record, whereas Clear resets the record alone.
void TTimeLineEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    data = TTimeLineDataRec();
}

void TTimeLineEntry::Clear() { data = TTimeLineDataRec(); }

// The arguments swap places here: this method takes row then column, NumericalData column then
// row. An entry without a parent gives 0.
float TTimeLineEntry::GetAValueAsSingle(int32_t rownum, int32_t ColNum)
{
    return Parent ? Parent->NumericalData(ColNum, rownum) : 0.0f;
}

// Layout: period count, record stretch, search word, then the hits and words of each period.
// ReadFromStream must follow the same order. The flag is ignored, so the layout does not depend on
// it.
bool TTimeLineEntry::SaveToStream(QIODevice &Stream, bool)
{
    try {
        TBinaryWriter w(Stream);
        const TArrayOfHitsAndWordCounts &periods = data.periods.value;
        w.i32(int32_t(periods.size()));
        if (!w.ok() || !SaveRecordStretch(w, data, 0, TimelineSavedBytes) || !WriteAString(w, data.sw_string))
            return false;
        for (const THitsAndWordCount &p : periods) {
            w.i32(p.hits);
            w.i32(p.words);
        }
        return w.ok();
    } catch (const std::exception &) {
        return false;
    }
}

// The old record is cleared first, so a failed read leaves the entry blank or partly filled, never
// with its former values.
bool TTimeLineEntry::ReadFromStream(QIODevice &Stream, bool)
{
    try {
        Clear();
        TBinaryReader r(Stream);
        const int32_t n = r.i32();
        if (!r.ok() || n < 0 || !LoadRecordStretch(r, data, 0, TimelineSavedBytes))
            return false;
        if (!ReadAString(r, data.sw_string))
            return false;
        // Checked before the resize, so that a damaged count cannot ask for a huge array: 3
        // periods need 24 bytes still unread. The 64-bit product cannot overflow for any 32-bit
        // count.
        if (qint64(n) * PeriodBytes > r.left())
            return false;
        TArrayOfHitsAndWordCounts &periods = data.periods.value;
        periods.resize(n);
        for (THitsAndWordCount &p : periods) {
            p.hits = r.i32();
            p.words = r.i32();
        }
        return r.ok();
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// The list

TTimelineList::TTimelineList(TMVBaseListObjectClass TheEntriesClass, T_WholeConcordHolder *patrao, int32_t signature,
                             bool in_unicode, int32_t codepg, uint32_t anLCID, list_type ListType,
                             uint8_t AbaseGridKind)
    : TMVBaseList(TheEntriesClass, signature, in_unicode, codepg, anLCID, ListType, AbaseGridKind), fpatrao(patrao)
{
    OverallTimeLineEntry = std::make_unique<TTimeLineEntry>(this, in_unicode);
    // A formula is handed an entry index and reads the columns of that entry
    // through its grid row, one below it while the overall row is shown.
    SetOnNumericalData([this](int32_t ACol, int32_t entry) {
        return NumericalData(ACol, OverallRowShown() ? entry + 1 : entry);
    });
    SetSort(tls_searchword);
}

// Takes a grid row and returns a copy of its record. With the overall row shown, row 0 is that
// entry and row 1 is entry 0; a row outside the list gives a blank record.
TTimeLineDataRec TTimelineList::TimeLineData(int32_t ARow) const
{
    if (OverallRowShown()) {
        if (ARow == 0)
            return OverallTimeLineEntry->data;
        --ARow;
    }
    if (ARow < 0 || ARow >= Count())
        return TTimeLineDataRec();
    auto *e = dynamic_cast<TTimeLineEntry *>(GetEntry(ARow));
    return e ? e->data : TTimeLineDataRec();
}

int32_t TTimelineList::OverallCount() { return OverallRowShown() ? 1 : TMVBaseList::OverallCount(); }

// Turns a grid row into an entry index: with the overall row shown, row 3 is entry 2. Row 0 stays
// 0, the same answer as row 1, so NumericalData tests for the overall row before it calls this.
int32_t TTimelineList::ConvertedForFrequency(int32_t i, uint8_t)
{
    return OverallRowShown() && i >= 1 ? i - 1 : i;
}

// ARow is a grid row, not an entry index. The two columns without a number of their own, search
// word and graphic, give 1.
float TTimelineList::NumericalData(int32_t ACol, int32_t ARow)
{
    const TTimeLineDataRec d = TimeLineData(ARow);
    switch (ACol) {
    case TimelineRowNumberColumn: return RowNumberValue(ARow);
    case TimelineWordsColumn: return float(d.word_count);
    case TimelineHitsColumn: return float(d.hit_count);
    case TimelinePer1000Column: return d.hits_per_1000;
    case TimelineDispersionColumn: return d.dispersion;
    case TimelineSWColumn:
    case TimelineGraphicColumn: return 1.0f;
    default: break;
    }
    // Formulas address entries (see the constructor); the overall row has
    // none.
    if (ACol < FirstTimelineExtraColumn || (OverallRowShown() && ARow == 0))
        return 1.0f;
    // The parser is handed an entry index, and the constructor's callback turns it back into a
    // row: row 3 goes in as entry 2 and its columns are read from row 3 again.
    return float(GetParsedValue(ACol - OfficialStandardNOfHeaders(ListType()), ConvertedForFrequency(ARow, PlainGridKind),
                                ACol));
}

drawgrid_data_rec TTimelineList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    // Worked out before the base call, which takes ARow by reference and could change it. With one
    // column total row, ARow 4 gives 4 - 1 - 1 = 2, which is entry 1 while the overall row is
    // shown.
    const int32_t gridRow = ARow - 1 - std::max(ColumnTotalRows, 0);
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (!IsEntryCell(d, gridRow, Count() + OverallCount()))
        return d;
    const TTimeLineDataRec row = TimeLineData(gridRow);
    if (d.Column == TimelineGraphicColumn) {
        d.DataType = TimelineCellDataType;
        d.TimelineData = row;
    } else if (d.Column == TimelineSWColumn) {
        d.DataType = TextCellDataType;
        d.Text = row.sw_string;
    } else if (d.heading.IsNumeric) {
        SetNumericCell(d, NumericalData(d.Column, gridRow), TPercentColourPart::Background);
    } else if (d.Column > TimelineGraphicColumn) {
        d.Text = GetACategoryString(ConvertedForFrequency(gridRow, aGridKind), d.Column);
    }
    return d;
}

// Works from the hits of each period alone, not the words. Grid and sort read the stored result,
// so this has to run again whenever those hits change.
void TTimelineList::ComputeDispersion()
{
    auto compute = [](TTimeLineEntry &e) {
        std::vector<double> counts;
        for (const THitsAndWordCount &p : e.data.periods.value)
            counts.push_back(double(p.hits));
        e.data.dispersion = float(DispersionValue(std::span<const double>(counts)));
    };
    for (int32_t i = 0; i < Count(); ++i)
        if (auto *e = dynamic_cast<TTimeLineEntry *>(GetEntry(i)))
            compute(*e);
    compute(*OverallTimeLineEntry);
}

void TTimelineList::SetSort(TTimelineSort to_)
{
    fcurrentsort = to_;
    // Emptied first, so that the second level set for dispersion does not linger under another
    // sort.
    for (auto &routine : SortSettings.mainsorts)
        routine = TMVBaseListSortCompare();
    SortSettings.mainsorts[0] = SortCompareOf(this, &TTimelineList::CompareLevel0);
    if (to_ == tls_dispersion) {
        // Entries with equal dispersion are then ordered by search word, ascending.
        SortSettings.mainsorts[1] = SortCompareOf(this, &TTimelineList::CompareSearchWord);
        SetSortLevelsAvailable(1);
        SetSortLevelAscends(1, true);
    } else {
        SetSortLevelsAvailable(0);
    }
}

// Stores P's key for the comparisons. The field filled for each sort must be the one CompareLevel0
// reads for it; stage 1 serves CompareSearchWord.
void TTimelineList::SetBase(TMVBaseListObject *P, uint8_t SortStage)
{
    auto *e = dynamic_cast<TTimeLineEntry *>(P);
    if (!e)
        return;
    // The counts are unsigned: the key's number holds their bits.
    if (SortStage == 1) {
        SortBase.widestring = e->data.sw_string;
        return;
    }
    switch (fcurrentsort) {
    case tls_searchword: SortBase.widestring = e->data.sw_string; break;
    case tls_wordcount: SortBase.number = int32_t(e->data.word_count); break;
    case tls_hits: SortBase.number = int32_t(e->data.hit_count); break;
    case tls_hitsper1000: SortBase.value = e->data.hits_per_1000; break;
    case tls_dispersion: SortBase.value = e->data.dispersion; break;
    case tls_by_set: SortBase.widestring = CategorySortKey(IndexOf(e), FirstTimelineExtraColumn); break;
    }
}

int32_t TTimelineList::CompareLevel0(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *e = dynamic_cast<TTimeLineEntry *>(Item);
    if (!e)
        return 0;
    // Undoes the cast made in SetBase: a count of 3,000,000,000 is held as -1,294,967,296 and
    // comes back whole. Compared as signed numbers, such counts would sort below zero.
    const uint32_t baseCount = uint32_t(key.number);
    auto unsignedOrder = [baseCount](uint32_t v) { return v == baseCount ? 0 : (v > baseCount ? 1 : -1); };
    auto floatOrder = [&key](float v) { return v == key.value ? 0 : (v > key.value ? 1 : -1); };
    switch (fcurrentsort) {
    case tls_searchword: return orderedS(e->data.sw_string, key.widestring);
    case tls_wordcount: return unsignedOrder(e->data.word_count);
    case tls_hits: return unsignedOrder(e->data.hit_count);
    case tls_hitsper1000: return floatOrder(e->data.hits_per_1000);
    case tls_dispersion: return floatOrder(e->data.dispersion);
    case tls_by_set: return orderedS(CategorySortKey(IndexOf(e), FirstTimelineExtraColumn), key.widestring);
    }
    return 0;
}

int32_t TTimelineList::CompareSearchWord(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *e = dynamic_cast<TTimeLineEntry *>(Item);
    return e ? orderedS(e->data.sw_string, key.widestring) : 0;
}

void TTimelineList::EnsureAlphabeticalAscendingSort()
{
    EnsureAlphabeticalAscendingSortBy([this] { SetSort(tls_searchword); });
}

void TTimelineList::ConvertToUnicode()
{
    TMVBaseList::ConvertToUnicode();
    // The overall entry is not in the base list, so the base conversion does not reach it.
    OverallTimeLineEntry->ChangeUnicode(true);
}

// The overall entry is written even when its row is hidden, so the layout does not depend on the
// display.
bool TTimelineList::SaveToStream(QIODevice &Stream)
{
    return TMVBaseList::SaveToStream(Stream) && OverallTimeLineEntry->SaveToStream(Stream, OperatingInUnicode());
}

bool TTimelineList::ReadFromStream(QIODevice &Stream)
{
    // The overall entry is read only once the base list has loaded; if that fails, it keeps its
    // earlier values.
    return TMVBaseList::ReadFromStream(Stream) && OverallTimeLineEntry->ReadFromStream(Stream, OperatingInUnicode());
}
