/*
 * Checks the small functions that supply a window's text and one that compares folders. Most tests
 * walk a table of inputs and expected results, printing the input on failure so the broken row can
 * be found. The folder test differs in needing real directories and a symbolic link on disk,
 * because its answers depend on what a path resolves to and not on its spelling.
 */
#include "programs/formatmill/formatmill_window_text.h"

#include "outside/generalruntime_const.h"
#include "outside/sysutils_format.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(WindowText, ProgressRoundsHalvesToEven)
{
    struct Case {
        int64_t n, out_of;
        int32_t expected;
    };
    // The exact halves show the rounding: 1/8 is 12.5 and gives 12, 3/8 is 37.5 and gives 38,
    // 3/200 is 1.5 and gives 2. Ordinary rounding up would fail on 1/8, 5/8 and 1/200. A total of
    // zero must give 0 without dividing.
    const Case cases[] = {{1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {1, 200, 0}, {3, 200, 2}, {1, 3, 33},
                          {2, 3, 67}, {8, 8, 100}, {0, 5, 0}, {4, 0, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(ProgressPercent(c.n, c.out_of), c.expected) << c.n << "/" << c.out_of;
}

TEST(WindowText, ClosingLine)
{
    EXPECT_EQ(ClosingLineText(1, 1), QString(MVFileSuccessfullyProcessed));
    EXPECT_EQ(ClosingLineText(0, 0), QString::fromUtf16(NoFilesFoundText));
    // Equal counts pick the "all" wording, but 1 of 1 and 0 of 0 are equal too, so they have to be
    // told apart before this general case.
    EXPECT_EQ(ClosingLineText(4, 4), Format(MVAllNmanyProcessed, {4.0}));
    EXPECT_EQ(ClosingLineText(2, 5), Format(MVNmanyProcessedOutOfNmany, {2.0, 5.0}));
}

TEST(WindowText, ResultLineNames)
{
    struct Case {
        const char *line, *source, *converted;
    };
    const Case cases[] = {
        {R"("/d/a.txt" converted = "/t/a.txt")", "/d/a.txt", "/t/a.txt"},
        {R"("/d/b.txt" converted)", "/d/b.txt", ""},
        {R"("/d/c.txt" filtered)", "/d/c.txt", ""},
        {"Results", "Results", ""},
    };
    for (const Case &c : cases) {
        // Both strings start empty for each row, so a name from one line cannot pass for the
        // result of the next.
        QString source, converted;
        ResultLineFileNames(QString::fromUtf8(c.line), source, converted);
        EXPECT_EQ(source, QString::fromUtf8(c.source)) << c.line;
        EXPECT_EQ(converted, QString::fromUtf8(c.converted)) << c.line;
    }
}

TEST(WindowText, DroppedTokens)
{
    // The working text holds the real characters, a carriage return and line feed for each Enter,
    // while the drop text keeps the readable tokens.
    EXPECT_EQ(TokenWorkingText(QStringLiteral("<Tab><Tab>")), QStringLiteral("\t\t"));
    EXPECT_EQ(TokenDropText(QStringLiteral("<Tab><Tab>")), QStringLiteral("<Tab><Tab>"));
    EXPECT_EQ(TokenWorkingText(QStringLiteral("<Enter><Enter>")), QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(TokenDropText(QStringLiteral("<Enter>")), QStringLiteral("<Enter>"));
    EXPECT_EQ(TokenDropText(QStringLiteral("~")), QStringLiteral("~"));
    EXPECT_TRUE(TokenWorkingText(QStringLiteral("other")).isEmpty());
}

}  // namespace

TEST(FormatmillWindowText, TargetFolderIsOrLiesInsideTheSource)
{
    testsupport::ScratchDir dir;
    const QString source = dir.file(QStringLiteral("corpus"));
    QDir().mkpath(source + QStringLiteral("/sub"));
    // The name begins with "corpus", so comparing paths as bare string prefixes would wrongly put
    // this sibling inside the source.
    QDir().mkpath(dir.file(QStringLiteral("corpus2")));
    ASSERT_TRUE(QFile::link(source, dir.file(QStringLiteral("alias"))));
    struct Case {
        QString target;
        bool same;    // the source itself
        bool inside;  // below it
    };
    // Targets that do not exist yet must still be placed, even when reached through the link:
    // "alias/new" counts as inside "corpus".
    const Case cases[] = {
        {source, true, false},
        {source + QStringLiteral("/"), true, false},
        {source + QStringLiteral("/sub/.."), true, false},
        {dir.file(QStringLiteral("alias")), true, false},
        {source + QStringLiteral("/sub"), false, true},
        {source + QStringLiteral("/not/yet/made"), false, true},
        {dir.file(QStringLiteral("alias/new")), false, true},
        {dir.file(QStringLiteral("corpus2")), false, false},
        {dir.file(QStringLiteral("corpus2/x")), false, false},
        {dir.path(), false, false},
        {QString(), false, false},
    };
    for (const Case &c : cases) {
        // With false only the source folder itself matches; with true the folders below it match
        // as well. An empty target matches neither way.
        EXPECT_EQ(FolderIsOrLiesInside(c.target, source, false), c.same) << c.target.toStdString();
        EXPECT_EQ(FolderIsOrLiesInside(c.target, source, true), c.same || c.inside) << c.target.toStdString();
    }
}
