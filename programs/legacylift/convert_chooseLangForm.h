#pragma once
// Legacylift's window: the user picks a folder, a file mask and whether
// sub-folders count, builds the list of files and processes it. Every old
// concordance and old word list in the list is converted into the current
// saved-results format, in place or below a copy folder that mirrors the
// folders below the searched one; a file already in the current format is
// reported and left alone. Each outcome shows in a check list and goes to
// the four events a calling program can set.
//
// Old word lists are checked for their language first; when the most
// frequent words do not fit it, the run waits for the user to choose one.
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

#include "programs/legacylift/mdef_old16.h"
#include "outside/my_types.h"
#include "programs/legacylift/msave16.h"
#include "programs/legacylift/oldrecords16.h"
#include "programs/legacylift/sorter16.h"
#include "programs/legacylift/treen16.h"

#include "outside/mdef.h"
#include "outside/myfilehandling.h"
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
class QWidget;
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

// What TellConversion reports for a file.
enum TConversionOutcome : int32_t {
    conversion_failed = 0,
    conversion_done = 1,
    conversion_already_current = 32,
};

// Raised when an event handler reports a failure.
class ELegacyliftEventFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the help text is looked for; null: the program's file name with
// ".txt", beside the program and then in its "instructions" folder.
extern std::function<QStringList()> LegacyliftHelpFileSource;

class TForm2 : public TTMSStylableForm {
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
    void ConvertThem();

    // --- conversions of the file in hand
    bool LoadOldWordlistsWithLanguage(const QString &FileName);
    bool LoadOldWordlists(const QString &FileName);
    bool ConvertAndSaveOldWordlist(const QString &FileName);
    bool ConvertAndSaveOldConcordance(const QString &FileName);
    // Makes the window's language the suite's: locale and name into the
    // settings store's language details.
    void AdoptOldLanguage(uint32_t LocaleIdentifier);
    // Where the file in hand is saved; its folder is made when missing.
    // Empty, with Why saying so, when that folder cannot be made or the copy
    // would land on an old file of the run.
    QString DestinationOf(const QString &FileName, QString &Why);
    // With "copy to": the first old file of FilesToConvert that a copy would
    // be written onto (its own or another's), with the file whose copy it
    // is; empty when there is none or "copy to" is off.
    QString CopyClash(QString &CopiedFile) const;

    // How a converted document is saved (tests put a failing one in place);
    // Why says what went wrong.
    std::function<bool(TMorvelinholder &doc, const QString &destination, QString &Why)> SaveConverted;

    // --- controls
    QWidget *PanelProgressbar = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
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
    QPlainTextEdit *Memo1 = nullptr;
    TFileAndDirIterator FileAndDirIterator1;

    // --- state of the run
    QString top_10;
    uint8_t language = 0;
    uint8_t lang_group = 0;
    bool top_freq_words_found = false;
    bool language_was_stored = false;
    bool outdated_format = false;
    bool more_to_come = false;
    bool codepage_changed = false;
    int32_t starting = 0;
    int32_t n_dbase_lists = 1;
    list_type list = ListTypeNotRecognised;
    std::vector<save_rec_type> SR;
    std::vector<std::unique_ptr<TStatsHolderList>> s;
    std::vector<std::unique_ptr<TWdList>> w;
    old_conc_save_rec_type csr;
    std::unique_ptr<TDir_Info_List> dir_info;
    std::unique_ptr<TFileDetailsHolderList> file_info;
    std::unique_ptr<TCollocSortList> colloc;
    std::unique_ptr<TConcList> conc;
    std::unique_ptr<QStringList> conc_notes;
    bool OKpressed = true;
    bool finished = false;
    bool escaping = false;
    QString wide;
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
    void FileAndDirIterator1FoundFile(const QString &filename, const TMySearchRec &rec);
    void CallTellConversion(const QString &name, int32_t success);
    void CallTellDudFile(const QString &name);
    void CallTellNonMVFile(const QString &name);
    void CallProcessMensagens();
    void CheckLanguageOfList(int k);
    void AskForLanguage(const QString &FileName);
    // Puts the file into the check list, or says in the results why not.
    void PrepareItem(const QString &name);
    // Converts the file of check-list item i; true when it was converted.
    bool ProcessItem(int i);
    // One line of the results: the file as shown, then the text.
    void AddResult(const QString &name, const QString &text);
    void NotConverted(const QString &name, const QString &why);
    // Gives the first converted document its kind and conversion note and,
    // when the file is of kind `kind`, saves it as tool `tool`.
    bool SaveFirstConverted(TMorvelinholder &doc, const QString &destination, TListKind kind, tool_type tool);
    // Shows the error and leaves the run.
    void RunProblem(const QString &text);

    qintptr fCallerWnd = 0;
    TNoSenderProcessMensagensEvent fProcessMensagens;
    TNoSenderConversionEvent fConversionEvent;
    TNoSenderDudFileEvent fDudFileEvent;
    TNoSenderNonMVFileEvent fNonMVFileEvent;
    bool hosted_ = false;
    bool running_ = false;
    bool closeAfterRun_ = false;
    bool centred_ = false;
    QList<QPair<QString, QString>> skipped_;  // names the folder walk could not use, and why
    QSet<QString> zipMembers_;                // names in FilesToConvert that are inside zip archives
    QPointer<QEventLoop> question_;
    QString failure_;      // why the file in hand was not converted
    int notConverted_ = 0;  // files of the run given a results line as not converted
};
