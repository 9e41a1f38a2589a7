#pragma once
// The clusters of a concordance: word sequences repeated in its lines, one
// row per cluster with its frequency, its length in words and a related
// line.
//
// Saved form of a row (little-endian): int32 frequency, the cluster text as
// a length-prefixed text (UTF-16 or 8-bit), then (from list version 11)
// int32 cluster_length and related_line as a stored string. Lists are
// saved as version 11 or later.

#include "core/General_Trees.h"
#include "core/huge_page_blocks.h"
#include "core/work_base.h"

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class T_WholeConcordHolder;

constexpr int32_t FirstClusterVersionWithLength = 11;

enum TClusterSort : uint8_t {
    cs_by_cluster,
    cs_cluster_set,
    cs_by_frequency,
    cs_by_cluster_length,
    cs_by_related_lines,
    cs_customsort,
};

enum TClusterColumn : int32_t {
    ClusterRowNumberColumn = 0,
    ClusterTextColumn = 1,
    ClusterFrequencyColumn = 2,
    ClusterSetColumn = 3,
    ClusterLengthColumn = 4,
    ClusterRelatedLineColumn = 5,
    FirstClusterExtraColumn = 6,
};

struct TClusterEntryRec {
    int32_t frequency = 0;
    int32_t cluster_length = 0;
    QString line;
    QString related_line;
};

class TConcordanceClusterEntry : public TMVBaseListObject {
public:
    TConcordanceClusterEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TConcordanceClusterEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TClusterEntryRec &d);
    TConcordanceClusterEntry(TMVBaseDataClass *AParent, bool using_Unicode, TClusterEntryRec &&d);

    void ClearData() override;
    float GetAValueAsSingle(int32_t rownum, int32_t ColNum) override;
    QString GetAWordAsString(int32_t ARowNum, int32_t AColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t ARowNum, int32_t AColNum, const QString &Value, bool use_Unicode) override;
    // True only when every item of the list's version moved whole.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    TStoredWord ThisListsMainWord() override { return NewStoredWord(data.line); }
    int32_t GetFreq() override { return data.frequency; }

    TClusterEntryRec data;
};

class TConcordanceClusterList : public TMVBaseList {
public:
    TConcordanceClusterList(TMVBaseListObjectClass TheEntriesClass, int32_t signature, bool in_unicode,
                            int32_t codepg, uint32_t anLCID, list_type AlistType = ListTypeOf(TListKind::Clusters),
                            uint8_t AbaseGridKind = PlainGridKind);

    void CheckCustomSortLevels() override;
    TWordFreqAndSourceRec GetNextCloudDatum() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    int32_t Find_PosWord(const TStoredWord &w, bool case_sensitive, bool at_start, bool at_end, bool is_number,
                         int32_t from_row) override;
    int32_t Find_Word(const TStoredWord &w) override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    void Remove(int32_t index) override;
    // Saves as version 11 at least.
    bool SaveToStream(QIODevice &Stream) override;
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;

    TClusterEntryRec ClusterData(int32_t ARow) const;
    void SetSort(TClusterSort to_);
    TClusterSort CurrentSort() const { return fcurrentsort; }
    // cluster_length := 1 + the spaces inside each trimmed cluster text.
    void SetClusterLengths();

    int32_t CompareClusterText(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareFrequency(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareLength(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareRelatedLine(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareCategory(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareCustom(TMVBaseListObject *Item, const TCompareKey &key);

    TClusterSort fcurrentsort = cs_by_cluster;

private:
    int32_t compareTexts(const QString &a, const QString &b) const;
    QString fBaseLine;
};

struct TConcordanceClusterTreeRec {
    TClusterEntryRec data;
    bool is_seed = false;
};

class TConcordanceClusterTreeRecHolder {
public:
    explicit TConcordanceClusterTreeRecHolder(const TClusterEntryRec &d) : data(d) {}
    TClusterEntryRec data;
};

class TConcordanceClusterTree : public TGeneral_Tree {
public:
    // The minimum frequency is the document's minimum cluster frequency.
    explicit TConcordanceClusterTree(T_WholeConcordHolder &APatrao);
    TConcordanceClusterTree(int32_t minimumFrequency, bool is_Unicode);
    ~TConcordanceClusterTree() override;

    void SetCompare(bool is_Unicode) { using_Unicode = is_Unicode; }
    int32_t Compare(void *a, void *b);
    void AddCluster(const QString &text, int32_t length, const QString &related_line = QString());
    // A cluster counted beforehand, added as one: its frequency counts in
    // full, also toward an equal text already held.
    void AddCountedCluster(const TClusterEntryRec &d);
    // count clusters counted beforehand, in the tree's order, each added as
    // AddCountedCluster would, in one pass; fill(k, d) gives the k-th. No
    // two texts of the run are equal.
    void AddCountedRun(size_t count, const std::function<void(size_t, TClusterEntryRec &)> &fill);
    // The records of the clusters the in-order walk would keep in
    // fFreqList, in the tree's order, left in the tree for the caller to
    // move from; max_found as after Traverse().
    std::vector<TClusterEntryRec *> KeptRecordsInOrder();

    bool IsASeed(void *data) override;
    void Do_Found_Match(anything_ptr item) override;
    void Do_Added_One(anything_ptr item) override;
    void Do_In_Order(anything_ptr item) override;
    void Do_Deleting(anything_ptr item) override;
    void Seed_Tree() override;

    int32_t max_found = 0;
    int32_t fminimum_frequency = 0;
    bool using_Unicode = true;
    T_WholeConcordHolder *fpatrao = nullptr;
    std::vector<std::unique_ptr<TConcordanceClusterTreeRecHolder>> fFreqList;

private:
    // Whether the in-order walk keeps the node; counts it toward max_found.
    bool KeptInOrder(const TConcordanceClusterTreeRec *node);

    // A deque: a node's record stays where it is as more are added.
    std::deque<TConcordanceClusterTreeRec> nodes_;
    // The records of one counted run, made in one block in place, each
    // once, with its data.
    class TRecordRun {
    public:
        explicit TRecordRun(size_t count);
        ~TRecordRun();
        TRecordRun(const TRecordRun &) = delete;
        TRecordRun &operator=(const TRecordRun &) = delete;
        // Makes the next record; the records are made in order.
        TConcordanceClusterTreeRec *Emplace(TClusterEntryRec &&d);

    private:
        THugePageBlock room_;
        TConcordanceClusterTreeRec *records_;
        size_t made_ = 0;
    };
    std::vector<std::unique_ptr<TRecordRun>> runs_;
    const TConcordanceClusterTreeRec *pendingProbe_ = nullptr;
};
