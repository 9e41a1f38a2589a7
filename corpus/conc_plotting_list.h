#pragma once
// The base of the results lists whose rows carry a dispersion plot: an
// optional overall row above the entries, the plot cell, the translation
// between plot pixels and word numbers, the hit nearest a clicked word and
// the stepping from hit to hit across rows, and the tool document's 60-byte
// plot settings saved with the list.

#include "core/general_plotListUnit.h"
#include "core/work_base.h"
#include "core/work_derived.h"

#include <QIODevice>
#include <QString>

#include <cstdint>

// The hit found or visited last. hitnum -99 stands for a row's last hit;
// grid_row_number is the grid row + 1 once the navigation stored it.
struct TContextHitnumAndWordnum_rec {
    QString ctx;
    int32_t grid_row_number = 0;
    int32_t hitnum = 0;
    int32_t wrdnum = 0;
    bool operator==(const TContextHitnumAndWordnum_rec &) const = default;
};

constexpr int32_t LastHitOfRow = -99;

class TMVPlottingList : public TMVBaseList {
public:
    TMVPlottingList(TMVBaseListObjectClass TheEntriesClass, TMorvelinholder *APatrao, int32_t ASignature,
                    bool in_unicode, int32_t codepg, uint32_t anLCID, list_type AlistType, uint8_t AbaseGridKind);

    // The entry index behind grid row i.
    int32_t ConvertedForFrequency(int32_t i, uint8_t window_type) override;
    // The grid row that shows entry index i.
    int32_t GridRowOfEntry(int32_t i) const { return overall_row_wanted ? i + 1 : i; }
    // The value of formula n in the computed column ACol of grid row ARow.
    // Formulas address entries, whose column values they read back through
    // the entry's grid row, so that a formula sees its own row whether or not
    // the overall row is shown above the entries.
    float ComputedColumnValue(int32_t n, int32_t ARow, int32_t ACol);
    // The hit list of a grid row, or none.
    virtual TGeneralPlotDataList *PlotListOfRow(int32_t gridrow);

    // Data type 3 and a copy of every point of aList.
    static void FillPlotCell(drawgrid_data_rec &d, const TGeneralPlotDataList *aList);
    static int32_t WordNumFromPlotPixelPosition(const TGeneralPlotDataList *aList, bool IsOverallEntry,
                                                int32_t words_in_file, int32_t pixel_position, int32_t rect_width);
    TContextHitnumAndWordnum_rec NearestContextWord(const TGeneralPlotDataList *aList, int32_t words_in_file,
                                                    int32_t wordnum, int32_t plot_width, int32_t GridRownum);
    // Moves the stored hit forward (+1) or back (-1) across rows; the hit
    // list of the row reached, or none.
    TGeneralPlotDataList *NextGeneralPlotList(int32_t next, int32_t &gridrow);

    // The document's 60 plot-settings bytes; true when all 60 moved.
    bool SavePlotSettings(QIODevice &Stream);
    bool ReadPlotSettings(QIODevice &Stream);

    TMorvelinholder *fpatrao = nullptr;
    bool overall_row_wanted = false;
    TContextHitnumAndWordnum_rec LastGoodContextHitnumAndWordNumRec;
};
