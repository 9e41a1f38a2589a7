// The list's finds: a word by the list's own comparison (a binary search
// on a list sorted alphabetically, a walk of ascending look-ups), and a
// word by its place (at the start, at the end, within, a number).
//
// TMVBaseDataClass's finds (Find_PosWord, the Find_Word forms,
// Find_WordFrom, the finds group and SetOwnWordFinds), declared in
// work_MV_base.h.

#include "core/work_MV_base.h"

#include "core/work_MV_comparisons.h"
#include "outside/code_pages.h"
#include "outside/locale_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/mykpsmall.h"

#include <algorithm>

void TMVBaseDataClass::SetOwnWordFinds(TFindWordPosMethod findPos, TCompareWordsMethod compareWords)
{
    fOwnFindWordPos = findPos;
    fOwnCompareWords = compareWords;
}

int32_t TMVBaseDataClass::Find_PosWord(const TStoredWord &w, bool, bool at_start, bool at_end, bool is_number,
                                       int32_t from_row)
{
    if (fOwnFindWordPos)
        FindWordPosFunct = fOwnFindWordPos;
    TCompareKey key;
    key.word = w;
    key.sort_mode = CompareMode();
    for (int32_t i = std::max(0, from_row); i < fCount; ++i) {
        MyYieldProcess();
        if (i >= fCount)
            break;
        TMVBaseListObject *entry = CurrentList[size_t(i)].get();
        if (entry && (this->*FindWordPosFunct)(entry, key, at_start, at_end, is_number) == 0)
            return i;
    }
    return -1;
}

int32_t TMVBaseDataClass::Find_Word(const TStoredWord &w)
{
    if (fOwnCompareWords)
        CompareWordsFunct = fOwnCompareWords;
    const TStoredWord nowt = fOperatingInUnicode ? TStoredWord::Wide(QString()) : TStoredWord::Ansi(QByteArray());
    return Find_Word(FindKey(w, nowt, nowt), fCount);
}

int32_t TMVBaseDataClass::Find_Word(const TStoredWord &w, const TStoredWord &prefix, const TStoredWord &suffix)
{
    if (fOwnCompareWords)
        CompareWordsFunct = fOwnCompareWords;
    return Find_Word(FindKey(w, prefix, suffix), fCount);
}

int32_t TMVBaseDataClass::Find_Word(const TStoredWord &w, const TStoredWord &prefix, const TStoredWord &suffix,
                                    int32_t upto)
{
    return Find_Word(FindKey(w, prefix, suffix), upto);
}

TCompareKey TMVBaseDataClass::FindKey(const TStoredWord &w, const TStoredWord &prefix,
                                      const TStoredWord &suffix) const
{
    TCompareKey key;
    key.word = w;
    key.prefix = prefix;
    key.suffix = suffix;
    // Routines that compare whole texts read the word as text.
    key.widestring = w.ToWideString(uint32_t(Codepage));
    if (!w.IsUnicode())
        key.ansistring = w.AnsiText();
    key.sort_mode = CompareMode();
    return key;
}

int32_t TMVBaseDataClass::Find_Word(const TCompareKey &key, int32_t upto)
{
    if (upto <= 0)
        return -1;
    if (SortSettings.sort_is_alph_ascending)
        return bisect(key, std::min(upto, fCount));
    for (int32_t i = 0; i < fCount; ++i) {
        TMVBaseListObject *entry = CurrentList[size_t(i)].get();
        if (entry && (this->*CompareWordsFunct)(entry, key) == 0)
            return i;
    }
    return -1;
}

int32_t TMVBaseDataClass::Find_WordFrom(const TStoredWord &w, const TStoredWord &prefix, const TStoredWord &suffix,
                                        int32_t &from)
{
    TFindWalk walk;
    walk.from = from;
    const int32_t at = Find_WordFrom(w, prefix, suffix, walk);
    from = walk.from;
    return at;
}

namespace {

// The stretch of a sorted list that a word is looked for in: every entry
// before lo sorts before the word; hi is the list's count or an entry that
// does not sort before it, whose order against the word is hiOrder.
struct TSortedStretch {
    int32_t lo = 0;
    int32_t hi = 0;
    int32_t hiOrder = 1;
};

// Narrows the stretch by the last walk: by its edge while the edge holds
// (the list and its sort unchanged), else by where it stopped. True when
// that places the word (hi is then its place).
template <class Order>
bool narrowByWalk(const TFindWalk &walk, bool edgeHolds, int32_t count, Order order, TSortedStretch &s)
{
    if (edgeHolds) {
        // Entry edge - 1 sorts before entry edge: a word equal to the edge
        // sorts after it too.
        const int32_t edge = walk.edge;
        const int32_t o = order(edge);
        if (o == 0) {
            s.lo = s.hi = edge;
            s.hiOrder = 0;
            return true;
        }
        if (o < 0) {
            s.lo = edge + 1;
            return false;
        }
        s.hi = edge;
        s.hiOrder = o;
        const bool placed = order(edge - 1) < 0;
        s.lo = placed ? edge : 0;
        return placed;
    }
    if (walk.from > 0 && walk.from <= count && order(walk.from - 1) < 0)
        s.lo = walk.from;
    return false;
}

// Gallops forward from lo in doubling steps, then bisects what is left, to
// the first entry that does not sort before the word.
template <class Order> void gallopAndBisect(Order order, TSortedStretch &s)
{
    for (int64_t step = 1;; step *= 2) {
        const int64_t probe = int64_t(s.lo) + step - 1;
        if (probe >= s.hi)
            break;
        const int32_t o = order(int32_t(probe));
        if (o >= 0) {
            s.hi = int32_t(probe);
            s.hiOrder = o;
            break;
        }
        s.lo = int32_t(probe) + 1;
    }
    while (s.lo < s.hi) {
        const int32_t mid = s.lo + (s.hi - s.lo) / 2;
        const int32_t o = order(mid);
        if (o < 0) {
            s.lo = mid + 1;
        } else {
            s.hi = mid;
            s.hiOrder = o;
        }
    }
}

}  // namespace

int32_t TMVBaseDataClass::Find_WordFrom(const TStoredWord &w, const TStoredWord &prefix, const TStoredWord &suffix,
                                        TFindWalk &walk)
{
    if (!SortSettings.sort_is_alph_ascending || fCount <= 0)
        return Find_Word(w, prefix, suffix);
    if (fOwnCompareWords)
        CompareWordsFunct = fOwnCompareWords;
    const TCompareKey key = FindKey(w, prefix, suffix);
    const auto order = [this, &key](int32_t i) {
        return CompareSign((this->*CompareWordsFunct)(CurrentList[size_t(i)].get(), key));
    };
    const bool edgeHolds = walk.list == this && walk.stamp == fChangeStamp && walk.LCID == fLCID
                           && walk.sortMode == key.sort_mode && walk.edge > 0 && walk.edge < fCount;
    TSortedStretch stretch;
    stretch.hi = fCount;
    if (!narrowByWalk(walk, edgeHolds, fCount, order, stretch))
        gallopAndBisect(order, stretch);
    const int32_t hi = stretch.hi;
    walk.from = hi;
    walk.edge = -1;
    walk.list = this;
    walk.stamp = fChangeStamp;
    walk.LCID = fLCID;
    walk.sortMode = key.sort_mode;
    if (hi == fCount || stretch.hiOrder != 0) {
        // The entry before hi sorts before w and hi after it.
        if (hi > 0 && hi < fCount)
            walk.edge = hi;
        return -1;
    }
    // One equal entry is the one the bisection meets too; among several it
    // picks by its own steps.
    if (hi + 1 < fCount) {
        const int32_t next = order(hi + 1);
        if (next == 0)
            return bisect(key, fCount);
        if (next > 0)
            walk.edge = hi + 1;
    }
    fnearest_word_num = hi;
    return hi;
}

int32_t TMVBaseDataClass::bisect(const TCompareKey &key, int32_t upto)
{
    if (upto <= 0)
        return -1;
    int32_t lo = 0;
    int32_t hi = upto;
    int32_t mid = 0;
    int32_t rc = 0;
    int32_t step = 0;
    do {
        mid = int32_t((int64_t(lo) + hi) / 2);
        // The sign of the whole result decides: a compare routine may answer
        // any integer, and only its sign means before, equal or after.
        rc = CompareSign((this->*CompareWordsFunct)(CurrentList[size_t(mid)].get(), key));
        step = (hi - lo) / 2;
        if (rc < 0)
            lo += step;
        else
            hi -= step;
    } while (rc != 0 && step >= 1);
    fnearest_word_num = mid;
    return rc == 0 ? mid : -1;
}

int32_t TMVBaseDataClass::Find_WordStr(const QString &w, bool case_sensitive)
{
    if (w.isEmpty())
        return -1;
    const TStoredWord sought =
        fOperatingInUnicode ? TStoredWord::Wide(w) : TStoredWord::Ansi(WideCharToMultiByte(uint32_t(Codepage), 0, w));
    return findWordInMode(sought, case_sensitive);
}

int32_t TMVBaseDataClass::Find_WordStr(const QByteArray &w, bool case_sensitive)
{
    if (w.isEmpty())
        return -1;
    const TStoredWord sought = fOperatingInUnicode ? TStoredWord::Wide(ConvertedToWideString(w, uint32_t(Codepage)))
                                                   : TStoredWord::Ansi(w);
    return findWordInMode(sought, case_sensitive);
}

int32_t TMVBaseDataClass::findWordInMode(const TStoredWord &w, bool case_sensitive)
{
    if (fOwnCompareWords)
        CompareWordsFunct = fOwnCompareWords;
    const TStoredWord nowt = fOperatingInUnicode ? TStoredWord::Wide(QString()) : TStoredWord::Ansi(QByteArray());
    TCompareKey key = FindKey(w, nowt, nowt);
    key.sort_mode = case_sensitive ? 0 : NORM_IGNORECASE;
    return Find_Word(key, fCount);
}

int32_t TMVBaseDataClass::Find_PosWordStr(const QString &w, bool case_sensitive, bool at_start, bool at_end,
                                          bool is_number, int32_t from_row)
{
    comparing_case_sensitively = case_sensitive;
    if (w.isEmpty())
        return -1;
    if (fOperatingInUnicode) {
        const QString sought = case_sensitive ? w : WinUpperCased(w, fLCID);
        return Find_PosWord(TStoredWord::Wide(sought), case_sensitive, at_start, at_end, is_number, from_row);
    }
    return Find_PosWordStr(WideCharToMultiByte(uint32_t(Codepage), 0, w), case_sensitive, at_start, at_end,
                           is_number, from_row);
}

int32_t TMVBaseDataClass::Find_PosWordStr(const QByteArray &w, bool case_sensitive, bool at_start, bool at_end,
                                          bool is_number, int32_t from_row)
{
    comparing_case_sensitively = case_sensitive;
    if (w.isEmpty())
        return -1;
    if (fOperatingInUnicode) {
        const QString wide = ConvertedToWideString(w, uint32_t(Codepage));
        return Find_PosWordStr(wide, case_sensitive, at_start, at_end, is_number, from_row);
    }
    const QByteArray sought = case_sensitive ? w : WinUpperCased(QByteArrayView(w), fLCID);
    return Find_PosWord(TStoredWord::Ansi(sought), case_sensitive, at_start, at_end, is_number, from_row);
}
