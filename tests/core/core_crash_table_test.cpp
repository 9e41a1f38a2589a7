// The framework's saves ended at each step and run out of disk at each
// step: the saves of small documents to a name the caller gives, a tool's
// document over an older one, and a batch run's saves: the documents it
// saves into the batch folder, and the archive it then packs the folder
// into, over an older archive, and a list's customised headings over the
// layout saved before, and the report of the chosen texts beside the
// user's files. Each document is there whole or not at all;
// the archive opens as the old one or the whole new one; a full disk keeps
// what was there and the message names the file it could not write.
#include "buffer_processor_fixture.h"
#include "core/batch_procedures.h"
#include "core/chosenfilesbase_private.h"
#include "core/headingsU.h"
#include "core/myTagSwapLists.h"
#include "core/mvelin_minimal.h"
#include "core/work_derived.h"

#include "core_named_saves.h"
#include "crash_table.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTime>
#include <QUrl>
#include <gtest/gtest.h>

#include <unzip.h>

namespace {

QString At(const QString &folder, const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); }

void Lay(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Bytes that do not pack small: the archive takes several blocks.
QByteArray Noise(int size, uint32_t seed)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.append(char(seed >> 24));
    }
    return bytes;
}

// The archive as a reader unpacks it: each entry's name and bytes, in
// order; "<damaged>" when it does not open or an entry does not unpack.
QByteArray ArchiveOpenedAs(const QString &folder)
{
    const QByteArray path = QFile::encodeName(At(folder, "batch/batch.zip"));
    if (testsupport::crash_table::RawRead(path) == testsupport::crash_table::Absent())
        return testsupport::crash_table::Absent();
    unzFile zip = unzOpen64(path.constData());
    if (!zip)
        return QByteArrayLiteral("<damaged>");
    QByteArray opened;
    bool whole = true;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK && whole; at = unzGoToNextFile(zip)) {
        char name[512] = {};
        unz_file_info64 info{};
        whole = unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
                unzOpenCurrentFile(zip) == UNZ_OK;
        QByteArray bytes(qsizetype(info.uncompressed_size), '\0');
        whole = whole && unzReadCurrentFile(zip, bytes.data(), unsigned(bytes.size())) == int(bytes.size()) &&
                unzCloseCurrentFile(zip) == UNZ_OK;
        opened += QByteArray(name) + '=' + bytes.toHex().left(64) + QByteArray::number(qHash(bytes)) + '\n';
    }
    unzClose(zip);
    return whole ? opened : QByteArrayLiteral("<damaged>");
}

// The run's documents, as a batch run saves them one text at a time.
bool DocumentsSaved(const QString &folder, QString &message)
{
    ResetBatchProcedures();
    BatchProcedures().BatchRootFolder = At(folder, "batch");
    TMorvelinholder holder;
    holder.ThisList = 0;
    holder.batch_mode = 1;
    const QStringList sources{"/texts/one/a.txt", "/texts/two/a.txt", "/texts/b.txt"};
    bool saved = true;
    for (int i = 0; i < sources.size() && saved; ++i)
        saved = holder.BatchSaveToTempDir(sources[i], i + 1, int32_t(sources.size()));
    message = holder.error_filename;
    ResetBatchProcedures();
    return saved;
}

// The list of tags to keep with its working file in the row's folder, in
// place of the private folder, which is the same for every run.
class TTagsToKeepInFolder : public TTagsToKeepList {
public:
    explicit TTagsToKeepInFolder(const QString &folder) : TTagsToKeepList(1033, 1252), folder_(folder) {}
    QString TempFilename() const override { return At(folder_, "tags_to_keep.dat"); }

private:
    QString folder_;
};

}  // namespace

TEST(CoreCrashTable, TheDocumentsOfABatchRunEndWholeOrNotAtAll)
{
    const QString ext = DefaultExtFromListType(0);
    const QByteArray lst = ext.toLatin1();
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"three documents beside the user's own of a document's name",
         [&](const QString &folder) { Lay(At(folder, "batch/b") + ext, "the user's own list\n"); },
         DocumentsSaved, {"batch/a" + lst, "batch/a(1)" + lst, "batch/b(1)" + lst}, nullptr, false, true});
}

TEST(CoreCrashTable, TheArchiveOfABatchRunOpensAsTheOldOrTheNew)
{
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"the batch's archive, added to an older one",
         [](const QString &folder) {
             Lay(At(folder, "batch/older.txt"), Noise(30000, 1));
             ASSERT_EQ(ZipFolderIntoArchive(At(folder, "batch/batch.zip"), At(folder, "batch"), "older", {}, {}), 1);
             ASSERT_TRUE(QFile::remove(At(folder, "batch/older.txt")));
             Lay(At(folder, "batch/a.lst"), Noise(40000, 2));
             Lay(At(folder, "batch/sub/b.lst"), Noise(20000, 3));
         },
         [](const QString &folder, QString &message) {
             ResetBatchProcedures();
             BatchProcedures().BatchRootFolder = At(folder, "batch");
             TMorvelinholder holder;
             holder.ThisList = 0;
             holder.batch_mode = 1;
             const bool zipped = holder.BatchZipFromTempDir(QStringLiteral("batch"), false, QStringList{});
             message = holder.error_filename;
             ResetBatchProcedures();
             return zipped;
         },
         {"batch/batch.zip"}, ArchiveOpenedAs});
}

TEST(CoreCrashTable, SavesToANameEndWholeOrNotAtAll)
{
    for (const testsupport::TNamedSave &save : corenamedsaves::NamedSaves)
        testsupport::ExpectNamedSaveSurvivesEndsAndFullDisks(save.operation, save.save);
}

// The statistics list in its own form over an older one: it reads back as
// the old list or the whole new one (its header holds the time of the save).
TEST(CoreCrashTable, AStatisticsListEndsWholeOrNotAtAll)
{
    const auto saved = [](const QString &folder, int texts) {
        TMVStatsList list(&EntryClassOf<TStatsEntry>, 0);
        for (int text = 0; text < texts; ++text) {
            one_text_stats_rec stats;
            stats.file_name = QStringLiteral("/texts/%1.txt").arg(text);
            list.AddStats(stats);
        }
        return list.SaveToFile(At(folder, "stats.lst"));
    };
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"a statistics list over an older one", [&](const QString &folder) { ASSERT_TRUE(saved(folder, 2)); },
         [&](const QString &folder, QString &message) {
             const bool whole = saved(folder, 300);
             if (!whole)
                 message = QStringLiteral("the statistics were not saved in ") + At(folder, "stats.lst");
             return whole;
         },
         {"stats.lst"},
         [](const QString &folder) {
             TMVStatsList list(&EntryClassOf<TStatsEntry>, 0);
             if (!list.ReadFromFile(At(folder, "stats.lst")))
                 return QByteArrayLiteral("<does not read>");
             QByteArray opened = QByteArray::number(list.Count());
             for (int32_t i = 0; i < list.Count(); ++i)
                 opened += ' ' + list.GetTextFilename(i).toUtf8();
             return opened;
         }});
}

TEST(CoreCrashTable, AToolsDocumentEndsWholeOrNotAtAll)
{
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"a document over an older one",
         [](const QString &folder) { Lay(At(folder, "doc.lst"), "an older document\n"); },
         [](const QString &folder, QString &message) {
             TMorvelinholder holder;
             holder.ThisList = 0;
             const bool saved = holder.SaveToFile(At(folder, "doc.lst"), 0, 0);
             message = holder.last_save_error;
             return saved;
         },
         {"doc.lst"}});
}

TEST(CoreCrashTable, ChosenTextsConvertedToUtf16EndWholeOrNotAtAll)
{
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"two chosen texts converted in place",
         [](const QString &folder) {
             for (const char *name : {"a.txt", "b.txt"}) {
                 QByteArray text;
                 for (int line = 0; line < 600; ++line)
                     text += "caf\xC3\xA9 au lait, line " + QByteArray::number(line) + " of " + name + "\n";
                 Lay(At(folder, name), text);
             }
         },
         [](const QString &folder, QString &message) {
             TSharedChosenFilesClass set(false, {}, 10);
             for (const char *name : {"a.txt", "b.txt"}) {
                 if (!set.ToolAddAFile(At(folder, name)))
                     return false;
                 set.SetKind(set.FileCount() - 1, fcUTF8);
             }
             // A run after an ended one converts what the ended one left.
             set.ConvertUTF8sToUnicode();
             message = set.LastError();
             return message.isEmpty();
         },
         {"a.txt", "b.txt"}, nullptr, false});
}

TEST(CoreCrashTable, CustomisedHeadingsEndWholeOrNotAtAll)
{
    // The layouts live in the user's read-write folder: each run's folder
    // stands for it.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const list_type kind = 0;
    const auto inFolder = [](const QString &folder) { qputenv("XDG_DATA_HOME", QFile::encodeName(folder)); };
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"a list's customised headings over the layout saved before",
         [&](const QString &folder) {
             inFolder(folder);
             TGridHeaderList headings(kind);
             ASSERT_TRUE(headings.LoadStandardSet(kind));
             ASSERT_TRUE(headings.SaveAsCustomised(kind));
         },
         [&](const QString &folder, QString &message) {
             inFolder(folder);
             TRecordingNotifier notes{nbOK};
             TScopedNotifier scope{notes};
             TGridHeaderList headings(kind);
             headings.LoadStandardSet(kind);
             headings.SetCaption(1, QStringLiteral("Hits"));
             const bool saved = headings.SaveAsCustomised(kind);
             for (const TNotice &notice : notes.notices)
                 message += notice.caption + QLatin1Char(' ') + notice.text + QLatin1Char('\n');
             return saved;
         },
         {"textwork/Word List customised.dat"}});
    qputenv("XDG_DATA_HOME", dataHome);
}

TEST(CoreCrashTable, TheReportOfTheChosenTextsEndsWholeOrNotAtAll)
{
    // The report's name holds the minute it is saved in: the row runs
    // within one minute.
    if (QTime::currentTime().second() > 45)
        QThread::sleep(61 - QTime::currentTime().second());
    const tool_type savedTool = current_tool_var;
    SetCurrentTool(1);
    const TOpenUrlProc savedOpener = OpenUrlProc;
    OpenUrlProc = [](const QUrl &) { return true; };
    const auto reportOf = [](const QString &folder) {
        const QStringList reports =
            QDir(folder).entryList({QStringLiteral("*_FileInfo*.txt")}, QDir::Files, QDir::Name);
        return reports.isEmpty() ? testsupport::crash_table::Absent()
                                 : testsupport::crash_table::WithoutFolder(
                                       testsupport::crash_table::RawRead(QFile::encodeName(folder + u'/' + reports.first())),
                                       folder);
    };
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"the report of the chosen texts beside the user's own file",
         [](const QString &folder) { Lay(At(folder, "utf8.txt"), "the user's own text\n"); },
         [](const QString &folder, QString &message) {
             SetTokvaultValue(1, QStringLiteral("LastOpenedFolder"), folder);
             TSharedChosenFilesClass files(false, nullptr, 3);
             TChosenFile_BaseRec rec;
             rec.file_name = QStringLiteral("utf8.txt");
             rec.status = 1;
             rec.kind = 1;
             if (!files.AddedAFile(rec, folder))
                 return false;
             TMorvelinholder holder;
             holder.SuggestedFilename = QStringLiteral("/r/utf8.lst");
             TRecordingNotifier notes{nbOK};
             TScopedNotifier scope{notes};
             const bool saved = holder.CopyFilenamesInfoToNotepad(files, QStringLiteral("cat"));
             for (const TNotice &notice : notes.notices)
                 message += notice.caption + QLatin1Char(' ') + notice.text + QLatin1Char('\n');
             return saved;
         },
         {"_FileInfo.txt"}, reportOf, true, true});
    SetTokvaultValue(1, QStringLiteral("LastOpenedFolder"), QVariant());
    OpenUrlProc = savedOpener;
    SetCurrentTool(int(savedTool));
}

// A text read with its pre-parsed copy kept beside it, over the copy of an
// earlier form of the text: the copy is the old one or the whole new one,
// and a reader takes the new one whole or reads the text itself. The copy
// is the reader's own, saved on the side: a copy it could not save is not
// told to the user (the text is read all the same), so the row says which
// copy is missing.
TEST(CoreCrashTable, APreParsedCopyEndsWholeOrNotAtAll)
{
    SetAllDefaults();
    const auto text = [](int lines) {
        QByteArray bytes;
        for (int line = 0; line < lines; ++line)
            bytes += "<p>The cat's " + QByteArray::number(line) + " words, don't stop.\r\n";
        return bytes;
    };
    // Reads the text once; true when the next reader takes every chunk
    // from the copy.
    const auto read = [](const QString &path) {
        bool fromCopy = true;
        for (int run = 0; run < 2; ++run) {
            bpfixture::TDoc doc;
            bpfixture::TRecordingProcessor p(&doc, true, true, false, 0, bpfixture::chosen(path), nullptr);
            if (!p.SetupTheBuffer() || !p.ReadAndProcess(1))
                return false;
            if (run == 1)
                for (const bool chunkFromCopy : p.fromCopy)
                    fromCopy = fromCopy && chunkFromCopy;
        }
        return fromCopy;
    };
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"a text's pre-parsed copy over the copy of its earlier form",
         [&](const QString &folder) {
             Lay(At(folder, "text.txt"), text(500));
             read(At(folder, "text.txt"));
             Lay(At(folder, "text.txt"), text(900));
         },
         [&](const QString &folder, QString &message) {
             const bool saved = read(At(folder, "text.txt"));
             if (!saved)
                 message = At(folder, "text.txt") + QStringLiteral(": no pre-parsed copy in ") +
                           At(folder, "text.txt.MVpreparsed");
             return saved;
         },
         {"text.txt.MVpreparsed"},
         // The copy holds the time the text was written, which differs
         // from folder to folder.
         [](const QString &folder) {
             QByteArray bytes = testsupport::crash_table::RawRead(QFile::encodeName(At(folder, "text.txt.MVpreparsed")));
             if (bytes.size() >= 20)
                 bytes.replace(12, 8, "@time@@@");
             return bytes;
         }});
    SetAllDefaults();
}

// The working file of a tag list over the one saved before: the old list or
// the whole new one.
TEST(CoreCrashTable, ATagListsWorkingFileEndsWholeOrNotAtAll)
{
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"the tags to keep over the list saved before",
         [](const QString &folder) {
             TTagsToKeepInFolder list(folder);
             list.AddTagFromText(QStringLiteral("<b>"));
             ASSERT_TRUE(list.SavedToTempfile());
         },
         [](const QString &folder, QString &message) {
             TTagsToKeepInFolder list(folder);
             for (int tag = 0; tag < 1500; ++tag)
                 list.AddTagFromText(QStringLiteral("<tag%1>").arg(tag));
             return list.SavedToTempfile(&message);
         },
         {"tags_to_keep.dat"}});
}

// A member of a chosen archive extracted for reading over the copy an
// earlier reading left: the old copy or the whole member.
TEST(CoreCrashTable, AZipMembersCopyEndsWholeOrNotAtAll)
{
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"a member of an archive over its earlier copy",
         [](const QString &folder) {
             Lay(At(folder, "packed/one.txt"), Noise(60000, 4));
             ASSERT_EQ(ZipFolderIntoArchive(At(folder, "texts.zip"), At(folder, "packed"), "", {}, {}), 1);
             ASSERT_TRUE(QDir(At(folder, "packed")).removeRecursively());
             Lay(At(folder, "private/one.txt"), "an earlier copy of the member\n");
         },
         [](const QString &folder, QString &message) {
             return !ExtractedZipMember(At(folder, "texts.zip") + QStringLiteral("/one.txt"), 1, At(folder, "private"),
                                        &message)
                         .isEmpty();
         },
         {"private/one.txt"}});
}
