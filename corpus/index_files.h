#pragma once
// The files of a word-list index: every running word of a set of texts with
// its word type, kept in four files that share one base name.
//
//   base.tokens   stored-file header (57 bytes: tool signature, 57,
//                 CheckHeight 0, CheckWidth -1, the list-kind text of kind 23
//                 as a short string padded to 41 bytes), int32 token count n
//                 at 57, n 16-byte token records from 61, then the 3352-byte
//                 index settings block (wordlist_index_settings_rec)
//   base.types    header, int32 type count m at 57, m int32 slots from 61
//                 (slot k: the file offset of type k's entry), the entries in
//                 type-number order, then the grid headings (kind 23) and the
//                 notes
//   base.stats    the statistics list of the indexed texts (kind 19)
//   base.markup   the mark-up section starts: int32 count, then per start an
//                 int64 byte position and the tag as a stored string; then
//                 int32 count again and per start the int32 number of its
//                 text (the tokens' file_number; older files end before)
//
// Token record (16 bytes): uint32 word_type_number (bits 0-27 the type, bits
// 28-31 the text-feature bits below), int32 next_known_token (the next token
// of the same type, -1 at the end of the chain), int32 file_number (from 1),
// int32 file_byte_position.
// Type entry: int32 first_token_place, int32 last_token_place, uint32
// word_type_num, int32 last_running_word_count, int32 n_texts, int32 freq,
// then the word: UTF-16 in a Unicode index, 8-bit in the index language's
// code page otherwise (int32 count, then the units or bytes).
//
// A good index is never put at risk: an index being made or extended is
// written into working files beside the real ones, which replace them only
// once the whole save succeeded, and the four files are taken as one set
// (see "the four files as one set" below: each ends with a 24-byte stamp).
// Every count, offset and string length read is checked against the file
// before it is used.

#include "core/headingsU.h"
#include "core/work_derived.h"
#include "outside/binary_stream.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef.h"

#include <QFile>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

class TIndexHandler;
class TTypeIndexTree;
class TTokenIndexTree;
class TSectionStartsList;

// --- opening modes and file modes

// 0 makes a new index, 1 adds texts to an existing one, anything else uses
// the index read-only.
using TIndexFileOpeningMode = int32_t;
inline constexpr TIndexFileOpeningMode imMakeNew = 0;
inline constexpr TIndexFileOpeningMode imAddTexts = 1;
inline constexpr TIndexFileOpeningMode imReadOnly = 2;
inline bool IndexModeWrites(TIndexFileOpeningMode mode) { return mode == imMakeNew || mode == imAddTexts; }

// The file modes of the index streams.
enum TIndexFileMode : uint32_t {
    fmOpenRead = 0x40,       // read, others may read and write
    fmOpenReadWrite = 0x42,  // read and write, others may read and write
    fmCreate = 0xFF00,       // a new, empty file
};
QIODevice::OpenMode OpenModeFor(TIndexFileMode mode);
// The mode ".types" is opened with for an opening mode.
TIndexFileMode FileModeForIndexMode(TIndexFileOpeningMode mode);

// --- layout

inline constexpr int IndexHeaderSize = TCheckSignature::Size;  // 57
inline constexpr qint64 IndexBodyStart = IndexHeaderSize + 4;  // 61
inline constexpr int IndexCheckWidth = -1;
// The most words a phrase look-up reads at one place.
inline constexpr int MaxPhraseWords = 102;

// --- type numbers and text-feature bits

// The feature nibble in the top four bits of a token's type number.
enum TTextFeature : uint32_t {
    tfPunctuationFollows = 1,  // bit 28
    tfSentenceEnd = 2,         // bit 29
    tfParaHeadSectionEnd = 4,  // bit 30
    tfTextEnd = 8,             // bit 31, set only by MakeLastEntryEOT
};
inline constexpr int TextFeatureShift = 28;
inline constexpr uint32_t TypeNumberMask = 0x0FFFFFFF;
inline constexpr uint32_t TextEndBit = uint32_t(tfTextEnd) << TextFeatureShift;
// In a word sequence: any word, shown as "*". No type takes this number.
inline constexpr uint32_t AnyWordTypeNumber = 0x0FFFFFFF;
// The highest number a type is given.
inline constexpr uint32_t LastTypeNumber = 0x0FFFFFFE;
// The answer for a word that is not in the index.
inline constexpr uint32_t NoTypeNumber = 0xFFFFFFFF;

inline uint32_t TypeRecWithoutTextMarker(uint32_t n) { return n & TypeNumberMask; }
inline uint32_t TextFeaturesOf(uint32_t n) { return n >> TextFeatureShift; }
inline bool TypeRecIsPunctEnd(uint32_t n) { return TextFeaturesOf(n) & tfPunctuationFollows; }
inline bool TypeRecIsSentEnd(uint32_t n) { return TextFeaturesOf(n) & tfSentenceEnd; }
inline bool TypeRecIsParaHeadEnd(uint32_t n) { return TextFeaturesOf(n) & tfParaHeadSectionEnd; }
inline bool TypeRecIsTextEnd(uint32_t n) { return TextFeaturesOf(n) & tfTextEnd; }
inline bool TypeRecIsUnmarked(uint32_t n) { return TextFeaturesOf(n) == 0; }

// A word sequence as type numbers.
using TTypeRecArray = std::vector<uint32_t>;

// --- records

struct TTokensFileRec {
    static constexpr int Size = 16;
    // A new record is all $FF bytes.
    uint32_t word_type_number = 0xFFFFFFFF;
    int32_t next_known_token = -1;
    int32_t file_number = -1;
    int32_t file_byte_position = -1;
    // Where in a record's bytes the chain link stands.
    static constexpr int NextKnownTokenAt = 4;

    void ToBytes(char *out) const;
    static TTokensFileRec FromBytes(const char *in);
    bool SaveTo(TBinaryWriter &w) const;
    bool LoadFrom(TBinaryReader &r);
    bool operator==(const TTokensFileRec &) const = default;
};

// One word type. In memory the word is always UTF-16: in an 8-bit index it
// is the stored bytes decoded in the index language's code page.
struct TIndexTypeRec {
    static constexpr int StoredHeadSize = 24;
    int32_t first_token_place = -1;
    int32_t last_token_place = -1;
    uint32_t word_type_num = 0xFFFFFFFF;
    int32_t last_running_word_count = -1;
    int32_t n_texts = -1;
    int32_t freq = -1;
    QString w;

    bool SaveHeadTo(TBinaryWriter &w) const;
    bool LoadHeadFrom(TBinaryReader &r);
};

// --- file names

struct TIndexFilenames {
    QString base;  // the given name without its extension
    QString markup, stats, tokens, types;
};
TIndexFilenames IndexFilenamesFor(const QString &aFilename);

// The name beside finalName that a save writes its new copy under:
// "." + the file's name + ".textwork-new" in the same folder. Each file of
// the index has one such name, so what a stopped save left there is found
// and finished or removed by the next open or save.
QString IndexWorkingName(const QString &finalName);
// The working name, made anew as an empty file of this process's own (an
// old file or link of that name is removed first); empty when it cannot be.
QString IndexWorkingFilename(const QString &finalName);
// Moves workingName over finalName in one step (replacing it), with the
// old file's mode, or for a new one the mode the user's mask gives.
//
// The set's own calls (each member's sync, the second name an old member
// keeps, each rename onto a member's name) are steps of the shared save
// (TakeSaveStep, outside/file_utils.h), counted with the steps of the
// members that the shared save writes, so one fault set in a test ends the
// set's save, or finds the disk full, at any of them.
bool ReplaceIndexFile(const QString &workingName, const QString &finalName);

// --- the four files as one set
//
// Every file a save writes ends with a stamp of 24 bytes: the 8 bytes
// "MVIXSET1", the set's id (uint64: the save that wrote the tokens and the
// types) and the save's id (uint64: the save that wrote this file). A save
// that makes or extends the index gives all four files one new id for both;
// a save of a read-only index rewrites the statistics, the mark-up starts
// and the types' headings and notes, and gives those three a new save id
// under the set's id. The files agree when their set ids are equal and the
// statistics, the mark-up starts and the types have one save id. Files
// saved before the stamps (and a missing statistics or mark-up file) count
// as set id 0 and save id 0, so an older index agrees with itself.
//
// A save writes each new file whole under its working name, makes it
// durable and checks its stamp, and only then moves the files onto their
// names one after another. Killed between two moves, the files under their
// names disagree; the new set is then made of the files already moved and
// the working files not yet moved, which agree: an open finds that set,
// finishes the moves and opens it. A set that agrees neither way is refused.

// The message for files that agree neither way: the tokens, types,
// statistics and mark-up names.
inline constexpr TResourceString IndexFilesDisagreeText{
    u"%s, %s, %s and %s are not the files of one save of the index: it is not opened"};

enum TIndexMember { imStats, imMarkup, imTokens, imTypes, IndexMemberCount };

struct TIndexSetStamp {
    static constexpr int Size = 24;
    bool present = false;
    uint64_t set_id = 0;
    uint64_t save_id = 0;
    bool operator==(const TIndexSetStamp &) const = default;
};
// A new id for a save: random and never 0.
uint64_t NewIndexSaveId();
// Writes the stamp at the device's position.
bool WriteIndexSetStamp(QIODevice &device, uint64_t setId, uint64_t saveId);
// The stamp a file ends with; not present for a file without one or a file
// that cannot be read.
TIndexSetStamp ReadIndexSetStamp(const QString &fileName);
// Whether the stamps of the four files (in TIndexMember order) agree.
bool IndexStampsAgree(const std::array<TIndexSetStamp, IndexMemberCount> &stamps);

QString IndexMemberName(const TIndexFilenames &names, TIndexMember member);

// Which file each member of an index is read from.
struct TIndexSetChoice {
    // false: neither the files under their names nor any mix with the
    // working files agree.
    bool agrees = true;
    // A save was stopped while it moved its files: some members are still
    // under their working names.
    bool pending = false;
    std::array<bool, IndexMemberCount> fromWorking{};
    std::array<TIndexSetStamp, IndexMemberCount> stamps{};
};
TIndexSetChoice ChooseIndexSet(const TIndexFilenames &names);
// Moves the members that a stopped save left under their working names
// onto their names; true when there were none or all of them moved.
bool FinishIndexSet(const TIndexFilenames &names, const TIndexSetChoice &choice);
// Removes what a stopped save left under the working and kept names (call
// only when no save of the index is under way).
void RemoveIndexWorkingFiles(const TIndexFilenames &names);
// The name an old member is kept under while a save moves the new set into
// place: "." + the file's name + ".textwork-old" beside it.
QString IndexKeptName(const QString &finalName);
// The last step of a save: moves each member whose working file is written
// onto its name (moving[i] for each), in member order, then makes the
// folder's new names durable. A move refused because an open finished it
// first counts as done when the file under the name has the stamp given.
// The old members keep a second name (IndexKeptName) until the moves are
// done; a move refused for another reason gives the members moved before it
// their old files back, and undone (when given) tells whether the names
// hold the old set again (the working files not moved are the caller's).
bool MoveIndexSetIntoPlace(const TIndexFilenames &names, const std::array<bool, IndexMemberCount> &moving,
                           const std::array<TIndexSetStamp, IndexMemberCount> &expected, bool *undone = nullptr);
// Makes a written file's bytes durable (a step of the shared save).
bool SyncIndexFile(QFileDevice &file);


// --- the mark-up section starts file

// The text number of a section start that a file older than the text
// numbers gives: the start may be of any text.
constexpr int32_t SectionOfAnyText = -1;

// texts holds the text number of each start (SectionOfAnyText for every one
// when it is empty).
bool SaveSectionStartsToStream(QIODevice &stream, const TSectionStartsList &list,
                               const std::vector<int32_t> &texts = {});
// Appends the starts read, and their text numbers to texts when given;
// false, with nothing added, for a broken stream.
bool ReadSectionStartsFromStream(QIODevice &stream, TSectionStartsList &list, std::vector<int32_t> *texts = nullptr);

// --- streams

class TIndexFileStream : public QFile {
public:
    TIndexFileStream(TIndexHandler *AControlador, const QString &filename);
    ~TIndexFileStream() override;

    // Opens the file (fmCreate makes it empty); false when it cannot be.
    virtual bool OpenWith(TIndexFileMode Mode);
    // Closes the file and opens another one in its place.
    bool ReopenOn(const QString &filename, TIndexFileMode Mode);

    // Wide stored strings (true) or 8-bit ones in the code page of lcid.
    void SetUnicode(bool Value);
    void SetLCID(uint32_t lcid) { fLCID = lcid; }
    bool Unicode() const { return fUnicode; }

    // Reads the header at 0 into check: true only for the current tool's
    // signature and list kind 23 (kept in list).
    bool CheckSignature();
    int32_t CheckSaveWidth() const { return check.CheckWidth; }
    // -1 unless the header checks; otherwise the count at 57, -1 as well
    // when it is negative or more than the file can hold.
    virtual int32_t ReadNEntries();
    // Writes the header (current tool, 57, 0, -1, kind 23) and the count at
    // 0; true only when every byte was written.
    bool WriteNEntries(int32_t total_entries_now);

    bool StrReadFunct(TBinaryReader &r, QString &word) const;
    bool StrWriteFunct(TBinaryWriter &w, const QString &word) const;

    list_type list = ListTypeNotRecognised;
    TIndexHandler *Controlador = nullptr;
    TCheckSignature check;

protected:
    // The bytes one counted item takes after offset 61.
    virtual qint64 BytesPerEntry() const = 0;

    bool fUnicode = false;
    uint32_t fLCID = 1033;
};

// Raised by ReadTokenRecAt for a record that is not there.
class EIndexSeekError : public std::exception {
public:
    const char *what() const noexcept override { return "Index Seek problem"; }
};

class TTokenFileStream : public TIndexFileStream {
public:
    using TIndexFileStream::TIndexFileStream;
    ~TTokenFileStream() override;

    // Appended records wait in memory and reach the file together: before
    // the file's position moves, before it closes, and when PendingBytes
    // have gathered. Position and size count the waiting records.
    bool seek(qint64 offset) override;
    qint64 pos() const override;
    qint64 size() const override;
    void close() override;

    bool OpenWith(TIndexFileMode Mode) override;
    // The count of the header; also the number of records from then on.
    int32_t ReadNEntries() override;

    // The records the file holds now (those appended included).
    int32_t RecordCount() const { return fRecordCount; }
    void SetRecordCount(int32_t n)
    {
        WritePending();
        fRecordCount = n;
    }

    bool ReadTextOrderRec(int32_t index);
    // Throws EIndexSeekError when index is no record or the read falls short.
    void ReadTokenRecAt(int32_t index, TTokensFileRec &rec);
    void ReadTokenRecUnmarked(int32_t index, TTokensFileRec &rec);
    // how_many consecutive records from index (1 to MaxPhraseWords of them);
    // the buffer is first filled with $FF. True when all of them were read.
    bool ReadSeveralTextOrderRecs(int32_t index, int32_t how_many,
                                  std::array<TTokensFileRec, MaxPhraseWords> &into);
    // Appends a record after the last one; false when the file would pass
    // the int32 record count or the write is refused.
    bool WriteAtEnd(const TTokensFileRec &data);
    // Sets the chain link of an existing record.
    bool UpdateNextKnownToken(int32_t old_index, int32_t new_next_known_position);
    // Sets the chain links (record, link) of existing records, writing
    // only the links' bytes, in the order of the records so that the writes
    // go through the file once (a record given twice takes its last link).
    // False at the first record that is not there or a write that fails.
    bool UpdateNextKnownTokens(std::vector<std::pair<int32_t, int32_t>> links);
    // Marks the last record as its text's last token: bit 31 set, bits 28-30
    // cleared. With no record there is nothing to mark (true).
    bool MakeLastEntryEOT();
    // Cuts the file after record fTokenEntries - 1 (the settings block goes).
    bool Truncate();
    bool Saved() { return WriteNEntries(fTokenEntries); }
    // Writes everything appended so far; true when it all reached the file.
    bool FlushAll();
    // Sets the chain links of the records from `from` on, in one backward
    // pass: each record links to the next record of its type, the last of
    // each type gets -1. False for a type number of typeCount or above.
    bool LinkChains(int32_t from, uint32_t typeCount);

    int32_t fTokenEntries = 0;
    TTokensFileRec fTokenFileRec;

protected:
    qint64 BytesPerEntry() const override { return TTokensFileRec::Size; }

private:
    bool seekToEnd();
    // Hands the waiting records to the file; false when they did not all go.
    bool WritePending();
    static qint64 RecordOffset(int32_t index) { return IndexBodyStart + qint64(index) * TTokensFileRec::Size; }

    // Records appended after the file's position and not yet written there:
    // the first fPendingBytes bytes of fPending.
    std::vector<char> fPending;
    qint64 fPendingBytes = 0;
    int32_t fRecordCount = 0;
    bool fAtEnd = false;
    bool fWriteFailed = false;
};

class TTypeFileStream : public TIndexFileStream {
public:
    TTypeFileStream(TIndexHandler *IndexHandler, const QString &FileName);

    // fmCreate also fills empty headings with the standard set of kind 23.
    bool OpenWith(TIndexFileMode Mode) override;
    int32_t ReadNEntries() override;

    static qint64 TypeSlotOffset(int32_t n) { return IndexBodyStart + qint64(n) * 4; }
    // The entry of type n, or none when its slot does not lead to a whole
    // entry of that number.
    std::unique_ptr<TIndexTypeRec> ReadTypeEntry(int32_t n);
    // The same into rec; a mismatch zero-fills the record (false).
    bool ReadTypeEntryInto(int32_t n, TIndexTypeRec &rec);
    // Writes the entry at the end and its offset into its slot; the offset.
    // Throws EIndexSeekError when a write falls short.
    qint64 AppendTypeEntry(const TIndexTypeRec &rec);
    // The same for the entries of a whole set written in number order: the
    // caller writes the slots afterwards.
    qint64 AppendTypeEntryInOrder(TBinaryWriter &w, const TIndexTypeRec &rec);
    // Header, fTypeEntries zero slots, every type of the tree in number
    // order, then the headings and notes. False unless the tree holds
    // exactly the types 0 .. fTypeEntries - 1 and every byte was written.
    bool WriteAllData(TTypeIndexTree &ATree);
    // Writes a copy of the file to working with the given headings and
    // notes after the entries, then the set stamp, and makes it durable.
    bool WriteHeadingsAndNotesCopy(const QString &working, TMorvelinStringlist &notes, TGridHeaderList &headings,
                                   uint64_t setId, uint64_t saveId);
    // Reads every entry into the trees (modes 0 and 1: the token tree, by
    // word; else the type tree, leaving out types rarer than the index's
    // minimum type frequency), then the headings and notes.
    bool ReadAllData(TIndexFileOpeningMode mode, TTypeIndexTree *TypeTree, TTokenIndexTree *TokenTree);
    // Empties the file.
    bool Truncate();

    // The seed of the shuffled reading order; the clock when not set.
    void SetShuffleSeed(uint64_t seed)
    {
        fShuffleSeed = seed;
        fShuffleSeedSet = true;
    }

    TGridHeaderList fGridHeadings{ListTypeOf(TListKind::Index)};
    bool fUse_Unicode = false;
    TMorvelinStringlist fNotes;
    int32_t fGridHeadingsStart = 0;
    int32_t fTypeEntries = 0;
    // The sum of the frequencies of every entry read (also those left out).
    int64_t fTokensCounted = 0;
    // Entries whose token places reach this are refused (the token count).
    int32_t fTokenPlacesBelow = std::numeric_limits<int32_t>::max();

protected:
    qint64 BytesPerEntry() const override { return 4; }

private:
    // The entry of type n at offset in the device r reads (this file, or a
    // window over it), or none when it is not a whole entry of that number.
    std::unique_ptr<TIndexTypeRec> ReadEntryAt(TBinaryReader &r, int32_t n, qint64 offset);
    // The same, refused (none) unless its counts and places describe tokens
    // the token file holds; counts it into count, fTokensCounted and the
    // progress, and moves entriesEnd past it.
    std::unique_ptr<TIndexTypeRec> ReadCheckedEntry(
        TBinaryReader &r, int32_t n, qint64 offset, int32_t &count, qint64 &entriesEnd);
    // Every entry, at the offsets entryOffsets gives, into read in number
    // order; false at the first entry refused.
    bool ReadEntriesInOrder(TBinaryReader &r, const std::vector<int32_t> &entryOffsets,
        std::vector<std::unique_ptr<TIndexTypeRec>> &read, qint64 &entriesEnd);
    // The types read (at least one) into the token tree, or into the type
    // tree in an order shuffled with seed (those rarer than the index's
    // minimum left out); false when one is not filed.
    bool FileTypesByWord(std::vector<std::unique_ptr<TIndexTypeRec>> read, TTokenIndexTree &TokenTree);
    bool FileTypesByNumber(std::vector<std::unique_ptr<TIndexTypeRec>> read, uint64_t seed, TTypeIndexTree &TypeTree);

    uint64_t fShuffleSeed = 0;
    bool fShuffleSeedSet = false;
    qint64 fLastEntryEnd = 0;
    qint64 fWriteEnd = 0;
    int32_t fLastPercent = -1;
    // The overall progress of writing the entries, by whole percents.
    void ReportEntriesWritten(uint32_t typeNumber);
};
