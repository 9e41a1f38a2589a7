// The framework's file-writing operations over the hostile tree: saves to a
// name the user gives (chosen-text sets, search-word files, text
// statistics), a batch run's saved documents and their archive in the
// batch folder the user chose, and the report of the chosen texts written
// into the last folder opened. Each row names the operation, its settings
// and the entries it may create or change; anything else that changes
// fails the row.
#include "core/batch_procedures.h"
#include "buffer_processor_fixture.h"
#include "core/chosenfilesbaseU_new.h"
#include "core/chosenfilesbase_private.h"
#include "core/mv_stats_list.h"
#include "core/mvelin_minimal.h"
#include "core/search_engines.h"
#include "core/work_derived.h"

#include "outside/my_types.h"
#include "outside/myfilehandling.h"
#include "outside/tokvault.h"
#include "outside/zip_utils.h"
#include "file_tree_check.h"
#include "named_save_rows.h"
#include "core_named_saves.h"
#include "testsupport.h"

#include <QTime>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::HostileTree;
using testsupport::NameIn;
using testsupport::TNamedSave;
using testsupport::ScratchDir;
using testsupport::TreeAllowance;
using testsupport::TreeChange;


TEST(CoreFilesKept, SavesToANameWriteOnlyThatFile)
{
    for (const TNamedSave &save : corenamedsaves::NamedSaves)
        testsupport::ExpectNamedSaveKeepsTheTree(save.operation, save.save);
}

TEST(CoreFilesKept, ABatchRunAddsItsDocumentsAndArchiveBesideWhatIsInItsFolder)
{
    struct Row {
        const char *what;
        QByteArray root;  // the batch folder, in the tree
        QStringList sources;
        TreeAllowance allowed;
        QStringList archived;  // the archive's new entries
    };
    const QString ext = DefaultExtFromListType(0);
    const QByteArray lst = ext.toLatin1();
    // Two texts whose documents share a name, and one whose document's name
    // the user's own file already has: each document gets a name of its own.
    const Row rows[] = {
        {"into the copy folder, beside the user's own x.lst",
         "copy",
         {"/texts/one/a.txt", "/texts/two/a.txt", "/texts/x.txt"},
         {{"copy/a" + lst, "copy/a(1)" + lst, "copy/x(1)" + lst, "copy/batch.zip"}, {}, {}},
         {"a" + ext, "a(1)" + ext, "a.txt", "x(1)" + ext, "x.lst"}},
        {"into a new folder below the texts",
         "sub/batch",
         {"/texts/utf8.txt"},
         {{"sub/batch", "sub/batch/utf8" + lst, "sub/batch/batch.zip"}, {}, {}},
         {"utf8" + ext}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ResetBatchProcedures();
        ScratchDir scratch;
        HostileTree tree(scratch);
        BatchProcedures().BatchRootFolder = NameIn(tree, row.root);
        TMorvelinholder holder;
        holder.ThisList = 0;
        holder.batch_mode = 1;
        bool ok = true;
        tree.expectOnlyTouches(
            [&] {
                for (int i = 0; i < row.sources.size(); ++i)
                    ok = holder.BatchSaveToTempDir(row.sources[i], i + 1, int32_t(row.sources.size())) && ok;
                ok = holder.BatchZipFromTempDir(QStringLiteral("batch"), false, row.sources) && ok;
            },
            row.allowed);
        EXPECT_TRUE(ok);
        QList<TZipEntryInfo> entries;
        EXPECT_TRUE(ListZipEntries(NameIn(tree, row.root + "/batch.zip"), entries));
        QStringList names;
        for (const TZipEntryInfo &e : entries)
            names << e.name;
        names.sort();
        QStringList archived = row.archived;
        archived.sort();
        EXPECT_EQ(names, archived);
        EXPECT_EQ(tree.read("copy/x.lst"), "placeholder for an older saved word list");
    }
    ResetBatchProcedures();
}

namespace {

bool OpenNothing(const QUrl &) { return true; }

}  // namespace

TEST(CoreFilesKept, TheReportOfTheChosenTextsNeverReplacesAFile)
{
    ScratchDir scratch;
    HostileTree tree(scratch);
    TSharedChosenFilesClass files(false, nullptr, 3);
    TChosenFile_BaseRec rec;
    rec.file_name = QStringLiteral("utf8.txt");
    rec.status = 1;
    rec.kind = 1;
    ASSERT_TRUE(files.AddedAFile(rec, tree.folder()));
    TMorvelinholder holder;
    holder.SuggestedFilename = QStringLiteral("/r/utf8.lst");

    // The names this minute's report and the next minute's would take are
    // the user's own files already.
    const QTime now = QTime::currentTime();
    QByteArrayList taken;
    for (const QTime &at : {now, now.addSecs(60)}) {
        const QString name = holder.FilenamesInfoReportName(tree.folder(), at);
        taken << QFile::encodeName(name).mid(tree.root().size() + 1);
        tree.put(taken.last(), "the user's own file");
    }
    const tool_type savedTool = current_tool_var;
    SetCurrentTool(1);
    SetTokvaultValue(1, QStringLiteral("LastOpenedFolder"), tree.folder());
    const TOpenUrlProc savedOpener = OpenUrlProc;
    OpenUrlProc = &OpenNothing;
    bool written = false;
    const QList<TreeChange> changes = tree.expectOnlyTouches(
        [&] { written = holder.CopyFilenamesInfoToNotepad(files, QStringLiteral("cat")); },
        {{"utf8(*)_FileInfo*.txt"}, {}, {}});
    OpenUrlProc = savedOpener;
    SetTokvaultValue(1, QStringLiteral("LastOpenedFolder"), QVariant());
    SetCurrentTool(int(savedTool));
    EXPECT_TRUE(written);
    EXPECT_EQ(changes.size(), 1);
    for (const QByteArray &name : taken)
        EXPECT_EQ(tree.read(name), "the user's own file");
}

TEST(CoreFilesKept, ConvertingTheChosenTextsToUtf16ChangesOnlyThoseTexts)
{
    struct Row {
        const char *what;
        QByteArrayList texts;  // chosen, each taken as a UTF-8 or 8-bit text
        int converted;
        TreeAllowance allowed;
    };
    const Row rows[] = {
        {"texts of both kinds", {"utf8.txt", "cp1251.txt", "sub/utf8.txt"}, 3,
         {{}, {"utf8.txt", "cp1251.txt", "sub/utf8.txt"}, {}}},
        {"a text named not in UTF-8", {"caf\xE9.txt"}, 1, {{}, {"caf\xE9.txt"}, {}}},
        {"through a link, the text it names", {"link-to-utf8.txt"}, 1, {{}, {"utf8.txt"}, {}}},
        {"a read-only text", {"readonly.txt"}, 0, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir scratch;
        HostileTree tree(scratch);
        TSharedChosenFilesClass set(false, {}, 10);
        for (const QByteArray &text : row.texts) {
            ASSERT_TRUE(set.ToolAddAFile(NameIn(tree, text)));
            set.SetKind(set.FileCount() - 1, fcUTF8);
        }
        int converted = -1;
        tree.expectOnlyTouches([&] { converted = set.ConvertUTF8sToUnicode(); }, row.allowed);
        EXPECT_EQ(converted, row.converted);
    }
}

// Reading a text with buffer files saved leaves its pre-parsed copy beside
// it: a new one, or one over an earlier copy of the text, never over a file
// of the user's that only has the name.
TEST(CoreFilesKept, APreParsedCopyTakesOnlyItsOwnNameBesideTheText)
{
    enum class Before { Nothing, StaleCopy, UsersFile, LinkAtTheName, ReadOnlyCopy };
    struct Row {
        const char *what;
        const char *text;
        Before before;
        bool copyWritten;
        TreeAllowance allowed;
    };
    const Row rows[] = {
        {"no copy yet", "utf8.txt", Before::Nothing, true, {{"utf8.txt.MVpreparsed"}, {}, {}}},
        {"a text named not in UTF-8", "caf\xE9.txt", Before::Nothing, true, {{"caf\xE9.txt.MVpreparsed"}, {}, {}}},
        {"a text one folder down", "sub/utf8.txt", Before::Nothing, true, {{"sub/utf8.txt.MVpreparsed"}, {}, {}}},
        {"an earlier copy of a text changed since", "utf8.txt", Before::StaleCopy, true,
         {{}, {"utf8.txt.MVpreparsed"}, {}}},
        {"the user's own file of that name", "utf8.txt", Before::UsersFile, false, {}},
        {"a link at that name", "utf8.txt", Before::LinkAtTheName, false, {}},
        {"an earlier copy made read-only", "utf8.txt", Before::ReadOnlyCopy, false, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        SetAllDefaults();
        ScratchDir scratch;
        HostileTree tree(scratch);
        const QByteArray copy = QByteArray(row.text) + ".MVpreparsed";
        const auto read = [&] {
            bpfixture::TDoc doc;
            bpfixture::TRecordingProcessor p(&doc, true, true, false, 0, bpfixture::chosen(NameIn(tree, row.text)),
                                             nullptr);
            ASSERT_TRUE(p.SetupTheBuffer());
            EXPECT_TRUE(p.ReadAndProcess(1));
        };
        switch (row.before) {
        case Before::Nothing:
            break;
        case Before::StaleCopy:
        case Before::ReadOnlyCopy:
            read();
            ASSERT_FALSE(tree.read(copy).isEmpty());
            tree.put(row.text, "a text changed since its copy\n");
            if (row.before == Before::ReadOnlyCopy)
                ASSERT_EQ(::chmod(tree.rawPath(copy).constData(), 0444), 0);
            break;
        case Before::UsersFile:
            tree.put(copy, "the user's own notes\n");
            break;
        case Before::LinkAtTheName:
            ASSERT_EQ(::symlink("cp1251.txt", tree.rawPath(copy).constData()), 0);
            break;
        }
        const QByteArray before = tree.read(copy);
        tree.expectOnlyTouches(read, row.allowed);
        if (row.copyWritten)
            EXPECT_NE(tree.read(copy), before);
        else
            EXPECT_EQ(tree.read(copy), before);
    }
    SetAllDefaults();
}
