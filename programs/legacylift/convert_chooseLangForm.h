#pragma once
// Legacylift's window: the user picks a folder, a file mask and whether
// sub-folders count, builds the list of files and processes it: a
// conversion run (conversion_run) converts every old concordance and old
// word list in the list into the current saved-results format, in place or
// below a copy folder that mirrors the folders below the searched one; a
// file already in the current format is reported and left alone. The window
// shows the run: each outcome in a check list, and it passes the outcomes to
// the four events a calling program can set.
//
// Old word lists are checked for their language first; when the most
// frequent words do not fit it, the window asks the user to choose one.
//
// A run shows no box of its own: every file that is not converted gets one
// line in the results list saying which and why, the old units' notes (a
// code page reset, a missing language-information file, told once a run)
// go there too, and the closing line counts the files not converted. With
// "copy to", a run whose copies would land on any of its old files is
// refused before anything is written.
//
// Every control keeps its name as objectName(), also its section in
// "legacylift.ini" in the user's read-write folder.

#include "programs/legacylift/conversion_run.h"

#include "outside/mdef.h"
#include "outside/my_types.h"
#include "outside/myfilehandling.h"
#include "shell/elided_label.h"
#include "shell/tmsstyleablef.h"

#include <QEventLoop>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QCheckBox;
class QComboBox;

class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class TFileNameEdit;
class TFolderNameEdit;
class TMorvelinholder;

// The tool number of Legacylift in the suite's tool table.
inline constexpr int kLegacyliftTool = LegacyliftTool;

// The events of the window. Each returns whether the handler succeeded; a
// failure ends the run with an error.
using TNoSenderConversionEvent = std::function<bool(const QString &filename, int32_t success)>;
using TNoSenderDudFileEvent = std::function<bool(const QString &filename)>;
using TNoSenderNonMVFileEvent = std::function<bool(const QString &filename)>;
using TNoSenderProcessMensagensEvent = std::function<bool()>;

// Where the help text is looked for; null: the program's file name with
// ".txt", beside the program and then in its "instructions" folder.
extern std::function<QStringList()> LegacyliftHelpFileSource;

class TForm2 : public TTMSStylableForm, private TConversionRunView {
    Q_OBJECT
public:
    // A hosted window (one another program shows) does not start the shell.
    explicit TForm2(QWidget *parent = nullptr, bool hosted = false);
    ~TForm2() override;

    // --- events for a calling program
    void SetCallerWnd(qintptr wnd) { fCallerWnd = wnd; }
    qintptr CallerWnd() const { return fCallerWnd; }
    void SetTellConversion(TNoSenderConversionEvent e);
    void SetTellDudFile(TNoSenderDudFileEvent e);
    void SetTellNonMVFile(TNoSenderNonMVFileEvent e);
    void SetProcessMensagens(TNoSenderProcessMensagensEvent e);

    // --- handlers
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void ButtonFindFilesClick();
    void ButtonChosenFilesClick();
    void ButtonEscapeClick();
    void ButtonOKClick();
    void CheckBoxCopyClick();
    void LMDBrowseCopyFolderExit();
    // Runs the conversion of FilesToConvert, shown in this window.
    void ConvertThem();
    // The run's state, what it still holds of the old files among it.
    const TConversionRun &ConversionRun() const { return run_; }

    // Makes the run's language the suite's: locale and name into the
    // settings store's language details.
    void AdoptOldLanguage(uint32_t LocaleIdentifier);

    // How a converted document is saved (tests put a failing one in place);
    // Why says what went wrong.
    std::function<bool(TMorvelinholder &doc, const QString &destination, QString &Why)> SaveConverted;

    // --- controls
    QWidget *PanelProgressbar = nullptr;
    QLabel *Label1 = nullptr;
    // The file being converted, shortened in its middle to its room.
    TElidedLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *LabelLang = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheetConverting = nullptr;
    QWidget *TabSheetChooseFiles = nullptr;
    QWidget *TabSheet1 = nullptr;
    QGroupBox *GroupBoxFilesConverted = nullptr;
    QListWidget *CheckListBoxFilesConverted = nullptr;
    QGroupBox *GroupBoxResults = nullptr;
    QListWidget *ListBoxResults = nullptr;
    QGroupBox *GroupBoxConfirm = nullptr;
    QListWidget *ListBoxLanguages = nullptr;
    QPushButton *ButtonEscape = nullptr;
    QPushButton *ButtonOK = nullptr;
    // Beside OK: the answer stands for every later list of the run that
    // names the same language.
    QCheckBox *CheckBoxSameForRest = nullptr;
    QLabel *Label4 = nullptr;
    QComboBox *ComboBoxFileSpecs = nullptr;
    QLabel *Label5 = nullptr;
    TFolderNameEdit *ElFolderNameEditChooseFilesBaseFolder = nullptr;
    QCheckBox *CheckBoxSubFoldersToo = nullptr;
    QPushButton *ButtonFindFiles = nullptr;
    QPushButton *ButtonChosenFiles = nullptr;
    QCheckBox *CheckBoxCopy = nullptr;
    QLabel *Label6 = nullptr;
    TFolderNameEdit *ElFolderNameEditCopyFolder = nullptr;
    // The language-information file the user's old version used; empty:
    // the suite's own (or one put in a place it is looked for).
    QLabel *Label7 = nullptr;
    TFileNameEdit *ElFileNameEditLangInfo = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    TFileAndDirIterator FileAndDirIterator1;

    // --- state of the window's runs
    bool OKpressed = true;
    bool finished = false;
    bool escaping = false;
    fixed_lang_details_rec32 CurrentLang;
    QStringList FilesToConvert;

    // Whether the language question is open.
    bool Asking() const { return question_ != nullptr; }
    // Whether a run is under way.
    bool Running() const { return running_; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildControls();
    // The window's areas, built in this order by BuildControls.
    void BuildConvertingPage();
    void BuildChooseFilesPage();
    void BuildHelpPage();
    void BuildProgressPanel(QVBoxLayout *main);
    void ConnectControls();
    void FileAndDirIterator1FoundFile(const QString &filename, const TMySearchRec &rec);
    void CallTellConversion(const QString &name, int32_t success);
    void CallTellDudFile(const QString &name);
    void CallTellNonMVFile(const QString &name);
    void CallProcessMensagens();
    // The folders of the run the window's controls describe.
    TConversionFolders Folders() const;

    // --- the run as the window shows it (TConversionRunView)
    void RunStarting() override;
    void ShowChecking(int number, int count) override;
    void ListFile(const QString &name) override;
    void ConversionStarting(int listed) override;
    void ShowConverting(int index, int listed) override;
    void ShowLoaded(int index, bool loaded) override;
    void ShowAlreadyCurrent(int index) override;
    void ShowConverted(int index) override;
    void ShowFilesDone(int done) override;
    void AddResult(const QString &name, const QString &text) override;
    void ShowOutcome(const QString &text) override;
    bool StopWanted() override;
    bool Stopped() const override;
    bool StoppedByUser() const override { return escaping && !stopSent_; }
    bool AskForLanguage(const QString &FileName) override;
    // Titles and widens the language question for the file named.
    void FitQuestion(const QString &name);
    void AdoptLanguage(uint32_t LocaleIdentifier) override;
    bool Save(TMorvelinholder &doc, const QString &destination, QString &Why) override;
    void ProcessMessages() override;
    void TellConversion(const QString &name, int32_t success) override;
    void TellDudFile(const QString &name) override;
    void TellNonMVFile(const QString &name) override;

    qintptr fCallerWnd = 0;
    TNoSenderProcessMensagensEvent fProcessMensagens;
    TNoSenderConversionEvent fConversionEvent;
    TNoSenderDudFileEvent fDudFileEvent;
    TNoSenderNonMVFileEvent fNonMVFileEvent;
    bool hosted_ = false;
    bool running_ = false;
    bool closeAfterRun_ = false;
    bool stopSent_ = false;  // the run's stop came from the shell or a calling program
    bool centred_ = false;
    QList<QPair<QString, QString>> skipped_;  // names the folder walk could not use, and why
    QSet<QString> zipMembers_;                // names in FilesToConvert that are inside zip archives
    QPointer<QEventLoop> question_;
    TConversionRun run_;
};
