#pragma once
// The tool document holder: the whole document of one corpus tool, saved
// as one results file. Every results file starts with the 57-byte
// stored-file header (TCheckSignature, outside/mdef.h); the holder then
// writes its extra-stuff block and offers the fixed blocks (notes, colours,
// text settings, key-word settings) from which the derived holders of the
// corpus results build the rest of their files, each list following as its
// saved-list stream.
//
// File layout written by the base holder, little-endian:
//   0    57   stored-file header: tool signature, 57, CheckHeight,
//             CheckWidth, the list-kind text as a short string of at most
//             40 bytes; byte 56 is 9 once the extra-stuff block follows
//   57   484  extra-stuff block: the 472-byte TMorvelinHolderExtraStuff
//             (version at 0, main-list count at 56), then three int32
//             counts of spare lists (0)
// Notes block: int32 minus the number of lines, then each line as a stored
// string (a count of 0 or more is the old form: that many 8-bit short
// strings). Colours: 192 bytes (the first 144 before holder version 2).
// Text settings: 3028 bytes. Key-word settings: 2664 bytes.

#include "outside/date_utils.h"
#include "outside/mdef.h"
#include "outside/run_context.h"

#include <QIODevice>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>

// The holder's version block: the document's format version and the number
// of entries of its main list, with spare room. 472 bytes.
struct TMorvelinHolderExtraStuff {
    static constexpr int Size = 472;
    int32_t MorvelinHolderVersion = 0;
    std::array<uint8_t, 52> spare_Bools{};
    int32_t main_list_count = 0;
    std::array<int32_t, 25> spare_integers{};
    std::array<float, 26> spare_singles{};
    std::array<double, 26> spare_doubles{};
};

class TMorvelinHolderExtraStuffHolder {
public:
    static constexpr int StreamSize = TMorvelinHolderExtraStuff::Size + 3 * 4;

    virtual ~TMorvelinHolderExtraStuffHolder() = default;
    // The record and the three spare counts (read and dropped); false, with
    // nothing changed, when fewer than 484 bytes are left.
    virtual bool ReadFromStream(QIODevice &Stream);
    virtual bool SaveToStream(QIODevice &Stream);

    TMorvelinHolderExtraStuff data;
    // Spare lists that nothing fills; only their counts are stored.
    QList<int32_t> spare1;
    QList<int32_t> spare2;
    QList<int32_t> spare3;
};

// The notes of a document.
class TMorvelinStringlist : public QStringList {
public:
    using QStringList::QStringList;
    bool SaveToStream(QIODevice &Stream) const;
    // Clears the list, then reads either form; a count the stream cannot
    // hold or a line cut short fails, keeping the lines read before it.
    bool ReadFromStream(QIODevice &Stream);
};

// The holder's version never goes below this once it is saved.
constexpr int32_t LeastMorvelinHolderVersion = 7;

class QObject;
class TGridHeaderList;
class TMVBaseDataClass;
class TMVBaseList;
class TSharedChosenFilesClass;
class TTagsToTranslateList;
class TTextTagHandler;
class TXLSFile;

// The missing-file flag of a file-name cell: the first byte after the date
// kind (offset 429) of the grid cell record.
inline uint8_t &DrawgridFileMissing(drawgrid_data_rec &d) { return d.reserved_429[0]; }

// A set of list kinds (those below ListKindSetSize, room beyond MaxListType).
inline constexpr size_t ListKindSetSize = 48;
using list_type_set = std::bitset<ListKindSetSize>;

// References to a document's results lists; the container never frees them.
class TMVBaseListList {
public:
    using TGetCentreOfMainFormEvent = std::function<QPoint()>;
    // Hands the event to the list and appends it; its index.
    int Add(TMVBaseList *p, const TGetCentreOfMainFormEvent &aOnGetFormCentre);
    // Null for an index outside 0 .. Count() - 1.
    TMVBaseList *Items(int index) const;
    int Count() const { return int(lists_.size()); }
    void Clear() { lists_.clear(); }

private:
    QList<TMVBaseList *> lists_;
};

class TMorvelinholder {
public:
    using TOnMainListEntriesKnown = std::function<void(int32_t entries)>;
    using TOnFileInformation = std::function<void(const TChosenFileDetailsFullRec &D)>;
    using TGetCentreOfMainFormEvent = std::function<QPoint()>;
    using TShowProgressNOutOfandMessageProc = std::function<void(int32_t n, int32_t out_of, const QString &msg)>;

    // A holder with the settings store's colours, typefaces and plot
    // settings; clears the user's stop flag and lets lists show their data.
    TMorvelinholder();
    TMorvelinholder(TGetCentreOfMainFormEvent AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                    TOnFileInformation AOnDudFile, const textsett_rec32 &ATextSettings, bool AUsingStoplist,
                    bool AUsingLemmaList, TTextTagHandler *ATextTagHandler,
                    TTagsToTranslateList *aTextTranslateTagHandler);
    // Stops lists showing data and logs "Closing Notes & lists" when a log
    // is kept.
    virtual ~TMorvelinholder();
    TMorvelinholder(const TMorvelinholder &) = delete;
    TMorvelinholder &operator=(const TMorvelinholder &) = delete;

    // Raising only: a smaller value leaves the version as it is.
    int32_t MorvelinHolderVersionNumber() const { return MorvelinExtraStuff->data.MorvelinHolderVersion; }
    void SetMorvelinHolderVersionNumber(int32_t value);
    int32_t MorvelinHolderMainListCount() const { return MorvelinExtraStuff->data.main_list_count; }
    void SetMorvelinHolderMainListCount(int32_t value) { MorvelinExtraStuff->data.main_list_count = value; }
    TMorvelinStringlist &MainNotes() { return fNotes; }

    // The run context the document's computations run in: the process's own
    // (where the user interface's Stop writes) unless a caller gives the
    // document another before a computation starts.
    TRunContext &Run() const { return *fRun; }
    void SetRunContext(TRunContext &run) { fRun = &run; }

    // Writes the header for the current tool and ThisList at the stream's
    // position (fname is not used), sets the text settings' saved flag and
    // raises the version to at least 7.
    bool StartSaveToFile(QIODevice &s, const QString &fname, int32_t cheight, int32_t cwidth);
    // Rewrites the header at 0 with the block marker 9, then writes the
    // extra-stuff block at the position it was called from. Derived holders
    // call it first and write their own blocks after it.
    virtual bool SaveToStream(QIODevice &Stream);
    // Saves the document as fname (with the list kind's default extension
    // when it has none; SavedFilename becomes that name). The old file is
    // replaced only when the whole document was written: a failed save
    // leaves it as it was and returns false.
    virtual bool SaveToFile(const QString &fname, int32_t cheight, int32_t cwidth);
    // Reads a results file of tool as_tool; false for a file that cannot be
    // opened, is shorter than its header, carries another tool's signature
    // or whose body does not read. SavedFilename changes only on success.
    virtual bool ReadWholeFromFile(const QString &fname, int as_tool);
    // Reads what follows the header: ThisList from it (false for a list
    // kind this system does not know), then the extra-stuff block when the
    // header's marker says it is there.
    virtual bool ReadWholeFromStream(QIODevice &Stream);
    // Reads 57 bytes into Check; true when they came and carry the current
    // tool's signature.
    bool StartReadFromStream(QIODevice &Stream);

    bool SavedColours(QIODevice &Stream);
    bool ReadColours(QIODevice &Stream, int32_t aVersionNumber);
    bool SavedTextSettings(QIODevice &Stream);
    // Keeps the current display font of the language when the settings read
    // are for the language the settings store has now.
    bool ReadTextSettings(QIODevice &Stream);
    // ASett is changed as it is stored: format version at least 7,
    // max_wanted negated (at most -1), saved flag set.
    bool KWSettingsSaved(QIODevice &Stream, MV_keywords_settings_type32 &ASett);
    // Reads the form of the holder's version into ASett (cleared first),
    // max_wanted positive again.
    bool KWSettingsRead(QIODevice &Stream, MV_keywords_settings_type32 &ASett);

    // --- the document's lists and settings

    // The kind of every list in MVBaseLists whose Modified flag is set.
    virtual list_type_set GetModifiedLists();
    virtual void SetUpGridHeadings() {}
    // Every list in MVBaseLists (nulls skipped).
    virtual void SetAllListsModified(bool value);
    virtual void CollectLists() {}
    virtual void CheckMenuItemsAfterLoadFromFile() {}
    virtual void ChangeAllToUnicode() {}
    virtual bool SaveWholeListAsText(const QString &fname) { return false; }
    // AZip is an open minizip archive (zipFile).
    virtual bool AddToZipFile(void *AZip, const QString &fname) { return false; }
    // The logging switch from the store, tags reloaded for command 233,
    // then the store's plot settings, text settings and colours.
    virtual void UpdateSettingsFromTextbuf(int32_t ATag);
    virtual void WriteSettingsToLog() {}

    // The text reader's report after each text: the first one is kept, a
    // later one that differs in its HTML, zip, UTF-16, converted or UTF-8
    // signature flags marks the formats mixed.
    void UpdateAllFileHandledInfo(const TFileHandledRec &thisfile, bool first_file);
    // Reports a text that could not be read.
    void DudTextFile(const TChosenFileDetailsFullRec &D);
    // Capitalises by the text settings' language; the length.
    int32_t Capitalised(QString &p) const;
    int32_t Capitalised(QByteArray &p) const;
    void SetTextSettingsMustUseUnicode(bool Value) { TextSettings.must_use_unicode = Value ? 1 : 0; }
    const fixed_lang_details_rec32 &TextSettings_Language() const { return TextSettings.lang_details; }
    void SetTextSettings_Language(const fixed_lang_details_rec32 &Value);
    void SetMVBaseListsLCIDToTextSettingsLCID();
    bool SetProgressShowProc(TShowProgressNOutOfandMessageProc AShowProgressNOutOfandMessageProc);
    // keeping_log only when the store's switch is on and its log file exists.
    void CheckWhetherLogging();
    // Reloads the tag lists the store says were modified (both tag handlers
    // must be assigned).
    void ReCheckTags();
    // Re-sorts the lines of a styled column list box on a column; any other
    // sender is left alone.
    void SortLemmaListShowing(QObject *Sender, int32_t column, bool ascending);
    // The file-name cell of a statistics list; all zero while busy or for
    // another list.
    drawgrid_data_rec AStatsFilenameDataRec(TMVBaseDataClass *AList, int32_t TheCol, int32_t TheRow);
    // Fills D for a header cell (row 0 or column 0); false for a data cell.
    bool IsAColumnOrRowHeader(TMVBaseDataClass *AList, int32_t TheCol, int32_t TheRow, int32_t ColumnTotalRows,
                              bool ShowingColTotals, drawgrid_data_rec &D);
    // Columns 2 to min(20, count - 1) visible as the tool's default columns say.
    void ApplyDefaultColumnVisibility(TGridHeaderList &headings);

    list_type_set ModifiedLists() { return GetModifiedLists(); }
    TMVBaseListList &MVBaseLists() { return fMVBaseLists; }
    int32_t ZipsAdded() const { return fzips_added; }

    uint8_t fAtLeastOneTextFileInPlace = 2;  // false, true, unknown
    TMVBaseList *MVBaseFilenames = nullptr;  // not owned
    TOnFileInformation OnDudFile;
    TGetCentreOfMainFormEvent OnGetCentreOfMainForm;
    TShowProgressNOutOfandMessageProc ShowProgressNOutOfandMessageProc;
    TGeneralPlotSettings plot_settings;
    QStringList dudfiles;
    std::unique_ptr<TXLSFile> ExcelFile;
    QString error_filename;
    QString last_save_error;  // why the last SaveToFile failed, naming the file
    QString ResultsToExcelFilenameSuffix;
    QString ResultsToExcelFilename;
    bool NewTabsheetMade = false;
    bool Using_Stoplist = false;
    bool Using_Lemmalist = false;

    // --- notes and timing

    // Replaces MainNotes by the standard notes.
    void AddNotes(int32_t aNumber, const QString &aFilename, const QString &aMessage);
    // Replaces ANotes by the standard notes: the list kind's name, "# "
    // and aNumber in batch mode, aFilename and aMessage (each when not
    // empty, no tab), then tab-led lines: the text formats read, the
    // document header, ignored tags, tag lists, text selection, the lemma,
    // match and stop lists loaded, and the settings summary.
    void SetStandardNotes(QStringList &ANotes, int32_t aNumber, const QString &aFilename, const QString &aMessage);
    // A tab and aMessage; nothing for an empty message.
    void AddOneDuringMainComputationNote(const QString &aMessage);
    void AddOneLaterNote(const QString &aMessage);
    // A tab, the kind's name, " (", how long its computation took, ")";
    // nothing for 200 ms or less.
    void AddATimingNote(list_type list);
    // The timing text of a duration in days: "took N ms" under a second,
    // "took MM:SS" (hours counted as minutes) with minutes or hours, else
    // "took N seconds"; empty for 200 ms or less.
    static QString TimingText(double days);
    // Language, font, symbols, numbers, hyphens, the eight markers and the
    // number of texts to process, each a tab-led line.
    virtual void SettingsSummary(QStringList &ANotes);
    // Adds the merge line (no tab) and the other document's notes; true.
    virtual bool MergeWith(TMorvelinholder &Another, const QString &AnothersFilename);
    void StartTiming() { fstart_time = Now(); }
    // Days since timing started; restarts it when reset_time is set.
    double ElapsedTime(bool reset_time);

    int32_t TotalTextsToProcess() const { return fTotalTextsToProcess; }
    void SetTotalTextsToProcess(int32_t value) { fTotalTextsToProcess = value; }

    // --- batch saving and zipping

    // Saves this document into the batch folder (numbered sub-folders of
    // 512 texts when out_of is 512 or more), named after the text with the
    // list kind's default extension and never over an existing file. False,
    // with nothing recorded, when the folder cannot be made or the save
    // fails.
    bool BatchSaveToTempDir(const QString &OriginalSourceFilename, int32_t n, int32_t out_of);
    // The folder BatchSaveToTempDir saves text n of out_of into, with a
    // trailing delimiter.
    QString BatchTargetFolder(int32_t n, int32_t out_of) const;
    // Zips every file under the batch root into the archive (kept to the
    // file-name part of SuggestedShortZipname) with the batch comment; true
    // when at least one file was added. BatchSavednames is emptied.
    bool BatchZipFromTempDir(const QString &SuggestedShortZipname, bool with_FolderAddonName,
                             const QStringList &Filenames);
    bool BatchZipFromTempDir(const QString &SuggestedShortZipname, bool with_FolderAddonName,
                             TSharedChosenFilesClass &DataToProcess);
    // Writes the report of the chosen texts (found, not found, not wanted)
    // as UTF-16 with a byte-order mark beside the last opened folder's
    // documents and opens it in the text editor; false when it cannot be
    // saved.
    bool CopyFilenamesInfoToNotepad(TSharedChosenFilesClass &DataToProcess, const QString &searchwords);
    // The report's lines.
    static QStringList FilenamesInfoLines(TSharedChosenFilesClass &DataToProcess, const QString &searchwords);
    // The report's file name: the folder, then SuggestedFilename's stem with
    // "(hhnn)_FileInfo.txt".
    QString FilenamesInfoReportName(const QString &folder, const QTime &at) const;

    QStringList BatchSavednames;
    int32_t fzips_added = 0;
    QString last_batch_zip_Fullname;
    QString SuggestedFilename;

    TDateTime fstart_time = 0;
    TFileHandledRec AllFileHandledInfo;
    bool mixed_text_formats = false;
    int32_t fTotalTextsToProcess = 0;
    // Not owned.
    TTextTagHandler *TextTagHandler = nullptr;
    TTagsToTranslateList *TextTranslateTagHandler = nullptr;

    TCheckSignature Check;
    list_type ThisList = 0;
    colour_and_typeface_rec Colours;
    textsett_rec32 TextSettings;
    QString SavedFilename;
    uint8_t batch_mode = 0;  // 0 when not saving a batch
    std::unique_ptr<TMorvelinHolderExtraStuffHolder> MorvelinExtraStuff;
    TOnMainListEntriesKnown OnMainListEntriesKnown;

protected:
    // Whether a read that has taken every block its holder knows ended with
    // the document. Bytes left over mean the blocks were read at offsets
    // they do not lie at (a damaged marker byte sends the reader into the
    // old layout), unless the document is of a later version, whose further
    // blocks this program does not know.
    bool ReadEndedWithTheDocument(QIODevice &Stream) const;

    TMorvelinStringlist fNotes;
    TMVBaseListList fMVBaseLists;

private:
    TRunContext *fRun = &ProcessRunContext();
};

// Turns the sums of squared deviations of the sentence, paragraph, heading,
// section and standardised type/token triples into standard deviations:
// sqrt(sum / (count - 1)) when the count is above 1, else 0.
void FinaliseStandardDeviations(one_text_stats_rec &d);
