#pragma once
// The set of chosen texts a tool works on: the files (each with its folder,
// size, dates, word count, encoding kind, status and jump positions), the
// folders they lie in, free notes and a few totals, with the binary
// chosen-texts stream that saves and reloads it.
//
// Chosen-texts stream (little-endian):
//   57-byte stored-file header: the shell tool's signature, 57, CheckHeight =
//     the set's version, CheckWidth = 0, text "MORVELIN_CHOSEN_TEXTS_(<that
//     signature in decimal>)"
//   TFileInfoExtraStatsRec, 40 bytes, version at least 2
//   int32 file count, then per file: the first 64 bytes of TChosenFile_BaseRec
//     (folder index stored as -(|index|) - 1, so always negative; version at
//     least 2; the jump-list slot 0), the file name as a stored string, the
//     jump list (int32 count, int32 positions)
//   folders: int32 count of UTF-16 units, then the folder names joined by
//     CR LF (nothing when the count is 0)
//   notes: the same form
// Reading checks every count against the bytes left, refuses a record whose
// folder index is not negative or whose version is below 2 (the older forms)
// and changes the set only when the whole stream was read.
//
// Zip members: a member's folder is the archive's full name followed by the
// member's folder inside the archive, and its file name the member's own
// name, so that FullFilename is "<archive>/<member name>"; the zip entry is
// the member's 1-based number in the archive's central directory.

#include "outside/date_utils.h"
#include "outside/mdef.h"
#include "outside/sortablelists.h"
#include "outside/useful_classes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Julian day numbers
//
// A text date is a Julian day number: days since noon of 1 January 4713 BC
// (proleptic Julian calendar), that is a TDateTime plus JulianAddedConst.

inline constexpr double JulianAddedConst = 2415018.5;

double DateTimeToJulianAddingConst(TDateTime value);
TDateTime JulianToDateTimeRemovingConst(double julian);
// The date in the user's short date notation (QLocale()); empty for a value
// outside the years 1 to 9999.
QString JulianToStringRemovingConst(double julian);
// Reads a date, with or without a time, in ISO form (2011-03-04,
// 2011-03-04 10:30) or in the user's short or long date notation; false (and
// julian untouched) when the text is none of them.
bool UserStrDateAndTimeParsed(const QString &text, double &julian);

// ---------------------------------------------------------------------------
// Small texts

// The number with the user's digit grouping (QLocale()).
QString IntToDecStr(int64_t value);
// The own names of the first maxFolders folders (their last parts), joined
// by ", ".
QString FolderNamesAsText(const QStringList &folders, int maxFolders);

// ---------------------------------------------------------------------------
// Contents kinds of a text: one or more of these bits, 0 when not known.

inline constexpr uint8_t fcAnsi = 1;
inline constexpr uint8_t fcUTF8 = 2;
inline constexpr uint8_t fcUTF16 = 4;             // little-endian
inline constexpr uint8_t fcDocument = 8;          // PDF or compound document (.doc, .xls)
inline constexpr uint8_t fcZippedDocument = 16;   // a zip-packed document (.docx)
inline constexpr uint8_t fcInZip = 32;            // a member of a zip archive
inline constexpr uint8_t fcUTF16BigEndian = 64;

// The kind of bytes that are a text's start (or the whole of it when
// complete): a byte-order mark (FF FE, FE FF, EF BB BF) decides first, then a
// document signature (%PDF-, D0 CF 11 E0 A1 B1 1A E1, PK 03 04), then the
// UTF-16 test without a mark; otherwise UTF-8 when the bytes hold a
// multi-byte sequence and no wrong one (a sequence cut off by the end counts
// as wrong only when complete), else ANSI. Empty bytes are ANSI.
uint8_t FileBufferType(QByteArrayView bytes, bool complete = true);
// The kind of a file: its first 64 KiB, or with thorough the whole file for
// the UTF-8 test. 0 when the file cannot be read.
uint8_t FileContentsType(const QString &fileName, bool thorough);
// Orders kinds by their value: -1, 0 or 1.
int FileContentsComparison(uint8_t a, uint8_t b);

// ---------------------------------------------------------------------------
// Zip members

struct TZipMemberInfo {
    QString name;        // as stored, folders separated by "/"
    int32_t number = 0;  // 1-based place in the central directory
    int64_t size = 0;    // uncompressed bytes, as the archive claims
    TDateTime lastWrite = 0;
    bool isFolder = false;
};

// "<archive>/<member>".
QString ZipMemberFullName(const QString &archive, const QString &member);
// Splits a member's full name at the first part that is an existing regular
// file (the archive); false when there is none.
bool SplitZipMemberFullName(const QString &fullName, QString &archive, QString &member);
// Every entry of the archive, folders included, in central-directory order.
// False (and error set) for a file that is no readable zip archive.
bool ListZipMembers(const QString &archive, QList<TZipMemberInfo> &members, QString *error = nullptr);
// Up to maxBytes of member number (1-based) of the archive.
bool ReadZipMember(const QString &archive, int32_t number, qint64 maxBytes, QByteArray &bytes,
                   QString *error = nullptr);
// Extracts member zipEntry of the archive that fullName names into folder,
// under the member's name passed through the file-name sanitiser, over an
// earlier copy there (whole or not at all); the copy's full name, or empty
// when the member cannot be read or its copy saved, with error (when given)
// saying why and naming the file. The member is found by its number when
// that entry has the name, otherwise by its name.
QString ExtractedZipMember(const QString &fullName, int32_t zipEntry, const QString &folder, QString *error = nullptr);
// The same into the private working folder.
QString OpenedAZipFileToTempDir(const QString &fullName, int32_t zipEntry, QString *error = nullptr);

// ---------------------------------------------------------------------------
// The set

enum TChosenFileSort_type : uint8_t {
    chosen_caminho,           // folder index: the order in which folders were added
    chosen_nome_arquivo,      // file name, case-insensitive
    chosen_tamanho,           // size
    chosen_palavras,          // words
    chosen_tipo_de_arquivo,   // contents kind
    chosen_randomico,         // random order
    chosen_data_textual,      // text date
    chosen_whether_unwanted,  // status byte
};

struct TChosenDirRec {
    bool brand_new = false;
    int32_t index = -1;
};

// One chosen file. The holder owns the jump list that data.jump_list points
// at; a full record copied from the holder refers to the same list while the
// holder lives.
class TChosenFileHolder {
public:
    // Copies the record and the positions of its jump list (when it has one)
    // into a jump list of the holder's own.
    explicit TChosenFileHolder(const TChosenFile_BaseRec &rec);
    TChosenFileHolder(const TChosenFileHolder &) = delete;
    TChosenFileHolder &operator=(const TChosenFileHolder &) = delete;

    TMVLongintList &Jumps() { return *jumps_; }
    const TMVLongintList &Jumps() const { return *jumps_; }

    TChosenFile_BaseRec data;
    uint64_t random_key = 0;  // the key of a random sort

private:
    std::unique_ptr<TMVLongintList> jumps_;
};

class TChosenFilesList : public T3SortYieldingList<TChosenFileHolder> {
public:
    // Sorts every file's jump list ascending, yielding per file.
    void SortTheJumps();

    // What sort levels 1 to 3 compare.
    std::array<TChosenFileSort_type, 3> keys{chosen_caminho, chosen_caminho, chosen_caminho};
    // The sort pivot.
    TChosenFile_BaseRec base;

protected:
    void SetBase(const TChosenFileHolder &item, int key) override;
    int CompareWithBase(const TChosenFileHolder &item) override;

private:
    uint64_t baseRandom_ = 0;
};

// A list of lines whose text is the lines joined by CR LF.
class TChosenTextLines : public QStringList {
public:
    QString Text() const;
    // Splits at CR LF, LF or CR; an empty text gives no lines.
    void SetText(const QString &text);
};
class TChosenFoldersList : public TChosenTextLines {};
class TChosenNotesList : public TChosenTextLines {};

class TPeruseDir;
struct TMySearchRec;

class TSharedChosenFilesClass {
public:
    using TNotifyEvent = std::function<void(TSharedChosenFilesClass &sender)>;
    using TNameEvent = std::function<void(TSharedChosenFilesClass &sender, const QString &name)>;
    using TPercentEvent = std::function<void(TSharedChosenFilesClass &sender, int percent)>;

    TSharedChosenFilesClass(bool restrictTo3LetterExtensions, TNotifyEvent errorEvent, int tool);
    virtual ~TSharedChosenFilesClass();
    TSharedChosenFilesClass(const TSharedChosenFilesClass &) = delete;
    TSharedChosenFilesClass &operator=(const TSharedChosenFilesClass &) = delete;

    // Empties notes, files and folders.
    void ClearThem();

    // Adds one file after a yield; false when its extension is refused
    // (".MVpreparsed"; with the restriction, long extensions other than
    // parts of ".html.mvencrypted") or its folder holds a line break, which
    // the folder list's stored form cannot keep. A record whose folder index
    // is below 0 is placed in path's folder (added when new).
    bool AddedAFile(const TChosenFile_BaseRec &record, const QString &path);
    // AddedAFile unless the set already holds a file of that size, name and folder.
    bool AddIfNotInAlready(const TChosenFile_BaseRec &record, const QString &path);
    // One file by its full name; an empty or missing file is not added.
    bool ToolAddAFile(const QString &longFileName);
    // Adds the files of a folder that match the mask (wildcards, several
    // separated by ";", any letter case; "*.*" is every file; hidden files and
    // links to files included), with its sub-folders when asked (links to
    // folders are not followed, so a walk stays inside the folder's own tree
    // and never loops), and with the members of its zip archives when asked
    // (an archive is then not added itself). Unreadable folders and damaged
    // archives are reported through OnError and skipped; StopCollecting ends
    // the walk, keeping what was found so far. Returns the number of files
    // added.
    int AddedFolderContents(const QString &path, const QString &mask, bool withSubFolders, bool withinZips);
    // Adds the other set's files (without their jump lists) in their folders.
    void CopyFrom(const TSharedChosenFilesClass &other);
    void Delete(int index);

    // The first file of that size, file name and folder name (exact, both), or -1.
    int FileIndex(int64_t size, const QString &path, const QString &shortName) const;
    // The folder list's index of path (exact: names on this system are
    // case-sensitive), or -1.
    int FolderIndex(const QString &path) const;
    // The index of path, adding it when absent (brand_new then true).
    TChosenDirRec GetFolderInfo(const QString &path);

    // By file index; empty for an index outside the list or a folder index
    // outside the folder list.
    QString FolderName(int index) const;
    // The folder, one delimiter and the file name.
    QString FullFilename(int index) const;
    // The record with its folder name; outside the list a zeroed record and
    // OnError. Sets starting_a_folder and finishing_a_folder.
    TChosenFileDetailsFullRec GetFullFileDetails(int index);

    // 0 for an index outside the list.
    double GetTextDate(int index) const;
    uint8_t GetKind(int index) const;
    // Ignored for an index outside the list.
    void SetStatus(int index, uint8_t status);
    void SetWords(int index, int32_t words);
    void SetEntriesFound(int index, int32_t entries);
    void SetKind(int index, uint8_t kind);
    int64_t TotalBytes() const { return fExtraStats.TotalBytes; }
    void SetTotalBytes(int64_t bytes) { fExtraStats.TotalBytes = bytes; }
    int32_t ZipsAdded() const { return fExtraStats.ZipsAdded; }
    void SetZipsAdded(int32_t zips) { fExtraStats.ZipsAdded = zips; }

    // Sorts on the main key in the given direction and each run equal on it
    // on the second key, ascending. The random key shuffles.
    void DoASort(bool mainSortAscending);
    void SetSortTo(TChosenFileSort_type main, TChosenFileSort_type second, TChosenFileSort_type third);
    // Keeps one entry of every file that is in the set more than once (same
    // size, last write, zip entry, folder and name); the list is then sorted
    // on its own keys again.
    void CheckDuplicates();
    // Sorts by size and removes later entries of the same size, folder and name.
    void RemoveDuplicates();
    // Drops the files that no longer exist and the members their archive no
    // longer holds; the number of files left.
    int CheckFilesExist();
    // Finds and stores every file's contents kind.
    void CheckForUnicode(bool thorough, bool &mixedFormats, bool &someUTF8);
    // Rewrites every existing file of kind ANSI or UTF-8 as UTF-16LE with a
    // byte-order mark, through a temporary file that replaces it only when
    // written whole; its kind becomes UTF-16 and its size and last write
    // follow the new file. A file that cannot be rewritten is left whole and
    // reported through OnError. Returns the number of files rewritten.
    int ConvertUTF8sToUnicode();
    // Ends the running walk, check or conversion at its next file.
    void StopCollecting();

    QString SuggestedFilename() const;
    // A temporary copy of a zip member (empty for a plain file).
    QString TempFilewithZipOpened(int index) const;

    bool ReadFromStream(QIODevice &stream);
    bool SaveToStream(QIODevice &stream);

    // The first jump position (at least 1), or 0 when there is none.
    static int32_t FirstJumpPosition(const TChosenFileDetailsFullRec &rec);
    // Drops the first jump position and gives the next.
    static int32_t NextJumpPosition(TChosenFileDetailsFullRec &rec);

    TChosenFilesList &Files() { return fFiles; }
    const TChosenFilesList &Files() const { return fFiles; }
    int FileCount() const { return fFiles.Count(); }
    TChosenNotesList &Notes() { return fNotes; }
    const TChosenNotesList &Notes() const { return fNotes; }
    TChosenFoldersList &Folders() { return fFolders; }
    const TChosenFoldersList &Folders() const { return fFolders; }
    int FolderCount() const { return int(fFolders.size()); }
    const TFileInfoExtraStatsRec &ExtraStats() const { return fExtraStats; }
    const TCheckSignature &Check() const { return fCheck; }
    int Tool() const { return fTool; }
    TChosenFileSort_type MainSort() const { return CurrentSort[0]; }
    void SetMainSort(TChosenFileSort_type sort) { CurrentSort[0] = sort; }
    TChosenFileSort_type Sort2() const { return CurrentSort[1]; }
    void SetSort2(TChosenFileSort_type sort) { CurrentSort[1] = sort; }
    bool ThoroughCheckOfFileType() const { return fthorough_check; }
    void SetThoroughCheckOfFileType(bool thorough) { fthorough_check = thorough; }

    void SetOnError(TNotifyEvent event) { fErrorEvent = std::move(event); }
    void SetOnZipRead(TNameEvent event) { fOnZipRead = std::move(event); }
    void SetOnFolder(TNameEvent event) { fOnFolder = std::move(event); }
    void SetOnFilesPercent(TPercentEvent event) { fOnFilesPercent = std::move(event); }
    // What the last OnError call was about.
    const QString &LastError() const { return lastError_; }

    // The signature text of the chosen-texts header.
    static QByteArray ChosenTextsSignatureText();

    int32_t version = 1;
    bool RestrictTo3LetterExtensions = false;
    bool check_duplicates_needed = false;
    int32_t tempfolderPos = -1;
    std::array<bool, 3> SortsAscending{true, true, true};
    std::array<bool, 3> SortsWanted{true, true, false};
    std::array<TChosenFileSort_type, 3> CurrentSort{chosen_caminho, chosen_caminho, chosen_caminho};
    bool Has_Sorted = false;
    bool Processing_Files = false;
    bool Sorting = false;
    bool starting_a_folder = false;
    bool finishing_a_folder = false;

protected:
    void ReportError(const QString &text);
    void ReportPercent(int done, int count, int &lastPercent);

private:
    friend class TPeruseDir;

    void AddFoundFile(TPeruseDir &walk, const TMySearchRec &found);
    // Takes every holder out of the list, in order.
    std::vector<std::unique_ptr<TChosenFileHolder>> TakeAllFiles();

    TCheckSignature fCheck;
    TChosenFilesList fFiles;
    TChosenNotesList fNotes;
    TChosenFoldersList fFolders;
    TFileInfoExtraStatsRec fExtraStats;
    TPeruseDir *peruse = nullptr;
    TNotifyEvent fErrorEvent;
    TNameEvent fOnZipRead;
    TNameEvent fOnFolder;
    TPercentEvent fOnFilesPercent;
    bool fthorough_check = false;
    int fTool = 0;
    QString lastError_;
};
