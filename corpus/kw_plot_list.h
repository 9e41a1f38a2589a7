#pragma once
// The dispersion plots of the key words of one text: one row per key word
// with its key-ness, the dispersion of its hits, the number of links it
// takes part in and its hit positions, and an optional overall row.
//
// Saved form of a row (little-endian):
//   60 bytes  keyness (float) @0, dispersion (float) @4, divisions @8,
//             links @12, words_in_file @16, hits @20, IsOverallEntry @24,
//             spareB2 @25, spareB3 @26, spareB4 @27, 32 spare bytes @28
//   the word  int32 count, then the units (UTF-16, or 8-bit text in an
//             8-bit list)
//   the hit positions by the plot block of general_plotListUnit.h
// Lists below version 15 store 20 bytes (keyness, dispersion, links,
// words_in_file, hits) in place of the 60, with 8 divisions.
// The list stream is the saved list (version 17 or more), the overall row
// (from version 16), then the 60 plot-settings bytes (from version 17).

#include "corpus/conc_plotting_list.h"
#include "outside/mdef.h"

#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class TMorvelinholder;

constexpr int32_t KWPlotFirstRecordVersion = 15;
constexpr int32_t KWPlotFirstOverallVersion = 16;
constexpr int32_t KWPlotFirstSettingsVersion = 17;
constexpr int32_t KWPlotOldDivisions = 8;

struct TKWPlot_entry_rec {
    static constexpr int StoredSize = 60;
    static constexpr int OldStoredSize = 20;

    float keyness = 0;
    float dispersion = 0;
    int32_t divisions = 0;
    int32_t links = 0;
    int32_t words_in_file = 0;
    int32_t hits = 0;
    uint8_t IsOverallEntry = 0;
    uint8_t spareB2 = 0;
    uint8_t spareB3 = 0;
    uint8_t spareB4 = 0;
    std::array<uint8_t, 32> spare{};
    QString w;
    // Shared by copies of the record; the entry holding it owns it.
    std::shared_ptr<TGeneralPlotDataList> plot_positions;

    void SaveFixed(TBinaryWriter &w) const;
    void LoadFixed(TBinaryReader &r);
    void LoadOldFixed(TBinaryReader &r);
};

enum keyword_plot_sort_system : uint8_t {
    by_KW = 0,
    by_KWdispersion = 1,
    by_KWKeyness = 2,
    by_links = 3,
    by_hits = 4,
    by_firstplotposition = 5,
    by_category = 6,
};
using TKeyWordPlotSortArray = std::array<uint8_t, 3>;

enum TKWPlotColumn : int32_t {
    kwplot_N = 0,
    kwplot_word = 1,
    kwplot_dispersion = 2,
    kwplot_keyness = 3,
    kwplot_links = 4,
    kwplot_hits = 5,
    kwplot_plot = 6,
};

class TKWPlotList;

class TKWPlotEntry : public TMVBaseListObject {
public:
    TKWPlotEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TKWPlotEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TKWPlot_entry_rec &d, bool IsOverall);

    void ClearData() override;
    void ConvertToUnicode(uint32_t cp) override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    // False unless the fixed part, the word and the hit positions were all
    // read whole.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    TStoredWord ThisListsMainWord() override { return TStoredWord::Wide(data.w); }
    int32_t WordLength(bool) override { return int32_t(data.w.size()); }

    QString ThisListsMainWordAsString() const { return data.w; }

    TKWPlot_entry_rec data;
};

class TKWPlotList : public TMVPlottingList {
public:
    explicit TKWPlotList(TMorvelinholder *patrao);
    ~TKWPlotList() override;

    using TMVBaseList::Find_Word;
    using TMVBaseList::MergeWith;

    TWordFreqAndSourceRec GetNextCloudDatum() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    void EnsureAlphabeticalAscendingSort() override;
    int32_t Find_Word(const TStoredWord &w) override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    bool ReadFromStream(QIODevice &Stream) override;
    bool SaveToStream(QIODevice &Stream) override;
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;
    TGeneralPlotDataList *PlotListOfRow(int32_t gridrow) override;
    // The overall row counts as a row while it is shown.
    int32_t OverallCount() override;
    // Appends Another's rows in their order, with no re-sorting of either
    // list: link rows name plot rows by their index.
    bool MergeWith(TMVBaseList &Another) override;

    TKWPlotEntry *PlotEntry(int32_t i) const { return static_cast<TKWPlotEntry *>(GetEntry(i)); }
    // The record of display row ARow; a zero record outside the rows.
    TKWPlot_entry_rec PlotData(int32_t ARow) const;
    // The word of entry i; empty when there is no entry i.
    QString PlotWord(int32_t i) const;
    void SetSort(uint8_t to_);
    uint8_t PrincipalSort() const { return fcurrentsort[0]; }
    bool ShowingOverallLine() const { return overall_row_wanted; }

    int32_t CompareWordWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareDispersionWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareKeynessWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareLinksWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareHitsWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareFirstPlotWithBase(TMVBaseListObject *Item, const TCompareKey &key);

    std::unique_ptr<TKWPlotEntry> OverallPlotEntry;
    TKeyWordPlotSortArray fcurrentsort{};
    bool sw_limit_reached = false;
    int32_t words_in_file = 0;

private:
    static const TKWPlot_entry_rec &dataOf(TMVBaseListObject *Item) { return static_cast<TKWPlotEntry *>(Item)->data; }
};

// The first plotted position of a row, 0 without positions.
int32_t FirstPlottedPosition(const TKWPlot_entry_rec &d);
