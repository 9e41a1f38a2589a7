/*
 * Holds the rows of a dispersion plot list and carries them between the stream, the grid, the word
 * cloud and the sort. The list keeps one extra entry for the overall row, shown as row 0 while
 * overall_row_wanted is set, so display rows and stored entries then differ by one; PlotData and
 * PlotListOfRow allow for that. SetSort picks a comparison from a table, SetBase loads the key of
 * a base row, and the Compare methods test an item against it.
 */
#include "corpus/kw_plot_list.h"

#include "corpus/kw_list_support.h"
#include "outside/base_headingsu.h"
#include "outside/binary_stream.h"
#include "outside/myfilestreamu.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"
#include "outside/tokvault_records.h"

#include <cmath>

using namespace kwlists;

int32_t FirstPlottedPosition(const TKWPlot_entry_rec &d)
{
    return d.plot_positions ? d.plot_positions->FirstPlot() : 0;
}

// ---------------------------------------------------------------------------
// The record

void TKWPlot_entry_rec::SaveFixed(TBinaryWriter &out) const
{
    // The order and widths here are the stored layout: six 4-byte values make 24 bytes, four
    // single bytes bring it to 28 and the spare bytes to 60, which is StoredSize. LoadFixed must
    // take the fields in the same order.
    out.f32(keyness);
    out.f32(dispersion);
    out.i32(divisions);
    out.i32(links);
    out.i32(words_in_file);
    out.i32(hits);
    out.u8(IsOverallEntry);
    out.u8(spareB2);
    out.u8(spareB3);
    out.u8(spareB4);
    out.raw(spare.data(), qint64(spare.size()));
}

void TKWPlot_entry_rec::LoadFixed(TBinaryReader &r)
{
    keyness = r.f32();
    dispersion = r.f32();
    divisions = r.i32();
    links = r.i32();
    words_in_file = r.i32();
    hits = r.i32();
    IsOverallEntry = r.u8();
    spareB2 = r.u8();
    spareB3 = r.u8();
    spareB4 = r.u8();
    for (uint8_t &b : spare)
        b = r.u8();
}

// Five 4-byte values make the 20 bytes, with links straight after dispersion. The divisions still
// have to be filled in, since ReadFromStream builds the row's position list from them.
void TKWPlot_entry_rec::LoadOldFixed(TBinaryReader &r)
{
    keyness = r.f32();
    dispersion = r.f32();
    links = r.i32();
    words_in_file = r.i32();
    hits = r.i32();
    divisions = KWPlotOldDivisions;
}

// ---------------------------------------------------------------------------
// The entry

TKWPlotEntry::TKWPlotEntry(TMVBaseDataClass *AParent, bool using_Unicode) : TMVBaseListObject(AParent, using_Unicode)
{
}

// The flag follows IsOverall, whatever d carried. The copy of d shares its position list, so a
// change made through one record shows in the other.
TKWPlotEntry::TKWPlotEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TKWPlot_entry_rec &d, bool IsOverall)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
    data.IsOverallEntry = IsOverall ? 1 : 0;
}

void TKWPlotEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    data = TKWPlot_entry_rec();
}

void TKWPlotEntry::ConvertToUnicode(uint32_t)
{
    // The word is held as UTF-16 in either mode; only its stored form
    // follows the list's mode.
}

float TKWPlotEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum)
{
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0.0f;
}

QString TKWPlotEntry::GetAWordAsString(int32_t, int32_t ColNum, bool)
{
    return ColNum == kwplot_word ? data.w : QString();
}

void TKWPlotEntry::SetAWordAsString(int32_t, int32_t ColNum, const QString &Value, bool)
{
    if (ColNum == kwplot_word)
        data.w = Value;
}

bool TKWPlotEntry::SaveToStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        TBinaryWriter w(Stream);
        data.SaveFixed(w);
        if (!w.ok() || !WriteUnknownLengthPointer(w, data.w, use_Unicode))
            return false;
        // A row without positions still gets a plot block, written from an empty list, because
        // ReadFromStream expects one after the word of each row.
        if (data.plot_positions)
            return data.plot_positions->SaveToStream(w);
        TGeneralPlotDataList none(data.words_in_file, data.divisions);
        return none.SaveToStream(w);
    } catch (const std::exception &) {
        return false;
    }
}

bool TKWPlotEntry::ReadFromStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        data = TKWPlot_entry_rec();
        const int32_t version = Parent ? Parent->GetVersionNumber() : KWPlotFirstSettingsVersion;
        TBinaryReader r(Stream);
        if (version >= KWPlotFirstRecordVersion) {
            if (!r.need(TKWPlot_entry_rec::StoredSize))
                return false;
            data.LoadFixed(r);
        } else {
            if (!r.need(TKWPlot_entry_rec::OldStoredSize))
                return false;
            data.LoadOldFixed(r);
        }
        if (!ReadUnknownLengthPointer(r, use_Unicode, data.w))
            return false;
        // The list is made from words_in_file and divisions, so the fixed part has to be loaded
        // first. It is attached to the row even when its own read fails; the result then tells the
        // caller that the row is not whole.
        auto positions = std::make_shared<TGeneralPlotDataList>(data.words_in_file, data.divisions);
        const bool read = positions->ReadFromStream(r);
        data.plot_positions = positions;
        return read && r.ok();
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// The list

TKWPlotList::TKWPlotList(TMorvelinholder *patrao)
    : TMVPlottingList(&EntryClassOf<TKWPlotEntry>, patrao, CurrentToolSignature(), true, DocumentCodepage(patrao),
                      DocumentLCID(patrao), ListTypeOf(TListKind::KeyWordsPlot), KWPlotGridKind)
{
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TKWPlotList::CompareWordWithBase);
    SetSort(by_KWKeyness);
    // The overall entry is made here even though its row may stay hidden, so that PlotData and
    // SaveToStream can use it without a null test.
    TRulerAndPlotColoursRec colours;
    GetRulerAndPlotColours(colours);
    TKWPlot_entry_rec overall;
    overall.plot_positions = std::make_shared<TGeneralPlotDataList>(-1, colours.ruler_divisions);
    OverallPlotEntry = std::make_unique<TKWPlotEntry>(this, true, overall, true);
}

TKWPlotList::~TKWPlotList()
{
    OverallPlotEntry.reset();
    Clear();
}

// With the overall row shown, display row 0 is that row and row 3 is entry 2; without it, row 3 is
// entry 3. The result is a copy, but its plot_positions still points to the list the entry holds.
TKWPlot_entry_rec TKWPlotList::PlotData(int32_t ARow) const
{
    if (overall_row_wanted) {
        if (ARow == 0)
            return OverallPlotEntry->data;
        --ARow;
    }
    if (ARow < 0 || ARow >= Count())
        return TKWPlot_entry_rec();
    return PlotEntry(ARow)->data;
}

QString TKWPlotList::PlotWord(int32_t i) const
{
    return i >= 0 && i < Count() ? PlotEntry(i)->data.w : QString();
}

// The bare pointer belongs to the row's record and must not be kept past a change to the rows. It
// is null for a row outside the grid or without positions.
TGeneralPlotDataList *TKWPlotList::PlotListOfRow(int32_t gridrow)
{
    if (gridrow < 0 || gridrow >= Count() + OverallCount())
        return nullptr;
    if (overall_row_wanted && gridrow == 0)
        return OverallPlotEntry->data.plot_positions.get();
    return PlotEntry(ConvertedForFrequency(gridrow, BaseGridKind))->data.plot_positions.get();
}

int32_t TKWPlotList::OverallCount() { return overall_row_wanted ? 1 : 0; }

bool TKWPlotList::MergeWith(TMVBaseList &Another)
{
    if (&Another == this)
        return false;
    SetCapacity(int32_t(std::min<int64_t>(int64_t(Count()) + Another.Count(), MaxListCapacity)));
    for (int32_t i = 0; i < Another.Count(); ++i) {
        MyYieldProcess();
        TMVEntryRef entry = Another.EntryRef(i);
        if (!entry)
            continue;
        // The entry is handed over: it gets this list as its parent, is added here, and its old
        // slot is emptied. Packing waits until the loop is done, since it would shift the entries
        // still to be visited.
        entry->SetParentAs(this);
        Add(entry);
        Another.PutEntry(i, nullptr);
    }
    Another.Pack();
    return true;
}

float TKWPlotList::NumericalData(int32_t ACol, int32_t ARow)
{
    const TKWPlot_entry_rec d = PlotData(ARow);
    if (ACol > kwplot_plot) {
        if (overall_row_wanted)
            return 1.0f;
        return float(GetParsedValue(ACol - OfficialStandardNOfHeaders(ListType()), ARow, ACol));
    }
    switch (ACol & 0x7F) {
    case kwplot_N: return RowNumberValue(ARow);
    case kwplot_dispersion: return d.dispersion;
    case kwplot_keyness: return d.keyness;
    case kwplot_links: return float(d.links);
    case kwplot_hits: return float(d.hits);
    default: return 1.0f;
    }
}

TWordFreqAndSourceRec TKWPlotList::GetNextCloudDatum()
{
    return NextCloudDatum([this](int32_t row, TWordFreqAndSourceRec &datum) {
        datum.word = PlotData(row).w;
        // Dispersions lie between 0 and 1: the cloud sizes them in hundredths.
        double value = NumericalData(cloudDataCol, row);
        if (cloudDataCol == kwplot_dispersion)
            value *= 100.0;
        // The frequency is a whole number, so a dispersion of 0.374 becomes 37.4 and then 37,
        // where the unscaled value would give 0.
        datum.freq = int32_t(std::nearbyint(value));
        return true;
    });
}

drawgrid_data_rec TKWPlotList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    drawgrid_data_rec d = TMVPlottingList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    // The row count includes the overall row, so its cells are filled too. The plot length comes
    // from the list's words_in_file, not from the row's record, which gives the plots one common
    // scale.
    FillEntryCell(d, ARow, Count() + OverallCount(), {TPercentColourPart::Text, TPercentRounding::HalfToEven},
                  [&](drawgrid_data_rec &cell, int32_t kind) {
                      if (kind == kwplot_word) {
                          cell.Text = PlotData(ARow).w;
                      } else if (kind == kwplot_plot) {
                          FillPlotCell(cell, PlotListOfRow(ARow));
                          cell.PlotLength = words_in_file;
                          cell.PlotLongestWords = words_in_file;
                      } else if (kind > kwplot_plot && !overall_row_wanted) {
                          cell.Text = GetACategoryString(ARow, kind);
                      }
                  });
    return d;
}

void TKWPlotList::EnsureAlphabeticalAscendingSort()
{
    SetSort(by_KW);
    while (!SortLevelAscends(0))
        ToggleMainSortAscends();
    DoASort(-1, 0, Count() - 1, false);
}

int32_t TKWPlotList::Find_Word(const TStoredWord &w)
{
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TKWPlotList::CompareWordWithBase);
    return TMVPlottingList::Find_Word(w);
}

// ---------------------------------------------------------------------------
// Sorting

namespace {

using TKWPlotSortKind = kwlists::TKWSortKind<TKWPlotList>;

constexpr TKWPlotSortKind KWPlotSortKinds[] = {
    {by_KW, &TKWPlotList::CompareWordWithBase, true, false},
    {by_KWdispersion, &TKWPlotList::CompareDispersionWithBase, false, true},
    {by_KWKeyness, &TKWPlotList::CompareKeynessWithBase, false, true},
    {by_links, &TKWPlotList::CompareLinksWithBase, false, true},
    {by_hits, &TKWPlotList::CompareHitsWithBase, false, true},
    {by_firstplotposition, &TKWPlotList::CompareFirstPlotWithBase, false, true},
    {by_category, &TMVBaseDataClass::CompareCategoryWithBase, false, true},
};

constexpr kwlists::TKWSortTable<TKWPlotList> KWPlotSorts{KWPlotSortKinds, {0, nullptr, false, true}, by_KW};

}  // namespace

void TKWPlotList::SetSort(uint8_t to_) { kwlists::ApplySortKind(*this, fcurrentsort, KWPlotSorts, to_); }

// Loads the field of SortBase that the comparison of the same kind reads: value for dispersion and
// keyness, number for the counts and the first position, widestring for the category. A new kind
// needs its case here as well as its line in the table, or it is compared with a stale key.
void TKWPlotList::SetBase(TMVBaseListObject *P, uint8_t SortStage)
{
    const TKWPlot_entry_rec &d = dataOf(P);
    SortBase.word = TStoredWord::Wide(d.w);
    switch (fcurrentsort[SortStage % 3]) {
    case by_KWdispersion: SortBase.value = d.dispersion; break;
    case by_KWKeyness: SortBase.value = d.keyness; break;
    case by_links: SortBase.number = d.links; break;
    case by_hits: SortBase.number = d.hits; break;
    case by_firstplotposition: SortBase.number = FirstPlottedPosition(d); break;
    case by_category: SortBase.widestring = CategorySortKey(compare_ID_base, current_sort_column); break;
    default: break;
    }
}

int32_t TKWPlotList::CompareWordWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    int32_t result = ComparePWidechar(LCID(), QStringView(dataOf(Item).w),
                                      QStringView(key.word.ToWideString(uint32_t(Codepage))), key.sort_mode);
    // In a typed search of a list whose first level descends, the sign is turned so that the
    // answer follows the order of the rows. Equal words stay 0.
    if (result != 0 && typed_search && !SortLevelAscends(0))
        result = -result;
    return result;
}

int32_t TKWPlotList::CompareDispersionWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return FloatComparison(dataOf(Item).dispersion, key);
}

int32_t TKWPlotList::CompareKeynessWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return FloatComparison(dataOf(Item).keyness, key);
}

int32_t TKWPlotList::CompareLinksWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(dataOf(Item).links, key);
}

int32_t TKWPlotList::CompareHitsWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(dataOf(Item).hits, key);
}

int32_t TKWPlotList::CompareFirstPlotWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(FirstPlottedPosition(dataOf(Item)), key);
}

// ---------------------------------------------------------------------------
// The stream

bool TKWPlotList::SaveToStream(QIODevice &Stream)
{
    try {
        // An older list is lifted to version 17, because the overall row and the settings are
        // written below without condition; a higher number is kept. ReadFromStream takes the three
        // parts in the same order.
        SetVersionNumber(std::max(GetVersionNumber(), KWPlotFirstSettingsVersion));
        return TMVPlottingList::SaveToStream(Stream) && OverallPlotEntry->SaveToStream(Stream, OperatingInUnicode())
               && SavePlotSettings(Stream);
    } catch (const std::exception &) {
        return false;
    }
}

bool TKWPlotList::ReadFromStream(QIODevice &Stream)
{
    // Switched off first, so that a failed read or a list without a stored overall row shows none.
    // Version 15 ends after the rows, 16 adds the overall row and 17 the settings as well.
    overall_row_wanted = false;
    try {
        if (!TMVPlottingList::ReadFromStream(Stream))
            return false;
        const int32_t version = GetVersionNumber();
        if (version < KWPlotFirstOverallVersion)
            return true;
        const bool overallRead = OverallPlotEntry->ReadFromStream(Stream, OperatingInUnicode());
        // The entry's read began with a fresh record, so the mark is set again here whatever byte
        // was stored.
        OverallPlotEntry->data.IsOverallEntry = 1;
        overall_row_wanted = overallRead;
        if (!overallRead)
            return false;
        if (version >= KWPlotFirstSettingsVersion)
            return ReadPlotSettings(Stream);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
