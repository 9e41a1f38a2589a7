#pragma once
// The links between the key words of one text: one row per key word with
// the key words that occur near it (as indexes into the plot list, strongest
// first) and how often each pair was seen together.
//
// Saved form of a row (little-endian):
//   int32     minus the absolute value of hits (the sign says that
//             strengths follow)
//   the word  int32 count, then the units
//   int32     n, the number of links
//   n int32   the linked plot-list indexes            when n > 0
//   n int32   the strengths                            when n > 0 and the
//                                                      first value is negative
// A row of 0 hits is stored as 0 and so carries no strengths.

#include "core/work_base.h"
#include "outside/mdef.h"

#include <QIODevice>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

class TMorvelinholder;
class TKWPlotList;

struct TKWLink_entry_rec {
    int32_t hits = 0;
    QString w;
    QList<int32_t> integer_links;
    QList<int32_t> integer_strengths;
};

enum keyword_link_sort_system : uint8_t {
    kwlink_KW = 0,
    kwlink_hits = 1,
    kwlink_nLinks = 2,
    kwlink_first_word = 3,
    kwlink_customsort = 4,
    kwlink_category = 5,
};
using TKeyWordLinkSortArray = std::array<uint8_t, 3>;

enum TKWLinkColumn : int32_t {
    kwlinkcol_N = 0,
    kwlinkcol_word = 1,
    kwlinkcol_links = 2,
    kwlinkcol_hits = 3,
    kwlinkcol_linked_words = 4,
};

class TKWLinkEntry : public TMVBaseListObject {
public:
    TKWLinkEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    TKWLinkEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TKWLink_entry_rec &d);

    void ClearData() override;
    void ConvertToUnicode(uint32_t cp) override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode) override;
    // False unless every count and array the row announces was read whole.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    TStoredWord ThisListsMainWord() override { return TStoredWord::Wide(data.w); }
    int32_t WordLength(bool) override { return int32_t(data.w.size()); }

    TKWLink_entry_rec data;
};

class TKWLinkList : public TMVBaseList {
public:
    TKWLinkList(TMorvelinholder *patrao, TKWPlotList *aPlots);
    ~TKWLinkList() override;

    void CheckCustomSortLevels() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    void SetBase(TMVBaseListObject *P, uint8_t SortStage) override;

    TKWLinkEntry *LinkEntry(int32_t i) const { return static_cast<TKWLinkEntry *>(GetEntry(i)); }
    TKWLink_entry_rec LinkData(int32_t ARow) const;
    // The words of the linked plot entries, last link first, joined by ",";
    // a link past the plot list adds nothing but its separator.
    QString LinkedWords(const TKWLink_entry_rec &d) const;
    void SetSort(uint8_t to_);
    uint8_t PrincipalSort() const { return fcurrentsort[0]; }

    int32_t CompareWordWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareHitsWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareNLinksWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareFirstWordWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareCustomSortWithBase(TMVBaseListObject *Item, const TCompareKey &key);

    TMorvelinholder *fpatrao = nullptr;
    TKWPlotList *fPlots = nullptr;
    TKeyWordLinkSortArray fcurrentsort{};
    bool links_limit_reached = false;

private:
    QString firstLinkedWord(const TKWLink_entry_rec &d) const;
    static const TKWLink_entry_rec &dataOf(TMVBaseListObject *Item) { return static_cast<TKWLinkEntry *>(Item)->data; }
};
