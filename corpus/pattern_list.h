#pragma once
// The patterns of a concordance: for each of the eleven positions from five
// words left of the search word (code 45) to five right of it (code 55),
// the words found there by rank of frequency; row 1 holds the most frequent
// word of every position.
//
// Saved form of a row (little-endian): 11 x int32 frequencies (code 45
// first), the eleven words as length-prefixed texts (an absent word is
// count 0), then (from list version 11) int32 sw_number.

#include "core/General_Trees.h"
#include "core/work_base.h"
#include "outside/base_headingsu.h"

#include <QIODevice>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class T_WholeConcordHolder;

constexpr int PatternPositions = 11;
constexpr int32_t FirstPatternCode = 45;
constexpr int32_t LastPatternCode = 55;
constexpr int32_t FirstPatternVersionWithSWNumber = 11;
// The first column after the position columns.
constexpr int32_t FirstPatternComputedColumn = 12;

struct TPatternEntryRec {
    std::array<int32_t, PatternPositions> freqs{};
    std::array<QString, PatternPositions> ws;  // null: no word of this rank
    int32_t sw_number = 0;
};

class TPatternEntry : public TMVBaseListObject {
public:
    TPatternEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TPatternEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TPatternEntryRec &d);

    void ClearData() override;
    // ColNum counted from 0 for the first position column.
    QString GetAWordAsString(int32_t rownum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t rownum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    float GetAValueAsSingle(int32_t rownum, int32_t ColNum) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    // True only when every item of the list's version arrived whole.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;

    TPatternEntryRec data;
};

class TPatternsList : public TMVBaseList {
public:
    TPatternsList(TMVBaseListObjectClass TheEntriesClass, int32_t ASignature, bool in_unicode, int32_t codepg,
                  uint32_t anLCID, list_type AlistType = ListTypeOf(TListKind::Patterns),
                  uint8_t AbaseGridKind = PlainGridKind);

    // The position code a display column shows (1 to 11), by the reading
    // direction of the list's language; 0 for any other column.
    int32_t PositionCodeOfColumn(int32_t ACol) const;
    TPatternEntryRec PatternData(int32_t ARow) const;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    // The text of a position cell as the grid shows it.
    QString PositionCellText(int32_t ACol, int32_t ARow);
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    TWordFreqAndSourceRec GetNextCloudDatum() override;
    void Remove(int32_t index) override;

    bool GetDataForStatusbar = false;
};

struct TPatternTreeRec {
    QString w;
    int32_t freq = 0;
    bool is_seed = false;
};

class TPatternTreeRecHolder {
public:
    explicit TPatternTreeRecHolder(const TPatternTreeRec &d) : data(d) {}
    TPatternTreeRec data;
};

class TPatternTree : public TGeneral_Tree {
public:
    TPatternTree(uint8_t aSpan, T_WholeConcordHolder &APatrao);
    // The same with thresholds of its own (no document needed).
    TPatternTree(uint8_t aSpan, int32_t minimumLength, int32_t minimumFrequency, bool is_Unicode);
    ~TPatternTree() override;

    void SetCompare(bool is_Unicode) { using_Unicode = is_Unicode; }
    int32_t Compare(void *a, void *b);
    void AddWord(const QString &word);
    static int32_t WordLength(const QString &a) { return int32_t(a.size()); }

    bool IsASeed(void *data) override;
    void Do_Found_Match(anything_ptr item) override;
    void Do_Added_One(anything_ptr item) override;
    void Do_In_Order(anything_ptr item) override;
    void Do_Deleting(anything_ptr item) override;
    void Seed_Tree() override;

    uint8_t fspan = NodePosition;
    int32_t fMinimum_length = 0;
    int32_t fminimum_frequency = 0;
    bool using_Unicode = true;
    T_WholeConcordHolder *fpatrao = nullptr;
    std::vector<std::unique_ptr<TPatternTreeRecHolder>> fFreqList;

private:
    std::vector<std::unique_ptr<TPatternTreeRec>> nodes_;
    const TPatternTreeRec *pendingProbe_ = nullptr;
};
