#include "programs/glyphcensus/glyphcensus.h"
#include "outside/my_types.h"

#include "core/chosenfilesbase_private.h"
#include "core/mvelin_minimal.h"
#include "core/mvelin_minimal_progress.h"
#include "core/tool_starter.h"
#include "outside/file_checks.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef_mini.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/rtl_exceptions.h"
#include "outside/suite_mutex.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "shell/form_controls.h"
#include "shell/multi_tool_base.h"
#include "shell/readandsaveini.h"
#include "shell/shell_services.h"
#include "shell/suite_gui_startup.h"
#include "shell/tool_data_module.h"
#include "shell/tool_imagelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRawFont>
#include <QResizeEvent>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include <exception>

namespace {

// A text bigger than this (1 GiB) is not analysed.
constexpr qint64 kMaxTextBytes = qint64(1) << 30;

// The panels of the characters page's status bar.
constexpr int kThisPercentPanel = 0;
constexpr int kOverallPercentPanel = 1;
constexpr int kFolderPanel = 3;
constexpr int kStatusPanels = 4;
// What the results label says when there was nothing to count.
const QString kNoFilesFound = QStringLiteral("No texts were found: no file in %s matches %s");

// How a run that analysed none of the files it found names each reason:
// for one file, then for several.
struct TNotAnalysedWording {
    const char *one;
    const char *several;
};
constexpr TNotAnalysedWording kNotAnalysedWording[] = {
    {"is not a text", "are not texts"},
    {"is empty", "are empty"},
    {"is over 1 GiB", "are over 1 GiB"},
    {"cannot be read", "cannot be read"},
    {"is a member of a zip archive that cannot be read (damaged or locked)",
     "are members of zip archives that cannot be read (damaged or locked)"},
    {"was gone when it was to be read", "were gone when they were to be read"},
    {"is not a regular file", "are not regular files"},
};
// Files the run never came to.
constexpr TNotAnalysedWording kNotReachedWording = {"was not read: the run was stopped",
                                                     "were not read: the run was stopped"};

// The n-gram grid's columns.
constexpr int kGramNumberColumn = 0;
constexpr int kGramTextColumn = 1;
constexpr int kGramPositionColumn = 4;
// The characters grid's columns up to the first letter position.
constexpr int kCharNameColumn = 1;
constexpr int kCharKindColumn = 2;
constexpr int kCharFirstPositionColumn = 5;
// Room a cell's text needs beside itself: 2 pixels either side and a
// little air before the next column.
constexpr int kCellPadding = 10;
// Of a long list, the first this many rows are measured for the widths.
constexpr int kMeasuredRows = 50000;

void TellNotAText(const QString &name)
{
    NotifyMessage(TNoticeKind::Warning, QGuiApplication::applicationDisplayName(),
                  name + QStringLiteral(" is not a text"));
}

// A text over kMaxTextBytes.
void TellOverTheCap(const QString &name)
{
    NotifyMessage(TNoticeKind::Warning, QGuiApplication::applicationDisplayName(),
                  name + QStringLiteral(" not analysed: over 1 GiB"));
}

}  // namespace

// Asks the list for every cell; stores none.
class TGlyphGridModel : public QAbstractTableModel {
public:
    TGlyphGridModel(TFormGlyphcensus *form, bool grams) : QAbstractTableModel(form), form_(form), grams_(grams) {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid() || form_->Running())
            return 0;
        return grams_ ? form_->CharGramList.Count() : form_->CharDataList.Count();
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : (grams_ ? 5 : 13);
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        const QStringList h = grams_ ? form_->CharGramHeadings() : form_->CharacterHeadings();
        return section < h.size() ? QVariant(h[section]) : QVariant();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const TGlyphCellLook look = form_->CellLook(grams_, index.row(), index.column());
        switch (role) {
        case Qt::DisplayRole: return look.text;
        case Qt::TextAlignmentRole: return int(look.alignment);
        case Qt::ForegroundRole: return look.fore;
        case Qt::BackgroundRole: return look.back;
        case Qt::FontRole:
            if (look.bold) {
                QFont f = grams_ ? form_->AdvStringGridCharGrams->font() : form_->AdvStringGridCharacters->font();
                f.setBold(true);
                return f;
            }
            return {};
        default: return {};
        }
    }
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TFormGlyphcensus *form_;
    bool grams_;
};

// Paints a cell as the grid's look says: its background over the whole cell,
// its text in a rectangle narrowed by 2 pixels on either side.
class TGlyphGridDelegate : public QStyledItemDelegate {
public:
    TGlyphGridDelegate(TFormGlyphcensus *form, bool grams) : QStyledItemDelegate(form), form_(form), grams_(grams) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (form_->Running() || index.row() >= index.model()->rowCount())
            return;
        const TGlyphCellLook look = form_->CellLook(grams_, index.row(), index.column());
        painter->save();
        painter->fillRect(option.rect, look.back);
        QFont font = option.font;
        font.setBold(look.bold);
        painter->setFont(font);
        painter->setPen(look.fore);
        const QRect textRect = option.rect.adjusted(2, 0, -2, 0);
        const QString text = QFontMetrics(font).elidedText(look.text, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, int(look.alignment), text);
        painter->restore();
    }

private:
    TFormGlyphcensus *form_;
    bool grams_;
};

std::function<bool(const QString &text)> ClipboardAttemptProc;

namespace {

bool ApplicationClipboardAttempt(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return clipboard->text() == text;
}

}  // namespace

bool StartShellWhenSuiteMutexAbsent()
{
    if (SuiteMutexExists())
        return false;
    StartTool(ShellTool, QString(), false);
    return true;
}

bool SetClipboardText(const QString &text)
{
    const int waits[] = {100, 200};
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (ClipboardAttemptProc ? ClipboardAttemptProc(text) : ApplicationClipboardAttempt(text))
            return true;
        if (attempt < 2)
            QThread::msleep(waits[attempt]);
    }
    throw Exception(QStringLiteral("Cannot set clipboard"));
}

TFormGlyphcensus::TFormGlyphcensus(QWidget *parent) : TTMSStylableForm(parent)
{
    setObjectName(QStringLiteral("FormGlyphcensus"));
    setWindowTitle(QStringLiteral("Glyphcensus"));
    resize(960, 640);
    auto *main = new QVBoxLayout(this);
    BuildTopPanel(main);
    BuildProgressRow(main);
    BuildPages(main);
    BuildGrids();
    ConnectControls();
    FormCreate();
}

void TFormGlyphcensus::BuildTopPanel(QVBoxLayout *main)
{
    PanelTop = Named(new QWidget(this), "PanelTop");
    auto *top = new QGridLayout(PanelTop);
    top->setContentsMargins(0, 0, 0, 0);
    Label1 = Named(new QLabel(QStringLiteral("file(s)"), PanelTop), "Label1");
    ElFolderNameEdit1 = Named(new TFolderNameEdit(PanelTop), "ElFolderNameEdit1");
    ElComboBoxFileSpecs = Named(new QComboBox(PanelTop), "ElComboBoxFileSpecs");
    ElComboBoxFileSpecs->setEditable(true);
    ElComboBoxFileSpecs->addItems({QStringLiteral("*.txt"), QStringLiteral("*.xml"), QStringLiteral("*.htm"),
                                   QStringLiteral("*.*")});
    ElComboBoxFileSpecs->setCurrentIndex(0);
    CheckBoxZips = Named(new QCheckBox(QStringLiteral(".zip files too"), PanelTop), "CheckBoxZips");
    CheckBoxZips->setChecked(true);
    CheckBoxFolders = Named(new QCheckBox(QStringLiteral("sub-folders too"), PanelTop), "CheckBoxFolders");
    ButtonAnalyse = Named(new QPushButton(QStringLiteral("Analyse"), PanelTop), "ButtonAnalyse");
    ButtonStop = Named(new QPushButton(QStringLiteral("Stop"), PanelTop), "ButtonStop");
    ElPopupButtonCopy = Named(new QPushButton(QStringLiteral("Copy"), PanelTop), "ElPopupButtonCopy");
    ButtonHelp = Named(new QPushButton(QStringLiteral("Help"), PanelTop), "ButtonHelp");
    top->addWidget(Label1, 0, 0);
    top->addWidget(ElFolderNameEdit1, 0, 1, 1, 3);
    top->addWidget(ElComboBoxFileSpecs, 0, 4);
    top->addWidget(CheckBoxZips, 1, 1);
    top->addWidget(CheckBoxFolders, 1, 2);
    top->addWidget(ButtonAnalyse, 1, 3);
    top->addWidget(ButtonStop, 1, 4);
    top->addWidget(ElPopupButtonCopy, 1, 5);
    top->addWidget(ButtonHelp, 0, 5);
    main->addWidget(PanelTop);
}

void TFormGlyphcensus::BuildProgressRow(QVBoxLayout *main)
{
    auto *labels = new QHBoxLayout;
    LabelResults = Named(new TElidedLabel(this), "LabelResults");
    LabelFileInfo = Named(new QLabel(this), "LabelFileInfo");
    LabelTotalCharacters = Named(new QLabel(QStringLiteral("Total"), this), "LabelTotalCharacters");
    PCProgressBar1 = Named(new QProgressBar(this), "PCProgressBar1");
    for (QWidget *w : {static_cast<QWidget *>(LabelResults), static_cast<QWidget *>(LabelFileInfo),
                       static_cast<QWidget *>(LabelTotalCharacters), static_cast<QWidget *>(PCProgressBar1)})
        labels->addWidget(w);
    main->addLayout(labels);
}

void TFormGlyphcensus::BuildPages(QVBoxLayout *main)
{
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    main->addWidget(PageControl1, 1);
    TabSheetCharacters = Named(new QWidget, "TabSheetCharacters");
    AdvOfficePageCharGrams = Named(new QWidget, "AdvOfficePageCharGrams");
    TabSheetSettings = Named(new QWidget, "TabSheetSettings");
    TabSheetHelp = Named(new QWidget, "TabSheetHelp");
    PageControl1->addTab(TabSheetCharacters, QStringLiteral("Characters"));
    PageControl1->addTab(AdvOfficePageCharGrams, QStringLiteral("CharGrams"));
    PageControl1->addTab(TabSheetSettings, QStringLiteral("Settings"));
    PageControl1->addTab(TabSheetHelp, QStringLiteral("Source Text"));
    BuildCharactersPage();
    BuildCharGramsPage();
    BuildSettingsPage();
    BuildSourceTextPage();
}

void TFormGlyphcensus::BuildCharactersPage()
{
    auto *chars = new QVBoxLayout(TabSheetCharacters);
    AdvStringGridCharacters = Named(new QTableView(TabSheetCharacters), "AdvStringGridCharacters");
    StatusBar1 = Named(new QStatusBar(TabSheetCharacters), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    statusPanels_ = std::make_unique<TQtStatusPanelBar>(StatusBar1, kStatusPanels);
    chars->addWidget(AdvStringGridCharacters);
    chars->addWidget(StatusBar1);
}

void TFormGlyphcensus::BuildCharGramsPage()
{
    auto *grams = new QVBoxLayout(AdvOfficePageCharGrams);
    AdvStringGridCharGrams = Named(new QTableView(AdvOfficePageCharGrams), "AdvStringGridCharGrams");
    auto *gramRow = new QHBoxLayout;
    AdvSpinEditCharGramLength = Named(new QSpinBox(AdvOfficePageCharGrams), "AdvSpinEditCharGramLength");
    AdvSpinEditCharGramLength->setRange(2, 1000);
    AdvSpinEditCharGramLength->setValue(3);
    gramRow->addWidget(new QLabel(QStringLiteral("CharGram size (>1) "), AdvOfficePageCharGrams));
    gramRow->addWidget(AdvSpinEditCharGramLength);
    gramRow->addStretch();
    grams->addLayout(gramRow);
    grams->addWidget(AdvStringGridCharGrams);
}

void TFormGlyphcensus::BuildSettingsPage()
{
    auto *settings = new QFormLayout(TabSheetSettings);
    ElFontComboBox1 = Named(new QFontComboBox(TabSheetSettings), "ElFontComboBox1");
    ElSpinEditFontSize = Named(new QSpinBox(TabSheetSettings), "ElSpinEditFontSize");
    ElSpinEditFontSize->setRange(8, 40);
    ElSpinEditFontSize->setValue(10);
    ElEditHeaderToCut = Named(new QLineEdit(TabSheetSettings), "ElEditHeaderToCut");
    ElCheckBoxCopyCharactersOnly =
        Named(new QCheckBox(QStringLiteral("copy letter characters only"), TabSheetSettings), "ElCheckBoxCopyCharactersOnly");
    AdvOfficeCheckBoxCaseINsensitive = Named(new QCheckBox(QStringLiteral("merge lower and UPPER case"), TabSheetSettings),
                                             "AdvOfficeCheckBoxCaseINsensitive");
    AdvOfficeCheckBoxIncludeSpacesInCharGrams = Named(
        new QCheckBox(QStringLiteral("include spaces in chargrams"), TabSheetSettings), "AdvOfficeCheckBoxIncludeSpacesInCharGrams");
    settings->addRow(ElFontComboBox1, ElSpinEditFontSize);
    settings->addRow(new QLabel(QStringLiteral("header to cut"), TabSheetSettings), ElEditHeaderToCut);
    settings->addRow(ElCheckBoxCopyCharactersOnly);
    settings->addRow(AdvOfficeCheckBoxCaseINsensitive);
    settings->addRow(AdvOfficeCheckBoxIncludeSpacesInCharGrams);
}

void TFormGlyphcensus::BuildSourceTextPage()
{
    auto *help = new QVBoxLayout(TabSheetHelp);
    Memo = Named(new QPlainTextEdit(TabSheetHelp), "Memo");
    Memo->setReadOnly(true);
    help->addWidget(Memo);
}

void TFormGlyphcensus::BuildGrids()
{
    charModel_ = new TGlyphGridModel(this, false);
    gramModel_ = new TGlyphGridModel(this, true);
    AdvStringGridCharacters->setModel(charModel_);
    AdvStringGridCharGrams->setModel(gramModel_);
    AdvStringGridCharacters->setItemDelegate(new TGlyphGridDelegate(this, false));
    AdvStringGridCharGrams->setItemDelegate(new TGlyphGridDelegate(this, true));
    for (QTableView *grid : {AdvStringGridCharacters, AdvStringGridCharGrams}) {
        grid->verticalHeader()->hide();
        grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->horizontalHeader()->setTextElideMode(Qt::ElideRight);
        grid->horizontalHeader()->setSectionsClickable(true);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}

void TFormGlyphcensus::ConnectControls()
{
    FileAndDirIterator1.OnProcessingAFile = [this](const QString &name, const TMySearchRec &rec) {
        FileAndDirIterator1FoundFile(name, rec);
    };
    FileAndDirIterator1.OnFoundDir = [this](const QString &folder) {
        statusPanels_->SetPanelText(kFolderPanel, FileNameForDisplay(folder));
    };

    connect(ButtonAnalyse, &QPushButton::clicked, this, [this] { ButtonAnalyseClick(); });
    connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(); });
    connect(ElPopupButtonCopy, &QPushButton::clicked, this, [this] { ElPopupButtonCopyClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() == TabSheetHelp)
            ShowSourceText();
    });
    connect(ElFontComboBox1, &QFontComboBox::currentFontChanged, this, [this] { FontComboBoxChange(); });
    connect(ElSpinEditFontSize, &QSpinBox::valueChanged, this, [this] { FontComboBoxChange(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { FormResize(); });
    connect(AdvStringGridCharacters->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { AdvStringGridCharactersClickCell(c); });
    connect(AdvStringGridCharGrams->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { AdvStringGridCharGramsFixedCellClick(c); });
}

void TFormGlyphcensus::FormCreate()
{
    ButtonAnalyse->setIcon(ImageListMain.Icon(23));
    ButtonStop->setIcon(ImageListMain.Icon(55));
    ElPopupButtonCopy->setIcon(ImageListMain.Icon(137));
    ButtonHelp->setIcon(ImageListHelpOKCancel16.Icon(0));
    SetHelpContext(PanelTop, kGlyphcensusHelpContext);
    SetHelpContext(PageControl1, kGlyphcensusHelpContext);
    // F1 opens the program's help topic from anywhere in the window.
    InstallHelpKey(this, kGlyphcensusHelpContext);
    if (DataModuleMorvelin)
        DataModuleMorvelin->SetContextMenuHelp(this, DataModuleMorvelin->PopupActionBar1());
    // A command from the shell or a calling program is decoded and answered
    // with 0; this program acts on none of them.
    SetUpToolForm(this, [](uint32_t msg, qintptr wParam, qintptr lParam) -> qintptr {
        if (msg == 1025) {
            int32_t command = 0;
            MessageFromCallingProgram(msg, wParam, lParam, command);
        }
        return 0;
    });
    PrepareFormControls(this);
    try {
        ReadFormSettingsFromIni(this, GetIniFilename());
    } catch (const std::exception &) {
    }
    // The ini holds only the chosen family; the full list comes back here.
    const QString family = ElFontComboBox1->currentText();
    ElFontComboBox1->setWritingSystem(QFontDatabase::Any);
    if (!family.isEmpty())
        ElFontComboBox1->setCurrentFont(QFont(family));
    // The column widths follow the grids' font (FontComboBoxChange below);
    // the n-gram grid's last column also follows the grid's width.
    AdvStringGridCharGrams->viewport()->installEventFilter(this);
    AYieldProcessProc = QtYieldProcess;
    LabelFileInfo->clear();
    LabelResults->clear();
    PageControl1->setCurrentIndex(0);
    OnActivate = [this](QObject *) { FormActivate(); };
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            FormActivate();
    });
    FormActivate();
    FontComboBoxChange();
}

TFormGlyphcensus::~TFormGlyphcensus()
{
    // Freeing the counting trees below yields to the event loop; the grids,
    // whose lists go first, must not paint from them any more.
    hide();
    setUpdatesEnabled(false);
    // Nor lay out their rows: a view's pending layout timer asks its model
    // for the row count, so the views let go of the models first.
    AdvStringGridCharacters->setModel(nullptr);
    AdvStringGridCharGrams->setModel(nullptr);
    AdvStringGridCharGrams->viewport()->removeEventFilter(this);
    if (ProgressReporter->ProgressStatusBar == statusPanels_.get())
        ProgressReporter->SetProgressStatusBar(nullptr);
    if (!saved_) {
        saved_ = true;
        // Only the chosen family goes to the ini file, not every font.
        const QString family = ElFontComboBox1->currentText();
        ElFontComboBox1->blockSignals(true);
        ElFontComboBox1->clear();
        ElFontComboBox1->addItem(family);
        ElFontComboBox1->setCurrentIndex(0);
        SaveFormSettingsToIni(this, GetIniFilename());
        LogClosingTool();
    }
}

void TFormGlyphcensus::closeEvent(QCloseEvent *event)
{
    if (running_) {
        // The run stops; the window closes once it has unwound.
        closeWanted_ = true;
        FileAndDirIterator1.Stop();
        event->ignore();
        return;
    }
    TTMSStylableForm::closeEvent(event);
}

QStringList TFormGlyphcensus::CharacterHeadings() const
{
    return {_MVCode, _MVCharacter, _MVType, QStringLiteral("%"), _MVFreq, _MVPosition1, _MV2nd,
            _MV3rd,  _MV4th,       _MV5th,  _MV6th,             _MV7th,  _MV8th};
}

QStringList TFormGlyphcensus::CharGramHeadings() const
{
    return {_MVN, _MVChargram, _MVFreq, QStringLiteral("%"), _MVPosition};
}

int TFormGlyphcensus::PrepareAndSearch()
{
    const QString name = ElFolderNameEdit1->Text().trimmed();
    if (name.isEmpty())
        return -1;
    const QFileInfo info(name);
    // By the name's own bytes: a name that is not valid UTF-8 is found too.
    const bool folder = DriveAndFolderExist(name);
    if (!folder && !NamedFileIsRegular(name)) {
        // Nothing of an earlier run may pass for this one's result.
        CharDataList.Clear();
        CharGramList.Clear();
        work.StartRun();
        LabelResults->clear();
        LabelFileInfo->clear();
        statusPanels_->SetPanelText(kFolderPanel, QString());
        NotifyMessage(TNoticeKind::Error, QGuiApplication::applicationDisplayName(),
                      Format(_MVXNotFound, {FileNameForDisplay(name)}));
        return -1;
    }
    FileAndDirIterator1.Clear();
    FileAndDirIterator1.ReadZipFiles = CheckBoxZips->isChecked();
    FileAndDirIterator1.IncludeSubFolders = CheckBoxFolders->isChecked();
    if (folder) {
        FileAndDirIterator1.FileMask = ElComboBoxFileSpecs->currentText();
        FileAndDirIterator1.LiteralFileMask = false;
        FileAndDirIterator1.HeadDir = name;
    } else {
        // The file's own name, "*", "?" and ";" in it included.
        FileAndDirIterator1.HeadDir = info.absolutePath();
        FileAndDirIterator1.FileMask = info.fileName();
        FileAndDirIterator1.LiteralFileMask = true;
    }
    LabelResults->setText(QStringLiteral("..."));
    CharDataList.Clear();
    CharGramList.Clear();
    work.chargram_length = AdvSpinEditCharGramLength->value();
    work.StartRun();
    const int found = FileAndDirIterator1.IterateFindingFiles();
    LabelResults->setText(IntToDecStr(found));
    PCProgressBar1->setRange(0, std::max(found, 1));
    PCProgressBar1->setValue(0);
    QCoreApplication::processEvents();
    return found;
}

void TFormGlyphcensus::ButtonAnalyseClick()
{
    if (running_)
        return;
    running_ = true;
    charModel_->Reset();
    gramModel_->Reset();
    work.allow_spaces_in_chargrams = AdvOfficeCheckBoxIncludeSpacesInCharGrams->isChecked();
    textsett_rec32 settings;
    GetTextSettings(settings);
    work.li = settings.lang_details;
    work.middle_chars_in_numbers = settings.middle_chars_in_numbers != 0;
    work.header_to_cut = ElEditHeaderToCut->text();
    work.merge_case = AdvOfficeCheckBoxCaseINsensitive->isChecked();
    LabelTotalCharacters->setText(_MVTotal);
    work.analysis = PageControl1->currentWidget() == AdvOfficePageCharGrams ? chargrams : characters;
    notAnalysed_.fill(0);
    const int found = PrepareAndSearch();
    if (found > 0) {
        ProgressReporter->SetProgressStatusBar(statusPanels_.get());
        ProgressReporter->ClearAllAndShow(mapToGlobal(rect().center()), 1);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents();
        // The bar stays where the run ended: full after a whole run.
        FileAndDirIterator1.ProcessAllFilesFound();
        ProgressReporter->Hide();
        // The run reports no percentages: the "0%" that showing the progress
        // put in the first two panels would stand there as if it were a result.
        statusPanels_->SetPanelText(kThisPercentPanel, QString());
        statusPanels_->SetPanelText(kOverallPercentPanel, QString());
        QApplication::restoreOverrideCursor();
        work.BuildCharacterRows(CharDataList);
        // Laying out a whole book in the memo takes longer than counting
        // it: the text goes there when its page is opened.
        Memo->clear();
        memoPending_ = true;
        if (PageControl1->currentWidget() == TabSheetHelp)
            ShowSourceText();
        SetFileLabels(found);
        LabelTotalCharacters->setText(Format(_MVNmanyCharacters, {double(CharDataList.total_characters)}));
        if (work.analysis == chargrams) {
            work.BuildCharGramRows(CharGramList);
            LabelTotalCharacters->setText(Format(_MVNmanyCharGrams, {double(CharGramList.Count())}));
        }
    } else if (found == 0) {
        LabelFileInfo->clear();
        LabelResults->setText(Format(kNoFilesFound, {FileNameForDisplay(FileAndDirIterator1.HeadDir),
                                                     FileAndDirIterator1.FileMask}));
    }
    running_ = false;
    RefreshGrids();
    if (found > 0) {
        const QString missing = MissingGlyphText(ElFontComboBox1->currentFont().family());
        if (!missing.isEmpty())
            TextHasCharactersNeedingDifferentFont(this, missing, ElFontComboBox1->currentFont().family());
    }
    if (closeWanted_)
        close();
}

void TFormGlyphcensus::FileAndDirIterator1FoundFile(const QString &name, const TMySearchRec &rec)
{
    if (rec.ZipEntry > 0) {
        QByteArray bytes;
        if (rec.Size > kMaxTextBytes) {
            // Its archive says it inflates to more than a text may hold.
            TellOverTheCap(FileNameForDisplay(name));
            NotAnalysed(TNotAnalysed::OverTheCap);
        } else if (!QFileInfo(rec.ZipArchive).isFile() || !ReadZipMember(rec.ZipArchive, rec.ZipEntry, kMaxTextBytes, bytes)) {
            // Damaged, truncated and encrypted members are skipped without a
            // box; the closing label counts them.
            NotAnalysed(TNotAnalysed::UnreadableZipMember);
        } else if (bytes.isEmpty()) {
            NotAnalysed(TNotAnalysed::Empty);
        } else if (work.AnalyseBytes(bytes)) {
            ++work.files_processed;
        } else {
            TellNotAText(FileNameForDisplay(name));
            NotAnalysed(TNotAnalysed::NotAText);
        }
    } else {
        // By the name's own bytes: a name that is not valid UTF-8 is read too.
        int64_t size = 0;
        if (NamedFileIsRegular(name, &size)) {
            QFile file;
            if (size == 0) {
                FileIsEmpty(FileNameForDisplay(name));
                NotAnalysed(TNotAnalysed::Empty);
            } else if (size > kMaxTextBytes) {
                TellOverTheCap(FileNameForDisplay(name));
                NotAnalysed(TNotAnalysed::OverTheCap);
            } else if (!OpenNamedFile(file, name, QIODevice::ReadOnly)) {
                // A file that went between the search and now is not counted.
                if (NamedFileIsRegular(name)) {
                    FailedToRead(FileNameForDisplay(name));
                    NotAnalysed(TNotAnalysed::Unreadable);
                } else {
                    NotAnalysed(TNotAnalysed::Gone);
                }
            } else if (file.size() == 0) {
                FileIsEmpty(FileNameForDisplay(name));
                NotAnalysed(TNotAnalysed::Empty);
            } else if (file.size() > kMaxTextBytes) {
                TellOverTheCap(FileNameForDisplay(name));
                NotAnalysed(TNotAnalysed::OverTheCap);
            } else {
                // Read and counted block by block: the text is never held whole.
                const bool text = work.AnalyseDevice(file);
                if (file.error() != QFileDevice::NoError) {
                    FailedToRead(FileNameForDisplay(name));
                    NotAnalysed(TNotAnalysed::Unreadable);
                } else if (text) {
                    ++work.files_processed;
                } else {
                    TellNotAText(FileNameForDisplay(name));
                    NotAnalysed(TNotAnalysed::NotAText);
                }
            }
        } else {
            NotAnalysed(NamedFileExists(name) ? TNotAnalysed::NotARegularFile : TNotAnalysed::Gone);
        }
    }
    PCProgressBar1->setValue(PCProgressBar1->value() + 1);
    QCoreApplication::processEvents();
}

QString TFormGlyphcensus::NoneAnalysedText(int found) const
{
    QList<QPair<int, TNotAnalysedWording>> reasons;
    int told = 0;
    for (size_t k = 0; k < kNotAnalysedReasons; ++k) {
        if (notAnalysed_[k] > 0)
            reasons.append({notAnalysed_[k], kNotAnalysedWording[k]});
        told += notAnalysed_[k];
    }
    if (found > told)
        reasons.append({found - told, kNotReachedWording});
    if (found == 1)
        return QStringLiteral("1 file was found but could not be analysed: it ") +
               QString::fromLatin1(reasons.value(0, {1, kNotReachedWording}).second.one);
    QStringList parts;
    for (const auto &[count, wording] : reasons)
        parts << IntToDecStr(count) + u' ' + QString::fromLatin1(count == 1 ? wording.one : wording.several);
    return IntToDecStr(found) + QStringLiteral(" files were found but none could be analysed: ") +
           parts.join(QStringLiteral(", "));
}

void TFormGlyphcensus::SetFileLabels(int found)
{
    const int utf16 = work.unicode_texts, big = work.unicode_reversed_texts, utf8 = work.UTF8_Texts;
    if (work.files_processed == 0) {
        // Every file found was refused, empty or unreadable: no kind and no
        // count of texts would be true.
        LabelFileInfo->clear();
        LabelResults->setText(NoneAnalysedText(found));
        return;
    }
    if (work.files_processed == 1) {
        QString kind = _MVAnsi;
        if (utf16 > 0)
            kind = _MVUnicode;
        if (big > 0)
            kind = _MVUnicodeBigEndian;
        if (utf8 > 0)
            kind = _MVUTF8;
        LabelFileInfo->setText(kind);
        LabelResults->setText(FileNameForDisplay(ElFolderNameEdit1->Text()));
        return;
    }
    QStringList parts;
    const int ansi = work.files_processed - utf16 - utf8;
    if (ansi > 0)
        parts << QString(_MVAnsi) + QStringLiteral(": ") + QString::number(ansi);
    if (utf16 - big > 0)
        parts << QString(_MVUnicode) + QStringLiteral(": ") + QString::number(big > 0 ? utf16 - big : utf16);
    if (big > 0)
        parts << QString(_MVUnicodeBigEndian) + QStringLiteral(": ") + QString::number(big);
    if (utf8 > 0)
        parts << QString(_MVUTF8) + QStringLiteral(": ") + QString::number(utf8);
    LabelFileInfo->setText(parts.join(QStringLiteral("; ")));
    LabelResults->setText(Format(_MVBasedOnNmanyFiles, {double(work.files_processed)}));
}

void TFormGlyphcensus::ShowSourceText()
{
    if (!memoPending_)
        return;
    memoPending_ = false;
    Memo->setPlainText(work.last_text);
}

void TFormGlyphcensus::ButtonStopClick() { FileAndDirIterator1.Stop(); }

void TFormGlyphcensus::ButtonHelpClick()
{
    if (DataModuleMorvelin)
        DataModuleMorvelin->HandleAHelpFileChoice(kGlyphcensusHelpContext);
}

void TFormGlyphcensus::FormActivate()
{
    styleNum_ = std::max(0, GetTMSOfficeStyleNum() - 1);
    const QColor fixed = ColorToQColor(GetStyleHeaderBackColour(styleNum_));
    for (QTableView *grid : {AdvStringGridCharacters, AdvStringGridCharGrams}) {
        QPalette palette = grid->horizontalHeader()->palette();
        palette.setColor(QPalette::Button, fixed);
        palette.setColor(QPalette::Window, fixed);
        grid->horizontalHeader()->setPalette(palette);
        grid->viewport()->update();
    }
    ActivateEuzinho(this);
}

TGlyphCellLook TFormGlyphcensus::CellLook(bool grams, int row, int column) const
{
    TGlyphCellLook look;
    const QTableView *grid = grams ? AdvStringGridCharGrams : AdvStringGridCharacters;
    const bool current = grid->currentIndex().isValid() && grid->currentIndex().row() == row;
    if (current)
        look.back = ColorToQColor(GetStyleSelectionColour(styleNum_));
    else if (grams)
        look.back = ColorToQColor(GetStyleNormalBackColour(styleNum_));
    else
        look.back = grid->palette().color(QPalette::Base);
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    if (grams) {
        if (row < 0 || row >= CharGramList.Count())
            return look;
        const TCharGramRec &d = CharGramList[row]->data;
        look.fore = ColorToQColor(current ? GetStyleSelectionTextColour(styleNum_) : GetStyleNormalTextColour(styleNum_));
        look.alignment = right;
        switch (column) {
        case 0: look.text = QString::number(row + 1); break;
        case 1:
            look.text = d.chargram;
            look.bold = true;
            look.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
            break;
        case 2: look.text = IntToDecStr(d.freq); break;
        case 3: look.text = PercentText(d.freq, CharGramList.total_chargrams); break;
        case 4: look.text = WordPositionText(d.word_position); break;
        default: break;
        }
        return look;
    }
    if (row < 0 || row >= CharDataList.Count())
        return look;
    const TCharDataRec &d = CharDataList[row]->data;
    const int code = d.code_number;
    look.fore = code < 32     ? QColor(Qt::red)
                : code <= 127 ? grid->palette().color(QPalette::WindowText)
                : code <= 256 ? QColor(0, 0, 128)
                              : QColor(0, 128, 0);
    look.alignment = right;
    switch (column) {
    case 0: look.text = QString::number(code); break;
    case 1:
        look.text = d.code_name;
        look.bold = true;
        look.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        break;
    case 2:
        look.text = CharKindText(d);
        look.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        break;
    case 3: look.text = PercentText(d.freq, CharDataList.total_characters); break;
    case 4: look.text = IntToDecStr(d.freq); break;
    default:
        if (column >= 5 && column <= 12 && d.charkind == c_letter)
            look.text = IntToDecStr(d.word_positions[size_t(column - 4)]);
        break;
    }
    return look;
}

void TFormGlyphcensus::resizeEvent(QResizeEvent *event)
{
    TTMSStylableForm::resizeEvent(event);
    FormResize();
}

void TFormGlyphcensus::FormResize()
{
    FitCharGramColumns();
    AdvStringGridCharacters->viewport()->update();
    AdvStringGridCharGrams->viewport()->update();
}

bool TFormGlyphcensus::eventFilter(QObject *watched, QEvent *event)
{
    // The n-gram page gets its size only when it is first shown: its last
    // column then fills the grid's new width.
    if (watched == AdvStringGridCharGrams->viewport() && event->type() == QEvent::Resize)
        FitCharGramColumns();
    return TTMSStylableForm::eventFilter(watched, event);
}

namespace {

// The width a heading needs in the grid's header, with the header's margins.
int HeadingWidth(const QTableView *grid, const QString &heading)
{
    const QHeaderView *header = grid->horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return QFontMetrics(header->font()).horizontalAdvance(heading) + 2 * margin + kCellPadding;
}

int CellWidth(const QFontMetrics &metrics, const QString &text)
{
    return metrics.horizontalAdvance(text) + kCellPadding;
}

QFont BoldFont(const QTableView *grid)
{
    QFont font = grid->font();
    font.setBold(true);
    return font;
}

}  // namespace

void TFormGlyphcensus::FitCharacterColumns()
{
    // Every column as wide as its heading and its widest cell in the grids'
    // font, so that a larger font never cuts a cell short.
    QTableView *grid = AdvStringGridCharacters;
    const QFontMetrics plain(grid->font());
    const QFontMetrics bold(BoldFont(grid));
    const QStringList headings = CharacterHeadings();
    QList<int> widths;
    for (const QString &heading : headings)
        widths << HeadingWidth(grid, heading);
    // The code column holds up to seven digits (10FFFF is 1114111).
    widths[0] = std::max(widths[0], CellWidth(plain, QStringLiteral("1114111")));
    int64_t most = 0;
    QSet<QString> kinds;
    const int rows = std::min(CharDataList.Count(), kMeasuredRows);
    for (int i = 0; i < rows; ++i) {
        const TCharDataRec &d = CharDataList[i]->data;
        widths[kCharNameColumn] = std::max(widths[kCharNameColumn], CellWidth(bold, d.code_name));
        kinds.insert(CharKindText(d));
        most = std::max(most, d.freq);
    }
    for (const QString &kind : std::as_const(kinds))
        widths[kCharKindColumn] = std::max(widths[kCharKindColumn], CellWidth(plain, kind));
    widths[3] = std::max(widths[3], CellWidth(plain, PercentText(most, CharDataList.total_characters)));
    // A count at a letter position is never above the character's count.
    for (int c = 4; c < widths.size(); ++c)
        widths[c] = std::max(widths[c], CellWidth(plain, IntToDecStr(most)));
    for (int c = 0; c < widths.size(); ++c)
        grid->setColumnWidth(c, widths[c]);
}

void TFormGlyphcensus::FitCharGramColumns()
{
    QTableView *grid = AdvStringGridCharGrams;
    const QFontMetrics plain(grid->font());
    const QFontMetrics bold(BoldFont(grid));
    const qreal dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    const QStringList headings = CharGramHeadings();
    QList<int> widths;
    for (const QString &heading : headings)
        widths << HeadingWidth(grid, heading);
    widths[kGramNumberColumn] =
        std::max(widths[kGramNumberColumn], CellWidth(plain, IntToDecStr(CharGramList.Count())));
    int64_t most = 0;
    const int rows = std::min(CharGramList.Count(), kMeasuredRows);
    for (int i = 0; i < rows; ++i) {
        const TCharGramRec &d = CharGramList[i]->data;
        widths[kGramTextColumn] = std::max(widths[kGramTextColumn], CellWidth(bold, d.chargram));
        most = std::max(most, d.freq);
    }
    widths[2] = std::max(widths[2], CellWidth(plain, IntToDecStr(most)));
    widths[3] = std::max(widths[3], CellWidth(plain, PercentText(most, CharGramList.total_chargrams)));
    for (const TInitialMedialFinal position : {word_initial, word_medial, word_final})
        widths[kGramPositionColumn] =
            std::max(widths[kGramPositionColumn], CellWidth(plain, WordPositionText(position)));
    int used = 0;
    for (int c = 0; c < kGramPositionColumn; ++c) {
        if (c > kGramNumberColumn)
            widths[c] = std::max(widths[c], qRound(dpi / 2));
        used += widths[c];
    }
    // The last column fills what the grid has left, and is never narrower
    // than its own texts.
    widths[kGramPositionColumn] =
        std::max(widths[kGramPositionColumn], grid->viewport()->width() - used - qRound(dpi / 4));
    for (int c = 0; c < widths.size(); ++c)
        grid->setColumnWidth(c, widths[c]);
}

QStringList TFormGlyphcensus::CharacterCopyHeadings() const
{
    // A row's text form puts the percentage before the kind and an empty
    // field between the count and the first letter position.
    const QStringList grid = CharacterHeadings();
    QStringList headings = {grid[0], grid[1], grid[3], grid[2], grid[4], QString()};
    headings += grid.mid(kCharFirstPositionColumn);
    return headings;
}

QString TFormGlyphcensus::CopyText() const
{
    const bool grams = PageControl1->currentWidget() == AdvOfficePageCharGrams;
    const QChar tab(u'\t');
    const QString lineBreak = QStringLiteral("\r\n");
    QString text = (grams ? CharGramHeadings() : CharacterCopyHeadings()).join(tab) + lineBreak;
    const int rows = grams ? CharGramList.Count() : CharDataList.Count();
    for (int i = 0; i < rows; ++i) {
        // An n-gram row starts with its number, as in the grid and under the
        // first heading.
        if (grams)
            text += QString::number(i + 1) + tab + CharGramList.CopyLine(i) + lineBreak;
        else
            text += CharDataList.CopyLine(i) + lineBreak;
    }
    return text;
}

void TFormGlyphcensus::ElPopupButtonCopyClick()
{
    if (running_)
        return;
    try {
        if (SetClipboardText(CopyText()))
            ClipboardHasText();
    } catch (const std::exception &e) {
        NotifyMessage(TNoticeKind::Error, QGuiApplication::applicationDisplayName(), QString::fromUtf8(e.what()));
    }
}

void TFormGlyphcensus::AdvStringGridCharactersClickCell(int column)
{
    if (running_ || CharDataList.Sorting())
        return;
    bool a1 = true, a2 = true;
    if (column == 0)
        CharDataList.currentsort = {0, 0, 0};
    else if (column == 1)
        CharDataList.currentsort = {1, 1, 0};
    else if (column == 2) {
        CharDataList.currentsort = {2, 1, 0};
        a1 = false;
    } else if (column == 3 || column == 4) {
        CharDataList.currentsort = {4, 1, 0};
        a1 = false;
    } else {
        CharDataList.currentsort = {2, 5, 0};
        CharDataList.position_to_sort = column - 4;
        a2 = false;
    }
    CharDataList.DoADoubleSort(a1, a2);
    RefreshGrids();
}

void TFormGlyphcensus::AdvStringGridCharGramsFixedCellClick(int column)
{
    if (running_ || CharGramList.Sorting())
        return;
    bool a2 = false;
    if (column == 1)
        CharGramList.currentsort = {0, 1, 0};
    else if (column == 4)
        CharGramList.currentsort = {2, 1, 0};
    else {
        CharGramList.currentsort = {1, 0, 0};
        a2 = true;
    }
    const bool a1 = CharGramList.ToggledMainSortAscending();
    CharGramList.DoADoubleSort(a1, a2);
    RefreshGrids();
}

QString TFormGlyphcensus::MissingGlyphText(const QString &family) const
{
    const QRawFont raw = QRawFont::fromFont(QFont(family));
    QList<char32_t> codes;
    for (int code = 256; code <= 0xFFFF; ++code)
        if (work.Count(code) > 0)
            codes.append(char32_t(code));
    codes.append(work.SupplementaryCodes());
    QString text;
    for (const char32_t code : std::as_const(codes)) {
        if (raw.isValid() && raw.supportsCharacter(uint(code)))
            continue;
        text += QStringLiteral("$%1 ").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
        if (text.size() > 100) {
            text += _MVEtc;
            break;
        }
    }
    return text;
}

void TFormGlyphcensus::FontComboBoxChange()
{
    for (QTableView *grid : {AdvStringGridCharacters, AdvStringGridCharGrams}) {
        QFont font = ElFontComboBox1->currentFont();
        font.setPointSize(ElSpinEditFontSize->value());
        grid->setFont(font);
        grid->horizontalHeader()->setFont(font);
        const QFontMetrics metrics(font);
        grid->verticalHeader()->setDefaultSectionSize(qRound(metrics.height() * 1.2));
    }
    RefreshGrids();
}

void TFormGlyphcensus::RefreshGrids()
{
    charModel_->Reset();
    gramModel_->Reset();
    FitCharacterColumns();
    FitCharGramColumns();
}
