/*
 * Keeps the rows of a dispersion plot, reads and writes them in several stored layouts, sorts
 * them, and hands their values and hit positions to a grid. The overall row lives outside the
 * entry list in OverallPlotEntry, and overall_row_wanted decides whether it takes grid row 0,
 * which moves each entry down by one. ComputeOverall rebuilds that row, the word totals and the
 * flag, so it has to run again after entries change. Sorting goes through one comparison that
 * picks its key from fcurrentsort. Saving and reading must keep the same order: base list, overall
 * row, plot settings.
 */
#include "corpus/conc_plot_list.h"

#include "core/headingsU.h"
#include "outside/base_headingsu.h"
#include "corpus/conc_record_stretch.h"
#include "corpus/concordance_document.h"
#include "corpus/sized_head.h"
#include "outside/generalruntime_const.h"
#include "outside/myfilestreamu.h"
#include "outside/tokvault.h"
#include "outside/useful_classes.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Layout assumed when an entry is read without a parent list to give the version.
constexpr int32_t CurrentListVersion = 22;
// Byte 8 of the document's plot options puts the search word first.
bool searchWordFirst(const T_WholeConcordHolder *doc) { return doc && doc->plot_options.row_order != 0; }

// Compares instead of subtracting, as the difference of two far-apart int32 values can overflow.
int32_t ordered(int32_t a, int32_t b) { return a == b ? 0 : (a > b ? 1 : -1); }
int32_t orderedF(float a, float b) { return a == b ? 0 : (a > b ? 1 : -1); }

// The overall row of a new list: no hits yet.
TVersion21PlotEntryRec NewOverallRow()
{
    TVersion21PlotEntryRec row;
    row.IsOverallEntry = 1;
    // The list starts with a range of 0 words, and the division count is the one given to old
    // rows, until ComputeOverall replaces both.
    row.general_PlotEntryList = std::make_shared<TGeneralPlotDataList>(0, OldPlotDivisions);
    return row;
}

}  // namespace

// Works in double so that hits * 1000 cannot overflow an int32: 5 hits in 2,000 words give 2.5.
// The -1 keeps rows without words below a row with words but no hits, which gives 0.
float PlotHitsPer1000(const TVersion21PlotEntryRec &d)
{
    return d.words_in_file > 0 ? float(double(d.hits) * 1000.0 / d.words_in_file) : -1.0f;
}

// ---------------------------------------------------------------------------
// The record

bool TVersion21PlotEntryRec::SaveHead(TBinaryWriter &w) const
{
    // Has to be made before the first field is written, since it judges how many bytes the fields
    // took: six 4-byte values, 24 spare bytes, the flag and 3 more spare bytes make 52.
    const TSizedHeadCheck check(w.device());
    w.f32(dispersion_value);
    w.i32(divisions);
    w.i32(hits);
    w.i32(words_in_file);
    w.i32(plot_file_number);
    w.i32(plot_search_word_number);
    w.raw(spare.data(), qint64(spare.size()));
    w.u8(IsOverallEntry);
    w.raw(spareB.data(), qint64(spareB.size()));
    return w.ok() && check.Took(SavedSize);
}

// Reads the fields in exactly the order SaveHead writes them. The spare bytes are kept in the
// record, so saving it again writes them back unchanged.
bool TVersion21PlotEntryRec::LoadHead(TBinaryReader &r)
{
    const TSizedHeadCheck check(r.device());
    dispersion_value = r.f32();
    divisions = r.i32();
    hits = r.i32();
    words_in_file = r.i32();
    plot_file_number = r.i32();
    plot_search_word_number = r.i32();
    for (uint8_t &b : spare)
        b = r.u8();
    IsOverallEntry = r.u8();
    for (uint8_t &b : spareB)
        b = r.u8();
    return r.ok() && check.Took(SavedSize);
}

// ---------------------------------------------------------------------------
// The entry

TConcordancePlotEntry::TConcordancePlotEntry(TMVBaseDataClass *AParent, bool using_Unicode)
    : TMVBaseListObject(AParent, using_Unicode)
{
}

TConcordancePlotEntry::TConcordancePlotEntry(TMVBaseDataClass *AParent, bool using_Unicode,
                                             const TVersion21PlotEntryRec &d, bool IsOverall)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
    // The argument overrides whatever flag the copied record carried. The copy shares its hit list
    // with d, so a change to the list shows in both.
    data.IsOverallEntry = IsOverall ? 1 : 0;
}

void TConcordancePlotEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    // Only this record's hold on the hit list is dropped; other copies sharing the list keep it
    // and its hits.
    data = TVersion21PlotEntryRec();
}

// Unlike ClearData, this empties the hit list itself and keeps it attached, so each record sharing
// the list loses its hits too. The other fields, divisions included, go back to 0.
void TConcordancePlotEntry::Clear()
{
    std::shared_ptr<TGeneralPlotDataList> list = data.general_PlotEntryList;
    if (list)
        list->Clear();
    data = TVersion21PlotEntryRec();
    data.general_PlotEntryList = list;
}

float TConcordancePlotEntry::GetAValueAsSingle(int32_t rownum, int32_t ColNum)
{
    // The parent takes the column first and the row second, the reverse of the order here.
    return Parent ? Parent->NumericalData(ColNum, rownum) : 0.0f;
}

// Writes the head, the two strings and then the hit block. An exception from the stream becomes
// false, but bytes already written stay in the stream.
bool TConcordancePlotEntry::SaveToStream(QIODevice &Stream, bool)
{
    try {
        TBinaryWriter w(Stream);
        if (!data.SaveHead(w))
            return false;
        WriteAString(w, data.plot_filename);
        WriteAString(w, data.plot_sw_string);
        if (!w.ok())
            return false;
        if (data.general_PlotEntryList)
            return data.general_PlotEntryList->SaveToStream(w) && w.ok();
        // The reader expects a hit block after each row, so a row without a list writes an empty
        // one; leaving it out would put the following rows out of step.
        TGeneralPlotDataList empty(data.words_in_file, data.divisions);
        return empty.SaveToStream(w) && w.ok();
    } catch (const std::exception &) {
        return false;
    }
}

// The parent's version number chooses the layout, so it must be known before entries are read. A
// false result can leave the record partly filled.
bool TConcordancePlotEntry::ReadFromStream(QIODevice &Stream, bool)
{
    try {
        data = TVersion21PlotEntryRec();
        const int32_t version = Parent ? Parent->GetVersionNumber() : CurrentListVersion;
        TBinaryReader r(Stream);
        if (version < FirstPlotVersionWithRecord) {
            if (!r.need(12))
                return false;
            const int32_t a = r.i32();
            const int32_t b = r.i32();
            const int32_t c = r.i32();
            // The first integer holds the bits of a float, not a number to convert: 0x3F000000
            // becomes 0.5.
            std::memcpy(&data.dispersion_value, &a, 4);
            data.hits = b;
            // The sign of the third value tells two old layouts apart. 5000 means 5,000 words and
            // no stored numbers, so both are set to -1; -5000 means 5,000 words with the file and
            // search word numbers following.
            if (c >= 0) {
                data.words_in_file = c;
                data.plot_file_number = -1;
                data.plot_search_word_number = -1;
            } else {
                // -2147483648 has no positive counterpart: such a row is bad.
                if (c == INT32_MIN || !r.need(8))
                    return false;
                data.words_in_file = -c;
                data.plot_file_number = r.i32();
                data.plot_search_word_number = r.i32();
            }
            // The old layouts store no division count.
            data.divisions = OldPlotDivisions;
            if (version < FirstPlotVersionWithStoredString) {
                QByteArray name;
                if (!ReadShortString(r, name))
                    return false;
                data.plot_filename = QString::fromLatin1(name);
            } else if (!ReadAString(r, data.plot_filename)) {
                return false;
            }
            // Old rows have no overall flag, so the stored name is the only sign of an overall
            // row.
            if (data.plot_filename == QString(_MVOverall))
                data.IsOverallEntry = 1;
        } else {
            if (!r.need(TVersion21PlotEntryRec::SavedSize) || !data.LoadHead(r))
                return false;
            if (!ReadAString(r, data.plot_filename))
                return false;
            // Versions 15 to 20 have the record but no search word string; it stays empty and
            // FilenameWithSW looks the word up in the document.
            if (version >= FirstPlotVersionWithSWString && !ReadAString(r, data.plot_sw_string))
                return false;
        }
        // Built only now because the word count and divisions it needs come from the fields just
        // read.
        data.general_PlotEntryList = std::make_shared<TGeneralPlotDataList>(data.words_in_file, data.divisions);
        if (!data.general_PlotEntryList->ReadFromStream(r))
            return false;
        // NearestContextWord stops at the first hit beyond its tolerance, so the hits must be in
        // rising order of position.
        data.general_PlotEntryList->SortByPosition();
        return r.ok();
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// The list

TConcPlotList::TConcPlotList(TMVBaseListObjectClass TheEntriesClass, T_WholeConcordHolder *patrao,
                             int32_t signature, bool in_unicode, int32_t codepg, uint32_t anLCID, list_type ListType,
                             uint8_t AbaseGridKind)
    : TMVPlottingList(TheEntriesClass, patrao, signature, in_unicode, codepg, anLCID, ListType, AbaseGridKind),
      fdocument(patrao)
{
    OverallPlotEntry = std::make_unique<TConcordancePlotEntry>(this, in_unicode, NewOverallRow(), true);
    SetSort(disp_by_filename);
}

// Takes a grid row, not an entry index: with the overall row shown, row 0 is the overall record
// and row 3 is entry 2. The record is a copy, but its hit list is shared with the entry.
TVersion21PlotEntryRec TConcPlotList::CPlotDatum(int32_t ARow) const
{
    if (overall_row_wanted) {
        if (ARow == 0)
            return OverallPlotEntry->data;
        --ARow;
    }
    if (ARow < 0 || ARow >= Count())
        return TVersion21PlotEntryRec();
    auto *e = dynamic_cast<TConcordancePlotEntry *>(GetEntry(ARow));
    return e ? e->data : TVersion21PlotEntryRec();
}

float TConcPlotList::NumericalData(int32_t ACol, int32_t ARow)
{
    const TVersion21PlotEntryRec d = CPlotDatum(ARow);
    switch (ACol) {
    case PlotRowNumberColumn: return RowNumberValue(ARow);
    case PlotWordsColumn: return float(d.words_in_file);
    case PlotHitsColumn: return float(d.hits);
    case PlotPer1000Column: return PlotHitsPer1000(d);
    case PlotDispersionColumn: return d.dispersion_value;
    case PlotFilenameColumn:
    case PlotGraphicColumn: return 1.0f;
    default: break;
    }
    // The overall row has no computed columns, so it gives the same neutral 1 as the text and
    // graphic columns.
    if (ACol < FirstPlotExtraColumn || d.IsOverallEntry)
        return 1.0f;
    // The column is renumbered from the first one after the standard headings, while ACol is
    // passed on as well.
    return ComputedColumnValue(ACol - OfficialStandardNOfHeaders(ListType()), ARow, ACol);
}

int32_t TConcPlotList::OverallCount() { return overall_row_wanted ? 1 : TMVPlottingList::OverallCount(); }

// Also supplies the key for the filename sort, so the option that puts the search word first
// changes the row order as well as the label. "whale" in a.txt gives "a.txt whale" or "whale
// a.txt".
QString TConcPlotList::FilenameWithSW(const TVersion21PlotEntryRec &d) const
{
    QString sw = d.plot_sw_string;
    // The document is asked only when it has two or more search words and the row holds a number;
    // rows of the oldest layout have -1 here.
    if (GetVersionNumber() < FirstPlotVersionWithSWString && fdocument && fdocument->SearchWords().Count() >= 2
        && d.plot_search_word_number >= 0)
        sw = fdocument->SearchWords().GetSearchWordRec(d.plot_search_word_number).typed_in_widestr;
    return searchWordFirst(fdocument) ? sw + QLatin1Char(' ') + d.plot_filename
                                      : d.plot_filename + QLatin1Char(' ') + sw;
}

// Stored file numbers count from 1, so number 1 is index 0, while 0 and -1 give an empty name.
QString TConcPlotList::FullFilenameFromPlot(const TVersion21PlotEntryRec &d) const
{
    if (!fdocument)
        return QString();
    // Widened first: a stored number can be the least int.
    const int64_t index = int64_t(d.plot_file_number) - 1;
    if (index < 0 || index >= fdocument->Filenames().Count())
        return QString();
    return fdocument->Filenames().FullFilename(int32_t(index));
}

drawgrid_data_rec TConcPlotList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    // Worked out before the base call, which gets ARow by reference and could change it. The
    // heading row and any total rows are taken off: with two total rows, ARow 3 is grid row 0. A
    // negative total count is treated as none.
    const int32_t gridRow = ARow - 1 - std::max(ColumnTotalRows, 0);
    drawgrid_data_rec d = TMVPlottingList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (!IsEntryCell(d, gridRow, Count() + OverallCount()))
        return d;
    const TVersion21PlotEntryRec row = CPlotDatum(gridRow);
    if (d.Column == PlotGraphicColumn) {
        FillPlotCell(d, row.general_PlotEntryList.get());
        // The overall hits are stretched to the largest text, so their axis is that length and not
        // the sum of words. For texts of 1,000 and 4,000 words it is 4,000, though words_in_file
        // says 5,000.
        d.PlotLength = row.IsOverallEntry && row.general_PlotEntryList ? row.general_PlotEntryList->range_of_words
                                                                       : row.words_in_file;
        d.PlotLongestWords = words_in_largest_file;
        d.PlotAllWords = words_in_all_relevant_files;
    } else if (d.Column == PlotFilenameColumn) {
        d.DataType = TextCellDataType;
        d.Text = FilenameWithSW(row);
    } else if (d.heading.IsNumeric) {
        SetNumericCell(d, NumericalData(d.Column, gridRow), TPercentColourPart::Background);
    } else if (d.Column > PlotGraphicColumn && !row.IsOverallEntry) {
        // Categories belong to entries, so the grid row is turned into an entry index first.
        d.Text = GetACategoryString(ConvertedForFrequency(gridRow, aGridKind), d.Column);
    }
    return d;
}

// The pointer stays owned by the entry's record; it must not be deleted, nor kept once that record
// is cleared or replaced.
TGeneralPlotDataList *TConcPlotList::PlotListOfRow(int32_t gridrow)
{
    // With the overall row shown the grid rows run from 0 to the count.
    const int32_t rows = Count() + (overall_row_wanted ? 1 : 0);
    if (gridrow < 0 || gridrow >= rows)
        return nullptr;
    if (overall_row_wanted && gridrow == 0)
        return OverallPlotEntry->data.general_PlotEntryList.get();
    auto *e = dynamic_cast<TConcordancePlotEntry *>(GetEntry(ConvertedForFrequency(gridrow, PlainGridKind)));
    return e ? e->data.general_PlotEntryList.get() : nullptr;
}

void TConcPlotList::Remove(int32_t index)
{
    if (index >= 0 && index < Count() && GetEntry(index))
        PutEntry(index, nullptr);
    TMVPlottingList::Remove(index);
}

// A single comparison serves all the orders, since it looks at fcurrentsort when it runs. The
// other main sort levels are emptied so that none left from before takes part. This only sets the
// order up; no sorting happens here.
void TConcPlotList::SetSort(TDispersionSort to_)
{
    fcurrentsort = to_;
    for (auto &routine : SortSettings.mainsorts)
        routine = TMVBaseListSortCompare();
    SortSettings.mainsorts[0] = SortCompareOf(this, &TConcPlotList::CompareWithSortBase);
    SetSortLevelsAvailable(0);
}

// Fills just the field that the current order uses, and CompareWithSortBase must read that same
// field. A new sort order needs a case in both.
TConcPlotList::TKeyValue TConcPlotList::KeyValue(const TConcordancePlotEntry &e)
{
    const TVersion21PlotEntryRec &d = e.data;
    const TGeneralPlotDataList *hits = d.general_PlotEntryList.get();
    TKeyValue v;
    switch (fcurrentsort) {
    case disp_by_filename: v.s = FilenameWithSW(d); break;
    case disp_by_words_in_file: v.i = d.words_in_file; break;
    case disp_by_hits: v.i = d.hits; break;
    case disp_by_dispersion: v.f = d.dispersion_value; break;
    case disp_by_per_1000: v.f = PlotHitsPer1000(d); break;
    // A row without words sorts as -1, below every row with words.
    case disp_by_first_plot_entry:
        // The position is taken as a percentage of the text, so texts of different lengths compare
        // fairly: word 500 of 2,000 gives 25.
        v.f = d.words_in_file > 0 && hits ? float(double(hits->FirstPlot()) * 100.0 / d.words_in_file) : -1.0f;
        break;
    case disp_by_last_plot_entry:
        v.f = d.words_in_file > 0 && hits ? float(double(hits->LastPlot()) * 100.0 / d.words_in_file) : -1.0f;
        break;
    case disp_by_set: v.s = CategorySortKey(IndexOf(&e), FirstPlotExtraColumn); break;
    }
    return v;
}

// Stores the key of the entry the others are compared with. The sort order must not change between
// this call and the comparisons, or they would read a field that was not filled. An item of
// another type leaves the earlier key in place.
void TConcPlotList::SetBase(TMVBaseListObject *P, uint8_t)
{
    auto *e = dynamic_cast<TConcordancePlotEntry *>(P);
    if (!e)
        return;
    const TKeyValue v = KeyValue(*e);
    SortBase.widestring = v.s;
    SortBase.number = v.i;
    SortBase.value = v.f;
}

int32_t TConcPlotList::CompareWithSortBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *e = dynamic_cast<TConcordancePlotEntry *>(Item);
    if (!e)
        return 0;
    const TKeyValue v = KeyValue(*e);
    switch (fcurrentsort) {
    case disp_by_filename:
    case disp_by_set: {
        // Compares by UTF-16 code unit with case significant, so "Z" comes before "a"; the result
        // is brought down to -1, 0 or 1.
        const int c = QStringView(v.s).compare(QStringView(key.widestring));
        return c == 0 ? 0 : (c > 0 ? 1 : -1);
    }
    case disp_by_words_in_file:
    case disp_by_hits: return ordered(v.i, key.number);
    default: return orderedF(v.f, key.value);
    }
}

void TConcPlotList::EnsureAlphabeticalAscendingSort()
{
    EnsureAlphabeticalAscendingSortBy([this] { SetSort(disp_by_filename); });
}

void TConcPlotList::ConvertToUnicode()
{
    TMVPlottingList::ConvertToUnicode();
    // The overall entry is not among the list's entries, so it has to be converted separately.
    OverallPlotEntry->ChangeUnicode(true);
}

bool TConcPlotList::SaveToStream(QIODevice &Stream)
{
    // The overall row and settings are written whatever version was loaded, so the number is
    // raised to at least 22 first; with a lower one ReadFromStream would leave them unread.
    SetVersionNumber(std::max(FirstPlotVersionWithSettings, GetVersionNumber()));
    if (!TMVPlottingList::SaveToStream(Stream))
        return false;
    if (!OverallPlotEntry->SaveToStream(Stream, OperatingInUnicode()))
        return false;
    return SavePlotSettings(Stream);
}

bool TConcPlotList::ReadFromStream(QIODevice &Stream)
{
    // A list older than the overall row holds none: the row is then a new
    // list's, never the one an earlier read left (or half read).
    OverallPlotEntry->data = NewOverallRow();
    if (!TMVPlottingList::ReadFromStream(Stream))
        return false;
    const int32_t version = GetVersionNumber();
    // Each later part is read only if the version has it: a version 18 list has an overall row but
    // no settings, so the holder's settings stay as they were.
    if (version >= FirstPlotVersionWithOverallEntry) {
        if (!OverallPlotEntry->ReadFromStream(Stream, OperatingInUnicode()))
            return false;
        OverallPlotEntry->data.IsOverallEntry = 1;
    }
    if (version >= FirstPlotVersionWithSettings)
        return ReadPlotSettings(Stream);
    return true;
}

// Needs two passes over the entries: hits can be stretched to the longest text only once its
// length is known. The new record is built aside and put in place at the end.
void TConcPlotList::ComputeOverall()
{
    words_in_all_relevant_files = 0;
    words_in_largest_file = 0;
    OverallPlotEntry->Clear();
    TVersion21PlotEntryRec overall = OverallPlotEntry->data;
    overall.words_in_file = 0;
    int32_t lastText = -1;
    int32_t lastSW = -1;
    bool severalTexts = false;
    bool severalSWs = false;
    int32_t divisions = overall.divisions;
    for (int32_t i = 0; i < Count(); ++i) {
        auto *e = dynamic_cast<TConcordancePlotEntry *>(GetEntry(i));
        if (!e)
            continue;
        const TVersion21PlotEntryRec &d = e->data;
        if (d.plot_search_word_number != lastSW) {
            // A change counts only if the previous number was above -1, so the first entry does
            // not set the flag: numbers 1, 1 leave it false and 1, 2 set it.
            severalSWs = severalSWs || lastSW > -1;
            lastSW = d.plot_search_word_number;
        }
        if (d.plot_file_number != lastText) {
            severalTexts = severalTexts || lastText > -1;
            lastText = d.plot_file_number;
        }
        words_in_all_relevant_files += d.words_in_file;
        overall.hits += d.hits;
        // The last entry's division count is the one used; with no entries it stays 0 from Clear.
        divisions = d.divisions;
        words_in_largest_file = std::max(words_in_largest_file, d.words_in_file);
    }
    overall.divisions = divisions;
    auto hits = std::make_shared<TGeneralPlotDataList>(0, divisions);
    for (int32_t i = 0; i < Count(); ++i) {
        auto *e = dynamic_cast<TConcordancePlotEntry *>(GetEntry(i));
        // A text without words has no scale to stretch by and would mean dividing by zero. Its
        // hits are left off the merged plot, though the first pass has counted them.
        if (!e || e->data.words_in_file <= 0 || !e->data.general_PlotEntryList)
            continue;
        const TGeneralPlotDataList &points = *e->data.general_PlotEntryList;
        for (int k = 0; k < points.Count(); ++k) {
            TV2GeneralPlotDataRec p = points.GetPlotData(k);
            // Each text is stretched to the length of the largest.
            p.position = int32_t(std::lround(double(p.position) * words_in_largest_file / e->data.words_in_file));
            hits->Add(p);
        }
    }
    overall.IsOverallEntry = 1;
    overall.words_in_file = words_in_all_relevant_files;
    // The list was created with 0 words; its range is the length the hits were stretched to, and
    // is set before the dispersion is computed.
    hits->range_of_words = words_in_largest_file;
    hits->SortByPosition();
    overall.plot_filename = QString(_MVOverall);
    overall.dispersion_value = hits->plot_divisions >= 1 ? hits->ComputedDispersion() : 0.0f;
    overall.general_PlotEntryList = hits;
    OverallPlotEntry->data = overall;
    // Changing this flag shifts the grid row of each entry by one, so rows noted earlier no longer
    // match.
    overall_row_wanted = severalTexts || severalSWs;
}
