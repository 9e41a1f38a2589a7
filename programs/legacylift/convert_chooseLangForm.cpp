/*
 * Runs the conversion window: it builds the controls, walks a folder for old files, starts the
 * conversion run and shows what the run reports. The window is the run's view, so ConvertThem
 * hands itself to run_.Run, which calls back to list files, tick them, add results, ask for a
 * language and save. A run is one blocking call started from a button's click, while Stop, closing
 * and the language answer reach it as flags set by event handlers. The "Build list" button must
 * find files before "Process list" is enabled, and the second button replays that find into
 * FilesToConvert, checks for clashes and then converts.
 */
#include "programs/legacylift/convert_chooseLangForm.h"

#include "programs/legacylift/codepage16.h"
#include "programs/legacylift/legacy_state.h"
#include "programs/legacylift/old_conversion.h"

#include "core/mvelin_minimal.h"
#include "core/mvelin_minimal_progress.h"
#include "core/tool_starter.h"
#include "core/work_derived.h"
#include "outside/file_checks.h"
#include "outside/mdef_mini.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "shell/form_controls.h"
#include "shell/multi_tool_base.h"
#include "shell/readandsaveini.h"
#include "shell/shell_services.h"
#include "shell/tool_imagelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QStyle>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

// When set, this supplies the candidate help files in place of DefaultHelpFiles. FormCreate reads
// it during construction, so a value put in after the window is built does not change that
// window's help page.
std::function<QStringList()> LegacyliftHelpFileSource;

namespace {

// The form's conversions run in the process's run, where its Stop writes.
std::atomic<int> &stopLevel() { return ProcessRunContext().panic_mode; }

// Images of the shared lists.
constexpr int kStopImage = 55;
// An index into ImageListHelpOKCancel16, whereas the stop image above indexes ImageListMain, so
// the two numbers belong to different lists.
constexpr int kOKImage = 1;
// How often the open language question lets the caller process its
// messages.
constexpr int kQuestionPollMs = 100;
// The most of the help text that is read, and how a refusal names it.
constexpr qint64 kMostHelpTextBytes = qint64(1) << 20;
// Kept in step by hand with kMostHelpTextBytes, which is 1 << 20 or 1,048,576 bytes: change one
// and the refusal text no longer matches the limit.
const char *const kMostHelpTextWritten = "1 MiB";
// The copy folder a first start offers, below the base folder.
const char *const kFirstCopyFolder = "converted";

QString S(const char *text) { return QString::fromUtf8(text); }

// Uses the default locale's digit grouping, so 1234 reads "1,234" where the comma is the
// separator.
QString Count(int n) { return QLocale().toString(n); }

// The order counts: FormCreate shows the first file that opens, and names the first one when none
// does. A program called legacylift.exe gives legacylift.txt beside it, then
// instructions/legacylift.txt; just the last suffix is dropped.
QStringList DefaultHelpFiles()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString name = program.completeBaseName() + QStringLiteral(".txt");
    return {program.dir().filePath(name), program.dir().filePath(QStringLiteral("instructions/") + name)};
}

// The hour-glass for the length of a run, put back however the run ends.
class TRunCursor {
public:
    TRunCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TRunCursor() { QApplication::restoreOverrideCursor(); }
    // Override cursors form a stack, and each destructor pops one entry. A copy would pop twice
    // for a single push and take off a cursor that something else had set.
    TRunCursor(const TRunCursor &) = delete;
    TRunCursor &operator=(const TRunCursor &) = delete;
};

// Draws each results line wrapped at the list's width: between words where
// it can, anywhere within a file name longer than the list is wide.
class TWrappedLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints in two steps: the style draws the background, selection and focus for an item whose
    // text has been emptied, then the text is drawn over it with this class's own wrapping.
    // Leaving the text in the item would draw it twice.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QString text = item.text;
        item.text.clear();
        const QStyle *style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        // The saved state keeps the pen set here from carrying over to the next item drawn with
        // the same painter.
        painter->save();
        painter->setPen(item.palette.color(item.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                : QPalette::Text));
        // The margin and flags must match those sizeHint measures with; otherwise the lines break
        // elsewhere and the row height no longer fits the text.
        painter->drawText(item.rect.adjusted(kTextMargin, 0, -kTextMargin, 0), kWrapFlags, text);
        painter->restore();
    }

    // Measures the wrapped text at the list's visible width. A viewport 300 wide leaves 294 for
    // the text after two margins of 3, and the hint is 300 wide and 2 taller than the text.
    // Without a view 200 is assumed, and a viewport narrower than the margins still gives a width
    // of 1 to wrap in.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const auto *view = qobject_cast<const QAbstractItemView *>(item.widget);
        const int width = std::max(1, (view ? view->viewport()->width() : 200) - 2 * kTextMargin);
        // The height of 1 << 20 is there only to be larger than a line of text needs, so that the
        // width alone limits the wrapping.
        const QRect bounds = item.fontMetrics.boundingRect(QRect(0, 0, width, 1 << 20), kWrapFlags, item.text);
        return {width + 2 * kTextMargin, bounds.height() + 2};
    }

private:
    static constexpr int kTextMargin = 3;
    static constexpr int kWrapFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere;
};

}  // namespace

// The controls are built before FormCreate runs, since that fills them and reads the saved
// settings into them. A hosted window leaves out the StartTool call that one running by itself
// makes.
TForm2::TForm2(QWidget *parent, bool hosted) : TTMSStylableForm(parent), hosted_(hosted)
{
    setObjectName(S("Form2"));
    setWindowTitle(S("Converting Morvelin 1, 2 or 3 data"));
    setWindowFlag(Qt::Tool, false);
    BuildControls();
    // Save goes through this function instead of calling SaveConvertedDocument directly, so the
    // way a document is saved can be exchanged without touching the run.
    SaveConverted = [](TMorvelinholder &doc, const QString &destination, QString &why) {
        return SaveConvertedDocument(doc, destination, why);
    };
    FormCreate();
}

// The settings have to be written here, while the controls still exist: Qt deletes the child
// widgets later, in the base class's destructor.
TForm2::~TForm2() { FormDestroy(); }

// The connections come last because they reach for controls on several pages and on the bottom
// panel, all of which must exist by then.
void TForm2::BuildControls()
{
    auto *main = new QVBoxLayout(this);
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    main->addWidget(PageControl1, 1);
    BuildConvertingPage();
    BuildChooseFilesPage();
    BuildHelpPage();
    BuildProgressPanel(main);
    ConnectControls();
    resize(640, 460);
}

// The check list and the language question beside it.
void TForm2::BuildConvertingPage()
{
    TabSheetConverting = Named(new QWidget(PageControl1), "TabSheetConverting");
    PageControl1->addTab(TabSheetConverting, S("Converting"));
    auto *converting = new QHBoxLayout(TabSheetConverting);
    GroupBoxFilesConverted = Named(new QGroupBox(S("Files converted"), TabSheetConverting), "GroupBoxFilesConverted");
    auto *filesLayout = new QVBoxLayout(GroupBoxFilesConverted);
    CheckListBoxFilesConverted = Named(new QListWidget(GroupBoxFilesConverted), "CheckListBoxFilesConverted");
    filesLayout->addWidget(CheckListBoxFilesConverted);
    GroupBoxResults = Named(new QGroupBox(S("Results"), TabSheetConverting), "GroupBoxResults");
    auto *resultsLayout = new QVBoxLayout(GroupBoxResults);
    ListBoxResults = Named(new QListWidget(GroupBoxResults), "ListBoxResults");
    // A line longer than the list is wide wraps, so that its reason reads
    // without scrolling sideways.
    ListBoxResults->setWordWrap(true);
    // The rows are laid out again when the list changes size, so that their heights follow the new
    // wrapping width.
    ListBoxResults->setResizeMode(QListView::Adjust);
    ListBoxResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view does not take ownership of a delegate, so the list is made its parent and deletes
    // it.
    ListBoxResults->setItemDelegate(new TWrappedLineDelegate(ListBoxResults));
    resultsLayout->addWidget(ListBoxResults);
    auto *lists = new QVBoxLayout;
    lists->addWidget(GroupBoxFilesConverted, 3);
    lists->addWidget(GroupBoxResults, 2);
    converting->addLayout(lists, 3);
    GroupBoxConfirm = Named(new QGroupBox(S("languages"), TabSheetConverting), "GroupBoxConfirm");
    auto *confirmLayout = new QVBoxLayout(GroupBoxConfirm);
    ListBoxLanguages = Named(new QListWidget(GroupBoxConfirm), "ListBoxLanguages");
    confirmLayout->addWidget(ListBoxLanguages);
    // The question takes its room from the lists beside it and never
    // widens the window.
    GroupBoxConfirm->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    converting->addWidget(GroupBoxConfirm, 1);
    GroupBoxConfirm->hide();
}

void TForm2::BuildChooseFilesPage()
{
    TabSheetChooseFiles = Named(new QWidget(PageControl1), "TabSheetChooseFiles");
    PageControl1->addTab(TabSheetChooseFiles, S("Choose Files"));
    auto *grid = new QGridLayout(TabSheetChooseFiles);
    Label4 = Named(new QLabel(S("file specifications (e.g. *.lst):"), TabSheetChooseFiles), "Label4");
    ComboBoxFileSpecs = Named(new QComboBox(TabSheetChooseFiles), "ComboBoxFileSpecs");
    ComboBoxFileSpecs->setEditable(true);
    ComboBoxFileSpecs->setInsertPolicy(QComboBox::InsertAtTop);
    // A mask is kept as typed: "*" is a mask of its own, not the start of
    // "*.lst".
    ComboBoxFileSpecs->setCompleter(nullptr);
    Label5 = Named(new QLabel(S("folder:"), TabSheetChooseFiles), "Label5");
    ElFolderNameEditChooseFilesBaseFolder =
        Named(new TFolderNameEdit(TabSheetChooseFiles), "ElFolderNameEditChooseFilesBaseFolder");
    CheckBoxSubFoldersToo = Named(new QCheckBox(S("include sub-folders"), TabSheetChooseFiles), "CheckBoxSubFoldersToo");
    CheckBoxSubFoldersToo->setChecked(true);
    ButtonFindFiles = Named(new QPushButton(S("1.Build list"), TabSheetChooseFiles), "ButtonFindFiles");
    ButtonChosenFiles = Named(new QPushButton(S("2.Process list"), TabSheetChooseFiles), "ButtonChosenFiles");
    // Stays disabled until a walk finds at least one file; ButtonFindFilesClick sets it again
    // after each walk.
    ButtonChosenFiles->setEnabled(false);
    CheckBoxCopy = Named(new QCheckBox(S("copy to"), TabSheetChooseFiles), "CheckBoxCopy");
    // A starting value, like the ticked sub-folders box: FormCreate reads the saved settings after
    // the controls are built, so a stored choice can replace it.
    CheckBoxCopy->setChecked(true);
    Label6 = Named(new QLabel(S("folder:"), TabSheetChooseFiles), "Label6");
    ElFolderNameEditCopyFolder = Named(new TFolderNameEdit(TabSheetChooseFiles), "ElFolderNameEditCopyFolder");
    grid->addWidget(Label4, 0, 0);
    grid->addWidget(ComboBoxFileSpecs, 0, 1);
    grid->addWidget(Label5, 1, 0);
    grid->addWidget(ElFolderNameEditChooseFilesBaseFolder, 1, 1);
    grid->addWidget(CheckBoxSubFoldersToo, 2, 1);
    grid->addWidget(ButtonFindFiles, 3, 0);
    grid->addWidget(ButtonChosenFiles, 3, 1);
    grid->addWidget(CheckBoxCopy, 4, 0);
    // Old word lists were coded by the lines of the language-information
    // file of the version that made them: the user may name that file.
    Label7 = Named(new QLabel(S("language file:"), TabSheetChooseFiles), "Label7");
    ElFileNameEditLangInfo = Named(new TFileNameEdit(TabSheetChooseFiles), "ElFileNameEditLangInfo");
    ElFileNameEditLangInfo->SetFilter(S("Language information (langinfo.txt)|langinfo.txt|Text files (*.txt)|*.txt|"
                                        "All files (*.*)|*.*"));
    ElFileNameEditLangInfo->LineEdit()->setPlaceholderText(S("the suite's own langinfo.txt"));
    const QString why = S("The langinfo.txt of the old version that made the files: its lines decide how old word "
                          "lists were coded. Left empty, the suite's own is read.");
    Label7->setToolTip(why);
    ElFileNameEditLangInfo->setToolTip(why);
    grid->addWidget(Label6, 5, 0);
    grid->addWidget(ElFolderNameEditCopyFolder, 5, 1);
    grid->addWidget(Label7, 6, 0);
    grid->addWidget(ElFileNameEditLangInfo, 6, 1);
    grid->setRowStretch(7, 1);
}

void TForm2::BuildHelpPage()
{
    TabSheet1 = Named(new QWidget(PageControl1), "TabSheet1");
    PageControl1->addTab(TabSheet1, S("Help"));
    auto *help = new QVBoxLayout(TabSheet1);
    Memo1 = Named(new QPlainTextEdit(TabSheet1), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    help->addWidget(Memo1);
}

void TForm2::BuildProgressPanel(QVBoxLayout *main)
{
    // The panel at the bottom with the status texts, the bar and the buttons.
    PanelProgressbar = Named(new QWidget(this), "PanelProgressbar");
    auto *panel = new QGridLayout(PanelProgressbar);
    Label1 = Named(new QLabel(PanelProgressbar), "Label1");
    Label2 = Named(new TElidedLabel(PanelProgressbar), "Label2");
    Label3 = Named(new QLabel(PanelProgressbar), "Label3");
    LabelLang = Named(new QLabel(PanelProgressbar), "LabelLang");
    // The words of the closing line and of the language question are cut at
    // the window's edge rather than widening it.
    for (QLabel *label : {Label1, LabelLang})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The closing line and the words of the language question wrap.
    Label1->setWordWrap(true);
    ProgressBar1 = Named(new QProgressBar(PanelProgressbar), "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    ButtonOK = Named(new QPushButton(S("OK"), PanelProgressbar), "ButtonOK");
    ButtonOK->hide();
    CheckBoxSameForRest = Named(new QCheckBox(S("the same for the rest of this run"), PanelProgressbar),
                                "CheckBoxSameForRest");
    CheckBoxSameForRest->hide();
    ButtonEscape = Named(new QPushButton(S("Stop"), PanelProgressbar), "ButtonEscape");
    panel->addWidget(Label1, 0, 0, 1, 4);
    panel->addWidget(LabelLang, 0, 4);
    panel->addWidget(Label2, 1, 0);
    panel->addWidget(Label3, 1, 1);
    panel->addWidget(CheckBoxSameForRest, 1, 2);
    panel->addWidget(ButtonOK, 1, 3);
    panel->addWidget(ButtonEscape, 1, 4);
    panel->addWidget(ProgressBar1, 2, 0, 1, 5);
    // The file's name and the closing line take what the buttons leave.
    panel->setColumnStretch(0, 1);
    main->addWidget(PanelProgressbar);
}

void TForm2::ConnectControls()
{
    // Escape presses Stop.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The key goes through the button's click, so it takes the same path as the mouse and does
    // nothing while the button is disabled.
    connect(escape, &QShortcut::activated, ButtonEscape, &QPushButton::click);
    connect(ButtonEscape, &QPushButton::clicked, this, [this] { ButtonEscapeClick(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonFindFiles, &QPushButton::clicked, this, [this] { ButtonFindFilesClick(); });
    connect(ButtonChosenFiles, &QPushButton::clicked, this, [this] { ButtonChosenFilesClick(); });
    connect(CheckBoxCopy, &QCheckBox::toggled, this, [this] { CheckBoxCopyClick(); });
    // Leaving the copy folder box, or Enter in it.
    connect(ElFolderNameEditCopyFolder->LineEdit(), &QLineEdit::editingFinished, this,
            [this] { LMDBrowseCopyFolderExit(); });
}

// Order matters here. Default folders go in before the saved settings are read, so that stored
// ones win, and the file masks are added afterwards, so that those already in the box are not
// repeated.
void TForm2::FormCreate()
{
    AYieldProcessProc = QtYieldProcess;
    PrepareFormControls(this);
    ButtonEscape->setIcon(ImageListMain.Icon(kStopImage));
    ButtonOK->setIcon(ImageListHelpOKCancel16.Icon(kOKImage));
    finished = false;
    Label3->clear();
    // The default handlers answer true because a false answer makes the Call methods throw
    // ELegacyliftEventFailed.
    fProcessMensagens = [] { return true; };
    fConversionEvent = [](const QString &, int32_t) { return true; };
    fDudFileEvent = [](const QString &) { return true; };
    fNonMVFileEvent = [](const QString &) { return true; };
    if (!hosted_)
        StartTool(ShellTool, QString(), false);
    // The language details the window hands the store start as the store's,
    // so that adopting a language changes its locale and name only.
    textsett_rec32 settings;
    GetTextSettings(settings);
    CurrentLang = settings.lang_details;
    // The copies of a first start go to a folder of their own, so that
    // "copy to" never lands on the old files.
    const QString folder = GetDefaultFolder(0);
    ElFolderNameEditChooseFilesBaseFolder->SetText(folder);
    ElFolderNameEditCopyFolder->SetText(QDir(folder).filePath(S(kFirstCopyFolder)));
    SetUpToolForm(this);
    // Settings that cannot be read do not keep the window from opening; the controls go on with
    // whatever values they hold at that point.
    try {
        ReadFormSettingsFromIni(this, GetIniFilename());
    } catch (const std::exception &) {
    }
    FileAndDirIterator1.AcceptHidden = false;
    FileAndDirIterator1.AcceptSystem = false;
    FileAndDirIterator1.SortByName = true;
    FileAndDirIterator1.ReadZipFiles = true;
    // FileMask and IncludeSubFolders are starting values that ButtonFindFilesClick replaces from
    // the controls before it walks. DirMask and ZipMask are not set again there.
    FileAndDirIterator1.FileMask = QStringLiteral("*.*");
    FileAndDirIterator1.DirMask = QStringLiteral("*.*");
    FileAndDirIterator1.ZipMask = QStringLiteral("*.*");
    FileAndDirIterator1.IncludeSubFolders = false;
    // A link to an old file is converted as that file; every other link
    // gets a results line saying why it was left alone.
    FileAndDirIterator1.ReportLinks = true;
    FileAndDirIterator1.OnProcessingAFile = [this](const QString &name, const TMySearchRec &rec) {
        FileAndDirIterator1FoundFile(name, rec);
    };
    // Keeps each name the walk could not use together with the reason. The pairs are handed to the
    // run, and the first one also explains a base folder that could not be walked.
    FileAndDirIterator1.OnSkipped = [this](const QString &name, const QString &why) {
        skipped_.append({name, why});
    };
    FilesToConvert.clear();

    const QStringList helpFiles = LegacyliftHelpFileSource ? LegacyliftHelpFileSource() : DefaultHelpFiles();
    bool helpRead = false;
    for (const QString &file : helpFiles) {
        QFile help(file);
        if (!help.open(QIODevice::ReadOnly))
            continue;
        helpRead = true;
        // No more than the bound is read, however big the file is or grows.
        const QByteArray text = help.read(std::min(help.size(), kMostHelpTextBytes) + 1);
        if (text.size() > kMostHelpTextBytes)
            Memo1->setPlainText(S("The help text ") + FileNameForDisplay(file) + S(" is not shown: it is over ") +
                                S(kMostHelpTextWritten) + S(", the most a help text may hold."));
        else
            Memo1->setPlainText(QString::fromUtf8(text));
        // The first file that opens settles the matter, even when it is refused for its size; the
        // later candidates are not tried.
        break;
    }
    // value(0) gives an empty name when the list of candidates is empty, where indexing the list
    // would be out of range.
    if (!helpRead)
        FailedToFind(helpFiles.value(0));

    // MaxListType is itself a kind, so the loop includes it. Kinds without an extension are passed
    // over, and kinds sharing one give a single mask.
    for (int kind = 0; kind <= MaxListType; ++kind) {
        const QString ext = DefaultExtFromListType(kind);
        if (ext.isEmpty())
            continue;
        const QString mask = u'*' + ext;
        if (ComboBoxFileSpecs->findText(mask, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            ComboBoxFileSpecs->addItem(mask);
    }
    ComboBoxFileSpecs->setCurrentIndex(0);
    for (int i = 0; i < language_count; ++i) {
        auto *item = new QListWidgetItem(language_names(uint8_t(i)), ListBoxLanguages);
        // The language number travels with the item because ButtonOKClick moves rows about. After
        // the first answer a row number no longer says which language it holds, so look languages
        // up by this value.
        item->setData(Qt::UserRole, i);
    }
    // The toggled signal comes only when the tick changes, so the call is made once here to bring
    // the copy folder's controls into line with the box.
    CheckBoxCopyClick();
    Label1->clear();
    Label2->clear();
    PageControl1->setCurrentWidget(TabSheetChooseFiles);
}

void TForm2::FormShow()
{
    LabelLang->setText(WideText(CurrentLang.language_name));
    CheckListBoxFilesConverted->clear();
    // Searches by the stored number and not by row, since answers reorder the list. When no item
    // matches, the selection stays as it was.
    for (int i = 0; i < ListBoxLanguages->count(); ++i)
        if (ListBoxLanguages->item(i)->data(Qt::UserRole).toInt() == run_.language) {
            ListBoxLanguages->setCurrentRow(i);
            break;
        }
}

void TForm2::FormDestroy()
{
    SaveFormSettingsToIni(this, GetIniFilename());
    FilesToConvert.clear();
}

void TForm2::showEvent(QShowEvent *event)
{
    TTMSStylableForm::showEvent(event);
    // Spontaneous shows come from the window system, for instance when the window is restored from
    // minimised. Going on would let FormShow empty the file list, whose rows a run in progress
    // addresses by index.
    if (event->spontaneous())
        return;
    if (!centred_) {
        centred_ = true;
        // Moves the window by the distance between the two centres, once, so that later shows keep
        // the user's placing. On a 1920 by 1040 area the centre is (959, 519); a 640 by 460 frame
        // at (100, 100) has its centre at (419, 329), so it shifts by (540, 190) to (640, 290).
        if (const QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    }
    FormShow();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    if (running_) {
        // Closing during a run acts as Stop; the window goes once the run
        // has unwound.
        escaping = true;
        closeAfterRun_ = true;
        // The run may be waiting in AskForLanguage, which looks at escaping only before its loop
        // starts, so the loop has to be ended as well or the run would go on waiting.
        if (question_)
            question_->quit();
        event->ignore();
        return;
    }
    TTMSStylableForm::closeEvent(event);
}

// ------------------------------------------------------------------ events

void TForm2::SetTellConversion(TNoSenderConversionEvent e) { fConversionEvent = std::move(e); }
// An empty function is accepted here and in the other setters: the Call methods skip it and carry
// on as if it had answered true.
void TForm2::SetTellDudFile(TNoSenderDudFileEvent e) { fDudFileEvent = std::move(e); }
void TForm2::SetTellNonMVFile(TNoSenderNonMVFileEvent e) { fNonMVFileEvent = std::move(e); }
void TForm2::SetProcessMensagens(TNoSenderProcessMensagensEvent e) { fProcessMensagens = std::move(e); }

void TForm2::CallTellConversion(const QString &name, int32_t success)
{
    if (fConversionEvent && !fConversionEvent(name, success))
        throw ELegacyliftEventFailed("TellConversion");
}

void TForm2::CallTellDudFile(const QString &name)
{
    if (fDudFileEvent && !fDudFileEvent(name))
        throw ELegacyliftEventFailed("TellDudFile");
}

void TForm2::CallTellNonMVFile(const QString &name)
{
    if (fNonMVFileEvent && !fNonMVFileEvent(name))
        throw ELegacyliftEventFailed("TellNonMVFile");
}

void TForm2::CallProcessMensagens()
{
    if (fProcessMensagens && !fProcessMensagens())
        throw ELegacyliftEventFailed("ProcessMensagens");
}

// ---------------------------------------------------------------- buttons

void TForm2::ButtonFindFilesClick()
{
    // Clicks can still arrive while a run waits in the question's event loop. The run holds
    // references to FilesToConvert, skipped_ and zipMembers_, so clearing them now would pull the
    // data from under it.
    if (running_)
        return;
    // The mask in use joins the top of the box's list, so that it is kept.
    const QString mask = ComboBoxFileSpecs->currentText().trimmed();
    if (!mask.isEmpty()) {
        // Three cases: a mask not in the list (-1) is inserted at the top, one found lower down,
        // say at 3, is removed and put back at the top, and one already at 0 is merely selected.
        // The comparison minds case, so "*.LST" and "*.lst" are separate entries.
        const int at = ComboBoxFileSpecs->findText(mask, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (at != 0) {
            if (at > 0)
                ComboBoxFileSpecs->removeItem(at);
            ComboBoxFileSpecs->insertItem(0, mask);
        }
        ComboBoxFileSpecs->setCurrentIndex(0);
    }
    // Results of the previous walk are dropped first, since the callbacks append to these lists.
    FileAndDirIterator1.Clear();
    skipped_.clear();
    FilesToConvert.clear();
    zipMembers_.clear();
    FileAndDirIterator1.FileMask = mask.isEmpty() ? QStringLiteral("*.*") : mask;
    FileAndDirIterator1.HeadDir = ElFolderNameEditChooseFilesBaseFolder->Text();
    FileAndDirIterator1.IncludeSubFolders = CheckBoxSubFoldersToo->isChecked();
    const int found = FileAndDirIterator1.IterateFindingFiles();
    // A base folder that cannot be walked says why nothing was found.
    const QString head = FileAndDirIterator1.FoundDirs().isEmpty() && !skipped_.isEmpty() ? skipped_.front().second
                                                                                           : QString();
    // Reads for example "1,234 found", or "0 found: " followed by the folder and the reason when
    // no folder could be walked.
    Label1->setText(QLocale().toString(found) + QStringLiteral(" found") +
                    (head.isEmpty() ? QString() : S(": ") + FileNameForDisplay(skipped_.front().first) + S(": ") + head));
    ButtonChosenFiles->setEnabled(found > 0);
}

void TForm2::FileAndDirIterator1FoundFile(const QString &filename, const TMySearchRec &rec)
{
    FilesToConvert << filename;
    // A positive entry number marks a file inside a zip archive. The names are kept apart because
    // FilesToConvert holds names alone and the run needs to know which of them are archive
    // members.
    if (rec.ZipEntry > 0)
        zipMembers_.insert(filename);
}

void TForm2::ButtonChosenFilesClick()
{
    if (running_)
        return;
    const QString base = ElFolderNameEditChooseFilesBaseFolder->Text().trimmed();
    const QString copy = ElFolderNameEditCopyFolder->Text().trimmed();
    if (base.isEmpty()) {
        NotifyMessage(TNoticeKind::Warning, windowTitle(), S("Choose the folder to search first."));
        return;
    }
    // A relative name would be resolved against the process's current folder, so where the copies
    // went would depend on how the program was started.
    if (CheckBoxCopy->isChecked() && (copy.isEmpty() || QDir::isRelativePath(copy))) {
        NotifyMessage(TNoticeKind::Warning, windowTitle(),
                      S("\"copy to\" needs a whole folder name, beginning at the top of the disk."));
        return;
    }
    // ConvertThem empties the list after a run, so it is rebuilt from the walker's finds and the
    // button can be pressed again without a new walk. The reasons in skipped_ are not cleared
    // here, as they belong to that walk.
    FilesToConvert.clear();
    zipMembers_.clear();
    FileAndDirIterator1.ProcessAllFilesFound();
    QString copied;
    // Checked over the whole list before anything is converted, so a refusal leaves no
    // half-finished run. CopyClash returns the old file that would be overwritten and sets copied
    // to the file whose copy would do it; equal names mean a file would land on itself.
    const QString clash = TConversionRun::CopyClash(FilesToConvert, Folders(), copied);
    if (!clash.isEmpty()) {
        const QString what = copied == clash ? S("\"copy to\" would write the converted file over the old file ") +
                                                   FileNameForDisplay(clash) + S(" itself.")
                                             : S("\"copy to\" would write the converted form of ") +
                                                   FileNameForDisplay(copied) + S(" onto the old file ") +
                                                   FileNameForDisplay(clash) + u'.';
        NotifyMessage(TNoticeKind::Warning, windowTitle(),
                      what + S(" Nothing was converted: choose a copy folder apart from the old files."));
        FilesToConvert.clear();
        return;
    }
    PageControl1->setCurrentWidget(TabSheetConverting);
    ConvertThem();
}

void TForm2::ButtonEscapeClick()
{
    // The flag is enough while the run is working, as StopWanted reads it before the next file. A
    // press when no run is going has no lasting effect, since ConvertThem resets the flag.
    escaping = true;
    if (question_)
        question_->quit();
    // finished is false before the first run and during a run, so this takes effect once a run is
    // over: the same button then ends the program instead of stopping a run.
    if (finished && TerminateApplicationProc)
        TerminateApplicationProc();
}

void TForm2::CheckBoxCopyClick()
{
    const bool on = CheckBoxCopy->isChecked();
    ElFolderNameEditCopyFolder->setEnabled(on);
    Label6->setEnabled(on);
}

// Takes no part in a run: it offers to make the folder as soon as the box is left. A refusal keeps
// the text as typed, and the run itself makes missing folders when it saves.
void TForm2::LMDBrowseCopyFolderExit()
{
    const QString folder = ElFolderNameEditCopyFolder->Text().trimmed();
    if (folder.isEmpty() || DriveAndFolderExist(folder))
        return;
    if (OKtoCreateDir(folder))
        MakeNamedFolder(folder);
}

// -------------------------------------------------------------------- run

TConversionFolders TForm2::Folders() const
{
    // Read afresh from the controls at each call, once for the clash check and once for the run
    // itself.
    TConversionFolders folders;
    folders.copyTo = CheckBoxCopy->isChecked();
    folders.baseFolder = ElFolderNameEditChooseFilesBaseFolder->Text();
    folders.copyFolder = ElFolderNameEditCopyFolder->Text();
    return folders;
}

void TForm2::ConvertThem()
{
    // Set before anything else, as closeEvent and the buttons go by it. The stop flags must be
    // reset before Run, or a Stop left over from the previous run would end this one before its
    // first file.
    running_ = true;
    finished = false;
    escaping = false;
    stopLevel() = StopLevelGoOn;
    closeAfterRun_ = false;
    stopSent_ = false;
    // Must be in place before Run, because the old word lists are decoded by the language file in
    // force when they are loaded; empty means the suite's own.
    LegacyState().langinfo_named = ElFileNameEditLangInfo->Text().trimmed();
    TRunCursor cursor;
    run_.Run(FilesToConvert, skipped_, zipMembers_, Folders(), *this);
    FilesToConvert.clear();
    LabelLang->clear();
    Label2->clear();
    Label3->clear();
    finished = true;
    running_ = false;
    // The close is posted, not called, so that this call and the click that started it return
    // first. running_ is already false by then, so closeEvent lets the window go.
    if (closeAfterRun_)
        QTimer::singleShot(0, this, [this] { close(); });
}

void TForm2::RunStarting()
{
    Label1->clear();
    Label2->clear();
    Label3->clear();
    // Has to be emptied because the run numbers its files from 0 and uses that number as the row
    // in this list.
    CheckListBoxFilesConverted->clear();
    ListBoxResults->clear();
    CheckBoxSameForRest->setChecked(false);
    // The range is 0 to 1 because a bar from 0 to 0 shows a busy animation. ConversionStarting
    // keeps at least 1 for the same reason when no file was listed.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
}

void TForm2::ShowChecking(int number, int count)
{
    Label3->setText(S("checking ") + Count(number) + S(" of ") + Count(count));
}

void TForm2::ListFile(const QString &name)
{
    // Shown as the system spells it, its bytes kept for opening it.
    auto *item = new QListWidgetItem(FileNameForDisplay(name), CheckListBoxFilesConverted);
    item->setData(Qt::UserRole, name);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a tick box only once a check state has been set, so the unticked state is given
    // explicitly.
    item->setCheckState(Qt::Unchecked);
}

void TForm2::ConversionStarting(int listed) { ProgressBar1->setRange(0, std::max(listed, 1)); }

void TForm2::ShowConverting(int index, int listed)
{
    QListWidgetItem *item = CheckListBoxFilesConverted->item(index);
    Label2->setText(item->text());
    // The index counts from 0, so the first of 12 files shows "1 of 12".
    Label3->setText(Count(index + 1) + S(" of ") + Count(listed));
    CheckListBoxFilesConverted->setCurrentItem(item);
}

void TForm2::ShowLoaded(int index, bool loaded)
{
    // The tick says that the file loaded, not that it was saved; a finished conversion shows by
    // the language that ShowConverted adds to the name.
    CheckListBoxFilesConverted->item(index)->setCheckState(loaded ? Qt::Checked : Qt::Unchecked);
}

void TForm2::ShowAlreadyCurrent(int index)
{
    QListWidgetItem *item = CheckListBoxFilesConverted->item(index);
    // Only the shown text grows; the real file name stays untouched in the item's user data.
    item->setText(item->text() + S(" (new format)"));
}

void TForm2::ShowConverted(int index)
{
    QListWidgetItem *item = CheckListBoxFilesConverted->item(index);
    item->setText(item->text() + S(" (") + CurrentLanguageName() + u')');
}

void TForm2::ShowFilesDone(int done) { ProgressBar1->setValue(done); }

void TForm2::AddResult(const QString &name, const QString &text)
{
    ListBoxResults->addItem(name.isEmpty() ? text : FileNameForDisplay(name) + S(": ") + text);
    ListBoxResults->scrollToBottom();
}

void TForm2::ShowOutcome(const QString &text) { Label1->setText(text); }

bool TForm2::StopWanted()
{
    // A stop the shell or a calling program sent counts as Stop.
    if (stopLevel() > StopLevelGoOn && !escaping) {
        // A sent stop is latched into escaping, and stopSent_ records that it came from elsewhere.
        // If the user pressed Stop first, this branch is not entered and the stop still counts as
        // the user's.
        escaping = true;
        stopSent_ = true;
    }
    return escaping;
}

// Reports the flag as it stands, without looking at the stop level, so a stop sent since the last
// StopWanted does not show here yet.
bool TForm2::Stopped() const { return escaping; }

bool TForm2::Save(TMorvelinholder &doc, const QString &destination, QString &Why)
{
    return SaveConverted(doc, destination, Why);
}

void TForm2::AdoptLanguage(uint32_t LocaleIdentifier) { AdoptOldLanguage(LocaleIdentifier); }
void TForm2::ProcessMessages() { CallProcessMensagens(); }
void TForm2::TellConversion(const QString &name, int32_t success) { CallTellConversion(name, success); }
void TForm2::TellDudFile(const QString &name) { CallTellDudFile(name); }
void TForm2::TellNonMVFile(const QString &name) { CallTellNonMVFile(name); }

// ------------------------------------------------------- language question

bool TForm2::AskForLanguage(const QString &FileName)
{
    // The run stays on the stack while a nested event loop keeps the window live. OK, Stop,
    // closing the window, or a failing message handler ends that loop.
    GroupBoxConfirm->show();
    // The file's own language comes first to hand.
    ListBoxLanguages->setCurrentRow(0);
    // Row 0 stays selected when the file's language is not in the list, so there is a default for
    // OK to take.
    for (int i = 0; i < ListBoxLanguages->count(); ++i)
        if (ListBoxLanguages->item(i)->data(Qt::UserRole).toInt() == run_.language) {
            ListBoxLanguages->setCurrentRow(i);
            break;
        }
    // Pushed on top of the run's hour-glass, so it needs its own restore before this method
    // returns or throws; the hour-glass then shows again.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    FitQuestion(QFileInfo(FileNameForDisplay(FileName)).fileName());
    Label1->setText(QStringLiteral("words: ") + run_.top_10.trimmed());
    ButtonOK->show();
    CheckBoxSameForRest->show();
    ButtonOK->setFocus();
    OKpressed = false;
    QEventLoop loop;
    // Points to a local object. It must be set back to null before leaving, because the Stop, OK
    // and close handlers call quit through it whenever it is not null.
    question_ = &loop;
    QTimer poll;
    bool handlerFailed = false;
    QString failedHandler;
    // An exception must not travel through Qt's event loop, so the failure is noted, the loop
    // ended, and the error raised again once the controls are put back.
    connect(&poll, &QTimer::timeout, &loop, [&] {
        try {
            CallProcessMensagens();
        } catch (const ELegacyliftEventFailed &e) {
            handlerFailed = true;
            failedHandler = QString::fromLatin1(e.what());
            loop.quit();
        }
    });
    poll.start(kQuestionPollMs);
    // Calling quit on a loop that has not started has no effect, so a Stop made earlier must be
    // tested here or the question would wait for a second one.
    if (!escaping && !OKpressed)
        loop.exec();
    // Copied first, because OKpressed is set to true below however the loop ended.
    const bool answered = OKpressed;
    question_ = nullptr;
    OKpressed = true;
    QApplication::restoreOverrideCursor();
    GroupBoxConfirm->hide();
    ButtonOK->hide();
    CheckBoxSameForRest->hide();
    if (handlerFailed)
        throw ELegacyliftEventFailed(failedHandler.toStdString());
    // Ending the question by Stop gives false even with the box ticked, so no language is
    // remembered that the user did not confirm.
    return answered && CheckBoxSameForRest->isChecked();
}

void TForm2::FitQuestion(const QString &name)
{
    // The question takes the room its title and its longest language name
    // need, up to two fifths of the window; a name too long for that is cut
    // in its middle, so that ": language?" still shows, and shown whole as
    // the box's tip.
    const QString ask = S(": language?");
    const QFontMetrics metrics(GroupBoxConfirm->font());
    const int margins = 2 * GroupBoxConfirm->style()->pixelMetric(QStyle::PM_LayoutLeftMargin) + 16;
    int names = 0;
    for (int i = 0; i < ListBoxLanguages->count(); ++i)
        names = std::max(names, metrics.horizontalAdvance(ListBoxLanguages->item(i)->text()));
    // The width the list needs to show its longest name whole, with room for a scroll bar, the
    // frame and the box's margins.
    names += ListBoxLanguages->verticalScrollBar()->sizeHint().width() + 2 * ListBoxLanguages->frameWidth() + margins;
    // In a window 640 wide two fifths is 256. If the names need 180, the box may grow to 256 for a
    // long title; if they need 300, the limit is 300, so language names are not cut for the
    // title's sake.
    const int most = std::max(names, width() * 2 / 5);
    QString title = name + ask;
    if (metrics.horizontalAdvance(title) + margins > most)
        title = metrics.elidedText(name, Qt::ElideMiddle, most - margins - metrics.horizontalAdvance(ask)) + ask;
    GroupBoxConfirm->setTitle(title);
    GroupBoxConfirm->setToolTip(name + ask);
    // The box's horizontal size policy is Ignored, so its own size hint does not count and this
    // minimum is what reserves the room.
    GroupBoxConfirm->setMinimumWidth(std::min(most, std::max(names, metrics.horizontalAdvance(title) + margins)));
}

void TForm2::ButtonOKClick()
{
    OKpressed = true;
    // Without a selection the first row is taken; with an empty list the language the run already
    // holds is kept.
    if (!ListBoxLanguages->currentItem() && ListBoxLanguages->count() > 0)
        ListBoxLanguages->setCurrentRow(0);
    if (QListWidgetItem *item = ListBoxLanguages->currentItem()) {
        run_.language = uint8_t(item->data(Qt::UserRole).toInt());
        const int row = ListBoxLanguages->row(item);
        // The chosen language moves to the top so that it is near at hand for the next question: a
        // pick in row 4 goes to row 0 and the former rows 0 to 3 move down one. takeItem hands the
        // item over to the caller, so it must be inserted again.
        if (row > 0) {
            ListBoxLanguages->takeItem(row);
            ListBoxLanguages->insertItem(0, item);
            ListBoxLanguages->setCurrentItem(item);
        }
    }
    // Done before the loop is ended, so that the run already has the new language in force when
    // AskForLanguage returns to it.
    run_.TakeLanguage(run_.language);
    if (question_)
        question_->quit();
    QCoreApplication::processEvents();
}

void TForm2::AdoptOldLanguage(uint32_t)
{
    // The locale passed in is not used: the details come from run_.language, which must therefore
    // be set before this call. The present CurrentLang serves as the base, so settings other than
    // the locale and name carry over.
    CurrentLang = LanguageDetailsOf(run_.language, CurrentLang);
    StoreLanguageDetails(CurrentLang);
    LabelLang->setText(WideText(CurrentLang.language_name));
}
