// The save-as dialog over the hostile tree: before an export writes, the
// dialog may make one file, the backup of the file the user chose to
// replace. Each row names the file typed, the answer to the question about
// replacing it and what the dialog may create; anything else that changes
// fails the row.
#include "shell/saveasdlgfeb2012.h"

#include "outside/generalruntime_const.h"
#include "outside/notifier.h"
#include "tests/testsupport/file_tree_check.h"
#include "tests/testsupport/testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::HostileTree;
using testsupport::TreeAllowance;
using testsupport::TreeChange;

TEST(ShellFilesKept, TheSaveAsDialogBacksUpOnlyTheFileItWillReplace)
{
    struct Row {
        const char *what;
        const char *target;  // typed into the dialog, in the tree
        int answer;          // to "overwrite it?"
        bool accepted;       // the dialog closes for the export
        TreeAllowance allowed;
        const char *backup;   // made, holding the old contents; none when null
        const char *message;  // the last notice names this; none when null
    };
    const Row rows[] = {
        {"a new name", "results.out", nbYes, true, {}, nullptr, nullptr},
        {"the user's file beside a backup of its name: that one stays", "utf8.txt", nbYes, true,
         {{"utf8 (2).BAK"}, {}, {}}, "utf8 (2).BAK", nullptr},
        {"the user's file, declined", "utf8.txt", nbNo, false, {}, nullptr, nullptr},
        {"a file sharing its stem with another", "a.txt", nbYes, true, {{"a.txt.BAK"}, {}, {}}, "a.txt.BAK",
         nullptr},
        {"a leading dash", "-n.txt", nbYes, true, {{"-n.BAK"}, {}, {}}, "-n.BAK", nullptr},
        {"a read-only file", "readonly.txt", nbYes, false, {}, nullptr, "is read-only"},
        {"a read-only file, declined", "readonly.txt", nbNo, false, {}, nullptr, "is read-only"},
        {"a link to a file: the backup holds the file's text", "link-to-utf8.txt", nbYes, true,
         {{"link-to-utf8.BAK"}, {}, {}}, "link-to-utf8.BAK", nullptr},
        {"a dangling link", "dangling.txt", nbYes, true, {}, nullptr, nullptr},
        {"a folder", "sub", nbYes, false, {}, nullptr, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::ScratchDir scratch;
        HostileTree tree(scratch);
        const QByteArray oldBytes = tree.read(row.target);
        TRecordingNotifier notes{row.answer};
        TScopedNotifier scope{notes};
        TSaveAsTxtDlgFeb2012 dlg;
        dlg.ExportSettings.file_name = tree.path("out");
        dlg.SetupSaveAs(80, tree.folder(), TGridRect{}, 6, 10, 21, 0);
        dlg.FileTypeCombo->setCurrentIndex(5);  // all files: the name keeps its form
        dlg.FileNameEdit->setText(tree.path(row.target));
        tree.expectOnlyTouches([&] { dlg.BtnOKClick(); }, row.allowed);
        EXPECT_EQ(dlg.ModalResult() == mrOk, row.accepted);
        if (row.backup) {
            EXPECT_EQ(tree.read(row.backup), oldBytes);
            // The question names the name the old file will be kept under.
            ASSERT_FALSE(notes.notices.isEmpty());
            EXPECT_TRUE(notes.notices.first().text.contains(QString::fromUtf8(row.backup)))
                << notes.notices.first().text.toStdString();
        }
        if (row.message) {
            ASSERT_FALSE(notes.notices.isEmpty());
            const QString text = notes.notices.last().text;
            EXPECT_TRUE(text.contains(QLatin1String(row.message)) && text.contains(tree.path(row.target)))
                << text.toStdString();
        }
    }
}
