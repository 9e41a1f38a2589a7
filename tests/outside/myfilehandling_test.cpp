/*
 * Runs file masks, the folder walker TFileAndDirIterator, raw file names, folder making and file
 * times against real files in scratch folders. A walk is set up through fields and callbacks;
 * IterateFindingFiles gathers records, ProcessAllFilesFound hands them to the callbacks, and Clear
 * is needed before a fresh run because gathered files and a stop request otherwise persist.
 * Results are checked against fixed lists or against the system's find program. Files whose names
 * are not UTF-8 are created and removed with POSIX calls on their raw bytes.
 */
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using testsupport::ScratchDir;

namespace {

// Parent folders are made first, as opening a QFile does not create them. ASSERT_TRUE returns from
// this helper alone, so the calling test carries on after a failure. The default content is one
// byte, which the checks for Size 1 rely on.
void Touch(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Keeps the walker's own order, so tests that compare it with a fixed list also check the order.
QStringList FullNames(const TFileAndDirIterator &it)
{
    QStringList names;
    for (const TMySearchRec &rec : it.FoundFiles())
        names.append(rec.FullName);
    return names;
}

// The tree most tests walk:
//   a.txt  B.TXT  c.xml  noext  .hidden.txt
//   sub/d.txt  sub/deeper/e.Txt  sub/f.doc
//   zz/g.txt   skip/h.txt
struct Tree {
    // Members are initialised before the constructor body runs, so dir is ready here although it
    // is declared last. Of the ten files, seven match *.txt with case ignored, one of them hidden;
    // the counts in later tests follow from that.
    Tree()
    {
        for (const char *name : {"a.txt", "B.TXT", "c.xml", "noext", ".hidden.txt", "sub/d.txt", "sub/deeper/e.Txt",
                                 "sub/f.doc", "zz/g.txt", "skip/h.txt"})
            Touch(dir.file(QString::fromUtf8(name)));
    }
    QString at(const char *name) const { return dir.file(QString::fromUtf8(name)); }
    ScratchDir dir;
};

}  // namespace

TEST(FileMasks, MatchLikeTheUsersMasksCaseIgnored)
{
    struct Case {
        const char *name;
        const char *masks;
        bool matches;
    };
    const Case cases[] = {
        {"a.txt", "*.TXT", true},
        {"A.TxT", "*.txt", true},
        {"a.txt.bak", "*.txt", false},
        {"noext", "*.*", true},
        {"noext", "*", true},
        {"noext", "*.txt", false},
        {"baby12.doll", "*.txt;*.xml;baby??.doll", true},
        {"baby1.doll", "*.txt;*.xml;baby??.doll", false},
        {"x.xml", " *.txt ; *.xml ", true},
        {"a+b(1).txt", "a+b(?).txt", true},
        {"a[1].txt", "a[1].*", true},
        {"anything", "", true},
        {"anything", ";", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileNameMatchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.masks)), c.matches)
            << c.name << " / " << c.masks;
}

TEST(FileMasks, MaskInsideAFilterText)
{
    // The part in parentheses is the mask; without parentheses the trimmed text itself is used,
    // and when nothing remains the result is *.*.
    EXPECT_EQ(FileFilterWithinFilterText(QStringLiteral("Text files (*.txt)")), QStringLiteral("*.txt"));
    EXPECT_EQ(FileFilterWithinFilterText(QStringLiteral("Web files (*.xml;*.htm;*.html)")),
              QStringLiteral("*.xml;*.htm;*.html"));
    EXPECT_EQ(FileFilterWithinFilterText(QStringLiteral("  *.doc ")), QStringLiteral("*.doc"));
    EXPECT_EQ(FileFilterWithinFilterText(QString()), QStringLiteral("*.*"));
    EXPECT_EQ(FileFilterWithinFilterText(QStringLiteral("All ()")), QStringLiteral("*.*"));
}

TEST(FileMasks, DriveWithMostFreeSpaceIsAWritableMountPoint)
{
    const QString drive = DriveWithMostFreeSpace();
    ASSERT_FALSE(drive.isEmpty());
    EXPECT_TRUE(QFileInfo(drive).isDir());
    // The root is the one path allowed to end in a slash, since removing it would leave nothing.
    EXPECT_TRUE(drive == QLatin1String("/") || !drive.endsWith(u'/'));
}

TEST(FileAndDirIterator, ListEqualsFindOnAGeneratedTree)
{
    ScratchDir dir;
    // Folders three deep, names in mixed case, some with blanks and non-ASCII.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            for (const char *name : {"One.txt", "two.TXT", "three.xml", "vier.txt.bak", "fünf ü.Txt"})
                Touch(dir.file(QStringLiteral("f%1/g %2/%3").arg(i).arg(j).arg(QString::fromUtf8(name))));
    Touch(dir.file(QStringLiteral("top.txt")));
    // For find, *.* requires a dot, while for the walker it does not. The two agree here because
    // the generated names all contain one.
    for (const char *mask : {"*.txt", "*.xml", "t*", "*.*"}) {
        TFileAndDirIterator it;
        it.HeadDir = dir.path();
        it.FileMask = QString::fromUtf8(mask);
        it.IncludeSubFolders = true;
        it.IterateFindingFiles();

        QProcess find;
        // QProcess starts find without a shell, so the pattern arrives unexpanded.
        find.start(QStringLiteral("find"), {dir.path(), QStringLiteral("-type"), QStringLiteral("f"),
                                             QStringLiteral("-iname"), QString::fromUtf8(mask)});
        ASSERT_TRUE(find.waitForFinished());
        QStringList expected = QString::fromUtf8(find.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QStringList got = FullNames(it);
        // The order in which find lists files is not promised, so both lists are sorted before
        // they are compared.
        expected.sort();
        got.sort();
        EXPECT_EQ(got, expected) << mask;
        EXPECT_EQ(it.FilesFound(), got.size());
    }
}

TEST(FileAndDirIterator, FoldersComeBeforeTheirFilesInNameOrder)
{
    Tree tree;
    TFileAndDirIterator it;
    // The trailing slash must not reach the reported folder names, which are compared with root
    // without it.
    it.HeadDir = tree.dir.path() + QStringLiteral("/");
    it.FileMask = QStringLiteral("*.TXT");
    it.IncludeSubFolders = true;
    QStringList events;
    it.OnFoundDir = [&](const QString &folder) { events.append(QStringLiteral("dir ") + folder); };
    // The first number counts folders from 1. The head folder gives 2/5: a.txt and B.TXT match,
    // and c.xml, noext and .hidden.txt are counted in the total although they are not taken.
    it.OnDirExamining = [&](const QString &, int n, int matched, int outOf) {
        events.append(QStringLiteral("examined %1 %2/%3").arg(n).arg(matched).arg(outOf));
    };
    EXPECT_EQ(it.IterateFindingFiles(), 6);

    const QString root = tree.dir.path();
    // A folder is reported, then examined, before its sub-folders are entered, and sub-folders
    // follow in name order.
    EXPECT_EQ(events, (QStringList{QStringLiteral("dir ") + root, QStringLiteral("examined 1 2/5"),
                                   QStringLiteral("dir ") + root + QStringLiteral("/skip"), QStringLiteral("examined 2 1/1"),
                                   QStringLiteral("dir ") + root + QStringLiteral("/sub"), QStringLiteral("examined 3 1/2"),
                                   QStringLiteral("dir ") + root + QStringLiteral("/sub/deeper"),
                                   QStringLiteral("examined 4 1/1"), QStringLiteral("dir ") + root + QStringLiteral("/zz"),
                                   QStringLiteral("examined 5 1/1")}));
    EXPECT_EQ(FullNames(it), (QStringList{tree.at("a.txt"), tree.at("B.TXT"), tree.at("skip/h.txt"), tree.at("sub/d.txt"),
                                          tree.at("sub/deeper/e.Txt"), tree.at("zz/g.txt")}));
    EXPECT_EQ(it.FilesFoundInHeadDir(), 2);
    EXPECT_EQ(it.FoundDirs().size(), 5);
    // FilesInDir counts folders from 0 in the order found: 0 is the head folder, 1 is skip and 2
    // is sub, which gives d.txt.
    EXPECT_EQ(it.FilesInDir(2).size(), 1);
    const TMySearchRec &first = it.FoundFiles().first();
    EXPECT_EQ(first.Name, QStringLiteral("a.txt"));
    EXPECT_EQ(first.Folder, root);
    EXPECT_EQ(first.Size, 1);
    // Zero marks a plain file, since members of an archive are numbered from 1.
    EXPECT_EQ(first.ZipEntry, 0);
    EXPECT_TRUE(first.Time.isValid());

    // Handing over: each folder with files before its files, percent rising to 100.
    QStringList handed;
    QList<int> percents;
    it.OnProcessingADir = [&](const QString &folder, int n) { handed.append(QStringLiteral("dir %1 ").arg(n) + folder); };
    it.OnProcessingAFile = [&](const QString &name, const TMySearchRec &rec) {
        EXPECT_EQ(name, rec.FullName);
        handed.append(QFileInfo(name).fileName());
    };
    it.OnFilesProgress = [&](int percent) { percents.append(percent); };
    EXPECT_EQ(it.ProcessAllFilesFound(), 6);
    EXPECT_EQ(handed, (QStringList{QStringLiteral("dir 1 ") + root, QStringLiteral("a.txt"), QStringLiteral("B.TXT"),
                                   QStringLiteral("dir 2 ") + root + QStringLiteral("/skip"), QStringLiteral("h.txt"),
                                   QStringLiteral("dir 3 ") + root + QStringLiteral("/sub"), QStringLiteral("d.txt"),
                                   QStringLiteral("dir 4 ") + root + QStringLiteral("/sub/deeper"), QStringLiteral("e.Txt"),
                                   QStringLiteral("dir 5 ") + root + QStringLiteral("/zz"), QStringLiteral("g.txt")}));
    EXPECT_EQ(percents.last(), 100);
    // Percentages may repeat but must not fall.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

TEST(FileAndDirIterator, SwitchesForSubFoldersHiddenFilesAndExcludedFolders)
{
    Tree tree;
    struct Case {
        bool subFolders;
        bool hidden;
        QStringList excluded;
        int found;
    };
    // Excluding sub also removes what lies under it, so e.Txt goes with d.txt. An excluded folder
    // may be given with or without a trailing slash.
    const Case cases[] = {
        {false, false, {}, 2},                                          // a.txt B.TXT
        {false, true, {}, 3},                                           // + .hidden.txt
        {true, false, {tree.at("sub")}, 4},                             // not d.txt, e.Txt
        {true, false, {tree.at("sub/deeper/"), tree.at("skip")}, 4},    // not e.Txt, h.txt
        {true, true, {}, 7},
    };
    for (const Case &c : cases) {
        TFileAndDirIterator it;
        it.HeadDir = tree.dir.path();
        it.FileMask = QStringLiteral("*.txt");
        it.IncludeSubFolders = c.subFolders;
        it.AcceptHidden = c.hidden;
        it.SetExcludedDirs(c.excluded);
        EXPECT_EQ(it.IterateFindingFiles(), c.found) << c.subFolders << c.hidden << c.excluded.join(u',').toStdString();
    }
    // Clear forgets the gathered files; without it a second run adds to them.
    TFileAndDirIterator it;
    it.HeadDir = tree.dir.path();
    it.FileMask = QStringLiteral("*.xml");
    EXPECT_EQ(it.IterateFindingFiles(), 1);
    EXPECT_EQ(it.IterateFindingFiles(), 2);
    it.Clear();
    EXPECT_EQ(it.FilesFound(), 0);
    EXPECT_EQ(it.IterateFindingFiles(), 1);
    it.HeadDir = tree.at("missing");
    it.Clear();
    EXPECT_EQ(it.IterateFindingFiles(), 0);
}

TEST(FileAndDirIterator, ListsOnlyRegularFilesAndReportsWhatItSkips)
{
    ScratchDir dir;
    Touch(dir.file(QStringLiteral("real.txt")));
    Touch(dir.file(QStringLiteral("elsewhere/inside.txt")));
    // A pipe, a socket and a link are given matching names, so if they are left out it is because
    // of their kind, not the mask.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file(QStringLiteral("pipe.txt"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("real.txt")), dir.file(QStringLiteral("link.txt"))));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("elsewhere")), dir.file(QStringLiteral("linkdir"))));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray sockPath = QFile::encodeName(dir.file(QStringLiteral("s.txt")));
    // sun_path is a short fixed array, and the copied path needs room for the zero that the
    // cleared struct supplies, so with a long scratch path the socket is left out of the test.
    if (sockPath.size() < qsizetype(sizeof(address.sun_path))) {
        std::memcpy(address.sun_path, sockPath.constData(), size_t(sockPath.size()));
        ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    }
    // A name that is not valid UTF-8: listed like any other file.
    const QByteArray badName = QFile::encodeName(dir.path()) + "/bad\xff.txt";
    const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The byte FF appears in the listed name as the lone surrogate U+DCFF.
    const QString badListed = dir.file(QStringLiteral("bad")) + QChar(0xDCFF) + QStringLiteral(".txt");
    // Qt cannot see the name, so the scratch folder could not remove it.
    const std::unique_ptr<const char, void (*)(const char *)> unlinkBad(badName.constData(),
                                                                        [](const char *p) { ::unlink(p); });
    // A folder that cannot be read (the owner can when root).
    Touch(dir.file(QStringLiteral("locked/secret.txt")));
    const QByteArray locked = QFile::encodeName(dir.file(QStringLiteral("locked")));
    ::chmod(locked.constData(), 0);
    // Access is restored when the test ends. This guard is declared after dir and so runs before
    // dir is destroyed, which leaves the folder readable again by the time it is cleaned up.
    const std::unique_ptr<const char, void (*)(const char *)> unlock(locked.constData(),
                                                                     [](const char *p) { ::chmod(p, 0700); });

    TFileAndDirIterator it;
    it.HeadDir = dir.path();
    it.FileMask = QStringLiteral("*.txt");
    it.IncludeSubFolders = true;
    QStringList skipped;
    it.OnSkipped = [&](const QString &name, const QString &) { skipped.append(name); };
    it.IterateFindingFiles();
    QStringList found = FullNames(it);
    found.removeAll(dir.file(QStringLiteral("locked/secret.txt")));  // root reads it anyway
    // Files of the head folder come first, then those of elsewhere. Following linkdir would list
    // inside.txt a second time.
    EXPECT_EQ(found, (QStringList{badListed, dir.file(QStringLiteral("real.txt")),
                                  dir.file(QStringLiteral("elsewhere/inside.txt"))}))
        << found.join(u' ').toStdString();
    EXPECT_FALSE(std::any_of(skipped.cbegin(), skipped.cend(), [](const QString &s) { return s.contains(u"bad"); }));
    // Permissions do not stop root, so the folder can be expected among the skipped ones just for
    // other users.
    if (::geteuid() != 0)
        EXPECT_TRUE(skipped.contains(dir.file(QStringLiteral("locked"))));

    it.Clear();
    it.AcceptSystem = true;
    it.IterateFindingFiles();
    EXPECT_TRUE(FullNames(it).contains(dir.file(QStringLiteral("link.txt")))) << "a link to a file counts as system";
    EXPECT_FALSE(FullNames(it).contains(dir.file(QStringLiteral("linkdir/inside.txt")))) << "links to folders are not followed";
    EXPECT_FALSE(FullNames(it).contains(dir.file(QStringLiteral("pipe.txt"))));

    ::close(sock);
}

// With ReportLinks a link to a file is listed and every other link that
// matches gets a reason; without it links stay out of sight as before.
TEST(FileAndDirIterator, ReportLinksListsLinksToFilesAndSaysWhyOfTheOthers)
{
    ScratchDir dir;
    Touch(dir.file(QStringLiteral("real.lst")));
    Touch(dir.file(QStringLiteral("elsewhere/inside.lst")));
    // The targets are relative, so they resolve from the link's own folder. other.txt also points
    // nowhere but does not match *.lst, and for that reason it is absent from the skipped lists
    // below.
    ASSERT_TRUE(QFile::link(QStringLiteral("real.lst"), dir.file(QStringLiteral("link.lst"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("missing.lst"), dir.file(QStringLiteral("dangling.lst"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop2.lst"), dir.file(QStringLiteral("loop1.lst"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop1.lst"), dir.file(QStringLiteral("loop2.lst"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("elsewhere"), dir.file(QStringLiteral("linkdir"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("missing.txt"), dir.file(QStringLiteral("other.txt"))));
    struct Case {
        const char *what;
        bool report;
        bool subFolders;
        QStringList found;
        QList<QPair<QString, QString>> skipped;
    };
    const auto at = [&](const char *name) { return dir.file(QString::fromLatin1(name)); };
    // linkdir is reported although its name does not match *.lst, so the mask does not filter
    // links to folders. The report goes away when sub-folders are not wanted.
    const Case cases[] = {
        {"links unreported", false, true, {at("real.lst"), at("elsewhere/inside.lst")}, {}},
        {"links reported",
         true,
         true,
         {at("link.lst"), at("real.lst"), at("elsewhere/inside.lst")},
         {{at("dangling.lst"), QStringLiteral("a link to nothing")},
          {at("linkdir"), QStringLiteral("a link to a folder, not followed")},
          {at("loop1.lst"), QStringLiteral("a link that loops")},
          {at("loop2.lst"), QStringLiteral("a link that loops")}}},
        {"links reported, no sub-folders",
         true,
         false,
         {at("link.lst"), at("real.lst")},
         {{at("dangling.lst"), QStringLiteral("a link to nothing")},
          {at("loop1.lst"), QStringLiteral("a link that loops")},
          {at("loop2.lst"), QStringLiteral("a link that loops")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TFileAndDirIterator it;
        it.HeadDir = dir.path();
        it.FileMask = QStringLiteral("*.lst");
        it.IncludeSubFolders = c.subFolders;
        it.ReportLinks = c.report;
        QList<QPair<QString, QString>> skipped;
        it.OnSkipped = [&](const QString &name, const QString &why) { skipped.append({name, why}); };
        it.IterateFindingFiles();
        EXPECT_EQ(FullNames(it), c.found);
        EXPECT_EQ(skipped, c.skipped);
    }
}

TEST(FileAndDirIterator, AHeadFolderThatCannotBeWalkedSaysWhy)
{
    ScratchDir dir;
    ASSERT_TRUE(QFile::link(QStringLiteral("loop2"), dir.file(QStringLiteral("loop1"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop1"), dir.file(QStringLiteral("loop2"))));
    Touch(dir.file(QStringLiteral("plain")));
    struct Case {
        const char *head;
        bool report;
        const char *why;
    };
    // ReportLinks also changes the wording for a bad head folder: a missing one is "no such
    // folder" with it and "not a folder" without it. In each case the name reported is HeadDir
    // itself.
    const Case cases[] = {
        {"missing", true, "no such folder"},
        {"loop1", true, "a link that loops"},
        {"plain", true, "not a folder"},
        {"missing", false, "not a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.head);
        TFileAndDirIterator it;
        it.HeadDir = dir.file(QString::fromLatin1(c.head));
        it.ReportLinks = c.report;
        QList<QPair<QString, QString>> skipped;
        it.OnSkipped = [&](const QString &name, const QString &why) { skipped.append({name, why}); };
        EXPECT_EQ(it.IterateFindingFiles(), 0);
        EXPECT_EQ(skipped, (QList<QPair<QString, QString>>{{it.HeadDir, QString::fromLatin1(c.why)}}));
    }
}

TEST(FileNames, AFolderThatCannotBeMadeSaysWhy)
{
    ScratchDir dir;
    const QString file = dir.write(QStringLiteral("plain"), "a file");
    struct Case {
        QString folder;
        const char *why;
    };
    // "Not a directory" matches the system's text for ENOTDIR, the error for a path that runs
    // through a plain file.
    const Case cases[] = {
        {file, "a file of that name is in the way"},
        {file + QStringLiteral("/below"), "Not a directory"},
        {QString(), "no folder named"},
    };
    for (const Case &c : cases) {
        QString why;
        EXPECT_FALSE(MakeNamedFolder(c.folder, &why)) << c.why;
        EXPECT_EQ(why, QString::fromLatin1(c.why));
    }
    QString why;
    // Missing parents are made too, and on success the reason stays empty.
    EXPECT_TRUE(MakeNamedFolder(dir.file(QStringLiteral("new/deeper")), &why));
    EXPECT_TRUE(why.isEmpty());
}

// One name in its three forms: the bytes on disk, the QString used inside the program, and the
// text meant for people.
struct RawNameCase {
    const char *what;
    QByteArray raw;
    QString decoded;
    QString shown;
};

TEST(FileNames, BytesThatAreNotUTF8MapBackToThemselves)
{
    // A byte that is not part of valid UTF-8 becomes U+DC00 plus its value, so E9 turns into
    // U+DCE9. Valid UTF-8 never decodes to a lone low surrogate, which keeps the way back
    // unambiguous. Each byte of a cut-off or overlong sequence is mapped on its own; C0 AF
    // therefore stays two bytes and does not become a slash.
    const RawNameCase cases[] = {
        {"ascii", "plain.txt", QStringLiteral("plain.txt"), QStringLiteral("plain.txt")},
        {"utf-8", "caf\xC3\xA9.txt", QStringLiteral("caf\u00e9.txt"), QStringLiteral("caf\u00e9.txt")},
        {"latin-1", "caf\xE9.txt", QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".txt"),
         QStringLiteral("caf\\xE9.txt")},
        {"cut-off sequence", "a\xE2\x82", QStringLiteral("a") + QChar(0xDCE2) + QChar(0xDC82),
         QStringLiteral("a\\xE2\\x82")},
        {"overlong slash", "x\xC0\xAFy", QStringLiteral("x") + QChar(0xDCC0) + QChar(0xDCAF) + QStringLiteral("y"),
         QStringLiteral("x\\xC0\\xAFy")},
        {"mixed", "\xC3\xA9\xFF\xC3\xA9", QStringLiteral("\u00e9") + QChar(0xDCFF) + QStringLiteral("\u00e9"),
         QStringLiteral("\u00e9\\xFF\u00e9")},
        // U+1F4A9 is D83D DCA9: its second half is no byte of its own.
        {"beyond the first plane", "\xF0\x9F\x92\xA9.txt", QString::fromUtf8("\xF0\x9F\x92\xA9.txt"),
         QString::fromUtf8("\xF0\x9F\x92\xA9.txt")},
        {"a byte after such a character", "\xF0\x9F\x92\xA9\xA9",
         QString::fromUtf8("\xF0\x9F\x92\xA9") + QChar(0xDCA9), QString::fromUtf8("\xF0\x9F\x92\xA9\\xA9")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DecodedFileName(c.raw), c.decoded) << c.what;
        // NativeFileName has to undo DecodedFileName byte for byte, or the file opened or written
        // would not be the one listed.
        EXPECT_EQ(NativeFileName(DecodedFileName(c.raw)), c.raw) << c.what;
        EXPECT_EQ(FileNameForDisplay(DecodedFileName(c.raw)), c.shown) << c.what;
    }
}

TEST(FileAndDirIterator, NamesThatAreNotUTF8AreListedAndOpen)
{
    ScratchDir dir;
    Touch(dir.file(QStringLiteral("good.txt")), "good");
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xE9.txt";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "old bytes", 9), 9);
    ::close(fd);
    const std::unique_ptr<const char, void (*)(const char *)> unlinkRaw(raw.constData(),
                                                                        [](const char *p) { ::unlink(p); });
    TFileAndDirIterator it;
    it.HeadDir = dir.path();
    it.FileMask = QStringLiteral("*.txt");
    QStringList skipped;
    it.OnSkipped = [&](const QString &name, const QString &) { skipped.append(name); };
    ASSERT_EQ(it.IterateFindingFiles(), 2);
    EXPECT_TRUE(skipped.isEmpty());
    // The name starting with caf sorts before good.txt, so it is record 0.
    const TMySearchRec rec = it.FoundFiles().at(0);
    EXPECT_EQ(rec.Size, 9);
    EXPECT_EQ(NativeFileName(rec.FullName), raw);
    EXPECT_EQ(FileNameForDisplay(rec.Name), QStringLiteral("caf\\xE9.txt"));
    int64_t size = 0;
    EXPECT_TRUE(NamedFileIsRegular(rec.FullName, &size));
    EXPECT_EQ(size, 9);
    QFile file;
    ASSERT_TRUE(OpenNamedFile(file, rec.FullName, QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old bytes"));
    file.close();
    // Written through the same name, the real file changes, no other.
    ASSERT_TRUE(OpenNamedFile(file, rec.FullName, QIODevice::WriteOnly));
    // Opening with WriteOnly truncates, so three new bytes replace the nine old ones. A lossy name
    // would create a second file instead, which the count after Clear would reveal.
    file.write("new");
    file.close();
    // The buffer starts zeroed and is larger than the file, so QByteArray(back) finds its
    // terminator after the three bytes.
    char back[16] = {};
    const int again = ::open(raw.constData(), O_RDONLY);
    ASSERT_GE(again, 0);
    EXPECT_EQ(::read(again, back, sizeof back), 3);
    ::close(again);
    EXPECT_EQ(QByteArray(back), QByteArray("new"));
    it.Clear();
    EXPECT_EQ(it.IterateFindingFiles(), 2) << "no second file was made";
}

TEST(FileAndDirIterator, ListsZipMembersUnderTheirCombinedNames)
{
    ScratchDir dir;
    Touch(dir.file(QStringLiteral("pack/one.txt")), "1");
    Touch(dir.file(QStringLiteral("pack/in/two.TXT")), "22");
    Touch(dir.file(QStringLiteral("pack/three.xml")), "333");
    QProcess zip;
    zip.setWorkingDirectory(dir.file(QStringLiteral("pack")));
    // With -r, zip stores the folder in/ as an entry of its own, so the numbering runs one.txt 1,
    // in/ 2, in/two.TXT 3, three.xml 4. The test needs the zip program to be installed.
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), dir.file(QStringLiteral("a.ZIP")),
                                       QStringLiteral("one.txt"), QStringLiteral("in"), QStringLiteral("three.xml")});
    ASSERT_TRUE(zip.waitForFinished());
    ASSERT_EQ(zip.exitCode(), 0);
    // broken.zip opens with the signature of a local file header followed by nonsense, so it looks
    // like an archive but has no directory to read.
    Touch(dir.file(QStringLiteral("broken.zip")), QByteArray("PK\x03\x04garbage", 12));
    // An archive without entries: its end record alone; no members, no complaint.
    Touch(dir.file(QStringLiteral("empty.zip")), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    // The unpacked originals are removed, so the two files found can come from the archive alone.
    QDir(dir.file(QStringLiteral("pack"))).removeRecursively();

    TFileAndDirIterator it;
    it.HeadDir = dir.path();
    it.FileMask = QStringLiteral("*.txt");
    it.ReadZipFiles = true;
    QStringList skipped;
    it.OnSkipped = [&](const QString &name, const QString &) { skipped.append(name); };
    ASSERT_EQ(it.IterateFindingFiles(), 2);
    const TMySearchRec one = it.FoundFiles().at(0);
    const TMySearchRec two = it.FoundFiles().at(1);
    EXPECT_EQ(one.FullName, dir.file(QStringLiteral("a.ZIP/one.txt")));
    EXPECT_EQ(one.ZipEntry, 1);
    EXPECT_EQ(one.ZipArchive, dir.file(QStringLiteral("a.ZIP")));
    EXPECT_EQ(one.Size, 1);
    EXPECT_EQ(two.FullName, dir.file(QStringLiteral("a.ZIP/in/two.TXT")));
    // Name is the last part of the member's path, and Folder includes the archive's file name as
    // if it were a folder.
    EXPECT_EQ(two.Name, QStringLiteral("two.TXT"));
    EXPECT_EQ(two.Folder, dir.file(QStringLiteral("a.ZIP/in")));
    EXPECT_EQ(two.ZipEntry, 3) << "entry 2 is the folder in/";
    // Members count as files of the folder that holds the archive.
    EXPECT_EQ(it.FilesFoundInHeadDir(), 2);
    EXPECT_EQ(skipped, QStringList{dir.file(QStringLiteral("broken.zip"))});

    // ZipMask narrows the members; without zip reading the archives are files.
    it.Clear();
    // t* would match three.xml as well; the count of 1 shows that FileMask still applies to the
    // members.
    it.ZipMask = QStringLiteral("t*");
    EXPECT_EQ(it.IterateFindingFiles(), 1);
    it.Clear();
    it.ReadZipFiles = false;
    it.FileMask = QStringLiteral("*.zip");
    EXPECT_EQ(it.IterateFindingFiles(), 3);
}

TEST(FileAndDirIterator, StopEndsTheRunBeforeTheNextFile)
{
    Tree tree;
    TFileAndDirIterator it;
    it.HeadDir = tree.dir.path();
    it.IncludeSubFolders = true;
    // Nine are the ten files of Tree less .hidden.txt.
    ASSERT_EQ(it.IterateFindingFiles(), 9);
    QStringList handed;
    it.OnProcessingAFile = [&](const QString &name, const TMySearchRec &) {
        handed.append(name);
        // Stop is called from within the callback: the third file counts as handed over, and none
        // follows.
        if (handed.size() == 3)
            it.Stop();
    };
    EXPECT_EQ(it.ProcessAllFilesFound(), 3);
    EXPECT_EQ(handed.size(), 3);
    EXPECT_TRUE(it.Stopped());
    EXPECT_EQ(it.ProcessAllFilesFound(), 0) << "stopped until cleared";

    // Stopping while gathering: the folder being read gives no further file.
    it.Clear();
    // Files from folders read before sub may remain in the list, so the check looks at sub alone.
    it.OnFoundDir = [&](const QString &folder) {
        if (folder.endsWith(QLatin1String("/sub")))
            it.Stop();
    };
    it.IterateFindingFiles();
    for (const TMySearchRec &rec : it.FoundFiles())
        EXPECT_FALSE(rec.Folder.contains(QLatin1String("/sub"))) << rec.FullName.toStdString();
    EXPECT_TRUE(it.Stopped());
}

namespace {

// Files made by their own bytes, removed by them too: the scratch folder
// cannot spell a name that is not UTF-8.
struct TRawFiles {
    // An unlink that fails is ignored, so a path may be added before its file exists. Tests
    // declare this object after their ScratchDir: destruction runs in reverse, so the files go
    // before the folder is cleared.
    ~TRawFiles()
    {
        for (const QByteArray &path : paths)
            ::unlink(path.constData());
    }
    QList<QByteArray> paths;
};

}  // namespace

TEST(FileAndDirIterator, SizesAndTimesAgreeWithFind)
{
    // Files of several sizes and times, ASCII and not, one name not UTF-8,
    // and a link to a file, whose size and time are its target's.
    ScratchDir dir;
    struct Made {
        QByteArray name;
        int size;
        time_t seconds;
        long nanoseconds;
    };
    // The fraction 999999999 must be cut to 999 ms, not rounded into the next second, and 1000000
    // ns must give 1 ms. The sizes include an empty file.
    const Made made[] = {{"a.txt", 0, 1000000000, 0},
                         {"Big file.txt", 70000, 1600000000, 999999999},
                         {"größe.txt", 3, 1234567890, 500000000},
                         {"caf\xE9.txt", 12, 1700000001, 1000000},
                         {"sub/deeper.txt", 5, 86399, 0}};
    TRawFiles raw;
    for (const Made &file : made) {
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + file.name;
        raw.paths.append(path);
        QDir().mkpath(QFileInfo(DecodedFileName(path)).absolutePath());
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        const QByteArray bytes(file.size, 'x');
        ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
        ::close(fd);
        // Element 0 is the access time and element 1 the modification time. They are set after the
        // file is closed, since writing later would move the modification time again.
        const struct timespec times[2] = {{file.seconds, file.nanoseconds}, {file.seconds, file.nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    }
    ASSERT_EQ(::symlink("Big file.txt", QFile::encodeName(dir.file(QStringLiteral("link.txt"))).constData()), 0);

    // find follows the link (-L) and prints size, whole seconds and the
    // first three digits of the fraction.
    QProcess find;
    // The escapes for tab and line break are left for find to interpret. %P is the path below the
    // start folder, %s the size and %T@ the modification time in seconds with a fraction. A tab
    // ends the name because names may hold blanks, as Big file.txt does.
    find.start(QStringLiteral("find"), {QStringLiteral("-L"), dir.path(), QStringLiteral("-type"), QStringLiteral("f"),
                                         QStringLiteral("-printf"), QStringLiteral("%P\\t%s %T@\\n")});
    ASSERT_TRUE(find.waitForFinished());
    QMap<QByteArray, QByteArray> theirs;
    for (const QByteArray &line : find.readAllStandardOutput().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        // The piece after the last line break is empty and has no tab.
        if (tab < 0)
            continue;
        const QList<QByteArray> fields = line.mid(tab + 1).split(' ');
        const QList<QByteArray> time = fields.value(1).split('.');
        // Turning the three digits into a number drops leading zeros, so 001 becomes 1 and
        // compares with the walker's milliseconds modulo 1000.
        theirs.insert(line.left(tab), fields.value(0) + ' ' + time.value(0) + ' '
                                          + QByteArray::number(time.value(1).left(3).toInt()));
    }
    // Five files were made, and the link followed to its target is the sixth.
    EXPECT_EQ(theirs.size(), 6);

    // A walk that reads sizes and times as it goes, and one that leaves
    // them to be read when asked: the same files, figures and order.
    QStringList fullWalk;
    // The walk that reads at once runs first and leaves its names in fullWalk for the lazy walk to
    // be compared with.
    for (const bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "read when asked" : "read by the walk");
        TFileAndDirIterator it;
        it.HeadDir = dir.path();
        it.IncludeSubFolders = true;
        it.AcceptSystem = true;
        it.LazySizeAndTime = lazy;
        it.IterateFindingFiles();
        QMap<QByteArray, QByteArray> ours;
        int unread = 0;
        // Each record is copied, so ReadSizeAndTime fills the copy; SizeAndTimeRead is looked at
        // before that call to count what the walk left unread.
        for (TMySearchRec rec : it.FoundFiles()) {
            unread += rec.SizeAndTimeRead ? 0 : 1;
            ASSERT_TRUE(ReadSizeAndTime(rec)) << rec.FullName.toStdString();
            EXPECT_TRUE(rec.SizeAndTimeRead);
            // One more than the folder's length is cut off, to drop the slash too.
            const QByteArray relative = NativeFileName(rec.FullName).mid(QFile::encodeName(dir.path()).size() + 1);
            ours.insert(relative, QByteArray::number(rec.Size) + ' ' + QByteArray::number(rec.Time.toSecsSinceEpoch())
                                      + ' ' + QByteArray::number(rec.Time.toMSecsSinceEpoch() % 1000));
            EXPECT_EQ(rec.Time.toDateTime(), QDateTime::fromMSecsSinceEpoch(rec.Time.toMSecsSinceEpoch()));
            EXPECT_EQ(rec.Time.toDateTime().timeSpec(), Qt::LocalTime);
            EXPECT_EQ(rec.Time.date(), rec.Time.toDateTime().date());
        }
        EXPECT_EQ(ours, theirs);
        // The link is looked up as the walk meets it, the plain files are not.
        EXPECT_EQ(unread, lazy ? 5 : 0);
        if (lazy)
            EXPECT_EQ(FullNames(it), fullWalk);
        else
            fullWalk = FullNames(it);
    }
}

TEST(FileAndDirIterator, AFileGoneBeforeItsSizeIsReadIsReported)
{
    // Removed, and replaced by a folder, between the walk and the read.
    Tree tree;
    TFileAndDirIterator it;
    it.HeadDir = tree.dir.path();
    it.IncludeSubFolders = true;
    it.LazySizeAndTime = true;
    QStringList skipped;
    it.OnSkipped = [&skipped](const QString &name, const QString &why) { skipped << name + QStringLiteral(": ") + why; };
    it.IterateFindingFiles();
    ASSERT_TRUE(QFile::remove(tree.at("a.txt")));
    ASSERT_TRUE(QFile::remove(tree.at("sub/d.txt")));
    // The name exists again but is a folder, so a mere check for existence would not catch it.
    ASSERT_TRUE(QDir().mkdir(tree.at("sub/d.txt")));
    QStringList unreadable;
    for (TMySearchRec rec : it.FoundFiles()) {
        const TMySearchRec before = rec;
        // ReadSizeAndTimeOf reports a failure through OnSkipped, besides returning false. On
        // failure the record keeps its old Size and stays marked as unread.
        if (it.ReadSizeAndTimeOf(rec)) {
            EXPECT_EQ(rec.Size, 1) << rec.FullName.toStdString();
            continue;
        }
        unreadable << rec.FullName;
        EXPECT_FALSE(rec.SizeAndTimeRead);
        EXPECT_EQ(rec.Size, before.Size);
    }
    const QStringList gone{tree.at("a.txt"), tree.at("sub/d.txt")};
    EXPECT_EQ(unreadable, gone);
    EXPECT_EQ(skipped, (QStringList{gone[0] + QStringLiteral(": cannot be read"),
                                    gone[1] + QStringLiteral(": cannot be read")}));
}

TEST(FileTimes, AGivenDateAndTimeIsKeptAsItIs)
{
    // A zip member's time comes as a date and time of its own.
    const QDateTime cases[] = {QDateTime(), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)),
                               QDateTime(QDate(2024, 3, 31), QTime(2, 30), QTimeZone::utc())};
    // A clock reading of 02:30 on 2024-03-31 does not exist in Central European local time, as
    // summer time began that night, so losing the UTC mark on the way through TFileTime could
    // change the value.
    for (const QDateTime &given : cases) {
        const TFileTime time(given);
        EXPECT_EQ(time.isValid(), given.isValid());
        EXPECT_EQ(time.toDateTime(), given);
        EXPECT_EQ(time.toDateTime().timeSpec(), given.timeSpec());
        EXPECT_EQ(time.toSecsSinceEpoch(), given.toSecsSinceEpoch());
        EXPECT_EQ(QDateTime(time), given);
    }
    EXPECT_FALSE(TFileTime().isValid());
    // The epoch itself is a real time, so 0 must not be taken to mean that no time was given.
    EXPECT_TRUE(TFileTime::FromMSecsSinceEpoch(0).isValid());
}

TEST(FileAndDirIterator, NameOrderFoldsCaseAndThenKeepsCodeOrder)
{
    ScratchDir dir;
    TRawFiles raw;
    // Names that differ in case alone, such as b.txt and B.txt, need a case-sensitive file system
    // to exist side by side.
    for (const char *name : {"b.txt", "B.txt", "_a.txt", "a.txt", "A.TXT", "\xC3\xA4.txt", "Z.txt", "[x].txt",
                             "caf\xE9.txt", "CAF\xC3\x89.txt", "caf\xC3\xA9.txt"}) {
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        raw.paths.append(path);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    TFileAndDirIterator it;
    it.HeadDir = dir.path();
    it.IterateFindingFiles();
    QList<QByteArray> names;
    for (const TMySearchRec &rec : it.FoundFiles())
        names.append(NativeFileName(rec.Name));
    // Folded, "[" (5B) and "_" (5F) come before the letters; "É" folds to
    // "é"; a byte that is not UTF-8 comes after every character.
    const QList<QByteArray> expected{"[x].txt", "_a.txt", "A.TXT", "a.txt", "B.txt", "b.txt",
                                     "CAF\xC3\x89.txt", "caf\xC3\xA9.txt", "caf\xE9.txt", "Z.txt", "\xC3\xA4.txt"};
    // Folding makes a.txt and A.TXT equal, so code order decides and puts A (41) before a (61). No
    // language's collation is involved: ä (E4) follows Z.txt, since z is 7A.
    EXPECT_EQ(names, expected);
}

namespace {
// These sit at namespace scope because the clock and the pump are lambdas without captures, which
// cannot reach a test's local variables.
qint64 walkClockNow = 0;
int walkPumps = 0;
}  // namespace

TEST(FileAndDirIterator, AWalkThroughEmptyFoldersStillYields)
{
    ScratchDir dir;
    for (int i = 0; i < 300; ++i)
        QDir().mkpath(dir.file(QStringLiteral("f%1").arg(i)));
    const TYieldProcessProc pumpBefore = AYieldProcessProc;
    AYieldProcessProc = [] { ++walkPumps; };
    // Each look at the clock finds 50 ms gone: every yield pumps.
    SetYieldClock([] { return walkClockNow += 50; });
    ResetYieldThrottle();
    walkPumps = 0;
    TFileAndDirIterator it;
    it.HeadDir = dir.path();
    it.IncludeSubFolders = true;
    it.IterateFindingFiles();
    // Clock and pump outlive the test, so they are put back before the checks. No ASSERT lies
    // between replacing and restoring them, as an early return would leave them in place for later
    // tests.
    SetYieldClock(nullptr);
    AYieldProcessProc = pumpBefore;
    // The head folder makes 301. No file is found, so the pumps counted must come from passing
    // through folders.
    EXPECT_EQ(it.FoundDirs().size(), 301);
    EXPECT_GE(walkPumps, 2);
}

// A walk of names alone gathers what a full walk gathers, folder by folder,
// and makes the same records when asked; within a folder the files come as
// listed, and GatheredBefore puts them in the full walk's order. Names in
// mixed case, beyond ASCII and not UTF-8, a hidden file, a link to a file
// (looked up as the walk meets it) and files in a sub-folder.
TEST(FileAndDirIterator, AWalkOfNamesAloneGathersWhatAFullWalkGathers)
{
    ScratchDir dir;
    TRawFiles raw;
    const QByteArray root = QFile::encodeName(dir.path());
    ASSERT_EQ(::mkdir((root + "/sub").constData(), 0755), 0);
    for (const char *name : {"b.txt", "B.txt", "_a.txt", "A.TXT", "\xC3\xA4.txt", "caf\xE9.txt", "CAF\xC3\x89.txt",
                             ".hidden", "sub/z.txt", "sub/\xFF.bin", "sub/Z.TXT"}) {
        const QByteArray path = root + '/' + name;
        raw.paths.append(path);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0) << name;
        // Each file holds its own name as written in the list, so sizes vary with the length of
        // the names.
        ASSERT_EQ(::write(fd, name, std::strlen(name)), ssize_t(std::strlen(name)));
        ::close(fd);
    }
    ASSERT_EQ(::symlink("b.txt", (root + "/link.txt").constData()), 0);
    raw.paths.append(root + "/link.txt");

    const auto walk = [&dir](TFileAndDirIterator &it, bool namesOnly) {
        it.HeadDir = dir.path();
        it.IncludeSubFolders = true;
        it.AcceptSystem = true;
        it.LazySizeAndTime = true;
        it.GatherNamesOnly = namesOnly;
        return it.IterateFindingFiles();
    };
    TFileAndDirIterator full;
    TFileAndDirIterator names;
    // Seven visible files and the link in the head folder plus three files in sub make 11; .hidden
    // is left out because the walk does not set AcceptHidden.
    ASSERT_EQ(walk(full, false), 11);
    ASSERT_EQ(walk(names, true), 11);
    ASSERT_EQ(names.FoundFiles().size(), full.FoundFiles().size());
    // The names walk's files in the full walk's order.
    QList<int> order(names.FilesFound());
    std::iota(order.begin(), order.end(), 0);
    // The folder index is compared first because GatheredBefore orders files within one folder.
    // Indices are sorted, not records, so order[i] is the names walk's index of the full walk's
    // file i.
    std::stable_sort(order.begin(), order.end(), [&names](int i, int k) {
        const int dirI = names.GatheredDirIndex(i);
        const int dirK = names.GatheredDirIndex(k);
        return dirI != dirK ? dirI < dirK : names.GatheredBefore(i, k);
    });
    for (int i = 0; i < full.FilesFound(); ++i) {
        const TMySearchRec &want = full.FoundFiles().at(i);
        TMySearchRec got = names.GatheredFile(order[i]);
        SCOPED_TRACE(want.FullName.toStdString());
        EXPECT_EQ(got.Name, want.Name);
        EXPECT_EQ(got.Folder, want.Folder);
        EXPECT_EQ(got.FullName, want.FullName);
        EXPECT_EQ(got.DirIndex, want.DirIndex);
        EXPECT_EQ(got.SizeAndTimeRead, want.SizeAndTimeRead);
        EXPECT_EQ(names.GatheredDirIndex(order[i]), want.DirIndex);
        bool ascii = false;
        const QByteArray bytes = names.GatheredName(order[i], ascii);
        EXPECT_EQ(bytes, NativeFileName(want.Name));
        EXPECT_EQ(ascii, std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uint8_t(c) < 0x80; }));
        // It starts with the opposite value, so the check on fullAscii passes just when the call
        // writes it.
        bool fullAscii = !ascii;
        EXPECT_EQ(full.GatheredName(i, fullAscii), bytes);
        EXPECT_EQ(fullAscii, ascii);
        ASSERT_TRUE(ReadSizeAndTime(got));
        int64_t size = -1;
        // A separate look at the file on disk gives the size to compare with.
        ASSERT_TRUE(NamedFileIsRegular(want.FullName, &size));
        EXPECT_EQ(got.Size, size);
        EXPECT_EQ(names.FoundFiles().at(order[i]).FullName, want.FullName);
    }
    // Folder 1 is sub, the head folder being 0.
    EXPECT_EQ(names.FilesInDir(1).size(), 3);
    QStringList handed;
    // The names walk hands files over as the folder listed them, so both lists are sorted before
    // they are compared.
    names.OnProcessingAFile = [&handed](const QString &name, const TMySearchRec &) { handed << name; };
    EXPECT_EQ(names.ProcessAllFilesFound(), 11);
    QStringList fullNames = FullNames(full);
    fullNames.sort();
    handed.sort();
    EXPECT_EQ(handed, fullNames);
    names.Clear();
    EXPECT_EQ(names.FilesFound(), 0);
    EXPECT_TRUE(names.FoundFiles().isEmpty());
}
