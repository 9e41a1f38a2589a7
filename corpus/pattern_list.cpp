/*
 * Keeps the rows of a patterns list, maps their cells to display columns, and counts the words of
 * one position in a tree. Inside an entry the arrays run by position code, lowest first, whatever
 * the language; every access by column goes through PositionCodeOfColumn, which alone knows the
 * reading direction. The tree works in strict order: the constructor seeds it, AddWord counts, and
 * the in-order walk moves the words that pass both thresholds to fFreqList and empties them in the
 * tree. No words should be added after that walk.
 */
#include "corpus/pattern_list.h"

#include "corpus/conc_record_stretch.h"
#include "corpus/tree_seed_words.h"
#include "corpus/concordance_document.h"
#include "outside/generalruntime_const.h"
#include "outside/locale_utilities.h"
#include "outside/myfilestreamu.h"
#include "outside/tokvault.h"

#include <QLocale>

#include <cmath>

namespace {

// Stands in for the list's version when an entry is read without a parent; being above 11, it
// makes the search-word number a required field.
constexpr int32_t CurrentListVersion = 22;

// Compares by UTF-16 code unit, with case distinct and no locale, so "Z" comes before "a". The
// result is narrowed to -1, 0 or 1.
int32_t ordered(const QString &a, const QString &b)
{
    const int c = QStringView(a).compare(QStringView(b));
    return c == 0 ? 0 : (c > 0 ? 1 : -1);
}

}  // namespace

// ---------------------------------------------------------------------------
// The entry

TPatternEntry::TPatternEntry(TMVBaseDataClass *AParent, bool using_Unicode) : TMVBaseListObject(AParent, using_Unicode)
{
}

TPatternEntry::TPatternEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TPatternEntryRec &d)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
}

void TPatternEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    data = TPatternEntryRec();
}

// ColNum starts at 0 while PositionCodeOfColumn counts from 1, hence the added 1. An entry without
// a patterns list as parent is read left to right: ColNum 2 gives code 47, index 2.
QString TPatternEntry::GetAWordAsString(int32_t, int32_t ColNum, bool)
{
    auto *list = dynamic_cast<TPatternsList *>(Parent);
    const int32_t code = list ? list->PositionCodeOfColumn(ColNum + 1) : FirstPatternCode + ColNum;
    if (code < FirstPatternCode || code > LastPatternCode)
        return QString();
    return data.ws[size_t(code - FirstPatternCode)];
}

void TPatternEntry::SetAWordAsString(int32_t, int32_t ColNum, const QString &Value, bool)
{
    auto *list = dynamic_cast<TPatternsList *>(Parent);
    const int32_t code = list ? list->PositionCodeOfColumn(ColNum + 1) : FirstPatternCode + ColNum;
    if (code >= FirstPatternCode && code <= LastPatternCode)
        data.ws[size_t(code - FirstPatternCode)] = Value;
}

// Unlike the word methods, this hands ColNum on unshifted: 0 is the row number and 1 the first
// position. The value comes from row rownum of the parent, not from this entry's own data.
float TPatternEntry::GetAValueAsSingle(int32_t rownum, int32_t ColNum)
{
    return Parent ? Parent->NumericalData(ColNum, rownum) : 0.0f;
}

// The words are written in code order, not display order, so the reading direction does not affect
// the bytes. ReadFromStream depends on this same sequence of fields.
bool TPatternEntry::SaveToStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        TBinaryWriter w(Stream);
        for (int32_t f : data.freqs)
            w.i32(f);
        for (const QString &word : data.ws)
            WriteUnknownLengthPointer(w, word, use_Unicode);
        w.i32(data.sw_number);
        return w.ok();
    } catch (const std::exception &) {
        return false;
    }
}

bool TPatternEntry::ReadFromStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        data = TPatternEntryRec();
        TBinaryReader r(Stream);
        if (!r.need(qint64(PatternPositions) * 4))
            return false;
        for (int32_t &f : data.freqs)
            f = r.i32();
        const int32_t version = Parent ? Parent->GetVersionNumber() : CurrentListVersion;
        bool wordsRead = true;
        for (QString &word : data.ws)
            if (!(wordsRead = ReadUnknownLengthPointer(r, use_Unicode, word)))
                break;
        // Done before the checks on the words, so the list's maximum also takes in the counts of
        // an entry that is then refused.
        if (Parent)
            for (int32_t f : data.freqs)
                Parent->highest_frequency = std::max(Parent->highest_frequency, f);
        // An older entry stands once its counts are read, whatever became of
        // its words; a later one once its search-word number is read.
        if (version < FirstPatternVersionWithSWNumber)
            return true;
        if (!wordsRead)
            return false;
        data.sw_number = r.i32();
        return r.ok();
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// The list

TPatternsList::TPatternsList(TMVBaseListObjectClass TheEntriesClass, int32_t ASignature, bool in_unicode,
                             int32_t codepg, uint32_t anLCID, list_type AlistType, uint8_t AbaseGridKind)
    : TMVBaseList(TheEntriesClass, ASignature, in_unicode, codepg, anLCID, AlistType, AbaseGridKind)
{
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
}

// Left to right, column 1 gives 44 + 1 = 45 and column 11 gives 55; right to left, column 1 gives
// 56 - 1 = 55 and column 11 gives 45. Column 6 is code 50 either way.
int32_t TPatternsList::PositionCodeOfColumn(int32_t ACol) const
{
    if (ACol < 1 || ACol > PatternPositions)
        return 0;
    return LCIDIsRightToLeft(LCID()) ? LastPatternCode + 1 - ACol : FirstPatternCode - 1 + ACol;
}

// Returns a copy, so changing it leaves the list as it was. A bad row gives zero counts and null
// words, which lets callers index the result without checking.
TPatternEntryRec TPatternsList::PatternData(int32_t ARow) const
{
    if (ARow < 0 || ARow >= Count())
        return TPatternEntryRec();
    auto *e = dynamic_cast<TPatternEntry *>(GetEntry(ARow));
    return e ? e->data : TPatternEntryRec();
}

float TPatternsList::NumericalData(int32_t ACol, int32_t ARow)
{
    if (ACol == 0)
        return RowNumberValue(ARow);
    const int32_t code = PositionCodeOfColumn(ACol);
    if (code != 0)
        return float(PatternData(ARow).freqs[size_t(code - FirstPatternCode)]);
    if (ACol >= FirstPatternComputedColumn)
        return float(GetParsedValue(ACol - FirstPatternComputedColumn, ARow, ACol));
    // Reached only by negative columns, since 1 to 11 have a code and 12 upwards are computed.
    return 1.0f;
}

QString TPatternsList::PositionCellText(int32_t ACol, int32_t ARow)
{
    const int32_t code = PositionCodeOfColumn(ACol);
    if (code == 0)
        return QString();
    const TPatternEntryRec d = PatternData(ARow);
    const QString &word = d.ws[size_t(code - FirstPatternCode)];
    if (!GetDataForStatusbar)
        return word;
    // With GetDataForStatusbar set, the count decides and not the word: a position with no count
    // shows the below-minimum text, others the word with its count in the system's number format.
    const int32_t freq = d.freqs[size_t(code - FirstPatternCode)];
    if (freq <= 0)
        return QString(_MVBelowCollocMinFreq);
    return word + QStringLiteral(" (") + QLocale::system().toString(freq) + QLatin1Char(')');
}

drawgrid_data_rec TPatternsList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    // The base takes ARow by reference and may change it, so the cell is filled afterwards from
    // the row it leaves.
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    FillEntryCell(d, ARow, Count(), {TPercentColourPart::Background},
                  [&](drawgrid_data_rec &cell, int32_t kind) { cell.Text = PositionCellText(kind, ARow); });
    return d;
}

TWordFreqAndSourceRec TPatternsList::GetNextCloudDatum()
{
    const int32_t code = PositionCodeOfColumn(cloudDataCol);
    return NextCloudDatum([&](int32_t row, TWordFreqAndSourceRec &datum) {
        if (code == 0)
            return false;
        const TPatternEntryRec d = PatternData(row);
        datum.word = d.ws[size_t(code - FirstPatternCode)];
        datum.freq = d.freqs[size_t(code - FirstPatternCode)];
        return true;
    });
}

void TPatternsList::Remove(int32_t index)
{
    if (index >= 0 && index < Count() && GetEntry(index))
        PutEntry(index, nullptr);
    TMVBaseList::Remove(index);
}

// ---------------------------------------------------------------------------
// The counting tree of one position

TPatternTree::TPatternTree(uint8_t aSpan, T_WholeConcordHolder &APatrao)
    : TPatternTree(aSpan, APatrao.fSettings.pattern_min_length, APatrao.fSettings.pattern_min_frequency,
                   APatrao.ConcordanceList().OperatingInUnicode())
{
    // Set after the delegated constructor has run, so fpatrao is still null while the tree is
    // being seeded.
    fpatrao = &APatrao;
}

TPatternTree::TPatternTree(uint8_t aSpan, int32_t minimumLength, int32_t minimumFrequency, bool is_Unicode)
    : TGeneral_Tree([this](void *a, void *b) { return Compare(a, b); }),
      fspan(aSpan),
      fMinimum_length(minimumLength),
      fminimum_frequency(minimumFrequency)
{
    SetCompare(is_Unicode);
    // A virtual call made during construction: it reaches this class's Seed_Tree and hooks, never
    // those of a derived class.
    Seed_Tree();
}

TPatternTree::~TPatternTree() = default;

int32_t TPatternTree::Compare(void *a, void *b)
{
    return ordered(static_cast<TPatternTreeRec *>(a)->w, static_cast<TPatternTreeRec *>(b)->w);
}

// The probe lives on the stack, so Do_Added_One must replace it with a lasting copy. pendingProbe_
// lets Do_Found_Match see the word being added, and is reset before the probe goes out of scope.
void TPatternTree::AddWord(const QString &word)
{
    TPatternTreeRec probe;
    probe.w = word;
    probe.freq = 1;
    anything item;
    item.this_ = &probe;
    pendingProbe_ = &probe;
    Add_One(item);
    pendingProbe_ = nullptr;
}

bool TPatternTree::IsASeed(void *data) { return data && static_cast<TPatternTreeRec *>(data)->is_seed; }

void TPatternTree::Do_Found_Match(anything_ptr item)
{
    auto *node = static_cast<TPatternTreeRec *>(item->this_);
    if (!node)
        return;
    // The first real occurrence turns a seed into an ordinary node by copying the probe over it,
    // with count 1; the next raises it to 2. While seeding there is no probe, so a repeated seed
    // word changes nothing.
    if (node->is_seed) {
        if (pendingProbe_)
            *node = *pendingProbe_;
        return;
    }
    ++node->freq;
}

// The node arrives pointing at the caller's local record. nodes_ owns the copy through a
// unique_ptr, so its address holds when the vector grows.
void TPatternTree::Do_Added_One(anything_ptr item)
{
    auto copy = std::make_unique<TPatternTreeRec>(*static_cast<TPatternTreeRec *>(item->this_));
    item->this_ = copy.get();
    nodes_.push_back(std::move(copy));
}

void TPatternTree::Do_In_Order(anything_ptr item)
{
    auto *node = static_cast<TPatternTreeRec *>(item->this_);
    if (!node || node->is_seed)
        return;
    // Unlike collocates, a word of exactly the minimum length is left out.
    if (node->freq >= fminimum_frequency && WordLength(node->w) > fMinimum_length) {
        // With a minimum length of 3, "the" is dropped and "then" kept. The holder copies the
        // record before the word is cleared; clearing breaks the tree's ordering. The list follows
        // the walk, not frequency.
        fFreqList.push_back(std::make_unique<TPatternTreeRecHolder>(*node));
        node->w.clear();
    }
}

// Only the text is released here; the record itself belongs to nodes_ and must not be deleted.
void TPatternTree::Do_Deleting(anything_ptr item)
{
    if (auto *node = static_cast<TPatternTreeRec *>(item->this_))
        node->w.clear();
    item->this_ = nullptr;
}

// Seeds keep count 0 and their flag until the word is really met, so Do_In_Order passes over those
// that never occur.
void TPatternTree::Seed_Tree()
{
    for (const QString &word : TreeSeedWordStrings()) {
        TPatternTreeRec seed;
        seed.w = word;
        seed.is_seed = true;
        anything item;
        item.this_ = &seed;
        Add_One(item);
    }
}
