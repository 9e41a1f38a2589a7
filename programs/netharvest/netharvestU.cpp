/*
 * Runs a window that sends a search request, saves the pages found as text files and lists what
 * became of each address. The constructor builds the controls, then fills them from stored
 * settings. A click on Download checks the form, copies its values into a new run and starts that
 * run's downloader. Pages are cleaned and saved on a worker thread, while results come back to the
 * window as signals or queued calls that update the lists, the status bar and the run's tally.
 * Several runs can exist at once, but only the one in current_ writes the closing messages.
 */
#include "programs/netharvest/netharvestU.h"
#include "outside/my_types.h"

#include "programs/netharvest/netharvest_data.h"
#include "core/html_utils.h"
#include "core/mvelin_minimal.h"
#include "core/tool_starter.h"
#include "outside/file_checks.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "shell/activate_tool_main_form.h"
#include "shell/elided_label.h"
#include "shell/form_controls.h"
#include "shell/multi_tool_base.h"
#include "shell/readandsaveini.h"
#include "shell/shell_services.h"
#include "shell/tool_data_module.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <limits>

namespace {

// The engine the window comes with.
const QString kDefaultEngine = QStringLiteral("www.google.com");
// The ini file's own entry: whether the under-maintenance note was shown.
const QString kNotesSection = QStringLiteral("NetharvestNotes");
const QString kMaintenanceShownKey = QStringLiteral("UnderMaintenanceShown");
// The history boxes keep at most this many entries.
constexpr int historyLimit = 30;

// Copies a fixed-size character array up to its first zero or its end, whichever comes first, so
// an array filled to the last place needs no terminator.
QString FixedText(const char16_t *chars, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && chars[n] != 0)
        ++n;
    return QString(reinterpret_cast<const QChar *>(chars), qsizetype(n));
}

// The item is made without a parent. The caller has to add it to a list widget, which then owns
// and deletes it.
QListWidgetItem *CheckableItem(const QString &text, Qt::CheckState state)
{
    auto *item = new QListWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(state);
    return item;
}

}  // namespace

// Gives "code (name)" for a table row. The row is not checked, so it must lie between 0 and
// NetharvLanguageCount - 1. FillLanguageBox finds the saved choice again by this exact text, so
// another format would lose the choices users have saved.
QString LanguageItemText(int row)
{
    const TNetharvLanguage &l = NetharvLanguages[std::size_t(row)];
    return l.code.toString() + QStringLiteral(" (") + l.name.toString() + u')';
}

// Returns an empty text when at least one page was saved or none was tried, which RunEnded takes
// as "show the closing line instead".
QString NoPageKeptText(const TRunTally &tally, int minKb, int minWords)
{
    if (tally.saved > 0 || tally.tried == 0)
        return {};
    const auto pages = [](int32_t n) { return QString::number(n) + (n == 1 ? u" page"_qs : u" pages"_qs); };
    // Failed pages are counted in tried but not in fetched, so 0 here means that no page arrived
    // at all.
    if (tally.fetched == 0)
        return pages(tally.tried) + QStringLiteral(" tried, none could be fetched");
    // The order here is the order in the message. With a minimum of 0 KB a page can only be
    // reported as empty, since "shorter than 0 KB" would make no sense.
    const std::pair<int32_t, QString> reasons[] = {
        {tally.tooShort, minKb > 0 ? QStringLiteral("shorter than %1 KB").arg(minKb) : QStringLiteral("empty")},
        {tally.tooFewWords, QStringLiteral("with fewer than %1 words").arg(minWords)},
        {tally.noRequiredWords, QStringLiteral("without the required words")},
        {tally.notWritten,
         tally.notWrittenWhy.isEmpty() ? QStringLiteral("could not be written") : tally.notWrittenWhy},
        {tally.notText, QStringLiteral("not a text")},
    };
    // Reasons with a zero count are left out, and one that covers all fetched pages says "all".
    // With 5 fetched, 3 too short at 50 KB and 2 not text, the result is "5 pages fetched, none
    // kept: 3 shorter than 50 KB, 2 not a text"; with 5 too short it ends in "all shorter than 50
    // KB".
    QStringList parts;
    for (const auto &[count, why] : reasons)
        if (count > 0)
            parts << (count == tally.fetched ? QStringLiteral("all ") : QString::number(count) + u' ') + why;
    return pages(tally.fetched) + QStringLiteral(" fetched, none kept: ") + parts.join(QStringLiteral(", "));
}

// Skipped is whatever was tried and not saved, so failed downloads count there as well as dropped
// pages: 12 tried and 5 saved gives "12 pages tried, 5 saved, 7 skipped".
QString ClosingLineText(const TRunTally &tally)
{
    const auto pages = [](int32_t n) { return QString::number(n) + (n == 1 ? u" page"_qs : u" pages"_qs); };
    return QStringLiteral("Download finished: %1 tried, %2 saved, %3 skipped")
        .arg(pages(tally.tried))
        .arg(tally.saved)
        .arg(tally.tried - tally.saved);
}

// PageSaved looks for a line that equals the address in full, so these lines are also never ticked
// as saved.
QString NotSavedLineText(const QString &url, const QString &why)
{
    // The line does not start with the address, so a double-click on it
    // opens nothing.
    return QStringLiteral("not saved, ") + why + QStringLiteral(": ") + url;
}

// Brings what the user typed into a form to which a path can be added: blanks at the ends go, a
// missing scheme becomes http, and closing slashes are cut so that the added path does not start
// with a double one.
QString SearchEngineBase(const QString &engine)
{
    QString base = engine.trimmed();
    if (!IsHttpOrHttpsUrl(base))
        base.prepend(QStringLiteral("http://"));
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

// The plus sign is exempt from the percent encoding because the user types it to separate values:
// "red+blue cat" goes out as "red+blue%20cat". Characters such as & are encoded and so cannot
// start a parameter of their own.
QString SearchRequestUrl(const QString &engine, const QString &searchWords)
{
    return SearchEngineBase(engine) + QStringLiteral("/search?as_q=") +
           QString::fromLatin1(QUrl::toPercentEncoding(searchWords, QByteArray("+"))) +
           QStringLiteral("&num=1000");
}

// Words the failure by where it happened. If the proxy itself failed, the search host is not
// named, as it was never the cause; otherwise the host is named, and a proxy in use is added in
// brackets.
QString SearchFailedText(const QString &url, bool unreachable, bool atProxy, const QString &error,
                         const QString &proxy)
{
    if (atProxy)
        return QStringLiteral("Search failed: ") + error;
    // A text from which no host can be read is shown whole, so the message still names something.
    const QString host = QUrl(url).host();
    const QString where = host.isEmpty() ? url : host;
    return (unreachable ? QStringLiteral("Could not reach ") : QStringLiteral("Search failed at ")) + where +
           QStringLiteral(": ") + error +
           (proxy.isEmpty() ? QString() : QStringLiteral(" (through the proxy ") + proxy + u')');
}

QString FilesSavedText(int32_t n)
{
    return n == 1 ? QStringLiteral("1 file saved") : Format(MVNFilesSaved, {double(n)});
}

// The order matters: FormCreate fills controls that BuildControls has to make first. OpenUrl and
// OpenFile are replaceable functions, and the double-click handlers test that they are set before
// calling them.
TForm1::TForm1(QWidget *parent) : TTMSStylableForm(parent)
{
    BuildControls();
    OpenUrl = [](const QString &url) { OpenWithShell(global_own_HWnd, url); };
    OpenFile = [](const QString &file, const QString &folder) { OpenInNotepad(global_own_HWnd, file, folder); };
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

// The connections come last because they need the widgets that the three build steps create.
void TForm1::BuildControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Netharvest"));
    auto *main = new QVBoxLayout(this);
    BuildSearchRow(main);
    BuildPages(main);
    BuildStatusBar(main);
    connect(ElPopupButtonDownload, &QPushButton::clicked, this, [this] { DownloadClick(); });
    // Enter in the search box starts the Download, as the button does.
    connect(ElComboBoxSearch->lineEdit(), &QLineEdit::returnPressed, this, [this] { DownloadClick(); });
    connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(); });
    connect(ListBoxURLs, &QListWidget::itemDoubleClicked, this, [this] { ListBoxURLsDblClick(); });
    connect(ListBoxFilesSaved, &QListWidget::itemDoubleClicked, this, [this] { ListBoxFilesSavedDblClick(); });
}

// Both boxes are editable and double as histories. The default engine is added here, before
// FormCreate reads the saved settings, so it stands when nothing else was saved.
void TForm1::BuildSearchRow(QVBoxLayout *main)
{
    auto *top = new QGridLayout;
    ElComboBoxSearch = Named(new QComboBox(this), "ElComboBoxSearch");
    ElComboBoxSearch->setEditable(true);
    ElComboBoxLanguage = Named(new QComboBox(this), "ElComboBoxLanguage");
    ElComboBoxGoogle = Named(new QComboBox(this), "ElComboBoxGoogle");
    ElComboBoxGoogle->setEditable(true);
    // Long search words or engines scroll in their box: the window keeps its
    // width. The history is kept by RememberInHistory, not by Enter.
    for (QComboBox *box : {ElComboBoxSearch, ElComboBoxGoogle}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(16);
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    ElComboBoxGoogle->addItem(kDefaultEngine);
    ElComboBoxGoogle->setCurrentIndex(0);
    ElPopupButtonDownload = Named(new QPushButton(QStringLiteral("Download"), this), "ElPopupButtonDownload");
    ButtonStop = Named(new QPushButton(QStringLiteral("Stop"), this), "ButtonStop");
    top->addWidget(new QLabel(QStringLiteral("Search-word(s) (use + to separate values)"), this), 0, 0);
    top->addWidget(ElComboBoxSearch, 1, 0);
    top->addWidget(new QLabel(QStringLiteral("Language"), this), 0, 1);
    top->addWidget(ElComboBoxLanguage, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("your search-engine"), this), 0, 2);
    top->addWidget(ElComboBoxGoogle, 1, 2);
    top->addWidget(ElPopupButtonDownload, 1, 3);
    top->addWidget(ButtonStop, 1, 4);
    // Spare width goes to the search words and the engine in the ratio 2 to 1; the other columns
    // keep their natural width.
    top->setColumnStretch(0, 2);
    top->setColumnStretch(2, 1);
    main->addLayout(top);
}

// The four tab pages must exist before BuildAdvancedPage and BuildSettingsPage run, since those
// put their layouts on them.
void TForm1::BuildPages(QVBoxLayout *main)
{
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    main->addWidget(PageControl1, 1);
    TabSheetURLs = Named(new QWidget, "TabSheetURLs");
    TabSheetFilesSaved = Named(new QWidget, "TabSheetFilesSaved");
    TabSheetAdvanced = Named(new QWidget, "TabSheetAdvanced");
    TabSheetSettings = Named(new QWidget, "TabSheetSettings");
    PageControl1->addTab(TabSheetURLs, QStringLiteral("URLs"));
    PageControl1->addTab(TabSheetFilesSaved, QStringLiteral("Files Saved"));
    PageControl1->addTab(TabSheetAdvanced, QStringLiteral("Advanced"));
    PageControl1->addTab(TabSheetSettings, QStringLiteral("Settings"));

    auto *urls = new QVBoxLayout(TabSheetURLs);
    ListBoxURLs = Named(new QListWidget(TabSheetURLs), "ListBoxURLs");
    urls->addWidget(ListBoxURLs);
    auto *files = new QVBoxLayout(TabSheetFilesSaved);
    ListBoxFilesSaved = Named(new QListWidget(TabSheetFilesSaved), "ListBoxFilesSaved");
    files->addWidget(ListBoxFilesSaved);
    BuildAdvancedPage();
    BuildSettingsPage();
}

void TForm1::BuildAdvancedPage()
{
    auto *advanced = new QVBoxLayout(TabSheetAdvanced);
    auto *custom = new QFormLayout;
    ElEditCustomSearchString = Named(new QLineEdit(TabSheetAdvanced), "ElEditCustomSearchString");
    custom->addRow(QStringLiteral("custom search string"), ElEditCustomSearchString);
    advanced->addLayout(custom);
    auto *proxyBox = Named(new QGroupBox(QStringLiteral("proxy server"), TabSheetAdvanced), "GroupBoxProxy");
    auto *proxy = new QFormLayout(proxyBox);
    CheckBoxProxy = Named(new QCheckBox(QStringLiteral("Use a proxy server"), proxyBox), "CheckBoxProxy");
    ElEditProxyServer = Named(new QLineEdit(proxyBox), "ElEditProxyServer");
    ElSpinEditProxyPort = Named(new QSpinBox(proxyBox), "ElSpinEditProxyPort");
    ElSpinEditProxyPort->setRange(0, 1000000);
    ElEditProxyUsername = Named(new QLineEdit(proxyBox), "ElEditProxyUsername");
    ElEditProxyPassword = Named(new QLineEdit(proxyBox), "ElEditProxyPassword");
    ElEditProxyPassword->setEchoMode(QLineEdit::Password);
    proxy->addRow(CheckBoxProxy);
    proxy->addRow(QStringLiteral("server"), ElEditProxyServer);
    proxy->addRow(QStringLiteral("port"), ElSpinEditProxyPort);
    proxy->addRow(QStringLiteral("user name"), ElEditProxyUsername);
    proxy->addRow(QStringLiteral("password"), ElEditProxyPassword);
    advanced->addWidget(proxyBox);
    advanced->addStretch();
}

// The values set here are starting values, in force until FormCreate reads the saved settings. A
// run takes its own copy at Download, so later changes on this page touch only the next run.
void TForm1::BuildSettingsPage()
{
    auto *settings = new QVBoxLayout(TabSheetSettings);
    auto *general = new QFormLayout;
    ElFolderNameEditFolder = Named(new TFolderNameEdit(TabSheetSettings), "ElFolderNameEditFolder");
    ElSpinEditTimeOut = Named(new QSpinBox(TabSheetSettings), "ElSpinEditTimeOut");
    // At least a second: without a time-out a stalled server would hold a
    // page job until the window closes.
    ElSpinEditTimeOut->setRange(1, 100000);
    ElSpinEditTimeOut->setValue(50);
    ElSpinEditTimeOut->setSuffix(QStringLiteral(" seconds"));
    general->addRow(QStringLiteral("save results in:"), ElFolderNameEditFolder);
    general->addRow(QStringLiteral("timeout:"), ElSpinEditTimeOut);
    settings->addLayout(general);

    auto *cleanBox = Named(new QGroupBox(QStringLiteral("clean-up"), TabSheetSettings), "GroupBoxCleanUp");
    auto *clean = new QFormLayout(cleanBox);
    ElCheckBoxRemoveMarkup = Named(new QCheckBox(QStringLiteral("remove all mark-up"), cleanBox), "ElCheckBoxRemoveMarkup");
    ElCheckBoxRemoveMarkup->setChecked(true);
    ElSpinEditTagSpan = Named(new QSpinBox(cleanBox), "ElSpinEditTagSpan");
    ElSpinEditTagSpan->setRange(100, 10000);
    ElSpinEditTagSpan->setSingleStep(10);
    ElSpinEditTagSpan->setValue(1000);
    clean->addRow(ElCheckBoxRemoveMarkup);
    clean->addRow(QStringLiteral("span"), ElSpinEditTagSpan);
    settings->addWidget(cleanBox);
    BuildRequirementBoxes(settings);
    settings->addStretch();
}

// The word count and the required words each have an "Activated" box that switches the test on;
// the minimum length has none and is always passed on, with 0 as its lowest value.
void TForm1::BuildRequirementBoxes(QVBoxLayout *settings)
{
    auto *needBox = Named(new QGroupBox(QStringLiteral("requirements"), TabSheetSettings), "GroupBoxRequirements");
    auto *need = new QFormLayout(needBox);
    ElSpinEditMinFileLength = Named(new QSpinBox(needBox), "ElSpinEditMinFileLength");
    ElSpinEditMinFileLength->setRange(0, 10000000);
    ElSpinEditMinFileLength->setValue(50);
    ElSpinEditMinWords = Named(new QSpinBox(needBox), "ElSpinEditMinWords");
    ElSpinEditMinWords->setRange(0, 1000000);
    ElSpinEditMinWords->setValue(500);
    CheckBoxMinWords = Named(new QCheckBox(QStringLiteral("Activated"), needBox), "CheckBoxMinWords");
    need->addRow(QStringLiteral("minimum file length (Kb):"), ElSpinEditMinFileLength);
    need->addRow(QStringLiteral("minimum words:"), ElSpinEditMinWords);
    need->addRow(CheckBoxMinWords);
    settings->addWidget(needBox);

    auto *wordsBox = Named(new QGroupBox(QStringLiteral("words required"), TabSheetSettings), "GroupBoxWordsRequired");
    auto *words = new QGridLayout(wordsBox);
    CheckboxContainedWords = Named(new QCheckBox(QStringLiteral("Activated"), wordsBox), "CheckboxContainedWords");
    RadioButtonALL = Named(new QRadioButton(QStringLiteral("ALL"), wordsBox), "RadioButtonALL");
    RadioButtonANY = Named(new QRadioButton(QStringLiteral("ANY"), wordsBox), "RadioButtonANY");
    // The two buttons share a parent, so Qt lets only one be checked. ReadParametersFromForm
    // therefore reads just the ALL button and takes unchecked to mean ANY.
    RadioButtonANY->setChecked(true);
    ElEditRequiredWords = Named(new QPlainTextEdit(wordsBox), "ElEditRequiredWords");
    ElCheckBoxCaseSensitive = Named(new QCheckBox(QStringLiteral("case sensitive"), wordsBox), "ElCheckBoxCaseSensitive");
    words->addWidget(CheckboxContainedWords, 0, 0);
    words->addWidget(RadioButtonALL, 0, 1);
    words->addWidget(RadioButtonANY, 0, 2);
    words->addWidget(new QLabel(QStringLiteral("containing:"), wordsBox), 1, 0);
    words->addWidget(ElEditRequiredWords, 1, 1, 1, 2);
    words->addWidget(ElCheckBoxCaseSensitive, 2, 1);
    settings->addWidget(wordsBox);
}

// The first panel holds the number of saved files, the second the running messages. The second
// gets three quarters of the spare width because it shows whole addresses.
void TForm1::BuildStatusBar(QVBoxLayout *main)
{
    ElStatusBar1 = Named(new QStatusBar(this), "ElStatusBar1");
    StatusPanel0 = Named(new QLabel(ElStatusBar1), "StatusPanel0");
    StatusPanel1 = Named(new TElidedLabel(ElStatusBar1), "StatusPanel1");
    ElStatusBar1->addWidget(StatusPanel0, 1);
    ElStatusBar1->addWidget(StatusPanel1, 3);
    main->addWidget(ElStatusBar1);
}

// Fills the window in layers, where a later one overrides an earlier one: first the stored proxy
// settings and the default folder, then the user's saved form settings. Moving the ini read up
// would let the defaults overwrite what the user had saved.
void TForm1::FormCreate()
{
    AYieldProcessProc = QtYieldProcess;
    // The shell's commands (stop, end the program) reach the standard handler.
    SetUpToolForm(this);
    // The shell may not be installed: StartTool then returns at once.
    StartTool(ShellTool, QString(), false);
    PrepareFormControls(this);
    SetHelpFileAndReportFolder();
    required_words.clear();

    GetProxySettings(ppts);
    // The port is stored as text. Anything that is not a number, or is outside the box's range,
    // leaves the 0 set here.
    ElSpinEditProxyPort->setValue(0);
    bool portOk = false;
    const int port = FixedText(ppts.port.data(), ppts.port.size()).trimmed().toInt(&portOk);
    if (portOk && port >= ElSpinEditProxyPort->minimum() && port <= ElSpinEditProxyPort->maximum())
        ElSpinEditProxyPort->setValue(port);
    ElEditProxyServer->setText(FixedText(ppts.server.data(), ppts.server.size()));
    ElEditProxyUsername->setText(FixedText(ppts.user_name.data(), ppts.user_name.size()));
    // Kept in a variable as well as in the box, because reading the ini file below can empty the
    // box.
    const QString storePassword = FixedText(ppts.password.data(), ppts.password.size());
    ElEditProxyPassword->setText(storePassword);

    ElFolderNameEditFolder->SetText(GetUserReadWriteFolder());
    // A failure to read the settings is only logged, so the window still opens, with whatever
    // values were set up to that point.
    try {
        ReadFormSettingsFromIni(this, GetIniFilename());
    } catch (const std::exception &e) {
        if (keeping_log)
            AddToLogFile(QStringLiteral("Netharvest settings not read: ") + QString::fromLocal8Bit(e.what()), true);
    }
    // The ini file never holds the password in readable form: without a
    // protector it comes back empty, and the settings store's one stands.
    if (ElEditProxyPassword->text().isEmpty())
        ElEditProxyPassword->setText(storePassword);

    // This has to follow the ini read, as it takes over the language which that read put into the
    // box.
    FillLanguageBox();
    InstallHelpKey(this, netharvestHelpContext);
    // Every entity of HTML is built in; the user's file adds names of its own.
    const QString userEntities = GetUserReadWriteFolder() + QStringLiteral("/html_entities.txt");
    // A false result with an empty reason passes without a word; only a failure that gives a
    // reason is shown and logged.
    QString why;
    if (!LoadUserEntityFile(userEntities, &why) && !why.isEmpty()) {
        StatusPanel1->setText(why);
        if (keeping_log)
            AddToLogFile(QStringLiteral("Netharvest: ") + why, true);
    }

    // The window opens on the URLs page, whichever page was current after the settings were read.
    PageControl1->setCurrentIndex(0);
    n_saved = 0;
}

// Rebuilds the language list with a blank item in front, so table row 0 sits at box index 1, and
// then selects the saved choice again by its text.
void TForm1::FillLanguageBox()
{
    // The items always come from the table, whatever an older ini file
    // holds; the choice saved with them is kept by its text.
    // Restoring the items selects the first of them when the saved choice
    // was none.
    const TMyIniFile ini(GetIniFilename());
    // A missing or negative saved index counts as no choice. The box's own text cannot be used to
    // tell, since it may show the first item although nothing was chosen.
    const bool unset = ini.ReadInteger(ElComboBoxLanguage->objectName(), QStringLiteral("i"), -1) < 0;
    const QString chosen = unset ? QString() : ElComboBoxLanguage->currentText();
    ElComboBoxLanguage->clear();
    ElComboBoxLanguage->addItem(QString());
    for (int row = 0; row < NetharvLanguageCount; ++row)
        ElComboBoxLanguage->addItem(LanguageItemText(row));
    // A saved language that is no longer in the table is not found, gives -1 and falls back to the
    // blank item.
    const int at = chosen.isEmpty() ? -1 : ElComboBoxLanguage->findText(chosen, Qt::MatchExactly);
    ElComboBoxLanguage->setCurrentIndex(at > kNoLanguageItem ? at : kNoLanguageItem);
}

// A custom search string replaces the engine in DownloadClick, so the engine box counts as the
// default only while that string is empty.
bool TForm1::EngineIsTheDefault() const
{
    return ElEditCustomSearchString->text().isEmpty() && ElComboBoxGoogle->currentText().trimmed() == kDefaultEngine;
}

// Qt sends a show event each time the window is shown again, for instance after being hidden;
// shown_ limits FormShow to the first.
void TForm1::showEvent(QShowEvent *event)
{
    TTMSStylableForm::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TForm1::FormShow()
{
    if (DataModuleMorvelin)
        DataModuleMorvelin->SetContextMenuHelp(this, DataModuleMorvelin->PopupActionBar1());
    // The note is about the engine the program comes with: it is shown once,
    // and not at all to a user who has set an engine of their own.
    TMyIniFile ini(GetIniFilename());
    if (!EngineIsTheDefault() || ini.ReadBool(kNotesSection, kMaintenanceShownKey, false))
        return;
    UnderMaintenance(QStringLiteral("Google parameters need further research"));
    ini.WriteBool(kNotesSection, kMaintenanceShownKey, true);
    ini.UpdateFile();
}

// Runs are ended while the window and its controls still exist. The destructor does the same
// again, which then finds an empty list and does nothing.
void TForm1::closeEvent(QCloseEvent *event)
{
    ShutDownRuns();
    TTMSStylableForm::closeEvent(event);
}

// Called from the destructor body, when the child widgets are still alive: Qt deletes them later,
// in the base class. That is why the settings can still be read from the controls here.
void TForm1::FormDestroy()
{
    if (destroyed_)
        return;
    // Set before the runs are shut down, because a RunEnded delivered during the shutdown tests it
    // to stay silent.
    destroyed_ = true;
    ShutDownRuns();
    required_words.clear();
    SaveFormSettingsToIni(this, GetIniFilename());
    LogClosingTool();
}

// Ends the runs in three steps: shut down each downloader, deliver the reports already queued for
// this window, and only then destroy the runs. The queued calls hold plain pointers to the runs,
// so clearing the list earlier would leave them pointing at freed memory.
void TForm1::ShutDownRuns()
{
    for (TRun &run : runs_) {
        run.stopped = true;  // a closing window says nothing of what the run kept
        run.downloader->Shutdown();
    }
    // Every job has ended: the pages saved last are shown.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    runs_.clear();
    // The run that current_ pointed to has just been destroyed, so the pointer must not outlive
    // the list.
    current_ = nullptr;
}

// A run can stay current after its downloader is no longer busy, so both conditions are tested.
bool TForm1::Searching() const
{
    return current_ && current_->downloader->Busy;
}

// Moves the box's text to the top of its list without making a duplicate: with a, b, c in the list
// and c in the box, the list becomes c, a, b. Texts that differ only in case are kept as separate
// entries.
void TForm1::RememberInHistory(QComboBox *box)
{
    // The text is copied first because removing or inserting items can change what the box shows;
    // selecting item 0 at the end puts it back.
    const QString text = box->currentText();
    if (text.isEmpty())
        return;
    // The result has three cases: 0 means already on top, a higher index is removed and put in
    // again, and -1 is a new text that is only inserted.
    const int at = box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at > 0)
        box->removeItem(at);
    if (at != 0)
        box->insertItem(0, text);
    while (box->count() > historyLimit)
        box->removeItem(box->count() - 1);
    box->setCurrentIndex(0);
}

// Starts a new run unless one is busy. Nothing is cleared until the form has passed its checks, so
// a refused Download leaves the earlier results on screen.
void TForm1::DownloadClick()
{
    if (Searching())
        return;
    if (!DownloadFormFilledIn())
        return;
    ListBoxURLs->clear();
    ListBoxFilesSaved->clear();
    // The count is of this Download's files, as the list is.
    n_saved = 0;
    StatusPanel0->clear();
    // Must come before the run is set up, since both the run's job and its downloader are given
    // these parameters below.
    ReadParametersFromForm();
    const QString custom = ElEditCustomSearchString->text();
    // A custom string is used as the complete request address, in place of the one built from the
    // engine and the search words.
    const QString url =
        !custom.isEmpty() ? custom : SearchRequestUrl(ElComboBoxGoogle->currentText(), ElComboBoxSearch->currentText());

    RememberInHistory(ElComboBoxSearch);
    RememberInHistory(ElComboBoxGoogle);

    // The lambdas below keep the address of this list element. Adding or removing other runs does
    // not move it, which a vector would not guarantee.
    runs_.emplace_back();
    TRun *run = &runs_.back();
    run->downloader = std::make_unique<TMainWebDownloader>();
    run->job.folder = ElFolderNameEditFolder->Text();
    run->job.searchWords = ElComboBoxSearch->currentText();
    run->job.params = parameters;
    run->minKb = ElSpinEditMinFileLength->value();
    run->tagSpan = ElSpinEditTagSpan->value();
    TMainWebDownloader *d = run->downloader.get();
    // The plain pointer is enough here, because the job that holds this function and the
    // downloader it points to belong to the same run.
    run->job.writeUnlessStopped = [d](const std::function<void()> &write) { return d->WriteUnlessStopped(write); };
    // Pages are cleaned and saved on the downloader's saver thread; the
    // window only shows what became of them.
    d->SetPageHandler([this, run](QString text, const QString &url) {
        // This runs on the saver thread and reads the run's job and tag span, so neither may be
        // changed once the downloader has started. The result goes to the window through a queued
        // call, because widgets may be used only on the window's own thread.
        const TPageSaveResult result = SavePage(std::move(text), url, run->job, run->tagSpan);
        QMetaObject::invokeMethod(
            this, [this, run, url, result] { PageSaved(*run, url, result); }, Qt::QueuedConnection);
    });
    // The signals are connected, and current_ is set, before Start, so that the first report
    // already finds its receiver and its run.
    ConnectRun(*run);
    run->downloader->SetMainUrlAndParms(url, parameters);
    current_ = run;
    run->downloader->Start();
}

// Stops at the first field that is not right and shows the message for that one alone. The search
// words and the engine are required even when a custom string replaces them in the request.
bool TForm1::DownloadFormFilledIn()
{
    // By the folder's own bytes: a folder not named in UTF-8 is taken too.
    if (!DriveAndFolderExist(ElFolderNameEditFolder->Text())) {
        ShowFormNotFilledInRight(this, MVSelectFolder);
        return false;
    }
    if (ElComboBoxSearch->currentText().isEmpty()) {
        ShowFormNotFilledInRight(this, MVSearchWord);
        return false;
    }
    if (ElComboBoxGoogle->currentText().isEmpty()) {
        ShowFormNotFilledInRight(this, MVSearchEngineURL);
        return false;
    }
    const QString custom = ElEditCustomSearchString->text();
    // Only http and https are ever fetched.
    if (!custom.isEmpty() && !IsHttpOrHttpsUrl(custom)) {
        ShowFormNotFilledInRight(this, MVSearchEngineURL);
        return false;
    }
    return true;
}

// Copies the form into parameters, which DownloadClick then hands to the new run.
void TForm1::ReadParametersFromForm()
{
    // Starting from a fresh record keeps values of the last Download, such as a proxy or a word
    // list, from carrying over when their boxes are now unticked.
    parameters = TNetharvParams();
    parameters.KWsActive = CheckboxContainedWords->isChecked();
    if (parameters.KWsActive) {
        parameters.KWSCaseSensitive = ElCheckBoxCaseSensitive->isChecked();
        // One entry per line of the box. The split keeps empty lines as empty entries, and an
        // empty box gives a single empty entry. A carriage return left at a line's end is cut off,
        // as it would otherwise be part of the word.
        required_words = ElEditRequiredWords->toPlainText().split(u'\n');
        for (QString &word : required_words)
            if (word.endsWith(u'\r'))
                word.chop(1);
        parameters.KWList = required_words;
        parameters.allKWs = RadioButtonALL->isChecked();
    }
    // Seconds to milliseconds: 50 becomes 50000. The box's top value of 100000 gives 100000000,
    // which still fits in 32 bits.
    parameters.ConnectTimeoutMS = ElSpinEditTimeOut->value() * 1000;
    parameters.LowSpeedMS = lowSpeedMS;
    if (CheckBoxProxy->isChecked()) {
        parameters.ProxyUsername = ElEditProxyUsername->text();
        parameters.ProxyPassWord = ElEditProxyPassword->text();
        parameters.ProxyServer = ElEditProxyServer->text();
        parameters.ProxyPort = ElSpinEditProxyPort->value();
    }
    parameters.RemoveMarkup = ElCheckBoxRemoveMarkup->isChecked();
    // Takes off the blank item that FillLanguageBox puts in front of the table. With the blank
    // item chosen the row is negative, and Language keeps its default.
    const int language = ElComboBoxLanguage->currentIndex() - (kNoLanguageItem + 1);
    if (language >= 0 && language < NetharvLanguageCount)
        parameters.Language = NetharvLanguages[std::size_t(language)].code.toString();
    // 1 Kb taken as 1000 bytes of 2-byte characters; the box's top value
    // would overflow 32 bits.
    parameters.MinBytes = int32_t(std::min<qint64>(qint64(ElSpinEditMinFileLength->value()) * 500,
                                                   std::numeric_limits<int32_t>::max()));
    parameters.MinWordsActive = CheckBoxMinWords->isChecked();
    // Copied even when the test is off; MinWordsActive tells whether it applies. The messages
    // about pages with too few words quote this number.
    parameters.MinWords = ElSpinEditMinWords->value();
}

// Ties a downloader's reports to its run. Each lambda captures the run by pointer, so a late
// report from a stopped run is counted in that run's own tally and not in that of the one now
// current.
void TForm1::ConnectRun(TRun &runRef)
{
    TRun *run = &runRef;
    TMainWebDownloader *d = run->downloader.get();
    // A report the job queued before Stop never covers the "stopped" text.
    connect(d, &TMainWebDownloader::Contacting, this, [this, run](const QString &u) {
        if (!run->stopped)
            StatusPanel1->setText(Format(MVContactingX, {u}));
    });
    connect(d, &TMainWebDownloader::SearchFailed, this,
            [this, run](const QString &u, bool unreachable, bool atProxy, const QString &error) {
                // Set for any run, current or not; RunEnded then leaves out its closing line, so
                // the reason for the failure stays in the status bar.
                run->searchFailed = true;
                const QString said = SearchFailedText(u, unreachable, atProxy, error, ProxyShown(run->job.params));
                // The list says it too: it would otherwise show only that
                // no page was tried.
                if (current_ == run) {
                    ListBoxURLs->addItem(said);
                    StatusPanel1->setText(said);
                }
            });
    // An address enters inHand here and leaves it through PageDone, which each of the outcomes
    // below and PageSaved call. A new outcome has to do the same, or the status bar would go on
    // waiting for that page.
    connect(d, &TMainWebDownloader::TryingNewUrl, this, [this, run](const QString &u) {
        ++run->tally.tried;
        run->inHand << u;
        TryingNewUrl(u);
    });
    // The page did arrive, so it counts as fetched as well as too short. NoPageKeptText compares
    // the two counts to decide whether it can say "all".
    connect(d, &TMainWebDownloader::PageTooShort, this, [this, run](const QString &u) {
        ++run->tally.fetched;
        ++run->tally.tooShort;
        NotSaved(u, run->minKb > 0 ? QStringLiteral("shorter than %1 KB").arg(run->minKb) : QStringLiteral("empty"));
        PageDone(*run, u);
    });
    connect(d, &TMainWebDownloader::PageNotText, this, [this, run](const QString &u, const QString &why) {
        ++run->tally.fetched;
        ++run->tally.notText;
        NotSaved(u, why);
        PageDone(*run, u);
    });
    // Neither fetched nor a reason is counted, as nothing arrived; the page shows up only as the
    // gap between tried and fetched.
    connect(d, &TMainWebDownloader::PageFailed, this, [this, run](const QString &u, const QString &why) {
        NotSaved(u, why);
        PageDone(*run, u);
    });
    connect(d, &TMainWebDownloader::AllEnded, this, [this, run] { RunEnded(run); });
}

// The run stays in current_ after the stop, so that TryingNewUrl can still see its stopped flag
// and leave the status text alone until RunEnded clears the pointer.
void TForm1::ButtonStopClick()
{
    if (!current_)
        return;
    current_->downloader->Stop();
    current_->stopped = true;
    StatusPanel1->setText(QString(MVStopped));
}

// A run that is no longer current ends without a message, so it cannot write over the status of
// the newer one.
void TForm1::RunEnded(TRun *run)
{
    if (current_ == run) {
        current_ = nullptr;
        // A Download says it has finished, and when it kept nothing, why;
        // one the user stopped has said "stopped".
        if (!run->stopped && !destroyed_ && !run->searchFailed) {
            const QString closing = ClosingLineText(run->tally);
            ListBoxURLs->addItem(closing);
            // When pages were tried but none was saved, the reason takes the place of the closing
            // line in the status bar and is also sent as a notice. The closing line is in the URL
            // list either way.
            const QString why = NoPageKeptText(run->tally, run->minKb, run->job.params.MinWords);
            if (!why.isEmpty()) {
                StatusPanel1->setText(why);
                NotifyMessage(TNoticeKind::Information, windowTitle(), why);
            } else {
                StatusPanel1->setText(closing);
            }
        }
    }
    // Finds the run by its address and destroys it together with its downloader. This must stay
    // the last step, since run points to freed memory afterwards.
    runs_.remove_if([run](const TRun &r) { return &r == run; });
}

// Takes a finished page off the run's list and names the one that has waited longest. With A, B
// and C in hand and A done, the status bar says "waiting for B (and 1 more)".
void TForm1::PageDone(TRun &run, const QString &url)
{
    // Removes one entry only, so an address being tried twice stays in hand until both tries are
    // done.
    run.inHand.removeOne(url);
    if (&run != current_ || run.stopped || run.inHand.isEmpty())
        return;
    const qsizetype more = run.inHand.size() - 1;
    StatusPanel1->setText(QStringLiteral("waiting for ") + run.inHand.first() +
                          (more > 0 ? QStringLiteral(" (and %1 more)").arg(more) : QString()));
}

void TForm1::TryingNewUrl(const QString &anURl)
{
    ListBoxURLs->addItem(CheckableItem(anURl, Qt::Unchecked));
    // A job that started just before Stop reports after it: the status bar
    // keeps saying the run was stopped.
    if (!current_ || !current_->stopped)
        StatusPanel1->setText(anURl);
}

void TForm1::NotSaved(const QString &url, const QString &why)
{
    ListBoxURLs->addItem(NotSavedLineText(url, why));
}

// Runs on the window's thread for each page that reached the saver. It first updates the run's
// tally, then reports a page that was not kept or lists the new file, and in each case finishes
// with PageDone.
void TForm1::PageSaved(TRun &run, const QString &fname, const TPageSaveResult &result)
{
    // A page cut off by Stop is listed but counts neither as fetched nor under a reason, because
    // it was not judged.
    if (result.stopped) {
        NotSaved(fname, NotSavedStoppedText());
        PageDone(run, fname);
        return;
    }
    ++run.tally.fetched;
    // Exactly one counter goes up per page. The last branch counts a failed write inside its
    // condition and keeps only the first failure's text, which the summary then uses for all of
    // them.
    if (result.saved)
        ++run.tally.saved;
    else if (result.dropped == TPageDropReason::TooFewWords)
        ++run.tally.tooFewWords;
    else if (result.dropped == TPageDropReason::NoRequiredWords)
        ++run.tally.noRequiredWords;
    else if (++run.tally.notWritten == 1)
        run.tally.notWrittenWhy = result.notWritten;
    if (!result.saved) {
        if (result.dropped == TPageDropReason::TooFewWords)
            NotSaved(fname, QStringLiteral("fewer than %1 words").arg(run.job.params.MinWords));
        else if (result.dropped == TPageDropReason::NoRequiredWords)
            NotSaved(fname, QStringLiteral("without the required words"));
        else {
            // The list gets the short reason, or a general text if there is none; the more
            // detailed error goes to the log only.
            NotSaved(fname, result.notWritten.isEmpty() ? QStringLiteral("could not be written") : result.notWritten);
            if (keeping_log)
                AddToLogFile(QStringLiteral("Netharvest could not save ") + fname + QStringLiteral(": ") + result.error,
                             true);
        }
        PageDone(run, fname);
        return;
    }
    ++n_saved;
    save_folder = result.saveFolder;
    QListWidgetItem *saved = CheckableItem(result.fileName, Qt::Checked);
    // The list shows the bare file name, while the full path is kept in the item for the
    // double-click. Folder and name are joined as they are, so saveFolder has to end in a
    // separator.
    saved->setData(Qt::UserRole, result.saveFolder + result.fileName);
    ListBoxFilesSaved->addItem(saved);
    // Ticks the line that TryingNewUrl added for this address. The whole text must match, case
    // included; if there are several such lines, the first is ticked.
    const QList<QListWidgetItem *> lines = ListBoxURLs->findItems(fname, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (!lines.isEmpty())
        lines.first()->setCheckState(Qt::Checked);
    StatusPanel0->setText(FilesSavedText(n_saved));
    PageDone(run, fname);
}

// The list also holds "not saved" lines, search failures and the closing line. None of them starts
// with an address, so the check on the text leaves them without effect.
void TForm1::ListBoxURLsDblClick()
{
    const QListWidgetItem *item = ListBoxURLs->currentItem();
    // A URL comes from a web page: only http and https go to the desktop.
    if (item && IsHttpOrHttpsUrl(item->text()) && OpenUrl)
        OpenUrl(item->text());
}

void TForm1::ListBoxFilesSavedDblClick()
{
    const QListWidgetItem *item = ListBoxFilesSaved->currentItem();
    if (!item)
        return;
    // The path comes from the item's data, not its visible text. The file may have been moved or
    // deleted since it was saved, so it is checked again before it is opened.
    const QString file = item->data(Qt::UserRole).toString();
    if (NamedFileIsRegular(file) && OpenFile)
        OpenFile(file, QFileInfo(file).path() + u'/');
}
