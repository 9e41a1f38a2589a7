// The save-as dialog's rows and columns texts, its number lists, its OK
// checks and the workbook cell locator.
#include "shell/excel_utils.h"
#include "shell/saveasdlgfeb2012.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSWorkbook.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/notifier.h"
#include "tests/testsupport/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <sys/stat.h>

// Checks the save-as dialog from its row and column texts to the files left on disk, then the
// placing of grid cells on workbook sheets. The dialog cases share a fixture: Setup fills the
// dialog, a case changes its controls, and BtnOKClick collects them into ExportSettings, ending
// with mrOk or staying at mrNone. A recording notifier answers questions and keeps the notices, so
// the cases can check refusals without a user. The overwriting cases also read the folder back,
// since a backup must appear while the old file keeps its content.
TEST(SaveAsTexts, RowsAndColumns)
{
    const TGridRect none{1, 4, 1, 4};
    EXPECT_EQ(SaveAsRowsText(10, 3, true, false, none), "0,1,2,3,4-9");
    EXPECT_EQ(SaveAsRowsText(5, 3, true, false, none), "0,1,2,3,4");
    EXPECT_EQ(SaveAsRowsText(10, 0, false, false, none), "1-9");
    EXPECT_EQ(SaveAsRowsText(10, 1, true, true, TGridRect{1, 3, 2, 6}), "0,1,3-6");
    EXPECT_EQ(SaveAsColumnsText(2, true, false, none), "1,2");
    EXPECT_EQ(SaveAsColumnsText(6, true, false, none), "1,2-6");
    EXPECT_EQ(SaveAsColumnsText(6, false, false, none), "2-6");
    EXPECT_EQ(SaveAsColumnsText(6, false, false, none, true), "1-6");
    EXPECT_EQ(SaveAsColumnsText(6, true, true, TGridRect{2, 1, 3, 1}), "1,3-4");
}

TEST(SaveAsTexts, NumberListsAreCutToTheGrid)
{
    struct Case { const char *text; int kind; int limit; QList<int32_t> expected; };
    // Kind 0 keeps the numbers as typed, while kind 1 takes one off, so columns "1,2-3" become 0,
    // 1, 2. The limit is exclusive: with 4, the huge range shrinks to 1, 2, 3. A falling range
    // such as 9-2 and a non-number such as x are dropped without losing the 3 after them, and
    // repeats merge into a sorted list.
    const Case cases[] = {
        {"0,1,2,3,4-9", 0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"1-999999999", 0, 4, {1, 2, 3}},
        {"1,2-3", 1, 6, {0, 1, 2}},
        {"9-2,x,3", 0, 10, {3}},
        {"", 0, 10, {}},
        {"5,5,2", 0, 10, {2, 5}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExportNumberList(QString::fromLatin1(c.text), c.kind, c.limit), c.expected) << c.text;
}

// Gives each dialog case its own folder, notifier and dialog. The member order matters: members
// are built from top to bottom and destroyed in reverse, so scope, which refers to notes, ends
// before it, and the dialog goes first of all.
class SaveAsDialogTest : public ::testing::Test {
protected:
    testsupport::ScratchDir dir;
    // Questions are answered with yes unless a case calls setAnswer, so overwriting is agreed to
    // by default.
    TRecordingNotifier notes{nbYes};
    TScopedNotifier scope{notes};
    TSaveAsTxtDlgFeb2012 dlg;

    // Can be called again within a case to start another round on the same dialog. The grid has 6
    // columns and 10 rows, which is where the expected last column 5 comes from.
    void Setup(const TGridRect &sel, int listType = 21, int headers = 0)
    {
        dlg.ExportSettings.file_name = dir.path() + QStringLiteral("/out");
        dlg.SetupSaveAs(80, dir.path(), sel, 6, 10, listType, headers);
    }
};

TEST_F(SaveAsDialogTest, SelectionBoxesFollowTheSelectedRows)
{
    // The selection reads left, top, right, bottom: two columns but the single row 3. Even the
    // columns box stays unticked, as both boxes depend on more than one row being selected.
    Setup(TGridRect{1, 3, 2, 3});
    EXPECT_FALSE(dlg.RowsSelectionChk->isChecked());
    EXPECT_FALSE(dlg.ColumnsSelectionChk->isChecked());
    Setup(TGridRect{1, 3, 2, 4});
    EXPECT_TRUE(dlg.RowsSelectionChk->isChecked());
    EXPECT_TRUE(dlg.ColumnsSelectionChk->isChecked());
    // Row 0, the heading, is listed ahead of the selected rows 3 and 4.
    EXPECT_EQ(dlg.RowsEdit->text(), "0,3-4");
}

TEST_F(SaveAsDialogTest, CharactersBoxOnlyForConcordances)
{
    Setup(TGridRect{}, 10);
    // isHidden is asked instead of isVisible, because the dialog is never shown here and isVisible
    // would be false for its children either way.
    EXPECT_FALSE(dlg.ConcCharactersSpin->isHidden());
    Setup(TGridRect{}, 21);
    EXPECT_TRUE(dlg.ConcCharactersSpin->isHidden());
}

TEST_F(SaveAsDialogTest, OkCollectsTheChoices)
{
    Setup(TGridRect{});
    dlg.FileTypeCombo->setCurrentIndex(1);  // XML never takes the headings
    dlg.SpecifyRadio->setChecked(true);
    // The blanks are skipped and only the first remaining character counts, giving ";".
    dlg.SpecifyEdit->setText(QStringLiteral(" ;, "));
    dlg.BtnOKClick();
    EXPECT_EQ(dlg.ModalResult(), mrOk);
    EXPECT_FALSE(dlg.IncludeHeadingsChk->isChecked());
    EXPECT_EQ(dlg.ExportSettings.include_headings, 0);
    EXPECT_EQ(dlg.ExportSettings.separator, ";");
    // Row 0 is absent because the headings are off.
    EXPECT_EQ(dlg.ExportSettings.row_list.first(), 1);
    EXPECT_EQ(dlg.ExportSettings.first_column, 0);
    EXPECT_EQ(dlg.ExportSettings.last_column, 5);
    EXPECT_TRUE(dlg.ExportSettings.file_name.endsWith("/out.xml"));

    Setup(TGridRect{});
    dlg.SpecifyRadio->setChecked(true);
    // An empty separator field falls back to a tab.
    dlg.SpecifyEdit->setText(QString());
    dlg.BtnOKClick();
    EXPECT_EQ(dlg.ExportSettings.separator, "\t");
}

TEST_F(SaveAsDialogTest, EmptyNameStaysOpenAndOverwriteKeepsABackup)
{
    Setup(TGridRect{});
    dlg.FileNameEdit->setText(QString());
    dlg.BtnOKClick();
    EXPECT_EQ(dlg.ModalResult(), mrNone);
    ASSERT_FALSE(notes.notices.isEmpty());
    EXPECT_EQ(notes.notices.last().text, ProvideAFilenameOrCancel);

    const QString target = dir.path() + QStringLiteral("/old.txt");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    Setup(TGridRect{});
    dlg.FileNameEdit->setText(target);
    dlg.BtnOKClick();
    EXPECT_EQ(dlg.ModalResult(), mrOk);
    // The old file stays at its name until an export replaces it whole.
    EXPECT_EQ(testsupport::ScratchDir::read(target), "old");
    QFile bak(dir.path() + QStringLiteral("/old.BAK"));
    ASSERT_TRUE(bak.open(QIODevice::ReadOnly));
    EXPECT_EQ(bak.readAll(), "old");

    // From here the overwrite question is refused, so the dialog must stay open, although the
    // round before ended with mrOk.
    notes.setAnswer(nbNo);
    QFile again(target);
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.close();
    Setup(TGridRect{});
    dlg.FileNameEdit->setText(target);
    dlg.BtnOKClick();
    EXPECT_EQ(dlg.ModalResult(), mrNone);
}

TEST_F(SaveAsDialogTest, TheFileDialogsTypeSetsTheFormat)
{
    struct Case { int filterIndex; const char *name; int format; const char *shownName; QString caption; };
    // The chosen type outranks the typed extension: index 2 turns book.txt into book.xls. With -1
    // the format stays as it was, and kept.doc takes that format's extension.
    const Case cases[] = {
        {2, "/tmp/a/book.txt", 2, "/tmp/a/book.xls", QString(_MVSaveAsExcel)},
        {3, "/tmp/a/notes", 3, "/tmp/a/notes.rtf", QString(_MVSaveasRTF)},
        {-1, "/tmp/a/kept.doc", 0, "/tmp/a/kept.txt", QString(_MVSaveAsPlainText)},
    };
    for (const Case &c : cases) {
        Setup(TGridRect{});
        // Starting from format 0 shows that a 2 or 3 afterwards came from the filter index.
        dlg.FileTypeCombo->setCurrentIndex(0);
        dlg.FileDialogClosed(QString::fromLatin1(c.name), c.filterIndex);
        EXPECT_EQ(dlg.ExportSettings.format, c.format) << c.name;
        EXPECT_EQ(dlg.FileNameEdit->text().toStdString(), c.shownName);
        EXPECT_EQ(dlg.windowTitle(), c.caption) << c.name;
    }
}

TEST_F(SaveAsDialogTest, NamesWithoutAFolderOrNamingOne)
{
    // A bare name goes into the initial folder; a folder's own name is no
    // file name, and the dialog stays open.
    Setup(TGridRect{});
    dlg.FileNameEdit->setText(QStringLiteral("bare.txt"));
    dlg.BtnOKClick();
    EXPECT_EQ(dlg.ModalResult(), mrOk);
    EXPECT_EQ(dlg.ExportSettings.file_name, dir.path() + QStringLiteral("/bare.txt"));

    Setup(TGridRect{});
    dlg.FileTypeCombo->setCurrentIndex(5);  // all files: the name keeps its form
    dlg.FileNameEdit->setText(dir.path());
    // Cleared so that the count of one below covers this click alone.
    notes.notices.clear();
    dlg.BtnOKClick();
    EXPECT_EQ(dlg.ModalResult(), mrNone);
    ASSERT_EQ(notes.notices.size(), 1);
    EXPECT_EQ(notes.notices.first().text, ProvideAFilenameOrCancel);
}

TEST_F(SaveAsDialogTest, ABackupThatCannotBeMadeKeepsTheDialogOpen)
{
    const QString target = dir.write(QStringLiteral("kept.txt"), "old");
    Setup(TGridRect{});
    dlg.FileNameEdit->setText(target);
    notes.notices.clear();
    SetSaveFault(TSaveFault::NoSpace);  // the disk is full
    dlg.BtnOKClick();
    // Switched off directly after the click, before anything else is saved or checked.
    SetSaveFault(TSaveFault::None);
    EXPECT_EQ(dlg.ModalResult(), mrNone);
    EXPECT_EQ(testsupport::ScratchDir::read(target), "old");
    ASSERT_FALSE(notes.notices.isEmpty());
    // The notice must name the backup, so the user learns which file could not be made.
    EXPECT_TRUE(notes.notices.last().text.contains(QStringLiteral("kept.BAK"))) << notes.notices.last().text.toStdString();
}

TEST(SaveAsBackup, NamesOfDifferentFilesNeverClash)
{
    struct Case {
        const char *what;
        QStringList inFolder;  // files; a name ending in "/" is a folder
        const char *target;
        const char *backup;
    };
    // The extension gives way to .BAK while no other file shares the stem. With list.txt and
    // list.xls together, both would claim list.BAK, so the full name is kept: list.txt.BAK. An
    // existing backup, in either case of letters, and a folder do not count as sharing. Only the
    // last extension is dropped, so list.tar.gz has the stem list.tar and clashes with
    // list.tar.txt but not with list.gz.
    const Case cases[] = {
        {"alone", {"list.txt"}, "list.txt", "list.BAK"},
        {"beside its own old backup", {"list.txt", "list.BAK"}, "list.txt", "list.BAK"},
        {"beside a file of the same name", {"list.txt", "list.xls"}, "list.txt", "list.txt.BAK"},
        {"the other of the two", {"list.txt", "list.xls", "list.BAK"}, "list.xls", "list.xls.BAK"},
        {"beside the same name without an extension", {"list.txt", "list"}, "list.txt", "list.txt.BAK"},
        {"without an extension, alone", {"list"}, "list", "list.BAK"},
        {"without an extension, beside another", {"list", "list.txt"}, "list", "list.BAK"},
        {"two dots", {"list.tar.gz", "list.tar.txt", "list.gz"}, "list.tar.gz", "list.tar.gz.BAK"},
        {"a backup itself", {"list.BAK"}, "list.BAK", "list.BAK.BAK"},
        {"a lower-case backup beside it", {"list.txt", "list.bak"}, "list.txt", "list.BAK"},
        {"a folder of the same name", {"list.txt", "list.d/"}, "list.txt", "list.BAK"},
        {"a hidden file", {".list"}, ".list", ".list.BAK"},
        {"a name that is a pattern", {"[a]*.txt", "x.txt"}, "[a]*.txt", "[a]*.BAK"},
    };
    for (const Case &c : cases) {
        // A new folder for each case, since a file left from the one before could change the
        // chosen name.
        testsupport::ScratchDir dir;
        for (const QString &name : c.inFolder) {
            if (name.endsWith(u'/'))
                ASSERT_TRUE(QDir().mkpath(dir.file(name)));
            else
                dir.write(name, "x");
        }
        EXPECT_EQ(SaveAsBackupFilename(dir.file(QString::fromLatin1(c.target))),
                  dir.file(QString::fromLatin1(c.backup)))
            << c.what;
    }
}

TEST_F(SaveAsDialogTest, OneFilesBackupNeverReplacesAnothersAndTheOldFileStays)
{
    const QString text = dir.write(QStringLiteral("list.txt"), "old text");
    // Runs one whole save over an existing file and tells whether the dialog accepted it.
    auto overwrite = [&](int format, const QString &target) {
        Setup(TGridRect{});
        dlg.FileTypeCombo->setCurrentIndex(format);
        dlg.FileNameEdit->setText(target);
        dlg.BtnOKClick();
        return dlg.ModalResult() == mrOk;
    };
    ASSERT_TRUE(overwrite(0, text));
    EXPECT_EQ(testsupport::ScratchDir::read(dir.file(QStringLiteral("list.BAK"))), "old text");
    EXPECT_EQ(testsupport::ScratchDir::read(text), "old text");

    // From now on two files share the stem list, so later backups carry the full name and the
    // first list.BAK must stay untouched.
    const QString book = dir.write(QStringLiteral("list.xls"), "old book");
    ASSERT_TRUE(overwrite(2, book));
    EXPECT_EQ(testsupport::ScratchDir::read(dir.file(QStringLiteral("list.xls.BAK"))), "old book");
    EXPECT_EQ(testsupport::ScratchDir::read(dir.file(QStringLiteral("list.BAK"))), "old text");
    EXPECT_EQ(testsupport::ScratchDir::read(book), "old book");

    // A private file's copy is as private from the start.
    ASSERT_TRUE(QFile::setPermissions(text, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(overwrite(0, text));
    EXPECT_EQ(testsupport::ScratchDir::read(dir.file(QStringLiteral("list.txt.BAK"))), "old text");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.file(QStringLiteral("list.txt.BAK"))).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Hidden files are listed too, so a leftover whose name starts with a dot would also fail the
    // comparison.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("list.BAK"), QStringLiteral("list.txt"), QStringLiteral("list.txt.BAK"),
                           QStringLiteral("list.xls"), QStringLiteral("list.xls.BAK")}))
        << "no temporary copy is left";
}

TEST(ExcelUtils, SheetOfCell)
{
    const TSheetSpread spread = SheetSpreadFor(140000, 600, 65000);  // 3 row blocks, 3 column blocks
    struct Case { int row, col, sheet, outRow, outCol; };
    const Case cases[] = {
        {0, 255, 0, 0, 255}, {0, 256, 1, 0, 0}, {65000, 0, 1, 0, 0}, {130001, 3, 2, 1, 3},
        {65000, 256, 3, 0, 0}, {65000, 512, 4, 0, 0}, {130000, 256, 5, 0, 0}, {130000, 512, 6, 0, 0},
    };
    for (const Case &c : cases) {
        // Copies, because SheetOfCell overwrites both with the position on the sheet: row 130001
        // becomes 1 after two blocks of 65000.
        int r = c.row, col = c.col;
        EXPECT_EQ(SheetOfCell(r, col, spread), c.sheet) << c.row << "," << c.col;
        EXPECT_EQ(r, c.outRow);
        EXPECT_EQ(col, c.outCol);
    }
    EXPECT_EQ(SheetCountOf(spread), 7);
}

TEST(ExcelUtils, CellsAndColumnsOnTheirSheets)
{
    TXLSFile file;
    // Column 260 lies beyond the first 256, so its cell goes to the sheet with index 1, which must
    // exist before the write.
    file.Workbook()->Sheets()->Add(QStringLiteral("two"));
    const TSheetSpread spread = SheetSpreadFor(10, 300, 100);
    ASSERT_TRUE(SpreadWorkbookCell(3, 260, spread, file));
    // 260 less 256 leaves column 4; the row stays 3, being below the 100 rows of a block.
    EXPECT_EQ(file.Workbook()->Sheets()->GetSheet(1)->Cells()->GetCell(3, 4)->Row(), 3);
    EXPECT_TRUE(WorkbookCellAt(1, 2, 2, file, spread));
    // There is no sheet 5 in this workbook, and asking for it must give false.
    EXPECT_FALSE(WorkbookColumnAt(5, 0, file));
    EXPECT_TRUE(WorkbookColumnAt(1, 4, file));
}
