/*
 * Shared base for lists that draw hit plots: it maps grid rows to entries, turns a pixel in a plot
 * cell into a word number, finds the hit nearest to it and steps from hit to hit across rows.
 * NearestContextWord and NextGeneralPlotList share LastGoodContextHitnumAndWordNumRec, so stepping
 * goes on from the last hit found. A derived class supplies the hit lists through PlotListOfRow,
 * without which stepping ends at once.
 */
#include "corpus/conc_plotting_list.h"

#include "outside/binary_stream.h"

#include <cmath>
#include <cstdlib>

TMVPlottingList::TMVPlottingList(TMVBaseListObjectClass TheEntriesClass, TMorvelinholder *APatrao, int32_t ASignature,
                                 bool in_unicode, int32_t codepg, uint32_t anLCID, list_type AlistType,
                                 uint8_t AbaseGridKind)
    : TMVBaseList(TheEntriesClass, ASignature, in_unicode, codepg, anLCID, AlistType, AbaseGridKind),
      fpatrao(APatrao)
{
    // The callback is given an entry index but NumericalData expects a grid row, so the index is
    // converted first.
    SetOnNumericalData([this](int32_t ACol, int32_t entry) { return NumericalData(ACol, GridRowOfEntry(entry)); });
}

float TMVPlottingList::ComputedColumnValue(int32_t n, int32_t ARow, int32_t ACol)
{
    return float(GetParsedValue(n, ConvertedForFrequency(ARow, PlainGridKind), ACol));
}

// Grid row 3 becomes entry 2 when the overall row is shown. Row 0 stays 0, which would then mean
// the first entry, so callers must deal with the overall row beforehand.
int32_t TMVPlottingList::ConvertedForFrequency(int32_t i, uint8_t)
{
    return overall_row_wanted && i >= 1 ? i - 1 : i;
}

TGeneralPlotDataList *TMVPlottingList::PlotListOfRow(int32_t) { return nullptr; }

void TMVPlottingList::FillPlotCell(drawgrid_data_rec &d, const TGeneralPlotDataList *aList)
{
    d.DataType = PlotCellDataType;
    // Emptied before the null test, so a cell without a list shows no hits left from another row.
    d.PlotData.value.clear();
    if (!aList)
        return;
    for (int i = 0; i < aList->Count(); ++i)
        d.PlotData.value.append(aList->GetPlotData(i));
}

int32_t TMVPlottingList::WordNumFromPlotPixelPosition(const TGeneralPlotDataList *aList, bool IsOverallEntry,
                                                      int32_t words_in_file, int32_t pixel_position,
                                                      int32_t rect_width)
{
    // A cell without width has no words to map to.
    if (rect_width == 0)
        return 0;
    const float length = IsOverallEntry && aList ? float(aList->range_of_words) : float(words_in_file);
    // Pixel 50 of a 200-pixel cell over 4,000 words gives word 1,000. The width may be negative,
    // so its size alone is used.
    return int32_t(std::lround(float(pixel_position) * length / float(std::abs(rect_width))));
}

TContextHitnumAndWordnum_rec TMVPlottingList::NearestContextWord(const TGeneralPlotDataList *aList,
                                                                 int32_t words_in_file, int32_t wordnum, int32_t,
                                                                 int32_t GridRownum)
{
    TContextHitnumAndWordnum_rec result;
    if (!aList)
        return result;
    // One hundredth of the text: 25 words either way for 2,500 words. Below 100 words it is 0 and
    // only an exact position matches.
    const int64_t tolerance = words_in_file / 100;
    int best = -1;
    int64_t bestDistance = 0;
    for (int i = 0; i < aList->Count(); ++i) {
        const TV2GeneralPlotDataRec p = aList->GetPlotData(i);
        const int64_t distance = int64_t(p.position) - wordnum;
        // Relies on hits sorted by position: the rest lie further on still. Of two equally near
        // hits the earlier is kept.
        if (distance > tolerance)
            break;
        if (std::llabs(distance) <= tolerance && (best < 0 || std::llabs(distance) < bestDistance)) {
            best = i;
            bestDistance = std::llabs(distance);
        }
    }
    if (best < 0)
        return result;
    const TV2GeneralPlotDataRec p = aList->GetPlotData(best);
    result.ctx = p.text;
    result.grid_row_number = GridRownum;
    result.hitnum = best;
    result.wrdnum = p.position;
    // Changed only on a match, so a miss leaves the place from which NextGeneralPlotList steps.
    LastGoodContextHitnumAndWordNumRec = result;
    return result;
}

TGeneralPlotDataList *TMVPlottingList::NextGeneralPlotList(int32_t next, int32_t &gridrow)
{
    TContextHitnumAndWordnum_rec &last = LastGoodContextHitnumAndWordNumRec;
    // Row numbers in this record count from 1, so 0 means no hit was found yet and stepping starts
    // at the first row.
    if (last.grid_row_number == 0)
        last.grid_row_number = 1;
    gridrow = last.grid_row_number - 1;
    last.hitnum += next;
    const int32_t lastRow = Count() + (overall_row_wanted ? 1 : 0);
    // Each step changes rows or keeps a list, so the walk ends after at most
    // one pass over the rows.
    while (gridrow >= 0 && gridrow < lastRow) {
        TGeneralPlotDataList *list = PlotListOfRow(gridrow);
        if (!list)
            return nullptr;
        // Stepping back into a row cannot know its hit count beforehand, so the marker is resolved
        // here. An empty list gives -1 and the walk goes back another row.
        if (last.hitnum == LastHitOfRow)
            last.hitnum = list->Count() - 1;
        if (last.hitnum > list->Count() - 1) {
            // A step past the end always lands on the next row's first hit; any surplus is not
            // carried over.
            last.hitnum = 0;
            ++gridrow;
            continue;
        }
        if (last.hitnum < 0) {
            last.hitnum = LastHitOfRow;
            --gridrow;
            continue;
        }
        last.grid_row_number = gridrow + 1;
        return list;
    }
    return nullptr;
}

bool TMVPlottingList::SavePlotSettings(QIODevice &Stream)
{
    TBinaryWriter w(Stream);
    // Without a holder, default settings are written so that the block is still there for the
    // reader.
    const TGeneralPlotSettings settings = fpatrao ? fpatrao->plot_settings : TGeneralPlotSettings();
    return settings.SaveTo(w);
}

bool TMVPlottingList::ReadPlotSettings(QIODevice &Stream)
{
    TBinaryReader r(Stream);
    // Loaded into a local first, so a failed read leaves the holder's settings unchanged.
    TGeneralPlotSettings settings;
    if (!settings.LoadFrom(r))
        return false;
    if (fpatrao)
        fpatrao->plot_settings = settings;
    return true;
}
