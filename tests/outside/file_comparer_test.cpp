/*
 * Compares pairs of files made in a scratch folder and checks the findings, the matching
 * percentage and the error text that come out. Each test sets FileName1 and FileName2, calls
 * Compare(), and reads the result fields after that. Where the date finding matters, both files
 * get fixed times, so that it does not hang on the moment of writing. The content finding is also
 * held against the system's cmp as an independent judge.
 */
#include "outside/file_comparer.h"

#include "outside/generalruntime_const.h"
#include "testsupport.h"
#include "unprivileged_run.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using testsupport::ScratchDir;

namespace {

// Sets access and modification time alike, in whole seconds. A failed assertion here leaves only
// this helper: the test is marked failed but its caller runs on.
void SetTime(const QString &path, time_t seconds)
{
    utimbuf times{seconds, seconds};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// What cmp says: true when it finds no difference.
bool CmpSaysEqual(const QString &a, const QString &b)
{
    QProcess cmp;
    // With -s cmp prints nothing, so its exit code is the whole answer: 0 for equal, 1 for
    // different, more for trouble. Trouble therefore counts as not equal.
    cmp.start(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b});
    cmp.waitForFinished();
    return cmp.exitStatus() == QProcess::NormalExit && cmp.exitCode() == 0;
}

}  // namespace

TEST(FileComparer, FindingsAndMatchFollowTheFiles)
{
    ScratchDir dir;
    struct Case {
        const char *name;
        QByteArray one, two;
        bool sameSize, sameContents;
        // The equal bytes before the first difference, as a share of the larger file: "ab" against
        // "abcd" gives 2 of 4, so 50, in either order of size. Two empty files count as 100. Files
        // that differ in line ends only also give 100, although sameContents stays false.
        double percent;
        bool lineEndsIgnored;
    };
    const QByteArray big(3 << 20, 'x');  // several read blocks
    QByteArray bigLate = big;
    // The changed byte has index size - 10, so exactly size - 10 bytes match before it. The nine
    // equal bytes after it do not count towards the percentage.
    bigLate[bigLate.size() - 10] = 'y';
    const Case cases[] = {
        {"equal", "abcdef", "abcdef", true, true, 100, false},
        {"empty", "", "", true, true, 100, false},
        {"differ at 3 of 4", "abcd", "abcx", true, false, 75, false},
        {"prefix", "ab", "abcd", false, false, 50, false},
        {"larger first", "abcdefgh", "abcd", false, false, 50, false},
        {"one empty", "", "abcd", false, false, 0, false},
        {"late in a big file", big, bigLate, true, false, 100.0 * (big.size() - 10) / big.size(), false},
        {"line ends only", "a\r\nb\r\nc", "a\nb\nc", false, false, 100, true},
        {"line ends and text", "a\r\nb", "a\nc", false, false, 100.0 / 4, false},
        {"lone CR is no line end", "a\rb", "ab", false, false, 100.0 / 3, false},
    };
    for (const Case &c : cases) {
        const QString a = dir.write(QStringLiteral("a"), c.one);
        const QString b = dir.write(QStringLiteral("b"), c.two);
        // Must follow both writes, since writing moves a file's time. Without it the two files
        // could fall into different seconds and SameTimeAndDate would fail by chance.
        SetTime(a, 1000000000);
        SetTime(b, 1000000000);
        TFileComparer comparer;
        comparer.FileName1 = a;
        comparer.FileName2 = b;
        ASSERT_TRUE(comparer.Compare()) << c.name;
        EXPECT_EQ(comparer.SameSize, c.sameSize) << c.name;
        EXPECT_EQ(comparer.SameContents, c.sameContents) << c.name;
        // cmp looks at raw bytes, so the row with different line ends must be unequal here as
        // well.
        EXPECT_EQ(comparer.SameContents, CmpSaysEqual(a, b)) << c.name;
        EXPECT_NEAR(comparer.PercentMatching(), c.percent, 1e-9) << c.name;
        EXPECT_EQ(comparer.LineEndsIgnored, c.lineEndsIgnored) << c.name;
        EXPECT_TRUE(comparer.SameAttributes) << c.name;
        EXPECT_TRUE(comparer.SameTimeAndDate) << c.name;
        // Equal bytes, times and attributes do not make two separate files one file.
        EXPECT_FALSE(comparer.SameFile) << c.name;
    }
}

TEST(FileComparer, TimesToTheSecondAndPermissionBits)
{
    ScratchDir dir;
    const QString a = dir.write(QStringLiteral("a"), "same");
    const QString b = dir.write(QStringLiteral("b"), "same");
    SetTime(a, 1000000000);
    // One second apart is enough to make the times differ, while size, contents and attributes
    // still agree.
    SetTime(b, 1000000001);
    TFileComparer comparer;
    comparer.FileName1 = a;
    comparer.FileName2 = b;
    ASSERT_TRUE(comparer.Compare());
    EXPECT_TRUE(comparer.SameSize);
    EXPECT_TRUE(comparer.SameContents);
    EXPECT_TRUE(comparer.SameAttributes);
    EXPECT_FALSE(comparer.SameTimeAndDate);

    SetTime(b, 1000000000);
    ::chmod(QFile::encodeName(b).constData(), 0600);
    ::chmod(QFile::encodeName(a).constData(), 0644);
    // The same comparer is used again, so each finding must be worked out afresh: attributes go
    // from same to different, and times from different to same.
    ASSERT_TRUE(comparer.Compare());
    EXPECT_FALSE(comparer.SameAttributes);
    EXPECT_TRUE(comparer.SameTimeAndDate);
}

TEST(FileComparer, OneFileUnderTwoNamesIsToldApart)
{
    ScratchDir dir;
    const QString a = dir.write(QStringLiteral("x"), "only copy");
    ASSERT_TRUE(QFile::link(a, dir.file(QStringLiteral("link"))));
    // The same name, another spelling of the path, and a symbolic link to the file. Comparing the
    // names as text would recognise only the first.
    const QString names[] = {a, dir.path() + QStringLiteral("/./x"), dir.file(QStringLiteral("link"))};
    for (const QString &other : names) {
        TFileComparer comparer;
        comparer.FileName1 = a;
        comparer.FileName2 = other;
        ASSERT_TRUE(comparer.Compare());
        EXPECT_TRUE(comparer.SameContents);
        EXPECT_TRUE(comparer.SameFile) << other.toStdString();
    }
}

// Each file that cannot be compared is named with the reason.
TEST(FileComparer, MissingOrFolderIsAFailure)
{
    // The super-user can read a file of mode 000, so the locked row would not fail for it. The
    // test is then run as an ordinary user instead.
    if (::geteuid() == 0) {
        testsupport::ExpectThisTestPassesUnprivileged();
        return;
    }
    ScratchDir dir;
    const QString a = dir.write(QStringLiteral("a"), "x");
    const QString locked = dir.write(QStringLiteral("locked.txt"), "secret");
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    const struct {
        QString other;
        QString error;
    } cases[] = {
        {dir.file(QStringLiteral("missing")), dir.file(QStringLiteral("missing")) + QStringLiteral(" not found")},
        {dir.path(), dir.path() + QStringLiteral(" is not a file")},
        {QString(), QString(_MVNoFileSpecified)},
        {locked, locked + QStringLiteral(" cannot be read: Permission denied")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.other.toStdString());
        // The bad file takes either place in turn, and the error text must be the same in both.
        for (const bool otherFirst : {false, true}) {
            TFileComparer comparer;
            comparer.FileName1 = otherFirst ? c.other : a;
            comparer.FileName2 = otherFirst ? a : c.other;
            EXPECT_FALSE(comparer.Compare());
            EXPECT_FALSE(comparer.SameSize);
            EXPECT_FALSE(comparer.SameContents);
            EXPECT_EQ(comparer.ErrorText, c.error);
        }
    }
    // When both files fail, both reasons are given, that of FileName1 first, with a single
    // carriage return between them.
    TFileComparer both;
    both.FileName1 = locked;
    both.FileName2 = dir.file(QStringLiteral("missing"));
    EXPECT_FALSE(both.Compare());
    EXPECT_EQ(both.ErrorText, locked + QStringLiteral(" cannot be read: Permission denied\r") +
                                  dir.file(QStringLiteral("missing")) + QStringLiteral(" not found"));
    // Called directly, without a comparer, the content walk must report the unreadable file
    // itself, through ok and error.
    const TContentsResult walk = CompareContents(a, locked, false);
    EXPECT_FALSE(walk.ok);
    EXPECT_EQ(walk.error, locked + QStringLiteral(" cannot be read: Permission denied"));
}
