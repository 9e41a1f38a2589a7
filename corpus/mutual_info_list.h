#pragma once
// The association list: word pairs found near one another in an index, each
// with its counts and six association scores (TMutualInfoList,
// TMutualInfoEntry; list type 28).
//
// List stream (little-endian), inside the word-list document:
//   int32      magic 0xABCDFEDC (bytes DC FE CD AB)
//   string     base name of the source index (WriteAString)
//   ...        the saved-list stream of the list base, each entry as
//              56 bytes (n_files, f1, f2, joint, commonest_gap_size, three
//              spare Singles, six scores), word 1 and word 2 as
//              length-prefixed strings (UTF-16 or 8-bit by the list's mode),
//              then w1 and w2 as int32.
// Two older starts are read too: a short-string name (its third byte ":" or
// "\" and fourth "\"), and a name without the magic (third and fourth byte
// 0). Entries of lists before version 3 hold 32 fixed bytes and keep their
// MI, Z and log-likelihood in the spare Singles; lists before version 14
// store no type numbers.

#include "core/work_base.h"
#include "corpus/index_handler.h"
#include "corpus/index_view.h"
#include "outside/binary_stream.h"
#include "outside/mdef.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>


inline constexpr uint32_t MutualInfoListMagic = 0xABCDFEDC;
// Lists are saved at least at this version.
inline constexpr int32_t MutualInfoListVersion = 15;
// Entries of lists from this version on store all 56 fixed bytes.
inline constexpr int32_t MutualInfoFullEntryVersion = 3;
// Entries of lists from this version on store w1 and w2.
inline constexpr int32_t MutualInfoTypeNumbersVersion = 14;
inline constexpr int MutualInfoEntryBytes = 56;
inline constexpr int MutualInfoOldEntryBytes = 32;

// The positions of the six scores.
enum TMutualInfoScore : int {
    mis_dice = 0,
    mis_specific_MI = 1,
    mis_MI3 = 2,
    mis_Z = 3,
    mis_log_likelihood = 4,
    mis_T = 5,
};
inline constexpr int MutualInfoScoreCount = 6;

// One pair; w1 and w2 sit at offsets 56 and 60 of the stored record, after
// the 56 bytes an entry stream writes first.
struct TMutualInfo_rec {
    int32_t n_files = 0;
    int32_t f1 = 0;
    int32_t f2 = 0;
    int32_t joint = 0;
    int32_t commonest_gap_size = 0;
    float spareMI = 0;
    float spareZ = 0;
    float spareLL = 0;
    std::array<float, MutualInfoScoreCount> scores{};
    uint32_t w1 = 0;
    uint32_t w2 = 0;
    QString p1;
    QString p2;

    // The first `bytes` bytes of the stored record (32, 56 or 64).
    bool SaveTo(TBinaryWriter &w, int bytes) const;
    // Reads the first `bytes` bytes; the fields after them keep their
    // values. A short stream fails the reader.
    bool LoadFrom(TBinaryReader &r, int bytes);
};

enum TMISort_system : uint8_t {
    MI_by_word1,
    MI_by_freq1,
    MI_by_word2,
    MI_by_freq2,
    MI_by_n_files,
    MI_by_gap,
    MI_by_joint,
    MI_by_MI_score,
    MI_by_Z_score,
    MI_by_MI3_score,
    MI_by_LogL_score,
    MI_by_T_score,
    MI_by_Dice,
    MI_by_category,
};

// The grid columns of the list; 15 and above are computed columns.
enum TMutualInfoColumn : int32_t {
    micol_N = 0,
    micol_word1 = 1,
    micol_f1 = 2,
    micol_word2 = 3,
    micol_f2 = 4,
    micol_n_files = 5,
    micol_gap = 6,
    micol_joint = 7,
    micol_MI = 8,
    micol_Z = 9,
    micol_MI3 = 10,
    micol_LogL = 11,
    micol_T = 12,
    micol_Dice = 13,
    micol_category = 14,
};
inline constexpr int32_t MutualInfoStandardColumns = 15;

class TMutualInfoList;

class TMutualInfoEntry : public TMVBaseListObject {
public:
    TMutualInfoEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TMutualInfoEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TMutualInfo_rec &d);

    void ClearData() override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    int32_t GetFreq() override { return data.joint; }
    int32_t GetNTexts() override { return data.n_files; }
    // Column 1 word 1, column 3 word 2, column 14 the category.
    QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    // Column value 1 replaces word 1, 2 word 2, 11 sets the category.
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    TStoredWord ThisListsMainWord() override { return NewStoredWord(data.p1); }
    int32_t WordFrequency() override { return data.joint; }
    // True only when every part was written whole.
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    // The fixed part by the list's version (32 or 56 bytes), both words and,
    // from version 14, w1 and w2; true only when all of it was read.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;

    TMutualInfo_rec data;

private:
    TMutualInfoList *list() const;
};

class TMutualInfoList : public TMVBaseList, public TIndexAssociationList {
public:
    // The words of the list are ordered as the index of anIndex orders them
    // (case-blind without a view).
    TMutualInfoList(std::unique_ptr<const TIndexView> anIndex, TMVBaseListObjectClass TheEntriesClass,
                    const QString &aSourceIndexFilename, const TMutual_info_settings32 &aSettings, int32_t aCodepage,
                    uint32_t anLCID, int32_t signature, list_type ListType = ListTypeOf(TListKind::MutualInformation));
    ~TMutualInfoList() override;

    using TMVBaseList::Find_Word;

    // Clears the entries; the grid headings stay.
    void ClearEntries() { ClearButNotGridHeadings(); }
    void SetUnicode(bool Value) override { TMVBaseDataClass::SetUnicode(Value); }
    void Remove(int32_t index) override { TMVBaseList::Remove(index); }
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    bool SaveToStream(QIODevice &Stream) override;
    // False, with the list's entries as far as they were read, for a stream
    // that breaks off; "MutualInfoList.readfromstream" is raised for a start
    // that is none of the three layouts.
    bool ReadFromStream(QIODevice &Stream) override;

    TMutualInfoEntry *MIEntry(int32_t index) const { return static_cast<TMutualInfoEntry *>(GetEntry(index)); }
    TMutualInfo_rec MIData(int32_t index) const { return MIEntry(index)->data; }
    // The sort a grid column selects: only its low 7 bits count, and any
    // value past the category gives word 1.
    static TMISort_system IntegerToSort(int32_t index);
    // Installs the comparison of each sort level from its column.
    void SetThreeSorts();
    void SetCompareFunct(TMISort_system aSort);
    void CompleteResort(uint32_t newLCID, int32_t ACol, int32_t start, int32_t finish, bool with_undo);

    int32_t CompareWord1WithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareWord2WithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareIntWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareScoreWithBase(TMVBaseListObject *Item, const TCompareKey &key);

    std::unique_ptr<const TIndexView> TheIndex;
    QString fSourceIndexFilename;
    TMutual_info_settings32 fSettings;
    std::array<TMISort_system, 3> fsort_system{};
    bool incompatible_with_reference_index = false;

private:
    int32_t compareWords(const QString &a, const QString &b) const;
    // The integer or score a sort compares.
    static int32_t intKey(const TMutualInfo_rec &d, TMISort_system sort);
    static float scoreKey(const TMutualInfo_rec &d, TMISort_system sort);
    TMISort_system fBaseSort[3]{};
};
