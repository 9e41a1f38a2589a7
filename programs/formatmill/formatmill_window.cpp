#include "programs/formatmill/formatmill_window.h"

#include "core/mvelin_minimal.h"
#include "outside/my_types.h"
#include "outside/file_checks.h"
#include "outside/file_names.h"
#include "outside/user_folders.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef.h"
#include "outside/mdef_mini.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"
#include "outside/shared_globals.h"
#include "outside/possibly_dodgy_text_stringlist.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "programs/formatmill/column_taggedF.h"
#include "programs/formatmill/file_conversion_dlgs.h"
#include "programs/formatmill/file_conversion_steps.h"
#include "programs/formatmill/file_insert_numberingU.h"
#include "programs/formatmill/formatmill_imports.h"
#include "programs/formatmill/formatmill_window_text.h"
#include "programs/formatmill/simplifyxmlf.h"
#include "shell/activate_tool_main_form.h"
#include "shell/form_controls.h"
#include "shell/multi_tool_base.h"
#include "shell/readandsaveini.h"
#include "shell/shell_services.h"
#include "shell/suite_gui_startup.h"
#include "shell/tool_data_module.h"
#include "shell/tool_imagelist.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QShortcut>
#include <QLocale>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTime>
#include <QToolButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

TFormTextConvert::TFormTextConvert(QWidget *parent) : TTMSStylableForm(parent)
{
    setObjectName(QStringLiteral("FormTextConvert"));
    setWindowTitle(QStringLiteral("Alter or filter lots of files"));
    auto *main = new QVBoxLayout(this);
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    main->addWidget(PageControl1, 1);
    BuildFilesPage();
    BuildConversionPage();
    BuildFiltersPage();
    BuildButtonsAndStatus();
    OpenFileProc = [](const QString &file) { OpenInNotepad(global_own_HWnd, file, UserReadWriteFolder()); };
    FormCreate();
}

TFormTextConvert::~TFormTextConvert()
{
    FormDestroy();
}

namespace {

// The window runs its conversions in the process's run, where its Stop
// writes.
std::atomic<int> &stopLevel() { return ProcessRunContext().panic_mode; }

// A radio button switched on or off in code: a button that excludes others
// (in a button group or by its parent) cannot be switched off directly.
void SetRadioChecked(QAbstractButton *button, bool on)
{
    if (button->isChecked() == on)
        return;
    if (on) {
        button->setChecked(true);
        return;
    }
    QButtonGroup *group = button->group();
    const bool exclusive = group && group->exclusive();
    const bool autoExclusive = button->autoExclusive();
    if (group)
        group->setExclusive(false);
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(autoExclusive);
    if (group)
        group->setExclusive(exclusive);
}

QStringList ComboItems(const QComboBox *box)
{
    QStringList items;
    items.reserve(box->count());
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

QString WithoutTrailingSlash(const QString &folder)
{
    QString f = folder;
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    return f;
}

QString Quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Where the suite's default "c:\temp" target goes on this system.
QString DefaultTargetFolder()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
    return QDir::cleanPath(docs + QStringLiteral("/temp"));
}

// The file name part of what the ini file keeps for the conversion file box;
// "convert.txt" when it keeps none.
QString StoredConversionFileName(const QString &iniFile)
{
    const TMyIniFile ini(iniFile);
    const QString stored = ini.ReadString(QStringLiteral("ElFileNameEditConversionFile"), QStringLiteral("text"), {});
    const QString name = stored.mid(stored.lastIndexOf(u'/') + 1);
    return name.isEmpty() ? QStringLiteral("convert.txt") : name;
}

void SetFileFilterOf(TFileNameEdit *edit)
{
    edit->SetFilter(MVAllFilesTextFilesWebFilesFilter);
}

// Replaces the box's own browsing: its dialog opens on the second filter
// (the texts) and where the box's file lies or, when that folder does not
// exist, in the user's read-write folder.
void BrowseFromTextsFilter(TFileNameEdit *edit)
{
    auto *browse = edit->findChild<QToolButton *>();
    if (!browse)
        return;
    QObject::disconnect(browse, &QToolButton::clicked, nullptr, nullptr);
    QObject::connect(browse, &QToolButton::clicked, edit, [edit] {
        const QString named = TypedFileName(edit->Text());
        const QString folder = QFileInfo(named).absolutePath();
        const QString start = !named.isEmpty() && DriveAndFolderExist(folder) ? named : UserReadWriteFolder();
        QFileDialog dialog(edit, QString(), start);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        const QStringList filters = edit->Filter().split(QStringLiteral(";;"), Qt::SkipEmptyParts);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            dialog.selectNameFilter(filters.value(1, filters.front()));
        }
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            edit->SetText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
    });
}

// The ini key under a pager's own section that keeps the page chosen on it.
const QString ChosenPageKey = QStringLiteral("chosen page");

// Shows the page of the pager that the ini file names as chosen; a page
// that is not one of those allowed is passed over.
void RestoreChosenPage(const TMyIniFile &ini, QTabWidget *pager, const QList<QWidget *> &allowed)
{
    const QString name = ini.ReadString(pager->objectName(), ChosenPageKey, QString());
    for (QWidget *page : allowed)
        if (page->objectName() == name)
            pager->setCurrentWidget(page);
}

}  // namespace

void TFormTextConvert::FormCreate()
{
    // 1. The suite's long loops serve the window's events.
    AYieldProcessProc = QtYieldProcess;
    // 2.
    PrepareFormControls(this);
    ButtonOK->setIcon(ImageListMain.Icon(23));
    ButtonStop->setIcon(ImageListMain.Icon(55));
    ButtonHelp->setIcon(ImageListHelpOKCancel16.Icon(0));
    // 3.
    RadioButtonConvertCopy->setChecked(true);
    Label5->clear();
    Label6->clear();
    // 4. The window's handle answers message 1025 of the shell.
    SetUpToolForm(this, [this](uint32_t msg, qintptr wParam, qintptr lParam) -> qintptr {
        return HandleMessage1025(msg, wParam, lParam);
    });
    PostStatusToShell(ShellToolStarted);
    // 5.
    stopLevel() = StopLevelGoOn;
    const QString readWrite = UserReadWriteFolder();
    ElFolderNameEditSource->SetText(QString());
    ElFileNameEditConversionFile->SetText(readWrite + QStringLiteral("/convert.txt"));
    ElFolderNameEditTarget->SetText(DefaultTargetFolder());
    ElFolderNameEditCopyOrMove->SetText(DefaultTargetFolder());
    ElComboBoxAntes->setEditText(QString());
    ElComboBoxDepois->setEditText(QString());
    RestoreSettings();
    PrepareFiltersAndResults();
    CreateEngine();
    PageControl1->setCurrentIndex(0);
    OnActivate = [this](QObject *) { FormActivate(); };
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            FormActivate();
    });
    SetUpFileIterator();
    StartStatusClock();
    qApp->installEventFilter(this);
    ConnectHandlers();
}

void TFormTextConvert::RestoreSettings()
{
    // 6.
    try {
        ReadFormSettingsFromIni(this, GetIniFilename());
    } catch (const std::exception &) {
    }
    // The restored conversion file may not have been made yet; its box then
    // holds only the folder, and the file's name is taken up again.
    if (const QString restored = ElFileNameEditConversionFile->Text();
        !restored.isEmpty() && QFileInfo(restored).isDir())
        ElFileNameEditConversionFile->SetText(WithoutTrailingSlash(restored) + u'/' +
                                              StoredConversionFileName(GetIniFilename()));
    // The pages chosen on the two pagers decide what a run does, so they come
    // back with the boxes ticked on them.
    {
        const TMyIniFile ini(GetIniFilename());
        RestoreChosenPage(ini, PageControl2, {TabSheetWithinFiles, TabSheetWholeFiles, TabSheetExtract});
        RestoreChosenPage(ini, AdvOfficePagerWholeFileAlternatives,
                          {AdvOfficePageNone, AdvOfficePageMarkup, AdvOfficePageWordExcelPDF, AdvOfficePagePreUnicode,
                           AdvOfficePageOther});
        chosenConversionPage_ = PageControl2->currentWidget();
    }
    // 7.
    for (TFileNameEdit *edit : {ElFileNameEditLemmaFile, ElFileNameEditHTMLEntities, ElFileNameEditConversionFile,
                                AdvFileNameEditUnderscoring}) {
        SetFileFilterOf(edit);
        BrowseFromTextsFilter(edit);
    }
    // 8. The choice's own case box and linking character go with it.
    for (QWidget *w : std::initializer_list<QWidget *>{AdvOfficeRadioButtonUnderscoring, AdvFileNameEditUnderscoring,
                                                       AdvGlowButtonUnderscoring, AdvOfficeCheckBoxMWUCaseSensitive,
                                                       ElEditMWU_UnderscoreChar})
        w->setVisible(Global_Reserved_For_Next_version);
}

void TFormTextConvert::PrepareFiltersAndResults()
{
    // 9.
    LoadFilterList(QStringLiteral("Refcorp World categories.txt"));
    // 10. The mask the user left last time comes back when the window shows.
    // The window opens on the first mask, all files, whatever mask the last
    // run left (perhaps the name of a single file).
    temp_ELFilterCombo_str = ELFilterCombo->count() > 0 ? ELFilterCombo->itemText(0) : QStringLiteral("*.*");
    if (ELFilterCombo->count() == 0)
        ELFilterCombo->setCurrentIndex(-1);
    // 12.
    CheckBoxTextConvertClick();
    CheckBoxFilterClick();
    StyledColumnListboxResults->clear();
    StyledColumnListboxResults->addItem(QString(MVResults));
}

void TFormTextConvert::CreateEngine()
{
    // 13.
    textsett_rec32 settings;
    GetTextSettings(settings);
    engine = NewFormatmillEngine(uint32_t(settings.lang_details.LCID),
                                 [this](const QString &context, const QString &rule) {
                                     return EngineConfirm(context, rule);
                                 });
    InstallFormatmillImports(*engine);
    engine->SetOnConversionOutcome([this](const TConversionOutcome &outcome) { AddConversionLine(outcome); });
    engine->SetOnProgress([this](int32_t n, int32_t out_of) {
        // A file read in one piece says nothing the files progress does
        // not; a longer one shows its share every so often.
        if (n < out_of && statusDue_.Due()) {
            ShowFileUnderWay(fileUnderWay_, true);
            EngineProgress(n, out_of);
        }
    });
    // 14. The code pages, keeping the entry the ini file restored; that
    // entry's code page reaches the engine, so a restored "codepage
    // conversion" choice converts with it.
    const int restored = ComboBoxWinCodepage->currentIndex();
    ComboBoxWinCodepage->clear();
    for (size_t i = 0; i < CodepageConversionNames.size(); ++i)
        ComboBoxWinCodepage->addItem(CodepageConversionNames[i], int(win_codepages[i]));
    if (restored >= 0 && restored < ComboBoxWinCodepage->count()) {
        ComboBoxWinCodepage->setCurrentIndex(restored);
        engine->SetWinCodepageConvert(uint16_t(ComboBoxWinCodepage->itemData(restored).toInt()));
    }
}

void TFormTextConvert::SetUpFileIterator()
{
    FileAndDirIterator1.AcceptHidden = false;
    FileAndDirIterator1.AcceptSystem = false;
    FileAndDirIterator1.SortByName = true;
    FileAndDirIterator1.ReadZipFiles = false;
    FileAndDirIterator1.DirMask = QStringLiteral("*.*");
    // A link to a file is converted as that file; a link that loops, one to
    // nothing and one to a folder get a results line saying so.
    FileAndDirIterator1.ReportLinks = true;
    FileAndDirIterator1.OnFoundDir = [this](const QString &dir) { FileAndDirIterator1FoundDir(dir); };
    FileAndDirIterator1.OnDirProgress = [this](int n) { FileAndDirIterator1DirProgress(n); };
    // Neither a folder that cannot be read nor a link left alone is passed
    // over in silence.
    FileAndDirIterator1.OnSkipped = [this](const QString &name, const QString &why) {
        AddResultLine(Format(QString::fromUtf16(SkippedFolderLine), {Quoted(FileNameForDisplay(name)), why}), name,
                      QString());
    };
    FileAndDirIterator1.OnProcessingAFile = [this](const QString &name, const TMySearchRec &rec) {
        FileAndDirIterator1ProcessingAFile(name, rec);
    };
}

void TFormTextConvert::StartStatusClock()
{
    clockTimer_ = new QTimer(this);
    connect(clockTimer_, &QTimer::timeout, this,
            [this] { StatusClock->setText(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat)); });
    clockTimer_->start(1000);
    StatusClock->setText(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
}

void TFormTextConvert::ConnectHandlers()
{
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonGoClick(); });
    connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
    // F1 anywhere in the window does what the Help button does: its topic
    // follows the page shown, so the key runs the button's handler rather
    // than opening one fixed topic.
    auto *helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    helpKey->setObjectName(QStringLiteral("HelpKeyF1"));
    helpKey->setContext(Qt::WindowShortcut);
    connect(helpKey, &QShortcut::activated, this, [this] { ButtonHelpClick(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) { PageControl1Change(); });
    // The results page shows what a run did; it is never a choice of what
    // the next run does.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this](int) {
        if (PageControl2->currentWidget() != AdvOfficePageResults)
            chosenConversionPage_ = PageControl2->currentWidget();
    });
    connect(CheckBoxTextConvert, &QCheckBox::toggled, this, [this](bool) { CheckBoxTextConvertClick(); });
    connect(CheckBoxFilter, &QCheckBox::toggled, this, [this](bool) { CheckBoxFilterClick(); });
    connect(ComboBoxWinCodepage, &QComboBox::activated, this, [this](int) { ElComboBoxDOStoANSIChange(); });
    connect(ElFileNameEditConversionFile->LineEdit(), &QLineEdit::textEdited, this,
            [this](const QString &) { ElFileNameEditConversionFileChange(); });
    connect(ElComboBoxAntes->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString &) { ElComboBoxAntesChange(); });
    connect(ElComboBoxAntes, &QComboBox::activated, this, [this](int) { ElComboBoxAntesChange(); });
    connect(AdvFileNameEditUnderscoring->LineEdit(), &QLineEdit::textEdited, this,
            [this](const QString &) { AdvFileNameEditUnderscoringChange(); });
    connect(ElPopupButtonNumbering, &QPushButton::clicked, this, [this] { ElPopupButtonNumberingClick(); });
    connect(ElPopupButtonLoadRefcorpWorld, &QPushButton::clicked, this,
            [this] { ElPopupButtonLoadRefcorpClick(ElPopupButtonLoadRefcorpWorld); });
    connect(ElPopupButtonLoadRefcorpXML, &QPushButton::clicked, this,
            [this] { ElPopupButtonLoadRefcorpClick(ElPopupButtonLoadRefcorpXML); });
    connect(RadioFromPDF, &QRadioButton::clicked, this, [this](bool) { RadioFromPDFClick(); });
    connect(AdvGlowButtonSimplifyXML, &QPushButton::clicked, this, [this] { AdvGlowButtonSimplifyXMLClick(); });
    connect(AdvGlowButtonColumnTag, &QPushButton::clicked, this, [this] { AdvGlowButtonColumnTagClick(); });
    connect(AdvGlowButtonUnderscoring, &QPushButton::clicked, this, [this] { AdvGlowButtonUnderscoringClick(); });
    connect(AdvOfficeRadioButtonNoOtherChanges, &QRadioButton::clicked, this,
            [this](bool) { AdvOfficeRadioButtonNoOtherChangesClick(); });
    connect(ButtonEditConversionFile, &QPushButton::clicked, this, [this] { ButtonEditConversionFileClick(); });
    connect(StyledColumnListboxResults, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *) { ListBoxResultsClick(); });
    connect(StyledColumnListboxResults, &QListWidget::currentRowChanged, this, [this](int) { ListBoxResultsClick(); });
    connect(StyledColumnListboxResults, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        ListBoxResultsClick();
        PopupMenuResults->popup(StyledColumnListboxResults->viewport()->mapToGlobal(pos));
    });
    connect(ViewSource1, &QAction::triggered, this, [this] { ViewSource1Click(); });
    connect(Viewconvertedfile1, &QAction::triggered, this, [this] { Viewconvertedfile1Click(); });

    // The source box's browse dialog shows files too, so that one file can
    // be chosen as the source.
    if (auto *browse = ElFolderNameEditSource->findChild<QToolButton *>()) {
        disconnect(browse, &QToolButton::clicked, nullptr, nullptr);
        connect(browse, &QToolButton::clicked, this, [this] {
            QFileDialog dialog(this, QString(), ElFolderNameEditSource->Text());
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, false);
            dialog.setOption(QFileDialog::DontUseNativeDialog, true);
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                ElFolderNameEditSource->SetText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
            ElFolderNameEditSourceDialogExecute();
        });
    }

    // Tokens are dragged from the token list onto the from and to boxes.
    for (QComboBox *box : {ElComboBoxAntes, ElComboBoxDepois}) {
        box->setAcceptDrops(true);
        box->lineEdit()->setAcceptDrops(true);
        box->lineEdit()->installEventFilter(this);
        box->installEventFilter(this);
    }
}

void TFormTextConvert::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    qApp->removeEventFilter(this);
    if (clockTimer_)
        clockTimer_->stop();
    LogClosingTool();
    engine.reset();
    SetBusyCursor(false);
    SaveFormSettingsToIni(this, GetIniFilename());
    SaveChosenPages();
    PostStatusToShell(ShellToolEnding);
}

void TFormTextConvert::SaveChosenPages() const
{
    TMyIniFile ini(GetIniFilename());
    ini.WriteString(PageControl2->objectName(), ChosenPageKey, ChosenConversionPage()->objectName());
    ini.WriteString(AdvOfficePagerWholeFileAlternatives->objectName(), ChosenPageKey,
                    AdvOfficePagerWholeFileAlternatives->currentWidget()->objectName());
    ini.UpdateFile();
}

QWidget *TFormTextConvert::ChosenConversionPage() const
{
    return chosenConversionPage_ ? chosenConversionPage_ : TabSheetWithinFiles;
}

void TFormTextConvert::showEvent(QShowEvent *event)
{
    TTMSStylableForm::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormTextConvert::FormShow()
{
    if (DataModuleMorvelin)
        DataModuleMorvelin->SetContextMenuHelp(this, DataModuleMorvelin->PopupActionBar1());
    ELFilterCombo->setEditText(temp_ELFilterCombo_str);
    TextFontRefresh();
    StatusFilePanel->setCurrentWidget(StatusFileText);
    StatusFilesProgress->setValue(0);
    StatusFileProgress->setValue(0);
}

void TFormTextConvert::FormActivate()
{
    if (Global_ToolIsClosing || destroyed_)
        return;
    ActivateToolMainForm(this, nullptr, [this](int) { TextFontRefresh(); });
}

void TFormTextConvert::TextFontRefresh()
{
    textsett_rec32 settings;
    GetTextSettings(settings);
    ApplyFontToAllForms(settings.lang_details.font);
}

int32_t TFormTextConvert::HandleMessage1025(uint32_t msg, qintptr wParam, qintptr lParam)
{
    int32_t command = 0;
    if (msg == MV_WM_COMMAND && MessageFromCallingProgram(msg, wParam, lParam, command) &&
        command == kFormatmillFontRefreshCommand)
        TextFontRefresh();
    return 0;
}

void TFormTextConvert::SetBusyCursor(bool busy)
{
    if (busy == busyCursor_)
        return;
    busyCursor_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFormTextConvert::QuitWhenIdle()
{
    if (running_) {
        quitWanted_ = true;
        return;
    }
    quitWanted_ = false;
    if (TerminateProc)
        TerminateProc();
    else if (TerminateApplicationProc)
        TerminateApplicationProc();
    else
        QCoreApplication::quit();
}

void TFormTextConvert::closeEvent(QCloseEvent *event)
{
    if (running_) {
        // The run stops after the current file; the window closes then.
        stopLevel() = StopLevelAtFileEnd;
        FileAndDirIterator1.Stop();
        quitWanted_ = true;
        event->ignore();
        return;
    }
    TTMSStylableForm::closeEvent(event);
}

void TFormTextConvert::keyPressEvent(QKeyEvent *event) { TTMSStylableForm::keyPressEvent(event); }

bool TFormTextConvert::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Escape is taken as it goes down, not as it comes up: the press that
    // closes another dialog is that dialog's, and only its release would
    // reach this window. Only a run is stopped by it; otherwise the key is
    // the controls' own (a drop-down list closes, an edit is left alone).
    if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat() && widget && widget->window() == this &&
            !QApplication::activeModalWidget() && running_) {
            FormKeyUp(Qt::Key_Escape);
            return true;
        }
        return false;
    }
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        QComboBox *target = nullptr;
        for (QComboBox *box : {ElComboBoxAntes, ElComboBoxDepois})
            if (watched == box || watched == box->lineEdit())
                target = box;
        if (!target)
            return false;
        auto *drop = static_cast<QDropEvent *>(event);
        if (!ElComboBoxDragOver(drop->source())) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        if (type == QEvent::Drop)
            ElComboBoxDragDrop(target);
        return true;
    }
    return TTMSStylableForm::eventFilter(watched, event);
}

void TFormTextConvert::FormKeyUp(int key)
{
    if (key != Qt::Key_Escape || !running_)
        return;
    SetBusyCursor(false);
    if (EscapePressed(this)) {
        // Either way the run stops and the program stays: the files of the
        // folder under way are finished first, or the file under way is the
        // last (a large text in pieces ends at once, with nothing written).
        if (FinishThisFolderFirst(this)) {
            finishFolderThenStop_ = true;
        } else {
            stopLevel() = StopLevelAtFileEnd;
            FileAndDirIterator1.Stop();
        }
    }
    SetBusyCursor(true);
}

void TFormTextConvert::ButtonStopClick()
{
    FileAndDirIterator1.Stop();
    stopLevel() = StopLevelAtFileEnd;
}

void TFormTextConvert::ButtonHelpClick()
{
    int context = kFormatmillOtherHelp;
    if (PageControl1->currentWidget() == TabSheetFiles)
        context = kFormatmillFilesHelp;
    else if (PageControl1->currentWidget() == TabSheetFilters)
        context = kFormatmillFiltersHelp;
    else if (PageControl2->currentWidget() == TabSheetWholeFiles)
        context = kFormatmillWholeFilesHelp;
    if (HelpProc)
        HelpProc(context);
    else if (DataModuleMorvelin)
        DataModuleMorvelin->HandleAHelpFileChoice(context);
}

void TFormTextConvert::PageControl1Change()
{
    if (ButtonOK)
        ButtonOK->setText(QString(MVOK));
    // The user turns from a finished run to the next: its count and bars
    // are not left standing as if they were the next run's.
    if (!running_ && StatusText) {
        StatusText->clear();
        StatusFilesProgress->setRange(0, 1);
        StatusFilesProgress->setValue(0);
        ClearFileProgress();
    }
}

void TFormTextConvert::ClearFileProgress()
{
    StatusFileProgress->setValue(0);
    StatusFilePanel->setCurrentWidget(StatusFileText);
}

void TFormTextConvert::ButtonGoClick()
{
    if (running_)
        return;
    // 1.
    if (ButtonOK->text() == QString(MVClose)) {
        QuitWhenIdle();
        return;
    }
    running_ = true;
    struct TRunEnd {
        TFormTextConvert *form;
        ~TRunEnd()
        {
            form->SetBusyCursor(false);
            form->running_ = false;
        }
    } runEnd{this};

    finishFolderThenStop_ = false;
    PrepareFileGathering();
    if (!GatherSourceFiles())
        return;
    if (quitWanted_ || stopLevel() == StopLevelAndQuit) {
        running_ = false;
        QuitWhenIdle();
        return;
    }
    // 7.
    if (!RunSettingsAccepted())
        return;
    const int found = ProcessGatheredFiles();
    ShowRunOutcome(found);
    ButtonOK->setText(QString(MVClose));
    if (quitWanted_ || stopLevel() == StopLevelAndQuit) {
        running_ = false;
        QuitWhenIdle();
    }
}

void TFormTextConvert::PrepareFileGathering()
{
    // 2.
    PageControl1->setCurrentWidget(TabSheetFiles);
    conversion_wanted = CheckBoxTextConvert->isChecked();
    // Nothing of the last run stays standing: its count and its file.
    StatusText->clear();
    Label5->clear();
    StatusFilesProgress->setRange(0, 1);
    StatusFilesProgress->setValue(0);
    stopLevel() = StopLevelGoOn;
    FileAndDirIterator1.Clear();
    FileAndDirIterator1.LiteralFileMask = false;
    FileAndDirIterator1.AcceptHidden = false;
    // 3.
    if (SubDirsCheckBox->isChecked() && ELFilterCombo->currentText().isEmpty())
        ELFilterCombo->setEditText(QStringLiteral("*.*"));
    FileAndDirIterator1.FileMask = FileFilterWithinFilterText(ELFilterCombo->currentText());
}

bool TFormTextConvert::GatherSourceFiles()
{
    SetBusyCursor(true);
    // 4. and 5.
    // A name shown with its bytes as \xNN is taken back as those bytes.
    const QString source = TypedFileName(ElFolderNameEditSource->Text().trimmed());
    bool singleFile = false;
    QString head;
    if (!source.isEmpty() && DriveAndFolderExist(source)) {
        head = WithoutTrailingSlash(QDir::cleanPath(QDir(source).absolutePath()));
        // A folder after a single file: the mask the file's name replaced
        // comes back, unless the user has typed another since.
        if (!singleFileMask_.isEmpty() && ELFilterCombo->currentText() == singleFileMask_) {
            ELFilterCombo->setEditText(maskBeforeSingleFile_);
            FileAndDirIterator1.FileMask = FileFilterWithinFilterText(maskBeforeSingleFile_);
        }
        singleFileMask_.clear();
    } else if (!source.isEmpty() && DriveAndFileExist(source)) {
        // One file: only that file, taken by its exact name, however it
        // looks, and not files of that name in sub-folders.
        const QFileInfo info(source);
        head = WithoutTrailingSlash(info.absolutePath());
        if (singleFileMask_.isEmpty() || ELFilterCombo->currentText() != singleFileMask_)
            maskBeforeSingleFile_ = ELFilterCombo->currentText();
        singleFileMask_ = FileNameForDisplay(info.fileName());
        ELFilterCombo->setEditText(singleFileMask_);
        FileAndDirIterator1.FileMask = info.fileName();
        FileAndDirIterator1.LiteralFileMask = true;
        FileAndDirIterator1.AcceptHidden = true;
        singleFile = true;
    }
    // A source that names nothing is not an empty folder: say so.
    if (!source.isEmpty() && head.isEmpty()) {
        SetBusyCursor(false);
        StyledColumnListboxResults->clear();
        FailedToFind(FileNameForDisplay(source));
        return false;
    }
    FileAndDirIterator1.HeadDir = head;
    FileAndDirIterator1.IncludeSubFolders = SubDirsCheckBox->isChecked() && !singleFile;
    StyledColumnListboxResults->clear();
    source_file.clear();
    converted_file.clear();
    // 6.
    if (!head.isEmpty())
        FileAndDirIterator1.IterateFindingFiles();
    // The folder names and numbers of the gathering are not left standing.
    Label5->clear();
    SetBusyCursor(false);
    return true;
}

int TFormTextConvert::ProcessGatheredFiles()
{
    // 8.
    if (conversion_actions.Contains(TC_lemmatising) && engine->lemma_total > 50)
        Label6->setText(Format(MVNManyLemmaForms, {double(engine->lemma_total)}));
    else
        Label6->clear();
    // 9.
    const int found = FileAndDirIterator1.FilesFound();
    StatusText->setText(Format(QStringLiteral("%.0n"), {double(found)}));
    StatusFilesProgress->setRange(0, qMax(found, 1));
    StatusFilesProgress->setValue(0);
    // 10.
    handled_ = 0;
    filesStarted_ = 0;
    statusDue_ = TDueByTime();
    settleDue_ = TDueByTime(std::chrono::milliseconds(100));
    // The first lines come once the run has gone on a while: a run of a
    // moment waits for the disk once, at its end.
    settleDue_.Due();
    runFolder_.clear();
    engine->StartRun();
    SetBusyCursor(true);
    FileAndDirIterator1.ProcessAllFilesFound();
    // A stop or the last file: every file written has its name and its line.
    engine->SettleSaves();
    StatusFilesProgress->setValue(filesStarted_);
    // No file is under way any more: its bar does not stand at its last share.
    ClearFileProgress();
    SetBusyCursor(false);
    return found;
}

void TFormTextConvert::ShowRunOutcome(int found)
{
    // The last file's "converting ..." or "filtering ..." is done with.
    Label5->clear();
    // 11. The files handled, not the lines saying why others were not.
    AddResultLine(ClosingLineText(handled_, found), QString(), QString());
    // 12.
    const int count = StyledColumnListboxResults->count();
    const int top = qMax(0, count - 5);
    if (count > 0) {
        StyledColumnListboxResults->setCurrentRow(top);
        StyledColumnListboxResults->scrollToItem(StyledColumnListboxResults->item(top),
                                                 QAbstractItemView::PositionAtTop);
    }
    // 13. The results list is on the results page, which a run that only
    // filters shows too: its lines and closing line are there.
    PageControl1->setCurrentWidget(TabSheetConversion);
    PageControl2->setCurrentWidget(AdvOfficePageResults);
}

void TFormTextConvert::AddResultLine(const QString &line, const QString &source, const QString &converted)
{
    if (engine)
        engine->SettleSaves();
    auto *item = new QListWidgetItem(line);
    item->setData(Qt::UserRole, source);
    item->setData(Qt::UserRole + 1, converted);
    StyledColumnListboxResults->addItem(item);
}

void TFormTextConvert::FileAndDirIterator1ProcessingAFile(const QString &FileName, const TMySearchRec &)
{
    // 1.
    if (stopLevel() != StopLevelGoOn)
        return;
    const QString folder = QFileInfo(FileName).absolutePath();
    if (finishFolderThenStop_ && !runFolder_.isEmpty() && folder != runFolder_) {
        stopLevel() = StopLevelAtFileEnd;
        FileAndDirIterator1.Stop();
        return;
    }
    runFolder_ = folder;
    // 2.
    ++filesStarted_;
    StatusFileProgress->setValue(0);
    // The lines show a name that is not UTF-8 with its bytes as \xNN; the
    // lines keep the real name for the view commands.
    const QString shown = FileNameForDisplay(FileName);
    // 3.
    if (filter_action != TFno_filtering) {
        ShowFileUnderWay(Format(MVFilteringX, {shown}), false);
        // Paints and answers at most every so often, not once a file: a
        // folder of small texts would spend most of its time repainting.
        MyYieldProcess();
        if (stopLevel() != StopLevelGoOn)
            return;
        const QStringList searchStrings = ComboItems(ElComboBoxContaining);
        if (engine->FilteredAFile(FileName, TypedFileName(ElFolderNameEditCopyOrMove->Text()), &searchStrings,
                                  ElComboBoxContaining->currentText(), ElComboBoxBefore->currentText(),
                                  ElComboBoxBetween1->currentText(), ElComboBoxBetween2->currentText(),
                                  filter_action, filter_place, ElCheckBoxMissingFromFilter->isChecked(),
                                  TypedFileName(ElFolderNameEditMissingFromFilter->Text()), BuildASubDir,
                                  try_all_search_strings, addTxt, filterintoUnicode)) {
            AddResultLine(Format(MVXFiltered, {Quoted(shown)}), FileName, QString());
            ++handled_;
            return;
        }
        if (!engine->failure_reason.isEmpty())
            AddResultLine(Format(QString::fromUtf16(NotFilteredLine), {Quoted(shown), engine->failure_reason}),
                          FileName, QString());
    }
    // 4.
    if (conversion_wanted && conversion_actions.Bits() != 0) {
        if (!ConvertToOtherDir && NamedFileIsLink(FileName)) {
            AddResultLine(Format(QString::fromUtf16(SkippedFolderLine),
                                 {Quoted(shown), QString::fromUtf16(LinkNotConvertedInPlace)}),
                          FileName, QString());
            return;
        }
        ShowFileUnderWay(Format(MVConvertingX, {shown}), false);
        MyYieldProcess();
        if (stopLevel() != StopLevelGoOn)
            return;
        const bool noConfirmation = conversion_actions.Contains(TC_one_change) && !CheckboxConfirm->isChecked();
        // The outcome comes to AddConversionLine once the file has its name.
        engine->ConvertedAFile(FileName, FileAndDirIterator1.HeadDir, TypedFileName(ElFolderNameEditTarget->Text()),
                               tag_span, uint32_t(conversion_LCID), conversion_actions, noConfirmation,
                               ConvertToOtherDir);
        if (settleDue_.Due())
            engine->SettleSaves();
    }
}

void TFormTextConvert::ShowFileUnderWay(const QString &text, bool now)
{
    fileUnderWay_ = text;
    if (!now && !statusDue_.Due())
        return;
    StatusFilesProgress->setValue(filesStarted_);
    Label5->setText(text);
}

void TFormTextConvert::AddConversionLine(const TConversionOutcome &outcome)
{
    const QString shown = FileNameForDisplay(outcome.source);
    if (!outcome.converted) {
        // Every file that was not converted is listed with the reason.
        AddResultLine(Format(QString::fromUtf16(NotConvertedLine), {Quoted(shown), outcome.failure_reason}),
                      outcome.source, QString());
        return;
    }
    ++handled_;
    // The line names the file written whenever it is not the source itself
    // (an import saved beside it, an output whose name was taken and so
    // saved under a name of its own).
    const bool renamed = !outcome.renamed_from.isEmpty();
    if (ConvertToOtherDir || renamed || outcome.saved_filename != outcome.source)
        AddResultLine(Format(MVXconverted_equalsY,
                             {Quoted(shown), Quoted(FileNameForDisplay(outcome.saved_filename))}) +
                          (renamed ? Format(QString::fromUtf16(RenamedOutputNote),
                                            {Quoted(FileNameForDisplay(outcome.renamed_from))})
                                   : QString()),
                      outcome.source, outcome.saved_filename);
    else
        AddResultLine(Format(MVXconverted, {Quoted(shown)}), outcome.source, QString());
}

void TFormTextConvert::FileAndDirIterator1FoundDir(const QString &DirName)
{
    Label5->setText(FileNameForDisplay(DirName));
}

void TFormTextConvert::FileAndDirIterator1DirProgress(int dirnum) { Label5->setText(QString::number(dirnum)); }

void TFormTextConvert::EngineProgress(int32_t n, int32_t out_of)
{
    StatusFilePanel->setCurrentWidget(StatusFileProgress);
    StatusFileProgress->setValue(ProgressPercent(n, out_of));
}

int32_t TFormTextConvert::EngineConfirm(const QString &context, const QString &rule)
{
    return OKToConvertUsingTheRule(this, context, rule);
}

void TFormTextConvert::CheckBoxTextConvertClick()
{
    const bool on = CheckBoxTextConvert->isChecked();
    for (int i = 0; i < AdvOfficePagerWholeFileAlternatives->count(); ++i)
        for (QWidget *w : AdvOfficePagerWholeFileAlternatives->widget(i)->findChildren<QWidget *>(
                 QString(), Qt::FindDirectChildrenOnly))
            w->setEnabled(on);
    for (QGroupBox *group : {GroupBoxConversionType, GroupBoxTextConversion, GroupBoxConversionRules,
                             GroupBoxExtracting})
        for (QWidget *w : group->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w != CheckBoxTextConvert && !qobject_cast<QTabWidget *>(w))
                w->setEnabled(on);
}

void TFormTextConvert::CheckBoxFilterClick()
{
    const bool on = CheckBoxFilter->isChecked();
    for (QGroupBox *group : {GroupBoxFilters, GroupBoxAction, GroupBoxContaining, GroupBoxOtherwise})
        for (QWidget *w : group->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w != CheckBoxFilter && !qobject_cast<QTabWidget *>(w))
                w->setEnabled(on);
}

void TFormTextConvert::ElComboBoxDOStoANSIChange()
{
    const int index = ComboBoxWinCodepage->currentIndex();
    if (index < 0)
        return;
    SetRadioChecked(RadioCodepageConvert, true);
    engine->SetWinCodepageConvert(uint16_t(ComboBoxWinCodepage->itemData(index).toInt()));
}

void TFormTextConvert::ElFileNameEditConversionFileChange()
{
    ButtonEditConversionFile->setEnabled(true);
    SetRadioChecked(RadioButtonTransFile, true);
}

void TFormTextConvert::ElComboBoxAntesChange() { SetRadioChecked(RadioButtonOneChange, true); }

bool TFormTextConvert::ElComboBoxDragOver(QObject *Source) const
{
    return qobject_cast<QListWidget *>(Source) != nullptr;
}

void TFormTextConvert::ElComboBoxDragDrop(QComboBox *target)
{
    if (!target || !target->lineEdit())
        return;
    QListWidgetItem *item = ElListBox1->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString text = TokenDropText(item->text());
    if (text.isEmpty())
        return;
    // QLineEdit::insert replaces the selected text, or inserts at the caret.
    target->lineEdit()->insert(text);
    if (target == ElComboBoxAntes)
        ElComboBoxAntesChange();
}

void TFormTextConvert::ElPopupButtonNumberingClick()
{
    TFormInsertNumbering *dialog = FormInsertNumbering;
    if (!dialog) {
        if (!ownNumbering_)
            ownNumbering_ = std::make_unique<TFormInsertNumbering>();
        dialog = ownNumbering_.get();
    }
    SetRadioChecked(ElRadioButtonInsertNumbering, dialog->ShowModal() == mrOk);
}

void TFormTextConvert::AdvGlowButtonColumnTagClick()
{
    TFormColumnTagged *dialog = FormColumnTagged;
    if (!dialog) {
        if (!ownColumnTagged_)
            ownColumnTagged_ = std::make_unique<TFormColumnTagged>();
        dialog = ownColumnTagged_.get();
    }
    dialog->ShowModal();
}

void TFormTextConvert::AdvGlowButtonSimplifyXMLClick()
{
    if (!FormSimplifyXML)
        FormSimplifyXML = std::make_unique<TFormSimplifyXML>();
    engine->XML_Simplication.Removals.clear();
    SetRadioChecked(AdvOfficeRadioButtonXMLSimplification, FormSimplifyXML->ShowModal() == mrOk);
    if (AdvOfficeRadioButtonXMLSimplification->isChecked())
        engine->XML_Simplication = FormSimplifyXML->XML_Simplifications;
}

void TFormTextConvert::AdvOfficeRadioButtonNoOtherChangesClick()
{
    if (!AdvOfficeRadioButtonNoOtherChanges->isChecked())
        return;
    for (QButtonGroup *group : {GroupMarkup99, GroupWordExcelPDF99, GroupPreUnicode99, GroupOther99})
        for (QAbstractButton *b : group->buttons())
            SetRadioChecked(b, false);
}

void TFormTextConvert::RadioFromPDFClick()
{
    if (RadioFromPDF->isChecked())
        PDFConversionTricky(this);
}

void TFormTextConvert::ElPopupButtonLoadRefcorpClick(QObject *Sender)
{
    if (Sender == ElPopupButtonLoadRefcorpXML)
        LoadFilterList(QStringLiteral("Refcorp XML categories.txt"));
    else
        LoadFilterList(QStringLiteral("Refcorp World categories.txt"));
}

void TFormTextConvert::LoadFilterList(const QString &name)
{
    ElComboBoxContaining->clear();
    const QString fileName = UserReadWriteFolder() + u'/' + name;
    if (!QFileInfo(fileName).isFile())
        return;
    TPossiblyDodgyTextStringlist list;
    if (!list.LoadFromFile(fileName))
        return;
    for (const QString &line : list.Lines())
        // An empty item would be found in every text.
        if (!line.isEmpty())
            ElComboBoxContaining->addItem(line);
    if (ElComboBoxContaining->count() > 0)
        ElComboBoxContaining->setCurrentIndex(ElComboBoxContaining->count() - 1);
}

void TFormTextConvert::ElFolderNameEditSourceDialogExecute()
{
    const QString source = ElFolderNameEditSource->Text();
    if (!DriveAndFolderExist(source))
        ELFilterCombo->setEditText(QFileInfo(source).fileName());
}

void TFormTextConvert::ButtonEditConversionFileClick()
{
    if (OpenFileProc)
        OpenFileProc(ElFileNameEditConversionFile->Text());
}

void TFormTextConvert::AdvGlowButtonUnderscoringClick()
{
    if (OpenFileProc)
        OpenFileProc(AdvFileNameEditUnderscoring->Text());
}

void TFormTextConvert::AdvFileNameEditUnderscoringChange()
{
    AdvGlowButtonUnderscoring->setEnabled(true);
    SetRadioChecked(AdvOfficeRadioButtonUnderscoring, true);
}

void TFormTextConvert::ListBoxResultsClick()
{
    source_file.clear();
    converted_file.clear();
    QListWidgetItem *item = StyledColumnListboxResults->currentItem();
    if (!item || !item->isSelected())
        return;
    // A line made by a run keeps its names; Linux names may hold double
    // quotes, which the text of the line cannot tell apart.
    const QVariant source = item->data(Qt::UserRole);
    if (source.isValid() && !source.toString().isEmpty()) {
        source_file = source.toString();
        converted_file = item->data(Qt::UserRole + 1).toString();
        return;
    }
    if (!source.isValid())
        ResultLineFileNames(item->text(), source_file, converted_file);
}

void TFormTextConvert::ViewSource1Click()
{
    if (OpenFileProc && !source_file.isEmpty())
        OpenFileProc(source_file);
}

void TFormTextConvert::Viewconvertedfile1Click()
{
    if (OpenFileProc && !converted_file.isEmpty())
        OpenFileProc(converted_file);
}
