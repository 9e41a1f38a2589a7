/*
 * Compares the words of a word list with one another under the rules chosen in the window and
 * saves what it finds as a UTF-16 text report. Compute copies the settings, checks both file
 * names, loads the words into work_ grouped by length, compares them one at a time and then writes
 * the report; that order matters, because each step uses fields filled by the one before. Loading
 * and comparing yield to the event loop, so Stop, the timers and a close request reach a run
 * through work_.stop_flag, computing and closeAfterRun_. The run's clock is paused while a dialog
 * stands open.
 */
#include "programs/contrastor/contrastorU.h"

#include "core/mvelin_minimal.h"
#include "core/tool_starter.h"
#include "outside/my_types.h"
#include "outside/dont_remind_me_dlg.h"
#include "outside/file_checks.h"
#include "outside/file_names.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef_mini.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/rtl_exceptions.h"
#include "outside/rtl_formatting.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "programs/contrastor/file_name_line_edit.h"
#include "programs/contrastor/text_file_lines.h"
#include "programs/contrastor/text_format_checkerU.h"
#include "shell/multi_tool_base.h"
#include "shell/shell_services.h"
#include "shell/small_program_ini.h"
#include "shell/suite_gui_startup.h"
#include "shell/tool_data_module.h"
#include "shell/tool_imagelist.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>
#include <exception>

#include <sys/stat.h>

TFormChooseColsAndRows *FormChooseColsAndRows = nullptr;

namespace {

// Panel indexes count from 0, so the message panel is the last of the five. BuildButtonsAndStatus
// finds that panel's label by its index and moves it out of the bar.
constexpr int kStatusPanels = 5;
constexpr int kMessagePanel = 4;
constexpr int kLinesPanel = 2;
constexpr int kTimeLeftPanel = 1;
constexpr int kElapsedPanel = 0;
constexpr int kPercent = 100;
const QString kStarLine = QStringLiteral("**************************");
const QString kNoWordsReadFrom = QStringLiteral(
    "No words were read from %s: from row %d, column %d, none is of at least %d letters with a frequency "
    "from 1 to %d.");
const QString kSkipInvalidNumbers = QStringLiteral(
    "Skip every further line whose frequency is not a number, without asking?\r"
    "(No asks again at the next one; Cancel stops reading the list.)");
// Begins with a semicolon because it is put behind another message; FinishReport first takes the
// full stop off the sentence it follows.
const QString kLinesSkipped = QStringLiteral("; %d lines skipped: their frequency is not a number");
const QString kFromRowWordsCompared = QStringLiteral(" (from row %d); %.0n words compared");
const QString kWordListNotRead = QStringLiteral("No words were read from %s: %s.");

bool LinksLoop(const QString &name)
{
    // stat follows symbolic links and sets ELOOP when it meets too many of them. Any other
    // failure, such as a report file that does not exist yet, gives false, so a new output name is
    // not refused here.
    struct stat st {};
    return ::stat(NativeFileName(name).constData(), &st) != 0 && errno == ELOOP;
}

QCheckBox *NewCheckBox(const char *name, const QString &caption, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QSpinBox *NewSpinEdit(const char *name, int minimum, int maximum, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    return spin;
}

// The box of letters to ignore at the start of a word. Its value is the
// first letter compared, counted from 1, as the comparison and the saved
// settings take it; it shows the letters that come before that one, which
// is what its caption and the report's "disregarding the first N letters"
// say.
class TLettersToIgnoreSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // The value and the text differ by one: value 1 shows as "0" letters ignored and value 3 as
    // "2". valueFromText must stay the exact inverse, or the value would shift each time the text
    // is read back.
    QString textFromValue(int value) const override { return locale().toString(value - 1); }
    int valueFromText(const QString &text) const override { return locale().toInt(text) + 1; }
    // The base class would hold the typed number itself against the value range and so refuse a
    // typed 0. Here the number is raised by one first: "0" stands for value 1 and is accepted. An
    // empty box counts as unfinished, so that the user can clear it before typing a new number.
    QValidator::State validate(QString &input, int &) const override
    {
        if (input.isEmpty())
            return QValidator::Intermediate;
        bool ok = false;
        const int ignored = locale().toInt(input, &ok);
        if (!ok)
            return QValidator::Invalid;
        return ignored + 1 >= minimum() && ignored + 1 <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
    }
};

QPushButton *NewButton(const char *name, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A span of time as hours, minutes and seconds ("0:00:08"), never as a
// clock time: a run of eight seconds is not "12:00:08 AM".
QString DurationText(int64_t seconds)
{
    // A negative span reads as "0:00:00". For 3725 seconds the parts are 3725 / 3600 = 1, 3725 /
    // 60 % 60 = 62 % 60 = 2 and 3725 % 60 = 5, which gives "1:02:05".
    seconds = std::max<int64_t>(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

int64_t WholeSecondsBetween(TDateTime from, TDateTime to)
{
    // A TDateTime counts in days, hence the 86400 seconds. The small addition makes up for binary
    // rounding: a span of exactly 8 seconds that comes out as 7.9999999 would otherwise be cut
    // down to 7.
    return int64_t(std::floor((to - from) * 86400.0 + 1e-6));
}

QString YesOrNo(const QCheckBox *box) { return box->isChecked() ? MVYes.toString() : MVNo.toString(); }

// The same file, also when named through a link or another spelling of its path.
bool SameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    // canonicalFilePath is empty for a file that does not exist, so two missing files would look
    // the same. With either one missing, the cleaned absolute paths are compared instead, without
    // following links.
    if (!first.exists() || !second.exists())
        return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
    return first.canonicalFilePath() == second.canonicalFilePath();
}

}  // namespace

// Finds the first row that holds data, and whether the list has frequencies at all. With
// "Word<tab>Freq" on row 1 and "the<tab>1,234" on row 2, the tab on row 1 sets hasFrequencies but
// "Freq" is no number; on row 2 the second field becomes "1234", so firstRow is 2 and the walk
// ends. Without such a row, firstRow keeps the value TWordListLayout starts with.
TWordListLayout DetectWordListLayout(QStringView text)
{
    TWordListLayout layout;
    int row = 0;
    int numberRow = 0;
    ForEachTextLine(text, [&](QStringView line) {
        ++row;
        if (!line.contains(QLatin1Char('\t')))
            return true;
        layout.hasFrequencies = true;
        if (numberRow > 0)
            return false;
        // A line whose only tab trails has just one field left after trimming. It settles no row,
        // though its tab has already marked the list as one with frequencies.
        const QList<QStringView> fields = line.trimmed().split(QLatin1Char('\t'));
        if (fields.size() < 2)
            return true;
        QString number = fields[1].trimmed().toString();
        number.remove(QLatin1Char(','));
        number.remove(QLatin1Char('.'));
        if (!number.isEmpty() && std::all_of(number.cbegin(), number.cend(), [](QChar c) { return c.isDigit(); }))
            numberRow = row;
        return numberRow == 0;
    });
    if (layout.hasFrequencies && numberRow > 0)
        layout.firstRow = numberRow;
    return layout;
}

TForm1::TForm1(QWidget *parent) : TTMSStylableForm(parent)
{
    setObjectName(QStringLiteral("Form1"));
    // The controls have to exist first: FormCreate sets their icons and filters, fills in the
    // defaults and loads the saved state into them.
    BuildControls();
    FormCreate();
}

// The child controls are deleted by QWidget's destructor, after this body, so FormDestroy can
// still save their state.
TForm1::~TForm1() { FormDestroy(); }

void TForm1::BuildControls()
{
    resize(560, 400);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    BuildFilesPage();
    BuildRulesPage();
    PageControl1->addTab(TabSheetFiles, QStringLiteral("Files"));
    PageControl1->addTab(TabSheetRules, QStringLiteral("Rules"));
    BuildButtonsAndStatus();
    ConnectHandlers();
}

void TForm1::BuildFilesPage()
{
    // Made without a parent: addTab in BuildControls hands the page to the tab widget, which owns
    // it from then on.
    TabSheetFiles = new QWidget;
    TabSheetFiles->setObjectName(QStringLiteral("TabSheetFiles"));
    ElFilenameEditInput = new TFileNameLineEdit(TabSheetFiles);
    ElFilenameEditInput->setObjectName(QStringLiteral("ElFilenameEditInput"));
    ElFilenameEditOutput = new TFileNameLineEdit(TabSheetFiles);
    ElFilenameEditOutput->setObjectName(QStringLiteral("ElFilenameEditOutput"));
    ElFilenameEditOutput->SetForSaving(true);
    CheckBoxNumberOutput = NewCheckBox("CheckBoxNumberOutput", QStringLiteral("number each &line"), TabSheetFiles);
    CheckBoxShowFrequency = NewCheckBox("CheckBoxShowFrequency", QStringLiteral("show frequencies"), TabSheetFiles);
    CheckBoxShowFrequency->setChecked(true);
    CheckBoxShowRule = NewCheckBox("CheckBoxShowRule", QStringLiteral("show rule"), TabSheetFiles);
    CheckBoxShowRule->setChecked(true);
    AdvComboBoxSeparator = new QComboBox(TabSheetFiles);
    AdvComboBoxSeparator->setObjectName(QStringLiteral("AdvComboBoxSeparator"));
    AdvComboBoxSeparator->addItems({QStringLiteral("comma"), QStringLiteral("space"), QStringLiteral("tab")});
    auto *files = new QFormLayout(TabSheetFiles);
    files->addRow(QStringLiteral("input .txt wordlist:"), ElFilenameEditInput);
    files->addRow(QStringLiteral("save in:"), ElFilenameEditOutput);
    files->addRow(CheckBoxNumberOutput);
    files->addRow(CheckBoxShowFrequency);
    files->addRow(CheckBoxShowRule);
    files->addRow(QStringLiteral("separate multiple corrections with:"), AdvComboBoxSeparator);
}

void TForm1::BuildRulesPage()
{
    TabSheetRules = new QWidget;
    TabSheetRules->setObjectName(QStringLiteral("TabSheetRules"));
    EditSuffixes = new QLineEdit(TabSheetRules);
    EditSuffixes->setObjectName(QStringLiteral("EditSuffixes"));
    SpinEditMinLength = NewSpinEdit("SpinEditMinLength", 1, kMaxWordLength, TabSheetRules);
    // The upper bound is the largest int32_t, the type in which a word's frequency is held.
    SpinEditMaxFreq = NewSpinEdit("SpinEditMaxFreq", 1, 2147483647, TabSheetRules);
    // 0 (which an older saved setting may hold) was taken as 1 and now reads as 1.
    SpinEditStartMatch = new TLettersToIgnoreSpinBox(TabSheetRules);
    SpinEditStartMatch->setObjectName(QStringLiteral("SpinEditStartMatch"));
    // The values 1 to 999 appear in the box as 0 to 998 letters ignored.
    SpinEditStartMatch->setRange(1, 999);
    CheckBoxAnagrams = NewCheckBox("CheckBoxAnagrams", QStringLiteral("Anagrams too (abcd v. adbc)"), TabSheetRules);
    CheckBoxInsertions =
        NewCheckBox("CheckBoxInsertions", QStringLiteral("Insertions (abxcd v. abcd)"), TabSheetRules);
    CheckBoxSwappedLetters =
        NewCheckBox("CheckBoxSwappedLetters", QStringLiteral("Swapped letters (abcd v. acbd)"), TabSheetRules);
    CheckBox1LetterDifference = NewCheckBox("CheckBox1LetterDifference",
                                            QStringLiteral("1 letter difference (abcd v. abxd)"), TabSheetRules);
    CheckBoxAllWords = NewCheckBox("CheckBoxAllWords", QStringLiteral("only words starting with"), TabSheetRules);
    EditAllWordsStartLetters = new QLineEdit(QStringLiteral("A"), TabSheetRules);
    EditAllWordsStartLetters->setObjectName(QStringLiteral("EditAllWordsStartLetters"));
    ButtonFactoryDefaults = NewButton("ButtonFactoryDefaults", QStringLiteral("Factory Defaults"), TabSheetRules);
    LabelMaxFreq = new QLabel(QStringLiteral("max. word frequency:"), TabSheetRules);
    LabelMaxFreq->setBuddy(SpinEditMaxFreq);
    auto *rules = new QFormLayout(TabSheetRules);
    rules->addRow(QStringLiteral("end letters to ignore if at last letter:"), EditSuffixes);
    rules->addRow(QStringLiteral("minimum word length:"), SpinEditMinLength);
    rules->addRow(LabelMaxFreq, SpinEditMaxFreq);
    rules->addRow(QStringLiteral("letters to ignore at start of word"), SpinEditStartMatch);
    rules->addRow(CheckBoxAnagrams);
    rules->addRow(CheckBoxInsertions);
    rules->addRow(CheckBoxSwappedLetters);
    rules->addRow(CheckBox1LetterDifference);
    rules->addRow(CheckBoxAllWords, EditAllWordsStartLetters);
    rules->addRow(ButtonFactoryDefaults);
}

void TForm1::BuildButtonsAndStatus()
{
    ButtonCompute = NewButton("ButtonCompute", QStringLiteral("Compute"), this);
    ButtonStop = NewButton("ButtonStop", QStringLiteral("Stop"), this);
    ButtonResults = NewButton("ButtonResults", QStringLiteral("Results"), this);
    PCProgressBar1 = new QProgressBar(this);
    PCProgressBar1->setObjectName(QStringLiteral("PCProgressBar1"));
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    statusPanels_ = std::make_unique<TQtStatusPanelBar>(StatusBar1, kStatusPanels, kMessagePanel);
    // The messages stand on a line of their own above the other panels,
    // wrapped at the window's width so that a long one is read whole
    // without widening the window; the panel's tip holds it too.
    messagePanel_ = StatusBar1->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(kMessagePanel));
    // Without a label of that name the messages stay in the bar. The pointer may therefore be
    // null, and later uses of it test for that.
    if (messagePanel_) {
        StatusBar1->removeWidget(messagePanel_);
        messagePanel_->setWordWrap(true);
        messagePanel_->setMinimumWidth(0);
        // Ignored keeps the label's preferred width from pushing the window wider, and
        // height-for-width lets it ask for more lines as the window gets narrower.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        messagePanel_->setSizePolicy(policy);
    }
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonCompute);
    buttons->addWidget(ButtonStop);
    buttons->addWidget(ButtonResults);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    layout->addWidget(PCProgressBar1);
    if (messagePanel_) {
        layout->addWidget(messagePanel_);
        // Taking it out of the bar hid it.
        messagePanel_->show();
    }
    layout->addWidget(StatusBar1);
}

void TForm1::ConnectHandlers()
{
    // The handlers are connected before FormCreate runs, so they also answer changes made from
    // code, such as the factory defaults and the loaded settings.
    connect(ButtonCompute, &QPushButton::clicked, this, &TForm1::ButtonComputeClick);
    connect(ButtonStop, &QPushButton::clicked, this, &TForm1::ButtonStopClick);
    connect(ButtonResults, &QPushButton::clicked, this, &TForm1::ButtonResultsClick);
    connect(ButtonFactoryDefaults, &QPushButton::clicked, this, &TForm1::ButtonFactoryDefaultsClick);
    connect(CheckBoxAllWords, &QCheckBox::toggled, this, &TForm1::CheckBoxAllWordsClick);
    connect(AdvComboBoxSeparator, &QComboBox::currentIndexChanged, this, &TForm1::AdvComboBoxSeparatorChange);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
}

void TForm1::FormCreate()
{
    setWindowTitle(QGuiApplication::applicationDisplayName());
    // F1 opens the program's help topic from anywhere in the window.
    InstallHelpKey(this, kContrastorHelpContext);
    LoadupTheImageLists();
    ButtonCompute->setIcon(ImageListMain.Icon(ToolTypeToImageListNumber(kContrastorTool)));
    ButtonStop->setIcon(ImageListHelpOKCancel16.Icon(3));
    ElFilenameEditInput->SetFilter(MVTextAllFilesFilter);
    ElFilenameEditOutput->SetFilter(MVTextAllFilesFilter);
    AYieldProcessProc = QtYieldProcess;
    // The window's handle takes message 1025 from the shell or a calling
    // program; it is only decoded.
    SetUpToolForm(this, [](uint32_t msg, qintptr wParam, qintptr lParam) -> qintptr {
        int32_t command = 0;
        MessageFromCallingProgram(msg, wParam, lParam, command);
        return 0;
    });
    StartTool(4, QString(), false);
    PostStatusToShell(ShellToolStarted);
    computing = false;
    work_.ClearWordLists();
    PCProgressBar1->setRange(0, 100);
    PCProgressBar1->setValue(0);
    n_words = 0;
    ButtonFactoryDefaultsClick();
    // Without a documents folder the window starts with the factory defaults.
    try {
        // ButtonFactoryDefaultsClick has just put its message in the status bar. Whether a
        // settings file exists is noted before the load, and the message is cleared only if there
        // was one.
        const bool saved = QFileInfo::exists(SmallProgramIniFilename(true));
        LoadFormState(this, true);
        // The user's own settings came back: they are not the factory defaults.
        if (saved)
            SetStatus(kMessagePanel, QString());
    } catch (const std::exception &) {
    }
    // The ini file may hold other items than the three separators.
    if (AdvComboBoxSeparator->count() != 3 || AdvComboBoxSeparator->currentIndex() < 0) {
        // AdvComboBoxSeparatorChange goes by the index alone, so the items have to be these three
        // in this order: 0 comma, 1 space, 2 tab.
        AdvComboBoxSeparator->clear();
        AdvComboBoxSeparator->addItems({QStringLiteral("comma"), QStringLiteral("space"), QStringLiteral("tab")});
        AdvComboBoxSeparator->setCurrentIndex(0);
    }
    // The signals fire only when a value changes, and a loaded setting may equal the one already
    // there. Calling both handlers once makes work_.separator and the frequency box agree with the
    // controls in any case.
    AdvComboBoxSeparatorChange();
    CheckBoxAllWordsClick();
    PageControl1->setCurrentWidget(TabSheetFiles);
    OnActivate = [this](QObject *) { FormActivate(); };
    // Both timers tick as long as the window lives; their handlers return at once unless a run is
    // under way with its clock going.
    Timer1->start();
    Timer2->start();
}

void TForm1::FormDestroy()
{
    Timer1->stop();
    Timer2->stop();
    // Closing goes on without a documents folder; the settings are then lost.
    try {
        // The state has to be saved here, while the controls still hold the user's settings. An
        // exception must not leave this method either, since it is called from the destructor,
        // where that would end the program.
        SaveFormState(this, true);
    } catch (const std::exception &) {
    }
    LogClosingTool();
    work_.ClearWordLists();
    PostStatusToShell(ShellToolEnding);
    // ownChooser_ is a child of this window and is deleted with it, so a global pointer to that
    // same form would dangle. A chooser that belongs to someone else is left alone.
    if (FormChooseColsAndRows == ownChooser_)
        FormChooseColsAndRows = nullptr;
}

void TForm1::FormActivate()
{
    ActivateEuzinho(this);
    if (DataModuleMorvelin)
        DataModuleMorvelin->SetContextMenuHelp(this, DataModuleMorvelin->PopupActionBar1());
}

void TForm1::showEvent(QShowEvent *event)
{
    TTMSStylableForm::showEvent(event);
    if (DataModuleMorvelin)
        DataModuleMorvelin->SetContextMenuHelp(this, DataModuleMorvelin->PopupActionBar1());
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The run yields to the event loop: the window must outlive it, so a
    // close during a run stops the run and closes once it has unwound.
    if (computing) {
        // Setting the flag does not end the run at once; the loops look at it between lines and
        // between words. The close asked for here is made up for by ButtonComputeClick, or by
        // WordListLoaded when the load fails.
        work_.stop_flag = true;
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    TTMSStylableForm::closeEvent(event);
}

// Uses the chooser in the global pointer if there is one, and otherwise makes its own once and
// keeps it. ChooseColumnsAndRows relies on getting the same form again: the column and row chosen
// for a list are remembered only in its controls.
TFormChooseColsAndRows *TForm1::Chooser()
{
    if (FormChooseColsAndRows)
        return FormChooseColsAndRows;
    if (!ownChooser_) {
        ownChooser_ = new TFormChooseColsAndRows(this);
        // A child widget would be drawn inside this window; the flag makes it a window of its own
        // while this one still owns it.
        ownChooser_->setWindowFlag(Qt::Window);
    }
    return ownChooser_;
}

QString TForm1::StatusPanelText(int index) const { return statusPanels_->PanelText(index); }

void TForm1::SetStatus(int panel, const QString &text)
{
    statusPanels_->SetPanelText(panel, text);
    if (panel == kMessagePanel && messagePanel_)
        messagePanel_->setToolTip(text);
}

void TForm1::ShowProgress(int position) { PCProgressBar1->setValue(std::clamp(position, 0, kPercent)); }

void TForm1::PauseTiming()
{
    // A second call while already paused changes nothing, so pausedAt_ keeps the moment the pause
    // really began.
    if (!timingPaused_) {
        timingPaused_ = true;
        pausedAt_ = Clock();
    }
}

// Takes the pause out of the elapsed time by moving the start. With a start at 10:00:00, a pause
// at 10:00:20 and a return at 10:00:50, start_time becomes 10:00:30; at 10:01:00 the run then
// counts 30 seconds, not 60.
void TForm1::ResumeTiming()
{
    if (!timingPaused_)
        return;
    // The time the dialog stood open is not the work's: the start moves on by it.
    start_time += Clock() - pausedAt_;
    timingPaused_ = false;
}

// Closes a pause that is still open, so that its time drops out, writes the final figure and
// pauses again. That last pause matters: computing is still true while FinishReport shows its
// messages and saves, and without it the timers would go on overwriting the panel.
void TForm1::StopTiming()
{
    if (timingPaused_)
        ResumeTiming();
    SetStatus(kElapsedPanel, DurationText(WholeSecondsBetween(start_time, Clock())));
    PauseTiming();
}

// ---------------------------------------------------------------- small handlers

void TForm1::ButtonStopClick() { work_.stop_flag = true; }

void TForm1::AdvComboBoxSeparatorChange()
{
    switch (AdvComboBoxSeparator->currentIndex()) {
    case 1:
        work_.separator = QLatin1Char(' ');
        break;
    case 2:
        work_.separator = QLatin1Char('\t');
        break;
    // Index 0 ends up here, and so does -1, which the box reports while it is empty, as it is for
    // a moment when FormCreate refills it.
    default:
        work_.separator = QLatin1Char(',');
        break;
    }
}

// Puts back the separator, the four comparison rules, the numeric limits, the end letters, both
// file names and line numbering. The choice of start letters and the boxes for showing frequencies
// and rules keep what they hold.
void TForm1::ButtonFactoryDefaultsClick()
{
    AdvComboBoxSeparator->setCurrentIndex(0);
    AdvComboBoxSeparatorChange();
    CheckBoxAnagrams->setChecked(false);
    CheckBox1LetterDifference->setChecked(true);
    CheckBoxSwappedLetters->setChecked(true);
    CheckBoxInsertions->setChecked(true);
    SpinEditStartMatch->setValue(1);
    SpinEditMinLength->setValue(5);
    SpinEditMaxFreq->setValue(10);
    EditSuffixes->clear();
    ElFilenameEditInput->SetText(GetDefaultFolder(0));
    const QString tempFolder = GetUserReadWriteFolder() + QDir::separator() + QStringLiteral("temp");
    // The folder is made now, so that the default report name points into a folder that exists;
    // mkpath also succeeds when it is already there.
    QDir().mkpath(tempFolder);
    ElFilenameEditOutput->SetText(tempFolder + QDir::separator() + QStringLiteral("typos.txt"));
    CheckBoxNumberOutput->setChecked(true);
    SetStatus(kMessagePanel, MVFactoryDefaults);
}

void TForm1::ButtonResultsClick()
{
    const QString output = OutputFileName();
    if (NamedFileIsRegular(output))
        OpenInNotepad(global_own_HWnd, output, QFileInfo(output).absolutePath());
}

void TForm1::CheckBoxAllWordsClick()
{
    SpinEditMaxFreq->setEnabled(!CheckBoxAllWords->isChecked());
    LabelMaxFreq->setEnabled(SpinEditMaxFreq->isEnabled());
}

void TForm1::Timer2Timer()
{
    if (!computing || timingPaused_)
        return;
    SetStatus(kElapsedPanel, DurationText(WholeSecondsBetween(start_time, Clock())));
}

void TForm1::Timer1Timer()
{
    if (!computing || timingPaused_)
        return;
    last_time = Clock();
    const int64_t seconds = WholeSecondsBetween(start_time, last_time);
    // Without a whole second or a handled word the rate would be undefined or zero, and the
    // division by it below would give no usable figure.
    if (seconds <= 0 || words_handled <= 0)
        return;
    // With n_words at 1000 and 200 words handled in 10 seconds, the rate is 20 a second, and (1000
    // - 200) / 20 = 40 seconds are shown as "0:00:40".
    const double rate = double(words_handled) / double(seconds);
    const double left = std::round(double(n_words - words_handled) / rate);
    // An estimate that is no sensible span (negative, a day or more) is not shown.
    if (!(left >= 0 && left < 86400))
        return;
    SetStatus(kTimeLeftPanel, DurationText(int64_t(left)));
}

// ---------------------------------------------------------------- Compute

void TForm1::ButtonComputeClick()
{
    // The run yields to the event loop: a second press waits for the first.
    if (computing)
        return;
    // Has to come before the load: it empties the word lists, and the load filters words by the
    // min_word_length and max_freq copied here.
    TakeRunSettings();
    const QString input = InputFileName();
    const QString output = OutputFileName();
    if (!FileNamesAccepted(input, output))
        return;
    // Set only once the names are accepted, so the return above leaves no run marked as open, and
    // before the load, which already yields to the event loop.
    computing = true;
    if (!WordListLoaded(input))
        return;
    TakeComparisonRules();
    // A failure does not end the run here: FinishReport tells the user and still saves the lines
    // found up to then.
    const bool failed = !ComparedAllWords();
    FinishReport(input, output, failed);
    results_.clear();
    computing = false;
    // The zero timer runs the close after this handler has returned to the event loop; computing
    // is false by then, so closeEvent lets it through.
    if (closeAfterRun_)
        QTimer::singleShot(0, this, &QWidget::close);
}

QString TForm1::InputFileName() const { return TypedFileName(ElFilenameEditInput->Text()); }

QString TForm1::OutputFileName() const { return TypedFileName(ElFilenameEditOutput->Text().trimmed()); }

void TForm1::TakeRunSettings()
{
    max_freq = SpinEditMaxFreq->value();
    min_word_length = SpinEditMinLength->value();
    // The box's value is the first letter compared, counted from 1.
    work_.start_position = std::max(1, SpinEditStartMatch->value());
    // A Stop pressed during the last run, or while nothing was running, must not end this one.
    work_.stop_flag = false;
    current_count = 0;
    current_letter = 0;
    work_.ClearWordLists();
}

// Asks for the first name it cannot accept and returns false. The input is checked first, so
// SameFile compares the output with a file known to exist.
bool TForm1::FileNamesAccepted(const QString &input, const QString &output)
{
    // Names are taken by their own bytes: one that is not valid UTF-8 is
    // read and written too, and shown with its odd bytes as "\xNN".
    if (!NamedFileIsRegular(input)) {
        WordlistTXTFilenameNeeded();
        return false;
    }
    // The report must never replace its own word list, and a chain of links
    // that leads back to itself names no file to write.
    if (output.isEmpty() || DriveAndFolderExist(output) || SameFile(output, input) || LinksLoop(output)) {
        OutputFilenameNeeded();
        return false;
    }
    return true;
}

bool TForm1::WordListLoaded(const QString &input)
{
    // Nothing of the last run's figures stands while this one reads.
    for (const int panel : {kElapsedPanel, kTimeLeftPanel, kLinesPanel})
        SetStatus(panel, QString());
    ShowProgress(0);
    // StopTiming left the clock of the last run paused. That pause is dropped rather than resumed,
    // because start_time is set afresh.
    timingPaused_ = false;
    start_time = last_time = Clock();
    if (!LoadWordList()) {
        // ButtonComputeClick returns at once when it gets false, so this branch has to do its
        // closing steps: end the run, hold the clock and carry out a close that was put off.
        computing = false;
        PauseTiming();
        // With no columns chosen, the user either cancelled the chooser or has already been told
        // why the file was not read. Only a failure after the choice still needs a message.
        if (columns_chosen)
            ProblemWithXOrStopPressed(FileNameForDisplay(input));
        if (closeAfterRun_)
            QTimer::singleShot(0, this, &QWidget::close);
        return false;
    }
    return true;
}

// Has to follow the load: the header written at the end quotes n_words, firstRowRead_ and the word
// count, which the load has just set.
void TForm1::TakeComparisonRules()
{
    work_.end_letters_to_ignore = EditSuffixes->text();
    work_.anagrams = CheckBoxAnagrams->isChecked();
    work_.insertions = CheckBoxInsertions->isChecked();
    work_.swapped_letters = CheckBoxSwappedLetters->isChecked();
    work_.one_letter_difference = CheckBox1LetterDifference->isChecked();
    work_.show_frequencies = CheckBoxShowFrequency->isChecked();
    work_.show_rule = CheckBoxShowRule->isChecked();
    // work_ only borrows the panel bar, which statusPanels_ goes on owning.
    work_.status_bar = statusPanels_.get();
    work_.status_panel = kMessagePanel;

    results_.clear();
    lines_saved = 0;
    words_handled = 0;
    WriteReportHeader();
}

bool TForm1::ComparedAllWords()
{
    // The words are counted beforehand to give the progress bar its total. The division by it
    // below cannot meet a zero, because the inner loop runs only when one of these same lists
    // holds a word. Before the third of 8 words the bar shows 2 * 100 / 8 = 25.
    int64_t wordsToHandle = 0;
    for (int length = min_word_length; length <= kMaxWordLength; ++length)
        wordsToHandle += work_.WordList(length).size();
    ShowProgress(0);
    bool failed = false;
    try {
        for (int length = min_word_length; length <= kMaxWordLength && !work_.stop_flag; ++length) {
            // The reference has to outlast the yield below. It does because a second press of
            // Compute returns while computing is set, before TakeRunSettings could clear the
            // lists.
            const TWordList &list = work_.WordList(length);
            for (qsizetype i = 0; i < list.size() && !work_.stop_flag; ++i) {
                MyYieldProcess();
                // The bar shows the share of the words done before this one.
                ShowProgress(int(int64_t(words_handled) * kPercent / wordsToHandle));
                ++words_handled;
                work_.CompareWordWithLists(min_word_length, list[i]);
                SaveResultLine();
            }
        }
        if (!work_.stop_flag)
            ShowProgress(kPercent);
    } catch (const std::exception &) {
        // The lines gathered before the exception stay in results_, and the caller decides what to
        // tell the user.
        failed = true;
    }
    return !failed;
}

void TForm1::FinishReport(const QString &input, const QString &output, bool failed)
{
    // The work is over: what follows (messages, the report's saving) is not timed.
    StopTiming();
    if (work_.stop_flag)
        results_.append(QStringLiteral("***** ") + MVStopped.toString());
    results_.append(kStarLine);
    if (failed)
        ProblemWithXOrStopPressed(FileNameForDisplay(input));
    // The save writes through a chain of links to the file at its end.
    if (!SaveReport(output))
        FailedToSave(FileNameForDisplay(output));

    work_.current_rule = ruleNone;
    SetStatus(kMessagePanel, Format(MVNLinesOfOutput, {lines_saved}) + SkippedLinesNote());
    // A stopped run may have no words simply because reading ended early, so the explanation is
    // given only for a list read to its end.
    if (work_.WordCount() == 0 && !work_.stop_flag) {
        // An empty report alone would not tell why: say what was looked for.
        QString why = Format(kNoWordsReadFrom,
                             {FileNameForDisplay(input), firstRowRead_, wordColumn_, min_word_length, max_freq});
        // The lines skipped go on the same sentence, in place of its full stop.
        if (const QString skipped = SkippedLinesNote(); !skipped.isEmpty())
            why = why.chopped(1) + skipped;
        SetStatus(kMessagePanel, why);
        NotifyMessage(TNoticeKind::Error, QGuiApplication::applicationDisplayName(), why);
    }
}

bool TForm1::SaveReport(const QString &fileName)
{
    // The encoder keeps its state from line to line and writes the byte order mark only with the
    // first one. Made inside the loop, it would put a mark at the start of every line.
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return SaveFileAtomically(fileName, [&](QIODevice &device) {
        for (const QString &line : std::as_const(results_)) {
            const QByteArray bytes = encoder.encode(line + QStringLiteral("\r\n"));
            // A short write counts as a failure, so a report that was cut off is not passed on as
            // complete.
            if (device.write(bytes) != bytes.size())
                return false;
        }
        return true;
    });
}

bool TForm1::ChooseColumnsAndRows(const QString &text)
{
    TFormChooseColsAndRows *chooser = Chooser();
    const QString input = InputFileName();
    chooser->filename = input;
    chooser->SetColumnRangeAllowed(2);
    // A list met for the first time starts where its words start; the same
    // list again keeps what the user chose for it last time.
    if (input != chosenFor_) {
        const TWordListLayout layout = DetectWordListLayout(text);
        chooser->ElSpinEditColumnStart->setValue(1);
        chooser->ElSpinEditRowStart->setValue(layout.firstRow);
    }
    PauseTiming();
    columns_chosen = chooser->ShowModal() == mrOk;
    ResumeTiming();
    // Remembered on OK alone: after Cancel on a new list, the next run detects its first row
    // again.
    if (columns_chosen)
        chosenFor_ = input;
    return columns_chosen;
}

bool TForm1::LoadWordList()
{
    SetStatus(kMessagePanel, Format(MVReadingS, {QStringLiteral(".txt")}));
    // Cleared before anything can fail, because WordListLoaded uses it to tell a failure before
    // the choice of columns from one after it.
    columns_chosen = false;
    // The list is read before its columns are asked for: one too big or
    // closed to this user is refused, saying why, and no chooser opens.
    // The lines are taken one at a time from the text: only the words are kept.
    QString text;
    QString why;
    if (!LoadTextFileText(InputFileName(), text, &why)) {
        TellWordListNotRead(why);
        return false;
    }
    if (!ChooseColumnsAndRows(text))
        return false;
    n_words = 0;
    invalidLines_ = 0;
    skipInvalidQuietly_ = false;
    TFormChooseColsAndRows *chooser = Chooser();
    const int firstRow = chooser->ElSpinEditRowStart->value();
    // Columns count from 1, and the frequency is always taken from the column right after the
    // word.
    wordColumn_ = chooser->ElSpinEditColumnStart->value();
    frequencyColumn_ = wordColumn_ + 1;

    // A list without frequencies gives each word the number of lines it is on.
    const bool plainList = !DetectWordListLayout(text).hasFrequencies;
    QHash<QString, int32_t> plainCounts;
    QStringList plainOrder;
    try {
        qsizetype lineCount = 0;
        // A first pass only counts the lines, for the progress bar. Its callback returns true each
        // time, so the walk reaches the end, and whenever the second pass divides by lineCount it
        // is at least 1.
        ForEachTextLine(text, [&lineCount](QStringView) { return ++lineCount > 0; });
        qsizetype row = -1;
        ForEachTextLine(text, [&](QStringView whole) {
            ++row;
            // Stop ends the reading but not the run: the load still returns true, no word is
            // compared, and FinishReport saves a report marked as stopped.
            if (work_.stop_flag)
                return false;
            MyYieldProcess();
            const QStringView line = whole.trimmed();
            // row counts from 0 and firstRow from 1, hence the addition: with firstRow 3, rows 0
            // and 1 are passed over. Lines skipped here do not count in n_words.
            if (row + 1 < firstRow || line.isEmpty())
                return true;
            ++n_words;
            // The bar moves only at every 256th line counted, and the product is taken in 64 bits
            // so that a long list cannot overflow it.
            if (n_words % 256 == 0)
                ShowProgress(int(qint64(n_words) * kPercent / lineCount));
            // A word the line does not give is never the previous line's.
            lineWord_.clear();
            // Cuts the line at its tabs only as far as the frequency column. For "colour<tab>12"
            // with the word in column 1, the tab at index 6 gives field 1 "colour" and moves from
            // to 7; no tab follows, so "12" goes in as field 2 and the loop ends.
            int fieldNumber = 1;
            qsizetype from = 0;
            while (fieldNumber <= frequencyColumn_) {
                const qsizetype tab = line.indexOf(QLatin1Char('\t'), from);
                if (tab < 0) {
                    AddWordField(fieldNumber, line.mid(from).toString());
                    break;
                }
                AddWordField(fieldNumber, line.mid(from, tab - from).trimmed().toString());
                from = tab + 1;
                ++fieldNumber;
            }
            // In a list without tabs no frequency field ever completes the word, so it is still in
            // lineWord_ here. A word that stands on three lines ends with a count of 3.
            if (plainList && !lineWord_.isEmpty()) {
                if (!plainCounts.contains(lineWord_))
                    plainOrder.append(lineWord_);
                ++plainCounts[lineWord_];
                lineWord_.clear();
            }
            return true;
        });
        // The words go in only after the last line, when their counts are final. plainOrder keeps
        // them in the order they first appeared, which a QHash does not.
        for (const QString &word : std::as_const(plainOrder)) {
            const int32_t frequency = plainCounts.value(word);
            if (word.size() >= min_word_length && frequency <= max_freq)
                work_.AddWord(word, frequency);
        }
    } catch (const std::exception &) {
        return false;
    }
    // The whole text can be let go: the words were copied out of it as strings of their own.
    text.clear();
    work_.SortWordLists();
    SetStatus(kMessagePanel, Format(MVNFound, {n_words}) + SkippedLinesNote());
    firstRowRead_ = firstRow;
    return true;
}

void TForm1::TellWordListNotRead(const QString &why)
{
    const QString text = Format(kWordListNotRead, {FileNameForDisplay(InputFileName()), why});
    SetStatus(kMessagePanel, text);
    NotifyMessage(TNoticeKind::Error, QGuiApplication::applicationDisplayName(), text);
}

// Takes the fields of one line from left to right. The word column puts its text in lineWord_; the
// column after it turns that word and its number into an entry in the lists and empties lineWord_
// again. Other columns and empty fields change nothing.
void TForm1::AddWordField(int fieldNumber, const QString &text)
{
    if (text.isEmpty())
        return;
    if (fieldNumber == wordColumn_) {
        // The test looks at the first letter only and minds its case: with "AB" in the box,
        // "Apple" and "Bear" are kept and "apple" is not.
        if (CheckBoxAllWords->isChecked() && !EditAllWordsStartLetters->text().contains(text[0]))
            lineWord_.clear();
        else
            lineWord_ = text;
        return;
    }
    // lineWord_ is empty when the start letter ruled the word out. Its number is then not looked
    // at, so a bad one there raises no question.
    if (fieldNumber != frequencyColumn_ || lineWord_.isEmpty())
        return;
    QString number = text;
    // Commas and points are taken as thousands marks, so "1,234" and "1.234" both read as 1234,
    // just as DetectWordListLayout reads them.
    number.remove(QLatin1Char(','));
    number.remove(QLatin1Char('.'));
    if (number.isEmpty())
        return;
    int32_t frequency = 0;
    try {
        frequency = StrToInt(number);
    } catch (const EConvertError &) {
        // The word is cleared only after this call, because the message quotes it.
        InvalidFrequency(number);
        lineWord_.clear();
        return;
    }
    // With a minimum length of 5 and a maximum frequency of 10, "colour" with 3 goes in, "colour"
    // with 12 is too frequent and "cat" is too short. The upper length limit matches the last list
    // that ComparedAllWords visits.
    if (lineWord_.size() >= min_word_length && lineWord_.size() <= kMaxWordLength && frequency > 0 &&
        frequency <= max_freq)
        work_.AddWord(lineWord_, frequency);
    lineWord_.clear();
}

void TForm1::InvalidFrequency(const QString &number)
{
    // Counted before the quiet return, so that SkippedLinesNote also covers the lines skipped
    // without asking.
    ++invalidLines_;
    if (skipInvalidQuietly_)
        return;
    PauseTiming();
    const QString text = QStringLiteral("Invalid number: \"") + lineWord_ + QStringLiteral("\" + (\"") + number +
                         QStringLiteral("\")\r\r") + kSkipInvalidNumbers;
    bool timedOut = false;
    const int answer =
        FormCentredMessageDlg(this, text, TNoticeKind::Error, {nbYes, nbNo, nbCancel}, 0, timedOut, 0, false, nbYes);
    ResumeTiming();
    // Yes holds for the rest of this list, as LoadWordList resets it for the next one. No leaves
    // the question open for the next bad line. Cancel only sets the stop flag, which the reading
    // loop sees at its next line.
    if (answer == nbYes)
        skipInvalidQuietly_ = true;
    else if (answer == nbCancel)
        ButtonStopClick();
}

QString TForm1::SkippedLinesNote() const
{
    return invalidLines_ > 0 ? Format(kLinesSkipped, {invalidLines_}) : QString();
}

void TForm1::WriteReportHeader()
{
    results_.append(MVContrastorAnalysis.toString() + QStringLiteral("  ") +
                    FormatDateTime(QStringLiteral("ddddd"), Date()));
    // The lines read are counted from the first row on, empty ones aside; the
    // words compared are those of them the length and frequency let in.
    results_.append(Format(MVNWordsInFileX, {n_words, FileNameForDisplay(InputFileName())}) +
                    Format(kFromRowWordsCompared, {firstRowRead_, work_.WordCount()}));
    results_.append(MVRules.toString() + QLatin1Char(':'));
    const QString tab(QLatin1Char('\t'));
    results_.append(tab + Format(MVInsertionDeletionRule, {YesOrNo(CheckBoxInsertions)}));
    results_.append(tab + Format(MVSwappedLetterRule, {YesOrNo(CheckBoxSwappedLetters)}));
    results_.append(tab + Format(MV1LetterDifferenceRule, {YesOrNo(CheckBox1LetterDifference)}));
    results_.append(tab + Format(MVAnagramsRule, {YesOrNo(CheckBoxAnagrams)}));
    results_.append(MVSettings.toString() + QLatin1Char(':'));
    if (!EditSuffixes->text().isEmpty())
        results_.append(tab + Format(MVEndLettersToIgnore, {EditSuffixes->text()}));
    results_.append(tab + Format(MVMinimumMatchLetters, {SpinEditStartMatch->value()}));
    results_.append(tab + Format(MVMinimumLengthLetters, {min_word_length}));
    // start_position is the first letter compared, counted from 1: with 3, the first 3 - 1 = 2
    // letters are disregarded.
    results_.append(tab + Format(MVDisregardingFirstNLetters, {work_.start_position - 1}));
    if (CheckBoxAllWords->isChecked()) {
        results_.append(tab + Format(MVCheckingAllWordsBeginningWith, {EditAllWordsStartLetters->text()}));
    } else {
        results_.append(tab + MVCheckingAllWords.toString());
        results_.append(tab + Format(MVMaxFreqFor1LetterDifference, {max_freq}));
    }
    results_.append(kStarLine);
}

// Runs after each comparison and takes over the line left in work_.output_line; an empty one adds
// nothing. lines_saved goes up before it is shown, so numbering starts at 1, and the header and
// star lines are not part of it.
void TForm1::SaveResultLine()
{
    if (work_.output_line.isEmpty())
        return;
    ++lines_saved;
    const QString number = Format(QStringLiteral("%.0n"), {lines_saved});
    if (CheckBoxNumberOutput->isChecked())
        results_.append(number + QLatin1Char('\t') + work_.output_line);
    else
        results_.append(work_.output_line);
    SetStatus(kLinesPanel, number);
}
