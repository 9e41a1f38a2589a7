#pragma once
// The dispersion plot of a concordance: one row per text and search word
// with its counts, its dispersion and the positions of its hits, and an
// overall row merging them when the plot covers several texts or several
// search words.
//
// Saved form of a row (little-endian):
//   52 bytes  dispersion_value (float) @0, divisions @4, hits @8,
//             words_in_file @12, plot_file_number @16,
//             plot_search_word_number @20, 24 spare bytes, IsOverallEntry
//             @48, 3 spare bytes
//   plot_filename, plot_sw_string   stored strings
//   the hit list's plot block (general_plotListUnit.h)
// Rows of lists below version 15 begin with three int32 values instead;
// below 21 they have no plot_sw_string; below 12 the name is a short
// string. The list stream is the saved list (version 22 or more), the
// overall row, then the 60 plot-settings bytes.

#include "corpus/conc_plotting_list.h"
#include "outside/mdef.h"

#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class T_WholeConcordHolder;

constexpr int32_t FirstPlotVersionWithRecord = 15;
constexpr int32_t FirstPlotVersionWithOverallEntry = 16;
constexpr int32_t FirstPlotVersionWithSWString = 21;
constexpr int32_t FirstPlotVersionWithSettings = 22;
constexpr int32_t FirstPlotVersionWithStoredString = 12;
constexpr int32_t OldPlotDivisions = 8;

struct TVersion21PlotEntryRec {
    static constexpr int SavedSize = 52;
    float dispersion_value = 0;
    int32_t divisions = 0;
    int32_t hits = 0;
    int32_t words_in_file = 0;
    int32_t plot_file_number = 0;
    int32_t plot_search_word_number = 0;
    std::array<uint8_t, 24> spare{};
    uint8_t IsOverallEntry = 0;
    std::array<uint8_t, 3> spareB{};
    QString plot_filename;
    QString plot_sw_string;
    // Shared by copies of the record; the entry holding it owns it.
    std::shared_ptr<TGeneralPlotDataList> general_PlotEntryList;

    // The 52-byte head; each is false when the stream failed or the fields
    // took other than SavedSize bytes.
    bool SaveHead(TBinaryWriter &w) const;
    bool LoadHead(TBinaryReader &r);
};

enum TDispersionSort : uint8_t {
    disp_by_filename,
    disp_by_words_in_file,
    disp_by_hits,
    disp_by_dispersion,
    disp_by_per_1000,
    disp_by_first_plot_entry,
    disp_by_last_plot_entry,
    disp_by_set,
};

enum TPlotColumn : int32_t {
    PlotRowNumberColumn = 0,
    PlotFilenameColumn = 1,
    PlotWordsColumn = 2,
    PlotHitsColumn = 3,
    PlotPer1000Column = 4,
    PlotDispersionColumn = 5,
    PlotGraphicColumn = 6,
    FirstPlotExtraColumn = 7,
};

class TConcordancePlotEntry : public TMVBaseListObject {
public:
    TConcordancePlotEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TConcordancePlotEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TVersion21PlotEntryRec &d,
                          bool IsOverall);

    void ClearData() override;
    void Clear();
    float GetAValueAsSingle(int32_t rownum, int32_t ColNum) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;

    TVersion21PlotEntryRec data;
};

class TConcPlotList : public TMVPlottingList {
public:
    TConcPlotList(TMVBaseListObjectClass TheEntriesClass, T_WholeConcordHolder *patrao, int32_t signature,
                  bool in_unicode, int32_t codepg, uint32_t anLCID,
                  list_type ListType = ListTypeOf(TListKind::ConcordancePlot),
                  uint8_t AbaseGridKind = PlottingGridKind);

    // The record shown in grid row ARow; a zero record outside the rows.
    TVersion21PlotEntryRec CPlotDatum(int32_t ARow) const;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    int32_t OverallCount() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    QString FilenameWithSW(const TVersion21PlotEntryRec &d) const;
    QString FullFilenameFromPlot(const TVersion21PlotEntryRec &d) const;
    TGeneralPlotDataList *PlotListOfRow(int32_t gridrow) override;
    void Remove(int32_t index) override;
    void SetSort(TDispersionSort to_);
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;
    void EnsureAlphabeticalAscendingSort() override;
    bool ReadFromStream(QIODevice &Stream) override;
    bool SaveToStream(QIODevice &Stream) override;
    // The entries and the overall row change to Unicode together.
    void ConvertToUnicode() override;
    // Rebuilds the overall row and the word totals from the entries.
    void ComputeOverall();

    int32_t CompareWithSortBase(TMVBaseListObject *Item, const TCompareKey &key);

    std::unique_ptr<TConcordancePlotEntry> OverallPlotEntry;
    T_WholeConcordHolder *fdocument = nullptr;
    TDispersionSort fcurrentsort = disp_by_filename;
    int32_t words_in_all_relevant_files = 0;
    int32_t words_in_largest_file = 0;

private:
    struct TKeyValue {
        float f = 0;
        int32_t i = 0;
        QString s;
    };
    TKeyValue KeyValue(const TConcordancePlotEntry &e);
};

// Hits per 1,000 words, -1 for a row without words.
float PlotHitsPer1000(const TVersion21PlotEntryRec &d);
