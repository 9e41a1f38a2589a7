#pragma once
// The source texts of a concordance: one row per text, which the lines name
// by a 1-based number (filename_num). A row holds the text's full name,
// whether it is still where it was, its running words and its details.
//
// Saved form of a row (little-endian):
//   uint8 status, 3 zero bytes, int32 words_in_source_file (-1 unknown)
//   full_filename as a stored string (int32 count, UTF-16 units); lists
//     saved before version 11 hold an 8-bit short string instead
//   112 bytes of details (from list version 12): int32 version @0, uint8
//     IsUTF16 @4, three spare flags @5, 8-byte kind-of-file set @8, double
//     TextualDateAndTime @16 (Julian date), 88 spare bytes @24
// Every list is saved with version 12 or later.
//
// Names are kept as stored. A Windows name (drive letter, backslashes) is
// split at "\" as well as "/", shown as it is and found missing unless
// something of exactly that name exists.

#include "core/work_base.h"
#include "outside/mdef.h"

#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>

enum TMVFilestatus : uint8_t { fs_unknown = 0, fs_exists = 1, fs_moved = 2 };

struct TConcordFilenameEntryRecOld {
    TMVFilestatus status = fs_unknown;
    int32_t words_in_source_file = 0;
    QString full_filename;
};

struct TConcordFilenameEntryAdditionalRec {
    static constexpr int Size = 112;
    int32_t version = 0;
    bool IsUTF16 = false;
    bool spare1 = false;
    bool spare2 = false;
    bool spare3 = false;
    std::array<uint8_t, 8> KindOfFile{};  // kind flags of the text (first byte: the chosen text's)
    double TextualDateAndTime = 0;
    std::array<uint8_t, 88> spare{};

    void SaveTo(TBinaryWriter &w) const;
    void LoadFrom(TBinaryReader &r);
};

struct TConcordFilenameEntryRecPlus {
    TConcordFilenameEntryRecOld base;
    TConcordFilenameEntryAdditionalRec other_data;
};

// The folder of a full name (without its last delimiter) and its name; the
// delimiter is the last "/" or "\".
QString FolderOfFullFilename(const QString &full);
QString NameOfFullFilename(const QString &full);
// The folder with a delimiter at its end ("/" unless it ends in one of the
// two already; an empty folder stays empty).
QString WithTrailingPathDelimiter(const QString &folder);

class TConcordFilenameEntry : public TMVBaseListObject {
public:
    TConcordFilenameEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    // From a chosen text: its folder and name, fs_exists, words unknown
    // (-1), its version, Julian date and kind flags.
    static std::shared_ptr<TConcordFilenameEntry> Create(TMVBaseDataClass *AParent,
                                                         const TChosenFileDetailsFullRec &d);
    static std::shared_ptr<TConcordFilenameEntry> CreateCopy(TMVBaseDataClass *AParent,
                                                             const TConcordFilenameEntryRecPlus &e);

    void ClearData() override;
    float GetAValueAsSingle(int32_t rownum, int32_t ColNum) override;
    // Sets the full name, whatever the column.
    void SetAWordAsString(int32_t rownum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    // A row needs its 8 bytes and its name whole (and, from version 12, the
    // 112 bytes of details); false otherwise.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    TStoredWord ThisListsMainWord() override { return TStoredWord::Wide(fData.base.full_filename); }

    TConcordFilenameEntryRecPlus fData;
};

class TConcordFilenamelist : public TMVBaseList {
public:
    // Three-state: not checked, checked and none in place, at least one in place.
    static constexpr uint8_t FilesNotChecked = 0;
    static constexpr uint8_t NoFilesInPlace = 1;
    static constexpr uint8_t SomeFilesInPlace = 2;
    static constexpr TGridKind FilenameGridKind = ::FilenameGridKind;
    static constexpr int32_t LeastSavedVersion = 12;

    TConcordFilenamelist(TMVBaseListObjectClass TheEntriesClass, int32_t signature, bool in_unicode,
                         int32_t codepg, uint32_t anLCID, list_type AlistType);

    // fs_exists / fs_moved as a flag, for the base's interface.
    bool GetEntryFileStatus(int32_t n) override { return GetFileStatus(n) == fs_exists; }
    void SetEntryFileStatus(int32_t n, bool status) override { SetFileStatus(n, status ? fs_exists : fs_moved); }
    // fs_unknown outside the list; the setter ignores an index outside it.
    TMVFilestatus GetFileStatus(int32_t n) const;
    void SetFileStatus(int32_t n, TMVFilestatus status);

    // Replaces the first occurrence (without case) of search in each row's
    // folder (within_path_only) or name by replace; the number of rows
    // changed. An empty search changes nothing.
    int32_t DoAFilenameSearchAndReplace(const QString &search, const QString &replace,
                                        bool within_path_only) override;
    // A data cell shows the row's full name, marked missing when the file
    // does not exist.
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    int32_t Find_PosWord(const TStoredWord &w, bool case_sensitive, bool at_start, bool at_end, bool is_number,
                         int32_t from_row) override;
    // The base stream, then CheckFilesInPlace, then the settings store is
    // told the choice of texts changed; the base stream's result.
    bool ReadFromStream(QIODevice &Stream) override;
    bool SaveToStream(QIODevice &Stream) override;
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;

    // The 1-based number of the first row named exactly fname (case
    // matters); -1 when none.
    int32_t IndexOfAFilename(const QString &fname) const;
    void SetSortToFNameSort();
    // Row i's record; all zero outside the list.
    TConcordFilenameEntryRecPlus FilenameData(int32_t i) const;
    QString FullFilename(int32_t i) const { return FilenameData(i).base.full_filename; }
    // -1 outside the list; the setter ignores an index outside it.
    int32_t WordsInSourceFile(int32_t i) const;
    void SetWordsInSourceFile(int32_t i, int32_t n);
    // Marks each row's file in place or moved; every row in a folder found
    // missing is marked moved without looking again.
    void CheckFilesInPlace();
    TConcordFilenameEntry *Row(int32_t i) const;

    uint8_t fTextFilesStillInPlace = FilesNotChecked;

private:
    int32_t CompareFilename(TMVBaseListObject *Item, const TCompareKey &key);
};
