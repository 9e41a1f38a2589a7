#include "conc_computations_fixture.h"

#include "corpus/concordance_clusters.h"
#include "outside/mykpsmall.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

using namespace computefixture;

namespace {

using TCounts = std::map<QString, int32_t>;

// The store's cluster lengths and stop-at level, and a document whose
// window reaches left and right of the hit as given, keeping every cluster
// seen once or more.
struct TClusterDoc : TComputeDoc {
    TClusterDoc(int16_t reachLeft, int16_t reachRight, int16_t shortest, int16_t longest, uint8_t stopAt = 0,
                bool keepCase = true)
    {
        TConcSettingsRec32 stored;
        GetConcSaveRec(stored);
        stored.cluster_words = {shortest, longest};
        stored.collocate_stop_at = stopAt;
        SetConcSaveRec(stored);
        doc->fSettings.cluster_window = {reachLeft, reachRight};
        doc->fSettings.cluster_words = {shortest, longest};
        doc->fSettings.min_cluster_freq = 1;
        doc->fSettings.keep_case = keepCase ? 1 : 0;
    }
    TCounts Clusters() const
    {
        TCounts counts;
        for (int32_t i = 0; i < doc->ClusterList().Count(); ++i) {
            const TClusterEntryRec d = doc->ClusterList().ClusterData(i);
            counts[d.line] = d.frequency;
        }
        return counts;
    }
    std::vector<TClusterEntryRec> Rows() const
    {
        std::vector<TClusterEntryRec> rows;
        for (int32_t i = 0; i < doc->ClusterList().Count(); ++i)
            rows.push_back(doc->ClusterList().ClusterData(i));
        return rows;
    }
};

// The code units of words the cluster computations keep between their two
// passes, and the slots of their tally of hashes, while it lives.
struct TTwoPassScope {
    TTwoPassScope(std::optional<size_t> units, std::optional<size_t> tallySlots)
    {
        SetClusterKeptWordUnits(units);
        SetClusterTallySlots(tallySlots);
    }
    ~TTwoPassScope()
    {
        SetClusterKeptWordUnits(std::nullopt);
        SetClusterTallySlots(std::nullopt);
    }
};

TClusterEntryRec Cluster(const char *text, int32_t frequency, int32_t length, const char *related = "")
{
    return {frequency, length, QString::fromLatin1(text), QString::fromLatin1(related)};
}

}  // namespace

TEST(ComputeClusters, TheMinimumFrequencyKeepsRowsOutButNotTheHighestFrequencySeen)
{
    // Window 48 to 52: "x d" is seen twice, six other clusters once; with a
    // minimum of 2 only it is listed, with a minimum of 3 nothing is, yet
    // the highest frequency seen is still 2.
    for (const auto &[minimum, rows] : std::vector<std::pair<int16_t, int32_t>>{{1, 7}, {2, 1}, {3, 0}}) {
        TClusterDoc f(2, 2, 2, 2);
        f.doc->fSettings.min_cluster_freq = minimum;
        f.AddWords(QStringLiteral("a b c [x] d e"));
        f.AddWords(QStringLiteral("b c q [x] d r"));
        EXPECT_EQ(f.doc->ComputeClusters(true), rows > 0) << minimum;
        EXPECT_EQ(f.doc->ClusterList().Count(), rows) << minimum;
        EXPECT_EQ(f.doc->max_clusters_found, 2) << minimum;
    }
}

TEST(ComputeClusters, SequencesSpeltAlikeAreOneClusterBeforeTheMinimumIsApplied)
{
    // A hit of two words makes ("new york", "city") and ("new", "york
    // city") one text: seen once each, together they reach the minimum.
    TClusterDoc f(1, 1, 2, 2);
    f.doc->fSettings.min_cluster_freq = 2;
    TLineWords first;
    first.left = {QStringLiteral("a")};
    first.hit = QStringLiteral("new york");
    first.right = {QStringLiteral("city")};
    TLineWords second;
    second.left = {QStringLiteral("new")};
    second.hit = QStringLiteral("york city");
    second.right = {QStringLiteral("b")};
    f.AddLine(LineFromWords(first));
    f.AddLine(LineFromWords(second));
    ASSERT_TRUE(f.doc->ComputeClusters(true));
    // Capitalised: the case is kept only when asked for.
    EXPECT_EQ(f.Clusters(), (TCounts{{QStringLiteral("NEW YORK CITY"), 2}}));
}

TEST(ComputeClusters, WindowOfThreeEachSideFormsEverySequenceWithinIt)
{
    // Window 47 to 53: two-word sequences start at 47 to 52, three-word ones
    // at 47 to 51; "e f" and "d e f" end on 53, "f g" would leave it.
    TClusterDoc f(3, 3, 2, 3);
    f.AddWords(QStringLiteral("w a b c [x] d e f g"));
    f.AddWords(QStringLiteral("z b c [x] d e q"));

    EXPECT_TRUE(f.doc->ComputeClusters(false));
    const TCounts expected = {
        {QStringLiteral("a b"), 1},   {QStringLiteral("z b"), 1},   {QStringLiteral("b c"), 2},
        {QStringLiteral("c x"), 2},   {QStringLiteral("x d"), 2},   {QStringLiteral("d e"), 2},
        {QStringLiteral("e f"), 1},   {QStringLiteral("e q"), 1},   {QStringLiteral("a b c"), 1},
        {QStringLiteral("z b c"), 1}, {QStringLiteral("b c x"), 2}, {QStringLiteral("c x d"), 2},
        {QStringLiteral("x d e"), 2}, {QStringLiteral("d e f"), 1}, {QStringLiteral("d e q"), 1},
    };
    EXPECT_EQ(f.Clusters(), expected);
    EXPECT_EQ(f.doc->max_clusters_found, 2);
    EXPECT_TRUE(f.doc->ClustersComputed());

    // Highest frequency first; every cluster's length counts its words.
    const std::vector<TClusterEntryRec> rows = f.Rows();
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i - 1].frequency, rows[i].frequency);
    for (const TClusterEntryRec &r : rows)
        EXPECT_EQ(r.cluster_length, r.line.count(QLatin1Char(' ')) + 1) << r.line.toStdString();
}

TEST(ComputeClusters, AWindowOfFiveEachSideReachesAsFarRightAsLeft)
{
    TClusterDoc f(5, 5, 3, 3);
    f.AddWords(QStringLiteral("l6 l5 l4 l3 l2 l1 [x] r1 r2 r3 r4 r5 r6"));
    f.doc->ComputeClusters(false);
    const TCounts clusters = f.Clusters();
    // Nine three-word sequences lie within 45 to 55.
    EXPECT_EQ(clusters.size(), 9u);
    EXPECT_EQ(clusters.count(QStringLiteral("l5 l4 l3")), 1u);
    EXPECT_EQ(clusters.count(QStringLiteral("r3 r4 r5")), 1u);
    EXPECT_EQ(clusters.count(QStringLiteral("l6 l5 l4")), 0u);
    EXPECT_EQ(clusters.count(QStringLiteral("r4 r5 r6")), 0u);
}

TEST(ComputeClusters, ASearchWordOfTwoWordsLengthensEveryCluster)
{
    TClusterDoc f(0, 3, 2, 2);
    SetWideText(f.doc->fSettings.search_word, QStringLiteral("big cat"));
    f.AddWords(QStringLiteral("the [big_cat] sat down"));
    f.doc->ComputeClusters(true);
    const std::vector<TClusterEntryRec> rows = f.Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const TClusterEntryRec &r : rows)
        EXPECT_EQ(r.cluster_length, 3) << r.line.toStdString();
}

// A search word may hold a space: "a b c" is then one text whether it is
// cut "a" + "b c" (the hit) or "a" + "b" + "c", and is counted once with
// both meetings, in one pass and in two.
TEST(ComputeClusters, ATextCutIntoWordsDifferentlyIsOneCluster)
{
    for (const uint16_t minimum : {1, 2}) {
        TClusterDoc f(3, 0, 2, 3);
        f.doc->fSettings.min_cluster_freq = minimum;
        TLineWords spaced;
        spaced.left = {QStringLiteral("q"), QStringLiteral("a")};
        spaced.hit = QStringLiteral("b c");
        f.AddLine(LineFromWords(spaced));
        f.AddWords(QStringLiteral("a b c [x]"));
        f.doc->ComputeClusters(false);
        const TCounts clusters = f.Clusters();
        EXPECT_EQ(clusters.at(QStringLiteral("a b c")), 2) << minimum;
        EXPECT_EQ(clusters.count(QStringLiteral("q a b c")), minimum == 1 ? 1u : 0u) << minimum;
        EXPECT_EQ(f.Rows().size(), minimum == 1 ? 7u : 1u) << minimum;
    }
}

TEST(ComputeClusters, BoundariesEndClustersButNeverStandInsideThem)
{
    // Positions 48 a, 49 b, 50 x, 51 d, 52 e; the boundary is carried by b.
    struct Case {
        uint8_t stopAt;
        uint8_t barrier;
        bool bxFormed;
    };
    const Case cases[] = {
        {2, 2, false},  // a sentence boundary at sentence level
        {2, 3, false},  // a stronger one
        {2, 1, true},   // a weaker one does not stop
        {3, 2, true},
        {0, 1, false},  // with no level set any boundary ends a cluster
    };
    for (const Case &c : cases) {
        TClusterDoc f(2, 3, 2, 2, c.stopAt);
        TLineWords words = WordsOf(QStringLiteral("a b [x] d e"));
        words.barriers[49] = c.barrier;
        TConcordEntryRec line = LineFromWords(words);
        f.AddLine(line);
        f.doc->ComputeClusters(false);
        TCounts expected = {{QStringLiteral("a b"), 1}, {QStringLiteral("x d"), 1}, {QStringLiteral("d e"), 1}};
        if (c.bxFormed)
            expected[QStringLiteral("b x")] = 1;
        EXPECT_EQ(f.Clusters(), expected) << "stop at " << int(c.stopAt) << ", boundary " << int(c.barrier);
        EXPECT_EQ(f.doc->fSettings.collocate_stop_at, c.stopAt);
    }
}

TEST(ComputeClusters, CaseVariantsAreOneClusterUnlessTheCaseIsKept)
{
    for (bool keepCase : {false, true}) {
        TClusterDoc f(0, 3, 2, 2, 0, keepCase);
        f.AddWords(QStringLiteral("[The] cat ran"));
        f.AddWords(QStringLiteral("[the] Cat ran"));
        f.doc->ComputeClusters(false);
        const TCounts expected = keepCase ? TCounts{{QStringLiteral("The cat"), 1},
                                                    {QStringLiteral("the Cat"), 1},
                                                    {QStringLiteral("cat ran"), 1},
                                                    {QStringLiteral("Cat ran"), 1}}
                                          : TCounts{{QStringLiteral("THE CAT"), 2}, {QStringLiteral("CAT RAN"), 2}};
        EXPECT_EQ(f.Clusters(), expected) << "keep case " << keepCase;
    }
}

// Folded clusters are the words of the capitalised line, even where a
// capital is a letter of another kind (U+0345, a mark, becomes the letter
// U+0399 and so ends the word it follows), lies outside Latin-1, follows
// the language (a Turkish dotted capital I) or stands for a surrogate pair.
// Lines of plain ASCII go through the same computation alongside.
TEST(ComputeClusters, FoldedClustersAreTheWordsOfTheCapitalisedLine)
{
    struct Case {
        const char *what;
        uint32_t lcid;
        QString spaced;
        QString folded;
    };
    const Case cases[] = {
        {"a mark whose capital is a letter", 1033, QStringLiteral("[x] ab\u0345 cd"),
         QStringLiteral("AB\u0399 CD")},
        {"a capital outside Latin-1", 1033, QStringLiteral("[x] \u00b5m cd"), QStringLiteral("\u039cM CD")},
        {"a Turkish dotted capital", 1055, QStringLiteral("[x] bir iki"), QStringLiteral("B\u0130R \u0130K\u0130")},
        {"a surrogate pair", 1033, QStringLiteral("[x] \U00010428b cd"), QStringLiteral("\U00010400B CD")},
    };
    for (const Case &c : cases) {
        TClusterDoc f(0, 2, 2, 2, 0, false);
        f.doc->TextSettings.lang_details.LCID = int32_t(c.lcid);
        f.AddWords(QStringLiteral("[x] word cd"));
        f.AddWords(c.spaced);
        f.AddWords(QStringLiteral("[x] word cd"));
        f.doc->ComputeClusters(false);
        EXPECT_EQ(f.Clusters(), (TCounts{{QStringLiteral("X WORD"), 2},
                                         {QStringLiteral("WORD CD"), 2},
                                         {c.folded.section(QLatin1Char(' '), 0, 0).prepend(QStringLiteral("X ")), 1},
                                         {c.folded, 1}}))
            << c.what;
    }
}

TEST(ComputeClusters, RelatedClustersListEachOtherWithTheirFrequencies)
{
    TClusterDoc f(0, 3, 2, 3);
    for (int i = 0; i < 3; ++i)
        f.AddWords(QStringLiteral("[the] cat sat down"));
    for (int i = 0; i < 2; ++i)
        f.AddWords(QStringLiteral("[the] cat ran off"));
    f.doc->ComputeClusters(false);
    std::map<QString, QString> related;
    for (const TClusterEntryRec &r : f.Rows())
        related[r.line] = r.related_line;
    EXPECT_EQ(related[QStringLiteral("the cat sat")], QStringLiteral("the cat (5),cat sat (3)"));
    EXPECT_EQ(related[QStringLiteral("the cat")], QStringLiteral("the cat sat (3),the cat ran (2)"));
    // The window's last word ends "cat ran off" and "sat down".
    EXPECT_EQ(related[QStringLiteral("cat ran")], QStringLiteral("cat ran off (2),the cat ran (2)"));
    EXPECT_EQ(related[QStringLiteral("sat down")], QStringLiteral("cat sat down (3)"));
    EXPECT_EQ(f.Rows().front().line, QStringLiteral("the cat"));
}

TEST(RelateClusters, OnlyRunsOfWholeWordsRelateAndNoItemIsListedTwice)
{
    struct Case {
        const char *name;
        std::vector<TClusterEntryRec> in;
        std::vector<QString> related;
    };
    const std::vector<Case> cases = {
        {"part of a word", {Cluster("he is", 2, 2), Cluster("she is here", 1, 3)}, {"", ""}},
        {"one inside two",
         {Cluster("the", 4, 1), Cluster("what the", 3, 2), Cluster("at the", 3, 2)},
         {"what the (3),at the (3)", "the (4)", "the (4)"}},
        {"at either end", {Cluster("cat", 2, 1), Cluster("cat nap", 1, 2), Cluster("a cat", 1, 2)},
         {"cat nap (1),a cat (1)", "cat (2)", "cat (2)"}},
        {"listed already", {Cluster("a b", 2, 2, "a b c (1)"), Cluster("a b c", 1, 3)}, {"a b c (1)", "a b (2)"}},
        {"same length", {Cluster("a b", 2, 2), Cluster("a b", 1, 2)}, {"", ""}},
    };
    for (const Case &c : cases) {
        std::vector<TClusterEntryRec> kept = c.in;
        RelateClusters(kept, 1, 3);
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept[i].related_line, c.related[i]) << c.name << ", cluster " << i;
    }
}

// Clusters of one to four words over a vocabulary of five, so that many
// hold others (twice over, too, as "a b a" holds "a"), related as a walk over
// every pair in list order relates them: each related line the same items in
// the same order.
TEST(RelateClusters, AsEveryPairComparedInListOrder)
{
    QRandomGenerator random(7);
    const QStringList words = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("cc"), QStringLiteral("d"),
                               QStringLiteral("ab")};
    std::vector<TClusterEntryRec> kept;
    for (int i = 0; i < 300; ++i) {
        const int length = 1 + int(random.bounded(4));
        QStringList picked;
        for (int k = 0; k < length; ++k)
            picked << words[int(random.bounded(int(words.size())))];
        kept.push_back({int32_t(1 + random.bounded(9)), length, picked.join(QLatin1Char(' ')), QString()});
    }
    std::vector<TClusterEntryRec> expected = kept;
    const auto add = [](TClusterEntryRec &to, const TClusterEntryRec &other) {
        const QString item = other.line + QStringLiteral(" (") + QString::number(other.frequency) + QLatin1Char(')');
        if (!to.related_line.split(QLatin1Char(',')).contains(item))
            to.related_line += (to.related_line.isEmpty() ? QString() : QStringLiteral(",")) + item;
    };
    for (size_t a = 0; a < expected.size(); ++a)
        for (size_t b = a + 1; b < expected.size(); ++b) {
            TClusterEntryRec &x = expected[a];
            TClusterEntryRec &y = expected[b];
            if (x.cluster_length == y.cluster_length)
                continue;
            TClusterEntryRec &longer = x.cluster_length > y.cluster_length ? x : y;
            TClusterEntryRec &shorter = x.cluster_length > y.cluster_length ? y : x;
            if ((u' ' + longer.line + u' ').contains(u' ' + shorter.line + u' ')) {
                add(longer, shorter);
                add(shorter, longer);
            }
        }
    RelateClusters(kept, 1, 4);
    int related = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].related_line.toStdString(), expected[i].related_line.toStdString()) << i;
        related += kept[i].related_line.isEmpty() ? 0 : 1;
    }
    EXPECT_GT(related, 200);
}

TEST(ComputeClusters, LengthsAndReachesFromAFileAreClipped)
{
    struct Case {
        int16_t reachLeft, reachRight, shortest, longest;
        size_t clusters;
    };
    const Case cases[] = {
        {0x1FF, 1, 1, 1, 4},   // low byte 255 reaches beyond position 0: 48 to 51
        {0, 2, -5, 0, 3},      // lengths below 1 count as 1: 50 to 52
        {0, 2, 3, 2, 0},       // shortest above longest: none
        {0, 2, 1, 1000, 6},    // longest clipped to the window: 50 to 52, "x d", "d e" and "x d e"
    };
    for (const Case &c : cases) {
        TClusterDoc f(c.reachLeft, c.reachRight, c.shortest, c.longest);
        f.AddWords(QStringLiteral("a b [x] d e"));
        f.doc->ComputeClusters(false);
        EXPECT_EQ(f.Rows().size(), c.clusters) << c.reachLeft << " " << c.reachRight << " " << c.shortest << " "
                                               << c.longest;
        EXPECT_TRUE(f.doc->ClustersComputed());
    }
}

TEST(ComputeClusters, EmptyConcordanceOrStopFlagTwoGiveAnEmptyListAndTheFlag)
{
    TClusterDoc empty(3, 3, 2, 3);
    EXPECT_FALSE(empty.doc->ComputeClusters(false));
    EXPECT_TRUE(empty.doc->ClustersComputed());

    for (int flag : {1, 2}) {
        TClusterDoc f(3, 3, 2, 2);
        f.AddWords(QStringLiteral("a b [x] d e"));
        ProcessRunContext().panic_mode = flag;
        const bool rows = f.doc->ComputeClusters(false);
        ProcessRunContext().panic_mode = 0;
        EXPECT_EQ(rows, flag == 1) << "stop flag " << flag;
        EXPECT_TRUE(f.doc->ClustersComputed());
    }
}

TEST(ComputeClusters, DeletedAndEmptyLinesAreNotCounted)
{
    TClusterDoc f(0, 3, 2, 2);
    f.AddWords(QStringLiteral("[a] b"));
    f.lines().SetEntryDeleted(f.AddWords(QStringLiteral("[a] b")), true);
    f.AddLine(EmptyLine(QString(), 0));
    // Positions that point outside the line give no word.
    TConcordEntryRec outside = LineFromWords(WordsOf(QStringLiteral("[a] b")));
    outside.fixed_sort_positions[size_t(51 - FirstFixedSpan)] = Pos(40, 3);
    f.AddLine(outside);
    f.doc->ComputeClusters(false);
    EXPECT_EQ(f.Clusters(), (TCounts{{QStringLiteral("a b"), 1}}));
}

namespace {

struct TPatternDoc : TComputeDoc {
    explicit TPatternDoc(bool keepCase = true)
    {
        doc->fSettings.keep_case = keepCase ? 1 : 0;
        doc->fSettings.pattern_min_frequency = 1;
        doc->fSettings.pattern_min_length = 0;
    }
    TPatternEntryRec Row(int32_t r) const { return doc->PatternsList().PatternData(r); }
};

int Col(int span) { return span - FirstPatternCode; }

}  // namespace

TEST(ComputePatterns, EachPositionRanksItsWordsAndShortColumnsLeaveRowsEmpty)
{
    TPatternDoc f;
    f.AddWords(QStringLiteral("far p q [x] r"));
    f.AddWords(QStringLiteral("p s [x] r"));
    f.AddWords(QStringLiteral("t q [x] u r s t u v w"));
    ASSERT_TRUE(f.doc->ComputePatterns());
    ASSERT_EQ(f.doc->PatternsList().Count(), 2);

    const TPatternEntryRec top = f.Row(0);
    const TPatternEntryRec next = f.Row(1);
    struct Expect {
        int span;
        const char *word0;
        int32_t freq0;
        const char *word1;
        int32_t freq1;
    };
    const Expect expected[] = {
        {47, "far", 1, nullptr, 0}, {48, "p", 2, "t", 1}, {49, "q", 2, "s", 1}, {50, "x", 3, nullptr, 0},
        {51, "r", 2, "u", 1},       {55, "u", 1, nullptr, 0}, {45, nullptr, 0, nullptr, 0},
    };
    for (const Expect &e : expected) {
        const int k = Col(e.span);
        EXPECT_EQ(top.ws[k], e.word0 ? QString::fromLatin1(e.word0) : QString()) << e.span;
        EXPECT_EQ(top.freqs[k], e.freq0) << e.span;
        EXPECT_EQ(next.ws[k], e.word1 ? QString::fromLatin1(e.word1) : QString()) << e.span;
        EXPECT_EQ(next.ws[k].isNull(), e.word1 == nullptr) << e.span;
        EXPECT_EQ(next.freqs[k], e.freq1) << e.span;
    }
    EXPECT_TRUE(f.doc->PatternsComputed());
}

TEST(ComputePatterns, CaseFoldsUnlessKeptAndThresholdsFilter)
{
    TPatternDoc folded(false);
    folded.AddWords(QStringLiteral("[The] x"));
    folded.AddWords(QStringLiteral("[the] x"));
    ASSERT_TRUE(folded.doc->ComputePatterns());
    EXPECT_EQ(folded.Row(0).ws[Col(50)], QStringLiteral("THE"));
    EXPECT_EQ(folded.Row(0).freqs[Col(50)], 2);

    TPatternDoc filtered;
    filtered.doc->fSettings.pattern_min_frequency = 2;
    filtered.AddWords(QStringLiteral("[the] x"));
    filtered.AddWords(QStringLiteral("[the] y"));
    ASSERT_TRUE(filtered.doc->ComputePatterns());
    ASSERT_EQ(filtered.doc->PatternsList().Count(), 1);
    EXPECT_EQ(filtered.Row(0).ws[Col(51)], QString());
    EXPECT_EQ(filtered.Row(0).freqs[Col(50)], 2);
}

TEST(ComputePatterns, EmptyConcordanceReturnsFalseWithTheFlagUnset)
{
    TPatternDoc f;
    EXPECT_FALSE(f.doc->ComputePatterns());
    EXPECT_FALSE(f.doc->PatternsComputed());

    for (int flag : {1, 2}) {
        TPatternDoc g;
        g.AddWords(QStringLiteral("[a] b"));
        ProcessRunContext().panic_mode = flag;
        const bool rows = g.doc->ComputePatterns();
        ProcessRunContext().panic_mode = 0;
        EXPECT_EQ(rows, flag == 1) << "stop flag " << flag;
        EXPECT_TRUE(g.doc->PatternsComputed());
    }
}

TEST(ComputeClusters, EightBitLinesGiveTheSameClustersAndPatterns)
{
    TClusterDoc f(0, 3, 2, 2, 0, false);
    f.lines().SetUnicode(false);
    for (const char *spaced : {"[caf\xe9] cr\xe8me br\xfbl\xe9", "[caf\xe9] cr\xe8me"}) {
        TConcordEntryRec d = LineFromWords(WordsOf(QString::fromLatin1(spaced)));
        d.conc_line = TStoredWord::Ansi(d.conc_line.WideText().toLatin1());
        f.lines().Add(LineOf(&f.lines(), d, false));
    }
    f.doc->ComputeClusters(false);
    EXPECT_FALSE(f.doc->ClusterList().OperatingInUnicode());
    EXPECT_EQ(f.Clusters(), (TCounts{{QStringLiteral("CAF\u00c9 CR\u00c8ME"), 2},
                                     {QStringLiteral("CR\u00c8ME BR\u00dbL\u00c9"), 1}}));

    f.doc->fSettings.pattern_min_frequency = 1;
    ASSERT_TRUE(f.doc->ComputePatterns());
    EXPECT_EQ(f.doc->PatternsList().PatternData(0).ws[51 - FirstPatternCode], QStringLiteral("CR\u00c8ME"));
}

// Rows of equal frequency keep the order of their texts' code units: a
// surrogate pair before a character above it in the same plane, a text
// before the longer ones it begins, texts parting only after their eighth or sixteenth unit in order. Checked
// against the same texts sorted by the standard library.
TEST(ComputeClusters, RowsOfEqualFrequencyFollowTheirTextsCodeUnits)
{
    const QString twenty(20, QLatin1Char('b'));
    const std::vector<QString> words = {
        QStringLiteral("zed"),        QString::fromUtf16(u"\uFF41b"), QString::fromUtf16(u"\U0001D41Ab"),
        QStringLiteral("aaaaaaaaa2"), QStringLiteral("aaaaaaaaa1"),   QStringLiteral("aaaaaaaa"),
        QStringLiteral("Zed"),        QStringLiteral("aaaaaaaaa1"),   QString::fromUtf16(u"\u00E9t\u00E9"),
        twenty + QLatin1Char('2'),    twenty,                         twenty + QLatin1Char('1'),
    };
    // The words left of the hit, then right of it: the clusters end on the
    // word as well as begin with it.
    for (const bool wordFirst : {true, false}) {
        TClusterDoc f(wordFirst ? 1 : 0, wordFirst ? 0 : 1, 2, 2);
        std::map<std::u16string, int32_t> recount;
        for (const QString &w : words) {
            f.AddWords(wordFirst ? w + QStringLiteral(" [x]") : QStringLiteral("[x] ") + w);
            ++recount[(wordFirst ? w + QStringLiteral(" x") : QStringLiteral("x ") + w).toStdU16String()];
        }
        ASSERT_TRUE(f.doc->ComputeClusters(false));
        std::vector<std::pair<int32_t, std::u16string>> expected;
        for (const auto &[text, frequency] : recount)
            expected.emplace_back(-frequency, text);
        std::sort(expected.begin(), expected.end());
        const std::vector<TClusterEntryRec> rows = f.Rows();
        ASSERT_EQ(rows.size(), expected.size()) << wordFirst;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].line.toStdU16String(), expected[i].second) << i << " " << wordFirst;
            EXPECT_EQ(rows[i].frequency, -expected[i].first) << i << " " << wordFirst;
        }
    }
}

// Many lines of words that begin one another ("a", "ab", "abc" ...; odd
// and even numbers of code units), counted one cluster length at a time,
// every cluster kept, then only those seen twice, then only those seen more
// often than any: rows, their order (most frequent first, then by code
// units), lengths and the highest frequency seen equal a recount of the
// same lines, whether the words of every line are kept between the two
// passes of a minimum above one, of one line only (the others read from
// the lines again), or of some, and whether the tally of the first pass
// has room for every hash, far too few slots (hashes share them, most of
// them from their own on taken) or so many that its hashes are tallied in
// several buckets, each a stretch of its slots. More distinct clusters than
// the counting table starts with. Every third line holds a word of units
// above 255 among words of units below, so lines of both kinds, of odd and
// even numbers of units, follow one another between the two passes.
TEST(ComputeClusters, ManyLinesGiveTheClustersOfARecount)
{
    const QString letters = QStringLiteral("abcd\u00e9fgabcd\u00e9fg");
    const QStringList wider = {QStringLiteral("\u0436"), QStringLiteral("g\u4e2d"), QStringLiteral("\U00020000")};
    std::vector<std::vector<QString>> lines;
    QRandomGenerator random(74);
    for (int i = 0; i < 700; ++i) {
        std::vector<QString> words;
        for (int k = 0; k < 7; ++k)
            words.push_back(k == 3 ? QStringLiteral("x")
                                   : letters.mid(qsizetype(random.bounded(7)), 1 + qsizetype(random.bounded(7))));
        if (i % 3 == 1)
            words[5] = wider[qsizetype(random.bounded(int(wider.size())))];
        lines.push_back(words);
    }
    struct TCase {
        int16_t length;
        uint16_t minimum;
        std::optional<size_t> keptUnits;
        std::optional<size_t> tallySlots;
    };
    constexpr std::nullopt_t All = std::nullopt;
    for (const auto &[length, minimum, bound, tallySlots] : std::vector<TCase>{
             {2, 1, All, All},  {2, 2, All, All},   {3, 1, All, All},     {3, 2, All, All},
             {2, 2, 0, All},    {3, 2, 0, All},     {2, 1000, 0, All},    {3, 1000, 0, All},
             {2, 2, 500, All},  {3, 2, 2000, All},  {2, 3, 2000, All},    {3, 1000, 2000, All},
             {2, 2, All, 1},    {3, 2, All, 16},    {2, 3, 500, 256},     {3, 2, All, 1024},
             {2, 1000, All, 16}, {2, 2, All, 1 << 19}, {3, 2, 2000, 1 << 19}, {2, 3, All, 1 << 20}}) {
        const TTwoPassScope scope(bound, tallySlots);
        TClusterDoc f(3, 3, length, length);
        f.doc->fSettings.min_cluster_freq = minimum;
        std::map<std::u16string, int32_t> recount;
        for (const std::vector<QString> &words : lines) {
            QStringList spaced;
            for (size_t k = 0; k < words.size(); ++k)
                spaced << (k == 3 ? QStringLiteral("[x]") : words[k]);
            f.AddWords(spaced.join(QLatin1Char(' ')));
            for (size_t p = 0; p + size_t(length) <= words.size(); ++p) {
                QStringList cluster;
                for (size_t k = p; k < p + size_t(length); ++k)
                    cluster << words[k];
                ++recount[cluster.join(QLatin1Char(' ')).toStdU16String()];
            }
        }
        EXPECT_EQ(f.doc->ComputeClusters(false), minimum < 1000);
        std::vector<std::pair<int32_t, std::u16string>> expected;
        int32_t highest = 0;
        for (const auto &[text, frequency] : recount) {
            highest = std::max(highest, frequency);
            if (frequency >= minimum)
                expected.emplace_back(-frequency, text);
        }
        std::sort(expected.begin(), expected.end());
        ASSERT_GT(recount.size(), 1024u) << length;
        const std::vector<TClusterEntryRec> rows = f.Rows();
        ASSERT_EQ(rows.size(), expected.size()) << length << " " << minimum << " " << bound.value_or(SIZE_MAX) << " "
                                              << tallySlots.value_or(SIZE_MAX);
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].line.toStdU16String(), expected[i].second) << i;
            EXPECT_EQ(rows[i].frequency, -expected[i].first) << i;
            EXPECT_EQ(rows[i].cluster_length, length) << i;
        }
        EXPECT_EQ(f.doc->max_clusters_found, highest);
    }
}

// Rows made together in one block of entries can go one at a time: those
// left keep their data, and a new computation, which clears the list,
// lists the same rows again.
TEST(ComputeClusters, RowsRemovedOneByOneLeaveTheOthersWhole)
{
    TClusterDoc f(2, 2, 2, 3);
    f.AddWords(QStringLiteral("a b c [x] d e"));
    f.AddWords(QStringLiteral("b c q [x] d r"));
    f.AddWords(QStringLiteral("s b c [x] d e"));
    ASSERT_TRUE(f.doc->ComputeClusters(true));
    const std::vector<TClusterEntryRec> computed = f.Rows();
    ASSERT_GE(computed.size(), 4u);
    const auto same = [](const TClusterEntryRec &a, const TClusterEntryRec &b) {
        return a.line == b.line && a.frequency == b.frequency && a.cluster_length == b.cluster_length &&
               a.related_line == b.related_line;
    };
    std::vector<TClusterEntryRec> left = computed;
    for (const size_t row : {left.size() - 1, size_t(0), left.size() / 2}) {
        f.doc->ClusterList().Remove(int32_t(row));
        left.erase(left.begin() + std::ptrdiff_t(row));
        const std::vector<TClusterEntryRec> rows = f.Rows();
        ASSERT_EQ(rows.size(), left.size());
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), left.begin(), same)) << row;
    }
    ASSERT_TRUE(f.doc->ComputeClusters(true));
    const std::vector<TClusterEntryRec> again = f.Rows();
    ASSERT_EQ(again.size(), computed.size());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), computed.begin(), same));
}

// The rows' texts share blocks of code units, whether every counted text is
// kept or only a few: each still reads as a text of its own, ends in a
// zero, and one changed where it lies leaves every other row's text as it
// was, as do the rows going with a new computation's clear.
TEST(ComputeClusters, RowTextsSharingABlockStayTextsOfTheirOwn)
{
    for (const uint16_t minimum : {uint16_t(1), uint16_t(3)}) {
        SCOPED_TRACE(minimum);
        TClusterDoc f(3, 3, 2, 3);
        f.doc->fSettings.min_cluster_freq = minimum;
        QRandomGenerator random(minimum);
        for (int i = 0; i < 300; ++i) {
            QStringList words;
            for (int k = 0; k < 7; ++k)
                words << (k == 3 ? QStringLiteral("[x]") : QString(QChar(u'a' + random.bounded(5))).repeated(1 + random.bounded(3)));
            f.AddWords(words.join(QLatin1Char(' ')));
        }
        ASSERT_TRUE(f.doc->ComputeClusters(true));
        const std::vector<TClusterEntryRec> computed = f.Rows();
        ASSERT_GE(computed.size(), 8u);
        TConcordanceClusterList &list = f.doc->ClusterList();
        for (int32_t i = 0; i < list.Count(); ++i) {
            auto *e = dynamic_cast<TConcordanceClusterEntry *>(list.GetEntry(i));
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->data.line.utf16()[e->data.line.size()], u'\0') << i;
        }
        std::vector<TClusterEntryRec> expected = computed;
        for (const int32_t row : {int32_t(0), int32_t(computed.size() / 2)}) {
            auto *e = dynamic_cast<TConcordanceClusterEntry *>(list.GetEntry(row));
            ASSERT_NE(e, nullptr);
            e->data.line.append(QStringLiteral("-changed-past-its-end"));
            e->data.line[0] = QLatin1Char('#');
            expected[size_t(row)].line = e->data.line;
            const std::vector<TClusterEntryRec> rows = f.Rows();
            ASSERT_EQ(rows.size(), expected.size());
            for (size_t i = 0; i < rows.size(); ++i)
                ASSERT_EQ(rows[i].line, expected[i].line) << row << " " << i;
        }
        const QString kept = computed.back().line;
        ASSERT_TRUE(f.doc->ComputeClusters(true));
        EXPECT_EQ(f.Rows().size(), computed.size());
        EXPECT_EQ(kept, computed.back().line);
        EXPECT_EQ(f.Rows().back().line, kept);
    }
}
