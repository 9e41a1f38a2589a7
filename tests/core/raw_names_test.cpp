// Chosen texts, batch archives and the editor hand-over for files whose
// names are not valid UTF-8: each is reached by the name's own bytes, as the
// folder walker holds it, and shown with those bytes spelt "\xNN".
#include "core/batch_procedures.h"
#include "core/chosenfilesbaseU_new.h"
#include "core/chosenfilesbase_private.h"
#include "core/mvelin_minimal.h"
#include "core/work_derived.h"
#include "outside/generalruntime_const.h"
#include "outside/myfilehandling.h"
#include "outside/sysutils_format.h"
#include "outside/zip_utils.h"
#include "raw_names.h"
#include "testsupport.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

#include <unzip.h>
#include <zip.h>

#include <sys/stat.h>


using testsupport::ScratchDir;

namespace raw_chosen_names {

// Writes an archive of the members (name, bytes) under a plain name and
// gives it the name (below the raw files' folder); the name as the walker
// holds it.
QString ZipUnderRawName(const ScratchDir &dir, const RawFiles &raw, const QByteArray &name,
                        const QList<QPair<QByteArray, QByteArray>> &members)
{
    const QString plain = dir.file(QStringLiteral("plain-name.zip"));
    zipFile zip = zipOpen64(NativeFileName(plain).constData(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const auto &[name, bytes] : members) {
        EXPECT_EQ(zipOpenNewFileInZip64(zip, name.constData(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return testsupport::MovedUnderRawName(raw, plain, name);
}

// The members of the archive at the path in bytes, as minizip reads them:
// each stored name's own bytes, whether it is flagged UTF-8, and its bytes.
struct TStoredMember {
    QByteArray name;
    bool utf8Flag = false;
    QByteArray bytes;
};
QList<TStoredMember> StoredMembers(const QByteArray &archive)
{
    QList<TStoredMember> found;
    unzFile zip = unzOpen64(archive.constData());
    if (!zip)
        return found;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[512] = {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        TStoredMember member{QByteArray(name), (info.flag & (1u << 11)) != 0, {}};
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            char buffer[4096];
            for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;)
                member.bytes.append(buffer, n);
            unzCloseCurrentFile(zip);
        }
        found << member;
    }
    unzClose(zip);
    std::sort(found.begin(), found.end(),
              [](const TStoredMember &a, const TStoredMember &b) { return a.name < b.name; });
    return found;
}

QList<QUrl> openedUrls;
bool RecordOpenedUrl(const QUrl &url)
{
    openedUrls << url;
    return true;
}

}  // namespace raw_chosen_names

namespace rcn = raw_chosen_names;

// The texts of an archive so named, as a folder walk chooses them: listed,
// found again in their full names, read, and copied out for the tools.
TEST(RawNamedChosenTexts, MembersOfAnArchiveSoNamedAreListedAndRead)
{
    const QByteArray text = "caf\xC3\xA9 au lait\r\n";
    const struct {
        const char *what;
        QByteArray folder;
        QByteArray archive;
    } cases[] = {
        {"archive name not UTF-8", {}, testsupport::LatinCafe(".zip")},
        {"folder name not UTF-8", testsupport::LatinCafe(""), "texts.zip"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        RawFiles raw(dir);
        if (!c.folder.isEmpty())
            raw.mkdir(c.folder);
        const QByteArray at = c.folder.isEmpty() ? c.archive : c.folder + '/' + c.archive;
        const QString archive = rcn::ZipUnderRawName(dir, raw, at, {{"a.txt", text}, {"sub/b.txt", "second"}});
        ASSERT_FALSE(archive.isEmpty());

        TSharedChosenFilesClass set(false, {}, 10);
        ASSERT_EQ(set.AddedFolderContents(dir.path(), QStringLiteral("*.txt"), true, true), 2);
        const QString first = set.FullFilename(0);
        EXPECT_EQ(NativeFileName(first), raw.path(at) + "/a.txt");

        QString foundArchive, member;
        ASSERT_TRUE(SplitZipMemberFullName(first, foundArchive, member));
        EXPECT_EQ(foundArchive, archive);
        EXPECT_EQ(member, QStringLiteral("a.txt"));

        QList<TZipMemberInfo> members;
        QString error;
        ASSERT_TRUE(ListZipMembers(archive, members, &error)) << error.toStdString();
        ASSERT_EQ(members.size(), 2);
        EXPECT_EQ(members[1].name, QStringLiteral("sub/b.txt"));

        QByteArray bytes;
        ASSERT_TRUE(ReadZipMember(archive, 1, 1 << 20, bytes, &error)) << error.toStdString();
        EXPECT_EQ(bytes, text);

        const QString copy = set.TempFilewithZipOpened(0);
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_EQ(ScratchDir::read(copy), text);
        QFile::remove(copy);
    }
}

// A file so named that is no archive is told apart from a missing one, and
// the message shows the name as the user can read it.
TEST(RawNamedChosenTexts, ArchiveMessagesShowTheOddBytesEscaped)
{
    ScratchDir dir;
    RawFiles raw(dir);
    const QString notZip = raw.write(testsupport::LatinCafe(".zip"), "no archive at all");
    QList<TZipMemberInfo> members;
    QString error;
    EXPECT_FALSE(ListZipMembers(notZip, members, &error));
    EXPECT_EQ(error, dir.path() + QStringLiteral("/caf\\xE9.zip is no readable zip archive"));
    QByteArray bytes;
    EXPECT_FALSE(ReadZipMember(notZip, 1, 100, bytes, &error));
    EXPECT_EQ(error, dir.path() + QStringLiteral("/caf\\xE9.zip holds no member 1"));
}

// A plain text so named: its kind is read, and a tool that hands it over
// adds it with its size and its folder.
TEST(RawNamedChosenTexts, APlainTextSoNamedIsSniffedAndAdded)
{
    ScratchDir dir;
    RawFiles raw(dir);
    const QByteArray utf8 = "na\xC3\xAFve caf\xC3\xA9";
    const QString name = raw.write(testsupport::LatinCafe(".txt"), utf8);
    EXPECT_EQ(FileContentsType(name, false), fcUTF8);
    EXPECT_EQ(FileContentsType(name, true), fcUTF8);

    TSharedChosenFilesClass set(false, {}, 10);
    ASSERT_TRUE(set.ToolAddAFile(name));
    ASSERT_EQ(set.FileCount(), 1);
    EXPECT_EQ(NativeFileName(set.FullFilename(0)), raw.path(testsupport::LatinCafe(".txt")));
    EXPECT_EQ(set.Files().Items(0)->data.size, utf8.size());
}

// A list of chosen texts whose own name is not UTF-8 is read, plain or
// saved, and its note shows the name escaped.
TEST(RawNamedChosenTexts, AListSoNamedIsRead)
{
    constexpr int kListTool = 10;
    ScratchDir dir;
    RawFiles raw(dir);
    const QString text = dir.write(QStringLiteral("one.txt"), "words");
    const QString plainList = raw.write(testsupport::LatinCafe(".txt"), (text + QStringLiteral("\r\n")).toUtf8());
    TMVFileDetails plain(false, {}, kListTool);
    EXPECT_EQ(plain.ReadChosenFromFile(plainList), 2);
    ASSERT_EQ(plain.FileCount(), 1);
    EXPECT_EQ(plain.FullFilename(0), text);
    EXPECT_EQ(plain.Notes(), QStringList{Format(_MVNManyTextFilesLoadedFrom,
                                                {1.0, dir.path() + QStringLiteral("/caf\\xE9.txt")})});

    ASSERT_TRUE(plain.SaveAllChosenToFile(dir.file(QStringLiteral("set.chosen"))));
    const QString savedList =
        testsupport::MovedUnderRawName(raw, dir.file(QStringLiteral("set.chosen")), testsupport::LatinCafe(".chosen"));
    ASSERT_FALSE(savedList.isEmpty());
    TMVFileDetails saved(false, {}, kListTool);
    EXPECT_EQ(saved.ReadChosenFromFile(savedList), 1);
    ASSERT_EQ(saved.FileCount(), 1);
    EXPECT_EQ(saved.FullFilename(0), text);
}

// A batch folder named after texts whose names are not UTF-8: every saved
// result goes into the archive, each member under its file's own bytes, and
// the archive itself may be so named.
TEST(RawNamedBatchArchives, EveryResultIsPackedUnderItsOwnBytes)
{
    ScratchDir dir;
    RawFiles raw(dir);
    const QByteArray top = testsupport::LatinCafe("/");
    raw.mkdir(testsupport::LatinCafe(""));
    raw.mkdir(top + "0");
    raw.write(top + "plain.lst", "plain");
    raw.write(top + testsupport::LatinCafe(".lst"), "latin");
    raw.write(top + "0/na\xEFve.lst", "deeper");
    const QString root = raw.held(testsupport::LatinCafe(""));
    const QString sub = raw.held(top + "0");
    const QString archive = raw.held(top + testsupport::LatinCafe(".zip"));
    const QByteArray archiveBytes = raw.path(top + testsupport::LatinCafe(".zip"));

    QStringList stored;
    const int32_t added = ZipFolderIntoArchive(
        archive, root, "batch comment", [&stored](const QString &name) { stored << name; return true; }, nullptr);
    EXPECT_EQ(added, 3);
    ASSERT_TRUE(NamedFileIsRegular(archive));
    EXPECT_EQ(ZipArchiveComment(archive), QByteArray("batch comment"));
    struct stat st {};
    ASSERT_EQ(::stat(archiveBytes.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(stored.size(), 3);

    QList<rcn::TStoredMember> members = rcn::StoredMembers(archiveBytes);
    ASSERT_EQ(members.size(), 3);
    EXPECT_EQ(members[0].name, QByteArray("0/na\xEFve.lst"));
    EXPECT_FALSE(members[0].utf8Flag);
    EXPECT_EQ(members[0].bytes, QByteArray("deeper"));
    EXPECT_EQ(members[1].name, testsupport::LatinCafe(".lst"));
    EXPECT_FALSE(members[1].utf8Flag);
    EXPECT_EQ(members[1].bytes, QByteArray("latin"));
    EXPECT_EQ(members[2].name, QByteArray("plain.lst"));
    EXPECT_TRUE(members[2].utf8Flag);
    EXPECT_EQ(members[2].bytes, QByteArray("plain"));

    // A second run adds to the archive so named, which keeps its mode.
    ASSERT_EQ(::chmod(archiveBytes.constData(), 0600), 0);
    raw.write(top + "0/" + testsupport::LatinCafe("2.lst"), "more");
    const auto onlyTheNewOne = [](const QString &name) { return name.endsWith(QStringLiteral("2.lst")); };
    EXPECT_EQ(ZipFolderIntoArchive(archive, sub, {}, onlyTheNewOne, nullptr), 1);
    ASSERT_EQ(::stat(archiveBytes.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    members = rcn::StoredMembers(archiveBytes);
    ASSERT_EQ(members.size(), 4);
    EXPECT_EQ(members[2].name, testsupport::LatinCafe("2.lst"));
    EXPECT_EQ(members[2].bytes, QByteArray("more"));
    // Nothing is left beside it: the work copy took the archive's place.
    TFileAndDirIterator left;
    left.HeadDir = root;
    left.AcceptHidden = true;
    left.FileMask = QStringLiteral("*.zip*");
    EXPECT_EQ(left.IterateFindingFiles(), 1);
}

// A batch zipped per folder takes the folder's short name, which may be
// such a name: the archive is made under it, and the document knows where.
TEST(RawNamedBatchArchives, AnArchiveNamedAfterAFolderSoNamedIsMade)
{
    ScratchDir dir;
    RawFiles raw(dir);
    ResetBatchProcedures();
    BatchProcedures().BatchRootFolder = dir.path();
    TMorvelinholder holder;
    holder.ThisList = 0;
    holder.batch_mode = 1;
    raw.write(testsupport::LatinCafe(".lst"), "saved");
    const bool zipped = holder.BatchZipFromTempDir(DecodedFileName(testsupport::LatinCafe("")), false, QStringList{"a"});
    ResetBatchProcedures();
    ASSERT_TRUE(zipped);
    const QByteArray archive = raw.path(testsupport::LatinCafe(".zip"));
    EXPECT_EQ(NativeFileName(holder.last_batch_zip_Fullname), archive);
    const QList<rcn::TStoredMember> members = rcn::StoredMembers(archive);
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members[0].name, testsupport::LatinCafe(".lst"));
    EXPECT_EQ(members[0].bytes, QByteArray("saved"));
}

// The name a batch result is saved under is free by its own bytes: a result
// of a text so named does not overwrite the one before it.
TEST(RawNamedBatchArchives, ANewNameIsFreeByItsOwnBytes)
{
    ScratchDir dir;
    RawFiles raw(dir);
    const QString taken = raw.write(testsupport::LatinCafe(".lst"), "first");
    EXPECT_EQ(NativeFileName(ForcedToBeNewFile(taken)), raw.path(testsupport::LatinCafe("(1).lst")));
    raw.write(testsupport::LatinCafe("(1).lst"), "second");
    EXPECT_EQ(NativeFileName(ForcedToBeNewFile(taken)), raw.path(testsupport::LatinCafe("(2).lst")));
    const QString untaken = raw.held(testsupport::LatinCafe(".txt"));
    EXPECT_EQ(ForcedToBeNewFile(untaken), untaken);
}

// The editor is handed the file's own bytes (percent-encoded in its file:
// URL), not a name in which the odd byte became another character.
TEST(RawNamedEditorFiles, TheEditorIsHandedTheFilesOwnBytes)
{
    ScratchDir dir;
    RawFiles raw(dir);
    const QString name = raw.write(testsupport::LatinCafe(" 1#.txt"), "text");
    const TOpenUrlProc previous = OpenUrlProc;
    OpenUrlProc = rcn::RecordOpenedUrl;
    rcn::openedUrls.clear();
    OpenInNotepad(0, name, dir.path());
    OpenWithShell(0, name);
    OpenUrlProc = previous;
    ASSERT_EQ(rcn::openedUrls.size(), 2);
    const QByteArray bytes = raw.path(testsupport::LatinCafe(" 1#.txt"));
    for (const QUrl &url : std::as_const(rcn::openedUrls)) {
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), QStringLiteral("file"));
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.toEncoded()), "file://" + bytes) << url.toEncoded().constData();
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()), bytes);
    }
}
