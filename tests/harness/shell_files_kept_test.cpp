// The results grid's exports over the hostile tree: each row names the
// export, the file the user names in the save-as dialog and what the export
// may create or change there; anything else that changes fails the row.
#include "tests/harness/gridharness/gridharness.h"

#include "outside/notifier.h"
#include "shell/advstringgrid_export.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWriter.h"
#include "tests/testsupport/file_tree_check.h"
#include "tests/testsupport/testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using testsupport::HostileTree;
using testsupport::TreeAllowance;

namespace {

struct TExport {
    const char *name;
    int format;  // the save-as dialog's file type
    std::function<bool(TMVAdvStringGrid &, const QString &)> save;
};

const TExport Exports[] = {
    {"plain text", 0, SaveToTXT},
    {"XML", 1, SaveToXML},
    {"workbook", 2, SaveToXLS},
    {"rich text", 3, SaveToRTF},
};

mode_t ModeOf(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 ? mode_t(st.st_mode & 07777) : mode_t(0);
}

}  // namespace

TEST(ShellFilesKept, GridExportsWriteOnlyTheFileNamed)
{
    InstallXLSWriter();
    InstallXLSReader();
    TRecordingNotifier notes{nbYes};
    TScopedNotifier scope{notes};
    const auto keptOpen = OpenSavedFile;
    const auto keptDialog = RunSaveAsDialog;
    OpenSavedFile = [](const QString &) { return true; };
    TGridHarnessWindow win{3, {QStringLiteral("Corpus A")}};

    struct Row {
        const char *target;  // in the tree
        bool written;
        TreeAllowance allowed;
    };
    // A new name beside the sources; the user's own file of that name,
    // answered yes to replacing it, kept as a backup (named in full where
    // another file shares its stem, as a.doc does) and keeping its mode; a
    // name with a blank and one with a leading dash; a read-only file,
    // which the dialog refuses before it backs anything up; a dangling
    // link, saved through to the file it names.
    const Row rows[] = {
        {"results.out", true, {{"results.out"}, {}, {}}},
        {"a.txt", true, {{"a.txt.BAK"}, {"a.txt"}, {}}},
        {"two words.txt", true, {{"two words.BAK"}, {"two words.txt"}, {}}},
        {"-n.txt", true, {{"-n.BAK"}, {"-n.txt"}, {}}},
        {"sub/new.out", true, {{"sub/new.out"}, {}, {}}},
        {"readonly.txt", false, {{}, {}, {}}},
        {"dangling.txt", true, {{"missing.txt"}, {}, {}}},
    };
    for (const TExport &e : Exports) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(e.name) + " to " + row.target);
            testsupport::ScratchDir scratch;
            HostileTree tree(scratch);
            const QString target = tree.path(row.target);
            ASSERT_EQ(::chmod(tree.rawPath("a.txt").constData(), 0640), 0);
            const mode_t modeBefore = ModeOf(tree.rawPath(row.target));
            bool saved = false;
            // The backup takes the mode of the file it keeps.
            TreeAllowance allowed = row.allowed;
            allowed.createdModes = {{"a.txt.BAK", 0640}};
            tree.expectOnlyTouches(
                [&] {
                    RunSaveAsDialog = [&](TSaveAsTxtDlgFeb2012 &d) {
                        d.FileNameEdit->setText(target);
                        d.FileTypeCombo->setCurrentIndex(e.format);
                        d.BtnOKClick();
                        return d.ModalResult();
                    };
                    saved = GotSaveAsChoices(win.Grid(), e.format) && e.save(win.Grid(), target);
                },
                allowed);
            EXPECT_EQ(saved, row.written);
            if (row.written && modeBefore != 0)
                EXPECT_EQ(ModeOf(tree.rawPath(row.target)), modeBefore);
        }
    }
    OpenSavedFile = keptOpen;
    RunSaveAsDialog = keptDialog;
}
