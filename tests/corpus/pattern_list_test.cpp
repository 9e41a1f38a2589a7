/*
 * Exercises word-pattern lists: how an entry is saved and read back under different list versions,
 * how grid columns map to word positions, and how the word tree filters what it is given. One
 * sample record and a hand-built byte image of it serve as the two sides of the save and read
 * checks. An entry is created against a list and reads its row by that list's version number, so
 * the version has to be set on the list before the row is read.
 */
#include "concordance_fixture.h"

#include "corpus/tree_seed_words.h"
#include "corpus/pattern_list.h"
#include "core/headingsU.h"
#include "outside/generalruntime_const.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace concfixture;

namespace {

constexpr uint32_t EnglishLCID = 0x0409;
// Stands for the right-to-left case, since the order of the columns follows the list's language.
constexpr uint32_t ArabicLCID = 0x0401;

// The third argument makes the list a Unicode one; the conversion test passes false there to start
// from 8-bit words.
std::unique_ptr<TPatternsList> PatternList(uint32_t lcid = EnglishLCID)
{
    return std::make_unique<TPatternsList>(&EntryClassOf<TPatternEntry>, 0, true, 1252, lcid);
}

// Counts run from 100 to 109 over positions 0 to 9 and position 10 is then set to 12, so a count
// shows which position it came from.
TPatternEntryRec SamplePattern()
{
    TPatternEntryRec d;
    for (int i = 0; i < PatternPositions; ++i)
        d.freqs[size_t(i)] = 100 + i;
    d.ws[0] = QStringLiteral("five");
    d.ws[5] = QStringLiteral("go");
    d.ws[10] = QStringLiteral("after");
    d.freqs[10] = 12;
    d.sw_number = 3;
    return d;
}

// Row layout: 11 counts of 4 bytes each, then 11 words with the empty ones included, then the
// search word number, which a version 10 row lacks. The values must be kept in step with
// SamplePattern(), because the tests compare the two.
TBytes SamplePatternBytes(bool withSWNumber = true)
{
    TBytes b;
    for (int i = 0; i < PatternPositions; ++i)
        b.i32(i == 10 ? 12 : 100 + i);
    for (int i = 0; i < PatternPositions; ++i)
        b.str(i == 0 ? QStringLiteral("five") : i == 5 ? QStringLiteral("go") : i == 10 ? QStringLiteral("after")
                                                                                          : QString());
    if (withSWNumber)
        b.i32(3);
    return b;
}

bool ReadPattern(TPatternEntry &e, const QByteArray &bytes)
{
    TReadStream in(bytes);
    return e.ReadFromStream(in.device(), true);
}

}  // namespace

TEST(PatternEntry, SavesCountsWordsAndSearchWordNumber)
{
    auto list = PatternList();
    auto e = CreateEntry<TPatternEntry>(list.get(), true, SamplePattern());
    const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(e->SaveToStream(s, true)); });
    EXPECT_EQ(saved, SamplePatternBytes().bytes);
    EXPECT_EQ(saved.left(44).size(), 44);

    list->SetVersionNumber(22);
    auto back = CreateEntry<TPatternEntry>(list.get(), true);
    ASSERT_TRUE(ReadPattern(*back, saved));
    EXPECT_EQ(back->data.freqs, SamplePattern().freqs);
    EXPECT_EQ(back->data.ws, SamplePattern().ws);
    EXPECT_EQ(back->data.sw_number, 3);
    // The largest count is 109, at position 9, because position 10 holds 12 and not 110.
    EXPECT_EQ(list->highest_frequency, 109);
}

TEST(PatternEntry, VersionTenHasNoSearchWordNumberAndStandsOnItsCounts)
{
    auto list = PatternList();
    list->SetVersionNumber(10);
    auto e = CreateEntry<TPatternEntry>(list.get(), true);
    const QByteArray old = SamplePatternBytes(false).bytes;
    ASSERT_TRUE(ReadPattern(*e, old));
    EXPECT_EQ(e->data.sw_number, 0);
    EXPECT_EQ(e->data.ws, SamplePattern().ws);
    // A row cut inside its counts fails; one cut inside its words, the last
    // word short, still reads its counts.
    for (int cut = 0; cut < old.size(); ++cut) {
        const bool read = ReadPattern(*e, old.left(cut));
        // The counts take 11 * 4 = 44 bytes, so a cut at 43 fails and a cut at 44 succeeds without
        // a byte of the words.
        EXPECT_EQ(read, cut >= PatternPositions * 4) << cut;
        if (read)
            EXPECT_EQ(e->data.freqs, SamplePattern().freqs) << cut;
    }
    // Two bytes less shorten "after", the word of the last position. It comes back empty, not as a
    // fragment, and the words before it are kept.
    ASSERT_TRUE(ReadPattern(*e, old.left(old.size() - 2)));
    EXPECT_EQ(e->data.ws[5], QStringLiteral("go"));
    EXPECT_TRUE(e->data.ws[10].isEmpty());
}

TEST(PatternEntry, FromVersionElevenCutRowsFail)
{
    auto list = PatternList();
    auto e = CreateEntry<TPatternEntry>(list.get(), true);
    list->SetVersionNumber(11);
    const QByteArray good = SamplePatternBytes().bytes;
    // The loop ends one byte short of the full row, so even a row lacking the last byte of its
    // search word number is refused.
    for (int cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(ReadPattern(*e, good.left(cut))) << cut;
}

TEST(PatternsList, ColumnsFollowTheReadingDirection)
{
    for (uint32_t lcid : {EnglishLCID, ArabicLCID}) {
        auto list = PatternList(lcid);
        list->Add(CreateEntry<TPatternEntry>(list.get(), true, SamplePattern()));
        const bool rtl = lcid == ArabicLCID;
        // Columns 1 to 11 show the positions, with codes 45 to 55 from left to right. Right to
        // left they are mirrored, so column 1 shows position 10: the word "after" with count 12.
        // Column 0 gives the row number counted from 1.
        EXPECT_EQ(list->PositionCodeOfColumn(1), rtl ? 55 : 45);
        EXPECT_EQ(list->PositionCodeOfColumn(11), rtl ? 45 : 55);
        EXPECT_EQ(list->PositionCodeOfColumn(12), 0);
        EXPECT_EQ(list->GetEntry(0)->GetAWordAsString(0, 0, true), rtl ? QStringLiteral("after") : QStringLiteral("five"));
        EXPECT_FLOAT_EQ(list->NumericalData(1, 0), rtl ? 12.0f : 100.0f);
        EXPECT_FLOAT_EQ(list->NumericalData(0, 0), 1.0f);
        // Column 12 is the first computed column: formula 0, absent here.
        EXPECT_FLOAT_EQ(list->NumericalData(12, 0), 1.0f);
    }
}

TEST(PatternsList, StatusbarTextsCarryTheFrequency)
{
    auto list = PatternList();
    TPatternEntryRec d = SamplePattern();
    d.freqs[1] = 0;
    list->Add(CreateEntry<TPatternEntry>(list.get(), true, d));
    EXPECT_EQ(list->PositionCellText(6, 0), QStringLiteral("go"));
    list->GetDataForStatusbar = true;
    // Column 6 shows position 5, whose count is 100 + 5. The expected number is formatted by the
    // system locale, so digit grouping cannot upset the comparison.
    EXPECT_EQ(list->PositionCellText(6, 0), QStringLiteral("go (") + QLocale::system().toString(105) + QLatin1Char(')'));
    // Column 2 shows position 1, whose count was set to 0 above, and a message takes the place of
    // the word.
    EXPECT_EQ(list->PositionCellText(2, 0), QString(_MVBelowCollocMinFreq));
}

TEST(PatternTree, MinimumLengthIsExclusiveAndSeedsStayOut)
{
    // A word must be longer than the 3 given here: "the" and "fox" drop out, "quick" stays. Case
    // is significant, so "Quick" is counted once and "quick" twice.
    TPatternTree tree(45, 3, 0, true);
    for (const QString &w : {QStringLiteral("the"), QStringLiteral("fox"), QStringLiteral("quick"),
                             QStringLiteral("quick"), QStringLiteral("Quick")})
        tree.AddWord(w);
    tree.Traverse();
    QStringList kept;
    for (const auto &holder : tree.fFreqList)
        kept << QStringLiteral("%1:%2").arg(holder->data.w).arg(holder->data.freq);
    EXPECT_EQ(kept, (QStringList{QStringLiteral("Quick:1"), QStringLiteral("quick:2")}));
    // Searching the joined text also finds a seed that is only part of a kept item.
    for (const QString &seed : TreeSeedWordStrings())
        EXPECT_FALSE(kept.join(QLatin1Char(' ')).contains(seed));
}

TEST(PatternsList, TheFirstComputedColumnIsTwelve)
{
    auto list = PatternList();
    list->SetGridHeadings(MakeGridHeaderListForListType(ListTypeOf(TListKind::Patterns), 0, false));
    list->Add(CreateEntry<TPatternEntry>(list.get(), true, SamplePattern()));
    // The formula fills column 12, just after the 11 positions, and yields 6 there; column 11
    // still gives the count of position 10.
    ASSERT_TRUE(list->NewParseStringAdded(QStringLiteral("2*3")));
    EXPECT_FLOAT_EQ(list->NumericalData(11, 0), 12.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(12, 0), 6.0f);
}

TEST(PatternsList, AfterConvertingToUnicodeTheWordsAreSavedAsUtf16)
{
    const QString word = QStringLiteral(u"caf\u00e9");
    auto list = std::make_unique<TPatternsList>(&EntryClassOf<TPatternEntry>, 0, false, 1252, EnglishLCID);
    TPatternEntryRec d = SamplePattern();
    d.ws[5] = word;
    list->Add(CreateEntry<TPatternEntry>(list.get(), false, d));
    const QByteArray eightBit = Written([&](QIODevice &s) { EXPECT_TRUE(list->SaveToStream(s)); });
    // In code page 1252 the accented letter is the single byte E9.
    EXPECT_TRUE(eightBit.contains(TBytes().ansi("caf\xe9").bytes));
    // Entries already in the list are converted with it, so the same row is written with 16-bit
    // characters by the next save.
    list->ConvertToUnicode();
    EXPECT_TRUE(list->OperatingInUnicode());
    EXPECT_TRUE(list->GetEntry(0)->StoresUnicode());
    const QByteArray wide = Written([&](QIODevice &s) { EXPECT_TRUE(list->SaveToStream(s)); });
    EXPECT_TRUE(wide.contains(TBytes().str(word).bytes));
    auto back = PatternList();
    TReadStream in(wide);
    ASSERT_TRUE(back->ReadFromStream(in.device()));
    ASSERT_EQ(back->Count(), 1);
    EXPECT_EQ(back->PatternData(0).ws, d.ws);
}
