// Glyphcensus writes no file: over the hostile tree, every analysis, on
// either page, of the folder, one file or the members of a zip archive, and
// Copy, leaves every entry as it was. Its settings go to its own ini file,
// which is not in the tree.
#include "programs/glyphcensus/glyphcensus.h"

#include "file_tree_check.h"
#include "glyphcensus_zip_fixture.h"
#include "outside/myfilehandling.h"
#include "outside/notifier.h"
#include "shell/form_controls.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using testsupport::HostileTree;

struct AnalysisRow {
    const char *what;
    QByteArray named;  // below the tree; empty: the tree itself
    const char *mask;
    bool grams;
    bool subFolders;
    bool zips;
    bool copy;
    int expectedTexts;  // files analysed; -1: not counted here
};

TEST(GlyphcensusFilesKept, NoAnalysisAndNoCopyChangesAnyFile)
{
    // The texts of mode 000 (locked.txt, and locked/inside.txt in a folder
    // of mode 000) are read by the super-user only.
    const int locked = ::geteuid() == 0 ? 2 : 0;
    const QList<AnalysisRow> rows{
        // 26 files and 2 zip members; the links, the FIFO and the hidden
        // file are not taken, and 5 binary files and the empty one are
        // refused.
        {"every file, characters, sub-folders and zips", {}, "*.*", false, true, true, true, 20 + locked},
        {"every file, n-grams", {}, "*.*", true, true, true, true, 20 + locked},
        {"texts only, no zips", {}, "*.txt", false, false, false, false, 9 + locked / 2},
        {"the zip archive named", "texts.zip", "*.*", false, false, true, true, -1},
        {"a file whose name is not UTF-8", "caf\xE9.txt", "*.*", false, false, false, true, 1},
        {"the link to a text", "link-to-utf8.txt", "*.*", true, false, false, true, -1},
        {"the binary file", "binary.bin", "*.*", false, false, false, true, 0},
    };
    for (const AnalysisRow &row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::ScratchDir scratch;
        HostileTree tree(scratch);
        glyphzip::WriteZip(tree.path("texts.zip"), {{"one.txt", HostileTree::Utf8Text()}, {"two.txt", "plain words\n"}});
        TRecordingNotifier notes;
        TScopedNotifier scoped(notes);
        QString copied;
        ClipboardAttemptProc = [&copied](const QString &text) {
            copied = text;
            return true;
        };
        int analysed = -1;
        tree.expectOnlyTouches(
            [&] {
                TFormGlyphcensus form;
                form.ElFolderNameEdit1->SetText(row.named.isEmpty() ? tree.folder()
                                                                    : DecodedFileName(tree.rawPath(row.named)));
                form.ElComboBoxFileSpecs->setEditText(QString::fromLatin1(row.mask));
                form.CheckBoxFolders->setChecked(row.subFolders);
                form.CheckBoxZips->setChecked(row.zips);
                form.PageControl1->setCurrentWidget(row.grams ? form.AdvOfficePageCharGrams : form.TabSheetCharacters);
                form.ButtonAnalyse->click();
                analysed = form.work.files_processed;
                if (row.copy)
                    form.ElPopupButtonCopy->click();
            },
            {});
        ClipboardAttemptProc = nullptr;
        if (row.expectedTexts >= 0)
            EXPECT_EQ(analysed, row.expectedTexts);
        EXPECT_EQ(row.copy, !copied.isEmpty());
    }
}

}  // namespace
