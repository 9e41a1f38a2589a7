#pragma once
// The timeline of a concordance: for each search word, how its hits spread
// over periods of time, and an overall entry summing them, shown as row 0
// once there are two search words or more.
//
// Saved form of an entry (little-endian): int32 n (the periods), the first
// 109 record bytes (plot_base @0, period_range @1, word_count @17,
// hit_count @21, period_count @25, max_period_hits @29, max_period_words
// @33, hits_per_1000 @37, dispersion @41, 64 spare bytes), sw_string as a
// stored string, then n x (int32 hits, int32 words). The list stream is the
// saved list followed by the overall entry.

#include "core/work_base.h"
#include "outside/mdef.h"

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>

class T_WholeConcordHolder;

constexpr int TimelineSavedBytes = 109;

enum TTimelineSort : uint8_t {
    tls_searchword,
    tls_wordcount,
    tls_hits,
    tls_hitsper1000,
    tls_dispersion,
    tls_by_set,
};

enum TTimelineColumn : int32_t {
    TimelineRowNumberColumn = 0,
    TimelineSWColumn = 1,
    TimelineWordsColumn = 2,
    TimelineHitsColumn = 3,
    TimelinePer1000Column = 4,
    TimelineDispersionColumn = 5,
    TimelineGraphicColumn = 6,
    FirstTimelineExtraColumn = 7,
};

class TTimeLineEntry : public TMVBaseListObject {
public:
    TTimeLineEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TTimeLineEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TTimeLineDataRec &d);

    void ClearData() override;
    void Clear();
    float GetAValueAsSingle(int32_t rownum, int32_t ColNum) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    // True only when every part arrived whole; a period count that is
    // negative or more than the stream holds is refused before anything is
    // allocated.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;

    TTimeLineDataRec data;
};

class TTimelineList : public TMVBaseList {
public:
    TTimelineList(TMVBaseListObjectClass TheEntriesClass, T_WholeConcordHolder *patrao, int32_t signature,
                  bool in_unicode, int32_t codepg, uint32_t anLCID,
                  list_type ListType = ListTypeOf(TListKind::Timeline), uint8_t AbaseGridKind = TimelineGridKind);

    // The record of grid row ARow; a zero record outside the rows.
    TTimeLineDataRec TimeLineData(int32_t ARow) const;
    bool OverallRowShown() const { return Count() >= 2; }
    int32_t OverallCount() override;
    int32_t ConvertedForFrequency(int32_t i, uint8_t window_type) override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    void ComputeDispersion();
    void SetSort(TTimelineSort to_);
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;
    void EnsureAlphabeticalAscendingSort() override;
    bool ReadFromStream(QIODevice &Stream) override;
    bool SaveToStream(QIODevice &Stream) override;
    // The entries and the overall row change to Unicode together.
    void ConvertToUnicode() override;

    int32_t CompareLevel0(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareSearchWord(TMVBaseListObject *Item, const TCompareKey &key);

    std::unique_ptr<TTimeLineEntry> OverallTimeLineEntry;
    T_WholeConcordHolder *fpatrao = nullptr;
    TTimelineSort fcurrentsort = tls_searchword;
};
