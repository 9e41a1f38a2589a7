/*
 * Checks how arbitrary text becomes a usable file name, and how a name already taken gives way to
 * a numbered one. SafeFileName is tested on text alone, for replaced characters and for length;
 * SafeFilePath is tested by saving under the paths it returns. FreeNumberedName is run first
 * against a given list of taken names, then against real entries on disk.
 */
#include "outside/file_names.h"
#include "outside/file_utils.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::ScratchDir;

TEST(SafeFileName, UnsafePartsAreReplaced)
{
    struct Case {
        QString in;
        // Separators become underscores one by one, so the dots of "../../etc/passwd" can stay:
        // they no longer stand alone as a path part. A name that is just "." or ".." has its dots
        // replaced, and an empty name becomes "_".
        QString out;
    } cases[] = {
        {QStringLiteral("plain.txt"), QStringLiteral("plain.txt")},
        {QStringLiteral("a/b\\c"), QStringLiteral("a_b_c")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
        {QStringLiteral(".."), QStringLiteral("__")},
        {QStringLiteral("."), QStringLiteral("_")},
        {QString(), QStringLiteral("_")},
        {QStringLiteral("tab\there\nnl\x7f"), QStringLiteral("tab_here_nl_")},
        {QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("_x")},
        {QStringLiteral("lone") + QChar(0xD800) + QStringLiteral("x"), QStringLiteral("lone_x")},
        {QStringLiteral("\U0001F600 caf\u00e9?.txt"), QStringLiteral("\U0001F600 caf\u00e9?.txt")},
        {QStringLiteral("http:__example.org_a?b=c"), QStringLiteral("http:__example.org_a?b=c")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SafeFileName(c.in), c.out) << c.in.toStdString();
}

TEST(SafeFileName, LongNamesAreCutKeepingTheExtension)
{
    // 304 bytes go in. The limit is 200, and the four of ".txt" are kept, which leaves 196 for the
    // rest.
    const QString longAscii = QString(300, QLatin1Char('a')) + QStringLiteral(".txt");
    EXPECT_EQ(SafeFileName(longAscii), QString(196, QLatin1Char('a')) + QStringLiteral(".txt"));

    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += QStringLiteral("\U0001F600");
    // The limit counts UTF-8 bytes, while left(100) counts UTF-16 units: 50 emoji are 200 bytes
    // and 100 units.
    const QString cut = SafeFileName(emoji);
    EXPECT_EQ(cut.toUtf8().size(), 200);
    EXPECT_EQ(cut, emoji.left(100)) << "50 characters of 4 bytes, no pair split";

    const QString noExtension = QString(250, QChar(u'\u00e9'));  // 2 bytes each
    // Five characters take 10 bytes; a sixth would need 12 and pass the limit of 11.
    EXPECT_EQ(SafeFileName(noExtension, 11), QString(5, QChar(u'\u00e9')));
    // The cut itself leaves "..", so the check for dot names has to hold for the shortened name
    // too.
    EXPECT_EQ(SafeFileName(QStringLiteral("..abc"), 2), QStringLiteral("__"));
}

TEST(SafeFileName, ResultStaysInsideTheFolder)
{
    ScratchDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    for (const char *name : {"../x", "..", ".", "/abs/path", "a/../../b", "\\..\\..\\win", "", "sub/"}) {
        const QString path = SafeFilePath(folder, QString::fromLatin1(name));
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder) << name;
        EXPECT_NE(QFileInfo(path).fileName(), QStringLiteral("..")) << name;
        // Saving shows that the path names a file that can be created, even for an empty name or
        // one ending in a slash.
        ASSERT_TRUE(SaveBytesAtomically(path, "x")) << name;
    }
}

// A taken name gets the first free number before its extension; a dot that
// leads a name or stands in a folder's name is no extension's dot.
TEST(FreeNumberedName, TheFirstFreeNumberGoesBeforeTheExtension)
{
    struct NumberedCase {
        const char *name;
        QStringList held;
        const char *free;
    };
    // Numbering starts at 2 and goes on until a name is free. Only the last dot starts the
    // extension, so "a.tar.gz" becomes "a.tar (2).gz".
    const NumberedCase cases[] = {
        {"d/a.txt", {}, "d/a.txt"},
        {"d/a.txt", {"d/a.txt"}, "d/a (2).txt"},
        {"d/a.txt", {"d/a.txt", "d/a (2).txt"}, "d/a (3).txt"},
        {"d/a.tar.gz", {"d/a.tar.gz"}, "d/a.tar (2).gz"},
        {"d/README", {"d/README"}, "d/README (2)"},
        {"d/.profile", {"d/.profile"}, "d/.profile (2)"},
        {"d.v1/notes", {"d.v1/notes"}, "d.v1/notes (2)"},
    };
    for (const NumberedCase &c : cases) {
        const QString got = FreeNumberedName(QString::fromUtf8(c.name), [&](const QString &n) { return c.held.contains(n); });
        EXPECT_EQ(got, QString::fromUtf8(c.free)) << c.name;
    }
    // Without a test of its own, whatever stands at a name holds it: a file,
    // a folder, a dangling link.
    ScratchDir dir;
    dir.write(QStringLiteral("f.txt"), "x");
    QDir().mkpath(dir.file(QStringLiteral("g.txt")));
    // Qt's exists() follows links and reports a dangling one as absent, so the lookup must notice
    // the link itself for h.txt to count as taken.
    QFile::link(dir.file(QStringLiteral("missing")), dir.file(QStringLiteral("h.txt")));
    for (const char *name : {"f", "g", "h"})
        EXPECT_EQ(FreeNumberedName(dir.file(QString::fromLatin1(name) + ".txt")),
                  dir.file(QString::fromLatin1(name) + " (2).txt"));
    EXPECT_EQ(FreeNumberedName(dir.file(QStringLiteral("new.txt"))), dir.file(QStringLiteral("new.txt")));
}
