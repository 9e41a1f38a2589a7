#pragma once
// One conversion run of Legacylift. The files the folder walk found are
// checked first: an old suite file joins the run's list, any other file (and
// every name the walk could not use) gets a results line saying why not.
// Then each listed file is converted: one already in the current format, or
// an earlier 32-bit suite file, is left alone; an old word list is loaded
// and its language checked (the user is asked when its most frequent words
// do not fit), an old concordance takes the language its settings name.
// Each is converted into the current saved-results format and saved in
// place or below the copy folder (DestinationOf).
//
// The run holds no widget: what it shows and asks, and the events a calling
// program set, go through TConversionRunView, which the window implements.
// A handler that reports a failure ends the run with an error.

#include "programs/legacylift/mdef_old16.h"
#include "programs/legacylift/msave16.h"
#include "programs/legacylift/oldrecords16.h"
#include "programs/legacylift/sorter16.h"
#include "programs/legacylift/treen16.h"

#include "outside/mdef.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class TMorvelinholder;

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

// Where a run's converted files go.
struct TConversionFolders {
    bool copyTo = false;  // below copyFolder; otherwise over the old file
    QString baseFolder;   // the folder searched
    QString copyFolder;
};

// What a run shows and asks of the window it runs in. The event calls throw
// ELegacyliftEventFailed when the caller's handler reports a failure.
class TConversionRunView {
public:
    virtual ~TConversionRunView() = default;

    // --- what the run shows
    // The lists, labels and bar of an earlier run cleared.
    virtual void RunStarting() = 0;
    virtual void ShowChecking(int number, int count) = 0;
    // An old suite file joins the list; its index is the count before it.
    virtual void ListFile(const QString &name) = 0;
    virtual void ConversionStarting(int listed) = 0;
    virtual void ShowConverting(int index, int listed) = 0;
    virtual void ShowLoaded(int index, bool loaded) = 0;
    virtual void ShowAlreadyCurrent(int index) = 0;
    // The file was converted in the language now in force.
    virtual void ShowConverted(int index) = 0;
    virtual void ShowFilesDone(int done) = 0;
    // One results line: the file as shown (none when empty), then the text.
    virtual void AddResult(const QString &name, const QString &text) = 0;
    virtual void ShowOutcome(const QString &text) = 0;

    // --- what the run asks
    // Whether to stop before the next file: Stop was pressed, or the shell
    // or a calling program sent a stop (which then counts as Stop).
    virtual bool StopWanted() = 0;
    // Whether the run was stopped (Stop, or a stop the shell or a calling
    // program sent), and whether it was the user's Stop.
    virtual bool Stopped() const = 0;
    virtual bool StoppedByUser() const = 0;
    // Shows the run's top_10 and waits until the user chose a language for
    // the file (put into the run's language) or stopped. True when the user
    // chose it for every later list of the run that names the same language.
    virtual bool AskForLanguage(const QString &FileName) = 0;
    // The run's language becomes the suite's.
    virtual void AdoptLanguage(uint32_t LocaleIdentifier) = 0;
    virtual bool Save(TMorvelinholder &doc, const QString &destination, QString &Why) = 0;

    // --- the caller's events
    virtual void ProcessMessages() = 0;
    virtual void TellConversion(const QString &name, int32_t success) = 0;
    virtual void TellDudFile(const QString &name) = 0;
    virtual void TellNonMVFile(const QString &name) = 0;
};

class TConversionRun {
public:
    // Checks then converts the files; skipped are the names the folder walk
    // could not use, with why, and zipMembers the files inside zip archives.
    void Run(const QStringList &files, const QList<QPair<QString, QString>> &skipped,
             const QSet<QString> &zipMembers, const TConversionFolders &folders, TConversionRunView &view);

    // Where the file in hand is saved; its folder is made when missing.
    // Empty, with Why giving the results line, when that folder cannot be
    // made or the save would replace a file it was not made from: the old
    // file itself ("copy to"), another file of the name in place, a file at
    // the copy's place that is not a converted list of the current format,
    // or the copy of another file of this run.
    QString DestinationOf(const QString &FileName, QString &Why);
    // Removes the folders DestinationOf made for a file that was not saved.
    void RemoveFoldersMade();
    // With "copy to": the first file of files that a copy would be written
    // onto (its own or another's), with the file whose copy it is; empty when
    // there is none or "copy to" is off.
    static QString CopyClash(const QStringList &files, const TConversionFolders &folders, QString &CopiedFile);

    // The file in hand takes Language, which becomes the suite's and the old
    // units' current language, as when the user chose it.
    void TakeLanguage(uint8_t Language);

    // --- state of the file in hand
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
    // The file in hand, which the old units' notes are about.
    QString wide;

private:
    // The two passes of Run; ConvertFiles answers the files converted.
    void CheckFiles(const QStringList &files, const QSet<QString> &zipMembers);
    int ConvertFiles();
    // Lists the file, or says in the results why not.
    void PrepareItem(const QString &name, bool inZip);
    // Converts listed file i; true when it was converted.
    bool ProcessItem(int i);
    // False when the file is in a 32-bit layout and is left alone.
    bool OldLayoutToConvert(int i, const QString &name);
    // Loads the file of the kind it names; false, with failure_ set, when
    // it did not load.
    bool LoadItem(int i, const QString &name);
    bool ConvertAndSaveItem(const QString &name);
    // Frees what was read of the file in hand, converted or not, so that a
    // damaged file holds no memory while the run goes on.
    void ReleaseOldData();
    void TellItemOutcome(int i, const QString &name, bool loaded, bool done);

    bool LoadOldWordlistsWithLanguage(const QString &FileName);
    bool LoadOldWordlists(const QString &FileName);
    void CheckLanguageOfList(int k);
    bool ConvertAndSaveOldWordlist(const QString &FileName);
    bool ConvertAndSaveOldConcordance(const QString &FileName);
    // Converts each database list of the file in hand with convert(k) and
    // saves the first, as tool `tool` when the file is of kind `kind`;
    // hasData(k) says whether list k holds anything to convert.
    template <typename Doc, typename HasData, typename Convert>
    bool ConvertedAndSaved(const QString &FileName, TListKind kind, tool_type tool, const QString &emptyWhy,
                           HasData hasData, Convert convert);
    // Gives the first converted document its kind and conversion note and,
    // when the file is of kind `kind`, saves it as tool `tool`.
    bool SaveFirstConverted(TMorvelinholder &doc, const QString &destination, TListKind kind, tool_type tool);
    void NotConverted(const QString &name, const QString &why);

    TConversionRunView *view_ = nullptr;
    TConversionFolders folders_;
    // What the save of FileName at destination would replace that it must
    // not, as a results line; empty when it may go ahead.
    QString ClashAt(const QString &FileName, const QString &destination) const;
    // The copy of FileName is saved at destination.
    void Written(const QString &FileName, const QString &destination);

    QStringList listed_;    // the files of the run's list, by their own bytes
    QStringList madeFolders_;  // made for the file in hand, deepest first
    // Each file the run saved, by its clean path, with the file it was made from.
    QHash<QString, QString> written_;
    QString failure_;       // why the file in hand was not converted
    // Languages the user chose for the rest of the run, by the language the
    // lists name (no_stored_language for lists that name none).
    QHash<int, uint8_t> answers_;
    int notConverted_ = 0;  // files of the run given a results line as not converted
};
