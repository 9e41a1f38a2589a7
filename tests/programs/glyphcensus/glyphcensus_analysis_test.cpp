/*
 * Checks the counting of characters and of three-character sequences, from raw bytes through
 * decoding to the finished rows. Tests that begin with bytes go through DecodedText, LooksBinary
 * or AnalyseBytes, while the others hand text straight to AnalyseText; the results are then read
 * through Count and PositionCount or from lists that the Build methods fill. Counts add up over
 * successive texts until StartRun begins a new run, so a test that reuses its analysis for a
 * separate result calls StartRun first.
 */
#include "programs/glyphcensus/glyphcensus_analysis.h"

#include "core/due_by_time.h"
#include "outside/generalruntime_const.h"
#include "outside/mykpsmall.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// GoogleTest makes a new fixture for each test, so counts and settings in the analysis never carry
// over from one test to the next.
struct Analysis : ::testing::Test {
    TGlyphAnalysis a;
    void SetUp() override
    {
        a.li.LCID = 0x0409;
        a.StartRun();
    }
    // The key joins the sequence and its place in the word, as one sequence can have a row for
    // more than one place. A test can then compare the whole map and so catch rows it did not
    // expect.
    std::map<QString, int64_t> Grams()
    {
        TCharGramList list;
        a.BuildCharGramRows(list);
        std::map<QString, int64_t> out;
        for (int i = 0; i < list.Count(); ++i)
            out[list[i]->data.chargram + QLatin1Char('/') + WordPositionText(list[i]->data.word_position)] =
                list[i]->data.freq;
        return out;
    }
};

TEST_F(Analysis, MississippiLetterPositions)
{
    a.AnalyseText(QStringLiteral("MISSISSIPPIX"));
    for (int p : {3, 4, 6, 7})
        EXPECT_EQ(a.PositionCount(p, 'S'), 1) << p;
    for (int p : {2, 5, 8, 11})
        EXPECT_EQ(a.PositionCount(p, 'I'), p == 11 ? 0 : 1) << p;
    EXPECT_EQ(a.Count('I'), 4);
    EXPECT_EQ(a.Count('X'), 1);
    EXPECT_EQ(a.PositionCount(12, 'X'), 0);
    EXPECT_EQ(a.PositionCount(1, 'M'), 1);
}

TEST_F(Analysis, CharGramsWithAndWithoutSpaces)
{
    a.analysis = chargrams;
    a.AnalyseText(QStringLiteral("abc abcd"));
    // Both words begin with abc, and the first, though it is the whole word, counts as initial and
    // not final. No sequence crosses the blank.
    const std::map<QString, int64_t> plain{{"abc/" + QString(_MVWordInitial), 2},
                                           {"bcd/" + QString(_MVWordFinal), 1}};
    EXPECT_EQ(Grams(), plain);

    // Without a new run the two initial abc from above would stay in the counts and the 1 expected
    // below would fail. The choice of sequences over characters outlasts the call.
    a.StartRun();
    a.allow_spaces_in_chargrams = true;
    a.AnalyseText(QStringLiteral("abc abcd"));
    const auto spaced = Grams();
    // With blanks allowed, shown as underscores, the text is read as abc, bc_, c_a, _ab, abc, bcd.
    // The second abc now follows a blank inside the sequence range, so it is medial, and _ab takes
    // the initial place.
    EXPECT_EQ(spaced.at("abc/" + QString(_MVWordInitial)), 1);
    EXPECT_EQ(spaced.at("abc/" + QString(_MVWordMedial)), 1);
    EXPECT_EQ(spaced.at("_ab/" + QString(_MVWordInitial)), 1);
    EXPECT_TRUE(spaced.count("bc_/" + QString(_MVWordFinal)));
    EXPECT_TRUE(spaced.count("c_a/" + QString(_MVWordMedial)));
}

TEST_F(Analysis, CharGramsCountAPairAsOneCharacter)
{
    // Gothic letters lie beyond the BMP: three of them are one 3-gram.
    const QString gothic = QString::fromUtf8("\xF0\x90\x8C\xB0\xF0\x90\x8C\xB1\xF0\x90\x8C\xB2");
    // Each Gothic letter takes two UTF-16 units, so left(4) is two letters and, like xy, too short
    // for a sequence. Counting units instead would find four sequences in the first word alone.
    a.analysis = chargrams;
    a.AnalyseText(gothic + QStringLiteral(" xy ") + gothic.left(4));
    const std::map<QString, int64_t> expected{{gothic + "/" + QString(_MVWordInitial), 1}};
    EXPECT_EQ(Grams(), expected);
}

TEST_F(Analysis, SortedAndReverseSortedWordListsKeepEveryGram)
{
    // There are 26 * 26 * 2 = 1352 different words of three letters, each giving exactly one
    // sequence. The empty QByteArray in front makes the characters append; added by themselves
    // they would sum as integers.
    QStringList words;
    for (char c1 = 'a'; c1 <= 'z'; ++c1)
        for (char c2 = 'a'; c2 <= 'z'; ++c2)
            for (char c3 : {'x', 'y'})
                words << QString::fromLatin1(QByteArray() + c1 + c2 + c3);
    // Input already in order, or in exactly reverse order, is the extreme case for a sorted tree;
    // neither may lose a sequence or change the order of the rows.
    for (const bool reversed : {false, true}) {
        if (reversed)
            std::reverse(words.begin(), words.end());
        a.StartRun();
        a.analysis = chargrams;
        a.AnalyseText(words.join(u'\n'));
        TCharGramList list;
        a.BuildCharGramRows(list);
        EXPECT_EQ(list.Count(), words.size()) << reversed;
        EXPECT_EQ(list.total_chargrams, words.size()) << reversed;
        ASSERT_GT(list.Count(), 1);
        EXPECT_EQ(list[0]->data.chargram, QStringLiteral("aax"));  // the tree's order either way
        EXPECT_EQ(list[list.Count() - 1]->data.chargram, QStringLiteral("zzy"));
    }
}

// The three numbers are the expected counters after decoding. Reversed UTF-16 raises both the
// UTF-16 counter and the reversed one.
struct DecodeCase {
    const char *name;
    QByteArray bytes;
    QString text;
    int utf8, utf16, reversed;
};

TEST_F(Analysis, DecodesEachEncoding)
{
    // Arrays holding NUL bytes carry an explicit length, since the constructor would otherwise
    // stop at the first NUL. Literals are split after a hex escape where the next letter could be
    // read as another hex digit, as with the a after BF. A trailing odd byte of UTF-16 is dropped.
    const DecodeCase cases[] = {
        // A mark is never part of the text, whichever encoding carries it.
        {"utf8 mark", QByteArray("\xEF\xBB\xBF" "ab\xC3\xA9"), QStringLiteral("ab\u00e9"), 1, 0, 0},
        {"utf16le mark", QByteArray("\xFF\xFE" "a\0b\0", 6), QStringLiteral("ab"), 0, 1, 0},
        {"utf16be mark", QByteArray("\xFE\xFF\0a\0b", 6), QStringLiteral("ab"), 0, 1, 1},
        {"utf16le odd", QByteArray("\xFF\xFE" "a\0b\0c", 7), QStringLiteral("ab"), 0, 1, 0},
        {"cp1252", QByteArray("caf\xE9 \x80"), QStringLiteral("caf\u00e9 \u20ac"), 0, 0, 0},
        // Unmarked UTF-8 is UTF-8, as in every program that reads texts.
        {"utf8 unmarked", QByteArray("caf\xC3\xA9"), QStringLiteral("caf\u00e9"), 1, 0, 0},
        {"utf8 unmarked hebrew", QByteArray("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), QStringLiteral("\u05e9\u05dc\u05d5\u05dd"),
         1, 0, 0},
        {"plain ascii", QByteArray("plain"), QStringLiteral("plain"), 0, 0, 0},
        {"bad utf8 marked", QByteArray("\xEF\xBB\xBF" "a\xFF"), QStringLiteral("a\ufffd"), 1, 0, 0},
        // Without a mark the first unit is text and stays.
        {"utf16le unmarked", QByteArray("T\0h\0e\0 \0c\0a\0t\0 \0s\0a\0t\0.\0", 24), QStringLiteral("The cat sat."), 0, 1, 0},
        {"utf16be only the mark", QByteArray("\xFE\xFF\0", 3), QString(), 0, 1, 1},
        {"utf16 nul and lone surrogate", QByteArray("\xFF\xFE\0\0\x00\xD8z\0", 8),
         QString(QChar(0)) + QChar(0xD800) + QChar(u'z'), 0, 1, 0},
    };
    for (const auto &c : cases) {
        // A new analysis for each case lets the counters be compared as absolute numbers.
        TGlyphAnalysis t;
        t.li.LCID = 0x0409;
        EXPECT_EQ(t.DecodedText(c.bytes), c.text) << c.name;
        EXPECT_EQ(t.UTF8_Texts, c.utf8) << c.name;
        EXPECT_EQ(t.unicode_texts, c.utf16) << c.name;
        EXPECT_EQ(t.unicode_reversed_texts, c.reversed) << c.name;
    }
}

TEST_F(Analysis, TheEightBitFallbackIsTheLanguagesPage)
{
    TGlyphAnalysis t;
    t.li.LCID = 0x0419;  // Russian: windows-1251
    EXPECT_EQ(t.DecodedText(QByteArray("\xEC\xE8\xF0")), QStringLiteral("\u043c\u0438\u0440"));
    // EC would open a three-byte UTF-8 character, but E8 cannot continue it, so the bytes are not
    // UTF-8 and neither Unicode counter moves.
    EXPECT_EQ(t.UTF8_Texts + t.unicode_texts, 0);
}

TEST_F(Analysis, ShortTextsAddNothingAndMarksAreNeverCounted)
{
    // True here means the bytes were accepted, not that anything was counted; a binary file gives
    // false instead.
    EXPECT_TRUE(a.AnalyseBytes(QByteArray("ab")));
    EXPECT_TRUE(a.AnalyseBytes(QByteArray("a")));
    EXPECT_EQ(a.Count('a'), 0);
    a.AnalyseBytes(QByteArray("\xEF\xBB\xBF" "x"));
    a.AnalyseBytes(QByteArray("\xFF\xFE" "y\0", 4));
    a.AnalyseBytes(QByteArray("\xFE\xFF\0z", 4));
    EXPECT_EQ(a.Count(0xFEFF), 0);
    // FFFE is what the mark becomes when its two bytes are read in the wrong order.
    EXPECT_EQ(a.Count(0xFFFE), 0);
    EXPECT_EQ(a.Count('x'), 1);
    EXPECT_EQ(a.Count('y'), 1);
    EXPECT_EQ(a.Count('z'), 1);
}

TEST_F(Analysis, ASurrogatePairIsOneCharacter)
{
    // Two emoji, a Gothic letter (a letter beyond the BMP), a lone surrogate.
    a.AnalyseBytes(QByteArray("\xEF\xBB\xBF" "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x91\x8D \xF0\x90\x8C\xB0" "b"));
    // After the mark come the units 0000, D800 and z: a NUL and an unpaired surrogate, each
    // counted under its own code.
    a.AnalyseBytes(QByteArray("\xFF\xFE\0\0\x00\xD8z\0", 8));
    EXPECT_EQ(a.Count(0x1F600), 2);
    EXPECT_EQ(a.Count(0x1F44D), 1);
    EXPECT_EQ(a.Count(0x10330), 1);
    // D83D and DE00 are the two halves of 1F600; a count for either would mean that the pair had
    // been split.
    EXPECT_EQ(a.Count(0xD83D), 0);
    EXPECT_EQ(a.Count(0xDE00), 0);
    EXPECT_EQ(a.Count(0), 1);
    EXPECT_EQ(a.Count(0xD800), 1);
    EXPECT_EQ(a.Count('z'), 1);
    // The Gothic letter begins its word: "b" is the word's second letter.
    EXPECT_EQ(a.PositionCount(1, 0x10330), 1);
    EXPECT_EQ(a.PositionCount(2, 'b'), 1);
    TCharDataList list;
    a.BuildCharacterRows(list);
    std::map<int, TCharDataRec> rows;
    for (int i = 0; i < list.Count(); ++i)
        rows[list[i]->data.code_number] = list[i]->data;
    // The lookups below use operator[], which would silently add an empty row for a missing code,
    // so presence is asserted first.
    ASSERT_TRUE(rows.count(0x1F600) && rows.count(0x1F44D) && rows.count(0x10330));
    EXPECT_EQ(rows[0x1F600].code_name, QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(rows[0x1F44D].code_name, QString::fromUtf8("\xF0\x9F\x91\x8D"));
    EXPECT_EQ(rows[0x1F600].freq, 2);
    EXPECT_EQ(rows[0x10330].charkind, c_letter);
    EXPECT_EQ(rows[0x10330].word_positions[1], 1);
    EXPECT_EQ(rows[0x1F600].charkind, c_other);
    EXPECT_EQ(rows[0x1F600].wd_class, QStringLiteral("OtherSymbol"));
    EXPECT_FALSE(rows.count(0xD83D));
    // 2 + 1 + 1 + the blank + b + the lone surrogate + z; NUL is below 32.
    EXPECT_EQ(list.total_characters, 2 + 1 + 1 + 1 + 1 + 1 + 1);
}

struct BinaryCase {
    const char *what;
    QByteArray bytes;
    bool binary;
};

TEST_F(Analysis, BinaryFilesAreNoTexts)
{
    // Four control characters among 18 bytes make a file binary, while one among 16 does not. A
    // NUL inside ASCII also does, although UTF-16 text, full of NULs, passes even without a mark.
    const BinaryCase cases[] = {
        {"plain text", QByteArray("line one\r\nline two\tend\f\x1A"), false},
        {"utf-16 with mark", QByteArray("\xFF\xFE" "a\0b\0", 6), false},
        {"utf-16 without mark", QByteArray("T\0h\0e\0 \0c\0a\0t\0 \0s\0a\0t\0.\0", 24), false},
        {"png header", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), true},
        {"nul inside ascii", QByteArray("abc\0def", 7), true},
        {"many controls", QByteArray("ab\x01\x02\x03\x04" "cdefghijklmn"), true},
        {"one control in sixteen", QByteArray("abcdefghijklmno\x01"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TGlyphAnalysis::LooksBinary(c.bytes), c.binary) << c.what;
    EXPECT_FALSE(a.AnalyseBytes(QByteArray("abc\0def", 7)));
    EXPECT_EQ(a.Count('a'), 0);
}

TEST_F(Analysis, HeaderIsCutWholeAndCaseMerges)
{
    a.header_to_cut = QStringLiteral("HEAD");
    a.merge_case = true;
    a.AnalyseText(QStringLiteral("zzHEADab"));
    // The cut takes everything up to the end of the header, including the zz before it. Merging
    // turns lower case into upper, so zz would have shown up as Z and the remaining ab is counted
    // as A and B.
    EXPECT_EQ(a.Count('Z'), 0);
    EXPECT_EQ(a.Count('H'), 0);
    EXPECT_EQ(a.Count('E'), 0);
    EXPECT_EQ(a.Count('A'), 1);
    EXPECT_EQ(a.Count('B'), 1);
    EXPECT_EQ(a.Count('a'), 0);
}

TEST_F(Analysis, RowsListTabAndReturnAlwaysAndLineFeedWhenPresent)
{
    a.AnalyseText(QStringLiteral("a b"));
    TCharDataList list;
    a.BuildCharacterRows(list);
    QList<int> codes;
    for (int i = 0; i < list.Count(); ++i)
        codes << list[i]->data.code_number;
    // Tab and return have rows here with nothing counted; the line feed has none until one occurs.
    EXPECT_EQ(codes, (QList<int>{9, 13, 32, 'a', 'b'}));
    EXPECT_EQ(list.total_characters, 3);
    a.AnalyseText(QStringLiteral("\n1."));
    a.BuildCharacterRows(list);
    codes.clear();
    for (int i = 0; i < list.Count(); ++i)
        codes << list[i]->data.code_number;
    EXPECT_TRUE(codes.contains(10));
    // This text adds to the first, as no new run was started: three characters plus the 1 and the
    // full stop. The line feed has a row but, being below 32, stays out of the total, and building
    // again does not add to the old total of 3.
    EXPECT_EQ(list.total_characters, 5);
    for (int i = 0; i < list.Count(); ++i) {
        const auto &d = list[i]->data;
        if (d.code_number == '1')
            EXPECT_EQ(d.charkind, c_digit);
        if (d.code_number == '.')
            EXPECT_EQ(d.charkind, c_punct);
        if (d.code_number == 10)
            EXPECT_EQ(d.wd_class, QStringLiteral("Control"));
    }
}

// Both analyses yield as they count, so that the window answers during a
// long text, but by the clock: never once a character.
TEST_F(Analysis, CountingYieldsByTimeNotPerCharacter)
{
    // The hooks are lambdas without captures, so the variables they change must be static.
    static int pumps = 0;
    static qint64 clockMs = 0;
    // Each reading moves the clock on by 100 ms, which makes the number of yields independent of
    // the machine's speed.
    SetYieldClock([] { return clockMs += 100; });
    AYieldProcessProc = [] { ++pumps; };
    QString text;
    while (text.size() < 100000)
        text += QStringLiteral("Words of a long text, ");
    for (const TMyAnalysis kind : {characters, chargrams}) {
        SCOPED_TRACE(int(kind));
        TGlyphAnalysis yielding;
        yielding.li.LCID = 0x0409;
        yielding.analysis = kind;
        yielding.StartRun();
        // Due at every look at the clock: one yield per clock check.
        yielding.yield_interval = std::chrono::milliseconds(0);
        pumps = 0;
        yielding.AnalyseText(text);
        // The division rounds up, so a last stretch shorter than a full interval still accounts
        // for one yield: one character more than an interval gives two.
        const int expected = int((text.size() + TDueByTime::DefaultClockCheckEntries - 1) /
                                 TDueByTime::DefaultClockCheckEntries);
        EXPECT_EQ(pumps, expected);
        // The counts are those of a run that never yields.
        AYieldProcessProc = nullptr;
        a.StartRun();
        a.analysis = kind;
        a.AnalyseText(text);
        // The counting hook goes back in for the next kind, after the comparison run went without
        // it.
        AYieldProcessProc = [] { ++pumps; };
        if (kind == characters) {
            EXPECT_EQ(yielding.Count('W'), a.Count('W'));
            EXPECT_EQ(yielding.Count(' '), a.Count(' '));
            EXPECT_EQ(yielding.PositionCount(2, 'o'), a.PositionCount(2, 'o'));
        } else {
            TCharGramList withYields;
            yielding.BuildCharGramRows(withYields);
            // Grams reads the fixture's analysis, the run without yields.
            EXPECT_EQ(withYields.Count(), int(Grams().size()));
        }
    }
    // Both hooks are global and would otherwise stay in force for tests that run later in this
    // process.
    AYieldProcessProc = nullptr;
    SetYieldClock(nullptr);
}

}  // namespace
