// The six whole-folder pages of Diskkit's window: duplicates, joiner,
// splitter, dates, move and holes. Each page walks its folder with its own
// iterator on the user-interface thread, yielding so that "Stop" works.
#include "programs/diskkit/diskkitU.h"

#include "core/mvelin_minimal.h"
#include "outside/date_utils.h"
#include "outside/dont_remind_me_dlg.h"
#include "outside/file_checks.h"
#include "outside/file_names.h"
#include "outside/generalruntime_const.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/possibly_dodgy_text_stringlist.h"
#include "outside/sysutils_format.h"
#include "programs/diskkit/diskkit_file_tasks.h"
#include "programs/diskkit/diskkit_splitter.h"
#include "programs/diskkit/diskkit_texts.h"
#include "programs/diskkit/file_joining.h"
#include "shell/form_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The starting state is a parameter, so each Build method shows its page's default choices where
// the box is made.
QCheckBox *NewCheck(QWidget *parent, const char *name, const QString &caption, bool checked)
{
    auto *box = Named(new QCheckBox(caption, parent), name);
    box->setChecked(checked);
    return box;
}

QSpinBox *NewSpin(QWidget *parent, const char *name, int low, int high, int value)
{
    auto *spin = Named(new QSpinBox(parent), name);
    // The range must be set before the value: QSpinBox cuts a value to its present range, 0 to 99
    // in a new box, so a start of 30000 set first would end as 99.
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
}

QComboBox *NewFilterCombo(QWidget *parent, const char *name)
{
    auto *combo = Named(new QComboBox(parent), name);
    // Editable, so that a mask of the user's own can be typed as well as one of the entries
    // chosen. The text is therefore either a caption with its masks in brackets or a bare mask,
    // and readers of it must cope with both.
    combo->setEditable(true);
    combo->addItems({QStringLiteral("All files (*.*)"), QStringLiteral("Text files (*.txt)"),
                     QStringLiteral("Web files (*.xml;*.htm;*.html)"), QStringLiteral("Excel files (*.xls;*.xlsx)"),
                     QStringLiteral("Word files (*.doc;*.docx)")});
    // Adding entries to an empty combo selects the first one and puts its caption into the edit;
    // this replaces that caption with the bare mask.
    combo->setEditText(QStringLiteral("*.*"));
    return combo;
}

// Whether the folder is the tree itself or lies somewhere below it. The joiner and the splitter
// use it to decide if their destination has to be left out of the walk through the source.
bool Inside(const QString &folder, const QString &tree)
{
    const QString a = CanonicalOrCleanPath(folder);
    const QString b = CanonicalOrCleanPath(tree);
    // The slash keeps neighbours with a common beginning apart: "/data/input" does not start with
    // "/data/in/", while "/data/in/a" does. The root "/" already ends with one, and a second would
    // make "//", which no path below it begins with.
    return a == b || a.startsWith(b.endsWith(u'/') ? b : b + u'/');
}

// Runs the pending events while a long job goes on.
void KeepResponding() { QCoreApplication::processEvents(); }

}  // namespace

// ---------------------------------------------------------------- building

void TForm1::BuildDuplicatesPage()
{
    // The widgets are kept in members because ButtonFindDuplicatesClick and the seeker's callbacks
    // read and fill them later. Each has the page or a group on it as parent, so Qt deletes them
    // with the page.
    QWidget *page = TabSheetFindDuplicates;
    auto *layout = new QVBoxLayout(page);
    auto *group1 = new QGroupBox(QStringLiteral("Folder 1"), page);
    auto *form1 = new QVBoxLayout(group1);
    ElFolderNameEditDuplicates1 = Named(new TFolderNameEdit(group1), "ElFolderNameEditDuplicates1");
    form1->addWidget(ElFolderNameEditDuplicates1);
    CheckBoxDuplicatesSubFolders1 = NewCheck(group1, "CheckBoxDuplicatesSubFolders1", QStringLiteral("and sub-folders too"), true);
    CheckBoxDuplicatesDate = NewCheck(group1, "CheckBoxDuplicatesDate", QStringLiteral("check date too"), false);
    CheckBoxDuplicatesSize = NewCheck(group1, "CheckBoxDuplicatesSize", QStringLiteral("check size too"), false);
    for (QCheckBox *box : {CheckBoxDuplicatesSubFolders1, CheckBoxDuplicatesDate, CheckBoxDuplicatesSize})
        form1->addWidget(box);
    form1->addStretch(1);
    // The three groups side by side: the results below get the height.
    auto *groups = new QHBoxLayout;
    // The inner layout is made without a parent; adding it to the page's layout gives it an owner
    // and puts its widgets on the page.
    layout->addLayout(groups);
    groups->addWidget(group1);
    auto *group2 = new QGroupBox(QStringLiteral("Folder 2 (optional)"), page);
    auto *form2 = new QVBoxLayout(group2);
    ElFolderNameEditDuplicates2 = Named(new TFolderNameEdit(group2), "ElFolderNameEditDuplicates2");
    form2->addWidget(ElFolderNameEditDuplicates2);
    CheckBoxDuplicatesSubFolders2 = NewCheck(group2, "CheckBoxDuplicatesSubFolders2", QStringLiteral("and sub-folders too"), true);
    form2->addWidget(CheckBoxDuplicatesSubFolders2);
    form2->addStretch(1);
    groups->addWidget(group2);
    auto *group3 = new QGroupBox(QStringLiteral("sub-folders to exclude"), page);
    auto *form3 = new QVBoxLayout(group3);
    ElMemoDuplicatesIgnore = Named(new QPlainTextEdit(group3), "ElMemoDuplicatesIgnore");
    form3->addWidget(ElMemoDuplicatesIgnore);
    groups->addWidget(group3);
    auto *buttons = new QHBoxLayout;
    ButtonFindDuplicates = Named(new QPushButton(QStringLiteral("Search"), page), "ButtonFindDuplicates");
    ElPopupButtonDuplicatesStop = Named(new QPushButton(QStringLiteral("Stop"), page), "ElPopupButtonDuplicatesStop");
    PCProgressBarDuplicates = Named(new QProgressBar(page), "PCProgressBarDuplicates");
    // The seeker reports its progress in per cent, and ConnectOtherPages passes that number to the
    // bar unchanged.
    PCProgressBarDuplicates->setRange(0, 100);
    buttons->addWidget(PCProgressBarDuplicates);
    buttons->addWidget(ButtonFindDuplicates);
    buttons->addWidget(ElPopupButtonDuplicatesStop);
    layout->addLayout(buttons);
    HeaderControl1 = Named(new QHeaderView(Qt::Horizontal, page), "HeaderControl1");
    // A QHeaderView shows no sections without a model, so this one has no rows and two columns
    // just to carry the captions. Their order matters: HeaderControl1SectionClick takes section 0
    // as expand and 1 as collapse. The view does not own a model it is given, hence the header as
    // the model's parent.
    auto *sections = new QStandardItemModel(0, 2, HeaderControl1);
    sections->setHorizontalHeaderLabels({QStringLiteral("Expand all"), QStringLiteral("Collapse all")});
    HeaderControl1->setModel(sections);
    // A header that stands alone is not clickable by default and would not emit sectionClicked.
    HeaderControl1->setSectionsClickable(true);
    HeaderControl1->setStretchLastSection(true);
    // One line of text high: the result rows below get the rest.
    HeaderControl1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    HeaderControl1->setFixedHeight(HeaderControl1->fontMetrics().height() + 8);
    layout->addWidget(HeaderControl1);
    TreeView1 = Named(new QTreeWidget(page), "TreeView1");
    // The tree's own header is hidden, as HeaderControl1 above it takes that place.
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    layout->addWidget(TreeView1, 1);
}

void TForm1::BuildJoinerPage()
{
    QWidget *page = TabSheetJoiner;
    auto *layout = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("Joiner"), page);
    auto *form = new QFormLayout(group);
    ElFolderNameEditJoinerSource = Named(new TFolderNameEdit(group), "ElFolderNameEditJoinerSource");
    form->addRow(QStringLiteral("Folder with files to join: "), ElFolderNameEditJoinerSource);
    ElFolderNameEditJoinerDestination = Named(new TFolderNameEdit(group), "ElFolderNameEditJoinerDestination");
    form->addRow(QStringLiteral("Destination folder: "), ElFolderNameEditJoinerDestination);
    ElSpinEditJoinerMaxSize = NewSpin(group, "ElSpinEditJoinerMaxSize", 10, 10000000, 1000);
    form->addRow(QStringLiteral("Max. size (Kbytes) "), ElSpinEditJoinerMaxSize);
    ElEditJoinerFileSpecs = Named(new QLineEdit(QStringLiteral("*.*"), group), "ElEditJoinerFileSpecs");
    form->addRow(QStringLiteral("file specifications:"), ElEditJoinerFileSpecs);
    AdvEditJoinerEOT = Named(new QLineEdit(group), "AdvEditJoinerEOT");
    form->addRow(QStringLiteral("End of text marker"), AdvEditJoinerEOT);
    CheckBoxJoinerSubFolders = NewCheck(group, "CheckBoxJoinerSubFolders", QStringLiteral("and sub-folders too"), true);
    CheckBoxJoinerSameStructure =
        NewCheck(group, "CheckBoxJoinerSameStructure", QStringLiteral("recreate same sub-folders as source"), true);
    // Starts unticked, which agrees with the size box above being enabled;
    // CheckBoxJoinerOneFilePerFolderClick keeps the two in step from then on.
    CheckBoxJoinerOneFilePerFolder =
        NewCheck(group, "CheckBoxJoinerOneFilePerFolder", QStringLiteral("one text file for each folderful"), false);
    for (QCheckBox *box : {CheckBoxJoinerSubFolders, CheckBoxJoinerSameStructure, CheckBoxJoinerOneFilePerFolder})
        form->addRow(box);
    layout->addWidget(group);
    auto *buttons = new QHBoxLayout;
    PCProgressBarJoiner = Named(new QProgressBar(page), "PCProgressBarJoiner");
    PCProgressBarJoiner->setRange(0, 100);
    ButtonJoin = Named(new QPushButton(QStringLiteral("Join now"), page), "ButtonJoin");
    ButtonJoinerStop = Named(new QPushButton(QStringLiteral("Stop"), page), "ButtonJoinerStop");
    buttons->addWidget(PCProgressBarJoiner);
    buttons->addWidget(ButtonJoin);
    buttons->addWidget(ButtonJoinerStop);
    layout->addLayout(buttons);
    layout->addStretch();
}

void TForm1::BuildSplitterPage()
{
    QWidget *page = TabSheetSplitter;
    auto *layout = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("Zerorudi"), page);
    auto *form = new QFormLayout(group);
    // This box takes a folder or the name of one file. SplitterChoices finds out which it is, and
    // the filter below counts for a folder alone.
    ElFolderNameEditSplitterSource = Named(new TFolderNameEdit(group), "ElFolderNameEditSplitterSource");
    form->addRow(QStringLiteral("File(s) to split: "), ElFolderNameEditSplitterSource);
    ELFilterComboSplitter = NewFilterCombo(group, "ELFilterComboSplitter");
    form->addRow(QString(), ELFilterComboSplitter);
    AdvOfficeCheckBoxSplitterSubFolders =
        NewCheck(group, "AdvOfficeCheckBoxSplitterSubFolders", QStringLiteral("sub-folders too"), false);
    form->addRow(AdvOfficeCheckBoxSplitterSubFolders);
    ElFolderNameEditSplitterDest = Named(new TFolderNameEdit(group), "ElFolderNameEditSplitterDest");
    form->addRow(QStringLiteral("Destination folder: "), ElFolderNameEditSplitterDest);
    AdvEditSplitterEOT = Named(new QLineEdit(group), "AdvEditSplitterEOT");
    form->addRow(QStringLiteral("Start/End of text separator"), AdvEditSplitterEOT);
    AdvOfficeCheckBoxIsEOTSeparator = NewCheck(group, "AdvOfficeCheckBoxIsEOTSeparator", QStringLiteral("end of text"), true);
    form->addRow(AdvOfficeCheckBoxIsEOTSeparator);
    ElSpinEditSplitterMin = NewSpin(group, "ElSpinEditSplitterMin", 5, 100000, 5);
    form->addRow(QStringLiteral("Required sizes (min.)"), ElSpinEditSplitterMin);
    ElSpinEditSplitterMax = NewSpin(group, "ElSpinEditSplitterMax", 1, 10000000, 30000);
    form->addRow(QStringLiteral("to (max.)"), ElSpinEditSplitterMax);
    ElSpinEditSplitterTitleLineNum = NewSpin(group, "ElSpinEditSplitterTitleLineNum", 0, 1000, 0);
    form->addRow(QStringLiteral("Title lines"), ElSpinEditSplitterTitleLineNum);
    CheckBoxSplitterBracketFirst =
        NewCheck(group, "CheckBoxSplitterBracketFirst", QStringLiteral("<Bracket first line>"), true);
    form->addRow(CheckBoxSplitterBracketFirst);
    layout->addWidget(group);
    auto *buttons = new QHBoxLayout;
    ButtonSplitterOK = Named(new QPushButton(QStringLiteral("Split now"), page), "ButtonSplitterOK");
    AdvGlowButtonStop = Named(new QPushButton(QStringLiteral("Stop"), page), "AdvGlowButtonStop");
    buttons->addStretch();
    buttons->addWidget(ButtonSplitterOK);
    buttons->addWidget(AdvGlowButtonStop);
    layout->addLayout(buttons);
    LabelSplitterFolder = Named(new TElidedLabel(page), "LabelSplitterFolder");
    layout->addWidget(LabelSplitterFolder);
    ListBoxSplitter = Named(new QListWidget(page), "ListBoxSplitter");
    layout->addWidget(ListBoxSplitter, 1);
}

void TForm1::BuildDatesPage()
{
    QWidget *page = AdvOfficePageDates;
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    ElFolderNameEditDateTimeInput = Named(new TFolderNameEdit(page), "ElFolderNameEditDateTimeInput");
    form->addRow(QStringLiteral("Folder to process"), ElFolderNameEditDateTimeInput);
    AdvFileNameEditDatesAndTimes = Named(new TFileNameEdit(page), "AdvFileNameEditDatesAndTimes");
    form->addRow(QStringLiteral("File for list of dates"), AdvFileNameEditDatesAndTimes);
    AdvEditMaskTime = Named(new QLineEdit(page), "AdvEditMaskTime");
    form->addRow(QStringLiteral("Mask"), AdvEditMaskTime);
    CheckBoxDatesSubFolders = NewCheck(page, "CheckBoxDatesSubFolders", QStringLiteral("and sub-folders too"), true);
    form->addRow(CheckBoxDatesSubFolders);
    layout->addLayout(form);
    AdvGlowButtonDatesTimesOK = Named(new QPushButton(QStringLiteral("Make list now"), page), "AdvGlowButtonDatesTimesOK");
    layout->addWidget(AdvGlowButtonDatesTimesOK, 0, Qt::AlignRight);
    layout->addStretch();
}

void TForm1::BuildMovePage()
{
    QWidget *page = AdvOfficePageMoveToSubFolders;
    auto *layout = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("Move to Sub-Folders"), page);
    auto *form = new QFormLayout(group);
    AdvDirectoryEditMoveSubFolders = Named(new TFolderNameEdit(group), "AdvDirectoryEditMoveSubFolders");
    form->addRow(QStringLiteral("Source files folder"), AdvDirectoryEditMoveSubFolders);
    // The starting mask takes the first four characters of a base name: "2021-trip.txt" would go
    // to the sub-folder "2021".
    AdvEditMoveSubFoldersMask = Named(new QLineEdit(QStringLiteral("AAAA*"), group), "AdvEditMoveSubFoldersMask");
    form->addRow(QStringLiteral("Mask for sub-folder names (e.g. ??AAAA*)"), AdvEditMoveSubFoldersMask);
    AdvGlowButtonMoveToSubFolders =
        Named(new QPushButton(QStringLiteral("Move now"), group), "AdvGlowButtonMoveToSubFolders");
    form->addRow(AdvGlowButtonMoveToSubFolders);
    form->addRow(new QLabel(QStringLiteral("Examples:\nAAAA* will use the first four characters to generate a "
                                           "folder-name.\n??AA* will take the third and fourth characters only to "
                                           "generate a folder-name."),
                            group));
    layout->addWidget(group);
    layout->addStretch();
}

void TForm1::BuildHolesPage()
{
    QWidget *page = TabSheetHoles;
    auto *layout = new QVBoxLayout(page);
    ListBoxHoles = Named(new QListWidget(page), "ListBoxHoles");
    // The stretch gives the list the height that the settings below do not need.
    layout->addWidget(ListBoxHoles, 1);
    auto *group = new QGroupBox(QStringLiteral("Holes Settings"), page);
    auto *form = new QFormLayout(group);
    ElFolderNameEditHoles = Named(new TFolderNameEdit(group), "ElFolderNameEditHoles");
    form->addRow(QStringLiteral("Folder"), ElFolderNameEditHoles);
    ELFilterComboHoles = NewFilterCombo(group, "ELFilterComboHoles");
    form->addRow(QStringLiteral("File specifications"), ELFilterComboHoles);
    // This box and the next become confirmFirst and deleteAllFound of the THoleFinder made for a
    // run. With both ticked, a found file is asked about before it is deleted.
    CheckBoxHolesConfirm = NewCheck(group, "CheckBoxHolesConfirm", QStringLiteral("confirm first"), true);
    CheckBoxHolesDeleteAll = NewCheck(group, "CheckBoxHolesDeleteAll", QStringLiteral("delete all found"), true);
    CheckBoxHolesSubFolders = NewCheck(group, "CheckBoxHolesSubFolders", QStringLiteral("process sub-folders too"), true);
    for (QCheckBox *box : {CheckBoxHolesConfirm, CheckBoxHolesDeleteAll, CheckBoxHolesSubFolders})
        form->addRow(box);
    PCProgressBarHoles = Named(new QProgressBar(group), "PCProgressBarHoles");
    PCProgressBarHoles->setRange(0, 100);
    form->addRow(PCProgressBarHoles);
    ButtonHoles = Named(new QPushButton(QStringLiteral("Find Holes"), group), "ButtonHoles");
    form->addRow(ButtonHoles);
    layout->addWidget(group);
}

void TForm1::ConnectOtherPages()
{
    // Every page must be built before this runs, since the widgets are used here without a check.
    // The form is the context object of the connections, so they end when it is destroyed and no
    // lambda is called with a dead form.
    connect(ButtonFindDuplicates, &QPushButton::clicked, this, [this] { ButtonFindDuplicatesClick(); });
    connect(ElPopupButtonDuplicatesStop, &QPushButton::clicked, this, [this] { ElPopupButtonDuplicatesStopClick(); });
    connect(HeaderControl1, &QHeaderView::sectionClicked, this, [this](int s) { HeaderControl1SectionClick(s); });
    // Folder 1 chosen through its dialog is copied into folder 2; leaving
    // the typed box copies nothing, or a search of two trees would silently
    // become one within folder 1.
    if (auto *browse = ElFolderNameEditDuplicates1->findChild<QToolButton *>()) {
        // Drops whatever was connected to the button's click before, so that the lambda below is
        // the one answer to it. Without this, an earlier handler would run as well as the new one.
        disconnect(browse, &QToolButton::clicked, nullptr, nullptr);
        connect(browse, &QToolButton::clicked, this, [this] {
            // The text is compared before and after the dialog: if it closes with the same folder
            // in the box, folder 2 keeps what the user put there.
            const QString before = ElFolderNameEditDuplicates1->Text();
            ElFolderNameEditDuplicates1->Browse();
            if (ElFolderNameEditDuplicates1->Text() != before)
                ElFolderNameEditDuplicates1DialogExecute();
        });
    }
    connect(ButtonJoin, &QPushButton::clicked, this, [this] { ButtonJoinClick(); });
    connect(ButtonJoinerStop, &QPushButton::clicked, this, [this] { ButtonJoinerStopClick(); });
    // The toggled signal also comes when code changes the box, not just on a click, so the size
    // box follows in both cases.
    connect(CheckBoxJoinerOneFilePerFolder, &QCheckBox::toggled, this, [this] { CheckBoxJoinerOneFilePerFolderClick(); });
    connect(ButtonSplitterOK, &QPushButton::clicked, this, [this] { ButtonSplitterOKClick(); });
    connect(AdvGlowButtonStop, &QPushButton::clicked, this, [this] { AdvGlowButtonStopClick(); });
    // Comes when Return is pressed or the box loses the focus, not at each key, so a half-typed
    // path is not looked up on disk.
    connect(ElFolderNameEditSplitterSource->LineEdit(), &QLineEdit::editingFinished, this,
            [this] { ElFolderNameEditSplitterSourceDialogExecute(); });
    connect(AdvGlowButtonDatesTimesOK, &QPushButton::clicked, this, [this] { AdvGlowButtonDatesTimesOKClick(); });
    connect(AdvGlowButtonMoveToSubFolders, &QPushButton::clicked, this, [this] { AdvGlowButtonMoveToSubFoldersClick(); });
    connect(ButtonHoles, &QPushButton::clicked, this, [this] { ButtonHolesClick(); });

    // These two callbacks are set once for the life of the form and run inside SeekDuplicatesIn;
    // the status callback is set by ButtonFindDuplicatesClick at each search.
    FileDuplicatesSeeker1.OnDuplicatesHandle() = [this](int32_t index, int32_t size, const TDupRecord &record) {
        DuplicateFound(index, size, record);
    };
    FileDuplicatesSeeker1.OnProgressShow() = [this](int32_t percent) { PCProgressBarDuplicates->setValue(percent); };
}

// Shows a text and then runs the pending events, so that it is painted and a click on "Stop" gets
// through. Any handler of the form may therefore run inside this call, and callers must not hold
// on to state that such a handler can change.
void TForm1::ShowStatus(const QString &text)
{
    // Folder and file names in the text show their bytes that are not UTF-8
    // as \xNN.
    StatusBar1->showMessage(FileNameForDisplay(text));
    KeepResponding();
}

// An error box with a Help button that leads to the given help context: the joiner passes 4670,
// the splitter 2450. The result is the button chosen, which the callers here do not need.
int TForm1::ShowHelpedError(const QString &text, int32_t helpContext)
{
    return FormCentredMessageDlg(this, text, TNoticeKind::Error, {nbOK, nbHelp}, helpContext, Global_TimedOut);
}

// ---------------------------------------------------------------- duplicates

void TForm1::ButtonFindDuplicatesClick()
{
    // The search runs inside this handler: SeekDuplicatesIn returns when it is over, and meanwhile
    // hands each copy to DuplicateFound, which fills the tree. The checks come first, so a refused
    // search leaves the former results in the tree.
    PCProgressBarDuplicates->setValue(0);
    const QString folder1 = NameInEdit(ElFolderNameEditDuplicates1->Text());
    const QString folder2 = NameInEdit(ElFolderNameEditDuplicates2->Text());
    if (folder1.isEmpty() || !DriveAndFolderExist(folder1)) {
        NotifyMessage(TNoticeKind::Error, QGuiApplication::applicationDisplayName(), _MVChooseADriveAndFolder);
        return;
    }
    // An empty folder 2, or one that is the same as folder 1, means a search within folder 1. The
    // seeker then gets an empty second folder and the flag, and DuplicateFound groups its nodes by
    // another rule.
    const bool folder1Only = folder2.isEmpty() || TFileDuplicatesSeeker::SameFolder(folder1, folder2);
    if (folder1Only) {
        // Two lines: the folder's name, then either that its sub-folders are searched too, except
        // those listed, or that it is searched alone. A search of two trees is not asked about.
        const QString question = Format(_MVSearchWithin, {folder1}) + u'\r' +
                                 (CheckBoxDuplicatesSubFolders1->isChecked() ? QString(kDiskkitAndAllSubFoldersExceptListedOnTheRight)
                                                                             : QString(_MVOnly));
        if (FormCentredMessageDlg(this, question, TNoticeKind::Confirmation, {nbOK, nbCancel}, 0, Global_TimedOut) != nbOK)
            return;
    }
    TBusyCursor busy;
    FileDuplicatesSeeker1.OnDuplicatesStatus() = [this](const QString &text) { ShowStatus(text); };
    TreeView1->clear();
    // The clear above deleted the node this pointed to, so it must be reset at the same time;
    // otherwise a later copy could be hung under a node that is gone.
    lastGroupNode_ = nullptr;
    // This is an index into the tree just emptied. An old value would make the scan in
    // DuplicateFound start beyond the new nodes.
    last_treeview_search = 0;
    // Nodes come one by one while events run, so painting stays off until the tree is full and
    // sorted. Any way out added between here and the line that turns it on again has to restore it
    // too.
    TreeView1->setUpdatesEnabled(false);
    FileDuplicatesSeeker1.SeekDuplicatesIn(folder1, folder1Only ? QString() : folder2,
                                           CheckBoxDuplicatesSubFolders2->isChecked(),
                                           CheckBoxDuplicatesSubFolders1->isChecked(), false,
                                           CheckBoxDuplicatesDate->isChecked(), CheckBoxDuplicatesSize->isChecked(),
                                           folder1Only, {}, QStringLiteral("*.*"), ElMemoDuplicatesIgnore->toPlainText());
    // Sorted after the search, not during it: last_treeview_search is a position in the order of
    // arrival, and sorting in between would move the nodes under it.
    TreeView1->sortItems(0, Qt::AscendingOrder);
    TreeView1->setUpdatesEnabled(true);
}

// Puts one copy into the tree. The top-level node carries the name and the size of its group, such
// as "a.txt (3)", and each copy becomes a child with its full name and date. The seeker calls this
// through OnDuplicatesHandle while the search is still going on.
void TForm1::DuplicateFound(int32_t indexInGroup, int32_t groupSize, const TDupRecord &record)
{
    // A name's bytes that are not UTF-8 are shown as \xNN, not as boxes.
    const QString groupText =
        FileNameForDisplay(record.sr.Name) + QStringLiteral(" (") + QString::number(groupSize) + u')';
    QTreeWidgetItem *node = nullptr;
    // The two kinds of search find the node differently. Within one folder the index tells it: 0
    // leaves the node null, so a new one is made below, and 1 and up go under the last one. With
    // two folders the node is looked up by its text, which includes the group size.
    if (FileDuplicatesSeeker1.using_folder1_only) {
        // Each group is handed over whole, beginning at index 0: its own node.
        if (indexInGroup > 0)
            node = lastGroupNode_;
    } else {
        // Two folders: the copies found for one name gather under its node.
        for (int i = std::max(0, last_treeview_search); i < TreeView1->topLevelItemCount() && !node; ++i)
            if (TreeView1->topLevelItem(i)->text(0) == groupText) {
                node = TreeView1->topLevelItem(i);
                // The next scan starts at this node, so a row of copies with the same text finds
                // its node at the first look instead of going through the whole tree each time.
                last_treeview_search = i;
            }
    }
    if (!node) {
        // The count before the new node is added is the index it will get: with nodes 0 to 3
        // present the count is 4, and the new one becomes number 4. Taken after the constructor,
        // which appends the node, it would be one too high.
        last_treeview_search = TreeView1->topLevelItemCount();
        node = new QTreeWidgetItem(TreeView1, {groupText});
    }
    // Remembered for the next call, where an index above 0 within one folder means the same group.
    lastGroupNode_ = node;
    // The copy is shown by its full name as it is spelt on disk: copies
    // whose names differ in case alone ("CAFÉ.txt", "café.txt") are told
    // apart.
    // The search may have left the time unread; a file removed since it
    // was listed says so in place of its date.
    TMySearchRec file = record.sr;
    // The size and time are read into the copy because the seeker's record is const. The date is
    // written in the short form of the user's locale.
    const QString date = ReadSizeAndTime(file) ? QLocale().toString(file.Time.date(), QLocale::ShortFormat)
                                               : QStringLiteral("cannot be read");
    new QTreeWidgetItem(node, {FileNameForDisplay(record.sr.FullName) + QStringLiteral(" (") + date + u')'});
    KeepResponding();
}

// The click arrives while the search, on this same thread, runs the pending events in
// DuplicateFound or ShowStatus. A search that stopped yielding could not be stopped.
void TForm1::ElPopupButtonDuplicatesStopClick() { FileDuplicatesSeeker1.Stop(); }

void TForm1::HeaderControl1SectionClick(int section)
{
    if (section == 0)
        TreeView1->expandAll();
    else if (section == 1)
        TreeView1->collapseAll();
    TreeView1->viewport()->update();
}

void TForm1::ElFolderNameEditDuplicates1DialogExecute()
{
    // Overwrites what was in folder 2. As both boxes now name one folder, a search started at once
    // stays within folder 1; for two trees, folder 2 is chosen afterwards.
    ElFolderNameEditDuplicates2->SetText(ElFolderNameEditDuplicates1->Text());
}

// ---------------------------------------------------------------- joiner

void TForm1::ButtonJoinClick()
{
    constexpr int32_t help = 4670;
    // The checks go one at a time, and the first that fails shows its message and ends the run:
    // destination, source, marker, then that the two folders differ. Nothing is created or written
    // before all four have passed.
    PCProgressBarJoiner->setValue(0);
    const QString source = NameInEdit(ElFolderNameEditJoinerSource->Text());
    const QString destination = NameInEdit(ElFolderNameEditJoinerDestination->Text());
    if (destination.isEmpty() || !DriveAndFolderExist(destination)) {
        ShowHelpedError(_MVChooseADestinationFolder, help);
        return;
    }
    if (source.isEmpty() || !DriveAndFolderExist(source)) {
        ShowHelpedError(_MVChooseASourceTextsFolder, help);
        return;
    }
    // A marker of nothing but spaces counts as none. The same trimmed text goes to the joiner
    // below, so the check and the use agree.
    if (AdvEditJoinerEOT->text().trimmed().isEmpty()) {
        ShowHelpedError(_MVChooseAnEndOfTextSeparator, help);
        return;
    }
    // Linux names are case-sensitive: two folders differ unless they are one.
    if (CanonicalOrCleanPath(source) == CanonicalOrCleanPath(destination)) {
        ShowHelpedError(_MVSourceandDestinationMustDiffer, help);
        return;
    }
    TBusyCursor busy;
    TFileJoiner joiner(destination);
    joiner.joiner_settings.eot = AdvEditJoinerEOT->text().trimmed();
    joiner.joiner_settings.base_input_dir = source;
    joiner.joiner_settings.base_output_dir = destination;
    joiner.joiner_settings.filemask = ElEditJoinerFileSpecs->text().trimmed();
    // The box counts thousands of bytes, so 1000 gives 1,000,000. The product is made in 64 bits
    // because the top of the range, 10,000,000, gives 10,000,000,000; that is more than an int32_t
    // holds and is cut to 2,147,483,647.
    joiner.joiner_settings.max_size = int32_t(std::min<int64_t>(int64_t(ElSpinEditJoinerMaxSize->value()) * 1000, INT32_MAX));
    joiner.joiner_settings.create_same_structure = CheckBoxJoinerSameStructure->isChecked();
    joiner.joiner_settings.one_file_per_folder = CheckBoxJoinerOneFilePerFolder->isChecked();
    joiner.joiner_settings.sub_folders_too = CheckBoxJoinerSubFolders->isChecked();

    // The iterator is a member, not a local, so that ButtonJoinerStopClick can reach it while this
    // method is still running. It is kept between runs, so it is cleared and every setting given
    // again.
    TFileAndDirIterator &files = FileAndDirIteratorJoiner;
    files.Clear();
    files.HeadDir = source;
    files.FileMask = joiner.joiner_settings.filemask.isEmpty() ? QStringLiteral("*.*") : joiner.joiner_settings.filemask;
    files.IncludeSubFolders = joiner.joiner_settings.sub_folders_too;
    files.ReadZipFiles = false;
    // A destination inside the source is never read: no run joins its own output.
    files.SetExcludedDirs(Inside(destination, source) ? QStringList{destination, CanonicalOrCleanPath(destination)} : QStringList());
    files.OnFilesProgress = [this](int percent) {
        PCProgressBarJoiner->setValue(percent);
        MyYieldProcess();
    };
    files.OnFoundDir = [this](const QString &folder) { ShowStatus(folder); };
    // With the same structure asked for, the sub-folder is handed to the joiner as the walk comes
    // to it.
    files.OnProcessingADir = [this, &joiner](const QString &folder, int) {
        ShowStatus(folder);
        if (joiner.joiner_settings.create_same_structure)
            joiner.CreateDirStructure(folder);
    };
    // The joiner is a local held by reference, so the whole walk has to end before this method
    // returns. The same goes for the folder callback above.
    files.OnProcessingAFile = [&joiner](const QString &name, const TMySearchRec &) { joiner.AddToJoinerFile(name); };
    // The first of two passes: this one collects and counts the files, the second hands them to
    // the callbacks. With nothing found the run ends here, before any file has been given to the
    // joiner.
    if (files.IterateFindingFiles() == 0) {
        ShowHelpedError(_MVNoFilesToProcess, help);
        return;
    }
    files.ProcessAllFilesFound();
    // The last output takes its name before the texts joined are counted.
    joiner.Finish();
    // The report gives the number of files written, then after an empty line each failure on a
    // line of its own. One failure is enough to turn the box from information into a warning.
    QString report = Format(_MVNmanyJoined, {double(joiner.FilesWritten())});
    if (!joiner.Failures().isEmpty())
        report += QStringLiteral("\r\r") + joiner.Failures().join(u'\r');
    FormCentredMessageDlg(this, report, joiner.Failures().isEmpty() ? TNoticeKind::Information : TNoticeKind::Warning,
                          {nbOK, nbHelp}, help, Global_TimedOut);
}

// Ends the walk, not the method: Finish and the report still follow, so what was joined up to then
// is closed and counted.
void TForm1::ButtonJoinerStopClick() { FileAndDirIteratorJoiner.Stop(); }

void TForm1::CheckBoxJoinerOneFilePerFolderClick()
{
    // With one file for each folder the size is not for the user to set. The disabled box keeps
    // its value, which still goes to the joiner as max_size beside one_file_per_folder.
    ElSpinEditJoinerMaxSize->setEnabled(!CheckBoxJoinerOneFilePerFolder->isChecked());
}

// ---------------------------------------------------------------- splitter

bool TForm1::SplitterChoices(QString &folder, QString &mask, QString &destination, QString &separator)
{
    // Fills the four results from the page and returns true when all of them can be used. Problems
    // are collected and shown in one box, so that the user can mend them together. After false the
    // results may be partly filled, and the caller drops them.
    if (ELFilterComboSplitter->currentText().trimmed().isEmpty())
        ELFilterComboSplitter->setEditText(QStringLiteral("*.*"));
    QStringList messages;
    const QString source = NameInEdit(ElFolderNameEditSplitterSource->Text());
    const QFileInfo sourceInfo(source);
    // A folder takes its mask from the filter. A single file is turned into its folder and its own
    // name as the mask, so the same walk serves both: "/texts/book.txt" gives "/texts" and
    // "book.txt".
    if (!source.isEmpty() && DriveAndFolderExist(source)) {
        folder = source;
        mask = FileFilterWithinFilterText(ELFilterComboSplitter->currentText());
    } else if (!source.isEmpty() && DriveAndFileExist(source)) {
        folder = sourceInfo.absolutePath();
        mask = sourceInfo.fileName();
    } else {
        messages << _MVChooseASourceTextsFolder;
    }
    destination = NameInEdit(ElFolderNameEditSplitterDest->Text());
    if (destination.isEmpty()) {
        messages << _MVChooseADestinationFolder;
    } else if (!DriveAndFolderExist(destination)) {
        // A missing destination is made with its parent folders, once OKtoCreateDir allows it. A
        // refusal and a failure to make it end alike, with the request to choose a folder.
        if (!OKtoCreateDir(destination) || !QDir().mkpath(destination))
            messages << _MVChooseADestinationFolder;
    }
    // Taken as typed, unlike the joiner's marker: spaces at its ends are part of the separator.
    // SplitterSeparatorProblem returns an empty text when it has nothing against it.
    separator = AdvEditSplitterEOT->text();
    const QString problem = SplitterSeparatorProblem(separator);
    if (!problem.isEmpty())
        messages << problem;
    if (!messages.isEmpty()) {
        ShowHelpedError(messages.join(u'\r'), 2450);
        return false;
    }
    return true;
}

void TForm1::ButtonSplitterOKClick()
{
    // Reads the page, turns the separator into a pattern, and leaves the walk to SplitFilesFound.
    // The old list is cleared after the choices are accepted, so a refused run leaves it in place.
    QString folder;
    QString mask;
    QString destination;
    QString separator;
    if (!SplitterChoices(folder, mask, destination, separator))
        return;
    LabelSplitterFolder->clear();
    ListBoxSplitter->clear();
    TSplitterSettings settings;
    settings.pattern = MakeSplitterPattern(separator);
    // A separator can pass the first check and still give a pattern with neither a start nor an
    // end, which leaves nothing to split at. The run then closes with the finished line, as a full
    // one does.
    if (settings.pattern.start.isEmpty() && settings.pattern.end.isEmpty()) {
        ShowHelpedError(_MVChooseAnEndOfTextSeparator, 2450);
        ListBoxSplitter->insertItem(0, _MVFinished);
        return;
    }
    settings.endOfText = AdvOfficeCheckBoxIsEOTSeparator->isChecked();
    settings.bracketFirst = CheckBoxSplitterBracketFirst->isChecked();
    settings.titleLines = ElSpinEditSplitterTitleLineNum->value();
    settings.maxSize = ElSpinEditSplitterMax->value();
    settings.minSize = ElSpinEditSplitterMin->value();
    settings.destination = destination;
    settings.source = folder;
    TTextSplitter splitter(settings);
    // Shows the line reached and the number of lines, such as 500/2000. Through ShowStatus it also
    // runs the pending events, so the window answers while one long file is being split.
    splitter.OnLineProgress = [this](int line, int lines) {
        ShowStatus(QLocale().toString(line) + u'/' + QLocale().toString(lines));
    };
    TBusyCursor busy;
    SplitFilesFound(splitter, folder, mask, destination);
    // Put at the top of the list, above the pieces of the last folder shown.
    ListBoxSplitter->insertItem(0, _MVFinished);
    // A piece that could not be written is said, not only listed.
    if (!splitter.Failures().isEmpty())
        FormCentredMessageDlg(this, splitter.Failures().join(u'\r'), TNoticeKind::Warning, {nbOK, nbHelp}, 2450,
                              Global_TimedOut);
}

void TForm1::SplitFilesFound(TTextSplitter &splitter, const QString &folder, const QString &mask,
                             const QString &destination)
{
    // A member for the same reason as in the joiner: AdvGlowButtonStopClick must reach it during
    // the run.
    TFileAndDirIterator &files = FileAndDirIteratorSplitter;
    files.Clear();
    files.HeadDir = folder;
    files.IncludeSubFolders = AdvOfficeCheckBoxSplitterSubFolders->isChecked();
    files.FileMask = mask;
    files.ReadZipFiles = false;
    // Pieces written under the source are not split again in the same run.
    files.SetExcludedDirs(Inside(destination, folder) ? QStringList{destination, CanonicalOrCleanPath(destination)} : QStringList());
    files.OnDirExamining = [this](const QString &dir, int, int valid, int) {
        LabelSplitterFolder->setText(QString::asprintf("%s (%d)", qPrintable(dir), valid));
    };
    files.IterateFindingFiles();
    // The folders are gone through here rather than by ProcessAllFilesFound, as the label and the
    // list are renewed for each folder.
    const QStringList dirs = files.FoundDirs();
    QStringList work;
    for (int d = 0; d < dirs.size() && !files.Stopped(); ++d) {
        const QList<TMySearchRec> inDir = files.FilesInDir(d);
        if (inDir.isEmpty())
            continue;
        // The list shows the pieces of one folder at a time. Folders without matching files are
        // passed over before this, so they do not wipe it.
        ListBoxSplitter->clear();
        // Counted from 1 for the reader: the first of five folders shows as (1/5). The folder's
        // name is put in last, so a "%1" within it is not taken for a place to fill.
        LabelSplitterFolder->setText(QStringLiteral("(%1/%2) %3").arg(d + 1).arg(dirs.size()).arg(dirs[d]));
        for (const TMySearchRec &file : inDir) {
            // The events run before the check, so a click on "Stop" that is already waiting is
            // seen before the next file is begun. The break leaves this folder, and the condition
            // of the outer loop then ends the walk.
            KeepResponding();
            if (files.Stopped())
                break;
            splitter.SplitOneFile(work, file.FullName);
            ListBoxSplitter->addItems(work);
        }
    }
}

void TForm1::AdvGlowButtonStopClick() { FileAndDirIteratorSplitter.Stop(); }

void TForm1::ElFolderNameEditSplitterSourceDialogExecute()
{
    // When the box does not name an existing folder, the last part of the path is shown as the
    // filter, so the user sees what will be split. This is for the eye: for a single file
    // SplitterChoices takes the mask from the path itself.
    const QString source = NameInEdit(ElFolderNameEditSplitterSource->Text());
    if (!source.isEmpty() && !DriveAndFolderExist(source))
        ELFilterComboSplitter->setEditText(FileNameForDisplay(QFileInfo(source).fileName()));
}

// ---------------------------------------------------------------- dates

void TForm1::AdvGlowButtonDatesTimesOKClick()
{
    const QString folder = NameInEdit(ElFolderNameEditDateTimeInput->Text());
    const QString listFile = AdvFileNameEditDatesAndTimes->Text().trimmed();
    // The list file need not exist yet, but the folder it goes into must.
    if (folder.isEmpty() || listFile.isEmpty() || !DriveAndFolderExist(folder) ||
        !DriveAndFolderExist(QFileInfo(listFile).absolutePath())) {
        FormCentredMessageDlg(this, QString(_MVFormNotFilledInRight) + u'\r' + QString(_MVSelectFolder),
                              TNoticeKind::Warning, {nbOK}, 0, Global_TimedOut);
        return;
    }
    TFileAndDirIterator &files = FileAndDirIteratorTimeDate;
    files.Clear();
    files.IncludeSubFolders = CheckBoxDatesSubFolders->isChecked();
    files.HeadDir = folder;
    files.FileMask = QStringLiteral("*.*");
    files.ReadZipFiles = false;
    DatesAndTimesFilename = listFile;
    // The mask is fixed at the start of the run, and the callback reads this member rather than
    // the edit box, so all files are dated by the same mask.
    DatesAndTimeMask = AdvEditMaskTime->text();
    DatesAndTimesStringlist.clear();
    // The list file may lie in the folder: it is not dated itself.
    const QString listCanonical = QFileInfo(listFile).absoluteFilePath();
    // A name with bytes that are not UTF-8 is dated by those bytes and listed
    // with them spelt out, as the list is a text.
    files.OnProcessingAFile = [this, &listCanonical](const QString &name, const TMySearchRec &) {
        if (QFileInfo(name).absoluteFilePath() == listCanonical)
            return;
        const QString shown = FileNameForDisplay(name);
        const TFileNameDate date = DateFromFileName(DatesAndTimeMask, name);
        // A file without a date still gets its line, with the unknown text in the date's place,
        // and its time on disk is left alone.
        if (!date.Found()) {
            DatesAndTimesStringlist.append(shown + u'\t' + QString(_MVUnknown_date_str));
            return;
        }
        DatesAndTimesStringlist.append(shown + u'\t' + YearMonthDayAsString(date.year, date.month, date.day, 6));
        // Earlier dates are listed, but the file's time is not changed. As two-digit years are of
        // the 1900s, 69 becomes 1969 and is just listed, while 70 becomes 1970 and is set, to the
        // start of that day in local time.
        if (date.year >= 1970)
            SetNamedFileModified(name, QDate(date.year, date.month, date.day).startOfDay());
    };
    // Nothing found ends the run before the list is saved, so a list file from an earlier run
    // keeps its contents.
    if (files.IterateFindingFiles() == 0) {
        NoFilesSelected();
        return;
    }
    files.ProcessAllFilesFound();
    TPossiblyDodgyTextStringlist list;
    // The last line gets its line end too. When the list file was the one file found there are no
    // lines, and the text is empty rather than a lone line end.
    list.SetText(DatesAndTimesStringlist.isEmpty() ? QString()
                                                   : DatesAndTimesStringlist.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    QString why;
    // By now the files' times have been set, and a failed save does not undo that. The message
    // gives the reason, and the list is not opened.
    if (!list.SaveToFile(listFile, TTextFileEncoding::Unicode(), &why)) {
        NotifyMessage(TNoticeKind::Error, QGuiApplication::applicationDisplayName(),
                      QStringLiteral("Failed to save ") + listFile + QStringLiteral(": ") + why);
        return;
    }
    OpenInNotepad(0, listFile, QFileInfo(listFile).absolutePath());
}

// ---------------------------------------------------------------- move

void TForm1::AdvGlowButtonMoveToSubFoldersClick()
{
    const QString folder = NameInEdit(AdvDirectoryEditMoveSubFolders->Text());
    const QString mask = AdvEditMoveSubFoldersMask->text().trimmed();
    // An incomplete page ends the run without a message. The mask was trimmed above, so one of
    // spaces alone counts as missing.
    if (folder.isEmpty() || !DriveAndFolderExist(folder) || mask.isEmpty())
        return;
    if (!OKtoMoveFilesToSubFolders(this, folder, mask))
        return;
    AdvGlowButtonMoveToSubFolders->setText(_MVMoveNow);
    // Off while the files move: the run yields, and a second one must not
    // start inside it.
    AdvGlowButtonMoveToSubFolders->setEnabled(false);
    TFileAndDirIterator &files = FileAndDirIteratorMoveSubFolders;
    files.Clear();
    files.HeadDir = folder;
    files.FileMask = QStringLiteral("*.*");
    // Sub-folders are left out, so files moved by an earlier run are not taken up again and moved
    // one level deeper.
    files.IncludeSubFolders = false;
    files.ReadZipFiles = false;
    // The files are all collected before the first is renamed, so the loop goes over a finished
    // list and not over a folder that changes under it.
    files.IterateFindingFiles();
    int32_t moved = 0;
    for (const TMySearchRec &file : files.FoundFiles()) {
        KeepResponding();
        // The sub-folder's name takes the bytes at the mask's places, those
        // that are not UTF-8 as they are, like the file's own name.
        const QString sub = SubFolderNameFromMask(mask, file.Name);
        if (sub.isEmpty())
            continue;
        const QString target = folder + u'/' + sub;
        // A file whose sub-folder cannot be had stays put and is not counted, and the run goes on
        // with the next one.
        if (!MakeNamedFolder(target))
            continue;
        // The rename never replaces a file already there.
        if (RenameNamedFile(file.FullName, target + u'/' + file.Name)) {
            // Counts the renames that succeeded, so the caption shows the files really moved so
            // far.
            ++moved;
            AdvGlowButtonMoveToSubFolders->setText(Format(_MVNMoved, {double(moved)}));
        }
    }
    // The count stays in the status bar; the button is ready for the next run.
    AdvGlowButtonMoveToSubFolders->setText(_MVMoveNow);
    // The loop above skips files with continue and never returns, so this line is reached in every
    // run that switched the button off. A return added in between would leave it off.
    AdvGlowButtonMoveToSubFolders->setEnabled(true);
    StatusBar1->showMessage(Format(_MVNMoved, {double(moved)}));
}

// ---------------------------------------------------------------- holes

void TForm1::ButtonHolesClick()
{
    // The form's own counts start at zero, so they do not show the last run's numbers if this one
    // ends at the folder check. The finder keeps its own during the run, and they are copied back
    // at the end.
    holes_deleted = 0;
    holes_skipped = 0;
    PCProgressBarHoles->setValue(0);
    ListBoxHoles->clear();
    TBusyCursor busy;
    const QString folder = NameInEdit(ElFolderNameEditHoles->Text());
    if (folder.isEmpty() || !DriveAndFolderExist(folder))
        return;
    // Made anew for each run, so an "All" answer given in one run does not carry over to the next.
    THoleFinder finder;
    finder.confirmFirst = CheckBoxHolesConfirm->isChecked();
    finder.deleteAllFound = CheckBoxHolesDeleteAll->isChecked();
    // With nobody to answer, nothing is deleted: Yes (keep) is the answer
    // of a box that no one answers, and a box that closed itself keeps the
    // file whatever it says.
    finder.Ask = [this](const QString &shown, const THoleScan &scan) {
        // The question is whether to keep the file, so Yes keeps and No deletes, the reverse of a
        // plain question about deleting. The last argument names Yes, the answer that deletes
        // nothing.
        const int answer = FormCentredMessageDlg(this, HoleQuestionText(shown, scan), TNoticeKind::Confirmation,
                                                 {nbYes, nbNo, nbYesToAll, nbNoToAll, nbCancel}, 0, Global_TimedOut,
                                                 0, false, nbYes);
        // Looked at before the answer, because a box that closed itself may still return a button,
        // and that must not count as the user's choice.
        if (Global_TimedOut)
            return THoleAnswer::Dismissed;
        switch (answer) {
        case nbYes:
        case nbOK:
            return THoleAnswer::Skip;
        case nbNo:
            return THoleAnswer::Delete;
        case nbYesToAll:
            return THoleAnswer::SkipAll;
        case nbNoToAll:
            return THoleAnswer::DeleteAll;
        // Cancel, or any other result, keeps this one file. It is not an "All" answer, so the next
        // file found is asked about again.
        default:
            return THoleAnswer::Dismissed;
        }
    };
    TFileAndDirIterator &files = FileAndDirIteratorHoles;
    files.Clear();
    files.FileMask = FileFilterWithinFilterText(ELFilterComboHoles->currentText());
    files.HeadDir = folder;
    files.ReadZipFiles = false;
    files.IncludeSubFolders = CheckBoxHolesSubFolders->isChecked();
    QStringList lines;
    // Both are locals held by reference, which holds good because ProcessAllFilesFound ends before
    // this method does. The finder adds its lines to the list kept here, not to the window.
    files.OnProcessingAFile = [&finder, &lines](const QString &name, const TMySearchRec &) { finder.HandleFile(name, lines); };
    files.OnFilesProgress = [this](int percent) {
        PCProgressBarHoles->setValue(percent);
        MyYieldProcess();
    };
    // This pass just collects the names; no file is looked through or asked about until
    // ProcessAllFilesFound below. The number found is shown first, so the user knows the size of
    // the job before the questions begin.
    const int found = files.IterateFindingFiles();
    ListBoxHoles->addItem(Format(kDiskkitProcessingNmanyFiles, {double(found)}));
    files.ProcessAllFilesFound();
    // The lines reach the window in one go after the walk, followed by the closing lines, so they
    // stay in the order in which the files were handled.
    ListBoxHoles->addItems(lines);
    // The finder sees the files one by one and is not told their total, so the number found is
    // passed in for the closing lines.
    ListBoxHoles->addItems(finder.Summary(found));
    holes_deleted = finder.holes_deleted;
    holes_skipped = finder.holes_skipped;
}
