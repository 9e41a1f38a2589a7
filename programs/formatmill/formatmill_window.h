#pragma once
// Formatmill's main window, "Alter or filter lots of files": the user names
// a folder (or one file) and a mask, ticks what to convert on the conversion
// page and what to filter on the filter page, and presses OK. The window
// gathers the files, has the settings checked and confirmed
// (RunSettingsAccepted), and per file lets the engine's filter decide first
// and otherwise has the engine convert it; every filtered or converted file
// adds a results line, and a closing line counts them.
//
// Every control keeps its name as objectName(), also its ini section. All
// work runs on the user-interface thread, which keeps serving events through
// the yield routine, so Stop, Escape and page changes work during a run.
//
// The window's members are defined in two units: formatmill_window_pages.cpp
// builds the pages and names their controls; formatmill_window.cpp creates
// and restores the window, runs the conversion and holds the handlers.

#include "core/due_by_time.h"
#include "outside/myfilehandling.h"
#include "outside/my_types.h"
// Global_Reserved_For_Next_version shows the multi-word linking choice; it is
// read when the window is made.
#include "outside/shared_globals.h"
#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/file_convert_type.h"
#include "programs/formatmill/file_filter_type.h"
#include "shell/elided_label.h"
#include "shell/tmsstyleablef.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QTimer;
class TFileNameEdit;
class TFolderNameEdit;
class TFormColumnTagged;
class TFormInsertNumbering;
class TFormSimplifyXML;
class TQtStatusPanelBar;

// Formatmill's tool number.
inline constexpr int kFormatmillTool = FormatmillTool;
// Help topics of the window: the files page, the filters page, the whole
// files page of the conversion pager, and everything else.
inline constexpr int kFormatmillFilesHelp = 2550;
inline constexpr int kFormatmillFiltersHelp = 2520;
inline constexpr int kFormatmillWholeFilesHelp = 4850;
inline constexpr int kFormatmillOtherHelp = 2490;
// The command of message 1025 that re-reads the text settings.
inline constexpr int kFormatmillFontRefreshCommand = 233;

class TFormTextConvert : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TFormTextConvert(QWidget *parent = nullptr);
    ~TFormTextConvert() override;

    // Checks the ticked controls, fills the run fields and the engine's
    // fields, and asks the user to confirm; true when the run may start.
    bool RunSettingsAccepted();

    // --- event handlers ---
    void FormShow();
    void FormActivate();
    void ButtonGoClick();
    void ButtonStopClick();
    void ButtonHelpClick();
    void PageControl1Change();
    // The per-file bar back to the empty text panel.
    void ClearFileProgress();
    void FileAndDirIterator1ProcessingAFile(const QString &FileName, const TMySearchRec &SR);
    void FileAndDirIterator1FoundDir(const QString &DirName);
    void FileAndDirIterator1DirProgress(int dirnum);
    void CheckBoxTextConvertClick();
    void CheckBoxFilterClick();
    void ElComboBoxDOStoANSIChange();
    void ElFileNameEditConversionFileChange();
    void ElComboBoxAntesChange();
    // Drops the token list's selected token on the combo box at its caret
    // (or over its selected text).
    void ElComboBoxDragDrop(QComboBox *target);
    // A combo box takes a drag only when it comes from a list box.
    bool ElComboBoxDragOver(QObject *Source) const;
    void ElPopupButtonNumberingClick();
    void ElPopupButtonLoadRefcorpClick(QObject *Sender);
    void ElFolderNameEditSourceDialogExecute();
    void RadioFromPDFClick();
    void AdvGlowButtonSimplifyXMLClick();
    void AdvGlowButtonColumnTagClick();
    void AdvGlowButtonUnderscoringClick();
    void AdvFileNameEditUnderscoringChange();
    void AdvOfficeRadioButtonNoOtherChangesClick();
    void ButtonEditConversionFileClick();
    void ListBoxResultsClick();
    void ViewSource1Click();
    void Viewconvertedfile1Click();
    // Message 1025 from the shell or a calling program; the result is 0.
    int32_t HandleMessage1025(uint32_t msg, qintptr wParam, qintptr lParam);
    // The engine's progress: the fourth panel shows n * 100 / out_of per cent.
    void EngineProgress(int32_t n, int32_t out_of);
    // The engine's confirmation question; the pressed button's result.
    int32_t EngineConfirm(const QString &context, const QString &rule);

    // Empties the filter list and loads it, one item per line, from the
    // user's read-write folder + name; the last item is selected. A missing
    // or unreadable file leaves the list empty.
    void LoadFilterList(const QString &name);
    // Reads the suite's text settings and applies their font to every form.
    void TextFontRefresh();

    // The page of the conversion pager that the user chose last (the results
    // page never counts): the one whose settings make the run's set, whatever
    // page is shown when OK is pressed. It comes back after a restart, as does
    // the page of the whole-file alternatives.
    QWidget *ChosenConversionPage() const;

    // True once the run driver is inside ButtonGoClick.
    bool Running() const { return running_; }

    // --- replaceable hooks (tests put their own) ---
    // Opens a file in the desktop's text editor (default OpenInNotepad in
    // the user's read-write folder).
    std::function<void(const QString &file)> OpenFileProc;
    // Ends the program (default: the application quits).
    std::function<void()> TerminateProc;
    // Shows a help topic (default: the data module's help choice).
    std::function<void(int helpContext)> HelpProc;

    // --- run fields ---
    bool conversion_wanted = false;
    TSetOfTFileConvertType conversion_actions;
    TFileFilterType filter_action = TFno_filtering;
    TFileFilterPlaceType filter_place = TFFP_anywhere;
    bool try_all_search_strings = false;
    bool addTxt = false;
    bool filterintoUnicode = false;
    bool BuildASubDir = false;
    bool ConvertToOtherDir = false;
    int32_t tag_span = 0;
    int32_t conversion_LCID = 0;
    QString source_file;
    QString converted_file;
    QString temp_ELFilterCombo_str;

    // The conversion engine, made with the window.
    std::unique_ptr<TFormatmill> engine;
    TFileAndDirIterator FileAndDirIterator1;
    // Made on first use of the XML options button.
    std::unique_ptr<TFormSimplifyXML> FormSimplifyXML;

    // --- controls ---
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheetFiles = nullptr, *TabSheetConversion = nullptr, *TabSheetFilters = nullptr;

    // Files page.
    QGroupBox *GroupBoxFiles = nullptr;  // "Files to alter"
    TFolderNameEdit *ElFolderNameEditSource = nullptr;
    QComboBox *ELFilterCombo = nullptr;
    QCheckBox *SubDirsCheckBox = nullptr;
    // Shows the file or folder in hand, shortened in its middle to its room.
    TElidedLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *LabelTitle = nullptr;  // "Formatmill"

    // Conversion page.
    QGroupBox *GroupBoxTextConversion = nullptr;  // "Text Conversion"
    QCheckBox *CheckBoxTextConvert = nullptr;
    QRadioButton *RadioButtonConvertOverwrite = nullptr, *RadioButtonConvertCopy = nullptr;
    TFolderNameEdit *ElFolderNameEditTarget = nullptr;
    QTabWidget *PageControl2 = nullptr;
    QWidget *TabSheetWithinFiles = nullptr, *TabSheetWholeFiles = nullptr, *TabSheetExtract = nullptr,
            *AdvOfficePageResults = nullptr;

    // Within files.
    QGroupBox *GroupBoxConversionRules = nullptr;  // "Conversion rules"
    QRadioButton *RadioButtonOneChange = nullptr;
    QComboBox *ElComboBoxAntes = nullptr, *ElComboBoxDepois = nullptr;
    QLabel *LabelArrow = nullptr;  // "->"
    QCheckBox *CheckBoxCaseSensitive = nullptr, *CheckboxWholeWord = nullptr, *CheckboxConfirm = nullptr,
              *ElCheckBoxLiteral = nullptr;
    QRadioButton *RadioButtonTransFile = nullptr;
    TFileNameEdit *ElFileNameEditConversionFile = nullptr;
    QPushButton *ButtonEditConversionFile = nullptr;
    QCheckBox *CheckBoxRemoveHeader = nullptr;
    QComboBox *ElComboBoxHeader = nullptr;
    QListWidget *ElListBox1 = nullptr;
    QCheckBox *ElCheckBoxEnters = nullptr, *ElCheckBoxCutSpaces = nullptr;
    QRadioButton *ElRadioButtonInsertNumbering = nullptr;
    QPushButton *ElPopupButtonNumbering = nullptr;
    QCheckBox *ElCheckBoxWithinFileIntoUnicode = nullptr;
    QRadioButton *AdvOfficeRadioButtonReplaceChars = nullptr;
    QLineEdit *EditCharsToReplace = nullptr, *EditReplaceChar = nullptr;
    QLabel *LabelReplaceChar = nullptr;  // "with this character"
    QRadioButton *AdvOfficeRadioButtonUnderscoring = nullptr;
    TFileNameEdit *AdvFileNameEditUnderscoring = nullptr;
    QPushButton *AdvGlowButtonUnderscoring = nullptr;
    QCheckBox *AdvOfficeCheckBoxMWUCaseSensitive = nullptr;
    QLineEdit *ElEditMWU_UnderscoreChar = nullptr;

    // Whole files.
    QGroupBox *GroupBoxConversionType = nullptr;  // "Conversion Type"
    QCheckBox *RadioButtonToUnicode = nullptr;    // a check box, as its caption "into Unicode" says
    QCheckBox *ElCheckBoxCurlies = nullptr, *ElCheckBoxTXT = nullptr, *ElCheckBoxRemoveLineBreaks = nullptr;
    QLineEdit *ElEditRemoveLinebreaksParaStr = nullptr;
    QTabWidget *AdvOfficePagerWholeFileAlternatives = nullptr;
    QWidget *AdvOfficePageNone = nullptr, *AdvOfficePageMarkup = nullptr, *AdvOfficePageWordExcelPDF = nullptr,
            *AdvOfficePagePreUnicode = nullptr, *AdvOfficePageOther = nullptr;
    QRadioButton *AdvOfficeRadioButtonNoOtherChanges = nullptr;
    QRadioButton *RadioButtonRemoveTags = nullptr;
    QLineEdit *ElEditHeaderEnds = nullptr;
    QSpinBox *ElSpinEditMarkupSpan = nullptr;
    QRadioButton *Radio_COCOA_To_Tag_Word = nullptr, *Radio_Cocoa_to_Word_Tag = nullptr,
                 *RadioSwapTagAndWord = nullptr;
    QLineEdit *ElEditTagsNotToSwap = nullptr;
    QRadioButton *RadioFromColumnedText = nullptr;
    QPushButton *AdvGlowButtonColumnTag = nullptr;
    QRadioButton *RadioEntityTranslate = nullptr;
    TFileNameEdit *ElFileNameEditHTMLEntities = nullptr;
    QRadioButton *AdvOfficeRadioButtonXMLSimplification = nullptr;
    QPushButton *AdvGlowButtonSimplifyXML = nullptr;
    QRadioButton *RadioFromWordOrExcel = nullptr, *RadioFromPDF = nullptr;
    QRadioButton *RadioCodepageConvert = nullptr;
    QComboBox *ComboBoxWinCodepage = nullptr;
    QRadioButton *RadioEncrypting = nullptr;
    QLineEdit *ElEditEncrypt = nullptr;
    QRadioButton *RadioButtonLemmatising = nullptr;
    TFileNameEdit *ElFileNameEditLemmaFile = nullptr;
    QRadioButton *RadioFromUnix = nullptr;
    QRadioButton *AdvOfficeRadioButtonSRT = nullptr;
    QSpinBox *AdvSpinEditSRTSeconds = nullptr;
    // The radio buttons of one alternatives page that exclude each other
    // (all of the page's but word_TAG-to-word<TAG> and "no other changes").
    QButtonGroup *GroupMarkup99 = nullptr, *GroupWordExcelPDF99 = nullptr, *GroupPreUnicode99 = nullptr,
                 *GroupOther99 = nullptr;

    // Extract from files.
    QGroupBox *GroupBoxExtracting = nullptr;  // "Extracting"
    QLineEdit *ElEditExtractBegin = nullptr;
    QPlainTextEdit *ElEditExtractContains = nullptr;
    QLineEdit *ElEditExtractEnd = nullptr, *ElEditExtractChunkMarker = nullptr;

    // Results.
    QListWidget *StyledColumnListboxResults = nullptr;
    QMenu *PopupMenuResults = nullptr;
    QAction *ViewSource1 = nullptr, *Viewconvertedfile1 = nullptr;

    // Filters page.
    QGroupBox *GroupBoxFilters = nullptr;     // "Files not to convert"
    QGroupBox *GroupBoxContaining = nullptr;  // "if containing"
    QGroupBox *GroupBoxAction = nullptr;      // "if so, action"
    QGroupBox *GroupBoxOtherwise = nullptr;   // "otherwise"
    QCheckBox *CheckBoxFilter = nullptr;
    QComboBox *ElComboBoxContaining = nullptr;
    QRadioButton *RadioButtonAnywhere = nullptr, *RadioButtonBefore = nullptr, *RadioButtonBetween = nullptr;
    QComboBox *ElComboBoxBefore = nullptr, *ElComboBoxBetween1 = nullptr, *ElComboBoxBetween2 = nullptr;
    QPushButton *ElPopupButtonLoadRefcorpWorld = nullptr, *ElPopupButtonLoadRefcorpXML = nullptr;
    QRadioButton *RadioButtonIgnore = nullptr, *RadioButtonDelete = nullptr, *RadioButtonMove = nullptr,
                 *RadioButtonCopyTo = nullptr;
    TFolderNameEdit *ElFolderNameEditCopyOrMove = nullptr;
    QCheckBox *CheckBoxBuildSubFolder = nullptr, *CheckBoxAddTxt = nullptr, *ElCheckBoxFilterIntoUnicode = nullptr;
    QCheckBox *ElCheckBoxMissingFromFilter = nullptr;
    TFolderNameEdit *ElFolderNameEditMissingFromFilter = nullptr;

    // Below the pages.
    QPushButton *ButtonHelp = nullptr, *ButtonOK = nullptr, *ButtonStop = nullptr;
    // Four panels: a clock, a text panel, the files progress bar, and a
    // panel showing text or the engine's per-file progress.
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusClock = nullptr, *StatusText = nullptr, *StatusFileText = nullptr;
    QProgressBar *StatusFilesProgress = nullptr, *StatusFileProgress = nullptr;
    QStackedWidget *StatusFilePanel = nullptr;  // StatusFileText or StatusFileProgress

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    // The steps of FormCreate after the controls' first texts.
    void RestoreSettings();
    void PrepareFiltersAndResults();
    void CreateEngine();
    void SetUpFileIterator();
    void StartStatusClock();
    // The steps of ButtonGoClick. GatherSourceFiles answers false, having
    // told the user, when the source names nothing; ProcessGatheredFiles
    // answers the number of files found.
    void PrepareFileGathering();
    bool GatherSourceFiles();
    int ProcessGatheredFiles();
    void ShowRunOutcome(int found);
    void FormDestroy();
    void FormKeyUp(int key);
    // The page builders (formatmill_window_pages.cpp).
    void BuildFilesPage();
    void BuildConversionPage();
    void BuildWithinFilesPage();
    void BuildConversionRuleControls(QGroupBox *g);
    void LayOutConversionRules(QGridLayout *grid);
    void BuildWholeFilesPage();
    // The pages of the whole-file alternatives.
    void BuildNoChangesPage(QTabWidget *alt);
    void BuildMarkupPage(QTabWidget *alt);
    void BuildWordExcelPDFPage(QTabWidget *alt);
    void BuildPreUnicodePage(QTabWidget *alt);
    void BuildOtherChangesPage(QTabWidget *alt);
    void BuildExtractPage();
    void BuildFiltersPage();
    void BuildButtonsAndStatus();
    void ConnectHandlers();
    // Every line goes in after the lines of the files before it, whose
    // saves settle first.
    void AddResultLine(const QString &line, const QString &source, const QString &converted);
    // The line of a converted file once it has its name, or of one that
    // was not converted.
    void AddConversionLine(const TConversionOutcome &outcome);
    // The status line's file label and files progress, shown at most every
    // so often during a run (each is painted when it changes).
    void ShowFileUnderWay(const QString &text, bool now);

    // The steps of RunSettingsAccepted. Each one that answers false has told
    // the user why.
    bool RefusedAsNotFilledIn(const QString &detail);
    // A conversion or a filter, or both, is ticked.
    bool JobChosen();
    // The filter's action and place; a move or copy needs a folder to write.
    bool FilterSettingsAccepted();
    // The conversion page in front decides the set of conversions; then the
    // checks that follow from the set.
    bool ConversionSettingsAccepted();
    bool ExtractPageAccepted();
    void ReadWithinFilesPage();
    bool WholeFilesPageAccepted();
    bool OtherAlternativeAccepted();
    bool MarkupAlternativeAccepted();
    // The files the set needs are read and the changes it makes prepared.
    bool ConversionSetAccepted();
    bool OneChangeAccepted();
    // The run's summary, confirmed with "Yes to all".
    bool RunSummaryConfirmed();
    void CopyFilterAndExtractSettingsIntoEngine();
    // Deleting files, or converting them in place, is asked about once more.
    bool LastingChangesConfirmed();

    void SetBusyCursor(bool busy);
    // Ends the program now or, during a run, once the current file is done.
    void QuitWhenIdle();

    QTimer *clockTimer_ = nullptr;
    std::unique_ptr<TFormColumnTagged> ownColumnTagged_;
    std::unique_ptr<TFormInsertNumbering> ownNumbering_;
    void SaveChosenPages() const;

    QWidget *chosenConversionPage_ = nullptr;
    // Escape answered "finish this folder first": the run stops at the first
    // file outside runFolder_, the folder of the file last handled.
    bool finishFolderThenStop_ = false;
    // A single file as the source puts its name in the mask box; the mask
    // it replaced comes back for the next folder.
    QString singleFileMask_;
    QString maskBeforeSingleFile_;
    QString runFolder_;
    bool running_ = false;
    // Lines of the results list that stand for a file handled by this run
    // (filtered or converted), as against the lines that say why a file was
    // not converted.
    int handled_ = 0;
    // The files taken so far in the run, and the text naming the one under
    // way, until the status line shows them.
    int filesStarted_ = 0;
    QString fileUnderWay_;
    TDueByTime statusDue_;
    // The converted files' lines come in batches, every so often.
    TDueByTime settleDue_{std::chrono::milliseconds(100)};
    bool destroyed_ = false;
    bool busyCursor_ = false;
    bool quitWanted_ = false;
};
