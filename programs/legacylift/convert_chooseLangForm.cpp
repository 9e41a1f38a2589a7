#include "programs/legacylift/convert_chooseLangForm.h"

#include "programs/legacylift/codepage16.h"
#include "programs/legacylift/legacy_state.h"
#include "programs/legacylift/old_conversion.h"

#include "core/mvelin_minimal.h"
#include "core/mvelin_minimal_progress.h"
#include "core/tool_starter.h"
#include "core/work_derived.h"
#include "outside/file_utils.h"
#include "outside/mdef_mini.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/mykpsmall.h"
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
#include <QDate>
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
#include <QScreen>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

#include <sys/stat.h>

std::function<QStringList()> LegacyliftHelpFileSource;

namespace {

// The suite's shell.
// The tools whose signatures converted files carry.
// Old kinds below this are accepted into the run's list as they are.
constexpr list_type kFirstUnacceptedOldKind = 42;
// Images of the shared lists.
constexpr int kStopImage = 55;
constexpr int kOKImage = 1;
// How often the open language question lets the caller process its
// messages.
constexpr int kQuestionPollMs = 100;
// The copy folder a first start offers, below the base folder.
const char *const kFirstCopyFolder = "converted";

QString S(const char *text) { return QString::fromUtf8(text); }

QStringList DefaultHelpFiles()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString name = program.completeBaseName() + QStringLiteral(".txt");
    return {program.dir().filePath(name), program.dir().filePath(QStringLiteral("instructions/") + name)};
}

// Sets the current tool for the length of a save and puts the converter's
// own number back however the save ends.
class TToolDuringSave {
public:
    explicit TToolDuringSave(tool_type tool) { SetCurrentTool(tool); }
    ~TToolDuringSave() { SetCurrentTool(kLegacyliftTool); }
    TToolDuringSave(const TToolDuringSave &) = delete;
    TToolDuringSave &operator=(const TToolDuringSave &) = delete;
};

QString TodayText() { return QLocale().toString(QDate::currentDate(), QLocale::ShortFormat); }

// The hour-glass for the length of a run, put back however the run ends.
class TRunCursor {
public:
    TRunCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TRunCursor() { QApplication::restoreOverrideCursor(); }
    TRunCursor(const TRunCursor &) = delete;
    TRunCursor &operator=(const TRunCursor &) = delete;
};

}  // namespace

TForm2::TForm2(QWidget *parent, bool hosted) : TTMSStylableForm(parent), hosted_(hosted)
{
    setObjectName(S("Form2"));
    setWindowTitle(S("Converting Morvelin 1, 2 or 3 data"));
    setWindowFlag(Qt::Tool, false);
    BuildControls();
    SaveConverted = [](TMorvelinholder &doc, const QString &destination, QString &why) {
        return SaveConvertedDocument(doc, destination, why);
    };
    FormCreate();
}

TForm2::~TForm2() { FormDestroy(); }

void TForm2::BuildControls()
{
    auto *main = new QVBoxLayout(this);
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    main->addWidget(PageControl1, 1);

    // Converting page: the check list and the language question beside it.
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

    // Choose Files page.
    TabSheetChooseFiles = Named(new QWidget(PageControl1), "TabSheetChooseFiles");
    PageControl1->addTab(TabSheetChooseFiles, S("Choose Files"));
    auto *grid = new QGridLayout(TabSheetChooseFiles);
    Label4 = Named(new QLabel(S("file specifications (e.g. *.lst):"), TabSheetChooseFiles), "Label4");
    ComboBoxFileSpecs = Named(new QComboBox(TabSheetChooseFiles), "ComboBoxFileSpecs");
    ComboBoxFileSpecs->setEditable(true);
    ComboBoxFileSpecs->setInsertPolicy(QComboBox::InsertAtTop);
    Label5 = Named(new QLabel(S("folder:"), TabSheetChooseFiles), "Label5");
    ElFolderNameEditChooseFilesBaseFolder =
        Named(new TFolderNameEdit(TabSheetChooseFiles), "ElFolderNameEditChooseFilesBaseFolder");
    CheckBoxSubFoldersToo = Named(new QCheckBox(S("include sub-folders"), TabSheetChooseFiles), "CheckBoxSubFoldersToo");
    CheckBoxSubFoldersToo->setChecked(true);
    ButtonFindFiles = Named(new QPushButton(S("1.Build list"), TabSheetChooseFiles), "ButtonFindFiles");
    ButtonChosenFiles = Named(new QPushButton(S("2.Process list"), TabSheetChooseFiles), "ButtonChosenFiles");
    ButtonChosenFiles->setEnabled(false);
    CheckBoxCopy = Named(new QCheckBox(S("copy to"), TabSheetChooseFiles), "CheckBoxCopy");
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
    grid->addWidget(Label6, 5, 0);
    grid->addWidget(ElFolderNameEditCopyFolder, 5, 1);
    grid->setRowStretch(6, 1);

    // Help page.
    TabSheet1 = Named(new QWidget(PageControl1), "TabSheet1");
    PageControl1->addTab(TabSheet1, S("Help"));
    auto *help = new QVBoxLayout(TabSheet1);
    Memo1 = Named(new QPlainTextEdit(TabSheet1), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    help->addWidget(Memo1);

    // The panel at the bottom with the status texts, the bar and the buttons.
    PanelProgressbar = Named(new QWidget(this), "PanelProgressbar");
    auto *panel = new QGridLayout(PanelProgressbar);
    Label1 = Named(new QLabel(PanelProgressbar), "Label1");
    Label2 = Named(new QLabel(PanelProgressbar), "Label2");
    Label3 = Named(new QLabel(PanelProgressbar), "Label3");
    LabelLang = Named(new QLabel(PanelProgressbar), "LabelLang");
    // Long texts (a file's whole name, the words of the language question)
    // are cut at the window's edge rather than widening it.
    for (QLabel *label : {Label1, Label2, LabelLang})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ProgressBar1 = Named(new QProgressBar(PanelProgressbar), "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    ButtonOK = Named(new QPushButton(S("OK"), PanelProgressbar), "ButtonOK");
    ButtonOK->hide();
    ButtonEscape = Named(new QPushButton(S("Stop"), PanelProgressbar), "ButtonEscape");
    panel->addWidget(Label1, 0, 0, 1, 3);
    panel->addWidget(LabelLang, 0, 3);
    panel->addWidget(Label2, 1, 0);
    panel->addWidget(Label3, 1, 1);
    panel->addWidget(ButtonOK, 1, 2);
    panel->addWidget(ButtonEscape, 1, 3);
    panel->addWidget(ProgressBar1, 2, 0, 1, 4);
    // The file's name and the closing line take what the buttons leave.
    panel->setColumnStretch(0, 1);
    main->addWidget(PanelProgressbar);

    // Escape presses Stop.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, ButtonEscape, &QPushButton::click);
    connect(ButtonEscape, &QPushButton::clicked, this, [this] { ButtonEscapeClick(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonFindFiles, &QPushButton::clicked, this, [this] { ButtonFindFilesClick(); });
    connect(ButtonChosenFiles, &QPushButton::clicked, this, [this] { ButtonChosenFilesClick(); });
    connect(CheckBoxCopy, &QCheckBox::toggled, this, [this] { CheckBoxCopyClick(); });
    // Leaving the copy folder box, or Enter in it.
    connect(ElFolderNameEditCopyFolder->LineEdit(), &QLineEdit::editingFinished, this,
            [this] { LMDBrowseCopyFolderExit(); });
    resize(640, 460);
}

void TForm2::FormCreate()
{
    AYieldProcessProc = QtYieldProcess;
    PrepareFormControls(this);
    ButtonEscape->setIcon(ImageListMain.Icon(kStopImage));
    ButtonOK->setIcon(ImageListHelpOKCancel16.Icon(kOKImage));
    finished = false;
    Label3->clear();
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
    try {
        ReadFormSettingsFromIni(this, GetIniFilename());
    } catch (const std::exception &) {
    }
    FileAndDirIterator1.AcceptHidden = false;
    FileAndDirIterator1.AcceptSystem = false;
    FileAndDirIterator1.SortByName = true;
    FileAndDirIterator1.ReadZipFiles = true;
    FileAndDirIterator1.FileMask = QStringLiteral("*.*");
    FileAndDirIterator1.DirMask = QStringLiteral("*.*");
    FileAndDirIterator1.ZipMask = QStringLiteral("*.*");
    FileAndDirIterator1.IncludeSubFolders = false;
    FileAndDirIterator1.OnProcessingAFile = [this](const QString &name, const TMySearchRec &rec) {
        FileAndDirIterator1FoundFile(name, rec);
    };
    FileAndDirIterator1.OnSkipped = [this](const QString &name, const QString &why) {
        skipped_.append({name, why});
    };
    FilesToConvert.clear();

    const QStringList helpFiles = LegacyliftHelpFileSource ? LegacyliftHelpFileSource() : DefaultHelpFiles();
    bool helpRead = false;
    for (const QString &file : helpFiles) {
        QFile help(file);
        if (help.open(QIODevice::ReadOnly)) {
            Memo1->setPlainText(QString::fromUtf8(help.readAll()));
            helpRead = true;
            break;
        }
    }
    if (!helpRead)
        FailedToFind(helpFiles.value(0));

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
        item->setData(Qt::UserRole, i);
    }
    CheckBoxCopyClick();
    Label1->clear();
    Label2->clear();
    PageControl1->setCurrentWidget(TabSheetChooseFiles);
}

void TForm2::FormShow()
{
    LabelLang->setText(WideText(CurrentLang.language_name));
    CheckListBoxFilesConverted->clear();
    for (int i = 0; i < ListBoxLanguages->count(); ++i)
        if (ListBoxLanguages->item(i)->data(Qt::UserRole).toInt() == language) {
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
    if (event->spontaneous())
        return;
    if (!centred_) {
        centred_ = true;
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
        if (question_)
            question_->quit();
        event->ignore();
        return;
    }
    TTMSStylableForm::closeEvent(event);
}

// ------------------------------------------------------------------ events

void TForm2::SetTellConversion(TNoSenderConversionEvent e) { fConversionEvent = std::move(e); }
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
    if (running_)
        return;
    // The mask in use joins the top of the box's list, so that it is kept.
    const QString mask = ComboBoxFileSpecs->currentText().trimmed();
    if (!mask.isEmpty()) {
        const int at = ComboBoxFileSpecs->findText(mask, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (at != 0) {
            if (at > 0)
                ComboBoxFileSpecs->removeItem(at);
            ComboBoxFileSpecs->insertItem(0, mask);
        }
        ComboBoxFileSpecs->setCurrentIndex(0);
    }
    FileAndDirIterator1.Clear();
    skipped_.clear();
    FilesToConvert.clear();
    zipMembers_.clear();
    FileAndDirIterator1.FileMask = mask.isEmpty() ? QStringLiteral("*.*") : mask;
    FileAndDirIterator1.HeadDir = ElFolderNameEditChooseFilesBaseFolder->Text();
    FileAndDirIterator1.IncludeSubFolders = CheckBoxSubFoldersToo->isChecked();
    const int found = FileAndDirIterator1.IterateFindingFiles();
    Label1->setText(QLocale().toString(found) + QStringLiteral(" found"));
    ButtonChosenFiles->setEnabled(found > 0);
}

void TForm2::FileAndDirIterator1FoundFile(const QString &filename, const TMySearchRec &rec)
{
    FilesToConvert << filename;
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
    if (CheckBoxCopy->isChecked() && (copy.isEmpty() || QDir::isRelativePath(copy))) {
        NotifyMessage(TNoticeKind::Warning, windowTitle(),
                      S("\"copy to\" needs a whole folder name, beginning at the top of the disk."));
        return;
    }
    FilesToConvert.clear();
    zipMembers_.clear();
    FileAndDirIterator1.ProcessAllFilesFound();
    QString copied;
    const QString clash = CopyClash(copied);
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
    escaping = true;
    if (question_)
        question_->quit();
    if (finished && TerminateApplicationProc)
        TerminateApplicationProc();
}

void TForm2::CheckBoxCopyClick()
{
    const bool on = CheckBoxCopy->isChecked();
    ElFolderNameEditCopyFolder->setEnabled(on);
    Label6->setEnabled(on);
}

void TForm2::LMDBrowseCopyFolderExit()
{
    const QString folder = ElFolderNameEditCopyFolder->Text().trimmed();
    if (folder.isEmpty() || DriveAndFolderExist(folder))
        return;
    if (OKtoCreateDir(folder))
        MakeNamedFolder(folder);
}

// -------------------------------------------------------------------- run

void TForm2::RunProblem(const QString &text) { NotifyMessage(TNoticeKind::Error, S("Error"), text); }

namespace {

// While a run lasts, the old units' notes go to its results, and the
// missing language-information file is told once.
class TRunNotes {
public:
    explicit TRunNotes(std::function<void(const QString &)> sink)
    {
        TLegacyUnitState &state = LegacyState();
        state.note_sink = std::move(sink);
        state.langinfo_missing_told = false;
    }
    ~TRunNotes() { LegacyState().note_sink = nullptr; }
    TRunNotes(const TRunNotes &) = delete;
    TRunNotes &operator=(const TRunNotes &) = delete;
};

// A file as the system knows it, so that a second name of one file (a link,
// a folder reached twice) is still the same file.
using TFileIdentity = QPair<quint64, quint64>;

bool IdentityOf(const QString &name, TFileIdentity &identity)
{
    struct stat st {};
    if (::stat(NativeFileName(name).constData(), &st) != 0)
        return false;
    identity = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

bool SameFile(const QString &a, const QString &b)
{
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    TFileIdentity first, second;
    return IdentityOf(a, first) && IdentityOf(b, second) && first == second;
}

// The names a converted copy of an old file may take: the kind's extension
// is added to a name without one, and the kind is not known before the file
// is read.
QStringList PossibleSavedNames(const QString &destination)
{
    QStringList names;
    for (const list_type kind : {ListTypeOf(TListKind::WordList), ListTypeOf(TListKind::Concordance)})
        if (!names.contains(SavedNameOf(destination, kind)))
            names << SavedNameOf(destination, kind);
    return names;
}

QString Count(int n) { return QLocale().toString(n); }

}  // namespace

QString TForm2::CopyClash(QString &CopiedFile) const
{
    if (!CheckBoxCopy->isChecked())
        return QString();
    QHash<QString, QString> byPath;
    QHash<TFileIdentity, QString> byIdentity;
    for (const QString &name : FilesToConvert) {
        byPath.insert(QDir::cleanPath(name), name);
        TFileIdentity identity;
        if (IdentityOf(name, identity))
            byIdentity.insert(identity, name);
    }
    const QString base = ElFolderNameEditChooseFilesBaseFolder->Text();
    const QString copy = ElFolderNameEditCopyFolder->Text();
    for (const QString &name : FilesToConvert) {
        for (const QString &saved : PossibleSavedNames(ConvertedFileDestination(name, true, base, copy))) {
            QString hit = byPath.value(QDir::cleanPath(saved));
            TFileIdentity identity;
            if (hit.isEmpty() && IdentityOf(saved, identity))
                hit = byIdentity.value(identity);
            if (!hit.isEmpty()) {
                CopiedFile = name;
                return hit;
            }
        }
    }
    return QString();
}

void TForm2::AddResult(const QString &name, const QString &text)
{
    ListBoxResults->addItem(name.isEmpty() ? text : FileNameForDisplay(name) + S(": ") + text);
    ListBoxResults->scrollToBottom();
}

void TForm2::NotConverted(const QString &name, const QString &why)
{
    ++notConverted_;
    AddResult(name, why);
}

void TForm2::PrepareItem(const QString &name)
{
    bool accepted = false;
    QString why = S("not an old suite file");
    if (zipMembers_.contains(name)) {
        why = S("inside a zip archive, which is not read");
    } else if (!NamedFileIsRegular(name)) {
        why = NamedFileExists(name) ? S("not a regular file") : S("no such file");
    } else {
        LegacyState().load_fault.clear();
        list = OldFileKind(name);
        if (list < kFirstUnacceptedOldKind) {
            accepted = true;
        } else {
            // A file that cannot be opened says why rather than what it is not.
            if (!LegacyState().load_fault.isEmpty())
                why = LegacyState().load_fault;
            TMVStored_File_rec rec;
            rec.filename = name;
            accepted = WasAMorvelin32BitFile(rec);
            rec.filename = name;
            accepted = accepted || IsAMorvelin32BitFile(rec);
        }
    }
    if (accepted) {
        // Shown as the system spells it, its bytes kept for opening it.
        auto *item = new QListWidgetItem(FileNameForDisplay(name), CheckListBoxFilesConverted);
        item->setData(Qt::UserRole, name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    } else {
        wide = name;
        NotConverted(name, why);
        CallTellNonMVFile(wide);
    }
}

bool TForm2::ProcessItem(int i)
{
    QListWidgetItem *item = CheckListBoxFilesConverted->item(i);
    CheckListBoxFilesConverted->setCurrentItem(item);
    CallProcessMensagens();
    MyYieldProcess();
    const QString name = item->data(Qt::UserRole).toString();
    const QString shown = item->text();
    wide = name;
    TMVStored_File_rec rec;
    rec.filename = wide;
    if (IsAMorvelin32BitFile(rec)) {
        item->setText(shown + S(" (new format)"));
        NotConverted(name, S("already in the current format"));
        CallProcessMensagens();
        CallTellConversion(wide, conversion_already_current);
        MyYieldProcess();
        return false;
    }
    rec.filename = wide;
    if (WasAMorvelin32BitFile(rec)) {
        NotConverted(name, S("an earlier 32-bit suite file, which is not converted"));
        MyYieldProcess();
        return false;
    }
    starting = 0;
    n_dbase_lists = 1;
    list = OldFileKind(wide);
    MyYieldProcess();
    failure_.clear();
    bool loaded = false;
    bool done = false;
    if (IsListKind(list, TListKind::WordList)) {
        loaded = LoadOldWordlistsWithLanguage(name);
        item->setCheckState(loaded ? Qt::Checked : Qt::Unchecked);
        if (loaded)
            done = ConvertAndSaveOldWordlist(name);
    } else if (IsListKind(list, TListKind::Concordance)) {
        loaded = LoadOldConcordance(name, csr, lang_group, dir_info, file_info, colloc, conc, conc_notes);
        item->setCheckState(loaded ? Qt::Checked : Qt::Unchecked);
        if (loaded)
            done = ConvertAndSaveOldConcordance(name);
        else
            failure_ = S("load failed: ") + (LegacyState().load_fault.isEmpty() ? S("not readable as an old concordance")
                                                                              : LegacyState().load_fault);
    } else {
        const char *kind = list < old_signature_slots ? old_list_signatures[size_t(list)] : "";
        failure_ = S("an old \"") + QString::fromLatin1(kind) +
                   S("\" file, which is not converted (only word lists and concordances are)");
    }
    wide = name;
    if (loaded && done) {
        item->setText(shown + S(" (") + CurrentLanguageName() + u')');
        CallTellConversion(wide, conversion_done);
    } else {
        NotConverted(name, failure_.isEmpty() ? S("not converted") : failure_);
        if (loaded) {
            item->setCheckState(Qt::Unchecked);
            CallTellConversion(wide, conversion_failed);
            CallTellDudFile(wide);
        }
    }
    CallProcessMensagens();
    MyYieldProcess();
    return loaded && done;
}

void TForm2::ConvertThem()
{
    running_ = true;
    finished = false;
    escaping = false;
    panic_mode = 0;
    closeAfterRun_ = false;
    int converted = 0;
    notConverted_ = 0;
    Label1->clear();
    Label2->clear();
    Label3->clear();
    TRunCursor cursor;
    CheckListBoxFilesConverted->clear();
    ListBoxResults->clear();
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    const int listed = int(FilesToConvert.size() + skipped_.size());
    TRunNotes notes([this](const QString &note) { AddResult(wide, S("note: ") + note); });
    try {
        for (const auto &[name, why] : std::as_const(skipped_)) {
            NotConverted(name, why);
            CallTellNonMVFile(FileNameForDisplay(name));
        }
        const int toCheck = int(FilesToConvert.size());
        for (int i = 0; i < toCheck; ++i) {
            // A stop the shell or a calling program sent counts as Stop.
            if (panic_mode > 0)
                escaping = true;
            if (escaping)
                break;
            CallProcessMensagens();
            MyYieldProcess();
            Label3->setText(S("checking ") + Count(i + 1) + S(" of ") + Count(toCheck));
            PrepareItem(FilesToConvert[i]);
        }
        FilesToConvert.clear();

        const int items = CheckListBoxFilesConverted->count();
        ProgressBar1->setRange(0, std::max(items, 1));
        for (int i = 0; i < items; ++i) {
            if (panic_mode > 0)
                escaping = true;
            if (escaping)
                break;
            Label2->setText(CheckListBoxFilesConverted->item(i)->text());
            Label3->setText(Count(i + 1) + S(" of ") + Count(items));
            if (ProcessItem(i))
                ++converted;
            ProgressBar1->setValue(i + 1);
        }
        if (escaping)
            Label1->setText(S("Escaped"));
        else
            Label1->setText(S("Found ") + Count(items) + S(" Morvelin files & converted ") + Count(converted) +
                            S("; ") + Count(notConverted_) + S(" of ") + Count(listed) + S(" files not converted"));
    } catch (const ELegacyliftEventFailed &e) {
        Label1->setText(S("Stopped: ") + QString::fromLatin1(e.what()) + S(" failed"));
        RunProblem(S("The run stopped: the program following it reported a failure from ") +
                   QString::fromLatin1(e.what()) + u'.');
    } catch (const std::exception &e) {
        Label1->clear();
        RunProblem(S("The run stopped: ") + QString::fromLocal8Bit(e.what()));
    }
    LabelLang->clear();
    Label2->clear();
    Label3->clear();
    finished = true;
    running_ = false;
    if (closeAfterRun_)
        QTimer::singleShot(0, this, [this] { close(); });
}

QString TForm2::DestinationOf(const QString &FileName, QString &Why)
{
    const bool copyTo = CheckBoxCopy->isChecked();
    const QString destination = SavedNameOf(
        ConvertedFileDestination(FileName, copyTo, ElFolderNameEditChooseFilesBaseFolder->Text(),
                                 ElFolderNameEditCopyFolder->Text()),
        list);
    // "copy to" keeps the old file whatever the folders are.
    if (copyTo && SameFile(destination, FileName)) {
        Why = S("the copy would be written onto the old file");
        return QString();
    }
    const QString folder = QFileInfo(destination).path();
    if (!MakeNamedFolder(folder)) {
        Why = S("the folder ") + FileNameForDisplay(folder) + S(" cannot be made");
        return QString();
    }
    return destination;
}

// ----------------------------------------------------------- concordances

bool TForm2::SaveFirstConverted(TMorvelinholder &doc, const QString &destination, TListKind kind, tool_type tool)
{
    doc.ThisList = list;
    doc.MainNotes().clear();
    doc.MainNotes() << ConversionNote(list, TodayText());
    if (!IsListKind(list, kind))
        return true;
    TToolDuringSave during(tool);
    QString why;
    if (SaveConverted(doc, destination, why))
        return true;
    failure_ = S("could not be written: ") + (why.isEmpty() ? S("the save failed") : why);
    return false;
}

bool TForm2::ConvertAndSaveOldConcordance(const QString &FileName)
{
    bool result = true;
    try {
        QString why;
        const QString destination = DestinationOf(FileName, why);
        if (destination.isEmpty()) {
            failure_ = S("could not be written: ") + why;
            result = false;
        }
        // The concordance's own language; a file that names none takes the
        // one in force.
        language = csr.language != 0 ? csr.language : LegacyState().current_language;
        std::vector<std::unique_ptr<T_WholeConcordHolder>> docs(size_t(std::max(n_dbase_lists, 1)));
        for (auto &doc : docs) {
            if (result && csr.original_entries > 0 && dir_info && file_info && colloc && conc) {
                QCoreApplication::processEvents();
                CallProcessMensagens();
                QCoreApplication::processEvents();
                doc = ConvertedOldConcordance(list, language, [this](uint32_t lcid) { AdoptOldLanguage(lcid); },
                                              *conc, *file_info, *dir_info, csr);
                result = doc != nullptr;
            } else if (result) {
                failure_ = S("conversion failed: the concordance holds no lines");
                result = false;
            }
        }
        if (result)
            result = SaveFirstConverted(*docs.front(), destination, TListKind::Concordance, ConcordancerTool);
    } catch (const ELegacyliftEventFailed &) {
        throw;
    } catch (const std::exception &e) {
        failure_ = S("conversion failed: ") + QString::fromLocal8Bit(e.what());
        result = false;
    }
    return result;
}

// ------------------------------------------------------------- word lists

bool TForm2::LoadOldWordlistsWithLanguage(const QString &FileName)
{
    try {
        if (!LoadOldWordlists(FileName)) {
            wide = FileName;
            CallTellDudFile(wide);
            return false;
        }
        for (int i = 0; i < ListBoxLanguages->count(); ++i) {
            if (ListBoxLanguages->item(i)->data(Qt::UserRole).toInt() != language)
                continue;
            textsett_rec32 settings;
            GetTextSettings(settings);
            if (uint32_t(settings.lang_details.LCID) != LanguageToLocaleId(language))
                AdoptOldLanguage(LanguageToLocaleId(language));
            break;
        }
        if (!top_freq_words_found)
            AskForLanguage(FileName);
        else
            SetCodePageCharTables(LegacyState().current_code_page);
    } catch (const ELegacyliftEventFailed &) {
        throw;
    } catch (const std::exception &e) {
        failure_ = S("the language check failed: ") + QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

void TForm2::AskForLanguage(const QString &FileName)
{
    GroupBoxConfirm->show();
    // The file's own language comes first to hand.
    ListBoxLanguages->setCurrentRow(0);
    for (int i = 0; i < ListBoxLanguages->count(); ++i)
        if (ListBoxLanguages->item(i)->data(Qt::UserRole).toInt() == language) {
            ListBoxLanguages->setCurrentRow(i);
            break;
        }
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    GroupBoxConfirm->setTitle(QFileInfo(FileNameForDisplay(FileName)).fileName() + QStringLiteral(": language?"));
    Label1->setText(QStringLiteral("words: ") + top_10.trimmed());
    ButtonOK->show();
    ButtonOK->setFocus();
    OKpressed = false;
    QEventLoop loop;
    question_ = &loop;
    QTimer poll;
    bool handlerFailed = false;
    QString failedHandler;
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
    if (!escaping && !OKpressed)
        loop.exec();
    question_ = nullptr;
    OKpressed = true;
    QApplication::restoreOverrideCursor();
    GroupBoxConfirm->hide();
    ButtonOK->hide();
    if (handlerFailed)
        throw ELegacyliftEventFailed(failedHandler.toStdString());
}

bool TForm2::LoadOldWordlists(const QString &FileName)
{
    starting = 0;
    n_dbase_lists = 1;
    lang_group = Turkish;
    language = lt_unknown;
    LegacyState().current_language = lt_unknown;
    SR.assign(1, save_rec_type());
    s.clear();
    s.resize(1);
    w.clear();
    w.resize(1);
    bool loaded = false;
    for (size_t k = 0;; ++k) {
        MyYieldProcess();
        if (k >= SR.size()) {
            SR.emplace_back();
            s.emplace_back();
            w.emplace_back();
        }
        s[k].reset();
        w[k].reset();
        bool read = false;
        if (k == 0 || loaded) {
            int32_t totalWords = 0;
            read = LoadOldWordList(FileName, starting, n_dbase_lists, outdated_format, more_to_come,
                                   language_was_stored, codepage_changed, lang_group, language, SR[k], s[k], w[k],
                                   totalWords, list, false);
            loaded = read && s[k] && w[k] && SR[k].entries > 0 && IsListKind(list, TListKind::WordList);
        }
        if (loaded)
            CheckLanguageOfList(int(k));
        else if (!read)
            failure_ = S("load failed: ") + (LegacyState().load_fault.isEmpty() ? S("not readable as an old word list")
                                                                               : LegacyState().load_fault);
        else if (!IsListKind(list, TListKind::WordList))
            failure_ = S("load failed: not a word list");
        else
            failure_ = S("load failed: the list holds no words");
        if (!(loaded && starting != 0 && more_to_come))
            break;
    }
    return loaded;
}

void TForm2::CheckLanguageOfList(int k)
{
    top_freq_words_found = language_was_stored;
    if (TopWordOfLanguage(language).isEmpty() || k > 0)
        return;
    const QStringList words = TopWordsOfOldList(*w[size_t(k)], SR[size_t(k)].entries, lang_group);
    top_10.clear();
    for (const QString &word : words)
        top_10 += word + u' ';
    top_freq_words_found = TopWordsConfirmLanguage(language, language_was_stored, words);
}

void TForm2::ButtonOKClick()
{
    OKpressed = true;
    if (!ListBoxLanguages->currentItem() && ListBoxLanguages->count() > 0)
        ListBoxLanguages->setCurrentRow(0);
    if (QListWidgetItem *item = ListBoxLanguages->currentItem()) {
        language = uint8_t(item->data(Qt::UserRole).toInt());
        const int row = ListBoxLanguages->row(item);
        if (row > 0) {
            ListBoxLanguages->takeItem(row);
            ListBoxLanguages->insertItem(0, item);
            ListBoxLanguages->setCurrentItem(item);
        }
    }
    AdoptOldLanguage(LanguageToLocaleId(language));
    LegacyState().current_language = language;
    SetCodePageCharTables(LegacyState().current_code_page);
    if (question_)
        question_->quit();
    QCoreApplication::processEvents();
}

void TForm2::AdoptOldLanguage(uint32_t)
{
    CurrentLang = LanguageDetailsOf(language, CurrentLang);
    StoreLanguageDetails(CurrentLang);
    LabelLang->setText(WideText(CurrentLang.language_name));
}

bool TForm2::ConvertAndSaveOldWordlist(const QString &FileName)
{
    bool result = true;
    try {
        QString why;
        const QString destination = DestinationOf(FileName, why);
        if (destination.isEmpty()) {
            failure_ = S("could not be written: ") + why;
            result = false;
        }
        std::vector<std::unique_ptr<T_WholeWordlistHolder>> docs(size_t(std::max(n_dbase_lists, 1)));
        for (size_t k = 0; k < docs.size(); ++k) {
            if (result && k < SR.size() && SR[k].entries > 0 && s[k] && w[k]) {
                QCoreApplication::processEvents();
                CallProcessMensagens();
                QCoreApplication::processEvents();
                docs[k] = ConvertedOldWordlist(list, language, lang_group,
                                               [this](uint32_t lcid) { AdoptOldLanguage(lcid); }, w[k], s[k], SR[k],
                                               &why);
                result = docs[k] != nullptr;
                if (!result)
                    failure_ = S("conversion failed: ") + why;
            } else if (result) {
                failure_ = S("conversion failed: the list holds no words");
                result = false;
            }
        }
        if (result)
            result = SaveFirstConverted(*docs.front(), destination, TListKind::WordList, WordlistTool);
    } catch (const ELegacyliftEventFailed &) {
        throw;
    } catch (const std::exception &e) {
        failure_ = S("conversion failed: ") + QString::fromLocal8Bit(e.what());
        result = false;
    }
    return result;
}
