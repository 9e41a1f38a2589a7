#pragma once
// The computed lists a concordance document holds (collocates, patterns,
// clusters, plot and time line), in the order their file holds them, and a
// small entry for each, for the tests and the fuzz target of their readers.

#include "corpus/collocate_list.h"
#include "corpus/conc_cluster_list.h"
#include "corpus/conc_plot_list.h"
#include "corpus/concordance_document.h"
#include "corpus/pattern_list.h"
#include "corpus/timeline_list.h"

#include <array>
#include <memory>

namespace concsublists {

inline constexpr std::array<const char *, 5> kSublistNames{"collocates", "patterns", "clusters", "plot",
                                                            "timeline"};

inline std::array<TMVBaseList *, 5> Sublists(T_WholeConcordHolder &doc)
{
    return {&doc.CollocateList(), &doc.PatternsList(), &doc.ClusterList(), &doc.ConcPlotList(),
            &doc.TimeLineList()};
}

// One entry in each list, with a word, a count or a plot point set, so a
// saved list has a body to cut.
inline void AddOneEntryEach(T_WholeConcordHolder &doc)
{
    TCollocateEntryRec32 colloc;
    colloc.word = QStringLiteral("dog");
    colloc.position_freqs.value = {1, 2};
    doc.CollocateList().Add(CreateEntry<TCollocateEntry>(&doc.CollocateList(), true, colloc));
    TPatternEntryRec pattern;
    pattern.ws[3] = QStringLiteral("x");
    doc.PatternsList().Add(CreateEntry<TPatternEntry>(&doc.PatternsList(), true, pattern));
    TClusterEntryRec cluster;
    cluster.line = QStringLiteral("a b");
    doc.ClusterList().Add(CreateEntry<TConcordanceClusterEntry>(&doc.ClusterList(), true, cluster));
    TVersion21PlotEntryRec plot;
    plot.general_PlotEntryList = std::make_shared<TGeneralPlotDataList>(10, 8);
    plot.general_PlotEntryList->Add({3, QStringLiteral("c")});
    doc.ConcPlotList().Add(CreateEntry<TConcordancePlotEntry>(&doc.ConcPlotList(), true, plot, false));
    TTimeLineDataRec timeline;
    timeline.periods.value = {{1, 2}};
    doc.TimeLineList().Add(CreateEntry<TTimeLineEntry>(&doc.TimeLineList(), true, timeline));
}

}  // namespace concsublists
