// The computed lists of a concordance document (collocates, patterns,
// clusters, plot and time line) as its file holds them; the first byte of
// an input chooses the list.
#include "fuzz_target.h"
#include "tests/corpus/concordance_fixture.h"

#include "corpus/collocate_list.h"
#include "corpus/conc_cluster_list.h"
#include "corpus/conc_plot_list.h"
#include "corpus/pattern_list.h"
#include "corpus/timeline_list.h"
#include "outside/tokvault.h"

using namespace concfixture;

namespace {

T_WholeConcordHolder &Document()
{
    static T_WholeConcordHolder *doc = [] {
        SetConcSaveRec(TConcSettingsRec32());
        return new T_WholeConcordHolder;
    }();
    return *doc;
}

std::vector<TMVBaseList *> Lists()
{
    T_WholeConcordHolder &doc = Document();
    return {&doc.CollocateList(), &doc.PatternsList(), &doc.ClusterList(), &doc.ConcPlotList(),
            &doc.TimeLineList()};
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    if (input.isEmpty())
        return false;
    const std::vector<TMVBaseList *> lists = Lists();
    TMVBaseList &list = *lists[uint8_t(input[0]) % lists.size()];
    const QByteArray bytes = input.mid(1);
    TReadStream in(bytes);
    const bool ok = list.ReadFromStream(in.device());
    FUZZ_CHECK(list.Count() <= bytes.size());
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    T_WholeConcordHolder &doc = Document();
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
    QList<TFuzzSeed> seeds;
    const char *names[] = {"collocates", "patterns", "clusters", "plot", "timeline"};
    const std::vector<TMVBaseList *> lists = Lists();
    for (size_t i = 0; i < lists.size(); ++i) {
        const QByteArray saved = Written([&](QIODevice &s) { lists[i]->SaveToStream(s); });
        seeds.append({QString::fromLatin1(names[i]), QByteArray(1, char(i)) + saved});
        lists[i]->Clear();
    }
    return seeds;
}
