/*
 * Keeps, for each key word, the words linked to it, as indexes into the plot list with a strength
 * beside each, and streams, shows and sorts these rows. Linked words are not stored as text: they
 * are looked up in fPlots when a cell is drawn or the first-word sort needs them, so the plot list
 * must outlive this list's use and its indexes must still match. For sorting, SetSort chooses the
 * kind, SetBase builds the key for it from one row, and the matching comparison sets other rows
 * against that key.
 */
#include "corpus/kw_link_list.h"

#include "corpus/kw_list_support.h"
#include "corpus/kw_plot_list.h"
#include "outside/base_headingsu.h"
#include "outside/binary_stream.h"
#include "outside/myfilestreamu.h"
#include "outside/tokvault.h"

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace kwlists;

namespace {

// The stored hit count: negative (at most -1 for any count above 0) to say
// that strengths follow, 0 for a row without hits.
int32_t storedHits(int32_t hits)
{
    // The smallest int32 has no positive counterpart, so std::abs on it would overflow; it is
    // already negative and can be stored as it is. Other counts lose their sign first: both 5 and
    // -5 are stored as -5.
    if (hits == std::numeric_limits<int32_t>::min())
        return hits;
    return -std::abs(hits);
}

int32_t hitsRead(int32_t stored)
{
    // The one value that cannot be negated is read as the largest int32, so that count does not
    // come back unchanged from a save; -5 comes back as 5.
    if (stored == std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::max();
    return std::abs(stored);
}

}  // namespace

// ---------------------------------------------------------------------------
// The entry

TKWLinkEntry::TKWLinkEntry(TMVBaseDataClass *AParent, bool using_Unicode) : TMVBaseListObject(AParent, using_Unicode)
{
}

TKWLinkEntry::TKWLinkEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TKWLink_entry_rec &d)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
}

void TKWLinkEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    data = TKWLink_entry_rec();
}

// Nothing to convert: the word is held as a QString, which is UTF-16 already.
void TKWLinkEntry::ConvertToUnicode(uint32_t) {}

// The entry leaves the value to its list, which takes the column before the row, the reverse of
// the order here. An entry without a parent gives 0.
float TKWLinkEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum)
{
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0.0f;
}

QString TKWLinkEntry::GetAWordAsString(int32_t, int32_t ColNum, bool)
{
    return ColNum == kwlinkcol_word ? data.w : QString();
}

void TKWLinkEntry::SetAWordAsString(int32_t, int32_t ColNum, const QString &Value, bool)
{
    if (ColNum == kwlinkcol_word)
        data.w = Value;
}

bool TKWLinkEntry::SaveToStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        TBinaryWriter w(Stream);
        const int32_t stored = storedHits(data.hits);
        w.i32(stored);
        // The writer is checked before the word is handed to a separate helper, so a failed count
        // is not followed by more data.
        if (!w.ok() || !WriteUnknownLengthPointer(w, data.w, use_Unicode))
            return false;
        const int32_t n = int32_t(data.integer_links.size());
        w.i32(n);
        for (int32_t link : data.integer_links)
            w.i32(link);
        // The reader takes strengths only after a negative count.
        if (stored < 0)
            for (int32_t i = 0; i < n; ++i)
                w.i32(i < data.integer_strengths.size() ? data.integer_strengths[i] : 0);
        return w.ok();
    } catch (const std::exception &) {
        return false;
    }
}

bool TKWLinkEntry::ReadFromStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        // The row is emptied before reading, so a failed read does not leave links of an earlier
        // row behind.
        data = TKWLink_entry_rec();
        TBinaryReader r(Stream);
        const int32_t stored = r.i32();
        if (!r.ok() || !ReadUnknownLengthPointer(r, use_Unicode, data.w))
            return false;
        const int32_t n = r.i32();
        // The sign of the count alone tells whether strengths follow. A row saved with 0 hits has
        // none in the stream, and its strengths come back as zeros.
        const bool withStrengths = stored < 0;
        // The bytes needed are checked before the lists are sized, so a damaged count cannot ask
        // for a huge allocation. Ten links with strengths need 10 * 4 * 2 = 80 bytes; the sum is
        // done in 64 bits so that a large n does not overflow.
        if (!r.ok() || n < 0 || !r.need(qint64(n) * 4 * (withStrengths ? 2 : 1)))
            return false;
        data.integer_links.resize(n);
        // Filled with zeros even when no strengths follow, so that both lists have the same length
        // after a read.
        data.integer_strengths.fill(0, n);
        for (int32_t i = 0; i < n; ++i)
            data.integer_links[i] = r.i32();
        if (withStrengths)
            for (int32_t i = 0; i < n; ++i)
                data.integer_strengths[i] = r.i32();
        data.hits = hitsRead(stored);
        return r.ok();
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// The list

TKWLinkList::TKWLinkList(TMorvelinholder *patrao, TKWPlotList *aPlots)
    : TMVBaseList(&EntryClassOf<TKWLinkEntry>, CurrentToolSignature(), true, DocumentCodepage(patrao),
                  DocumentLCID(patrao), ListTypeOf(TListKind::Links), KWLinkGridKind),
      fpatrao(patrao), fPlots(aPlots)
{
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TKWLinkList::CompareWordWithBase);
    // A new list starts out sorted by key word.
    SetSort(kwlink_KW);
}

// Emptied here, while the overrides of this class can still be reached.
TKWLinkList::~TKWLinkList() { Clear(); }

// Returns a copy; a row outside the list gives an empty record, which NumericalData shows as 0
// links and 0 hits.
TKWLink_entry_rec TKWLinkList::LinkData(int32_t ARow) const
{
    return ARow >= 0 && ARow < Count() ? LinkEntry(ARow)->data : TKWLink_entry_rec();
}

QString TKWLinkList::LinkedWords(const TKWLink_entry_rec &d) const
{
    const int32_t plots = fPlots ? fPlots->Count() : 0;
    QString text;
    // Goes from the last link to the first: links 2 and 7 give the word of plot 7, a comma, then
    // the word of plot 2.
    for (qsizetype i = d.integer_links.size() - 1; i >= 0; --i) {
        if (!text.isEmpty())
            text += QLatin1Char(',');
        const int32_t link = d.integer_links[i];
        // An index outside the plot list adds no word. Without a plot list the count is 0, so no
        // index passes and fPlots is not used.
        if (link >= 0 && link < plots)
            text += fPlots->PlotWord(link);
    }
    return text;
}

// The word of the first stored link, which LinkedWords writes last. It is empty for a row without
// links, so such rows compare equal to each other in the first-word sort.
QString TKWLinkList::firstLinkedWord(const TKWLink_entry_rec &d) const
{
    return d.integer_links.isEmpty() || !fPlots ? QString() : fPlots->PlotWord(d.integer_links.first());
}

float TKWLinkList::NumericalData(int32_t ACol, int32_t ARow)
{
    // Columns after the linked words are categories, numbered from the end of the standard
    // headers.
    if (ACol > kwlinkcol_linked_words)
        return float(GetParsedValue(ACol - OfficialStandardNOfHeaders(ListType()), ARow, ACol));
    const TKWLink_entry_rec d = LinkData(ARow);
    switch (ACol & 0x7F) {
    case kwlinkcol_N: return RowNumberValue(ARow);
    case kwlinkcol_links: return float(d.integer_links.size());
    case kwlinkcol_hits: return float(d.hits);
    // The two word columns have no numeric value of their own and give 1.
    default: return 1.0f;
    }
}

drawgrid_data_rec TKWLinkList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    FillEntryCell(d, ARow, Count(), {TPercentColourPart::Text, TPercentRounding::HalfToEven},
                  [&](drawgrid_data_rec &cell, int32_t kind) {
                      if (kind == kwlinkcol_word)
                          cell.Text = LinkEntry(ARow)->data.w;
                      else if (kind == kwlinkcol_linked_words)
                          cell.Text = LinkedWords(LinkEntry(ARow)->data);
                      else if (kind > kwlinkcol_linked_words)
                          cell.Text = GetACategoryString(ARow, kind);
                  });
    return d;
}

namespace {

using TKWLinkSortKind = kwlists::TKWSortKind<TKWLinkList>;

// SetBase and this table must agree: the hits and link-count comparisons both read
// SortBase.number, and the case in SetBase decides which of the two it holds.
constexpr TKWLinkSortKind KWLinkSortKinds[] = {
    {kwlink_KW, &TKWLinkList::CompareWordWithBase, true, false},
    {kwlink_hits, &TKWLinkList::CompareHitsWithBase, false, true},
    {kwlink_nLinks, &TKWLinkList::CompareNLinksWithBase, false, true},
    {kwlink_first_word, &TKWLinkList::CompareFirstWordWithBase, false, true},
    {kwlink_customsort, &TKWLinkList::CompareCustomSortWithBase, true, false},
    {kwlink_category, &TMVBaseDataClass::CompareCategoryWithBase, true, false},
};

constexpr kwlists::TKWSortTable<TKWLinkList> KWLinkSorts{
    KWLinkSortKinds, {0, nullptr, true, false}, kwlink_KW, true, kwlink_customsort};

}  // namespace

void TKWLinkList::CheckCustomSortLevels()
{
    // Runs first so that the word sort is adjusted to custom levels the base class has already
    // settled.
    TMVBaseList::CheckCustomSortLevels();
    kwlists::UseCustomSortForWords(*this, fcurrentsort, KWLinkSorts);
}

void TKWLinkList::SetSort(uint8_t to_) { kwlists::ApplySortKind(*this, fcurrentsort, KWLinkSorts, to_); }

void TKWLinkList::SetBase(TMVBaseListObject *P, uint8_t SortStage)
{
    const TKWLink_entry_rec &d = dataOf(P);
    SortBase.word = TStoredWord::Wide(d.w);
    // The link count is the number unless the hits sort replaces it below. With 12 hits and 3
    // links, the key number is 12 for the hits sort and 3 for the others.
    SortBase.number = int32_t(d.integer_links.size());
    switch (fcurrentsort[SortStage % 3]) {
    case kwlink_hits: SortBase.number = d.hits; break;
    case kwlink_nLinks: SortBase.number = int32_t(d.integer_links.size()); break;
    case kwlink_first_word: SortBase.widestring = firstLinkedWord(d); break;
    case kwlink_customsort:
        // The key is normalised once here and each row in CompareCustomSortWithBase; both must use
        // the same string list, language and sort mode.
        SortBase.widestring = NormalisedLineForCustomSort(d.w, CustomSortStringList, LCID(), SortBase.sort_mode);
        break;
    case kwlink_category: SortBase.widestring = CategorySortKey(compare_ID_base, current_sort_column); break;
    default: break;
    }
}

int32_t TKWLinkList::CompareWordWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    int32_t result = ComparePWidechar(LCID(), QStringView(dataOf(Item).w),
                                      QStringView(key.word.ToWideString(uint32_t(Codepage))), key.sort_mode);
    // Turned round only for a typed search in a descending list, where the search has to follow
    // the reversed row order; an ordinary sort keeps the plain result.
    if (result != 0 && typed_search && !SortLevelAscends(0))
        result = -result;
    return result;
}

int32_t TKWLinkList::CompareHitsWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(dataOf(Item).hits, key);
}

int32_t TKWLinkList::CompareNLinksWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(int32_t(dataOf(Item).integer_links.size()), key);
}

int32_t TKWLinkList::CompareFirstWordWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    // Both sides come from firstLinkedWord, the key by way of SetBase. Case is ignored, so words
    // differing only in case tie, and the result is cut down to -1, 0 or 1.
    const int c = firstLinkedWord(dataOf(Item)).compare(key.widestring, Qt::CaseInsensitive);
    return c == 0 ? 0 : (c > 0 ? 1 : -1);
}

int32_t TKWLinkList::CompareCustomSortWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    const QString line = NormalisedLineForCustomSort(dataOf(Item).w, CustomSortStringList, LCID(), key.sort_mode);
    // Falls back to a case-sensitive comparison by code units when no custom comparison function
    // is set.
    if (!CustomCompareFunct)
        return QStringView(line).compare(QStringView(key.widestring));
    return CustomCompareFunct(QStringView(line), QStringView(key.widestring), key.sort_mode);
}
