/*
 * Builds a tabbed window for work on files and runs its compare, delete, chunk, restore and rename
 * actions. The pages are made first, then the signals are connected, and FormCreate comes last
 * because it loads saved state into the finished controls. File names in the edits stand in their
 * shown form; NameInEdit gives the held form that the file calls take, and FileNameForDisplay goes
 * the other way for messages. An action gathers what is wrong with its input, reports it through
 * ShowErrors and stops, or else leaves its result in the status bar or the memo. Renaming takes
 * two clicks that share one iterator: the first fills its list of files, the second walks it.
 */
#include "programs/diskkit/diskkitU.h"
#include "outside/my_types.h"

#include "core/mvelin_minimal.h"
#include "core/tool_starter.h"
#include "outside/file_checks.h"
#include "outside/file_names.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "programs/diskkit/byte_name_file_dialog.h"
#include "shell/activate_tool_main_form.h"
#include "shell/form_controls.h"
#include "shell/multi_tool_base.h"
#include "shell/shell_services.h"
#include "shell/small_program_ini.h"
#include "shell/tool_data_module.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <QHash>
#include <QSet>

#include <exception>

#include <dirent.h>

namespace {

// The suite's shell and the commands a tool hands it when it starts and ends.

// The status when both names lead to one file, so that neither may go.
const QString kOneFileUnderTwoNames = QStringLiteral("%s and %s are one and the same file");
const QString kSameContentsOnly = QStringLiteral("%s and %s have the same contents; they differ in %s");

const QString kNotDeleted = QStringLiteral("%s could not be deleted");

// The status while the chunker works: the chunk, the count, the per cent done.
const QString kWritingChunk = QStringLiteral("Writing chunk %d of %d (%d%%)");
const QString kReadingChunk = QStringLiteral("Restoring from chunk %d of %d (%d%%)");
const QString kChunkerFailed = QStringLiteral("The chunker stopped: %s");

QString ShortName(const QString &path) { return FileNameForDisplay(QFileInfo(path).fileName()); }

// The names of a folder's entries, as the folder walker holds them (a byte
// that is not UTF-8 as a character of its own).
QStringList NamesInFolder(const QString &folder)
{
    // Hidden names are kept, since a new name can clash with them too. A folder that cannot be
    // opened gives an empty list.
    QStringList names;
    if (DIR *d = ::opendir(NativeFileName(folder).constData())) {
        while (const dirent *e = ::readdir(d))
            if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                names << DecodedFileName(QByteArray(e->d_name));
        ::closedir(d);
    }
    return names;
}

QWidget *NewPage(QTabWidget *pager, const char *name, const QString &caption)
{
    auto *page = new QWidget(pager);
    page->setObjectName(QString::fromLatin1(name));
    pager->addTab(page, caption);
    return page;
}

// Asks, then deletes the file; true when it was deleted.
bool OKToDeleteFile(const QString &fileName)
{
    // A file that is not there gives false without a question. A declined question gives false as
    // well; a failed delete is the one case that shows an error.
    if (!DriveAndFileExist(fileName))
        return false;
    // For the messages only: the delete below takes the held name, as the shown form may spell out
    // bytes that are not UTF-8.
    const QString shown = FileNameForDisplay(fileName);
    if (!NotifyConfirm(QGuiApplication::applicationDisplayName(), Format(_MVDeleteS, {shown}), false))
        return false;
    if (RemoveNamedFile(fileName))
        return true;
    NotifyMessage(TNoticeKind::Error, QGuiApplication::applicationDisplayName(), Format(kNotDeleted, {shown}));
    return false;
}

// The rename mask's parts: the text before the first "#", the width of the
// first "#" run, and the extension from its last dot.
struct TRenameMask {
    // "SUN###.txt" gives the prefix "SUN", 3 digits and the extension ".txt". In "A##B.txt" the
    // "B" between the run and the last dot is dropped. Without a "#" the prefix stays empty and
    // the counter has its least width of 1.
    explicit TRenameMask(const QString &mask)
    {
        const qsizetype hash = mask.indexOf(u'#');
        if (hash >= 0) {
            prefix = mask.left(hash);
            qsizetype end = hash;
            while (end < mask.size() && mask[end] == u'#')
                ++end;
            digits = int(end - hash);
        }
        const qsizetype dot = mask.lastIndexOf(u'.');
        if (dot >= 0)
            extension = mask.mid(dot);
    }
    QString prefix;
    int digits = 1;
    QString extension;
};

}  // namespace

// The file's own extension wins over the mask's: the mask "SUN###.dat" with counter 9 turns
// "a.txt" into "SUN009.txt", while a file without a dot gets "SUN009.dat". The width is a minimum
// and nothing is cut, so counter 1234 gives "SUN1234".
QString RenamedFileName(const QString &mask, int32_t counter, const QString &fileName)
{
    const TRenameMask parts(mask);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? fileName.mid(dot) : parts.extension;
    return parts.prefix + QString::number(counter).rightJustified(parts.digits, u'0') + extension;
}

// Gives the message to show, or an empty string for a mask that can be used. The new name is
// joined straight to a folder path, so a slash in the mask would send the file to another folder,
// and a zero character would end the name early in the system's file calls.
QString RenameMaskProblem(const QString &mask)
{
    if (mask.contains(u'/') || mask.contains(u'\\') || mask.contains(QChar(0)))
        return QStringLiteral("The mask for new names must not hold a path separator.");
    // The counter gives at least one digit, so only the extension part
    // could make a name of dots; test with and without the file's own.
    for (const QString &sample : {RenamedFileName(mask, 0, QStringLiteral("x")), RenamedFileName(mask, 0, QString())}) {
        if (sample.isEmpty() || sample == QLatin1String(".") || sample == QLatin1String(".."))
            return QStringLiteral("The mask for new names gives no usable name.");
    }
    return {};
}

// ---------------------------------------------------------------------------

TForm1::TForm1(QWidget *parent) : TTMSStylableForm(parent), FileDuplicatesSeeker1({}, {}, {}, {}, {}, {}, {})
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Morvelin Diskkit"));
    resize(760, 520);

    auto *layout = new QVBoxLayout(this);
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    layout->addWidget(PageControl1);
    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    layout->addWidget(StatusBar1);

    // The order of these calls is the order of the tabs. The pages stay empty until the Build
    // methods below put controls on them.
    TabSheetCompare2Files = NewPage(PageControl1, "TabSheetCompare2Files", QStringLiteral("Compare 2 Files"));
    TabSheetChunker = NewPage(PageControl1, "TabSheetChunker", QStringLiteral("File Chunker"));
    TabSheetFindDuplicates = NewPage(PageControl1, "TabSheetFindDuplicates", QStringLiteral("Duplicates"));
    TabSheetRename = NewPage(PageControl1, "TabSheetRename", QStringLiteral("Rename"));
    TabSheetSplitter = NewPage(PageControl1, "TabSheetSplitter", QStringLiteral("Zerorudi"));
    TabSheetJoiner = NewPage(PageControl1, "TabSheetJoiner", QStringLiteral("Joiner"));
    AdvOfficePageDates = NewPage(PageControl1, "AdvOfficePageDates", QStringLiteral("Dates"));
    AdvOfficePageMoveToSubFolders = NewPage(PageControl1, "AdvOfficePageMoveToSubFolders", QStringLiteral("Move"));
    TabSheetHoles = NewPage(PageControl1, "TabSheetHoles", QStringLiteral("Find Holes"));
    BuildComparePage();
    BuildChunkerPage();
    BuildRenamePage();
    BuildDuplicatesPage();
    BuildJoinerPage();
    BuildSplitterPage();
    BuildDatesPage();
    BuildMovePage();
    BuildHolesPage();
    ConnectOtherPages();

    // Connected only after the pages are built: adding the first tab already emits currentChanged,
    // and PageControl1Change uses the delete buttons and the status bar, which must exist by then.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    connect(ButtonCompare, &QPushButton::clicked, this, [this] { ButtonCompareClick(); });
    connect(ButtonDeleteFile1, &QPushButton::clicked, this, [this] { ButtonDeleteFile1Click(); });
    connect(ButtonDeleteFile2, &QPushButton::clicked, this, [this] { ButtonDeleteFile2Click(); });
    connect(ButtonCopyBigFile, &QPushButton::clicked, this, [this] { ButtonCopyBigFileClick(); });
    connect(ButtonRestoreBigFile, &QPushButton::clicked, this, [this] { ButtonRestoreBigFileClick(); });
    connect(ButtonFindRenames, &QPushButton::clicked, this, [this] { ButtonFindRenamesClick(); });
    connect(ButtonRename, &QPushButton::clicked, this, [this] { ButtonRenameClick(); });
    // Qt's file dialog leaves out names that are not UTF-8; these edits
    // browse with one that lists them and puts the name in as it is shown.
    for (TFileNameEdit *edit :
         {ElFileNameEditCompare1, ElFileNameEditCompare2, ElFileNameEditChunkFile, ElFileNameEditFirstChunk}) {
        // The browse button is found as the edit's child tool button; an edit without one is
        // passed over.
        auto *browse = edit->findChild<QToolButton *>();
        if (!browse)
            continue;
        // Handlers already on the button are removed first, or a click would open their dialog as
        // well as this one.
        disconnect(browse, &QToolButton::clicked, nullptr, nullptr);
        connect(browse, &QToolButton::clicked, this, [this, edit] {
            const QString chosen = TByteNameFileDialog::ChooseFile(this, NameInEdit(edit->Text()));
            if (!chosen.isEmpty())
                edit->SetText(FileNameForDisplay(chosen));
            // Only a file chosen through the dialog leads the second
            // edit there; typing in the first edit never fills the second.
            if (edit == ElFileNameEditCompare1 && !chosen.isEmpty())
                ElFileNameEditCompareDialogExecute();
        });
    }

    FormCreate();
}

// The child controls still exist here, as QWidget deletes its children after this body has run.
// FormDestroy can therefore still save their state.
TForm1::~TForm1() { FormDestroy(); }

void TForm1::BuildComparePage()
{
    auto *form = new QFormLayout(TabSheetCompare2Files);
    ElFileNameEditCompare1 = Named(new TFileNameEdit(TabSheetCompare2Files), "ElFileNameEditCompare1");
    ElFileNameEditCompare2 = Named(new TFileNameEdit(TabSheetCompare2Files), "ElFileNameEditCompare2");
    form->addRow(Named(new QLabel(QStringLiteral("File 1"), TabSheetCompare2Files), "LabelCompare1"),
                 ElFileNameEditCompare1);
    form->addRow(Named(new QLabel(QStringLiteral("File 2"), TabSheetCompare2Files), "LabelCompare2"),
                 ElFileNameEditCompare2);
    ElCheckGroupCompareResults = Named(new TCheckGroup(TabSheetCompare2Files), "ElCheckGroupCompareResults");
    ElCheckGroupCompareResults->setTitle(QStringLiteral("Results"));
    // ButtonCompareClick ticks these boxes by position, so their order must stay that of its
    // findings array. The double "&" shows as a single one in a caption.
    ElCheckGroupCompareResults->SetItems({QStringLiteral("same size"), QStringLiteral("same contents"),
                                          QStringLiteral("same file attributes"), QStringLiteral("same time && date")});
    form->addRow(ElCheckGroupCompareResults);
    LabelMatchPercent = Named(new QLabel(TabSheetCompare2Files), "LabelMatchPercent");
    form->addRow(LabelMatchPercent);
    auto *buttons = new QHBoxLayout;
    ButtonDeleteFile1 = Named(new QPushButton(QStringLiteral("Delete File 1"), TabSheetCompare2Files), "ButtonDeleteFile1");
    ButtonDeleteFile2 = Named(new QPushButton(QStringLiteral("Delete File 2"), TabSheetCompare2Files), "ButtonDeleteFile2");
    ButtonCompare = Named(new QPushButton(QStringLiteral("Compare"), TabSheetCompare2Files), "ButtonCompare");
    buttons->addWidget(ButtonDeleteFile1);
    buttons->addWidget(ButtonDeleteFile2);
    buttons->addStretch();
    buttons->addWidget(ButtonCompare);
    form->addRow(buttons);
}

void TForm1::BuildChunkerPage()
{
    auto *page = new QVBoxLayout(TabSheetChunker);
    auto *copy = Named(new QGroupBox(QStringLiteral("Copy a Large File"), TabSheetChunker), "GroupBoxCopyLargeFile");
    auto *copyForm = new QFormLayout(copy);
    ElFileNameEditChunkFile = Named(new TFileNameEdit(copy), "ElFileNameEditChunkFile");
    copyForm->addRow(new QLabel(QStringLiteral("file to chunk"), copy), ElFileNameEditChunkFile);
    ElFolderNameEditChunkFolder = Named(new TFolderNameEdit(copy), "ElFolderNameEditChunkFolder");
    copyForm->addRow(new QLabel(QStringLiteral("drive & folder for chunks"), copy), ElFolderNameEditChunkFolder);
    ElSpinEditChunkSize = Named(new QSpinBox(copy), "ElSpinEditChunkSize");
    // The value is multiplied by 1000 when used, so the range runs from 100,000 to 10,000,000,000
    // bytes a chunk and the starting value gives 1,000,000.
    ElSpinEditChunkSize->setRange(100, 10000000);
    ElSpinEditChunkSize->setSingleStep(100);
    ElSpinEditChunkSize->setValue(1000);
    copyForm->addRow(new QLabel(QStringLiteral("size of each chunk (Kb)"), copy), ElSpinEditChunkSize);
    CheckBoxCompress = Named(new QCheckBox(QStringLiteral("compress while chunking"), copy), "CheckBoxCompress");
    copyForm->addRow(CheckBoxCompress);
    ButtonCopyBigFile = Named(new QPushButton(QStringLiteral("Copy"), copy), "ButtonCopyBigFile");
    copyForm->addRow(ButtonCopyBigFile);
    page->addWidget(copy);

    auto *restore =
        Named(new QGroupBox(QStringLiteral("Restore from Chunks"), TabSheetChunker), "GroupBoxRestoreFromChunks");
    auto *restoreForm = new QFormLayout(restore);
    ElFileNameEditFirstChunk = Named(new TFileNameEdit(restore), "ElFileNameEditFirstChunk");
    restoreForm->addRow(new QLabel(QStringLiteral("first chunk"), restore), ElFileNameEditFirstChunk);
    ElFolderNameEditRestoreTo = Named(new TFolderNameEdit(restore), "ElFolderNameEditRestoreTo");
    restoreForm->addRow(new QLabel(QStringLiteral("restore to"), restore), ElFolderNameEditRestoreTo);
    CheckBoxDeleteChunks = Named(new QCheckBox(QStringLiteral("delete chunks afterwards"), restore), "CheckBoxDeleteChunks");
    restoreForm->addRow(CheckBoxDeleteChunks);
    ButtonRestoreBigFile = Named(new QPushButton(QStringLiteral("Restore"), restore), "ButtonRestoreBigFile");
    restoreForm->addRow(ButtonRestoreBigFile);
    page->addWidget(restore);
    page->addStretch();
}

void TForm1::BuildRenamePage()
{
    auto *page = new QVBoxLayout(TabSheetRename);
    MemoRename = Named(new QPlainTextEdit(TabSheetRename), "MemoRename");
    MemoRename->setReadOnly(true);
    page->addWidget(MemoRename);
    auto *form = new QFormLayout;
    ElFolderNameEditRename = Named(new TFolderNameEdit(TabSheetRename), "ElFolderNameEditRename");
    form->addRow(new QLabel(QStringLiteral("Folder"), TabSheetRename), ElFolderNameEditRename);
    EditRenameFileMask = Named(new QLineEdit(QStringLiteral("*.TXT"), TabSheetRename), "EditRenameFileMask");
    form->addRow(new QLabel(QStringLiteral("Files to find (e.g. *.txt;*.xml;baby??.doll)"), TabSheetRename),
                 EditRenameFileMask);
    EditRenameNewNameMask = Named(new QLineEdit(TabSheetRename), "EditRenameNewNameMask");
    form->addRow(new QLabel(QStringLiteral("Mask for new name (e.g. SUN###)"), TabSheetRename), EditRenameNewNameMask);
    SpinEditRenameStartNumber = Named(new QSpinBox(TabSheetRename), "SpinEditRenameStartNumber");
    // The same bound ends the search for a free name in ButtonRenameClick, so a run cannot start
    // beyond it.
    SpinEditRenameStartNumber->setRange(0, kRenameCounterBound);
    SpinEditRenameStartNumber->setValue(0);
    form->addRow(new QLabel(QStringLiteral("Start number"), TabSheetRename), SpinEditRenameStartNumber);
    CheckBoxRenameSubFolders =
        Named(new QCheckBox(QStringLiteral("and sub-folders too"), TabSheetRename), "CheckBoxRenameSubFolders");
    form->addRow(CheckBoxRenameSubFolders);
    page->addLayout(form);
    auto *buttons = new QHBoxLayout;
    ButtonFindRenames = Named(new QPushButton(QStringLiteral("Find Files"), TabSheetRename), "ButtonFindRenames");
    ButtonRename = Named(new QPushButton(QStringLiteral("Rename"), TabSheetRename), "ButtonRename");
    // Stays off until ButtonFindRenamesClick has found at least one file, as the rename works on
    // that list alone.
    ButtonRename->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(ButtonFindRenames);
    buttons->addWidget(ButtonRename);
    page->addLayout(buttons);
}

// ---------------------------------------------------------------- life cycle

void TForm1::FormCreate()
{
    AYieldProcessProc = QtYieldProcess;
    // F1 opens the program's help topic from anywhere in the window.
    InstallHelpKey(this, kDiskkitHelpContext);
    LabelMatchPercent->clear();
    last_treeview_search = 0;
    // The window handle answers the shell's command message with 0 and
    // decodes it, acting on no command.
    SetUpToolForm(this, [](uint32_t msg, qintptr wParam, qintptr lParam) -> qintptr {
        int32_t command = 0;
        MessageFromCallingProgram(msg, wParam, lParam, command);
        return 0;
    });
    PrepareFormControls(this);
    // The shell may not be installed: StartTool then returns at once.
    StartTool(ShellTool, QString(), false);
    // FormDestroy posts the matching ShellToolEnding.
    PostStatusToShell(ShellToolStarted);

    ButtonDeleteFile1->setEnabled(false);
    ButtonDeleteFile2->setEnabled(false);
    DatesAndTimesStringlist.clear();
    FileChunker1.CreatingFolder.clear();
    FileChunker1.RestoringFolder.clear();
    FileChunker1.WorkingFolder = DriveWithMostFreeSpace();

    // A missing documents folder or a damaged file leaves the designed
    // defaults.
    try {
        LoadFormState(this, true);
    } catch (const std::exception &e) {
        // A failed load goes to the log only, if one is kept; the user sees no message and the
        // window opens all the same.
        if (keeping_log)
            AddToLogFile(QStringLiteral("diskkit form state not loaded: ") + QString::fromUtf8(e.what()), true);
    }
    // Set again after the load, whatever the saved state did to the controls: no comparison and no
    // search has run in this window yet, so there is nothing to delete or rename.
    ButtonDeleteFile1->setEnabled(false);
    ButtonDeleteFile2->setEnabled(false);
    ButtonRename->setEnabled(false);

    // The signal comes from the application and not from this window. Passing the form as context
    // ends the connection when the form is destroyed, so the lambda cannot run on a dead one.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            FormActivate();
    });
}

void TForm1::FormDestroy()
{
    // A second call does nothing, so the state is saved once and the shell is told once.
    if (destroyed_)
        return;
    destroyed_ = true;
    DatesAndTimesStringlist.clear();
    try {
        // A std::exception is caught here because this runs from the destructor, and an exception
        // that left a destructor would end the program.
        SaveFormState(this, true);
    } catch (const std::exception &e) {
        if (keeping_log)
            AddToLogFile(QStringLiteral("diskkit form state not saved: ") + QString::fromUtf8(e.what()), true);
    }
    LogClosingTool();
    PostStatusToShell(ShellToolEnding);
}

void TForm1::showEvent(QShowEvent *event)
{
    TTMSStylableForm::showEvent(event);
    // Qt sends a show event each time the window appears again, for example after it was hidden;
    // the set-up in FormShow is wanted for the first one only.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TForm1::FormShow()
{
    // Without the data module the form simply gets no context menu help.
    if (DataModuleMorvelin)
        DataModuleMorvelin->SetContextMenuHelp(this, DataModuleMorvelin->PopupActionBar1());
}

void TForm1::FormActivate()
{
    ActivateToolMainForm(this, nullptr, {});
}

void TForm1::PageControl1Change()
{
    textsett_rec32 settings;
    GetTextSettings(settings);
    ApplyFontToForm(this, settings.lang_details.font);
    // Leaving the page withdraws the leave to delete: the two files must be compared again before
    // the buttons come back on.
    ButtonDeleteFile1->setEnabled(false);
    ButtonDeleteFile2->setEnabled(false);
    // Each page's message belongs to that page.
    StatusBar1->clearMessage();
}

void TForm1::ShowErrors(const QStringList &errors)
{
    // Callers may pass an empty list; no box is shown for it.
    if (errors.isEmpty())
        return;
    // One message a line: the box breaks its text at each carriage return.
    NotifyMessage(TNoticeKind::Error, QGuiApplication::applicationDisplayName(), errors.join(u'\r'));
}

// ---------------------------------------------------------------- compare

void TForm1::ButtonCompareClick()
{
    // The results of the last run are reset before anything is checked, so that the early returns
    // below leave the delete buttons off and the boxes unticked.
    LabelMatchPercent->clear();
    ButtonDeleteFile1->setEnabled(false);
    ButtonDeleteFile2->setEnabled(false);
    for (int i = 0; i < ElCheckGroupCompareResults->Count(); ++i)
        ElCheckGroupCompareResults->SetChecked(i, false);
    // The verdict of an earlier comparison must not stand beside this one's
    // "not found".
    StatusBar1->clearMessage();

    const QString typed1 = TypedOverAFolder(ElFileNameEditCompare1->Text().trimmed());
    const QString typed2 = TypedOverAFolder(ElFileNameEditCompare2->Text().trimmed());
    // A path that was put right is written back, so that the edit shows the file really compared.
    // An edit that needed no change is not touched.
    if (typed1 != ElFileNameEditCompare1->Text().trimmed())
        ElFileNameEditCompare1->SetText(typed1);
    if (typed2 != ElFileNameEditCompare2->Text().trimmed())
        ElFileNameEditCompare2->SetText(typed2);
    const QString file1 = NameInEdit(typed1);
    const QString file2 = NameInEdit(typed2);
    // Both names are gone through before anything is shown, so that one box names both problems.
    // An empty edit gets a message of its own, as there is no name to call "not found".
    if (!DriveAndFileExist(file1) || !DriveAndFileExist(file2)) {
        QStringList errors;
        for (const QString &name : {file1, file2}) {
            if (name.isEmpty())
                errors.append(_MVNoFileSpecified);
            else if (!DriveAndFileExist(name))
                errors.append(Format(_MVXNotFound, {FileNameForDisplay(name)}));
        }
        ShowErrors(errors);
        return;
    }
    FileComparer1.FileName1 = file1;
    FileComparer1.FileName2 = file2;
    StatusBar1->showMessage(Format(_MVComparingS1S2, {ShortName(file1), ShortName(file2)}));
    // ErrorText can hold several messages with carriage returns between them. They are split here
    // because ShowErrors takes a list and joins it with the same character.
    if (!FileComparer1.Compare()) {
        StatusBar1->clearMessage();
        ShowErrors(FileComparer1.ErrorText.split(u'\r'));
        return;
    }
    QString match = Format(_MVFirstXPercentMatch, {FileComparer1.PercentMatching()});
    if (FileComparer1.LineEndsIgnored)
        match += QLatin1Char('\n') + QString(_MVCRLFSWereIgnored);  // a label breaks lines at LF only
    LabelMatchPercent->setText(match);
    // In the order of the check boxes made in BuildComparePage; an entry moved here alone would
    // tick the wrong box.
    const bool findings[] = {FileComparer1.SameSize, FileComparer1.SameContents, FileComparer1.SameAttributes,
                             FileComparer1.SameTimeAndDate};
    for (int i = 0; i < 4; ++i)
        ElCheckGroupCompareResults->SetChecked(i, findings[i]);

    // This test must stay ahead of the others. A file compared with itself agrees in size,
    // contents, attributes and time, so the next branch would take it and turn the delete buttons
    // on.
    if (FileComparer1.SameFile) {
        // Two names of one file are no duplicates: deleting either loses it.
        StatusBar1->showMessage(Format(kOneFileUnderTwoNames, {ShortName(file1), ShortName(file2)}));
    } else if (findings[0] && findings[1] && findings[2] && findings[3]) {
        // Of the four branches this is the only one that allows deleting: all four findings must
        // hold.
        StatusBar1->showMessage(_MVPerfectDuplicates);
        ButtonDeleteFile1->setEnabled(true);
        ButtonDeleteFile2->setEnabled(true);
    } else if (findings[0] && findings[1]) {
        // The same bytes: the verdict must not say they differ, only where.
        QStringList where;
        // At least one of these two tests succeeds, since the branch before took the case where
        // all four findings hold. The list is therefore never empty, and with both it reads "file
        // attributes and time and date".
        if (!findings[2])
            where << QStringLiteral("file attributes");
        if (!findings[3])
            where << QStringLiteral("time and date");
        StatusBar1->showMessage(
            Format(kSameContentsOnly, {ShortName(file1), ShortName(file2), where.join(QStringLiteral(" and "))}));
    } else {
        StatusBar1->showMessage(Format(_MVS1S2Differ, {ShortName(file1), ShortName(file2)}));
    }
}

// Turns the text of an edit into the name the file calls take. Blanks at the ends and trailing
// slashes go first, so "/data/docs/" becomes "/data/docs"; the size test keeps a lone "/" from
// becoming empty, which would read as no name given.
QString NameInEdit(const QString &text)
{
    QString path = text.trimmed();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return TypedFileName(path);
}

QString TypedOverAFolder(const QString &text)
{
    // "/folder/" + "/full/path": the folder was filled in for the user, who
    // then typed a whole path of their own after it.
    const qsizetype join = text.indexOf(QLatin1String("//"), 1);
    // Text that names a file as it stands is left alone, double slash or not. Otherwise
    // "/data//home/a.txt" has its double slash at 5, and the text from 6 on, "/home/a.txt", is
    // kept. The search starts at 1, so a double slash at the very front does not count as a join.
    if (join < 0 || DriveAndFileExist(NameInEdit(text)))
        return text;
    return text.mid(join + 1);
}

bool TForm1::DeleteComparedFile(TFileNameEdit *edit)
{
    const bool deleted = OKToDeleteFile(NameInEdit(TypedOverAFolder(edit->Text().trimmed())));
    if (deleted) {
        // With one copy gone the other is no duplicate to delete any more.
        ButtonDeleteFile1->setEnabled(false);
        ButtonDeleteFile2->setEnabled(false);
    }
    return deleted;
}

void TForm1::ButtonDeleteFile1Click() { DeleteComparedFile(ElFileNameEditCompare1); }

void TForm1::ButtonDeleteFile2Click() { DeleteComparedFile(ElFileNameEditCompare2); }

void TForm1::ElFileNameEditCompareDialogExecute()
{
    // The second file is most often beside the first: an empty second edit
    // takes the first file's folder, where its dialog then starts.
    const QString first = ElFileNameEditCompare1->Text().trimmed();
    // With "/data/a.txt" in the first edit the second gets "/data/". The slash at the end lets a
    // bare file name be typed straight after it; a full path typed there instead is what
    // TypedOverAFolder takes apart. A second edit that already holds text is never changed.
    if (ElFileNameEditCompare2->Text().trimmed().isEmpty() && DriveAndFileExist(NameInEdit(first)))
        ElFileNameEditCompare2->SetText(QFileInfo(first).absolutePath() + QLatin1Char('/'));
}

// ---------------------------------------------------------------- chunker

// The chunker's run: both of its buttons are off and a second click does
// nothing until it ends; the status bar shows the chunk and the per cent
// done; any failure, running out of memory included, is reported.
bool TForm1::RunChunker(const QString &progressText, const std::function<bool()> &work)
{
    // The disabled buttons are not enough for a call that is already on its way while work() runs.
    // A second run would replace OnProgress and then clear it under the first one.
    if (chunkerRunning_)
        return false;
    chunkerRunning_ = true;
    ButtonCopyBigFile->setEnabled(false);
    ButtonRestoreBigFile->setEnabled(false);
    FileChunker1.OnProgress = [this, progressText](int64_t done, int64_t total, int32_t chunk, int32_t chunks) {
        // Worked out in 64 bits, so that done * 100 does not overflow for large files. The
        // division rounds down: 2 bytes of 3 show as 66. A total of 0 counts as finished and
        // avoids a division by zero.
        const int32_t percent = total > 0 ? int32_t(done * 100 / total) : 100;
        StatusBar1->showMessage(Format(progressText, {chunk, chunks, percent}));
    };
    bool ok = false;
    QString failure;
    {
        // The inner block ends the busy cursor's life before an error box can open below.
        TBusyCursor busy;
        try {
            ok = work();
        } catch (const std::exception &e) {
            failure = Format(kChunkerFailed, {QString::fromLocal8Bit(e.what())});
        }
    }
    // Reached after success, after a false result and after a caught exception alike, so the
    // buttons and the flag are restored in each case. The callback goes too, as its text belongs
    // to this run.
    FileChunker1.OnProgress = nullptr;
    ButtonCopyBigFile->setEnabled(true);
    ButtonRestoreBigFile->setEnabled(true);
    chunkerRunning_ = false;
    // The exception is reported here and ok is still false, so a caller that gets false must not
    // take it to mean that nothing has been shown yet.
    if (!failure.isEmpty()) {
        StatusBar1->clearMessage();
        ShowErrors({failure});
    }
    return ok;
}

void TForm1::ButtonCopyBigFileClick()
{
    // RunChunker makes the same test, but only after the input checks; here it also keeps a click
    // during a run from bringing up their error box.
    if (chunkerRunning_)
        return;
    // Widened before the multiplication: the largest setting, 10,000,000 * 1000, does not fit in
    // 32 bits.
    const int64_t chunkSize = int64_t(ElSpinEditChunkSize->value()) * 1000;
    const QString file = NameInEdit(ElFileNameEditChunkFile->Text());
    const QString folder = NameInEdit(ElFolderNameEditChunkFolder->Text());
    // Filled in by NamedFileIsRegular, so the comparison with the chunk size must stay behind that
    // call in the chain. A file of exactly one chunk's size is refused too, as there would be
    // nothing to divide.
    int64_t size = 0;
    QStringList errors;
    if (file.isEmpty())
        errors.append(_MVNoFileSpecified);
    else if (!NamedFileIsRegular(file, &size))
        errors.append(Format(_MVXNotFound, {FileNameForDisplay(file)}));
    else if (size <= chunkSize)
        errors.append(_MVFileIsntBiggerThanChunkSize);
    // Tested apart from the chain above, so that a bad file and a bad folder are reported
    // together.
    if (folder.isEmpty() || !DriveAndFolderExist(folder))
        errors.append(Format(_MVSIsntAFolder, {QLatin1Char('"') + FileNameForDisplay(folder) + QLatin1Char('"')}));
    if (!errors.isEmpty()) {
        ShowErrors(errors);
        return;
    }
    int32_t chunks = 0;
    const bool ran = RunChunker(kWritingChunk, [&] {
        // The count is kept outside the lambda because the closing message needs it, while
        // RunChunker hands back only true or false. A count of 0 or less is a failure.
        chunks = FileChunker1.MakeChunkFiles(file, chunkSize, folder, CheckBoxCompress->isChecked());
        return chunks > 0;
    });
    if (!ran) {
        if (!FileChunker1.ErrorText.isEmpty() && chunks <= 0) {
            StatusBar1->clearMessage();
            ShowErrors({FileChunker1.ErrorText});
        }
        return;
    }
    StatusBar1->showMessage(Format(_MVDChunksCreatedInS, {double(chunks), FileNameForDisplay(folder)}));
    // The name goes straight into the restore half of the page, so the new chunks can be restored
    // without looking for the first one.
    ElFileNameEditFirstChunk->SetText(FileNameForDisplay(FileChunker1.FirstChunkName));
}

void TForm1::ButtonRestoreBigFileClick()
{
    if (chunkerRunning_)
        return;
    const QString first = NameInEdit(ElFileNameEditFirstChunk->Text());
    const QString folder = NameInEdit(ElFolderNameEditRestoreTo->Text());
    QStringList errors;
    if (first.isEmpty())
        errors.append(_MVNoFileSpecified);
    else if (!DriveAndFileExist(first))
        errors.append(Format(_MVXNotFound, {FileNameForDisplay(first)}));
    if (folder.isEmpty() || !DriveAndFolderExist(folder))
        errors.append(Format(_MVSIsntAFolder, {QLatin1Char('"') + FileNameForDisplay(folder) + QLatin1Char('"')}));
    if (!errors.isEmpty()) {
        ShowErrors(errors);
        return;
    }
    // The restore group has no size box of its own: the value comes from the copy group and is
    // turned into bytes as in ButtonCopyBigFileClick.
    const int64_t chunkSize = int64_t(ElSpinEditChunkSize->value()) * 1000;
    // Cleared before the run because RunChunker also returns false after an exception it has
    // reported itself. A text left from an earlier run would then be shown as if it belonged to
    // this one.
    FileChunker1.ErrorText.clear();
    const bool restored = RunChunker(kReadingChunk, [&] {
        return FileChunker1.RestoreAllChunks(first, chunkSize, folder, CheckBoxDeleteChunks->isChecked());
    });
    if (restored) {
        StatusBar1->showMessage(Format(_MVChunksRestoredAs, {FileNameForDisplay(FileChunker1.RestoredFileName)}));
    } else if (!FileChunker1.ErrorText.isEmpty()) {
        // Two messages in one box: the first names the file that was being restored, the second
        // gives the reason.
        StatusBar1->clearMessage();
        ShowErrors({Format(_MVProblemRestoring, {FileNameForDisplay(FileChunker1.RestoredFileName)}),
                    FileChunker1.ErrorText});
    }
}

// ---------------------------------------------------------------- rename

void TForm1::ButtonFindRenamesClick()
{
    const QString folder = NameInEdit(ElFolderNameEditRename->Text());
    if (folder.isEmpty() || !DriveAndFolderExist(folder)) {
        ShowErrors({_MVChooseADriveAndFolder});
        return;
    }
    MemoRename->clear();
    // The iterator outlives this click, since ButtonRenameClick walks the files found here. What
    // an earlier search left must go before the new settings are made.
    FileAndDirIteratorRename.Clear();
    FileAndDirIteratorRename.FileMask = EditRenameFileMask->text().trimmed();
    FileAndDirIteratorRename.HeadDir = folder;
    FileAndDirIteratorRename.IncludeSubFolders = CheckBoxRenameSubFolders->isChecked();
    // Set before the search starts. Names that were passed over are written to the memo while it
    // runs, so they stand above the list of files found.
    FileAndDirIteratorRename.OnSkipped = [this](const QString &name, const QString &why) {
        MemoRename->appendPlainText(FileNameForDisplay(name) + QStringLiteral(": ") + why);
    };
    const int found = FileAndDirIteratorRename.IterateFindingFiles();
    // A search without a result also turns the button off again, so a list from before cannot be
    // renamed.
    ButtonRename->setEnabled(found > 0);
    for (const TMySearchRec &rec : FileAndDirIteratorRename.FoundFiles())
        MemoRename->appendPlainText(FileNameForDisplay(rec.FullName));
    MemoRename->appendPlainText(Format(_MVNmanyFiles, {double(found)}));
}

void TForm1::ButtonRenameClick()
{
    // The mask is tested before the memo is cleared or a file is touched, so a bad one leaves
    // everything as it was.
    const QString mask = EditRenameNewNameMask->text().trimmed();
    const QString problem = RenameMaskProblem(mask);
    if (!problem.isEmpty()) {
        ShowErrors({problem});
        return;
    }
    MemoRename->clear();
    // One counter serves the whole list, sub-folders included; it only goes up and does not start
    // again for a new folder.
    int32_t counter = SpinEditRenameStartNumber->value();
    // A new name is taken when a name of the folder differs from it in case
    // alone: "SUN009.txt" and "SUN009.TXT" side by side would be one file to
    // a user, and to any folder shared with a system that ignores case.
    QHash<QString, QSet<QString>> namesInFolder;
    const auto takenInAnyCase = [&namesInFolder](const QString &folder, const QString &name) {
        // A folder is read from disk the first time one of its names is asked for. Later questions
        // use the stored set, so trying many counters in a full folder does not read it each time.
        // The set is kept up to date after each rename below.
        auto known = namesInFolder.find(folder);
        if (known == namesInFolder.end()) {
            QSet<QString> folded;
            for (const QString &entry : NamesInFolder(folder))
                folded.insert(entry.toCaseFolded());
            known = namesInFolder.insert(folder, folded);
        }
        return known->contains(name.toCaseFolded());
    };
    // Names are held as the folder walker gives them, a byte that is not
    // UTF-8 as a character of its own: the files are found, tested and
    // renamed by their bytes on disk, and shown with such bytes spelt out.
    for (const TMySearchRec &rec : FileAndDirIteratorRename.FoundFiles()) {
        MyYieldProcess();
        // A file that has gone since the search, or is no longer a regular file, is passed over
        // without a line in the memo, as is a record with a ZipEntry other than 0.
        if (rec.ZipEntry != 0 || !NamedFileIsRegular(rec.FullName))
            continue;
        // The slash belongs to the string that serves as key in namesInFolder, so the lookups and
        // the update after a rename must use this same form.
        const QString folder = rec.Folder + QLatin1Char('/');
        QString newName = RenamedFileName(mask, counter, rec.Name);
        // The first test sees the disk as it is now, the second finds names that differ in case
        // alone. The counter is not raised after a rename: the next file finds the name taken and
        // moves on, so with "SUN###" two .txt files become "SUN000.txt" and "SUN001.txt". A .jpg
        // file between them can still get "SUN000.jpg", as the extension makes it another name.
        while (NamedFileExists(folder + newName) || takenInAnyCase(folder, newName)) {
            // Stops before the counter passes the bound, which also keeps it from overflowing.
            // newName is then still a taken name.
            if (counter + 1 > kRenameCounterBound)
                break;
            ++counter;
            newName = RenamedFileName(mask, counter, rec.Name);
        }
        // The rename refuses a taken name, so no run ever replaces a file,
        // also when the search for a free name stopped at the bound.
        const QString shown = FileNameForDisplay(rec.FullName);
        // The case test is made again because the loop may have ended at the bound. The rename
        // itself would not object to a name that differs from an existing one in case only.
        if (!takenInAnyCase(folder, newName) && RenameNamedFile(rec.FullName, folder + newName)) {
            // The stored set has to follow the disk, or the next file could be given the name just
            // used. Both names are folded, as the entries of the set are.
            QSet<QString> &names = namesInFolder[folder];
            names.remove(rec.Name.toCaseFolded());
            names.insert(newName.toCaseFolded());
            MemoRename->appendPlainText(Format(_MVSRenamedAsS, {shown, FileNameForDisplay(newName)}));
        } else
            MemoRename->appendPlainText(Format(_MVSNotRenamed, {shown}));
    }
    MemoRename->appendPlainText(_MVFinished);
}
