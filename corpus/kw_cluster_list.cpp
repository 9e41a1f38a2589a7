/*
 * Keeps a text's key-word clusters as rows of cluster text and frequency, streams each row, and
 * turns a cluster's gap notation into a search pattern. Sorting works in steps that must agree:
 * SetSort puts the chosen kind into fcurrentsort through the sort table, SetBase fills SortBase
 * from one row as that kind requires, and the comparison methods set other rows against that key.
 * Cell text and numbers are taken from the same rows, while columns beyond the frequency are
 * category columns answered by base-class helpers.
 */
#include "corpus/kw_cluster_list.h"

#include "corpus/kw_list_support.h"
#include "outside/base_headingsu.h"
#include "outside/binary_stream.h"
#include "outside/tokvault.h"
#include "outside/useful_classes.h"

#include <algorithm>
#include <cmath>

using namespace kwlists;

// ---------------------------------------------------------------------------
// The entry

TKWLinkClusterEntry::TKWLinkClusterEntry(TMVBaseDataClass *AParent, bool using_Unicode)
    : TMVBaseListObject(AParent, using_Unicode)
{
}

TKWLinkClusterEntry::TKWLinkClusterEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TKWLinkClusterRec &d)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
}

void TKWLinkClusterEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    data = TKWLinkClusterRec();
}

// Text exists only for the cluster column; another column gives an empty string, so the frequency
// has to be fetched through NumericalData.
QString TKWLinkClusterEntry::GetAWordAsString(int32_t, int32_t ColNum, bool)
{
    return ColNum == kwclustercol_cluster ? data.cluster : QString();
}

void TKWLinkClusterEntry::SetAWordAsString(int32_t, int32_t ColNum, const QString &Value, bool)
{
    if (ColNum == kwclustercol_cluster)
        data.cluster = Value;
}

bool TKWLinkClusterEntry::SaveToStream(QIODevice &Stream, bool)
{
    // An exception from the writer or the string helper is turned into false, so callers have one
    // kind of failure to handle.
    try {
        TBinaryWriter w(Stream);
        WriteAString(w, data.cluster);
        w.i32(data.freq);
        return w.ok();
    } catch (const std::exception &) {
        return false;
    }
}

bool TKWLinkClusterEntry::ReadFromStream(QIODevice &Stream, bool)
{
    try {
        // The record is reset first, so a row that is cut short cannot keep the frequency of an
        // earlier read. After a false result the cluster may already be filled in.
        data = TKWLinkClusterRec();
        TBinaryReader r(Stream);
        if (!ReadAString(r, data.cluster))
            return false;
        data.freq = r.i32();
        return r.ok();
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// The list

TKWClusterList::TKWClusterList(TMorvelinholder *patrao)
    : TMVBaseList(&EntryClassOf<TKWLinkClusterEntry>, 0, true, DocumentCodepage(patrao), DocumentLCID(patrao),
                  ListTypeOf(TListKind::KeyWordClusters), KWClusterGridKind)
{
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TKWClusterList::CompareClusterWithBase);
    // Needs the sort table only, not rows, so it can run on the empty list; a new list starts out
    // in frequency order.
    SetSort(kwcluster_freq);
}

// Clear runs here because overrides of this class are no longer reached once the base destructor
// has begun.
TKWClusterList::~TKWClusterList() { Clear(); }

// A row outside the list gives an empty record with frequency 0, so NumericalData can pass on a
// row number without checking it.
TKWLinkClusterRec TKWClusterList::ClusterData(int32_t ARow) const
{
    return ARow >= 0 && ARow < Count() ? ClusterEntry(ARow)->data : TKWLinkClusterRec();
}

// The distance counts steps from word to word, so the gap has one stop fewer: distance 3 gives two
// stops, "A [..] B". The max keeps the repeat count from going negative; distance 0 gives empty
// brackets.
QString TKWClusterList::ClusterFormattedByDistance(const QString &chunk1, const QString &chunk2, int32_t distance)
{
    if (distance == 1)
        return chunk1 + QLatin1Char(' ') + chunk2;
    return chunk1 + QStringLiteral(" [") + QString(std::max(distance - 1, 0), QLatin1Char('.')) + QStringLiteral("] ")
           + chunk2;
}

QString TKWClusterList::ClusterAsConcordanceSW(const QString &cluster)
{
    const qsizetype open = cluster.indexOf(QStringLiteral(" ["));
    const qsizetype close = cluster.indexOf(QStringLiteral("] "));
    if (open < 0 || close < 0)
        return cluster;
    QString result = cluster.left(open).trimmed();
    if (close > open) {
        // Each stop stands for one word passed over. In "A [..] B" the opening is found at 1 and
        // the closing at 5, so the 2 characters from position 3 are counted and two asterisks are
        // added.
        const qsizetype stops = cluster.mid(open + 2, close - open - 2).count(QLatin1Char('.'));
        for (qsizetype i = 0; i < stops; ++i)
            result += QStringLiteral(" * ");
    }
    result += cluster.mid(close + 2);
    // Neighbouring asterisks leave double spaces, as in "A *  * B". The replacement is repeated
    // because one pass over three spaces still leaves two.
    while (result.contains(QStringLiteral("  ")))
        result.replace(QStringLiteral("  "), QStringLiteral(" "));
    return result;
}

float TKWClusterList::NumericalData(int32_t ACol, int32_t ARow)
{
    // Category columns come after the standard ones, so the number of standard headers is
    // subtracted to get the index of the category.
    if (ACol > kwclustercol_freq)
        return float(GetParsedValue(ACol - OfficialStandardNOfHeaders(ListType()), ARow, ACol));
    switch (ACol & 0x7F) {
    case kwclustercol_N: return RowNumberValue(ARow);
    case kwclustercol_freq: return float(ClusterData(ARow).freq);
    default: return 1.0f;
    }
}

drawgrid_data_rec TKWClusterList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    FillEntryCell(d, ARow, Count(), {TPercentColourPart::Text, TPercentRounding::HalfToEven},
                  [&](drawgrid_data_rec &cell, int32_t kind) {
                      // Only the cluster and the category columns are given text here; the
                      // callback leaves the row number and frequency cells untouched.
                      if (kind == kwclustercol_cluster)
                          cell.Text = ClusterEntry(ARow)->data.cluster;
                      else if (kind > kwclustercol_freq)
                          cell.Text = GetACategoryString(ARow, kind);
                  });
    return d;
}

void TKWClusterList::EnsureAlphabeticalAscendingSort()
{
    SetMainSortAlphabetical(true);
    SetSort(kwcluster_cluster);
    // SetSort may leave the main level in either direction, so it is toggled until it ascends. The
    // test comes after SetSort because it must see the direction of the new sort.
    while (!SortLevelAscends(0))
        ToggleMainSortAscends();
}

namespace {

using TKWClusterSortKind = kwlists::TKWSortKind<TKWClusterList>;

// Ties each sort code to the comparison that reads the key SetBase prepares for it. A new kind
// needs a row here and, if it compares on widestring, a case in SetBase.
constexpr TKWClusterSortKind KWClusterSortKinds[] = {
    {kwcluster_cluster, &TKWClusterList::CompareClusterWithBase, true, false},
    {kwcluster_freq, &TKWClusterList::CompareFreqWithBase, false, true},
    {kwcluster_customsort, &TKWClusterList::CompareCustomSortWithBase, true, false},
    {kwcluster_category, &TMVBaseDataClass::CompareCategoryWithBase, false, false},
};

constexpr kwlists::TKWSortTable<TKWClusterList> KWClusterSorts{
    KWClusterSortKinds, {0, nullptr, true, false}, kwcluster_cluster, true, kwcluster_customsort};

}  // namespace

void TKWClusterList::CheckCustomSortLevels()
{
    // The base class settles the custom sort levels first; the word sort is then adjusted to the
    // result.
    TMVBaseList::CheckCustomSortLevels();
    kwlists::UseCustomSortForWords(*this, fcurrentsort, KWClusterSorts);
}

void TKWClusterList::SetSort(uint8_t to_) { kwlists::ApplySortKind(*this, fcurrentsort, KWClusterSorts, to_); }

// The word and the frequency are set whatever the sort, but widestring only for the custom and
// category sorts; the other comparisons must not read it, as it may be left from an earlier key.
// The stage is taken modulo 3 to stay inside fcurrentsort, so stage 3 uses level 0 again.
void TKWClusterList::SetBase(TMVBaseListObject *P, uint8_t SortStage)
{
    const TKWLinkClusterRec &d = dataOf(P);
    SortBase.word = TStoredWord::Wide(d.cluster);
    SortBase.number = d.freq;
    switch (fcurrentsort[SortStage % 3]) {
    case kwcluster_customsort:
        SortBase.widestring = NormalisedLineForCustomSort(d.cluster, CustomSortStringList, LCID(), SortBase.sort_mode);
        break;
    case kwcluster_category:
        SortBase.widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    default: break;
    }
}

int32_t TKWClusterList::CompareClusterWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    int32_t result = ComparePWidechar(LCID(), QStringView(dataOf(Item).cluster),
                                      QStringView(key.word.ToWideString(uint32_t(Codepage))), key.sort_mode);
    // While a typed word is being searched for in a descending list, the sign is turned round so
    // that the result follows the order of the rows.
    if (result != 0 && typed_search && !SortLevelAscends(0))
        result = -result;
    return result;
}

int32_t TKWClusterList::CompareFreqWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(dataOf(Item).freq, key);
}

int32_t TKWClusterList::CompareCustomSortWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    // The row gets the same normalisation, with the same string list and sort mode, as SetBase
    // gave the key; changing one side alone would make equal clusters compare as different.
    const QString line = NormalisedLineForCustomSort(dataOf(Item).cluster, CustomSortStringList, LCID(), key.sort_mode);
    // Without a custom comparison function the lines are compared by plain code units, with case
    // counting.
    if (!CustomCompareFunct)
        return QStringView(line).compare(QStringView(key.widestring));
    return CustomCompareFunct(QStringView(line), QStringView(key.widestring), key.sort_mode);
}
