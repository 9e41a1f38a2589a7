#pragma once
// The main window of Contrastor: the user names a tab-separated word list
// and an output file, chooses the rules and options and presses Compute; the
// words and frequencies are read (the columns and first row chosen in the
// column-and-row chooser), the word pairs found, and a UTF-16 report written
// with a header and one line per word that has partners.

#include "outside/date_utils.h"
#include "outside/my_types.h"
#include "programs/contrastor/contrastor_work.h"
#include "shell/tmsstyleablef.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTimer;
class TFileNameLineEdit;
class TFormChooseColsAndRows;
class TQtStatusPanelBar;

// The tool number of Contrastor in the suite's tool table.
inline constexpr int kContrastorTool = ContrastorTool;
// The help topic F1 opens: the program's overview.
inline constexpr int kContrastorHelpContext = 4270;

// The chooser the program block creates; the window makes its own when
// there is none.
extern TFormChooseColsAndRows *FormChooseColsAndRows;

class TForm1 : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheetFiles = nullptr;
    QWidget *TabSheetRules = nullptr;
    TFileNameLineEdit *ElFilenameEditInput = nullptr;
    TFileNameLineEdit *ElFilenameEditOutput = nullptr;
    QCheckBox *CheckBoxNumberOutput = nullptr;
    QCheckBox *CheckBoxShowFrequency = nullptr;
    QCheckBox *CheckBoxShowRule = nullptr;
    QComboBox *AdvComboBoxSeparator = nullptr;
    QLineEdit *EditSuffixes = nullptr;
    QSpinBox *SpinEditMinLength = nullptr;
    QSpinBox *SpinEditMaxFreq = nullptr;
    QLabel *LabelMaxFreq = nullptr;
    QSpinBox *SpinEditStartMatch = nullptr;
    QCheckBox *CheckBoxAnagrams = nullptr;
    QCheckBox *CheckBoxInsertions = nullptr;
    QCheckBox *CheckBoxSwappedLetters = nullptr;
    QCheckBox *CheckBox1LetterDifference = nullptr;
    QCheckBox *CheckBoxAllWords = nullptr;
    QLineEdit *EditAllWordsStartLetters = nullptr;
    QPushButton *ButtonFactoryDefaults = nullptr;
    QPushButton *ButtonCompute = nullptr;
    QPushButton *ButtonStop = nullptr;
    QPushButton *ButtonResults = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QProgressBar *PCProgressBar1 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;

    TDateTime start_time = 0;
    TDateTime last_time = 0;
    bool columns_chosen = false;
    bool computing = false;
    int32_t min_word_length = 0;
    int32_t max_freq = 0;
    int32_t lines_saved = 0;
    int32_t words_handled = 0;
    int32_t current_count = 0;
    int32_t current_letter = 0;
    int32_t n_words = 0;

    // The clock the run is timed by; tests put their own.
    std::function<TDateTime()> Clock = Now;

    // The word lists, the rules and the line of the word in hand.
    TContrastorWork &Work() { return work_; }
    // The status bar's five panels: 0 elapsed time, 1 estimated time left,
    // 2 lines written, 4 messages and the word being processed.
    TQtStatusPanelBar *StatusPanels() const { return statusPanels_.get(); }
    QString StatusPanelText(int index) const;
    // The chooser this window asks for columns and rows.
    TFormChooseColsAndRows *Chooser();

    void ButtonComputeClick();
    void ButtonStopClick();
    void ButtonFactoryDefaultsClick();
    void ButtonResultsClick();
    void CheckBoxAllWordsClick();
    void AdvComboBoxSeparatorChange();
    void Timer1Timer();
    void Timer2Timer();
    void FormActivate();

    // The parts of a Compute run.
    bool LoadWordList();
    // Asks for the columns and rows of the list, whose text (read already)
    // gives the first row offered.
    bool ChooseColumnsAndRows(const QString &text);
    void AddWordField(int fieldNumber, const QString &text);
    // Says in the status bar and a message why the list gave no words.
    void TellWordListNotRead(const QString &why);
    void WriteReportHeader();
    void SaveResultLine();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormDestroy();
    void BuildControls();
    // The window's areas, and its controls' handlers.
    void BuildFilesPage();
    void BuildRulesPage();
    void BuildButtonsAndStatus();
    void ConnectHandlers();
    // The steps of ButtonComputeClick. FileNamesAccepted and WordListLoaded
    // answer false once the user has been told why the run cannot go on;
    // ComparedAllWords answers false when the comparison broke off.
    // The names in the file boxes as the folder walker holds them: a name
    // shown with "\xNN" for its bytes that are not UTF-8 is typed back so.
    QString InputFileName() const;
    QString OutputFileName() const;
    void TakeRunSettings();
    bool FileNamesAccepted(const QString &input, const QString &output);
    bool WordListLoaded(const QString &input);
    void TakeComparisonRules();
    bool ComparedAllWords();
    void FinishReport(const QString &input, const QString &output, bool failed);
    void ShowProgress(int position);
    // The elapsed time counts the work only: a dialog the run opens pauses
    // it, and it stops (showing the whole run's time) when the work is over.
    void PauseTiming();
    void ResumeTiming();
    void StopTiming();
    void SetStatus(int panel, const QString &text);
    bool SaveReport(const QString &fileName);
    // A frequency that is no number: the first is shown with the choice to
    // skip the rest without asking (or to stop reading); every one is counted.
    void InvalidFrequency(const QString &number);
    // "; N lines skipped ..." after a run's message, empty when none was.
    QString SkippedLinesNote() const;

    TContrastorWork work_;
    std::unique_ptr<TQtStatusPanelBar> statusPanels_;
    QLabel *messagePanel_ = nullptr;
    TFormChooseColsAndRows *ownChooser_ = nullptr;
    QStringList results_;
    // The line being read: its word, once the word column gave one.
    QString lineWord_;
    int wordColumn_ = 1;
    int frequencyColumn_ = 2;
    bool closeAfterRun_ = false;
    bool timingPaused_ = false;
    TDateTime pausedAt_ = 0;
    int firstRowRead_ = 1;
    int invalidLines_ = 0;
    bool skipInvalidQuietly_ = false;
    // The list whose columns and rows the chooser holds the user's choice for.
    QString chosenFor_;
};

// Where the words of a list start and whether it has frequencies: a list
// without any tab is a plain list of one word a line from its first row; a
// tab-separated list starts at its first line whose second field is a
// number (header lines come before), row 1 when none is.
struct TWordListLayout {
    int firstRow = 1;
    bool hasFrequencies = false;
};
TWordListLayout DetectWordListLayout(QStringView text);
