/*
 * Counts the words of the texts read and hands the finished counts to the word list. A chunk goes
 * from ProcessAChunkOfFile through Processed_Buffer and scanBuffer to countWord, which cuts out
 * the word and its tag, applies the length and number settings and files the result. With an index
 * handler the word goes there; otherwise countType looks it up in a hash table, and new items wait
 * in a pending list until they are sorted into the tree. Clearables and the running_words setting
 * carry the counters that these steps share. Tree, table and pending list hold bare pointers into
 * one item store, so they must be emptied before it is, and the pending items must be settled
 * before the tree is walked.
 */
#include "corpus/wordlist_counting.h"

#include "corpus/conc_line_building.h"
#include "corpus/index_handler.h"
#include "corpus/tree_seed_words.h"
#include "corpus/wordlist.h"
#include "corpus/wordlist_document.h"
#include "outside/code_pages.h"
#include "outside/lemmatiser.h"
#include "outside/locale_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"
#include "outside/word_finder.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The tree holds untyped pointers; these casts rely on every node's this_ being a
// TWordlistTreeItem.
TWordlistTreeItem *ItemOf(void *data) { return static_cast<TWordlistTreeItem *>(data); }
TWordlistTreeItem *ItemOf(anything_ptr node) { return ItemOf(node->this_); }

// The in_table mark is left out on purpose of the copy's meaning: a table slot holds the address
// of the item copied from, so the new item has to be entered by itself.
void CopyCounts(const TWordlistTreeItem &from, TWordlistTreeItem &to)
{
    to.last_text = from.last_text;
    to.last_position = from.last_position;
    to.n_files = from.n_files;
    to.f = from.f;
}

// Plain code-unit order; an empty text sorts first.
int32_t CompareStored(const TStoredWord &a, const TStoredWord &b)
{
    // One wide text is enough to come here, so a mixed pair is compared through WideText on both
    // sides.
    if (a.IsUnicode() || b.IsUnicode()) {
        const QString &x = a.WideText();
        const QString &y = b.WideText();
        const char16_t *p = reinterpret_cast<const char16_t *>(x.utf16());
        const char16_t *q = reinterpret_cast<const char16_t *>(y.utf16());
        const qsizetype n = std::min(x.size(), y.size());
        for (qsizetype i = 0; i < n; ++i)
            if (p[i] != q[i])
                return p[i] < q[i] ? -1 : 1;
        return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
    }
    const QByteArray &x = a.AnsiText();
    const QByteArray &y = b.AnsiText();
    const qsizetype n = std::min(x.size(), y.size());
    // memcmp compares unsigned bytes, so a byte of 0xE9 sorts after 'z' whether or not char is
    // signed on the platform.
    const int order = n > 0 ? std::memcmp(x.constData(), y.constData(), size_t(n)) : 0;
    if (order != 0)
        return order < 0 ? -1 : 1;
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// The running update of a count, mean and sum of squared deviations.
void RunningUpdate(int32_t &count, float &mean, float &sumOfSquares, int32_t value)
{
    // Traced with the values 4 and 8 from zero: the first gives count 1, mean 4, sum 0; for the
    // second d is 4, so the sum grows by 16 * 1 / 2 = 8 and the mean becomes 6. That is (4-6)² +
    // (8-6)² = 8, without keeping the values.
    const int32_t n_old = count;
    count = n_old + 1;
    // The distance is taken from the mean as it was before this value; the factor n_old / count
    // below is right for that mean and no other.
    const double d = double(value) - double(mean);
    sumOfSquares = float(double(sumOfSquares) + d * d * double(n_old) / double(count));
    mean = float((double(n_old) * double(mean) + double(value)) / double(count));
}

// Points the three references at the fields of one kind of unit, so AddUnitLength needs no switch
// of its own. The pointers lead into r and last as long as it does. The deviation fields receive
// RunningUpdate's sum of squares; no root is taken here.
void UnitFields(one_text_stats_rec &r, TUnitKind kind, int32_t *&count, float *&mean, float *&deviation)
{
    switch (kind) {
    case ukSentence:
        count = &r.sentences, mean = &r.sentences_mean, deviation = &r.sentences_deviation;
        break;
    case ukParagraph:
        count = &r.paragraphs, mean = &r.paragraphs_mean, deviation = &r.paragraphs_deviation;
        break;
    case ukHeading:
        count = &r.headings, mean = &r.headings_mean, deviation = &r.headings_deviation;
        break;
    case ukSection:
        count = &r.sections, mean = &r.sections_mean, deviation = &r.sections_deviation;
        break;
    }
}

uint32_t UnitOf(char16_t c) { return c; }
uint32_t UnitOf(uint8_t c) { return c; }

const char16_t *UnitsOf(const QString &text) { return reinterpret_cast<const char16_t *>(text.utf16()); }
const uint8_t *UnitsOf(const QByteArray &text) { return reinterpret_cast<const uint8_t *>(text.constData()); }

TStoredWord StoredText(const char16_t *units, qsizetype count)
{
    // Copies the units, so the stored text outlives the buffer or the item it came from. With a
    // count of 0 the pointer is not looked at and may be null.
    return TStoredWord::Wide(count > 0 ? QString(reinterpret_cast<const QChar *>(units), count) : QString());
}
TStoredWord StoredText(const uint8_t *units, qsizetype count)
{
    return TStoredWord::Ansi(count > 0 ? QByteArray(reinterpret_cast<const char *>(units), count) : QByteArray());
}

// Plain code-unit order of two runs of units; the shorter of two equal
// runs first.
template <class U>
int32_t CompareUnits(const U *a, size_t a_units, const U *b, size_t b_units)
{
    const size_t n = std::min(a_units, b_units);
    // Bytes can go to memcmp, but UTF-16 units cannot: on a little-endian machine 0x0100 lies in
    // memory as 00 01 and would sort before 0x00FF, which lies as FF 00.
    if constexpr (sizeof(U) == 1) {
        const int order = n > 0 ? std::memcmp(a, b, n) : 0;
        if (order != 0)
            return order < 0 ? -1 : 1;
    } else {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
    }
    return a_units == b_units ? 0 : (a_units < b_units ? -1 : 1);
}

// The order of two items: the word, then the prefix. An item's text meets
// one of the other kind as CompareStored has it: both as UTF-16, where 8-bit
// text stands for an empty one.
int32_t CompareItems(const TWordlistTreeItem &x, const TWordlistTreeItem &y)
{
    // An item's prefix units follow its word units directly, so p + w_units is where the prefix
    // starts. The prefix decides only between equal words: one word under two tags makes two items
    // that stand next to each other.
    if (x.unicode && y.unicode) {
        const char16_t *p = x.WideUnits();
        const char16_t *q = y.WideUnits();
        const int32_t order = CompareUnits(p, x.w_units, q, y.w_units);
        return order != 0 ? order : CompareUnits(p + x.w_units, x.prefix_units, q + y.w_units, y.prefix_units);
    }
    if (!x.unicode && !y.unicode) {
        const uint8_t *p = x.ByteUnits();
        const uint8_t *q = y.ByteUnits();
        const int32_t order = CompareUnits(p, x.w_units, q, y.w_units);
        return order != 0 ? order : CompareUnits(p + x.w_units, x.prefix_units, q + y.w_units, y.prefix_units);
    }
    auto wideUnits = [](const TWordlistTreeItem &item, bool prefix) -> size_t {
        return item.unicode ? (prefix ? item.prefix_units : item.w_units) : 0;
    };
    // The null pointer for an 8-bit item goes with a count of 0 from wideUnits, so CompareUnits
    // compares no unit through it.
    auto wideAt = [](const TWordlistTreeItem &item, bool prefix) {
        return item.unicode ? item.WideUnits() + (prefix ? item.w_units : 0) : nullptr;
    };
    const int32_t order = CompareUnits(wideAt(x, false), wideUnits(x, false), wideAt(y, false), wideUnits(y, false));
    return order != 0 ? order
                      : CompareUnits(wideAt(x, true), wideUnits(x, true), wideAt(y, true), wideUnits(y, true));
}

// Sorts the items by CompareItems and folds each run of equal ones into
// its first: frequencies add up, and so do the texts, less one where two
// were last seen in the same text.
void MergeEqualItems(TTreeArrayOfPointer &items)
{
    // The stable sort leaves equal items in the order they were handed in, so the first of them is
    // the one that stays.
    std::stable_sort(items.begin(), items.end(),
                     [](void *a, void *b) { return CompareItems(*ItemOf(a), *ItemOf(b)) < 0; });
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        TWordlistTreeItem *item = ItemOf(items[i]);
        if (kept > 0) {
            TWordlistTreeItem *into = ItemOf(items[kept - 1]);
            if (CompareItems(*into, *item) == 0) {
                // An item at frequency 0 was met in no text, so its last_text says nothing and no
                // text is subtracted. Otherwise, with 3 texts and 2 texts both last seen in text
                // 7, the merged item has 3 + 2 - 1 = 4.
                const bool sameText = into->last_text == item->last_text && into->f > 0 && item->f > 0;
                into->f += item->f;
                into->n_files += item->n_files - (sameText ? 1 : 0);
                // The later text and position are kept because countAgain compares against them;
                // an older last_text would let the current text be counted a second time.
                into->last_text = std::max(into->last_text, item->last_text);
                into->last_position = std::max(into->last_position, item->last_position);
                continue;
            }
        }
        // kept is never ahead of i, so the items are closed up in place without overwriting one
        // not yet read. The items folded away stay in their store, which frees no single item.
        items[kept++] = item;
    }
    items.resize(kept);
}

// The first units of an item's word as two numbers that order as the
// units do (eight UTF-16 units or sixteen bytes, a short word padded with
// zeros): two items whose leads differ are ordered by them alone.
struct TItemLead {
    uint64_t high = 0;
    uint64_t low = 0;
    bool operator==(const TItemLead &other) const { return high == other.high && low == other.low; }
    bool operator<(const TItemLead &other) const { return high != other.high ? high < other.high : low < other.low; }
};

// Packs the units from the top down, so that comparing numbers compares texts. The bytes of "cat"
// give high = 0x6361740000000000 and low = 0. Of UTF-16 words four units go into each half, of
// 8-bit words eight bytes. The prefix has no part in it.
TItemLead LeadOf(const TWordlistTreeItem &item)
{
    TItemLead lead;
    const uint32_t units = item.unicode ? 8 : 16;
    const uint32_t bits = item.unicode ? 16 : 8;
    for (uint32_t i = 0; i < units; ++i) {
        // Padding with zeros puts a short word before a longer one that starts with it, as
        // CompareUnits does. Equal leads prove nothing, since the words may differ further on or
        // in the prefix, so the caller must then compare in full.
        const uint64_t unit = i >= item.w_units ? 0
                              : item.unicode    ? uint64_t(item.WideUnits()[i])
                                                : uint64_t(item.ByteUnits()[i]);
        uint64_t &half = i < units / 2 ? lead.high : lead.low;
        half = (half << bits) | unit;
    }
    return lead;
}

// Sorts distinct items of one kind by CompareItems, looking at an item's
// units only where the leads are equal.
void SortItems(TTreeArrayOfPointer &items)
{
    // The lead travels with the pointer, so most comparisons of differing words need not follow
    // the pointer into the item store.
    struct TLed {
        TItemLead lead;
        void *item;
    };
    std::vector<TLed> led;
    led.reserve(items.size());
    for (void *item : items)
        led.push_back({LeadOf(*ItemOf(item)), item});
    std::sort(led.begin(), led.end(), [](const TLed &a, const TLed &b) {
        if (!(a.lead == b.lead))
            return a.lead < b.lead;
        return CompareItems(*ItemOf(a.item), *ItemOf(b.item)) < 0;
    });
    for (size_t i = 0; i < led.size(); ++i)
        items[i] = led[i].item;
}

// A tag's brackets are either the angle brackets or the codes 25 for opening and 24 for closing;
// note that the higher code opens.
bool IsOpeningBracket(uint32_t c) { return c == '<' || c == 25; }
bool IsClosingBracket(uint32_t c) { return c == '>' || c == 24; }

}  // namespace

// ---------------------------------------------------------------------------
// The items and their store

TStoredWord TWordlistTreeItem::Word() const
{
    // Word and Prefix return copies, which stay valid when the store is released.
    return unicode ? StoredText(WideUnits(), qsizetype(w_units)) : StoredText(ByteUnits(), qsizetype(w_units));
}

TStoredWord TWordlistTreeItem::Prefix() const
{
    return unicode ? StoredText(WideUnits() + w_units, qsizetype(prefix_units))
                   : StoredText(ByteUnits() + w_units, qsizetype(prefix_units));
}

// Hands out room from the block being filled and remembers the last piece, so that DropLast can
// take it back. The address stays fixed until the store is released, which the tree nodes and
// table slots depend on.
uint8_t *TWordlistItemStore::Allocate(size_t bytes)
{
    // Rounds the size up so that the next item starts aligned too: with an alignment of 8, a need
    // of 43 bytes takes 48.
    bytes = (bytes + ItemAlignment - 1) / ItemAlignment * ItemAlignment;
    if (bytes > left_) {
        // A long word has a block of its own, so that the rest of the
        // block being filled is not lost.
        constexpr size_t OwnBlockFrom = BlockBytes / 4;
        if (bytes >= OwnBlockFrom) {
            blocks_.emplace_back(new uint8_t[bytes]);
            held_ += bytes;
            // next_ and left_ still describe the block being filled, not this one. Clearing last_
            // keeps DropLast from moving them back by the size of an earlier piece.
            last_ = nullptr;
            return blocks_.back().get();
        }
        // What was left of the former block is given up. It is less than a quarter of a block,
        // because the request did not fit in it and was itself below that size.
        blocks_.emplace_back(new uint8_t[BlockBytes]);
        held_ += BlockBytes;
        next_ = blocks_.back().get();
        left_ = BlockBytes;
    }
    uint8_t *at = next_;
    next_ += bytes;
    left_ -= bytes;
    last_ = at;
    lastBytes_ = bytes;
    return at;
}

// Lays an item out as one piece: the fixed fields, the word's units, then the prefix's units with
// nothing between them and no closing zero. WideUnits, ByteUnits and the table's Find depend on
// this layout. The units are copied, so callers may pass scratch buffers that the next word
// overwrites.
template <class U>
TWordlistTreeItem *TWordlistItemStore::New(const U *w, size_t w_units, const U *prefix, size_t prefix_units)
{
    const size_t wBytes = w_units * sizeof(U);
    const size_t prefixBytes = prefix_units * sizeof(U);
    uint8_t *at = Allocate(sizeof(TWordlistTreeItem) + wBytes + prefixBytes);
    auto *item = new (at) TWordlistTreeItem;
    item->w_units = uint32_t(w_units);
    item->prefix_units = uint32_t(prefix_units);
    item->unicode = sizeof(U) == 2;
    uint8_t *units = at + sizeof(TWordlistTreeItem);
    if (wBytes > 0)
        std::memcpy(units, w, wBytes);
    if (prefixBytes > 0)
        std::memcpy(units + wBytes, prefix, prefixBytes);
    return item;
}

// Takes back the piece handed out last, for an item that turned out to be in the tree already. An
// older item, or one in a block of its own, keeps its room until ReleaseAll. last_ is cleared in
// either case, so the same piece cannot be given back twice.
void TWordlistItemStore::DropLast(TWordlistTreeItem *item)
{
    if (item != nullptr && reinterpret_cast<uint8_t *>(item) == last_) {
        next_ -= lastBytes_;
        left_ += lastBytes_;
    }
    last_ = nullptr;
}

// After this, every pointer to an item is dangling: the tree, the type table and the pending list
// must have let go of theirs first, as Restart does.
void TWordlistItemStore::ReleaseAll()
{
    blocks_.clear();
    next_ = nullptr;
    left_ = 0;
    last_ = nullptr;
    held_ = 0;
}

// ---------------------------------------------------------------------------
// The customisation library

bool TWordlistUserFilter::Load(const QString &fileName)
{
    // A library loaded before is let go first, so after a failed load no earlier function remains
    // in use. fChange is set only when the whole load succeeds, and Changed takes it as the sign
    // that there is a filter.
    Close();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    fLibrary.setFileName(fileName);
    if (!fLibrary.load())
        return false;
    fChange = reinterpret_cast<TWordlistChangeWordFunction>(fLibrary.resolve(WordlistChangeWordExport));
    if (!fChange) {
        // A library without the expected export is of no use and is not kept loaded.
        fLibrary.unload();
        return false;
    }
    return true;
}

void TWordlistUserFilter::Close()
{
    // The function pointer is cleared before the library goes, as its address is invalid from then
    // on.
    fChange = nullptr;
    if (fLibrary.isLoaded())
        fLibrary.unload();
}

// Asks the library for the form to list a word under. False means there is no usable answer: no
// library, an exception, a null or empty text, or one beyond the bound. Do_In_Order then leaves
// the word out of the list altogether, so a library that wants a word unchanged has to return it.
bool TWordlistUserFilter::Changed(const TStoredWord &word, uint32_t LCID, TStoredWord &answer) const
{
    if (!fChange)
        return false;
    const void *result = nullptr;
    try {
        if (word.IsUnicode()) {
            const QString text = word.WideText();
            result = fChange(text.utf16(), LCID, WordlistChangeWordUnicode);
        } else {
            const QByteArray text = word.AnsiText();
            result = fChange(text.constData(), LCID, WordlistChangeWordSingleByte);
        }
    } catch (...) {
        return false;
    }
    if (!result)
        return false;
    // The answer is the library's: it is measured within the bound and
    // copied before anything else runs.
    int32_t length = 0;
    if (word.IsUnicode()) {
        const auto *p = static_cast<const char16_t *>(result);
        // Looks at LongestUserFilterAnswer + 1 units at most. A text of exactly the longest length
        // passes because its closing zero is still seen; a length one above it means that no zero
        // came in time, and the answer is refused.
        while (length <= LongestUserFilterAnswer && p[length] != 0)
            ++length;
        if (length == 0 || length > LongestUserFilterAnswer)
            return false;
        answer = TStoredWord::Wide(QString(reinterpret_cast<const QChar *>(p), length));
    } else {
        const auto *p = static_cast<const char *>(result);
        while (length <= LongestUserFilterAnswer && p[length] != 0)
            ++length;
        if (length == 0 || length > LongestUserFilterAnswer)
            return false;
        answer = TStoredWord::Ansi(QByteArray(p, length));
    }
    return true;
}

// ---------------------------------------------------------------------------
// The parent tree

TWordlistParentTree::TWordlistParentTree(T_WholeWordlistHolder *AWLH, const one_text_stats_rec &AnOverall_Stats)
    : TGeneral_Tree(), fOverall_Stats(AnOverall_Stats), WLH(AWLH)
{
    // The function holds this, so the tree must stay at its address while the base class can call
    // it.
    SetCompareFunction([this](void *a, void *b) { return Compare(a, b); });
    if (WLH)
        fLCID = uint32_t(WLH->TextSettings.lang_details.LCID);
    // The statistics start as a copy of those passed in, but the blocks are counted anew: with a
    // count of 0 the first RunningUpdate sets the mean to its own value, whatever mean was copied.
    fOverall_Stats.sttr_segments = 0;
}

TWordlistParentTree::~TWordlistParentTree()
{
    // The nodes go before the items they point to, and ReleaseItems then frees the items' memory
    // in one go.
    Clear();
    ReleaseItems();
    fUserFilter.Close();
}

// using_Unicode has three states: 1 for UTF-16, 0 for 8-bit, and below 0 while no text has settled
// the kind. Once this has run the kind is settled.
void TWordlistParentTree::SetUnicode(bool Value) { using_Unicode = Value ? 1 : 0; }

// The item's memory belongs to the store, so a node being deleted only forgets it; freeing it here
// would release part of a block.
void TWordlistParentTree::Do_Deleting(anything_ptr item) { item->this_ = nullptr; }

int32_t TWordlistParentTree::Compare(void *a, void *b) const { return CompareItems(*ItemOf(a), *ItemOf(b)); }

// ---------------------------------------------------------------------------
// The word-list tree

TWordlistTree::TWordlistTree(T_WholeWordlistHolder *AWLH, const one_text_stats_rec &AnOverall_Stats)
    : TWordlistParentTree(AWLH, AnOverall_Stats)
{
    wordlist_is_case_sensitive = GetWordlistCaseSensitive();
    fExactWordLength = GetExactWordLength();
    if (WLH) {
        tags_treatment = WLH->TextSettings.tag_treatment;
        // Stop words are taken out during the count only if a stop list is in use and the setting
        // for continuous processing is on.
        fcontinuous_stoplist_processing = WLH->Using_Stoplist && GetContinuousStopListProcessing(0);
        ftemp_stats.sttr_basis = WLH->WordlistSettings.sttr_block_size;
    }
    // The library is loaded only when the setting asks for it. If loading fails, canUserFilter is
    // false and the words are listed as they were counted.
    canUserFilter = GetUseUserFilter(0) && fUserFilter.Load(GetUserDLLFileName());
}

void TWordlistTree::SetUnicode(bool Value)
{
    // The word list, the index handler and the tree change kind together, since items and entries
    // pass between them without a further check of the kind.
    if (WLH) {
        WLH->Words().SetUnicode(Value);
        if (WLH->IndexHandler())
            WLH->IndexHandler()->SetUnicode(Value);
    }
    TWordlistParentTree::SetUnicode(Value);
}

// Goes from 8-bit to UTF-16 and not back. A call with false, or on a tree that is UTF-16 already,
// does nothing.
void TWordlistTree::ConvertToUnicode(bool IsUnicode)
{
    if (!IsUnicode || using_Unicode >= 1)
        return;
    // The items' texts change form: the table finds them again by the new.
    settleCounts();
    // The table's slots hold addresses of the 8-bit items and hash bits of their 8-bit units, and
    // neither fits the items made below.
    releaseTypeTable();
    // With an index handler the words are filed there and not in this tree, so their conversion is
    // left to it.
    if (WLH && WLH->IndexHandler()) {
        WLH->IndexHandler()->ConvertToUnicode();
    } else {
        // The code page follows the language of the list; the system's own stands in where the
        // language gives none.
        temp_codepage = LCIDToCodePage(fLCID);
        if (temp_codepage == 0)
            temp_codepage = GetACP();
        // The items are made again in UTF-16, in a store of their own that
        // takes the place of the 8-bit one.
        const uint32_t cp = temp_codepage;
        TWordlistItemStore converted;
        TTreeArrayOfPointer items;
        items.reserve(size_t(std::max(counter, 0)));
        Traverse([&](anything_ptr node) {
            const TWordlistTreeItem *item = ItemOf(node);
            TWordlistTreeItem *wide = nullptr;
            if (item->unicode) {
                const char16_t *units = item->WideUnits();
                wide = converted.New(units, item->w_units, units + item->w_units, item->prefix_units);
            } else {
                // Word and prefix are converted apart because their lengths may change: in a
                // double-byte code page four bytes can become two units, and the old w_units would
                // no longer mark where the prefix starts.
                const QByteArrayView bytes(item->ByteUnits(), qsizetype(item->w_units + item->prefix_units));
                const QString w = MultiByteToWideChar(cp, MB_PRECOMPOSED, bytes.first(qsizetype(item->w_units)));
                const QString prefix =
                    MultiByteToWideChar(cp, MB_PRECOMPOSED, bytes.sliced(qsizetype(item->w_units)));
                wide = converted.New(UnitsOf(w), size_t(w.size()), UnitsOf(prefix), size_t(prefix.size()));
            }
            // Merging reads the frequencies and last texts, so the counts have to be in place
            // before MergeEqualItems runs.
            CopyCounts(*item, *wide);
            items.push_back(wide);
        });
        // The byte order of a code page is not the UTF-16 order of its
        // letters (Š, Œ, Ž, Ÿ in 1252, ё in 1251), and two byte texts may
        // give one UTF-16 text: the items are ordered again and equal ones
        // merged, or later words would miss them.
        MergeEqualItems(items);
        // The nodes are cleared while the 8-bit store still exists. After the swap that store is
        // in the local variable and is freed when the function leaves.
        Clear();
        std::swap(fItems, converted);
        AddSortedRun(items, TRunItems::Distinct);
        // Counted afresh, since merging may have made one type of two; seeds still at 0 are not
        // types.
        fTypes = int32_t(std::count_if(items.begin(), items.end(), [](void *data) { return ItemOf(data)->f > 0; }));
        SetUnicode(true);
        // Has to come after SetUnicode: only items of the tree's current kind are taken into the
        // table.
        cacheEveryItem();
        return;
    }
    SetUnicode(true);
}

void TWordlistTree::Seed_Tree()
{
    // Two seeds may be one text in a code page without their letters (À and
    // à are both "?" in 1251): the second then finds the first, which must
    // stay at 0, uncounted and never handed to the list.
    fSeeding = true;
    // A plain word is filed with an empty prefix, so it differs from the seed with the same text
    // and gets an item of its own beside it. When Add_One refuses a seed as a duplicate, its room
    // in the store is given back.
    for (const char16_t *seed : TreeSeedWords) {
        // A seed's prefix is its word.
        const TStoredWord text = storedText(QString::fromUtf16(seed));
        TWordlistTreeItem *item = nullptr;
        if (text.IsUnicode()) {
            const QString &w = text.WideText();
            item = fItems.New(UnitsOf(w), size_t(w.size()), UnitsOf(w), size_t(w.size()));
        } else {
            const QByteArray &w = text.AnsiText();
            item = fItems.New(UnitsOf(w), size_t(w.size()), UnitsOf(w), size_t(w.size()));
        }
        anything node;
        node.this_ = item;
        if (!Add_One(node))
            fItems.DropLast(item);
    }
    fSeeding = false;
    cacheEveryItem();
}

void TWordlistTree::Restart()
{
    // The tree, the pending list and the table all point into the item store, so all three are
    // emptied before it is released. Seeding then refills the tree and builds the table again.
    Clear();
    fPending.clear();
    fTypeTable.Clear();
    ReleaseItems();
    fTypes = 0;
    Seed_Tree();
}

// Gives a text in the kind the tree holds. While the kind is not settled yet, the answer is 8-bit
// text.
TStoredWord TWordlistTree::storedText(const QString &text) const
{
    if (using_Unicode == 1)
        return TStoredWord::Wide(text);
    const uint32_t cp = LCIDToCodePage(fLCID);
    return TStoredWord::Ansi(WideCharToMultiByte(cp ? cp : GetACP(), 0, text));
}

// Bytes pass through unchanged in an 8-bit tree and are decoded by the list's code page in a
// UTF-16 one. The second parameter has no influence.
TStoredWord TWordlistTree::storedText(const QByteArray &text, bool) const
{
    if (using_Unicode == 1) {
        const uint32_t cp = LCIDToCodePage(fLCID);
        return TStoredWord::Wide(MultiByteToWideChar(cp ? cp : GetACP(), MB_PRECOMPOSED, text));
    }
    return TStoredWord::Ansi(text);
}

template <class C>
TStoredWord TWordlistTree::storedOf(const C *units, qsizetype count) const
{
    if constexpr (sizeof(C) == 2)
        return storedText(count > 0 ? QString(reinterpret_cast<const QChar *>(units), count) : QString());
    else
        return storedText(count > 0 ? QByteArray(reinterpret_cast<const char *>(units), count) : QByteArray(), false);
}

bool TWordlistTree::isContinuousStopWord(const TStoredWord &w) const
{
    const int32_t stopListSelector = 2;
    if (w.IsUnicode())
        return FoundInTheList(current_tool_var, w.WideText(), true, stopListSelector);
    return FoundInTheList(current_tool_var, w.AnsiText(), false, stopListSelector);
}

// The length goes into the figures of the current text and into the overall ones, each with its
// own count. The overall mean is thus a mean over units, not over the texts' means, and a long
// text weighs more.
void TWordlistTree::AddUnitLength(int32_t length, TUnitKind kind)
{
    for (one_text_stats_rec *r : {&ftemp_stats, &fOverall_Stats}) {
        int32_t *count = nullptr;
        float *mean = nullptr;
        float *deviation = nullptr;
        UnitFields(*r, kind, count, mean, deviation);
        RunningUpdate(*count, *mean, *deviation, length);
    }
}

// Records how many types the finished block had and starts the next. run_ws_atTokenStart becomes
// the running-word number at which the block ended: if that is 1000, the next word is filed at
// 1001, and countAgain recognises words of the new block by a position above 1000.
void TWordlistTree::CloseSTTRBlock()
{
    for (one_text_stats_rec *r : {&ftemp_stats, &fOverall_Stats})
        RunningUpdate(r->sttr_segments, r->sttr_mean, r->sttr_deviation, Clearables.valid_type_token_ratio_types);
    Clearables.token_counter = 0;
    Clearables.valid_type_token_ratio_types = 0;
    Clearables.run_ws_atTokenStart = WLH ? WLH->WordlistSettings.running_words : 0;
}

// wd[0] counts the words so far and wd[counterIndex] holds its value at the unit's start: 120 and
// 105 make a unit of 15 words. A unit without words is not recorded, so two markers in a row do no
// harm to the mean.
void TWordlistTree::addUnit(TUnitKind kind, int counterIndex)
{
    std::array<int32_t, 5> &wd = Clearables.wd_contagems;
    const int32_t length = wd[0] - wd[size_t(counterIndex)];
    if (length > 0)
        AddUnitLength(length, kind);
}

// Slots 1 to 4 of wd mark where the current sentence, paragraph, heading and section began. An end
// marker records its unit and moves the mark. A start marker records the unit before it only when
// the matching ArrayOfTagsFound entry (1, 3, 5 or 7) is 0; otherwise it just moves the mark, or
// that unit would be recorded twice. Only end markers set flags.
void TWordlistTree::handleMarker(int code, bool &heading_open, uint8_t &flags)
{
    std::array<int32_t, 5> &wd = Clearables.wd_contagems;
    switch (code) {
    case SEGMENT_SENTENCE_START:
        if (ArrayOfTagsFound[1] == 0 && !heading_open) {
            MyYieldProcess();
            addUnit(ukSentence, 1);
        }
        wd[1] = wd[0];
        break;
    case SEGMENT_SENTENCE_END:
        flags |= wfSentenceEnd;
        MyYieldProcess();
        if (!heading_open)
            addUnit(ukSentence, 1);
        // The mark moves even when an open heading kept the sentence from being recorded, so the
        // heading's words do not end up in the next sentence.
        wd[1] = wd[0];
        break;
    case SEGMENT_PARAGRAPH_START:
        if (ArrayOfTagsFound[3] == 0) {
            MyYieldProcess();
            addUnit(ukParagraph, 2);
        }
        wd[2] = wd[0];
        break;
    case SEGMENT_PARAGRAPH_END:
        flags |= wfUnitEnd;
        addUnit(ukParagraph, 2);
        wd[2] = wd[0];
        break;
    case SEGMENT_HEADING_START:
        // Until the heading ends, sentence markers record nothing: its words count as a heading
        // and not as sentences too.
        heading_open = true;
        if (ArrayOfTagsFound[5] == 0) {
            MyYieldProcess();
            addUnit(ukHeading, 3);
        }
        wd[3] = wd[0];
        break;
    case SEGMENT_HEADING_END:
        heading_open = false;
        flags |= wfUnitEnd;
        addUnit(ukHeading, 3);
        wd[3] = wd[0];
        break;
    case SEGMENT_SECTION_START:
        if (ArrayOfTagsFound[7] == 0) {
            MyYieldProcess();
            addUnit(ukSection, 4);
        }
        wd[4] = wd[0];
        break;
    case SEGMENT_SECTION_END:
        flags |= wfUnitEnd;
        addUnit(ukSection, 4);
        wd[4] = wd[0];
        break;
    default:
        break;
    }
}

bool TWordlistTree::Processed_Buffer(const void *buf, const uint16_t *wchar_types, int32_t len_in_characters,
                                     int64_t start_of_buffer, bool is_Unicode)
{
    THitBytePositions bytes(QStringView(), is_Unicode ? TBufferSource::Utf16 : TBufferSource::SingleByte,
                            start_of_buffer);
    return Processed_Buffer(buf, wchar_types, len_in_characters, bytes, is_Unicode);
}

bool TWordlistTree::Processed_Buffer(const void *buf, const uint16_t *wchar_types, int32_t len_in_characters,
                                     THitBytePositions &bytes, bool is_Unicode)
{
    // An empty buffer holds nothing to count and is not a failure; the tree's kind stays as it
    // was.
    if (!buf || !wchar_types || len_in_characters <= 0)
        return true;
    // A UTF-16 buffer turns the items UTF-16 when the reader did not say so
    // first; an 8-bit first text makes them single-byte.
    if (is_Unicode && using_Unicode < 1)
        ConvertToUnicode(true);
    else if (!is_Unicode && using_Unicode < 0)
        SetUnicode(false);
    // An 8-bit buffer that follows UTF-16 ones leaves the tree as it is; countWord converts its
    // words one by one.
    if (is_Unicode)
        scanBuffer(static_cast<const char16_t *>(buf), wchar_types, len_in_characters, bytes);
    else
        scanBuffer(static_cast<const uint8_t *>(buf), wchar_types, len_in_characters, bytes);
    return true;
}

// Walks one buffer with the word finder, which calls the sink for markers and words in text order.
// The sink holds references to the buffer and the tree and lives for this call alone; heading_open
// therefore starts as false in each buffer.
template <class C>
void TWordlistTree::scanBuffer(const C *text, const uint16_t *kinds, int32_t len, THitBytePositions &bytes)
{
    // The word list's sink of the word finder: each marker handled, each
    // word counted.
    struct TCounterSink {
        TWordlistTree &tree;
        const C *text;
        THitBytePositions &bytes;
        const std::atomic<int> &stopLevel;
        bool heading_open = false;
        // The level is read anew at each call, so a stop asked for while the buffer is being read
        // takes effect inside it. Words counted up to then stay counted.
        bool Stopped() const { return stopLevel >= StopLevelNow; }
        void Marker(int code)
        {
            // The flags describe a word, and a marker on its own has none to give them to.
            uint8_t none = 0;
            tree.handleMarker(code, heading_open, none);
        }
        void Word(const TFoundWord &w)
        {
            // Counted before its end marker is handled, so that the last word of a sentence is
            // part of the sentence's length. Words that are dropped later take this count back.
            ++tree.Clearables.wd_contagems[0];
            uint8_t flags = w.punctuationAfter ? wfPunctuation : 0;
            if (w.endMarker != 0)
                tree.handleMarker(w.endMarker, heading_open, flags);
            // Words come in increasing order: the positions' cursor counts
            // only the characters since the word before.
            tree.countWord(text, w.start, w.end, w.isNumber, w.blanks, w.tagChars, flags, bytes.ByteOf(w.start));
        }
    } sink{*this, text, bytes, WLH ? WLH->Run().panic_mode : ProcessRunContext().panic_mode};
    FindWords(kinds, len, sink);
}

// Prepares one word for counting. The word's span, start to end, still contains its tag and any
// blanks; they are taken out here and the text is brought into the tree's kind. WLH must be set
// from here on.
template <class C>
void TWordlistTree::countWord(const C *text, int32_t start, int32_t end, bool is_number, int32_t blanks,
                              int32_t tag_chars, uint8_t flags, int64_t byte_position)
{
    TWordToCount<C> cut;
    cut.tag_chars = tag_chars;
    // The length is that of the word alone: "<NN>dog" spans 7 characters with 4 for the tag, which
    // leaves 3. The limits on word length are applied to this number.
    cut.length = (end - start) - blanks - tag_chars;
    cut.is_number = is_number;
    cut.flags = flags;
    cut.byte_position = byte_position;
    // Blanks go first, because splitOffTag looks for the brackets by their place in the closed-up
    // units.
    closeUpBlanks(cut, text, start, end, blanks);
    splitOffTag(cut);
    // Raised before the word is filed, as its position in the running text is read from here;
    // appliedSettings takes it back for a word that is too short.
    ++WLH->WordlistSettings.running_words;

    // The items hold UTF-16 or 8-bit text as the tree does: a word of the
    // other kind (an 8-bit text after a UTF-16 one) is converted first.
    constexpr bool wideBuffer = sizeof(C) == 2;
    if (wideBuffer != (using_Unicode == 1)) {
        const TStoredWord word = storedOf(cut.word, cut.word_units);
        const TStoredWord tag = storedOf(cut.tag, cut.tag_units);
        if (word.IsUnicode()) {
            // The converted texts are kept in members because countConverted passes on bare
            // pointers, which must hold until the word is filed.
            fWideWord = word.WideText();
            fWideTag = tag.WideText();
            countConverted(cut, UnitsOf(fWideWord), fWideWord.size(), UnitsOf(fWideTag), fWideTag.size());
        } else {
            fAnsiWord = word.AnsiText();
            fAnsiTag = tag.AnsiText();
            countConverted(cut, UnitsOf(fAnsiWord), fAnsiWord.size(), UnitsOf(fAnsiTag), fAnsiTag.size());
        }
        return;
    }
    countCut(cut);
}

// Carries over what does not depend on the kind of text. The length stays the one measured in the
// buffer, so converting does not alter which words are too short or too long.
template <class C, class U>
void TWordlistTree::countConverted(const TWordToCount<C> &cut, const U *word, qsizetype word_units, const U *tag,
                                   qsizetype tag_units)
{
    TWordToCount<U> converted;
    converted.word = word;
    converted.word_units = word_units;
    converted.tag = tag;
    converted.tag_units = tag_units;
    converted.tag_chars = cut.tag_chars;
    converted.length = cut.length;
    converted.is_number = cut.is_number;
    converted.flags = cut.flags;
    converted.byte_position = cut.byte_position;
    countCut(converted);
}

template <class C>
void TWordlistTree::closeUpBlanks(TWordToCount<C> &word, const C *text, int32_t start, int32_t end, int32_t blanks)
{
    // The usual word is not copied but pointed to where it lies in the buffer.
    if (blanks <= 0) {
        word.word = text + start;
        word.word_units = end - start;
        return;
    }
    // A word with blanks inside is gathered in a shared scratch buffer without them, "10 000" as
    // "10000". The pointer holds until the next such word reuses the buffer.
    auto &units = UnitsBuffer<C>();
    units.clear();
    for (int32_t p = start; p < end; ++p)
        if (uint32_t(text[p]) != ' ')
            units.push_back(text[p]);
    word.word = units.data();
    word.word_units = qsizetype(units.size());
}

// The tag written with the word: before it ("<NN>dog") or after it
// ("dog<NN>"). Without brackets the tag part is the word's own start.
template <class U>
void TWordlistTree::splitOffTag(TWordToCount<U> &word)
{
    word.tag = nullptr;
    word.tag_units = 0;
    if (word.tag_chars <= 0)
        return;
    has_defined_tags = true;
    const U *all = word.word;
    const qsizetype n = word.word_units;
    // The tag's length is kept within the word's units, so neither pointer nor count can lead past
    // its end.
    const qsizetype tagUnits = std::min<qsizetype>(word.tag_chars, n);
    qsizetype opening = 0;
    while (opening < n && !IsOpeningBracket(UnitOf(all[opening])))
        ++opening;
    // "<NN>dog" with 4 tag characters: the closing bracket is at 3, so the tag is the first 4
    // units and the word starts at 4 with 7 - 3 - 1 = 3 units. Without a closing bracket the word
    // keeps all its units.
    if (opening == 0) {
        qsizetype closing = 1;
        while (closing < n && !IsClosingBracket(UnitOf(all[closing])))
            ++closing;
        word.tag = all;
        word.tag_units = tagUnits;
        if (closing < n) {
            word.word = all + closing + 1;
            word.word_units = n - closing - 1;
        }
    } else if (opening < n) {
        // "dog<NN>": the opening bracket is at 3, so the tag starts there with 4 units and the
        // word is cut to its first 3.
        word.tag = all + opening;
        word.tag_units = std::min<qsizetype>(word.tag_chars, n - opening);
        word.word_units = opening;
    } else {
        word.tag = all;
        word.tag_units = tagUnits;
    }
}

template <class U>
void TWordlistTree::countCut(TWordToCount<U> &word)
{
    // Tested before the block's token counter is raised, so a stop word takes no place in a
    // type/token block. Its count in the unit lengths is taken back, while running_words keeps it.
    if (fcontinuous_stoplist_processing && isContinuousStopWord(storedOf(word.word, word.word_units))) {
        --Clearables.wd_contagems[0];
        return;
    }
    // The block closes once its last word is filed, so every block holds
    // sttr_block_size counted words.
    ++Clearables.token_counter;
    const int32_t blockSize = WLH->WordlistSettings.sttr_block_size;
    if (appliedSettings(word)) {
        fileWord(word);
        fYield.Step();
    }
    // The counter is at least 1 here, so a block size of 0 closes no block at all.
    if (Clearables.token_counter == blockSize)
        CloseSTTRBlock();
}

// Changes the word as the settings ask and tells whether it is to be filed. The order matters: a
// number is turned into its mark before the cut, and its mark of one unit is then too short to be
// cut.
template <class U>
bool TWordlistTree::appliedSettings(TWordToCount<U> &word)
{
    wordlist_settings_rec &settings = WLH->WordlistSettings;
    // Static because word.word points at it after this function has returned.
    static constexpr U NumberMark[] = {U('#')};
    const bool numbersKept = WLH->TextSettings.numbers_included != 0;
    if (word.is_number && !numbersKept) {
        // A number left out is filed as "#", so all such numbers share one type. It stays a
        // running word but no longer counts towards sentence and other unit lengths; word.length
        // is still that of the number.
        --Clearables.wd_contagems[0];
        ++Clearables.numbers_removed_count;
        word.word = NumberMark;
        word.word_units = 1;
    }

    // A long word keeps its first longest - 1 characters and a "+".
    const int32_t longest = settings.max_word_length;
    // With a limit of 5, "elephants" becomes "elep+", so long words with the same first four
    // letters fall together. A limit below 1 means no limit. The test of word_units keeps the
    // copied range inside the word.
    if (longest >= 1 && word.length > longest && !fExactWordLength && word.word_units > longest) {
        auto &cut = CutBuffer<U>();
        cut.assign(word.word, word.word + (longest - 1));
        cut.push_back(U('+'));
        word.word = cut.data();
        word.word_units = qsizetype(cut.size());
    }

    // A word below the least length is taken out of the unit lengths and the running words, where
    // it was entered before its length was looked at, and is not filed.
    if (word.length < settings.min_word_length) {
        --Clearables.wd_contagems[0];
        --settings.running_words;
        return false;
    }
    // The bounds protect the array. A cut word is entered under its full length; one above
    // LongestCountedLength is filed without being entered here.
    if (word.length >= 0 && word.length <= LongestCountedLength)
        ++ftemp_stats.word_lengths[size_t(word.length)];
    return true;
}

template <class U>
void TWordlistTree::fileWord(const TWordToCount<U> &word)
{
    wordlist_settings_rec &settings = WLH->WordlistSettings;
    // With an index handler the word goes there and the tree stays untouched. The record holds
    // views into the buffer or a scratch buffer, so it is good for the length of this call.
    if (TIndexHandler *index = WLH->IndexHandler()) {
        TIndexHandler::TWordRecord record;
        if constexpr (sizeof(U) == 2) {
            record.wide = QStringView(word.word, word.word_units);
            record.wideTag = QStringView(word.tag, word.tag_units);
        } else {
            record.narrow = QByteArrayView(word.word, word.word_units);
            record.narrowTag = QByteArrayView(word.tag, word.tag_units);
        }
        record.length = word.length;
        record.tag_chars = word.tag_chars;
        record.text_number = Clearables.file_number;
        record.byte_position = word.byte_position;
        record.overall_running_words = settings.running_words;
        record.text_running_words = Clearables.this_files_entries;
        record.features = word.flags;
        index->HandleAWord(Clearables.valid_type_token_ratio_types, record);
        return;
    }
    if (tags_treatment == CountTagsOnly) {
        // When tags alone are counted, a word without one is passed over, and the tag serves as
        // both word and prefix.
        if (word.tag_chars <= 0)
            return;
        countType(word.tag, word.tag_units, word.tag, word.tag_units);
    } else {
        countType(word.word, word.word_units, word.tag, word.tag_chars > 0 ? word.tag_units : 0);
    }
}

void TWordlistTree::AddWordToTree(const TStoredWord &word, const TStoredWord &tag, int32_t tag_chars, int32_t)
{
    // Files a text that is already cut, without the length and number settings and without raising
    // running_words. The tag is read in the word's form, so both must be of one kind. For an
    // untagged word the word's own pointer with a count of 0 stands for the empty prefix.
    auto add = [&](const auto &w, const auto &t) {
        if (tags_treatment == CountTagsOnly) {
            if (tag_chars > 0)
                countType(UnitsOf(t), t.size(), UnitsOf(t), t.size());
        } else if (tag_chars > 0) {
            countType(UnitsOf(w), w.size(), UnitsOf(t), t.size());
        } else {
            countType(UnitsOf(w), w.size(), UnitsOf(w), 0);
        }
    };
    if (word.IsUnicode())
        add(word.WideText(), tag.WideText());
    else
        add(word.AnsiText(), tag.AnsiText());
}

template <class U>
void TWordlistTree::countType(const U *w, qsizetype w_units, const U *prefix, qsizetype prefix_units)
{
    // Counted as a type of the current block in advance. If countAgain finds that the word has
    // already been met in this block, it takes the count back.
    ++Clearables.valid_type_token_ratio_types;
    constexpr bool wide = sizeof(U) == 2;
    // A repeated word ends here, without going down the tree or taking room in the store.
    if (TWordlistTreeItem *known = fTypeTable.Find(w, size_t(w_units), prefix, size_t(prefix_units))) {
        countAgain(*known);
        return;
    }
    // A word of the other kind than the tree's goes down the tree, which
    // must hold every item for it; its item may compare equal to a word of
    // the tree's kind, which the table cannot tell.
    const bool treeKind = wide == (using_Unicode == 1);
    if (!treeKind) {
        settleCounts();
        fTreeHoldsUncached = true;
    }
    // The item is made before it is known whether the tree has an equal one, since the tree
    // compares items and not bare texts.
    TWordlistTreeItem *item = fItems.New(w, size_t(w_units), prefix, size_t(prefix_units));
    item->f = 1;
    item->n_files = 1;
    item->last_text = Clearables.file_number;
    item->last_position = WLH->WordlistSettings.running_words;
    if (!fTreeHoldsUncached && !fSeeding) {
        // The table knows every item: the word is new.
        if (fTypeTable.Insert(item)) {
            item->in_table = true;
            // The item is in the table but not yet in the tree. That is allowed only while the
            // table knows every item, because a search of the tree would miss the pending ones; so
            // each path that turns to the tree settles them first.
            fPending.push_back(item);
            ++Clearables.this_files_entries;
            ++fTypes;
            return;
        }
        // The table cannot hold it: it goes down the tree after the others.
        settleCounts();
        fTreeHoldsUncached = true;
    }
    anything node;
    node.this_ = item;
    fMatchedNode = nullptr;
    // A null answer means that an equal item was found. Do_Found_Match has then already counted it
    // and left its node in fMatchedNode, so the new item can be dropped.
    anything_ptr counted = Add_OnePtr(node);
    if (counted) {
        ++Clearables.this_files_entries;
        ++fTypes;
    } else {
        fItems.DropLast(item);
        counted = fMatchedNode;
    }
    // From here on the item is found in the table (when it takes it).
    TWordlistTreeItem *kept = counted ? ItemOf(counted) : nullptr;
    if (kept && !kept->in_table && kept->unicode == wide && fTypeTable.Insert(kept))
        kept->in_table = true;
}

void TWordlistTree::Do_Found_Match(anything_ptr node)
{
    // Remembered for countType, which gets no node from the tree when the item was not added.
    fMatchedNode = node;
    if (fSeeding)
        return;
    countAgain(*ItemOf(node));
}

// Counts a further occurrence of an item, whether the table or the tree found it. A seed at 0
// becomes a type at its first occurrence. Text numbers have to rise from text to text, as a
// smaller last_text is what shows that the item is new to this one.
inline void TWordlistTree::countAgain(TWordlistTreeItem &item)
{
    if (item.f <= 0)
        ++fTypes;
    ++item.f;
    if (item.last_text < Clearables.file_number) {
        ++Clearables.this_files_entries;
        item.last_text = Clearables.file_number;
        ++item.n_files;
    } else if (item.last_position > Clearables.run_ws_atTokenStart) {
        --Clearables.valid_type_token_ratio_types;
    }
    // Set last, since the test above needs the position of the occurrence before.
    item.last_position = WLH->WordlistSettings.running_words;
}

void TWordlistTree::settleCounts() { addPendingToTree(); }

void TWordlistTree::releaseTypeTable()
{
    // From here on words are looked for in the tree, unless it is empty and there is nothing to
    // miss. The pending items must be settled first: without the table nothing would find them.
    fTypeTable.Clear();
    fTreeHoldsUncached = counter > 0;
}

void TWordlistTree::addPendingToTree()
{
    if (fPending.empty())
        return;
    TTreeArrayOfPointer run;
    // The pending list is emptied by the swap before the tree takes the run. Adding one sorted run
    // spares a search from the root for each item.
    std::swap(run, fPending);
    SortItems(run);
    // No item of the run is in the tree already, nor twice in the run.
    AddSortedRun(run, TRunItems::Distinct);
}

void TWordlistTree::cacheEveryItem()
{
    // Filling the table does not change the tree's content, so its modified mark is put back to
    // what it was before the walk.
    const bool modified = fModified;
    const bool treeWide = using_Unicode == 1;
    bool every = true;
    fTypeTable.Clear();
    Traverse([&](anything_ptr node) {
        TWordlistTreeItem *item = ItemOf(node);
        // An item of the other kind compares with a word as an empty text
        // does, which no table look-up can tell.
        if (!item || item->unicode != treeWide) {
            every = false;
            return;
        }
        // The table refuses an item whose address does not fit its slots. One refusal is enough to
        // make unknown words go down the tree, since missing in the table then no longer means
        // new.
        item->in_table = fTypeTable.Insert(item);
        every = every && item->in_table;
    });
    fModified = modified;
    fTreeHoldsUncached = !every;
}

void TWordlistTree::Do_In_Order(anything_ptr node)
{
    TWordlistTreeItem *item = ItemOf(node);
    if (!item)
        return;
    const wordlist_settings_rec &settings = WLH->WordlistSettings;
    // An item at 0 (a seed no text held) never becomes an entry, whatever
    // the lowest frequency kept.
    if (item->f <= 0 || item->f < settings.min_frequency || item->f > settings.max_frequency)
        return;
    TMVWordList &words = WLH->Words();
    TStoredWord w = item->Word();
    // The frequency limits were applied to the item's own count above, before any answer of the
    // library brings items together.
    if (canUserFilter) {
        TStoredWord answer;
        if (!fUserFilter.Changed(w, fLCID, answer))
            return;
        // When the library changed the word and an entry with that text has been handed over, the
        // frequency is added to that entry and no second one is made. fHandedOver holds the
        // entry's index by its text.
        if (using_Unicode >= 0 && CompareStored(answer, w) != 0) {
            w = answer;
            // Latin-1 maps each byte to one character, so different byte texts keep different
            // keys. It serves as a key here and is not meant as a decoding of the text.
            const QString key = answer.IsUnicode() ? answer.WideText() : QString::fromLatin1(answer.AnsiText());
            const auto found = fHandedOver.constFind(key);
            if (found != fHandedOver.constEnd()) {
                words.WordlistEntry(found.value())->data.f += item->f;
                return;
            }
        }
    }
    const bool unicode = using_Unicode == 1;
    TWordlist_entry_rec rec;
    rec.n_files = item->n_files;
    rec.f = item->f;
    rec.w = w;
    rec.prefix = item->Prefix();
    // An empty text of the items' kind.
    rec.suffix = unicode ? TStoredWord::Wide(QString()) : TStoredWord::Ansi(QByteArray());
    words.highest_frequency = std::max(words.highest_frequency, rec.f);
    const int32_t at = words.Add(CreateEntry<TWordlistEntry>(&words, unicode, rec));
    // Only entries without a prefix are remembered, so counts are not added to an entry that
    // belongs to one particular tag.
    if (canUserFilter && item->PrefixIsEmpty())
        fHandedOver.insert(w.IsUnicode() ? w.WideText() : QString::fromLatin1(w.AnsiText()), at);
    MyYieldProcess();
}

void TWordlistTree::HandItemsToWordList()
{
    // The word list grows while the items are walked: the type table gives
    // its memory back first (counting goes on without it if need be).
    settleCounts();
    releaseTypeTable();
    // The map holds indexes into the word list, which are good for one hand-over only.
    fHandedOver.clear();
    WLH->Words().SetUnicode(using_Unicode == 1);
    // Walks the nodes in tree order, so the entries arrive sorted by word and then prefix.
    Traverse([this](anything_ptr node) { Do_In_Order(node); });
    fHandedOver.clear();
}

// ---------------------------------------------------------------------------
// The type table

template <class U>
uint64_t TWordlistTypeTable::HashOf(const U *w, size_t w_units, const U *prefix, size_t prefix_units)
{
    // The word's hash is passed into that of the prefix, so both texts shape the result. Find
    // hashes loose texts and HashOfItem stored ones through this same function; if the two
    // differed, items in the table would not be found.
    return TTreeNodeCache::HashOf(prefix, prefix_units * sizeof(U), TTreeNodeCache::HashOf(w, w_units * sizeof(U)));
}

uint64_t TWordlistTypeTable::HashOfItem(const TWordlistTreeItem &item)
{
    if (item.unicode) {
        const char16_t *units = item.WideUnits();
        return HashOf(units, item.w_units, units + item.w_units, item.prefix_units);
    }
    const uint8_t *units = item.ByteUnits();
    return HashOf(units, item.w_units, units + item.w_units, item.prefix_units);
}

namespace {

// A slot: the item's address in the low 48 bits, the hash's top 16 above.
constexpr int SlotTagShift = 48;
// The mask keeps the 48 address bits and drops the hash bits above them.
constexpr uint64_t SlotAddressMask = (uint64_t(1) << SlotTagShift) - 1;

TWordlistTreeItem *ItemInSlot(uint64_t slot) { return reinterpret_cast<TWordlistTreeItem *>(uintptr_t(slot & SlotAddressMask)); }

}  // namespace

template <class U>
TWordlistTreeItem *TWordlistTypeTable::Find(const U *w, size_t w_units, const U *prefix, size_t prefix_units) const
{
    // Probes slot after slot from the place the hash's low bits give. The number of slots is a
    // power of two, so the mask wraps around the end, and the empty slots that Insert leaves make
    // sure that the loop ends.
    if (slots_.empty())
        return nullptr;
    constexpr bool wide = sizeof(U) == 2;
    const uint64_t hash = HashOf(w, w_units, prefix, prefix_units);
    const uint64_t tag = hash >> SlotTagShift;
    const size_t mask = slots_.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const uint64_t slot = slots_[i];
        if (slot == 0)
            return nullptr;
        // The hash bits kept in the slot rule out nearly all other items without reading them from
        // memory. Equal bits are no proof, so lengths and units are still compared.
        if ((slot >> SlotTagShift) != tag)
            continue;
        TWordlistTreeItem *item = ItemInSlot(slot);
        if (item->unicode != wide || item->w_units != w_units || item->prefix_units != prefix_units)
            continue;
        const U *units = reinterpret_cast<const U *>(item + 1);
        if ((w_units == 0 || std::memcmp(units, w, w_units * sizeof(U)) == 0)
            && (prefix_units == 0 || std::memcmp(units + w_units, prefix, prefix_units * sizeof(U)) == 0))
            return item;
    }
}

// Does not look for an equal item already there: the caller must have made sure of that. A false
// answer leaves the table as it was.
bool TWordlistTypeTable::Insert(TWordlistTreeItem *item)
{
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(item));
    // A null item would look like an empty slot, and an address above 48 bits would run into the
    // hash bits.
    if (item == nullptr || (address & ~SlotAddressMask) != 0)
        return false;
    // At most half full, so a probe ends soon at an empty slot.
    if ((count_ + 1) * 2 > slots_.size())
        grow();
    // With 1024 slots the 512th item still fits, as 512 * 2 = 1024; for the 513th the table grows
    // to 2048 first. The hash is placed after growing because its slot depends on the table's
    // size.
    const uint64_t hash = HashOfItem(*item);
    place(hash, address | ((hash >> SlotTagShift) << SlotTagShift));
    ++count_;
    return true;
}

// Needs at least one empty slot, or the search would not end; both callers see to that.
void TWordlistTypeTable::place(uint64_t hash, uint64_t slot)
{
    const size_t mask = slots_.size() - 1;
    size_t i = size_t(hash) & mask;
    while (slots_[i] != 0)
        i = (i + 1) & mask;
    slots_[i] = slot;
}

void TWordlistTypeTable::grow()
{
    constexpr size_t FirstSlots = 1024;
    // The first call makes 1024 slots, later ones double them, which keeps the number a power of
    // two.
    std::vector<uint64_t> old(std::max(FirstSlots, slots_.size() * 2), 0);
    std::swap(old, slots_);
    // A slot holds just the top 16 bits of the hash, so the whole hash is worked out again from
    // the item. The items must therefore still be in their store whenever the table grows.
    for (const uint64_t slot : old)
        if (slot != 0)
            place(HashOfItem(*ItemInSlot(slot)), slot);
}

void TWordlistTypeTable::Clear()
{
    // Swapping with an empty vector gives the memory back, which clear() alone would not do.
    std::vector<uint64_t>().swap(slots_);
    count_ = 0;
}

// ---------------------------------------------------------------------------
// The buffer processor

TWordlistBufferProcessor::TWordlistBufferProcessor(T_WholeWordlistHolder *AWHL, bool aIsFirstFile,
                                                   bool ARequiringPrecomposedCharacters, int32_t L,
                                                   const TChosenFileDetailsFullRec &d, TWordlistTree *ATree,
                                                   TTextTagHandler *ATextTagHandler,
                                                   TOnUnicodeChangeEvent AnOnUnicodeChange)
    : TBufferProcessor(&AWHL->BufferDocument(), aIsFirstFile, GetMaySaveMVBufferFile(),
                       ARequiringPrecomposedCharacters, L, d, ATextTagHandler, std::move(AnOnUnicodeChange),
                       [AWHL](const TFileHandledRec &rec, bool first) { AWHL->UpdateAllFileHandledInfo(rec, first); }),
      TheTree(ATree), WLH(AWHL)
{
    // The figures of the current text start afresh with each processor. The reset also wipes the
    // block basis, so it is set again right after.
    TheTree->ftemp_stats = one_text_stats_rec();
    TheTree->ftemp_stats.sttr_basis = WLH->StatsList().Overall_stats.sttr_basis;
    QString folder = d.folder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    TheTree->ftemp_stats.file_name = folder + d.base.file_name;
}

bool TWordlistBufferProcessor::SetupTheBuffer()
{
    // The base class runs first, as the size in FileHandledInfo is read after it; a text whose
    // setup failed adds nothing to the overall size.
    const bool ok = TBufferProcessor::SetupTheBuffer();
    WordListTagTreatment = WLH->TextSettings.tag_treatment;
    // Section starts are kept only when the tags include sections and there is an index handler.
    Retaining_Section_Starts = fTagHandler && fTagHandler->HasSectionTags && WLH->IndexHandler() != nullptr;
    if (fTagHandler)
        fTagHandler->fTagFoundHandler = nullptr;
    if (ok)
        TheTree->fOverall_Stats.text_size += int32_t(uint32_t(uint64_t(FileHandledInfo.size) & 0xFFFFFFFFu));
    return ok;
}

bool TWordlistBufferProcessor::ProcessAChunkOfFile(int32_t filenum, int32_t, int32_t)
{
    // Read once, before the work on the buffer: with a stop already asked for, the chunk is
    // refused and none of its words are counted.
    const bool ok = WLH->Run().panic_mode < StopLevelNow;
    // Both steps work on the buffer itself and so have to come before the scan. In a list that
    // ignores case, Capitalise makes the forms alike here; the comparison of items knows nothing
    // of case.
    if (GetCutLowCase())
        CutLowerCaseWords();
    if (!TheTree->wordlist_is_case_sensitive)
        Capitalise();
    const int32_t runningBefore = WLH->WordlistSettings.running_words;
    // handleMarker needs these counts to tell whether a start marker has to record the unit before
    // it.
    TheTree->SetArrayOfTagsFound(BufferDetails.ArrayOfTextMarkersFound);
    TheTree->fOverall_Stats.text_number = filenum;
    if (!ok)
        return false;
    THitBytePositions bytes = BytePositionsOf(*this);
    TheTree->Processed_Buffer(StartOfText(), WChar_Kinds_Start(), Count(), bytes, TextIsUnicode());
    // The counting raises one running total for the whole list, so the chunk's share is the
    // difference: 5000 before and 5350 after add 350 to this text and to the overall figures.
    // Words taken back as too short are not in it.
    const int32_t grown = WLH->WordlistSettings.running_words - runningBefore;
    TheTree->ftemp_stats.running_words += grown;
    TheTree->fOverall_Stats.running_words += grown;
    TheTree->fOverall_Stats.text_number = filenum;
    // Reports the number of types so far when there is a window to tell. The message is posted, so
    // counting does not wait for the window.
    if (global_own_HWnd != 0)
        PostMessage(global_own_HWnd, MV_WM_TYPES_SO_FAR, 0, qintptr(TheTree->TypesCount()));
    return true;
}
