#include "programs/diskkit/file_duplicate_seeking.h"
#include "raw_named_files.h"

#include "outside/generalruntime_const.h"
#include "outside/myfilehandling.h"
#include "outside/sysutils_format.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <unistd.h>
#include <utime.h>

using testsupport::ScratchDir;

namespace {

// What a search handed over: groups in order, each a list of full names.
struct TFound {
    QList<QStringList> groups;
    QStringList statuses;
};

class Duplicates : public ::testing::Test {
protected:
    TFound Seek(const QString &folder1, const QString &folder2, bool sizes, bool dates = false,
                const QString &excluded = {})
    {
        TFound found;
        TFileDuplicatesSeeker seeker({}, {}, {}, {}, {}, [&found](const QString &s) { found.statuses << s; },
                                     [&found](int32_t index, int32_t, const TDupRecord &r) {
                                         if (index == 0)
                                             found.groups.append(QStringList());
                                         found.groups.last().append(r.sr.FullName);
                                     });
        redundant = seeker.SeekDuplicatesIn(folder1, folder2, true, true, false, dates, sizes, false, {},
                                            QStringLiteral("*.*"), excluded);
        return found;
    }
    // The groups a search of FOLDER alone by name hands over, in order, by
    // the seeker's own name comparison (keyed) or by COMPARE.
    static QList<QStringList> NameGroups(const QString &folder, const TDuplicatesCompareFunct &compare = {})
    {
        QList<QStringList> groups;
        TFileDuplicatesSeeker seeker({}, {}, {}, {}, {}, {}, [&groups](int32_t index, int32_t, const TDupRecord &r) {
            if (index == 0)
                groups.append(QStringList());
            groups.last().append(r.sr.FullName);
        });
        seeker.SeekDuplicatesIn(folder, {}, true, true, false, false, false, true, compare, QStringLiteral("*.*"), {});
        return groups;
    }
    static int32_t ByNameComparison(const TDupRecord &a, const TDupRecord &b)
    {
        return CompareFileNames(a.sr.Name, b.sr.Name, 0);
    }
    void SetTime(const QString &path, time_t seconds)
    {
        utimbuf times{seconds, seconds};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }
    ScratchDir dir;
    int32_t redundant = 0;
};

}  // namespace

TEST_F(Duplicates, NamesDifferingInCaseFormOneGroup)
{
    dir.write(QStringLiteral("t/a/Report.txt"), "1");
    dir.write(QStringLiteral("t/b/report.TXT"), "2");
    dir.write(QStringLiteral("t/c/REPORT.txt"), "3");
    dir.write(QStringLiteral("t/c/other.txt"), "x");
    const TFound found = Seek(dir.file(QStringLiteral("t")), {}, false);
    ASSERT_EQ(found.groups.size(), 1);
    EXPECT_EQ(found.groups[0].size(), 3);
    EXPECT_EQ(redundant, 2);
    EXPECT_TRUE(found.statuses.last().startsWith(QStringLiteral("2 duplicates found")));
}

TEST_F(Duplicates, SizeTestSplitsARunIntoGroupsReportedOnce)
{
    // Sizes A, B, A, B under one name: two groups of two, each once.
    dir.write(QStringLiteral("t/1/x.txt"), "aa");
    dir.write(QStringLiteral("t/2/x.txt"), "bbb");
    dir.write(QStringLiteral("t/3/x.txt"), "cc");
    dir.write(QStringLiteral("t/4/x.txt"), "ddd");
    dir.write(QStringLiteral("t/5/y.txt"), "1");
    dir.write(QStringLiteral("t/6/y.txt"), "22");  // odd size: a lone remainder reports nothing
    const TFound found = Seek(dir.file(QStringLiteral("t")), {}, true);
    ASSERT_EQ(found.groups.size(), 2);
    for (const QStringList &group : found.groups)
        EXPECT_EQ(group.size(), 2);
    EXPECT_EQ(redundant, 2);
    QStringList all = found.groups[0] + found.groups[1];
    all.removeDuplicates();
    EXPECT_EQ(all.size(), 4);
}

TEST_F(Duplicates, TwoFoldersAndTheSameFolderTwice)
{
    dir.write(QStringLiteral("one/x.txt"), "1");
    dir.write(QStringLiteral("one/sub/x.txt"), "1");
    dir.write(QStringLiteral("two/X.txt"), "1");
    const TFound found = Seek(dir.file(QStringLiteral("one")), dir.file(QStringLiteral("two")), false);
    // The folder-2 copy once for each folder-1 copy.
    ASSERT_EQ(found.groups.size(), 2);
    EXPECT_EQ(found.groups[0], QStringList{dir.file(QStringLiteral("two/X.txt"))});
    EXPECT_EQ(redundant, 2);

    // "/a/" against "/a", or a link to it: folder 1 alone, no file its own duplicate.
    QFile::link(dir.file(QStringLiteral("one")), dir.file(QStringLiteral("link")));
    for (const QString &second : {dir.file(QStringLiteral("one/")), dir.file(QStringLiteral("link"))}) {
        SCOPED_TRACE(second.toStdString());
        const TFound same = Seek(dir.file(QStringLiteral("one")), second, false);
        ASSERT_EQ(same.groups.size(), 1);
        EXPECT_EQ(same.groups[0].size(), 2);
        EXPECT_EQ(redundant, 1);
    }
    // One tree inside the other: a file both walks reach is not reported.
    const TFound nested = Seek(dir.file(QStringLiteral("one")), dir.file(QStringLiteral("one/sub")), false);
    ASSERT_EQ(nested.groups.size(), 1);
    EXPECT_EQ(nested.groups[0], QStringList{dir.file(QStringLiteral("one/sub/x.txt"))});
}

TEST_F(Duplicates, DatesAndExcludedFolders)
{
    const QString a = dir.write(QStringLiteral("t/a/n.txt"), "1");
    const QString b = dir.write(QStringLiteral("t/b/n.txt"), "1");
    dir.write(QStringLiteral("t/skip/n.txt"), "1");
    SetTime(a, 1000000000);
    SetTime(b, 1000000000);
    EXPECT_EQ(Seek(dir.file(QStringLiteral("t")), {}, false, true,
                   QStringLiteral("\n  \n") + dir.file(QStringLiteral("t/skip/")) + QStringLiteral("\n"))
                  .groups.value(0).size(),
              2);
    SetTime(b, 1000000100);
    EXPECT_TRUE(Seek(dir.file(QStringLiteral("t")), {}, false, true, dir.file(QStringLiteral("t/skip"))).groups.isEmpty());
}

TEST_F(Duplicates, NamesMatchWhatSortAndUniqFind)
{
    const QStringList names{"alpha.txt", "Beta.txt", "gamma.txt", "delta.dat", "ALPHA.txt", "beta.TXT", "epsilon"};
    for (int folder = 0; folder < 12; ++folder)
        for (int k = 0; k < names.size(); ++k)
            if ((folder * 7 + k * 3) % 5 < 2)
                dir.write(QStringLiteral("t/f%1/%2").arg(folder).arg(names[k]), "x");
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("find \"$1\" -type f -printf '%f\\n' | sort -f | uniq -di"),
                                       QStringLiteral("sh"), dir.file(QStringLiteral("t"))});
    ASSERT_TRUE(shell.waitForFinished(30000));
    QStringList expected = QString::fromUtf8(shell.readAllStandardOutput()).toLower().split(u'\n', Qt::SkipEmptyParts);
    expected.sort();
    QStringList seen;
    for (const QStringList &group : Seek(dir.file(QStringLiteral("t")), {}, false).groups)
        seen << group.first().section(u'/', -1).toLower();
    seen.sort();
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(expected.isEmpty());
}

TEST_F(Duplicates, StopEndsWithTheCountsSoFar)
{
    for (int i = 0; i < 5; ++i) {
        dir.write(QStringLiteral("t/a/n%1.txt").arg(i), "1");
        dir.write(QStringLiteral("t/b/n%1.txt").arg(i), "1");
    }
    int handed = 0;
    QString last;
    TFileDuplicatesSeeker *self = nullptr;
    TFileDuplicatesSeeker seeker({}, {}, {}, {}, {}, [&last](const QString &s) { last = s; },
                                 [&](int32_t, int32_t, const TDupRecord &) {
                                     if (++handed == 4)
                                         self->Stop();
                                 });
    self = &seeker;
    const int32_t redundant = seeker.SeekDuplicatesIn(dir.file(QStringLiteral("t")), {}, true, true, false, false,
                                                      false, false, {}, QStringLiteral("*.*"), {});
    EXPECT_EQ(handed, 4);
    EXPECT_EQ(redundant, 2);
    EXPECT_TRUE(last.startsWith(QStringLiteral("2 duplicates found"))) << last.toStdString();
}

TEST_F(Duplicates, NamesThatAreNotUTF8AreSeenAndCounted)
{
    dir.write(QStringLiteral("t/a/plain.txt"), "p");
    QDir().mkpath(dir.file(QStringLiteral("t/b")));
    QList<QByteArray> made;
    for (const char *folder : {"/t/a/", "/t/b/"}) {
        const QByteArray raw = QFile::encodeName(dir.path()) + folder + "caf\xE9.txt";
        QFile file;
        ASSERT_TRUE(OpenNamedFile(file, DecodedFileName(raw), QIODevice::WriteOnly));
        file.write("same");
        made << raw;
    }
    const TFound found = Seek(dir.file(QStringLiteral("t")), {}, true);
    ASSERT_EQ(found.groups.size(), 1);
    ASSERT_EQ(found.groups[0].size(), 2);
    EXPECT_EQ(NativeFileName(found.groups[0][0]), made[0]);
    EXPECT_EQ(NativeFileName(found.groups[0][1]), made[1]);
    EXPECT_EQ(redundant, 1);
    EXPECT_TRUE(found.statuses.last().endsWith(QStringLiteral("(based on 3 files)")))
        << found.statuses.last().toStdString();
    for (const QByteArray &raw : made)
        ::unlink(raw.constData());
}

TEST_F(Duplicates, AFileBothWalksReachIsNoDuplicateWhateverItsName)
{
    for (const QByteArray &name : {QByteArray("x.txt"), QByteArray("caf\xE9.txt"), QByteArray("\xFF\xFE.bin")}) {
        SCOPED_TRACE(name.toStdString());
        ScratchDir tree;
        RawFiles files(tree);
        files.mkdir("one");
        files.mkdir("one/sub");
        files.write("one/" + name, "1");
        const QString inner = files.write("one/sub/" + name, "1");
        // Folder 2 inside folder 1: its file is reached by both walks.
        const TFound nested = Seek(files.held("one"), files.held("one/sub"), false);
        ASSERT_EQ(nested.groups.size(), 1);
        EXPECT_EQ(nested.groups[0], QStringList{inner});
        EXPECT_EQ(redundant, 1);
    }
}

TEST_F(Duplicates, CaseIsFoldedInTheDecodedLettersOnlyAndTheBytesLeadBackToTheFiles)
{
    // Two files, one in a/ and one in c/, and whether their names are one.
    const struct {
        const char *what;
        QByteArray first;
        QByteArray second;
        bool oneName;
        QByteArray folded;  // the name the group goes by, in bytes
    } cases[] = {
        {"plain, cases differ", "Cafe.txt", "CAFE.TXT", true, "cafe.txt"},
        {"escaped, lower both", "caf\xE9.txt", "caf\xE9.txt", true, "caf\xE9.txt"},
        {"escaped, lower and upper", "caf\xE9.txt", "CAF\xE9.txt", true, "caf\xE9.txt"},
        {"escaped, upper both", "CAF\xE9.TXT", "Caf\xE9.txt", true, "caf\xE9.txt"},
        {"escaped bytes differ, lower", "caf\xE9.txt", "caf\xC9.txt", false, {}},
        {"escaped bytes differ, upper", "CAF\xE9.txt", "CAF\xC9.txt", false, {}},
        {"escaped bytes differ, mixed", "caf\xE9.txt", "CAF\xC9.txt", false, {}},
        {"escaped against plain", "caf\xE9.txt", "cafe.txt", false, {}},
        {"escaped against its UTF-8 letter", "caf\xE9.txt", "caf\xC3\xA9.txt", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir tree;
        RawFiles files(tree);
        files.mkdir("a");
        files.mkdir("c");
        files.write("a/" + c.first, "same");
        files.write("c/" + c.second, "same");
        QList<TDupRecord> handed;
        TFileDuplicatesSeeker seeker({}, {}, {}, {}, {}, {},
                                     [&handed](int32_t, int32_t, const TDupRecord &r) { handed.append(r); });
        const int32_t redundant = seeker.SeekDuplicatesIn(tree.path(), {}, true, true, false, false, true, false, {},
                                                          QStringLiteral("*.*"), {});
        if (!c.oneName) {
            EXPECT_EQ(redundant, 0);
            EXPECT_TRUE(handed.isEmpty());
            continue;
        }
        EXPECT_EQ(redundant, 1);
        EXPECT_EQ(handed.size(), 2);
        if (handed.size() != 2)
            continue;
        // Each copy leads back to its own bytes on disk, its name to the
        // folded bytes the group goes by.
        QByteArrayList real{NativeFileName(handed[0].sr.FullName), NativeFileName(handed[1].sr.FullName)};
        std::sort(real.begin(), real.end());
        EXPECT_EQ(real, (QByteArrayList{files.path("a/" + c.first), files.path("c/" + c.second)}));
        for (const TDupRecord &r : handed) {
            EXPECT_EQ(NativeFileName(r.sr.Name), c.folded);
            EXPECT_EQ(files.read(NativeFileName(r.sr.FullName).mid(files.path("").size())), "same");
        }
    }
}

TEST(DuplicateNames, FoldingKeepsEveryByteThatIsNotUTF8)
{
    const struct {
        QByteArray raw;
        QByteArray folded;
    } cases[] = {
        {"ABC.TXT", "abc.txt"},
        {"\xC3\x89T\xC3\x89.txt", "\xC3\xA9t\xC3\xA9.txt"},  // decoded letters fold, beyond ASCII too
        {"CAF\xE9.TXT", "caf\xE9.txt"},
        {"\xFF\xFE", "\xFF\xFE"},
        {"A\xF0\x9F\x92\xA9" "B", "a\xF0\x9F\x92\xA9" "b"},  // a character beyond the first plane stays whole
    };
    for (const auto &c : cases)
        EXPECT_EQ(NativeFileName(FoldedFileName(DecodedFileName(c.raw))), c.folded) << c.raw.toHex().toStdString();
    // Names that the collator reads alike are still told apart by those bytes.
    EXPECT_NE(CompareFileNames(DecodedFileName("caf\xE9"), DecodedFileName("caf\xC9"), 0), 0);
    EXPECT_EQ(CompareFileNames(DecodedFileName("caf\xE9"), DecodedFileName("caf\xE9"), 0), 0);
}

// The search keys each name once for its sort; the groups and their order
// are those the name comparison itself gives, also for names that are
// canonically equal in two spellings, differ in case or hold bytes that
// are not UTF-8.
TEST_F(Duplicates, KeyedSortGroupsAsTheNameComparisonDoes)
{
    RawFiles files(dir);
    const QByteArrayList names = {"caf\xC3\xA9.txt", "cafe\xCC\x81.txt", "CAF\xC3\x89.txt", "caf\xE9.txt",
                                  "CAF\xE9.txt",     "caf\xC9.txt",      "b.txt",          "B.TXT",
                                  "a b.txt",         "a-b.txt",          "zz.txt",         "\xC3\xBC.txt",
                                  // canonically one: a syllable and its letters, a Greek question mark and
                                  // ";", two orders of the same marks
                                  "\xEA\xB0\x80.txt", "\xE1\x84\x80\xE1\x85\xA1.txt", "q\xCD\xBE.txt", "q;.txt",
                                  "a\xCC\x81\xCC\xA3.txt", "a\xCC\xA3\xCC\x81.txt",
                                  // not one: a soft hyphen and a zero-width space against none
                                  "ab.txt", "a\xC2\xAD" "b.txt", "a\xE2\x80\x8B" "b.txt",
                                  // one: the Kelvin sign folds to an ASCII "k", as "K" does
                                  "\xE2\x84\xAA.txt", "K.txt", "k.txt"};
    files.mkdir("t");
    for (int folder = 0; folder < 3; ++folder) {
        files.mkdir("t/" + QByteArray::number(folder));
        for (qsizetype i = folder; i < names.size(); i += 1 + folder % 2)
            files.write("t/" + QByteArray::number(folder) + '/' + names[i], "x");
    }
    const QList<QStringList> keyed = NameGroups(dir.file(QStringLiteral("t")));
    const QList<QStringList> compared = NameGroups(dir.file(QStringLiteral("t")), &ByNameComparison);
    EXPECT_EQ(keyed, compared);
    EXPECT_GE(keyed.size(), 4);
}

// Enough recurring names that two threads key them in turns and make the
// records of both halves of the walk, many sharing their first eight bytes
// (where the keys' leading bytes tie) and differing in case or beyond
// ASCII: the groups, their order and their files' order are those of the
// name comparison.
TEST_F(Duplicates, ManyNamesKeyedInTurnsGroupAsTheNameComparisonDoes)
{
    const QStringList stems{QStringLiteral("report_2026_%1.txt"), QStringLiteral("Report_2026_%1.TXT"),
                            QStringLiteral("r\u00e9sum\u00e9 %1.txt"), QStringLiteral("R\u00c9SUM\u00c9 %1.txt"),
                            QStringLiteral("%1.dat")};
    for (int folder = 0; folder < 6; ++folder)
        for (int n = 0; n < 300; ++n)
            if ((n + folder) % 3 != 0)
                dir.write(QStringLiteral("t/d%1/%2").arg(folder).arg(stems[(n + folder) % stems.size()].arg(n)), "x");
    const QList<QStringList> keyed = NameGroups(dir.file(QStringLiteral("t")));
    EXPECT_EQ(keyed, NameGroups(dir.file(QStringLiteral("t")), &ByNameComparison));
    EXPECT_GT(keyed.size(), 256);  // more than one block of names to key
}

// Folder 1 alone by name reads sizes and times only where they are wanted:
// for the size and date tests, where a file removed since the walk is
// reported and left out, and by whoever shows a record handed over.
TEST_F(Duplicates, AFileRemovedBeforeItsSizeIsReadIsReportedAndLeftOut)
{
    const QString kept1 = dir.write(QStringLiteral("t/1/three.txt"), "abc");
    const QString kept2 = dir.write(QStringLiteral("t/2/three.txt"), "abc");
    const QString gone3 = dir.write(QStringLiteral("t/3/three.txt"), "abc");
    dir.write(QStringLiteral("t/1/two.txt"), "ab");
    const QString gone2 = dir.write(QStringLiteral("t/2/two.txt"), "ab");
    dir.write(QStringLiteral("t/1/once.txt"), "a");
    for (const bool sizes : {true, false}) {
        SCOPED_TRACE(sizes ? "sizes tested" : "by name alone");
        QList<TDupRecord> handed;
        QStringList skipped;
        TFileDuplicatesSeeker seeker({}, {}, {}, {}, {}, [&](const QString &status) {
            // Once the walk is done, two files go.
            if (status.startsWith(QStringLiteral("folder 1:"))) {
                QFile::remove(gone3);
                QFile::remove(gone2);
            }
        }, [&handed](int32_t, int32_t, const TDupRecord &r) { handed.append(r); });
        seeker.Iterator1.OnSkipped = [&skipped](const QString &name, const QString &why) {
            skipped << name + QStringLiteral(": ") + why;
        };
        const int32_t redundant = seeker.SeekDuplicatesIn(dir.file(QStringLiteral("t")), {}, true, true, false, false,
                                                          sizes, true, {}, QStringLiteral("*.*"), {});
        QStringList names;
        for (TDupRecord r : handed) {
            names << r.sr.FullName;
            // What the list shows of each: its size and date, read now.
            if (ReadSizeAndTime(r.sr)) {
                EXPECT_EQ(r.sr.Size, QFileInfo(r.sr.FullName).size()) << r.sr.FullName.toStdString();
                EXPECT_EQ(r.sr.Time.toSecsSinceEpoch(), QFileInfo(r.sr.FullName).lastModified().toSecsSinceEpoch());
            }
        }
        if (sizes) {
            EXPECT_EQ(names, (QStringList{kept1, kept2}));
            EXPECT_EQ(redundant, 1);
            skipped.sort();
            EXPECT_EQ(skipped, (QStringList{gone2 + QStringLiteral(": cannot be read"),
                                            gone3 + QStringLiteral(": cannot be read")}));
        } else {
            // Nothing looked the files up: the names alone were compared.
            EXPECT_EQ(names.size(), 5);
            EXPECT_EQ(redundant, 3);
            EXPECT_TRUE(skipped.isEmpty());
        }
        dir.write(QStringLiteral("t/3/three.txt"), "abc");
        dir.write(QStringLiteral("t/2/two.txt"), "ab");
    }
}
