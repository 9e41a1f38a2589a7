/*
 * Keeps a list of plot points, each a word position with a text, saves and reloads it, sorts it by
 * position and counts the points per equal division of the word range as the basis of a dispersion
 * value. Add, Delete and Clear raise a change counter, which SortByPosition compares before and
 * after its yielding sort. Sort before relying on FirstPlot and LastPlot as lowest and highest,
 * since they just take the two ends of the list.
 */
#include "core/general_plotListUnit.h"

#include "outside/maths_routines.h"
#include "outside/mykpsmall.h"
#include "outside/rtl_exceptions.h"
#include "outside/useful_classes.h"

#include <algorithm>

namespace {

// The first version whose points carry a text after the position.
constexpr int32_t kTextVersion = 2;

}  // namespace

bool TGeneralPlotDataHolder::ReadFromStream(TBinaryReader &r, int32_t aVersion_Number)
{
    if (!r.ok() || !r.need(4))
        return false;
    // Reading goes into a local record, so a failed read leaves the holder's data as it was. Below
    // version 2 the text stays at its default.
    TV2GeneralPlotDataRec read;
    read.position = r.i32();
    if (aVersion_Number >= kTextVersion && !ReadAString(r, read.text))
        return false;
    if (!r.ok())
        return false;
    data = read;
    return true;
}

bool TGeneralPlotDataHolder::SaveToStream(TBinaryWriter &w) const
{
    w.i32(data.position);
    return WriteAString(w, data.text) && w.ok();
}

TGeneralPlotDataList::TGeneralPlotDataList(int32_t Awords_in_file, int32_t Aplot_divisions)
    : plot_divisions(std::max(Aplot_divisions, int32_t(2))), range_of_words(Awords_in_file)
{
}

TGeneralPlotDataHolder *TGeneralPlotDataList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
    return items_[size_t(index)].get();
}

int TGeneralPlotDataList::Add(const TV2GeneralPlotDataRec &e)
{
    ++changes_;
    items_.push_back(std::make_unique<TGeneralPlotDataHolder>(e));
    return Count() - 1;
}

void TGeneralPlotDataList::Delete(int index)
{
    // Called for its range check alone: it throws before the counter or the list is touched.
    Items(index);
    ++changes_;
    items_.erase(items_.begin() + index);
}

void TGeneralPlotDataList::Clear()
{
    ++changes_;
    items_.clear();
    items_.shrink_to_fit();
}

TV2GeneralPlotDataRec TGeneralPlotDataList::GetPlotData(int i) const
{
    // Unlike Items, an index outside the list gives a default record and no exception.
    if (i < 0 || i >= Count())
        return {};
    return items_[size_t(i)]->data;
}

int32_t TGeneralPlotDataList::FirstPlot() const { return items_.empty() ? 0 : items_.front()->data.position; }

int32_t TGeneralPlotDataList::LastPlot() const { return items_.empty() ? 0 : items_.back()->data.position; }

void TGeneralPlotDataList::SortByPosition()
{
    // The sort works on a copy of the positions, so an event handler that
    // changes the list while a comparison yields cannot pull the points from
    // under it; the new order is applied only to the list it was made for.
    const uint64_t changesAtStart = changes_;
    struct TKey {
        uint32_t position;
        size_t index;
    };
    std::vector<TKey> order;
    order.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i)
        order.push_back({uint32_t(items_[i]->data.position), i});
    // Positions compare as unsigned, so a stored -1 sorts last, as 4294967295. The stable sort
    // keeps points of equal position in their list order.
    std::stable_sort(order.begin(), order.end(), [](const TKey &a, const TKey &b) {
        MyYieldProcess();
        return a.position < b.position;
    });
    // The stored indexes no longer fit a list that changed meanwhile, so the list stays as the
    // handler left it, without the new order.
    if (changes_ != changesAtStart)
        return;
    std::vector<std::unique_ptr<TGeneralPlotDataHolder>> sorted;
    sorted.reserve(items_.size());
    for (const TKey &key : order)
        sorted.push_back(std::move(items_[key.index]));
    items_ = std::move(sorted);
}

std::vector<double> TGeneralPlotDataList::DivisionCounts()
{
    // The constructor sets at least 2 divisions, so this can fire only after a later change; it
    // guards the vector size and the division below.
    if (plot_divisions < 1)
        throw Exception(QStringLiteral("PlotDataList.ComputedDispersion: 0 divisions"));
    // Bounds in double precision: single precision cannot hold every word
    // position of a corpus above 16 million words.
    std::vector<double> bounds(static_cast<size_t>(plot_divisions));
    // Each bound is the exclusive end of its division. With 1000 words and 4 divisions the bounds
    // are 250, 500, 750 and 1000, so position 249 counts in the first division and 250 in the
    // second.
    for (int32_t k = 1; k <= plot_divisions; ++k)
        bounds[size_t(k - 1)] = double(range_of_words) / double(plot_divisions) * double(k);
    std::vector<double> counts(static_cast<size_t>(plot_divisions), 0.0);
    for (const auto &item : items_) {
        const uint32_t position = uint32_t(item->data.position);
        MyYieldProcess();
        // Points at or past the end of the range are left out, not put in the last division. A
        // range of 0 therefore gives all-zero counts.
        if (int64_t(position) >= int64_t(range_of_words))
            continue;
        // The first bound that exceeds the position.
        const auto division = std::upper_bound(bounds.begin(), bounds.end(), double(position));
        if (division != bounds.end())
            counts[size_t(division - bounds.begin())] += 1.0;
    }
    return counts;
}

float TGeneralPlotDataList::ComputedDispersion() { return float(DispersionValue(DivisionCounts())); }

bool TGeneralPlotDataList::SaveToStream(QIODevice &stream)
{
    TBinaryWriter w(stream);
    return SaveToStream(w);
}

bool TGeneralPlotDataList::SaveToStream(TBinaryWriter &w)
{
    // The negative count marks the form that has a version number after it: three points start
    // with -3, then the version. An empty list is a bare 0 with no version.
    w.i32(-int32_t(Count()));
    if (items_.empty())
        return w.ok();
    // Points are written with their text whatever version was read, so the number is raised to at
    // least 2 to match; a higher one is kept.
    version_number = std::max(version_number, kTextVersion);
    w.i32(version_number);
    for (const auto &item : items_)
        if (!w.ok() || !item->SaveToStream(w))
            return false;
    return w.ok();
}

bool TGeneralPlotDataList::ReadFromStream(QIODevice &stream)
{
    TBinaryReader r(stream);
    return ReadFromStream(r);
}

bool TGeneralPlotDataList::ReadFromStream(TBinaryReader &r)
{
    if (!r.need(4))
        return false;
    // A count of 0 or more is the form without a version, read as version 0 with positions only.
    const int32_t count = r.i32();
    int64_t points = count;
    if (count < 0) {
        if (!r.need(4))
            return false;
        version_number = r.i32();
        // Widened before negating, as the lowest int32 has no positive counterpart in 32 bits.
        points = -int64_t(count);
    } else {
        version_number = 0;
    }
    // Every point takes its position, and with texts at least a count more.
    const int64_t leastPointBytes = version_number >= kTextVersion ? 8 : 4;
    // Refuses an impossible count before any point is read: with 80 bytes left, version 2 allows
    // at most 10 points.
    if (points > r.left() / leastPointBytes) {
        r.fail();
        return false;
    }
    for (int64_t i = 0; i < points; ++i) {
        TGeneralPlotDataHolder point{TV2GeneralPlotDataRec{}};
        if (!point.ReadFromStream(r, version_number))
            return false;
        // Points are appended to those already in the list, and the ones added before a failed
        // read stay. A caller wanting only the stream's points must clear the list first.
        Add(point.data);
    }
    return r.ok();
}
