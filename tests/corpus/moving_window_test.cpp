// Moving-window statistics over small fixture indexes, checked against a
// plain recount of the same tokens; the plot-data file against bytes
// written out by hand; the report's layout.
#include "corpus/moving_window.h"

#include "corpus/index_handler.h"
#include "outside/maths_routines.h"
#include "outside/mdef.h"
#include "outside/tokvault.h"
#include "memory_index_view.h"
#include "testsupport.h"
#include "tests/corpus/index_fixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QSet>

#include <cmath>
#include <map>
#include <set>

using indexfixture::FixtureIndex;
using testsupport::hexBytes;
using testsupport::MemoryIndexView;
using testsupport::ScratchDir;

namespace {

// Words of letters only ("wa", "wb", ... "wza"), skewed so that the common
// ones recur in every window and the rare ones now and then.
QStringList GeneratedWords(int count, int vocabulary, uint32_t seed)
{
    QStringList words;
    uint32_t state = seed;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        const double u = double((state >> 8) & 0xFFFF) / 65536.0;
        int k = int(u * u * vocabulary);
        QString w = QStringLiteral("w");
        do {
            w += QChar(u'a' + k % 26);
            k /= 26;
        } while (k > 0);
        words << w;
    }
    return words;
}

void SetMovingWindowSettings(int32_t grammarWords, int32_t minWindowFrequency)
{
    TMovingWindowSettingsRec rec;
    rec.window_size = 100;
    rec.grammar_words = grammarWords;
    // The minimum window frequency is the int32 at offset 12.
    QByteArray bytes = rec.ToBytes();
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = char((uint32_t(minWindowFrequency) >> (8 * i)) & 0xFF);
    SetTokvaultValue(-1, QStringLiteral("MovingWindowSettings"), bytes);
}

// A plain recount: the windows of one run as token ranges, their type sets
// after the filters, and the Dice overlap of each with the one before.
struct ExpectedRun {
    std::vector<int32_t> starts;
    std::vector<float> overlaps;  // of windows 1 .. n-1
    double mean = 0, sd = 0;
};

ExpectedRun Recount(const QStringList &tokens, int32_t size, int32_t start, const QSet<QString> &grammar,
                    int32_t minFreq)
{
    // The token that fills a window is the first of the next one, whose
    // start is recorded one after it; so the first window holds size - 1
    // tokens and the others size. What follows the last filling token is a
    // last window unless that token is all there is.
    std::vector<std::pair<int32_t, int32_t>> ranges;  // [from, to)
    std::vector<int32_t> starts;
    const int32_t total = int32_t(tokens.size());
    int32_t from = start;
    int32_t filling = start + size - 1;
    while (filling < total) {
        ranges.push_back({from, filling});
        starts.push_back(from == start ? start : from + 1);
        from = filling;
        filling = from + size;
    }
    bool tail = false;
    if (ranges.empty() ? total > start : total - from > 1) {
        ranges.push_back({from, total});
        starts.push_back(from == start ? start : from + 1);
        tail = true;
    }
    ExpectedRun run;
    run.starts = starts;
    std::vector<std::set<QString>> sets;
    for (const auto &[a, b] : ranges) {
        std::map<QString, int> counts;
        for (int32_t i = a; i < b; ++i)
            ++counts[tokens[i]];
        std::set<QString> kept;
        for (const auto &[w, c] : counts)
            if (c >= minFreq && !grammar.contains(w))
                kept.insert(w);
        sets.push_back(kept);
    }
    for (size_t k = 1; k < sets.size(); ++k) {
        int shared = 0;
        for (const QString &w : sets[k])
            shared += int(sets[k - 1].count(w));
        float dice = sets[k].size() + sets[k - 1].size() > 0
                         ? float(2.0 * shared / double(sets[k].size() + sets[k - 1].size()))
                         : 0.0f;
        const bool last = k + 1 == sets.size() && tail;
        if (last && dice == 0.0f && k >= 2)
            dice = run.overlaps.back();
        run.overlaps.push_back(dice);
    }
    // The sample mean and deviation.
    if (!run.overlaps.empty()) {
        double sum = 0;
        for (float v : run.overlaps)
            sum += v;
        run.mean = sum / double(run.overlaps.size());
        double squares = 0;
        for (float v : run.overlaps)
            squares += (v - run.mean) * (v - run.mean);
        run.sd = run.overlaps.size() > 1 ? std::sqrt(squares / double(run.overlaps.size() - 1)) : 0.0;
    }
    return run;
}

QByteArray TextOf(const QStringList &words) { return words.join(QLatin1Char(' ')).toLatin1(); }

}  // namespace

TEST(MovingWindow, OverlapsAndRunStatisticsMatchARecount)
{
    // 4999 tokens: run 0 (from 0) fills its windows exactly, the others end
    // with a part window.
    const QStringList tokens = GeneratedWords(4999, 400, 7);
    ScratchDir dir;
    auto h = FixtureIndex(dir, {TextOf(tokens)});
    const QSet<QString> grammar{tokens[0], tokens[1], tokens[2]};
    h->TypeIndexTree->GrammarWordList = QStringList(grammar.begin(), grammar.end());
    for (const int32_t minFreq : {1, 2}) {
        SetMovingWindowSettings(10, minFreq);
        const auto mw = h->ComputeMovingWindow(1000, 4);
        const TMovingWindowPlotDataHolder &data = mw->PlotDataHolder();
        ASSERT_EQ(mw->NumberOfWindows(), 4);
        EXPECT_EQ(data.Total_Tokens, 4999);
        for (int32_t run = 0; run < 4; ++run) {
            SCOPED_TRACE(testing::Message() << "min " << minFreq << " run " << run);
            const ExpectedRun expected = Recount(tokens, 1000, 250 * run, grammar, minFreq);
            const auto &windows = data.Windows[size_t(run)];
            ASSERT_EQ(windows.size(), expected.starts.size());
            for (size_t k = 0; k < windows.size(); ++k)
                EXPECT_EQ(windows[k].Window_started, expected.starts[k]) << k;
            ASSERT_EQ(data.OverlapValues[size_t(run)].size(), expected.overlaps.size());
            for (size_t k = 0; k < expected.overlaps.size(); ++k)
                EXPECT_FLOAT_EQ(data.OverlapValues[size_t(run)][k], expected.overlaps[k]) << k;
            EXPECT_NEAR(data.OverlapMean[size_t(run)], expected.mean, 1e-6);
            EXPECT_NEAR(data.OverlapSD[size_t(run)], expected.sd, 1e-6);
            const auto [lo, hi] = std::minmax_element(expected.overlaps.begin(), expected.overlaps.end());
            EXPECT_FLOAT_EQ(data.OverlapMin[size_t(run)], *lo);
            EXPECT_FLOAT_EQ(data.OverlapMax[size_t(run)], *hi);
            // No grammar word and nothing below the minimum stays in a window.
            for (const TMovingWindowRec &w : windows)
                for (const auto &item : w.wordnums.Items()) {
                    EXPECT_GE(item.freq, minFreq);
                    EXPECT_FALSE(grammar.contains(*h->WordFromWordType(item.number)));
                }
        }
        // The run that filled its windows exactly has no window left that
        // only the filling token reached: five windows, four overlaps.
        EXPECT_EQ(data.Windows[0].size(), 5u);
        EXPECT_EQ(data.OverlapValues[0].size(), 4u);
        // Without sections every overlap is far.
        EXPECT_TRUE(data.Sections_Info.empty());
        std::vector<double> all;
        for (const auto &run : data.OverlapValues)
            all.insert(all.end(), run.begin(), run.end());
        double mean = 0, sd = 0;
        MeanAndStdDev(all, mean, sd);
        EXPECT_NEAR(data.mean_section_far_overlaps, mean, 1e-6);
        EXPECT_NEAR(data.sd_section_far_overlaps, sd, 1e-6);
        EXPECT_EQ(data.mean_section_near_overlaps, 0.0f);
        EXPECT_FALSE(mw->ReportLines().contains(QStringLiteral("SECTION\tWord #\tWindow #")));
    }
}

TEST(MovingWindow, WindowsRecordTheirEndsWordsAndSharedTypes)
{
    // Ten tokens in windows of 4: [0,3) [3,7) and the part [7,10), which is
    // declared ended one before the last token. A window's start is
    // recorded one after the token that filled the window before.
    const QStringList tokens{"a", "b", "c", "a", "b", "d", "e", "d", "e", "f"};
    const MemoryIndexView view(QStringList{tokens.join(QLatin1Char(' '))});
    SetMovingWindowSettings(0, 0);
    const auto mw = MovingWindowsOver(view, 4, 1, {});
    const auto &windows = mw->PlotDataHolder().Windows[0];
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].window_ended, 3);
    EXPECT_EQ(windows[1].window_ended, 7);
    EXPECT_EQ(windows[2].window_ended, 8);
    EXPECT_EQ(windows[1].Window_started, 4);
    EXPECT_EQ(windows[1].first_few_words, "b d e d");
    EXPECT_EQ(windows[1].last_few_words, "a b c a b d e d");
    // Window 1 {a b d e} shares a, b with {a b c}: 2*2/7; window 2 {d e f}
    // shares d, e: 2*2/7.
    const auto &overlaps = mw->PlotDataHolder().OverlapValues[0];
    ASSERT_EQ(overlaps.size(), 2u);
    EXPECT_FLOAT_EQ(overlaps[0], 4.0f / 7.0f);
    EXPECT_FLOAT_EQ(overlaps[1], 4.0f / 7.0f);
    const uint32_t a = view.TypeOf(QStringLiteral("a"));
    const uint32_t c = view.TypeOf(QStringLiteral("c"));
    EXPECT_TRUE(mw->IsOverlapWord(1, 0, a));
    EXPECT_FALSE(mw->IsOverlapWord(1, 0, c));
    EXPECT_EQ(mw->WindowResultsAsText(0, 1, 4, 3),
              "run 1, window 2, words 5-8\r\n\t(2 matches, this: 4, last: 3)\r\n\t"
              "Dice coefficient of overlap: 0.571\r\n\t\t...b d e d......a b c a b d e d...");
}

TEST(MovingWindow, LastWindowWithoutSharedTypesTakesThePreviousOverlap)
{
    // Windows of 3: [0,2) {a b}, [2,5) {a b c}, [5,8) {x y z}: the last shares
    // nothing and shows the overlap before it.
    const QStringList tokens{"a", "b", "a", "b", "c", "x", "y", "z"};
    ScratchDir dir;
    auto h = FixtureIndex(dir, {TextOf(tokens)});
    SetMovingWindowSettings(0, 0);
    const auto mw = h->ComputeMovingWindow(3, 1);
    const auto &overlaps = mw->PlotDataHolder().OverlapValues[0];
    ASSERT_EQ(overlaps.size(), 2u);
    EXPECT_FLOAT_EQ(overlaps[0], 0.8f);
    EXPECT_FLOAT_EQ(overlaps[1], 0.8f);
}

TEST(MovingWindow, NearAndFarSplitAtATenthOfTheWindowFromASectionStart)
{
    // 40 one-letter words two bytes apart; sections start at bytes 0 and 40
    // (tokens 0 and 20). Windows of 10: [0,9) [9,19) [19,29) [29,39); token
    // 39 alone never makes a window.
    QStringList tokens;
    for (int i = 0; i < 40; ++i)
        tokens << QString(QChar(u'a' + (i * 7) % 11));
    ScratchDir dir;
    auto h = FixtureIndex(dir, {TextOf(tokens)}, {{{QStringLiteral("<h1>"), 0}, {QStringLiteral("<h2>"), 40}}});
    SetMovingWindowSettings(0, 0);
    const auto mw = h->ComputeMovingWindow(10, 1);
    const TMovingWindowPlotDataHolder &data = mw->PlotDataHolder();
    EXPECT_EQ(data.Sections_Info, (std::vector<TMovingWindowSection>{{"<h1>", 0}, {"<h2>", 20}}));
    const auto &windows = data.Windows[0];
    ASSERT_EQ(windows.size(), 4u);
    // A window names the section it starts in again.
    EXPECT_EQ(windows[0].sections, "<h1>");
    EXPECT_EQ(windows[1].sections, "<h1>");
    EXPECT_EQ(windows[2].sections, "<h2>");
    EXPECT_EQ(windows[3].sections, "<h2>");
    // Near: window 1 ends at 19 and window 2 starts at 19, one from 20.
    std::vector<double> near, far;
    for (size_t k = 1; k < windows.size(); ++k) {
        const bool isNear = std::abs(windows[k].window_ended - 20) <= 1 || std::abs(windows[k].Window_started - 20) <= 1
                            || std::abs(windows[k].Window_started - 0) <= 1;
        (isNear ? near : far).push_back(data.OverlapValues[0][k - 1]);
    }
    ASSERT_EQ(near.size(), 2u);
    ASSERT_EQ(far.size(), 1u);
    double mean = 0, sd = 0;
    MeanAndStdDev(near, mean, sd);
    EXPECT_NEAR(data.mean_section_near_overlaps, mean, 1e-6);
    EXPECT_NEAR(data.sd_section_near_overlaps, sd, 1e-6);
    EXPECT_NEAR(data.mean_section_far_overlaps, far[0], 1e-6);
    const QStringList report = mw->ReportLines();
    const qsizetype table = report.indexOf(QStringLiteral("SECTION\tWord #\tWindow #"));
    ASSERT_GE(table, 0);
    EXPECT_EQ(report[table + 1], "<h1>\t0\t1");
    EXPECT_EQ(report[table + 2], "<h2>\t20\t3");
}

// Byte positions restart in every text: a token is in a section of its own
// text only.
TEST(MovingWindow, SectionsBelongToTheirText)
{
    // Two texts of 20 one-letter words two bytes apart. Text 1 has a
    // section from byte 0, text 2 one from byte 20 (its token 10, token 30
    // of the index); its first ten tokens are in no section.
    QStringList first, second;
    for (int i = 0; i < 20; ++i) {
        first << QString(QChar(u'a' + (i * 7) % 11));
        second << QString(QChar(u'a' + (i * 5) % 13));
    }
    ScratchDir dir;
    auto h = FixtureIndex(dir, {TextOf(first), TextOf(second)},
                          {{{QStringLiteral("<one>"), 0}}, {{QStringLiteral("<two>"), 20}}});
    EXPECT_EQ(h->MarkupSectionTexts(), (std::vector<int32_t>{1, 2})) << "read back from the index";
    SetMovingWindowSettings(0, 0);
    const auto mw = h->ComputeMovingWindow(10, 1);
    const TMovingWindowPlotDataHolder &data = mw->PlotDataHolder();
    EXPECT_EQ(data.Sections_Info, (std::vector<TMovingWindowSection>{{"<one>", 0}, {"<two>", 30}}));
    const auto &windows = data.Windows[0];
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_EQ(windows[0].sections, "<one>");
    EXPECT_EQ(windows[1].sections, "<one>");
    EXPECT_EQ(windows[2].sections, "") << "text 2 before its section";
    EXPECT_EQ(windows[3].sections, "<two>");
}

TEST(MovingWindow, BadSizesGiveAnEmptyResult)
{
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"a b c d e f"});
    struct Case {
        int32_t size, runs;
    } cases[] = {{0, 1}, {1, 0}, {-5, 2}, {3, -1}};
    for (const Case &c : cases) {
        const auto mw = h->ComputeMovingWindow(c.size, c.runs);
        EXPECT_EQ(mw->NumberOfWindows(), 0) << c.size << " " << c.runs;
        EXPECT_EQ(mw->WindowCount(), 0);
    }
    // More runs than tokens per window: every run starts at 0.
    const auto mw = h->ComputeMovingWindow(2, 5);
    for (const auto &run : mw->PlotDataHolder().Windows)
        EXPECT_EQ(run.front().Window_started, 0);
}

namespace {

// Two runs of three windows each, after the mean and deviation dropped the
// last slot: two overlaps a run.
TMovingWindowPlotDataHolder SmallPlotData()
{
    TMovingWindowPlotDataHolder data(1000, 2);
    data.Total_Tokens = 3000;
    data.mean_section_near_overlaps = 0.5f;
    data.mean_section_far_overlaps = 0.25f;
    data.sd_section_near_overlaps = 1.0f;
    data.sd_section_far_overlaps = 2.0f;
    data.OverlapSD = {0.0f, 1.0f};
    data.OverlapMean = {0.5f, 0.75f};
    data.OverlapMax = {1.0f, 0.75f};
    data.OverlapMin = {0.0f, 0.75f};
    data.OverlapValues = {{0.0f, 1.0f}, {0.75f, 0.75f}};
    data.Sections_Info = {{"<h>", 12}};
    return data;
}

const char *SmallPlotDataHex =
    "02000000 e8030000 b80b0000"                   // runs, window size, tokens
    "0000003f 0000803e 0000803f 00000040"          // near mean, far mean, near sd, far sd
    "02000000 00000000 0000803f"                   // OverlapSD
    "02000000 0000003f 0000403f"                   // OverlapMean
    "02000000 0000803f 0000403f"                   // OverlapMax
    "02000000 00000000 0000403f"                   // OverlapMin
    "02000000 00000000 0000803f"                   // run 1
    "02000000 0000403f 0000403f"                   // run 2
    "01000000 03000000 3c006800 3e00 0c000000";  // one section "<h>" at token 12

}  // namespace

TEST(MovingWindowPlotData, MatchesTheLayoutAndReadsBack)
{
    const TMovingWindowPlotDataHolder data = SmallPlotData();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(data.SavePlotDataToStream(buffer));
    const QByteArray bytes = buffer.data();
    EXPECT_EQ(bytes.toHex(), hexBytes(SmallPlotDataHex).toHex());

    TMovingWindowPlotDataHolder read(0, 0);
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    ASSERT_TRUE(read.ReadPlotDataFromStream(in));
    EXPECT_EQ(read.PlannedRuns, 2);
    EXPECT_EQ(read.window_size, 1000);
    EXPECT_EQ(read.Total_Tokens, 3000);
    EXPECT_EQ(read.mean_section_near_overlaps, 0.5f);
    EXPECT_EQ(read.mean_section_far_overlaps, 0.25f);
    EXPECT_EQ(read.sd_section_near_overlaps, 1.0f);
    EXPECT_EQ(read.sd_section_far_overlaps, 2.0f);
    EXPECT_EQ(read.OverlapSD, data.OverlapSD);
    EXPECT_EQ(read.OverlapMean, data.OverlapMean);
    EXPECT_EQ(read.OverlapMax, data.OverlapMax);
    EXPECT_EQ(read.OverlapMin, data.OverlapMin);
    EXPECT_EQ(read.OverlapValues, data.OverlapValues);
    EXPECT_EQ(read.Sections_Info, data.Sections_Info);
}

TEST(MovingWindowPlotData, CutOrOverstatedFilesReadFalse)
{
    const QByteArray bytes = hexBytes(SmallPlotDataHex);
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        QBuffer in;
        in.setData(bytes.left(cut));
        in.open(QIODevice::ReadOnly);
        TMovingWindowPlotDataHolder read(0, 0);
        EXPECT_FALSE(read.ReadPlotDataFromStream(in)) << cut;
    }
    struct Case {
        const char *what;
        qsizetype at;
        const char *count;
    } cases[] = {
        {"runs", 0, "ffffff7f"},
        {"negative runs", 0, "feffffff"},
        {"OverlapSD", 28, "00000010"},
        {"sections", 100, "ffffff0f"},
        {"section name", 104, "ffffff0f"},
    };
    for (const Case &c : cases) {
        QByteArray bad = bytes;
        bad.replace(c.at, 4, hexBytes(c.count));
        QBuffer in;
        in.setData(bad);
        in.open(QIODevice::ReadOnly);
        TMovingWindowPlotDataHolder read(0, 0);
        EXPECT_FALSE(read.ReadPlotDataFromStream(in)) << c.what;
    }
    // A count of 0 keeps the array as it was.
    QByteArray empty = bytes;
    empty.replace(28, 12, hexBytes("00000000"));
    QBuffer in;
    in.setData(empty);
    in.open(QIODevice::ReadOnly);
    TMovingWindowPlotDataHolder read(0, 0);
    read.OverlapSD = {9.0f};
    EXPECT_TRUE(read.ReadPlotDataFromStream(in));
    EXPECT_EQ(read.OverlapSD, std::vector<float>{9.0f});
}

TEST(MovingWindowReport, HasItsPartsInUtf16WithChunkedTypeLists)
{
    // 600 tokens of 300 types in windows of 200: long type lists.
    const QStringList tokens = GeneratedWords(600, 300, 3);
    ScratchDir dir;
    auto h = FixtureIndex(dir, {TextOf(tokens)}, {{{QStringLiteral("<s>"), 0}}});
    SetMovingWindowSettings(0, 0);
    const auto mw = h->ComputeMovingWindow(200, 2);
    const TMovingWindowFNamesRec names{dir.file("r_moving_window.txt"), dir.file("r_moving_window.plotdata")};
    ASSERT_TRUE(mw->SaveToFiles(names));

    const QByteArray bytes = ScratchDir::read(names.TXTFName);
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.first(), "FOR EXCEL");
    for (const char *expected : {"SECTION\tWord #\tWindow #", "DETAILS", "********** Run 1 *****************",
                                 "********** Run 2 *****************", "********** END OF Run 2 *****************"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(expected))) << expected;
    EXPECT_TRUE(lines.contains("minimum overlap: " + QString::number(mw->PlotDataHolder().OverlapMin[0], 'f', 3)));
    int chunkedLines = 0;
    QStringList listed;
    for (const QString &line : lines) {
        for (const QString &prefix : {QStringLiteral("OVERLAPS: "), QStringLiteral("OTHER: ")}) {
            if (!line.startsWith(prefix))
                continue;
            const QStringList chunks = line.mid(prefix.size()).split(QLatin1Char('\t'));
            chunkedLines += chunks.size() > 1 ? 1 : 0;
            for (const QString &chunk : chunks) {
                EXPECT_LE(chunk.size(), 120);
                if (!chunk.isEmpty())
                    listed << chunk.split(QLatin1Char(','));
            }
        }
    }
    EXPECT_GT(chunkedLines, 0);
    // Every type of every window is listed once with its frequency.
    qsizetype typesInWindows = 0;
    for (const auto &run : mw->PlotDataHolder().Windows)
        for (const TMovingWindowRec &w : run)
            typesInWindows += w.wordnums.Count();
    EXPECT_EQ(listed.size(), typesInWindows);
    // The plot data file holds what the result holds.
    QFile plot(names.PlotFName);
    ASSERT_TRUE(plot.open(QIODevice::ReadOnly));
    TMovingWindowPlotDataHolder read(0, 0);
    ASSERT_TRUE(read.ReadPlotDataFromStream(plot));
    EXPECT_EQ(read.OverlapValues, mw->PlotDataHolder().OverlapValues);
    EXPECT_EQ(read.Sections_Info, mw->PlotDataHolder().Sections_Info);
}

// The report and the plot data are both written before either takes its
// name: when the report cannot be saved (its name is a read-only file), the
// earlier plot data is left as it was, not paired with the old report.
TEST(MovingWindowReport, AReportThatCannotBeSavedLeavesTheEarlierPlotData)
{
    const QStringList tokens = GeneratedWords(600, 300, 3);
    ScratchDir dir;
    auto h = FixtureIndex(dir, {TextOf(tokens)});
    SetMovingWindowSettings(0, 0);
    const TMovingWindowFNamesRec names{dir.file("r_moving_window.txt"), dir.file("r_moving_window.plotdata")};
    const QByteArray oldPlot("earlier plot data");
    const QByteArray oldReport("earlier report");
    dir.write(QStringLiteral("r_moving_window.plotdata"), oldPlot);
    dir.write(QStringLiteral("r_moving_window.txt"), oldReport);
    ASSERT_TRUE(QFile::setPermissions(names.TXTFName, QFileDevice::ReadOwner));
    EXPECT_FALSE(h->ComputeMovingWindow(200, 2)->SaveToFiles(names));
    EXPECT_EQ(ScratchDir::read(names.PlotFName), oldPlot);
    EXPECT_EQ(ScratchDir::read(names.TXTFName), oldReport);
    QFile::setPermissions(names.TXTFName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
