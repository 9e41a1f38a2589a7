#pragma once
// The clusters of linked key words of one text, each with how often it was
// seen. A cluster is written as the earlier word, a gap and the later word:
// one space for neighbours, otherwise " [" with a full stop for each word
// between them and "] " (three words apart: "A [..] B").
//
// Saved form of a row: the cluster as a stored string (int32 count of
// UTF-16 units, then the units), then int32 freq.

#include "core/work_base.h"
#include "outside/mdef.h"

#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>

class TMorvelinholder;

struct TKWLinkClusterRec {
    QString cluster;
    int32_t freq = 0;
};

enum keyword_cluster_sort_system : uint8_t {
    kwcluster_cluster = 0,
    kwcluster_freq = 1,
    kwcluster_customsort = 2,
    kwcluster_category = 3,
};
using TKeyWordClusterSortArray = std::array<uint8_t, 3>;

enum TKWClusterColumn : int32_t {
    kwclustercol_N = 0,
    kwclustercol_cluster = 1,
    kwclustercol_freq = 2,
};

class TKWLinkClusterEntry : public TMVBaseListObject {
public:
    TKWLinkClusterEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TKWLinkClusterEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TKWLinkClusterRec &d);

    void ClearData() override;
    QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    // False when the cluster or its frequency is cut short.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    TStoredWord ThisListsMainWord() override { return TStoredWord::Wide(data.cluster); }
    int32_t WordLength(bool) override { return int32_t(data.cluster.size()); }

    TKWLinkClusterRec data;
};

class TKWClusterList : public TMVBaseList {
public:
    explicit TKWClusterList(TMorvelinholder *patrao);
    ~TKWClusterList() override;

    void CheckCustomSortLevels() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    void EnsureAlphabeticalAscendingSort() override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;

    TKWLinkClusterEntry *ClusterEntry(int32_t i) const { return static_cast<TKWLinkClusterEntry *>(GetEntry(i)); }
    TKWLinkClusterRec ClusterData(int32_t ARow) const;
    void SetSort(uint8_t to_);
    uint8_t PrincipalSort() const { return fcurrentsort[0]; }

    static QString ClusterFormattedByDistance(const QString &chunk1, const QString &chunk2, int32_t distance);
    // "A [..] B" becomes "A * * B"; a cluster without a gap stays as it is.
    static QString ClusterAsConcordanceSW(const QString &cluster);

    int32_t CompareClusterWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareFreqWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareCustomSortWithBase(TMVBaseListObject *Item, const TCompareKey &key);

    TKeyWordClusterSortArray fcurrentsort{};

private:
    static const TKWLinkClusterRec &dataOf(TMVBaseListObject *Item)
    {
        return static_cast<TKWLinkClusterEntry *>(Item)->data;
    }
};
