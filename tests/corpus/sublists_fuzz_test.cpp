// Random and cut bytes fed to the readers of the concordance's sub-list
// rows and lists: each must end cleanly, without a crash, a hang or an
// allocation beyond its input. Rows asked for outside the lists read as
// zero records.

#include "concordance_fixture.h"
#include "concordance_sublists.h"

#include "outside/tokvault.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace concfixture;
using namespace concsublists;

namespace {

// The bytes depend only on the generator's state, so a caller with a fixed seed gets the same
// inputs in the same order on each run.
QByteArray RandomBytes(std::mt19937 &rng, int size)
{
    QByteArray b(size, '\0');
    // The distribution draws int because the standard allows it no char type. The cast below
    // narrows 0 to 255 to one byte.
    std::uniform_int_distribution<int> byte(0, 255);
    for (char &c : b)
        c = char(byte(rng));
    return b;
}

// The entry is new for each call, so nothing read earlier carries over. The reader's result is
// dropped: random bytes may be taken or refused, and only a clean end counts.
template <class E>
void FeedEntry(TMVBaseDataClass &list, const QByteArray &bytes)
{
    auto e = CreateEntry<E>(&list, true);
    TReadStream in(bytes);
    e->ReadFromStream(in.device(), true);
}

}  // namespace

TEST(SublistReaders, SurviveRandomAndCutBytes)
{
    SetConcSaveRec(TConcSettingsRec32());
    T_WholeConcordHolder doc;
    // The seed is fixed so that a failing round comes back on the next run.
    std::mt19937 rng(48);
    std::uniform_int_distribution<int> length(0, 400);
    for (int round = 0; round < 300; ++round) {
        // One buffer serves all versions and readers of the round. In every third round, if it has
        // 8 bytes or more, its first number becomes 0 to 4: round 9 gets 4, round 12 gets 2.
        QByteArray bytes = RandomBytes(rng, length(rng));
        // Small counts now and then, so readers get past their first checks.
        if (bytes.size() >= 8 && round % 3 == 0)
            Poke32(bytes, 0, round % 5);
        // The version belongs to the list, not to the entry's read call, so it must be set before
        // the entries are fed.
        for (int32_t version : {10, 11, 12, 13, 14, 16, 21, 22}) {
            doc.CollocateList().SetVersionNumber(version);
            doc.PatternsList().SetVersionNumber(version);
            doc.ClusterList().SetVersionNumber(version);
            doc.ConcPlotList().SetVersionNumber(version);
            FeedEntry<TCollocateEntry>(doc.CollocateList(), bytes);
            FeedEntry<TPatternEntry>(doc.PatternsList(), bytes);
            FeedEntry<TConcordanceClusterEntry>(doc.ClusterList(), bytes);
            FeedEntry<TConcordancePlotEntry>(doc.ConcPlotList(), bytes);
        }
        FeedEntry<TTimeLineEntry>(doc.TimeLineList(), bytes);
        // Each list gets a stream of its own, so that each reader starts at the first byte and not
        // where the last one stopped.
        for (TMVBaseList *list : Sublists(doc)) {
            TReadStream in(bytes);
            list->ReadFromStream(in.device());
        }
    }
    // Nothing is compared above; getting here is the result.
    SUCCEED();
}

TEST(SublistReaders, RefuseEveryCutOfASavedList)
{
    SetConcSaveRec(TConcSettingsRec32());
    T_WholeConcordHolder doc;
    AddOneEntryEach(doc);
    for (TMVBaseList *list : Sublists(doc)) {
        const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(list->SaveToStream(s)); });
        {
            // The whole stream must be accepted first, or the refusals below would prove nothing.
            // The count stays 1, not 2, because reading replaces what the list held.
            TReadStream in(saved);
            EXPECT_TRUE(list->ReadFromStream(in.device())) << int(list->ListType());
            EXPECT_EQ(list->Count(), 1);
        }
        // Cut 0 is an empty stream, and the last cut lacks just one byte.
        for (int cut = 0; cut < saved.size(); ++cut) {
            TReadStream in(saved.left(cut));
            EXPECT_FALSE(list->ReadFromStream(in.device())) << int(list->ListType()) << " " << cut;
            // A refused read may leave one entry or none. More would mean that entries pile up
            // from one failed read to the next.
            EXPECT_LE(list->Count(), 1);
        }
    }
}

TEST(SublistRows, RowsOutsideTheListsGiveZeroRecordsAndNoCrash)
{
    SetConcSaveRec(TConcSettingsRec32());
    T_WholeConcordHolder doc;
    // Each list gets one entry with values other than zero, so that row 0 can be told from a zero
    // record.
    TCollocateEntryRec32 colloc;
    colloc.word = QStringLiteral("dog");
    colloc.total = 2;
    colloc.position_freqs.value = {1, 1};
    doc.CollocateList().Add(CreateEntry<TCollocateEntry>(&doc.CollocateList(), true, colloc));
    TPatternEntryRec pattern;
    pattern.ws[3] = QStringLiteral("x");
    pattern.freqs[3] = 4;
    doc.PatternsList().Add(CreateEntry<TPatternEntry>(&doc.PatternsList(), true, pattern));
    TClusterEntryRec cluster;
    cluster.line = QStringLiteral("a b");
    cluster.frequency = 3;
    doc.ClusterList().Add(CreateEntry<TConcordanceClusterEntry>(&doc.ClusterList(), true, cluster));
    TVersion21PlotEntryRec plot;
    plot.words_in_file = 10;
    plot.general_PlotEntryList = std::make_shared<TGeneralPlotDataList>(10, 8);
    doc.ConcPlotList().Add(CreateEntry<TConcordancePlotEntry>(&doc.ConcPlotList(), true, plot, false));
    TTimeLineDataRec timeline;
    timeline.sw_string = QStringLiteral("go");
    timeline.hit_count = 5;
    doc.TimeLineList().Add(CreateEntry<TTimeLineEntry>(&doc.TimeLineList(), true, timeline));

    const struct {
        const char *list;
        std::function<bool(int32_t)> zero;  // whether row r reads as a zero record
    } lists[] = {
        {"collocates",
         [&](int32_t r) {
             const TCollocateEntryRec32 d = doc.CollocateList().CollocateData(r);
             return d.word.isEmpty() && d.total == 0 && d.position_freqs.value.isEmpty();
         }},
        {"patterns",
         [&](int32_t r) {
             // The record's fields are indexed sets of values, so they are compared whole with
             // those of a new record.
             const TPatternEntryRec d = doc.PatternsList().PatternData(r);
             return d.ws == TPatternEntryRec().ws && d.freqs == TPatternEntryRec().freqs;
         }},
        {"clusters",
         [&](int32_t r) {
             const TClusterEntryRec d = doc.ClusterList().ClusterData(r);
             return d.line.isEmpty() && d.frequency == 0;
         }},
        {"plot",
         [&](int32_t r) {
             const TVersion21PlotEntryRec d = doc.ConcPlotList().CPlotDatum(r);
             return d.words_in_file == 0 && !d.general_PlotEntryList;
         }},
        {"timeline",
         [&](int32_t r) {
             const TTimeLineDataRec d = doc.TimeLineList().TimeLineData(r);
             return d.sw_string.isEmpty() && d.hit_count == 0;
         }},
    };
    for (const auto &l : lists) {
        // Without this check, a lookup that gave zero records for every row would pass. The
        // timeline's row 0 is the entry itself, as one search word brings no overall row.
        EXPECT_FALSE(l.zero(0)) << l.list;
        // With one entry, -1 and 1 lie just outside the list. The two extremes catch row
        // arithmetic that overflows, such as adding 1 to INT32_MAX.
        for (int32_t r : {-1, 1, 2, INT32_MAX, INT32_MIN})
            EXPECT_TRUE(l.zero(r)) << l.list << " row " << r;
    }
    // NumericalData takes the column before the row. The value may be anything finite; a division
    // by an empty record's zero total would give NaN or infinity.
    for (TMVBaseList *list : Sublists(doc)) {
        for (int32_t r : {-1, 1, 2, INT32_MAX, INT32_MIN})
            for (int32_t c : {-1, 0, 1, 3, 6, 9, 12, 200})
                EXPECT_TRUE(std::isfinite(list->NumericalData(c, r))) << int(list->ListType()) << " " << c;
    }
}
