/*
 * Loads word lists from scratch files and checks what the lookups, walkers and load reports then
 * give. Lists are held per tool and kind outside the fixture: a test writes bytes to a file, loads
 * them under kTool, and reads them back through PairsOf, WordsOf or FoundInTheList. A successful
 * load replaces the list of that tool and kind, while a failed or cancelled one leaves it alone.
 * As the lists outlive a test body, the fixture clears them after each test.
 */
#include "outside/lemmatiser.h"
#include "address_space.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

constexpr int32_t kTool = 3;
constexpr int32_t kEnglish = 1033;
constexpr int32_t kTurkish = 1055;

// The testsupport helper is given the opposite flag, as its parameter asks for little-endian. The
// mark is built with an explicit length and put in front of the encoded text only when wanted.
QByteArray Utf16(const QString &text, bool bigEndian, bool withMark)
{
    const QByteArray mark = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    return (withMark ? mark : QByteArray()) + testsupport::Utf16(text, !bigEndian);
}

QList<TLemmaPair> PairsOf(int32_t tool)
{
    QList<TLemmaPair> pairs;
    TraverseLemmasDoing(
        tool, [&](void *, const TLemmaPair &pair, bool, int32_t, int32_t) { pairs.append(pair); }, nullptr);
    return pairs;
}

// Only StopListKind reaches the stop list; any other kind walks the match list, so lemma lists
// must be read with PairsOf instead.
QStringList WordsOf(int32_t tool, int32_t kind)
{
    QStringList words;
    const TListWordProc collect = [&](void *, const QString &w, bool, int32_t, int32_t) { words.append(w); };
    if (kind == StopListKind)
        TraverseStopsDoing(tool, collect, nullptr);
    else
        TraverseMatchesDoing(tool, collect, nullptr);
    return words;
}

class Lemmatiser : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Clears kTool + 1 too, since some tests ask about that tool. Without this a list loaded
        // in one test would still be found in the next.
        for (int32_t kind = 0; kind <= 3; ++kind)
            for (int32_t tool : {kTool, kTool + 1})
                ClearOne(tool, kind);
    }
    // The counter gives each call a new file name, so a test can hold several files at once
    // without one overwriting another.
    QString write(const QByteArray &bytes) { return dir.write(QStringLiteral("list%1.txt").arg(++files), bytes); }
    uint16_t load(int32_t kind, const QByteArray &bytes, int32_t lcid = kEnglish)
    {
        return LoadedOne(kTool, write(bytes), kind, nullptr, nullptr, lcid, 0, 0);
    }

    testsupport::ScratchDir dir;
    int files = 0;
};

}  // namespace

TEST_F(Lemmatiser, ReadsEveryEncodingTheSame)
{
    const QString text = QStringLiteral("# forms of \u00eatre\r\n\u00eatre -> suis, es, \u00e9tait\r\ngo -> went\r\n");
    QByteArray cp1252 = text.toLatin1();  // these characters are the same in windows-1252
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *encoding;
    };
    const QList<Case> cases = {
        {"UTF-16LE with mark", Utf16(text, false, true), "UTF-16LE"},
        {"UTF-16BE with mark", Utf16(text, true, true), "UTF-16BE"},
        {"UTF-16LE without mark", Utf16(text, false, false), "UTF-16LE"},
        {"UTF-8 with signature", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), "UTF-8"},
        {"UTF-8", text.toUtf8(), "UTF-8"},
        {"windows-1252", cp1252, "windows-1252"},
    };
    // A pair holds the form first and its head second, the reverse of the order in the file, and
    // the pairs keep the file's order.
    const QList<TLemmaPair> expected = {{QStringLiteral("suis"), QStringLiteral("\u00eatre")},
                                        {QStringLiteral("es"), QStringLiteral("\u00eatre")},
                                        {QStringLiteral("\u00e9tait"), QStringLiteral("\u00eatre")},
                                        {QStringLiteral("went"), QStringLiteral("go")}};
    for (const Case &c : cases) {
        ASSERT_EQ(load(LemmaListKind, c.bytes), 1) << c.what;
        EXPECT_EQ(PairsOf(kTool), expected) << c.what;
        const TLemmaLoadReport report = LemmaListLoadReport(kTool, LemmaListKind);
        EXPECT_EQ(report.encoding, QString::fromLatin1(c.encoding)) << c.what;
        EXPECT_EQ(report.comments, 1) << c.what;
        // Entries count forms, not lines: three for the first head and one for "go" make 4.
        EXPECT_EQ(report.entries, 4) << c.what;
    }
}

TEST_F(Lemmatiser, SkippedLinesAreCounted)
{
    QByteArray file;
    file += "# a comment\n";
    file += "   \n";
    file += "\n";
    file += "be -> is, was, were\r";                       // a lone CR ends a line too
    file += "no arrow here\n";                              // malformed
    file += " -> orphan\n";                                 // no head: malformed
    file += "empty ->  , ,\n";                              // no forms: malformed
    // The head and arrow add 8 characters to the 1000, which puts the whole line at 1008. The line
    // is counted as too long and gives no entry.
    file += "long -> " + QByteArray(1000, 'x') + "\n";      // over the limit
    file += "  run  ->  ran ,  running  \n";
    // No space follows the "#", so this is an ordinary entry whose head keeps the "#".
    file += "#not a comment -> really\n";
    file += "last -> one";                                  // no line end at the end
    ASSERT_EQ(load(LemmaListKind, file), 1);
    const TLemmaLoadReport report = LemmaListLoadReport(kTool, LemmaListKind);
    // The counts add up: 1 comment, 2 blank, 3 malformed, 1 too long and 4 good lines make 11. The
    // good lines give 3, 2, 1 and 1 forms, hence 7 entries.
    EXPECT_EQ(report.lines, 11);
    EXPECT_EQ(report.comments, 1);
    EXPECT_EQ(report.blank, 2);
    EXPECT_EQ(report.malformed, 3);
    EXPECT_EQ(report.tooLong, 1);
    EXPECT_EQ(report.entries, 7);
    const QList<TLemmaPair> expected = {
        {QStringLiteral("is"), QStringLiteral("be")},       {QStringLiteral("was"), QStringLiteral("be")},
        {QStringLiteral("were"), QStringLiteral("be")},     {QStringLiteral("ran"), QStringLiteral("run")},
        {QStringLiteral("running"), QStringLiteral("run")}, {QStringLiteral("really"), QStringLiteral("#not a comment")},
        {QStringLiteral("one"), QStringLiteral("last")},
    };
    EXPECT_EQ(PairsOf(kTool), expected);
}

// A list of a few bytes is read with a buffer of its size: held to 32 MiB
// more address space, the load still succeeds (the 64 MiB limit is no
// reservation).
TEST_F(Lemmatiser, ASmallListIsReadWithoutReservingTheSizeLimit)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    const QString list = write("am\nbe\n");
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(32LL << 20, [&] {
        return LoadedOne(kTool, list, StopListKind, nullptr, nullptr, kEnglish, 0, 0) == 1;
    }));
}

TEST_F(Lemmatiser, LineOfExactlyTheLimitIsKept)
{
    // These two words stand on either side of the limit: 1000 characters are kept, 1001 are
    // dropped and counted.
    const QByteArray word1000(1000, 'a');
    const QByteArray word1001(1001, 'b');
    ASSERT_EQ(load(StopListKind, word1000 + "\n" + word1001 + "\n"), 1);
    EXPECT_EQ(WordsOf(kTool, StopListKind), QStringList{QString::fromLatin1(word1000)});
    EXPECT_EQ(LemmaListLoadReport(kTool, StopListKind).tooLong, 1);
}

TEST_F(Lemmatiser, LooksUpWordsWithoutRegardToCase)
{
    ASSERT_EQ(load(LemmaListKind, "Be -> is, WAS\ngo -> went\n"), 1);
    ASSERT_EQ(load(StopListKind, "the\nOF\n"), 1);
    struct Case {
        QString word;
        int32_t kind;
        bool found;
        QString head;
    };
    const QList<Case> cases = {
        {QStringLiteral("was"), LemmaListKind, true, QStringLiteral("Be")},
        {QStringLiteral("IS"), LemmaListKind, true, QStringLiteral("Be")},
        {QStringLiteral("be"), LemmaListKind, true, QStringLiteral("Be")},  // a head is found as itself
        {QStringLiteral("gone"), LemmaListKind, false, QString()},
        {QStringLiteral("The"), StopListKind, true, QStringLiteral("the")},
        {QStringLiteral("of"), StopListKind, true, QStringLiteral("OF")},
        {QStringLiteral("was"), StopListKind, false, QString()},
        {QString(), StopListKind, false, QString()},
        {QStringLiteral("the"), MatchListKind, false, QString()},  // not loaded
    };
    for (const Case &c : cases) {
        // The head is compared only when the word is found; what it holds after a miss is left
        // open here.
        QString head = QStringLiteral("untouched");
        EXPECT_EQ(FoundInTheList(kTool, c.word, true, c.kind, &head), c.found) << c.word.toStdString();
        if (c.found)
            EXPECT_EQ(head, c.head) << c.word.toStdString();
    }
    // The same lookup with the word given as eight-bit text and the flag set to false.
    EXPECT_TRUE(FoundInTheList(kTool, QByteArray("THE"), false, StopListKind));
    // Lists are per tool.
    EXPECT_FALSE(FoundInTheList(kTool + 1, QStringLiteral("the"), true, StopListKind));
}

TEST_F(Lemmatiser, TurkishListsFoldDottedAndDotlessI)
{
    // The language given at load time decides the folding. In Turkish the dotted capital U+0130
    // pairs with "i", so it matches "bir", while a plain "I" pairs with the dotless letter and
    // does not.
    ASSERT_EQ(load(StopListKind, "bir\n", kTurkish), 1);
    EXPECT_TRUE(FoundInTheList(kTool, QStringLiteral("B\u0130R"), true, StopListKind));
    EXPECT_FALSE(FoundInTheList(kTool, QStringLiteral("BIR"), true, StopListKind));
}

TEST_F(Lemmatiser, WalkersGivePositionsTotalAndTheList)
{
    ASSERT_EQ(load(StopListKind, "a\nb\nc\n"), 1);
    ASSERT_EQ(load(MatchListKind, "*ing\n#\n#1\n"), 1);  // "#" alone is a comment, "#1" is not
    // Only the address matters: the pointer handed to the walker must come back as the callback's
    // first argument.
    int marker = 0;
    QList<QPair<int32_t, int32_t>> positions;
    TraverseStopsDoing(
        kTool,
        [&](void *list, const QString &, bool unicode, int32_t position, int32_t total) {
            EXPECT_EQ(list, &marker);
            EXPECT_TRUE(unicode);
            positions.append({position, total});
        },
        &marker);
    // Positions start at 1, so the last one equals the total.
    EXPECT_EQ(positions, (QList<QPair<int32_t, int32_t>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(WordsOf(kTool, MatchListKind), (QStringList{QStringLiteral("*ing"), QStringLiteral("#1")}));
    // Nothing loaded, nothing called.
    EXPECT_TRUE(PairsOf(kTool).isEmpty());
    EXPECT_TRUE(WordsOf(kTool + 1, StopListKind).isEmpty());
}

TEST_F(Lemmatiser, AWalkGoesOnOverTheListItBeganWith)
{
    ASSERT_EQ(load(StopListKind, "a\nb\nc\n"), 1);
    QStringList seen;
    TraverseStopsDoing(
        kTool,
        [&](void *, const QString &w, bool, int32_t, int32_t) {
            seen.append(w);
            // The list is cleared during the first call, yet "b" and "c" must still arrive. The
            // clearing itself takes effect, as the check after the walk shows.
            ClearOne(kTool, StopListKind);
        },
        nullptr);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_FALSE(LemmaListLoaded(kTool, StopListKind));
}

TEST_F(Lemmatiser, FailedLoadsLeaveThePreviousList)
{
    ASSERT_EQ(load(StopListKind, "keep\n"), 1);
    struct Case {
        const char *what;
        QString file;
        int32_t kind;
    };
    // The last two cases name readable files, so the kind alone makes them fail.
    const QList<Case> cases = {
        {"missing file", dir.file(QStringLiteral("nothing.txt")), StopListKind},
        {"empty name", QString(), StopListKind},
        {"a folder", dir.path(), StopListKind},
        {"only comments", write("# nothing\n\n"), StopListKind},
        {"empty file", write(QByteArray()), StopListKind},
        {"kind out of range", write("word\n"), 4},
        {"negative kind", write("word\n"), -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LoadedOne(kTool, c.file, c.kind, nullptr, nullptr, kEnglish), 0) << c.what;
        EXPECT_EQ(WordsOf(kTool, StopListKind), QStringList{QStringLiteral("keep")}) << c.what;
    }
    // The report tells of the failed attempt even though the list still in use came from an
    // earlier, successful load.
    EXPECT_FALSE(LemmaListLoadReport(kTool, StopListKind).error.isEmpty());
    ClearOne(kTool, StopListKind);
    EXPECT_FALSE(FoundInTheList(kTool, QStringLiteral("keep"), true, StopListKind));
    EXPECT_EQ(LemmaListCount(kTool, StopListKind), 0);
}

TEST_F(Lemmatiser, ProgressIsReportedAndALoadCanBeCancelled)
{
    QByteArray big;
    for (int i = 0; i < 1000; ++i)
        big += "word" + QByteArray::number(i) + "\n";
    const QString file = write(big);

    int32_t announced = -1;
    QString message;
    QList<int32_t> progress;
    ASSERT_EQ(LoadedOne(
                  kTool, file, StopListKind,
                  [&](int32_t lines, const QString &m) {
                      announced = lines;
                      message = m;
                  },
                  [&](int32_t read) { progress.append(read); }, kEnglish),
              1);
    EXPECT_EQ(announced, 1000);
    EXPECT_EQ(message, QFileInfo(file).fileName());
    // Progress comes after every 256 lines and once more at the end: 3 times 256 is 768, and the
    // remaining 232 lines bring it to 1000.
    EXPECT_EQ(progress, (QList<int32_t>{256, 512, 768, 1000}));

    ASSERT_EQ(load(MatchListKind, "before\n"), 1);
    // The callback cancels at its first call, with lines still to read. The load must return 0 and
    // leave "before" in place.
    const uint16_t result = LoadedOne(
        kTool, file, MatchListKind, nullptr, [](int32_t) { CancelOne(kTool, MatchListKind); }, kEnglish);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(LemmaListLoadReport(kTool, MatchListKind).cancelled);
    EXPECT_EQ(WordsOf(kTool, MatchListKind), QStringList{QStringLiteral("before")});
    // A cancel with no load running is not kept for the next load.
    CancelOne(kTool, MatchListKind);
    EXPECT_EQ(LoadedOne(kTool, file, MatchListKind, nullptr, [](int32_t) {}, kEnglish), 1);
}

TEST_F(Lemmatiser, ALoadStartedFromItsOwnCallbackIsRefused)
{
    // With 300 lines, progress is first reported at 256, while the outer load is still running.
    const QString file = write(QByteArray("w\n").repeated(300));
    uint16_t inner = 99;
    const uint16_t outer = LoadedOne(
        kTool, file, StopListKind, nullptr,
        [&](int32_t) {
            // The callback can be called more than once; 99 marks that no inner load has been
            // tried, so only the first attempt is recorded.
            if (inner == 99)
                inner = LoadedOne(kTool, file, StopListKind, nullptr, nullptr, kEnglish);
        },
        kEnglish);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(outer, 1);
}

TEST_F(Lemmatiser, GarbageNeverCrashes)
{
    // A fixed seed makes the bytes the same on each run, so a failure can be repeated.
    QRandomGenerator random(12345);
    for (int round = 0; round < 30; ++round) {
        // The upper bound is exclusive, which gives 1 to 4999 bytes and never an empty file.
        QByteArray bytes(int(random.bounded(1, 5000)), '\0');
        for (char &b : bytes)
            b = char(random.bounded(256));
        if (round % 3 == 0)
            bytes.prepend("\xFF\xFE");  // a UTF-16 mark over an odd number of bytes too
        for (int32_t kind = 0; kind <= 3; ++kind) {
            const uint16_t result = load(kind, bytes);
            // Random bytes may load or fail, and both are accepted. What must hold is that a load
            // reporting success leaves at least one entry.
            if (result)
                EXPECT_GT(LemmaListCount(kTool, kind), 0);
            const TLemmaLoadReport report = LemmaListLoadReport(kTool, kind);
            // A line falls into at most one of these four groups, and lines that gave entries make
            // up the difference. This must hold for failed loads as well.
            EXPECT_GE(report.lines, report.blank + report.comments + report.tooLong + report.malformed);
        }
    }
}
