/*
 * Holds the rows of a cluster list, their saving, display and sorting, and a tree that counts
 * cluster texts. Counting goes first through the tree: an added text either becomes a new node or
 * raises the frequency of an equal one, and an in-order walk then gives out the nodes that reach
 * the minimum frequency. In the list, SetSort installs the compare methods for the chosen order,
 * and SetBase captures the values of one row that those methods compare other rows against. The
 * two must agree on what is compared, so a new sort order needs a case in both. The tree's records
 * live in its own containers, and its nodes only point at them.
 */
#include "corpus/conc_cluster_list.h"

#include "corpus/conc_record_stretch.h"
#include "corpus/tree_seed_words.h"
#include "corpus/concordance_document.h"
#include "outside/my_string_functions.h"
#include "outside/myfilestreamu.h"
#include "outside/tokvault.h"
#include "outside/useful_classes.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

// Assumed for an entry read without a Parent; as it is above FirstClusterVersionWithLength, such
// an entry is read in the longer form.
constexpr int32_t CurrentListVersion = 22;

// Compares by UTF-16 code unit, case-sensitively and without locale rules, and reduces the result
// to -1, 0 or 1 so that callers can negate it or compare it with fixed values.
int32_t ordered(const QString &a, const QString &b)
{
    const int c = QStringView(a).compare(QStringView(b));
    return c == 0 ? 0 : (c > 0 ? 1 : -1);
}

}  // namespace

// ---------------------------------------------------------------------------
// The entry

TConcordanceClusterEntry::TConcordanceClusterEntry(TMVBaseDataClass *AParent, bool using_Unicode)
    : TMVBaseListObject(AParent, using_Unicode)
{
}

TConcordanceClusterEntry::TConcordanceClusterEntry(TMVBaseDataClass *AParent, bool using_Unicode,
                                                   const TClusterEntryRec &d)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
}

TConcordanceClusterEntry::TConcordanceClusterEntry(TMVBaseDataClass *AParent, bool using_Unicode,
                                                   TClusterEntryRec &&d)
    : TMVBaseListObject(AParent, using_Unicode), data(std::move(d))
{
}

void TConcordanceClusterEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    data = TClusterEntryRec();
}

// The parent takes the column first and the row second, the reverse of this method's own order.
float TConcordanceClusterEntry::GetAValueAsSingle(int32_t rownum, int32_t ColNum)
{
    return Parent ? Parent->NumericalData(ColNum, rownum) : 0.0f;
}

QString TConcordanceClusterEntry::GetAWordAsString(int32_t ARowNum, int32_t AColNum, bool use_Unicode)
{
    if (AColNum == ClusterTextColumn)
        return data.line;
    return TMVBaseListObject::GetAWordAsString(ARowNum, AColNum, use_Unicode);
}

// Only the cluster text can be set this way; a value for another column is dropped silently.
void TConcordanceClusterEntry::SetAWordAsString(int32_t, int32_t AColNum, const QString &Value, bool)
{
    if (AColNum == ClusterTextColumn)
        data.line = Value;
}

// The order of the writes is the file format and has to match ReadFromStream. The length and
// related line are written whatever the list's version, which is why the list raises its version
// number before saving.
bool TConcordanceClusterEntry::SaveToStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        TBinaryWriter w(Stream);
        w.i32(data.frequency);
        WriteUnknownLengthPointer(w, data.line, use_Unicode);
        w.i32(data.cluster_length);
        WriteAString(w, data.related_line);
        return w.ok();
    } catch (const std::exception &) {
        return false;
    }
}

bool TConcordanceClusterEntry::ReadFromStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        // Starting from an empty record means that a row from a list older than version 11 ends
        // with length 0 and no related line, not with values left from an earlier read.
        data = TClusterEntryRec();
        TBinaryReader r(Stream);
        data.frequency = r.i32();
        if (!r.ok())
            return false;
        // The parent's highest frequency is built up as rows load, so no second pass over the list
        // is needed for it.
        if (Parent)
            Parent->highest_frequency = std::max(Parent->highest_frequency, data.frequency);
        if (!ReadUnknownLengthPointer(r, use_Unicode, data.line))
            return false;
        // A version 10 row ends after the text; reading on for a length would eat the first bytes
        // of the next row and put the rest of the list out of step.
        const int32_t version = Parent ? Parent->GetVersionNumber() : CurrentListVersion;
        if (version >= FirstClusterVersionWithLength) {
            data.cluster_length = r.i32();
            if (!r.ok() || !ReadAString(r, data.related_line))
                return false;
        }
        return r.ok();
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// The list

TConcordanceClusterList::TConcordanceClusterList(TMVBaseListObjectClass TheEntriesClass, int32_t signature,
                                                 bool in_unicode, int32_t codepg, uint32_t anLCID,
                                                 list_type AlistType, uint8_t AbaseGridKind)
    : TMVBaseList(TheEntriesClass, signature, in_unicode, codepg, anLCID, AlistType, AbaseGridKind)
{
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
    // fcurrentsort already has this value, but the call is still needed: it is what installs the
    // compare method and the number of levels.
    SetSort(cs_by_cluster);
}

// Gives a copy, so changes to the result don't reach the row. A row out of range, or an entry of
// another class, gives an empty record with zero counts, which lets callers skip their own checks.
TClusterEntryRec TConcordanceClusterList::ClusterData(int32_t ARow) const
{
    if (ARow < 0 || ARow >= Count())
        return TClusterEntryRec();
    auto *e = dynamic_cast<TConcordanceClusterEntry *>(GetEntry(ARow));
    return e ? e->data : TClusterEntryRec();
}

void TConcordanceClusterList::CheckCustomSortLevels()
{
    TMVBaseList::CheckCustomSortLevels();
    // Custom sorting replaces only the plain text order; if the list is sorted by frequency,
    // length or another key, that choice stays.
    if (!CustomSortStringList.isEmpty() && fcurrentsort == cs_by_cluster)
        SetSort(cs_customsort);
}

TWordFreqAndSourceRec TConcordanceClusterList::GetNextCloudDatum()
{
    return NextCloudDatum([this](int32_t row, TWordFreqAndSourceRec &datum) {
        const TClusterEntryRec d = ClusterData(row);
        datum.word = d.line;
        datum.freq = d.frequency;
        return true;
    });
}

drawgrid_data_rec TConcordanceClusterList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind,
                                                          bool textOnly)
{
    // The base call comes first because it takes ARow by reference, and the cell is then filled
    // from the value ARow has afterwards.
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    FillEntryCell(d, ARow, Count(), {TPercentColourPart::Background}, [&](drawgrid_data_rec &cell, int32_t kind) {
        const TClusterEntryRec row = ClusterData(ARow);
        if (kind == ClusterTextColumn)
            cell.Text = row.line;
        else if (kind == ClusterRelatedLineColumn)
            cell.Text = row.related_line;
        else if (kind == ClusterSetColumn || kind > ClusterRelatedLineColumn)
            cell.Text = GetACategoryString(ARow, kind);
    });
    return d;
}

int32_t TConcordanceClusterList::compareTexts(const QString &a, const QString &b) const
{
    // Ignoring case is done by upper-casing both sides, so "The" and "the" compare as equal here,
    // though the counting tree holds them as two clusters.
    int32_t c = comparing_case_sensitively ? ordered(a, b) : ordered(a.toUpper(), b.toUpper());
    // In a typed search on a list whose first level descends, the sign is turned round, so 1
    // becomes -1; equal texts stay equal.
    if (c != 0 && typed_search && !SortLevelAscends(0))
        c = -c;
    return c;
}

int32_t TConcordanceClusterList::Find_PosWord(const TStoredWord &w, bool case_sensitive, bool at_start, bool at_end,
                                              bool is_number, int32_t from_row)
{
    return TMVBaseList::Find_PosWord(w, case_sensitive, at_start, at_end, is_number, from_row);
}

// Scans from the top and doesn't depend on the current sort. The match is exact, including case,
// and the first equal row wins; -1 means none.
int32_t TConcordanceClusterList::Find_Word(const TStoredWord &w)
{
    // The lower limit of 1 keeps a zero or negative codepage from being cast to a huge unsigned
    // number.
    const QString sought = w.IsUnicode() ? w.WideText() : w.ToWideString(uint32_t(std::max(1, CodepageFromLCID())));
    for (int32_t i = 0; i < Count(); ++i)
        if (ordered(ClusterData(i).line, sought) == 0)
            return i;
    return -1;
}

float TConcordanceClusterList::NumericalData(int32_t ACol, int32_t ARow)
{
    switch (ACol) {
    case ClusterRowNumberColumn: return RowNumberValue(ARow);
    case ClusterFrequencyColumn: return float(ClusterData(ARow).frequency);
    case ClusterLengthColumn: return float(ClusterData(ARow).cluster_length);
    default: break;
    }
    // Extra columns are numbered from zero for the parsed values: column 6 asks for value 0,
    // column 8 for value 2. The text, set and related-line columns have no number and fall through
    // to 1.
    if (ACol >= FirstClusterExtraColumn)
        return float(GetParsedValue(ACol - FirstClusterExtraColumn, ARow, ACol));
    return 1.0f;
}

void TConcordanceClusterList::Remove(int32_t index)
{
    if (index >= 0 && index < Count() && GetEntry(index))
        PutEntry(index, nullptr);
    TMVBaseList::Remove(index);
}

bool TConcordanceClusterList::SaveToStream(QIODevice &Stream)
{
    // A list loaded as version 5 is saved as 11, since its rows are now written with length and
    // related line; one at 22 keeps its number.
    SetVersionNumber(std::max(FirstClusterVersionWithLength, GetVersionNumber()));
    return TMVBaseList::SaveToStream(Stream);
}

// Captures the row that others are compared against. If P is not a cluster entry, the previous
// base stays in force.
void TConcordanceClusterList::SetBase(TMVBaseListObject *P, uint8_t)
{
    auto *e = dynamic_cast<TConcordanceClusterEntry *>(P);
    if (!e)
        return;
    // The text is kept apart from SortBase because two-level sorts need both at once: with a
    // frequency sort, SortBase.number decides first and fBaseLine settles ties.
    fBaseLine = e->data.line;
    SortBase.number = e->data.frequency;
    SortBase.widestring = e->data.related_line;
    switch (fcurrentsort) {
    case cs_cluster_set: SortBase.widestring = CategorySortKey(IndexOf(e), ClusterSetColumn); break;
    case cs_by_cluster_length: SortBase.number = e->data.cluster_length; break;
    case cs_customsort:
        // The base line is normalised once here, in the same way as CompareCustom treats the other
        // side; a change to one has to be made to both.
        SortBase.widestring = NormalisedLineForCustomSort(e->data.line, CustomSortStringList, LCID(), SortBase.sort_mode);
        break;
    default: break;
    }
}

void TConcordanceClusterList::SetSort(TClusterSort to_)
{
    const bool kindChanged = to_ != fcurrentsort;
    fcurrentsort = to_;
    auto set = [this](int level, int32_t (TConcordanceClusterList::*m)(TMVBaseListObject *, const TCompareKey &)) {
        SortSettings.mainsorts[size_t(level)] = SortCompareOf(this, m);
    };
    // Clears every level first, so that a one-level sort doesn't keep the second-level routine of
    // the sort before it.
    for (auto &routine : SortSettings.mainsorts)
        routine = TMVBaseListSortCompare();
    int levels = 1;
    switch (to_) {
    case cs_by_cluster: set(0, &TConcordanceClusterList::CompareClusterText); break;
    case cs_cluster_set:
        set(0, &TConcordanceClusterList::CompareCategory);
        set(1, &TConcordanceClusterList::CompareClusterText);
        levels = 2;
        break;
    case cs_by_frequency:
        set(0, &TConcordanceClusterList::CompareFrequency);
        set(1, &TConcordanceClusterList::CompareClusterText);
        levels = 2;
        break;
    case cs_by_cluster_length:
        set(0, &TConcordanceClusterList::CompareLength);
        set(1, &TConcordanceClusterList::CompareClusterText);
        levels = 2;
        break;
    case cs_by_related_lines: set(0, &TConcordanceClusterList::CompareRelatedLine); break;
    case cs_customsort: set(0, &TConcordanceClusterList::CompareCustom); break;
    }
    // SortLevelsAvailable counts the levels after the first.
    SetSortLevelsAvailable(uint8_t(levels - 1));
    // Ties are listed with their texts ascending. The first level is set to descending, largest
    // first for the numeric sorts, only when the kind of sort changes; calling again with the same
    // kind leaves a direction chosen since then alone.
    if (levels == 2) {
        SetSortLevelAscends(1, true);
        if (kindChanged)
            SetSortLevelAscends(0, false);
    }
    SetMainSortAlphabetical(to_ == cs_by_cluster || to_ == cs_customsort);
}

// Compares with fBaseLine and not with the key, so it works as a second level while the key holds
// a frequency, length or set.
int32_t TConcordanceClusterList::CompareClusterText(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *e = dynamic_cast<TConcordanceClusterEntry *>(Item);
    return e ? compareTexts(e->data.line, fBaseLine) : 0;
}

int32_t TConcordanceClusterList::CompareFrequency(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *e = dynamic_cast<TConcordanceClusterEntry *>(Item);
    return e ? IntegerComparison(e->data.frequency, key) : 0;
}

int32_t TConcordanceClusterList::CompareLength(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *e = dynamic_cast<TConcordanceClusterEntry *>(Item);
    return e ? IntegerComparison(e->data.cluster_length, key) : 0;
}

int32_t TConcordanceClusterList::CompareRelatedLine(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *e = dynamic_cast<TConcordanceClusterEntry *>(Item);
    return e ? CompareWithBaseWideString(e->data.related_line, key) : 0;
}

// The sort key is looked up by the entry's row, and from the same column as in SetBase.
int32_t TConcordanceClusterList::CompareCategory(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *e = dynamic_cast<TConcordanceClusterEntry *>(Item);
    return e ? CompareWithBaseWideString(CategorySortKey(IndexOf(e), ClusterSetColumn), key) : 0;
}

int32_t TConcordanceClusterList::CompareCustom(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *e = dynamic_cast<TConcordanceClusterEntry *>(Item);
    if (!e)
        return 0;
    const QString line = NormalisedLineForCustomSort(e->data.line, CustomSortStringList, LCID(), key.sort_mode);
    // Without a custom compare function the normalised lines are compared by code unit.
    return CustomCompareFunct ? CustomCompareFunct(line, key.widestring, key.sort_mode) : ordered(line, key.widestring);
}

// Counts spaces, not words, so it relies on single spaces between words: " at the end of " is
// trimmed, has 3 spaces and gets length 4. An empty text gets 1.
void TConcordanceClusterList::SetClusterLengths()
{
    for (int32_t i = 0; i < Count(); ++i)
        if (auto *e = dynamic_cast<TConcordanceClusterEntry *>(GetEntry(i)))
            e->data.cluster_length = 1 + int32_t(e->data.line.trimmed().count(QLatin1Char(' ')));
}

// ---------------------------------------------------------------------------
// The counting tree

TConcordanceClusterTree::TConcordanceClusterTree(T_WholeConcordHolder &APatrao)
    : TConcordanceClusterTree(int16_t(APatrao.fSettings.min_cluster_freq), APatrao.ConcordanceList().OperatingInUnicode())
{
    fpatrao = &APatrao;
}

// Seeding is done here and not in the base constructor because it needs this class's overrides and
// its record store, which exist only once the base part is built. The compare lambda is merely
// stored until then.
TConcordanceClusterTree::TConcordanceClusterTree(int32_t minimumFrequency, bool is_Unicode)
    : TGeneral_Tree([this](void *a, void *b) { return Compare(a, b); }), fminimum_frequency(minimumFrequency)
{
    SetCompare(is_Unicode);
    Seed_Tree();
}

TConcordanceClusterTree::~TConcordanceClusterTree() = default;

// Both pointers must be to TConcordanceClusterTreeRec, so every item given to the tree has to
// point to one. An empty text skips the shortcut, having no first code unit to look at.
int32_t TConcordanceClusterTree::Compare(void *a, void *b)
{
    // Most texts met on the way down differ in their first code unit: that
    // decides as the whole comparison would, without a call.
    const QString &x = static_cast<TConcordanceClusterTreeRec *>(a)->data.line;
    const QString &y = static_cast<TConcordanceClusterTreeRec *>(b)->data.line;
    if (!x.isEmpty() && !y.isEmpty() && x.front() != y.front())
        return x.front().unicode() < y.front().unicode() ? -1 : 1;
    return ordered(static_cast<TConcordanceClusterTreeRec *>(a)->data.line,
                   static_cast<TConcordanceClusterTreeRec *>(b)->data.line);
}

void TConcordanceClusterTree::AddCluster(const QString &text, int32_t length, const QString &related_line)
{
    TClusterEntryRec d;
    d.line = text;
    d.frequency = 1;
    d.cluster_length = length;
    d.related_line = related_line;
    AddCountedCluster(d);
}

// The probe lives on the stack only for this call. If its text is new, Do_Added_One copies it into
// nodes_; if not, Do_Found_Match reads its frequency through pendingProbe_. A text added with 5
// and then with 3 ends at 8. The pointer is cleared afterwards so that it never outlives the
// probe.
void TConcordanceClusterTree::AddCountedCluster(const TClusterEntryRec &d)
{
    TConcordanceClusterTreeRec probe;
    probe.data = d;
    anything item;
    item.this_ = &probe;
    pendingProbe_ = &probe;
    Add_One(item);
    pendingProbe_ = nullptr;
}

// The block is raw memory in which no record exists yet. records_ is taken from room_, so room_
// has to stay declared before it.
TConcordanceClusterTree::TRecordRun::TRecordRun(size_t count)
    : room_(count * sizeof(TConcordanceClusterTreeRec)), records_(static_cast<TConcordanceClusterTreeRec *>(room_.data()))
{
}

// Destroys just the records that were made, which may be fewer than there is room for; the block
// itself goes afterwards, with room_.
TConcordanceClusterTree::TRecordRun::~TRecordRun() { std::destroy_n(records_, made_); }

// There is no check against the size of the block: the caller must not make more records than the
// count given to the constructor.
TConcordanceClusterTreeRec *TConcordanceClusterTree::TRecordRun::Emplace(TClusterEntryRec &&d)
{
    return ::new (&records_[made_++]) TConcordanceClusterTreeRec{std::move(d), false};
}

void TConcordanceClusterTree::AddCountedRun(size_t count, const std::function<void(size_t, TClusterEntryRec &)> &fill)
{
    // Each record is made once, in one block for the whole run that the
    // tree keeps, so the added-one hook copies nothing; one matching a node
    // already there is left unused.
    TTreeArrayOfPointer run(count);
    runs_.push_back(std::make_unique<TRecordRun>(count));
    TRecordRun &records = *runs_.back();
    for (size_t k = 0; k < count; ++k) {
        TClusterEntryRec d;
        fill(k, d);
        run[k] = records.Emplace(std::move(d));
    }
    // The found-match hook counts the matched item's frequency in full, as
    // for AddCountedCluster: the item is the tree's current one meanwhile.
    const TDo_Something found = fDoFoundMatchFunct;
    // Both hooks are saved here and put back after the pass, so later single additions behave as
    // before.
    const TDo_Something added = fDoAddedOneFunct;
    fDoFoundMatchFunct = [this, &found](anything_ptr item) {
        pendingProbe_ = static_cast<const TConcordanceClusterTreeRec *>(current.this_);
        if (found)
            found(item);
        pendingProbe_ = nullptr;
    };
    // With no added-one hook, a new node goes on pointing at its record in the run's block. That
    // is why runs_ must keep the block for as long as the tree uses its nodes.
    fDoAddedOneFunct = {};
    AddSortedRun(run, TRunItems::Distinct);
    fDoFoundMatchFunct = found;
    fDoAddedOneFunct = added;
}

bool TConcordanceClusterTree::IsASeed(void *data)
{
    return data && static_cast<TConcordanceClusterTreeRec *>(data)->is_seed;
}

// Counts a repeated text. A matched seed is overwritten by the whole pending record, which also
// clears is_seed, so it becomes an ordinary cluster with that record's frequency. While the tree
// is being seeded nothing is pending, and a repeated seed word changes nothing.
void TConcordanceClusterTree::Do_Found_Match(anything_ptr item)
{
    auto *node = static_cast<TConcordanceClusterTreeRec *>(item->this_);
    if (!node)
        return;
    if (node->is_seed) {
        if (pendingProbe_)
            *node = *pendingProbe_;
        return;
    }
    node->data.frequency += pendingProbe_ ? pendingProbe_->data.frequency : 1;
}

// The item arrives pointing at a caller's temporary record; it is redirected to the lasting copy,
// or the node would be left with a dangling pointer.
void TConcordanceClusterTree::Do_Added_One(anything_ptr item)
{
    nodes_.push_back(*static_cast<TConcordanceClusterTreeRec *>(item->this_));
    item->this_ = &nodes_.back();
}

bool TConcordanceClusterTree::KeptInOrder(const TConcordanceClusterTreeRec *node)
{
    if (!node || node->is_seed)
        return false;
    // The maximum is taken before the threshold test, so it also covers clusters that are dropped:
    // with a minimum of 5 and frequencies 3 and 4, nothing is kept and max_found is 4.
    max_found = std::max(max_found, node->data.frequency);
    return node->data.frequency >= fminimum_frequency;
}

void TConcordanceClusterTree::Do_In_Order(anything_ptr item)
{
    auto *node = static_cast<TConcordanceClusterTreeRec *>(item->this_);
    if (KeptInOrder(node)) {
        fFreqList.push_back(std::make_unique<TConcordanceClusterTreeRecHolder>(node->data));
        // Frees the node's hold on the text once it is copied. The nodes can no longer be compared
        // properly after this, so add nothing more and walk only once; a second walk would list
        // the clusters again with empty texts.
        node->data.line.clear();
    }
}

// Walks with its own visitor in place of Do_In_Order, so fFreqList is not filled and no text is
// copied or cleared. The pointers lead into the tree's own records and are valid only while the
// tree lives.
std::vector<TClusterEntryRec *> TConcordanceClusterTree::KeptRecordsInOrder()
{
    std::vector<TClusterEntryRec *> kept;
    // A negative counter would turn into a huge size in the cast, hence the lower limit of 0.
    kept.reserve(size_t(std::max(counter, 0)));
    Traverse([this, &kept](anything_ptr item) {
        auto *node = static_cast<TConcordanceClusterTreeRec *>(item->this_);
        if (KeptInOrder(node))
            kept.push_back(&node->data);
    });
    return kept;
}

// Only lets go of the text and unlinks the node. The record must not be deleted here, as it
// belongs to nodes_ or to a block in runs_.
void TConcordanceClusterTree::Do_Deleting(anything_ptr item)
{
    if (auto *node = static_cast<TConcordanceClusterTreeRec *>(item->this_))
        node->data.line.clear();
    item->this_ = nullptr;
}

// Puts in marker nodes with frequency 0, which the in-order walk leaves out unless a real cluster
// with the same text has taken one over. Each seed is a local that lasts one turn of the loop, so
// this relies on Do_Added_One to copy it.
void TConcordanceClusterTree::Seed_Tree()
{
    for (const QString &word : TreeSeedWordStrings()) {
        TConcordanceClusterTreeRec seed;
        seed.data.line = word;
        seed.is_seed = true;
        anything item;
        item.this_ = &seed;
        Add_One(item);
    }
}
