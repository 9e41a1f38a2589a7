#pragma once
// Diskkit's main window: a file toolbox of nine pages. The window's members
// are defined in two units: diskkitU.cpp holds the window, its life cycle and
// the compare, chunker and rename pages; diskkit_pages.cpp defines the six
// whole-folder pages (duplicates, joiner, splitter, dates, move and holes):
// their builders, their handlers, ConnectOtherPages and the status and error
// lines they share.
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
//   duplicates  CheckBoxDuplicatesSubFolders1, CheckBoxDuplicatesDate, CheckBoxDuplicatesSize,
//            CheckBoxDuplicatesSubFolders2, ButtonFindDuplicates, ElPopupButtonDuplicatesStop
//   joiner   CheckBoxJoinerSubFolders, CheckBoxJoinerSameStructure,
//            CheckBoxJoinerOneFilePerFolder, ButtonJoin, ButtonJoinerStop
//   splitter ButtonSplitterOK, AdvGlowButtonStop
//   dates    CheckBoxDatesSubFolders, AdvGlowButtonDatesTimesOK
//   move     AdvGlowButtonMoveToSubFolders
//   holes    CheckBoxHolesConfirm, CheckBoxHolesDeleteAll, CheckBoxHolesSubFolders, ButtonHoles

#include "outside/file_chunker.h"
#include "outside/file_comparer.h"
#include "outside/myfilehandling.h"
#include "programs/diskkit/file_duplicate_seeking.h"
#include "shell/elided_label.h"
#include "shell/tmsstyleablef.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QHeaderView;
class QListWidget;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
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

// The help topic F1 opens: the program's overview.
inline constexpr int kDiskkitHelpContext = 4260;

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

// The file a compare box names: where an absolute path was typed after the
// folder the box was filled with ("/folder//full/path"), the typed path.
QString TypedOverAFolder(const QString &text);

// The file or folder an edit of the window names: trimmed, without trailing
// "/", and as the folder walker holds it, so that a name shown with its
// bytes as \xNN (FileNameForDisplay) is taken back as those bytes. The
// window puts names into its edits in that shown form.
QString NameInEdit(const QString &text);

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
    // The whole-folder pages' handlers (diskkit_pages.cpp).
    void ButtonFindDuplicatesClick();
    void ElPopupButtonDuplicatesStopClick();
    void HeaderControl1SectionClick(int section);
    void ElFolderNameEditDuplicates1DialogExecute();
    void ButtonJoinClick();
    void ButtonJoinerStopClick();
    void CheckBoxJoinerOneFilePerFolderClick();
    void ButtonSplitterOKClick();
    void AdvGlowButtonStopClick();
    void ElFolderNameEditSplitterSourceDialogExecute();
    void AdvGlowButtonDatesTimesOKClick();
    void AdvGlowButtonMoveToSubFoldersClick();
    void ButtonHolesClick();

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

    // Duplicates page.
    TFolderNameEdit *ElFolderNameEditDuplicates1 = nullptr;
    QCheckBox *CheckBoxDuplicatesSubFolders1 = nullptr;
    QCheckBox *CheckBoxDuplicatesDate = nullptr;
    QCheckBox *CheckBoxDuplicatesSize = nullptr;
    TFolderNameEdit *ElFolderNameEditDuplicates2 = nullptr;
    QCheckBox *CheckBoxDuplicatesSubFolders2 = nullptr;
    QPlainTextEdit *ElMemoDuplicatesIgnore = nullptr;
    QPushButton *ButtonFindDuplicates = nullptr;
    QPushButton *ElPopupButtonDuplicatesStop = nullptr;
    QProgressBar *PCProgressBarDuplicates = nullptr;
    QHeaderView *HeaderControl1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;

    // Joiner page.
    TFolderNameEdit *ElFolderNameEditJoinerSource = nullptr;
    TFolderNameEdit *ElFolderNameEditJoinerDestination = nullptr;
    QSpinBox *ElSpinEditJoinerMaxSize = nullptr;
    QLineEdit *ElEditJoinerFileSpecs = nullptr;
    QLineEdit *AdvEditJoinerEOT = nullptr;
    QCheckBox *CheckBoxJoinerSubFolders = nullptr;
    QCheckBox *CheckBoxJoinerSameStructure = nullptr;
    QCheckBox *CheckBoxJoinerOneFilePerFolder = nullptr;
    QPushButton *ButtonJoin = nullptr;
    QPushButton *ButtonJoinerStop = nullptr;
    QProgressBar *PCProgressBarJoiner = nullptr;

    // Splitter page.
    TFolderNameEdit *ElFolderNameEditSplitterSource = nullptr;
    QComboBox *ELFilterComboSplitter = nullptr;
    QCheckBox *AdvOfficeCheckBoxSplitterSubFolders = nullptr;
    TFolderNameEdit *ElFolderNameEditSplitterDest = nullptr;
    QLineEdit *AdvEditSplitterEOT = nullptr;
    QCheckBox *AdvOfficeCheckBoxIsEOTSeparator = nullptr;
    QSpinBox *ElSpinEditSplitterMin = nullptr;
    QSpinBox *ElSpinEditSplitterMax = nullptr;
    QSpinBox *ElSpinEditSplitterTitleLineNum = nullptr;
    QCheckBox *CheckBoxSplitterBracketFirst = nullptr;
    QPushButton *ButtonSplitterOK = nullptr;
    QPushButton *AdvGlowButtonStop = nullptr;
    // The folder being looked through, shortened in its middle to its room.
    TElidedLabel *LabelSplitterFolder = nullptr;
    QListWidget *ListBoxSplitter = nullptr;

    // Dates page.
    TFolderNameEdit *ElFolderNameEditDateTimeInput = nullptr;
    TFileNameEdit *AdvFileNameEditDatesAndTimes = nullptr;
    QLineEdit *AdvEditMaskTime = nullptr;
    QCheckBox *CheckBoxDatesSubFolders = nullptr;
    QPushButton *AdvGlowButtonDatesTimesOK = nullptr;

    // Move page.
    TFolderNameEdit *AdvDirectoryEditMoveSubFolders = nullptr;
    QLineEdit *AdvEditMoveSubFoldersMask = nullptr;
    QPushButton *AdvGlowButtonMoveToSubFolders = nullptr;

    // Holes page.
    QListWidget *ListBoxHoles = nullptr;
    TFolderNameEdit *ElFolderNameEditHoles = nullptr;
    QComboBox *ELFilterComboHoles = nullptr;
    QCheckBox *CheckBoxHolesConfirm = nullptr;
    QCheckBox *CheckBoxHolesDeleteAll = nullptr;
    QCheckBox *CheckBoxHolesSubFolders = nullptr;
    QProgressBar *PCProgressBarHoles = nullptr;
    QPushButton *ButtonHoles = nullptr;

    // Non-visual parts.
    TFileComparer FileComparer1;
    TFileChunker FileChunker1;
    TFileAndDirIterator FileAndDirIteratorRename;
    TFileAndDirIterator FileAndDirIteratorHoles;
    TFileAndDirIterator FileAndDirIteratorJoiner;
    TFileAndDirIterator FileAndDirIteratorMoveSubFolders;
    TFileAndDirIterator FileAndDirIteratorSplitter;
    TFileAndDirIterator FileAndDirIteratorTimeDate;
    TFileDuplicatesSeeker FileDuplicatesSeeker1;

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
    // The six whole-folder pages and what they share (diskkit_pages.cpp),
    // to SplitFilesFound.
    void BuildDuplicatesPage();
    void BuildJoinerPage();
    void BuildSplitterPage();
    void BuildDatesPage();
    void BuildMovePage();
    void BuildHolesPage();
    void ConnectOtherPages();
    void ShowStatus(const QString &text);
    void DuplicateFound(int32_t indexInGroup, int32_t groupSize, const TDupRecord &record);
    int ShowHelpedError(const QString &text, int32_t helpContext);
    // ButtonSplitterOKClick's steps: the source, its mask, the destination
    // and the separator read from the page (false, having said why, when
    // any is missing or wrong), and every matching file split.
    bool SplitterChoices(QString &folder, QString &mask, QString &destination, QString &separator);
    void SplitFilesFound(class TTextSplitter &splitter, const QString &folder, const QString &mask,
                         const QString &destination);
    void ShowErrors(const QStringList &errors);
    bool DeleteComparedFile(TFileNameEdit *edit);
    bool RunChunker(const QString &progressText, const std::function<bool()> &work);

    QTreeWidgetItem *lastGroupNode_ = nullptr;
    bool shown_ = false;
    bool destroyed_ = false;
    bool chunkerRunning_ = false;
};
