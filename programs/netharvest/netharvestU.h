#pragma once
// Netharvest's main window: search words, language and engine go in, the
// search runs in the downloader's jobs, and every page that comes back is
// cleaned, filtered and saved as a UTF-16 text in a folder named after the
// search. Two check lists show the URLs tried and the files saved.
//
// Each Download is a run of its own: its downloader, and the folder, words
// and parameters its pages are saved under, so pages arriving late from a
// stopped search never land in the next search's folder. The pages are
// cleaned and saved on the downloader's saver thread; the window only shows
// what became of each, so it answers throughout. Stop and closing the
// window end every fetch at once and save no page after them; each link
// the search found that Stop kept from being saved gets a line saying so,
// whether its fetch had begun or not (a page whose saving had begun is
// saved whole and shown as saved). Closing waits for
// the run's threads and shows the pages saved before the ini file is
// written.

#include "programs/netharvest/netharvest_page_saving.h"
#include "programs/netharvest/web_bot_threaded_unit_new.h"
#include "outside/mdef.h"
#include "shell/elided_label.h"
#include "shell/tmsstyleablef.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class TFolderNameEdit;


// The help topic of the main window.
inline constexpr int netharvestHelpContext = 4390;

// What the language box shows for a row: code + " (" + name + ")".
QString LanguageItemText(int row);
// The language box: an empty entry first (no language: no Accept-Language
// is sent), then one entry per row of the language table.
inline constexpr int kNoLanguageItem = 0;

// What became of the pages of one Download.
struct TRunTally {
    int32_t tried = 0;    // page fetches started
    int32_t fetched = 0;  // pages that came back whole
    int32_t saved = 0;
    int32_t tooShort = 0;
    int32_t tooFewWords = 0;
    int32_t noRequiredWords = 0;
    int32_t notWritten = 0;
    int32_t notText = 0;  // replies that were no text (counted as fetched)
    // Why the first page that could not be written was not (NotWrittenText).
    QString notWrittenWhy;
};
// What a Download that kept no page says, such as "5 pages fetched, none
// kept: all shorter than 50 KB"; empty when a page was kept or no page was
// tried.
QString NoPageKeptText(const TRunTally &tally, int minKb, int minWords);

// The line that ends a Download that ran to its end, such as "Download
// finished: 12 pages tried, 9 saved, 3 skipped".
QString ClosingLineText(const TRunTally &tally);
// The line a page that was not saved leaves in the URL list, such as "not
// saved, image/png is not a text: URL".
QString NotSavedLineText(const QString &url, const QString &why);

// The address of the engine as typed: a scheme typed with it (http:// or
// https://) is kept; without one the address gets http://.
QString SearchEngineBase(const QString &engine);
// The query URL: the engine's base, "/search?as_q=", the search words
// percent-encoded (a "+" stays, as it separates the words), "&num=1000".
QString SearchRequestUrl(const QString &engine, const QString &searchWords);
// The line for a search that failed. When the proxy failed: "Search failed:
// " + the reason, which names the proxy. Otherwise "Could not reach " + the
// host when no answer came, else "Search failed at " + the host; then ": " +
// the reason, and " (through the proxy " + proxy + ")" when one was used.
QString SearchFailedText(const QString &url, bool unreachable, bool atProxy, const QString &error,
                         const QString &proxy = QString());
// The saved-files count: "1 file saved", else MVNFilesSaved.
QString FilesSavedText(int32_t n);

class TForm1 : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Event handlers.
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void DownloadClick();
    void ButtonStopClick();
    void ListBoxURLsDblClick();
    void ListBoxFilesSavedDblClick();

    // Reached from the downloader's jobs, on the window's thread.
    void TryingNewUrl(const QString &anURl);

    // Whether the current search is still scanning.
    bool Searching() const;
    // Whether any run still has jobs.
    bool Running() const { return !runs_.empty(); }

    // How a URL line and a saved file are opened; tests put their own.
    std::function<void(const QString &url)> OpenUrl;
    std::function<void(const QString &file, const QString &folder)> OpenFile;

    // Top panel.
    QComboBox *ElComboBoxSearch = nullptr;
    QComboBox *ElComboBoxLanguage = nullptr;
    QComboBox *ElComboBoxGoogle = nullptr;
    QPushButton *ElPopupButtonDownload = nullptr;
    QPushButton *ButtonStop = nullptr;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheetURLs = nullptr;
    QWidget *TabSheetFilesSaved = nullptr;
    QWidget *TabSheetAdvanced = nullptr;
    QWidget *TabSheetSettings = nullptr;
    QListWidget *ListBoxURLs = nullptr;
    QListWidget *ListBoxFilesSaved = nullptr;

    // Advanced page.
    QLineEdit *ElEditCustomSearchString = nullptr;
    QCheckBox *CheckBoxProxy = nullptr;
    QLineEdit *ElEditProxyServer = nullptr;
    QSpinBox *ElSpinEditProxyPort = nullptr;
    QLineEdit *ElEditProxyUsername = nullptr;
    QLineEdit *ElEditProxyPassword = nullptr;

    // Settings page.
    TFolderNameEdit *ElFolderNameEditFolder = nullptr;
    QSpinBox *ElSpinEditTimeOut = nullptr;
    QCheckBox *ElCheckBoxRemoveMarkup = nullptr;
    QSpinBox *ElSpinEditTagSpan = nullptr;
    QSpinBox *ElSpinEditMinFileLength = nullptr;
    QSpinBox *ElSpinEditMinWords = nullptr;
    QCheckBox *CheckBoxMinWords = nullptr;
    QCheckBox *CheckboxContainedWords = nullptr;
    QRadioButton *RadioButtonALL = nullptr;
    QRadioButton *RadioButtonANY = nullptr;
    QPlainTextEdit *ElEditRequiredWords = nullptr;
    QCheckBox *ElCheckBoxCaseSensitive = nullptr;

    QStatusBar *ElStatusBar1 = nullptr;
    QLabel *StatusPanel0 = nullptr;  // files saved
    // The URL being contacted or tried, or what became of the run: shortened
    // in its middle to the panel's width, the whole text in its tool tip, so
    // that a long address never widens the window.
    TElidedLabel *StatusPanel1 = nullptr;

    // Fields of the window.
    QString save_folder;         // folder of the last saved file, with a trailing "/"
    QStringList required_words;  // the lines of ElEditRequiredWords
    TProxySettingsRec ppts;      // proxy settings read from the settings store at start
    TNetharvParams parameters;   // parameters of the current search
    int32_t n_saved = 0;         // files written
    // How long a transfer may stay under the minimum rate before it ends
    // as stalled; tests shorten it.
    int32_t lowSpeedMS = TNetharvParams().LowSpeedMS;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct TRun {
        std::unique_ptr<TMainWebDownloader> downloader;
        TPageSaveJob job;
        TRunTally tally;
        int minKb = 0;  // the minimum file length box at the start
        int32_t tagSpan = 0;  // the span box at the start
        bool stopped = false;
        bool searchFailed = false;
        QStringList inHand;  // pages being fetched, oldest first
    };

    void BuildControls();
    // The window's areas, top to bottom.
    void BuildSearchRow(QVBoxLayout *main);
    void BuildPages(QVBoxLayout *main);
    void BuildAdvancedPage();
    void BuildSettingsPage();
    // The settings page's minimum-size and words-required boxes.
    void BuildRequirementBoxes(QVBoxLayout *settings);
    void BuildStatusBar(QVBoxLayout *main);
    // What became of a page the saver thread cleaned and saved (or not).
    void PageSaved(TRun &run, const QString &url, const TPageSaveResult &result);
    // The URL list's line for a page not saved.
    void NotSaved(const QString &url, const QString &why);
    // A page of the run is done with, whatever became of it: the status
    // shows a page still in hand, so a page that never answers is seen.
    void PageDone(TRun &run, const QString &url);
    void RunEnded(TRun *run);
    void ShutDownRuns();
    void RememberInHistory(QComboBox *box);
    // The steps of DownloadClick. The folder, the search words, the engine
    // and any custom search are filled in right; otherwise the user is told
    // which is not.
    bool DownloadFormFilledIn();
    // parameters (and required_words) as the form sets them.
    void ReadParametersFromForm();
    // The run's form takes every report of its downloader.
    void ConnectRun(TRun &run);
    void FillLanguageBox();
    // Whether the engine settings are the ones the program comes with.
    bool EngineIsTheDefault() const;

    std::list<TRun> runs_;    // every run whose jobs have not all ended
    TRun *current_ = nullptr;  // the run of the last accepted Download
    bool shown_ = false;
    bool destroyed_ = false;
};
