#pragma once
// The points of one plotted item of a dispersion plot: where in a stretch of
// words each hit lies, with the length of the stretch and the number of
// equal divisions it is cut into.
//
// The plot block (little-endian):
//   int32  minus the number of points (0 for an empty list)
//   int32  version, at least 2            only when there are points
//   per point: int32 position, then its text as a stored string
// A block whose count is 0 or more is the oldest form: no version field and
// points without texts.

#include "outside/binary_stream.h"
#include "outside/mdef.h"

#include <QIODevice>

#include <cstdint>
#include <memory>
#include <vector>

class TGeneralPlotDataHolder {
public:
    explicit TGeneralPlotDataHolder(const TV2GeneralPlotDataRec &e) : data(e) {}

    // The position (all four bytes), then the text when aVersion_Number is 2
    // or more. False, with the record untouched, when either is cut short.
    bool ReadFromStream(TBinaryReader &r, int32_t aVersion_Number);
    bool SaveToStream(TBinaryWriter &w) const;

    TV2GeneralPlotDataRec data;
};

class TGeneralPlotDataList {
public:
    // Fewer than 2 divisions become 2.
    TGeneralPlotDataList(int32_t Awords_in_file, int32_t Aplot_divisions);
    virtual ~TGeneralPlotDataList() = default;
    TGeneralPlotDataList(const TGeneralPlotDataList &) = delete;
    TGeneralPlotDataList &operator=(const TGeneralPlotDataList &) = delete;

    int Count() const { return int(items_.size()); }
    // The holder at index (0 .. Count() - 1); EListError outside that.
    TGeneralPlotDataHolder *Items(int index) const;
    int Add(const TV2GeneralPlotDataRec &e);
    void Delete(int index);
    // Frees every point.
    virtual void Clear();

    // A copy of point i; a zero record when i is outside the list.
    TV2GeneralPlotDataRec GetPlotData(int i) const;
    // The position of the first and of the last point, 0 when empty.
    int32_t FirstPlot() const;
    int32_t LastPlot() const;

    // Ascending by position taken as an unsigned 32-bit number, equal
    // positions in their old order, yielding once per comparison. When an
    // event handler changes the list during a yield, the sort gives up and
    // leaves the list as the handler left it.
    void SortByPosition();
    // DispersionValue of the point counts per division. A point counts in
    // the first division whose upper bound (range_of_words / plot_divisions
    // x k) exceeds its position; positions at or past range_of_words count
    // nowhere. Fewer than 1 division raises Exception
    // "PlotDataList.ComputedDispersion: 0 divisions".
    float ComputedDispersion();
    // The points in each division, in division order (what the dispersion is
    // computed from).
    std::vector<double> DivisionCounts();

    // Writes the plot block, raising version_number to at least 2 when there
    // are points; stops at the first point that fails. True when all was
    // written.
    bool SaveToStream(QIODevice &stream);
    bool SaveToStream(TBinaryWriter &w);
    // Reads a plot block and appends its points. The count is checked
    // against the bytes left first; reading stops at the first point that
    // cannot be read whole, keeping only the points read before it, and
    // gives false.
    bool ReadFromStream(QIODevice &stream);
    bool ReadFromStream(TBinaryReader &r);

    int32_t version_number = 0;
    int32_t plot_divisions = 2;
    int32_t range_of_words = 0;

private:
    std::vector<std::unique_ptr<TGeneralPlotDataHolder>> items_;
    uint64_t changes_ = 0;
};
