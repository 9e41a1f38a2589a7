#pragma once
// Diskkit's main window: a file toolbox of nine pages. This unit holds the
// window, its life cycle and the compare, chunker and rename pages; the
// other pages are there, for their tools to be placed on them.
//
// Every control keeps its name as objectName(), which is also its section in
// the form-state file ("mvelin6/diskkit.ini" in the documents folder).
// Controls the pages name only by their caption carry these names:
//   compare  LabelCompare1, LabelCompare2, ButtonDeleteFile1, ButtonDeleteFile2, ButtonCompare
//   chunker  GroupBoxCopyLargeFile, ElFileNameEditChunkFile, ElFolderNameEditChunkFolder,
//            CheckBoxCompress, ButtonCopyBigFile; GroupBoxRestoreFromChunks,
//            ElFileNameEditFirstChunk, ElFolderNameEditRestoreTo, CheckBoxDeleteChunks,
//            ButtonRestoreBigFile
//   rename   EditRenameFileMask, EditRenameNewNameMask, SpinEditRenameStartNumber,
//            CheckBoxRenameSubFolders, ButtonFindRenames, ButtonRename

#include "outside/file_chunker.h"
#include "outside/file_comparer.h"
#include "outside/myfilehandling.h"
#include "shell/tmsstyleablef.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QWidget;
class TCheckGroup;
class TFileNameEdit;
class TFolderNameEdit;

// The tool number of Diskkit in the suite's tool table.
inline constexpr int diskkitTool = 15;

// The highest counter the renamer tries while looking for a free name.
inline constexpr int32_t kRenameCounterBound = 50000;

// The name a file gets from a rename mask: the mask's text before its first
// "#" (none when it has no "#"), the counter with at least as many digits as
// the first run of "#" holds (one digit without "#"), then the file's own
// extension (from the last dot of its name) or, for a file without one, the
// mask's extension (from the mask's last dot).
QString RenamedFileName(const QString &mask, int32_t counter, const QString &fileName);
// Why a rename mask cannot be used ("" when it can): a path separator, or a
// made name that is empty, "." or "..".
QString RenameMaskProblem(const QString &mask);

class TForm1 : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Event handlers.
    void FormCreate();
    void FormDestroy();
    void FormShow();
    void FormActivate();
    void PageControl1Change();
    void ButtonCompareClick();
    void ButtonDeleteFile1Click();
    void ButtonDeleteFile2Click();
    void ElFileNameEditCompareDialogExecute();
    void ButtonCopyBigFileClick();
    void ButtonRestoreBigFileClick();
    void ButtonFindRenamesClick();
    void ButtonRenameClick();

    // The pager and its pages.
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheetCompare2Files = nullptr;
    QWidget *TabSheetChunker = nullptr;
    QWidget *TabSheetFindDuplicates = nullptr;
    QWidget *TabSheetRename = nullptr;
    QWidget *TabSheetSplitter = nullptr;
    QWidget *TabSheetJoiner = nullptr;
    QWidget *AdvOfficePageDates = nullptr;
    QWidget *AdvOfficePageMoveToSubFolders = nullptr;
    QWidget *TabSheetHoles = nullptr;
    QStatusBar *StatusBar1 = nullptr;

    // Compare page.
    TFileNameEdit *ElFileNameEditCompare1 = nullptr;
    TFileNameEdit *ElFileNameEditCompare2 = nullptr;
    TCheckGroup *ElCheckGroupCompareResults = nullptr;
    QLabel *LabelMatchPercent = nullptr;
    QPushButton *ButtonDeleteFile1 = nullptr;
    QPushButton *ButtonDeleteFile2 = nullptr;
    QPushButton *ButtonCompare = nullptr;

    // Chunker page.
    TFileNameEdit *ElFileNameEditChunkFile = nullptr;
    TFolderNameEdit *ElFolderNameEditChunkFolder = nullptr;
    QSpinBox *ElSpinEditChunkSize = nullptr;
    QCheckBox *CheckBoxCompress = nullptr;
    QPushButton *ButtonCopyBigFile = nullptr;
    TFileNameEdit *ElFileNameEditFirstChunk = nullptr;
    TFolderNameEdit *ElFolderNameEditRestoreTo = nullptr;
    QCheckBox *CheckBoxDeleteChunks = nullptr;
    QPushButton *ButtonRestoreBigFile = nullptr;

    // Rename page.
    QPlainTextEdit *MemoRename = nullptr;
    TFolderNameEdit *ElFolderNameEditRename = nullptr;
    QLineEdit *EditRenameFileMask = nullptr;
    QLineEdit *EditRenameNewNameMask = nullptr;
    QSpinBox *SpinEditRenameStartNumber = nullptr;
    QCheckBox *CheckBoxRenameSubFolders = nullptr;
    QPushButton *ButtonFindRenames = nullptr;
    QPushButton *ButtonRename = nullptr;

    // Non-visual parts.
    TFileComparer FileComparer1;
    TFileChunker FileChunker1;
    TFileAndDirIterator FileAndDirIteratorRename;
    TFileAndDirIterator FileAndDirIteratorHoles;
    TFileAndDirIterator FileAndDirIteratorJoiner;
    TFileAndDirIterator FileAndDirIteratorMoveSubFolders;
    TFileAndDirIterator FileAndDirIteratorSplitter;
    TFileAndDirIterator FileAndDirIteratorTimeDate;

    // State of the other pages.
    int32_t holes_skipped = 0;
    int32_t holes_deleted = 0;
    QStringList DatesAndTimesStringlist;
    QString DatesAndTimeMask;
    QString DatesAndTimesFilename;
    int32_t last_treeview_search = 0;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildComparePage();
    void BuildChunkerPage();
    void BuildRenamePage();
    void ShowErrors(const QStringList &errors);
    bool DeleteComparedFile(TFileNameEdit *edit);

    bool shown_ = false;
    bool destroyed_ = false;
};
