/*
 * Keeps a word list: entries of a word with its affixes, frequency and number of texts, beside
 * fFreqNums, which names for each row of the frequency view an entry's place in the list. A sort
 * runs through installSort, which picks a level's comparison, SetBase, which fills the shared
 * SortBase from one entry, and the Compare methods, which weigh other entries against it.
 * AfterSort then rebuilds the frequency order, since its places hold for one arrangement of the
 * entries. Rows of the grid and places in the list are different numbers in the frequency view,
 * and BaseGridKind decides how a row is read. Streams carry the sort kind and the frequency order
 * ahead of the base list's own data.
 */
#include "corpus/wordlist.h"

#include "core/mv_stats_list.h"
#include "core/mvelin_minimal_progress.h"
#include "core/work_derived.h"
#include "corpus/index_handler.h"
#include "corpus/kw_list_support.h"
#include "outside/base_headingsu.h"
#include "outside/binary_stream.h"
#include "outside/code_pages.h"
#include "outside/lemmatiser.h"
#include "outside/locale_utilities.h"
#include "outside/generalruntime_const.h"
#include "outside/my_string_functions.h"
#include "outside/my_types_mini.h"
#include "outside/myfilestreamu.h"
#include "outside/mykpsmall.h"
#include "outside/sysutils_format.h"
#include "outside/text_conversion_routines.h"
#include "outside/tokvault.h"
#include "outside/yield_every.h"

#include <QDateTime>
#include <QLocale>
#include <QScopedValueRollback>
#include <QtEndian>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using kwlists::DefaultCodepage;
// The frequency sort reports progress every this many items.
constexpr int32_t FreqSortProgressStep = 1024;
// The frequency-order loops report progress every this many entries.
constexpr int32_t FreqOrderProgressStep = 4096;
// The stop-list word-length table covers lengths 0 to 50.
constexpr int32_t LongestCountedWordLength = 50;

// The text of a typed number; false for anything that is not an integer.
bool TypedInteger(const QString &Value, int32_t &result)
{
    bool ok = false;
    const int32_t v = Value.trimmed().toInt(&ok);
    // A failed parse leaves result as it was, so a caller can hand over the field itself: " 12 "
    // stores 12, while "12a" keeps the old number.
    if (ok)
        result = v;
    return ok;
}

}  // namespace

// SortWithProgress puts this name in its message. A kind outside the switch gives a null string,
// so the message then shows no name.
QString WordlistSortName(uint8_t kind)
{
    switch (kind) {
    case wordlist_alphabetical: return QString(_MVAlphabetical);
    case wordlist_case_sensitive: return QString(_MVCaseSensitive);
    case wordlist_reverse_alphabetical: return QString(_MVReverseAlphabetical);
    case wordlist_word_length: return QString(_MVWordLength);
    case wordlist_prefix: return QString(_MVPrefix);
    case wordlist_suffix: return QString(_MVSuffix);
    case wordlist_consistency: return QString(_MVConsistency);
    case wordlist_category: return QString(_MVSet);
    case wordlist_lemmas: return QString(_MVLemmas);
    case wordlist_computed_value: return QString(_MVComputed);
    case wordlist_customstringsort: return QString(_MVCustomSort);
    default: return QString();
    }
}

// ---------------------------------------------------------------------------
// TWordlistEntry

TWordlistEntry::TWordlistEntry(TMVBaseDataClass *AParent, bool using_Unicode)
    : TMVBaseListObject(AParent, using_Unicode)
{
}

// Affixes that d leaves null are replaced by an empty text in the form this entry uses, UTF-16 or
// 8-bit. The word gets no such care: a null one stays null.
TWordlistEntry::TWordlistEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TWordlist_entry_rec &d)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
    if (data.prefix.IsNull())
        data.prefix = emptyWord();
    if (data.suffix.IsNull())
        data.suffix = emptyWord();
}

// Takes the word by moving it, for readPlainEntries, which builds each word just to hand it over.
// All three texts are stored as UTF-16 whatever using_Unicode says, so this constructor belongs to
// Unicode lists.
TWordlistEntry::TWordlistEntry(TMVBaseDataClass *AParent, bool using_Unicode, int32_t n_files, int32_t f,
                               QString &&word)
    : TMVBaseListObject(AParent, using_Unicode),
      data{n_files, f, TStoredWord::Wide(std::move(word)), TStoredWord::Wide(QStringLiteral("")),
           TStoredWord::Wide(QStringLiteral(""))}
{
}

// The cast is unchecked: Parent must be a TMVWordList or null, and callers that may meet an entry
// without a list test the result.
TMVWordList *TWordlistEntry::list() const { return static_cast<TMVWordList *>(Parent); }

TStoredWord TWordlistEntry::emptyWord() const
{
    return fUnicodeStrings ? TStoredWord::Wide(QString()) : TStoredWord::Ansi(QByteArray());
}

// Finds the entry that a grid row shows. Outside the frequency view that is this entry and row
// stays as it is. In the frequency view row is replaced by the place in the list: with an order of
// {4, 0, 2}, row 0 becomes 4. Null comes back when the row or the place stored for it is out of
// range, as can happen when the list has shrunk since the order was made.
TWordlistEntry *TWordlistEntry::RowEntry(int32_t &row)
{
    TMVWordList *owner = list();
    if (!owner || owner->BaseGridKind != WordlistFrequencyGridKind)
        return this;
    const std::vector<int32_t> &order = owner->FrequencyNums();
    if (row < 0 || size_t(row) >= order.size())
        return nullptr;
    row = order[size_t(row)];
    if (row < 0 || row >= owner->Count())
        return nullptr;
    return owner->WordlistEntry(row);
}

void TWordlistEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    data = TWordlist_entry_rec();
}

void TWordlistEntry::ConvertToUnicode(uint32_t cp)
{
    data.w = BaseConvertedToUnicode(cp, data.w);
    data.prefix = BaseConvertedToUnicode(cp, data.prefix);
    data.suffix = BaseConvertedToUnicode(cp, data.suffix);
}

// The list works the number out, because percentages need its statistics and joined forms. The
// arguments change places on the way: the list takes the column first.
float TWordlistEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum)
{
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0.0f;
}

QString TWordlistEntry::ThisListsMainWordAsWideString(bool) const
{
    return data.w.ToWideString(Parent ? uint32_t(Parent->Codepage) : DefaultCodepage);
}

// Gives a cell's text for the entry shown at RowNum, which in the frequency view need not be this
// one; hence every field below is read through entry and not through this.
QString TWordlistEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode)
{
    int32_t row = RowNum;
    TWordlistEntry *entry = RowEntry(row);
    if (!entry)
        return QString();
    switch (ColNum) {
    case wlcol_word: {
        const QString word = entry->ThisListsMainWordAsWideString(use_Unicode);
        // Whatever stands up to and including the first TagEndCharacter is left out of the shown
        // word. The stored word keeps it, so sorts and searches still see the tag.
        const qsizetype tagEnd = word.indexOf(QChar(TagEndCharacter));
        return tagEnd >= 0 ? word.mid(tagEnd + 1) : word;
    }
    case wlcol_freq: return QString::number(entry->data.f);
    case wlcol_texts: return QString::number(entry->data.n_files);
    case wlcol_set: return entry->GetCategory(ColNum).text;
    // The qualified name calls the base version directly; a plain virtual call would come back to
    // this method and recurse without end.
    default: return entry->TMVBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
    }
}

// Writes to the entry shown at RowNum. Nothing is sorted again here, so after a new word or
// frequency both the list order and the frequency order still reflect the old value until the next
// sort.
void TWordlistEntry::SetAWordAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode)
{
    int32_t row = RowNum;
    TWordlistEntry *entry = RowEntry(row);
    if (!entry)
        return;
    switch (ColNum) {
    case wlcol_word: entry->data.w = entry->NewStoredWord(Value); break;
    // Text that is no integer leaves the old frequency in place, since TypedInteger writes to it
    // just on success.
    case wlcol_freq: TypedInteger(Value, entry->data.f); break;
    case wlcol_texts: TypedInteger(Value, entry->data.n_files); break;
    case wlcol_set: entry->SetCategoryString(Value, ColNum); break;
    default: break;
    }
}

// A prefix belongs to the word column, so a question about another column gets a null string, as
// does a row that names no entry.
QString TWordlistEntry::GetAPrefixAsString(int32_t RowNum, int32_t ColNum, bool)
{
    int32_t row = RowNum;
    TWordlistEntry *entry = RowEntry(row);
    if (!entry || ColNum != wlcol_word)
        return QString();
    return entry->data.prefix.ToWideString(Parent ? uint32_t(Parent->Codepage) : DefaultCodepage);
}

// The column is not looked at here: a call for any column sets the prefix of the row's entry.
// SetASuffixAsString works the same way.
void TWordlistEntry::SetAPrefixAsString(int32_t RowNum, int32_t, const QString &Value, bool)
{
    int32_t row = RowNum;
    if (TWordlistEntry *entry = RowEntry(row))
        entry->data.prefix = entry->NewStoredWord(Value);
}

QString TWordlistEntry::GetASuffixAsWideString(int32_t RowNum, int32_t ColNum, bool)
{
    int32_t row = RowNum;
    TWordlistEntry *entry = RowEntry(row);
    if (!entry || ColNum != wlcol_word)
        return QString();
    return entry->data.suffix.ToWideString(Parent ? uint32_t(Parent->Codepage) : DefaultCodepage);
}

void TWordlistEntry::SetASuffixAsString(int32_t RowNum, int32_t, const QString &Value, bool)
{
    int32_t row = RowNum;
    if (TWordlistEntry *entry = RowEntry(row))
        entry->data.suffix = entry->NewStoredWord(Value);
}

bool TWordlistEntry::SaveToStream(QIODevice &Stream, bool use_Unicode)
{
    // The order of the fields is the saved format: n_files, f, word, prefix, suffix.
    // ReadFromReader and readPlainEntries rely on it, so a change here needs the same change in
    // both. An exception from the stream counts as a failed save.
    try {
        TBinaryWriter w(Stream);
        w.i32(data.n_files);
        w.i32(data.f);
        return w.ok() && WriteStoredWord(w, data.w, use_Unicode) && WriteStoredWord(w, data.prefix, use_Unicode) &&
               WriteStoredWord(w, data.suffix, use_Unicode);
    } catch (const std::exception &) {
        return false;
    }
}

bool TWordlistEntry::ReadFromStream(QIODevice &Stream, bool use_Unicode)
{
    TBinaryReader r(Stream);
    return ReadFromReader(r, use_Unicode);
}

// Fills the entry in the order SaveToStream wrote it and raises the list's highest_frequency and
// its note of texts on the way. That happens before the word is read, so a false result can leave
// the entry half filled and those figures already raised.
bool TWordlistEntry::ReadFromReader(TBinaryReader &r, bool use_Unicode)
{
    try {
        // A new entry (as a list reads them) has nothing to clear.
        if (!data.w.IsNull() || !data.prefix.IsNull() || !data.suffix.IsNull())
            data = TWordlist_entry_rec();
        data.n_files = r.i32();
        data.f = r.i32();
        // Every text of a word adds at least one to its frequency.
        if (!r.ok() || data.n_files < 0 || data.f < data.n_files)
            return false;
        TMVWordList *owner = list();
        if (owner) {
            if (owner->highest_frequency < data.f)
                owner->highest_frequency = data.f;
            owner->NoteTextsRead(data.n_files);
        }
        // Without a list there is no version number to ask for, so such an entry is read as the
        // form that stores no affixes.
        const bool storesAffixes = owner && owner->GetVersionNumber() >= WordlistAffixesVersion;
        // The affixes start as a stored empty one is read (a UTF-16 text
        // read empty is not null), so an empty stored affix, the common
        // case, is passed over by its count alone.
        if (use_Unicode) {
            data.prefix.SetWide(storesAffixes ? QString(0, Qt::Uninitialized) : QString());
            data.suffix.SetWide(storesAffixes ? QString(0, Qt::Uninitialized) : QString());
        } else {
            data.prefix.SetAnsi(QByteArray());
            data.suffix.SetAnsi(QByteArray());
        }
        if (!ReadStoredWord(r, use_Unicode, data.w))
            return false;
        if (!storesAffixes)
            return true;
        // A zero count is consumed and the affix keeps the empty text prepared above; otherwise
        // the ordinary read takes the count and the text together.
        const auto readAffix = [&](TStoredWord &affix) {
            return r.TakeZeroCount() || ReadStoredWord(r, use_Unicode, affix);
        };
        if (!readAffix(data.prefix) || !readAffix(data.suffix))
            return false;
        // owner cannot be null here, because storesAffixes is true just for an entry with a list.
        // One entry with an affix is enough to mark the whole list.
        if (!owner->StoredListInfo.data.has_affixes && (!data.prefix.IsEmpty() || !data.suffix.IsEmpty()))
            owner->StoredListInfo.data.has_affixes = 1;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// This length is measured by the global function on the converted text and serves the length sort
// and the stop-list table, while WordLength below reports the stored text's own length.
int32_t TWordlistEntry::MyWordLength(bool use_Unicode)
{
    return ::MyWordLength(ThisListsMainWordAsWideString(use_Unicode));
}

int32_t TWordlistEntry::WordLength(bool) { return int32_t(data.w.Length()); }

// ---------------------------------------------------------------------------
// TFreqlist

void TFreqlist::FreqSort(int32_t total)
{
    // total scales the progress figures and has no part in the sorting; a total of 0 or less keeps
    // the sort silent.
    if (size() > 1)
        quickSort(0, int32_t(size()) - 1, total);
}

namespace {

// Negative when a comes first: higher key, then lower position.
inline int compareOrder(const wordlist_next_order_rec_type &a, const wordlist_next_order_rec_type &b)
{
    // A frequency of 9 at place 7 comes before 5 at place 2, and of two entries with 5 the one at
    // the lower place comes first. Places differ from entry to entry, so no two items tie and an
    // unstable sort still has one possible result.
    if (a.f != b.f)
        return a.f > b.f ? -1 : 1;
    if (a.current_order != b.current_order)
        return a.current_order < b.current_order ? -1 : 1;
    return 0;
}

}  // namespace

// Sorts items lo to hi, both included, by splitting around the middle item. With frequencies {1,
// 9, 5} the pivot is 9: the 1 and the 9 change places, giving {9, 1, 5}, and the loop goes on with
// the last two, which a second swap turns into {9, 5, 1}.
void TFreqlist::quickSort(int32_t lo, int32_t hi, int32_t total)
{
    TWordlistNextOrderHolder *items = data();
    while (lo < hi) {
        MyYieldProcess();
        int32_t i = lo;
        int32_t j = hi;
        // The pivot is a copy, since the swaps below can move the item it came from. The middle is
        // worked out in 64 bits so that lo + hi cannot overflow.
        const wordlist_next_order_rec_type pivot = items[(int64_t(lo) + hi) / 2].data;
        do {
            // Neither scan tests for the ends of the range: in the first round the pivot's own
            // item stops them, and later the items already swapped do. Comparing with <= or >= 0
            // instead would let them run past the ends.
            while (compareOrder(items[i].data, pivot) < 0)
                ++i;
            while (compareOrder(items[j].data, pivot) > 0)
                --j;
            if (i <= j) {
                std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Progress follows the position i and not the work done, so the figure can fall when the
        // sort turns to another part.
        if (i % FreqSortProgressStep == 0 && total > 0 && !ProgressReporter->Hidden)
            ProgressReporter->ThisPercent(int32_t(int64_t(i) * 100 / total));
        // The smaller part by recursion, the larger by the loop: the depth
        // stays logarithmic.
        if (j - lo < hi - i) {
            if (lo < j)
                quickSort(lo, j, total);
            lo = i;
        } else {
            if (i < hi)
                quickSort(i, hi, total);
            hi = j;
        }
    }
}

// ---------------------------------------------------------------------------
// TMVWordList

using kwlists::DocumentCodepage;
using kwlists::DocumentLCID;

// Starts the list as 8-bit text in the document's code page, with an alphabetical main sort. A
// load or an import that brings Unicode switches the form later through SetCodepageAndUnicode.
TMVWordList::TMVWordList(TMVBaseListObjectClass TheEntriesClass, TMorvelinholder *patrao, int32_t signature,
                         list_type ListType)
    : TMVBaseList(TheEntriesClass, signature, false, DocumentCodepage(patrao), DocumentLCID(patrao), ListType,
                  WordlistGridKind)
{
    // The callback holds this, so it is good for as long as the list stays at its address.
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
    subtract_stoplist_wordlengths = GetStopListSubtractWordLengths(0);
    fpatrao = patrao;
    SetCodepageAndUnicode(false, DocumentCodepage(patrao));
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TMVWordList::CompareWordWithBase);
    FindWordPosFunct = static_cast<TFindWordPosMethod>(&TMVWordList::CompareBoundedWordWithBase);
    SetOwnWordFinds(FindWordPosFunct, CompareWordsFunct);
    EnsureAlphabeticalAscendingSort();
    // Copied once the alphabetical sort is installed, so the last settings equal the current ones
    // from the start.
    LastSortSettings = SortSettings;
}

TMVWordList::~TMVWordList() = default;

// The new entry stands last in the list and gets the last row of the frequency view whatever its
// frequency: when it makes five entries, 4 is appended. The order so keeps one number per entry
// until the next rebuild puts it right.
void TMVWordList::LemmaEntryAdded()
{
    TMVBaseList::LemmaEntryAdded();
    fFreqNums.push_back(Count() - 1);
}

// Adds the word's frequency, not 1, to the slot of its length: a stopped word of three letters
// found 120 times adds 120 to slot 3.
void TMVWordList::AdjustStopListWordLengths(TMVBaseListObject *AObject)
{
    if (!subtract_stoplist_wordlengths || !AObject)
        return;
    auto *entry = entryOf(AObject);
    const int32_t length = entry->MyWordLength(OperatingInUnicode());
    // Longer words have no slot in the table.
    if (length >= 0 && length <= LongestCountedWordLength)
        stoplist_wordlengths[size_t(length)] += entry->data.f;
}

// Turns alphabetical levels into custom ones once a custom list is present. It goes to installSort
// directly, because SetSortSystem with level 0 would empty the comparisons of all three levels.
void TMVWordList::CheckCustomSortLevels()
{
    TMVBaseList::CheckCustomSortLevels();
    if (CustomSortStringList.isEmpty())
        return;
    // Only the alphabetical levels change: the other levels keep their
    // comparisons.
    for (uint8_t level = 0; level < 3; ++level)
        if (fcurrentsort[level] == wordlist_alphabetical)
            installSort(level, wordlist_customstringsort);
}

// The frequency order holds places in the list, and a sort moves the entries to other places, so
// the order has to be built anew after each sort.
void TMVWordList::AfterSort()
{
    TMVBaseList::AfterSort();
    ComputeFrequencyOrder();
}

int32_t TMVWordList::Cumulative_distinguisher() { return BaseGridKind == WordlistFrequencyGridKind ? 2 : 1; }

void TMVWordList::DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo)
{
    SortWithProgress(LCID() & 0xFFFF, ACol, start, finish, with_undo);
}

// ALCID becomes the list's own LCID and stays so after the sort. The upper bits of an LCID name a
// sort variant and are masked off, so 0x10407 sorts as 0x0407.
void TMVWordList::SortWithProgress(uint32_t ALCID, int32_t ACol, int32_t start, int32_t finish, bool with_undo)
{
    SetLCID(ALCID & 0xFFFF);
    if (Count() > SortMessageThreshold && !ProgressReporter->Hidden)
        ProgressReporter->ProgressLongMessage(QString(_MVSort) + QStringLiteral(": ") +
                                              WordlistSortName(fcurrentsort[0]) + QStringLiteral(" (") +
                                              CurrentLanguageName() + QStringLiteral(")"));
    TMVBaseList::DoASort(ACol, start, finish, with_undo);
}

TWordFreqAndSourceRec TMVWordList::GetNextCloudDatum()
{
    // row is the lambda's own copy, which WordlistData may overwrite with a place in the list. The
    // frequency given is the entry's own, without its joined forms.
    return NextCloudDatum([this](int32_t row, TWordFreqAndSourceRec &datum) {
        const TWordlist_entry_rec rec = WordlistData(BaseGridKind == WordlistFrequencyGridKind, row);
        datum.word = storedText(rec.w);
        datum.freq = rec.f;
        return true;
    });
}

// Gives the place in the list of row i of the frequency view, and i itself for another kind of
// window or a row the order does not hold: with fFreqNums {2, 0, 1}, 0 gives 2 and 3 gives 3.
int32_t TMVWordList::ConvertedForFrequency(int32_t i, uint8_t window_type)
{
    if (window_type != WordlistFrequencyGridKind || i < 0 || size_t(i) >= fFreqNums.size())
        return i;
    const int32_t converted = fFreqNums[size_t(i)];
    // An order left behind by a removal names no entry: list order then.
    return converted >= 0 && converted < Count() ? converted : i;
}

// ARow goes both ways: in the frequency view it comes back as the entry's place in the list, and
// callers such as DrawgridDataRec go on with that. The record returned is a copy. The row must
// name an entry, since the entry is used without a test for null.
TWordlist_entry_rec TMVWordList::WordlistData(bool ByFrequency, int32_t &ARow) const
{
    if (ByFrequency && ARow >= 0 && size_t(ARow) < fFreqNums.size()) {
        const int32_t converted = fFreqNums[size_t(ARow)];
        if (converted >= 0 && converted < Count())
            ARow = converted;
    }
    return WordlistEntry(ARow)->data;
}

// ARow is a place in the list and not a row of the frequency view. An entry with a frequency of 10
// and a joined total of 7 gives 10, or 17 with full lemma processing.
int32_t TMVWordList::CorrectFreq(int32_t ARow, bool Afull_lemma_processing) const
{
    int32_t result = WordlistEntry(ARow)->data.f;
    if (Afull_lemma_processing)
        result += JoinedFrequencyTotal(ARow);
    return result;
}

int32_t TMVWordList::ComputedCurrentTokens() const
{
    // Added up in 64 bits and then clamped, so a sum past INT32_MAX gives INT32_MAX and does not
    // wrap to a negative number. Joined forms are not part of it.
    int64_t sum = 0;
    for (int32_t i = 0; i < Count(); ++i)
        sum += WordlistEntry(i)->data.f;
    return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

void TMVWordList::RecomputeTokens()
{
    if (fStats)
        fStats->Overall_stats.running_words_used = ComputedCurrentTokens();
}

// Measures against running_words: 50 of 2000 gives 2.5. With no statistics, or no running words to
// divide by, the number comes back unscaled.
float TMVWordList::PercentOfTokens(float f) const
{
    if (fStats && fStats->Overall_stats.running_words > 0)
        return float(double(f) * 100.0 / fStats->Overall_stats.running_words);
    return f;
}

// Gives the number behind a grid cell, or 0 for a row outside the list. Two row numbers are kept
// apart: row becomes the place in the list, which the joined forms are looked up by, while
// displayRow stays the grid's row for row numbers and computed columns.
float TMVWordList::NumericalData(int32_t ACol, int32_t ARow)
{
    const int32_t displayRow = ARow;
    int32_t row = ARow;
    if (row < 0 || row >= Count())
        return 0.0f;
    const TWordlist_entry_rec rec = WordlistData(BaseGridKind == WordlistFrequencyGridKind, row);
    // Columns past the set column hold computed values, numbered from the first one after the
    // standard headings. They must leave before the switch, whose mask would fold a high column
    // onto a standard one: 130 & 0x7F is 2.
    if (ACol > wlcol_set)
        return float(GetParsedValue(ACol - OfficialStandardNOfHeaders(ListType()), displayRow, ACol));
    switch (ACol & 0x7F) {
    case wlcol_N: return RowNumberValue(displayRow);
    case wlcol_freq: return float(rec.f);
    case wlcol_freq_percent: return PercentOfTokens(float(rec.f));
    case wlcol_texts: return float(rec.n_files);
    case wlcol_texts_percent:
        if (fStats && fStats->Count() >= 1)
            return float(double(rec.n_files) * 100.0 / fStats->Count());
        return float(rec.n_files);
    case wlcol_lemmas: {
        // With a joined total of 7 and an own frequency of 10 this column gives 7 or 17, as the
        // head-word setting decides.
        const int32_t joined = JoinedFrequencyTotal(row);
        return float(GetLemmaHeadWordFreqOnly() ? joined : joined + rec.f);
    }
    default: return 1.0f;
    }
}

// Lists the members of a lemma with their frequencies, as in "go[10] goes[4] went[3]", the head
// first unless the settings leave it out. entry is a place in the list.
QString TMVWordList::lemmaText(int32_t entry)
{
    // GetAWordAsString reads its row by BaseGridKind and would convert the place once more in the
    // frequency view, so the list view is set for the time being and the old kind put back
    // afterwards.
    const uint8_t savedKind = BaseGridKind;
    BaseGridKind = WordlistGridKind;
    const auto itemText = [](const QString &word, int32_t f) { return word + QStringLiteral("[%1] ").arg(f); };
    QString text;
    TWordlistEntry *head = WordlistEntry(entry);
    if (!GetLemmaOmitHeadWordInWordlist())
        text = itemText(head->GetAWordAsString(entry, wlcol_word, OperatingInUnicode()), head->data.f);
    if (const TJoinlist *joined = GetJoinList(entry)) {
        for (const TMVEntryRef &other : *joined) {
            auto *form = static_cast<TWordlistEntry *>(other.get());
            text += itemText(storedText(form->data.w), form->data.f);
        }
    }
    BaseGridKind = savedKind;
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// Completes the cell that the base made. Headings and cells outside the entries go back untouched;
// entry cells get their number, word, lemma text or category here.
drawgrid_data_rec TMVWordList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (!IsEntryCell(d, ARow, Count()))
        return d;
    const int32_t kind = d.Column;
    const int32_t displayRow = ARow;
    // The calls below read rows by BaseGridKind and not by aGridKind, so the two must agree before
    // the first of them. The kind stays set after the call.
    BaseGridKind = aGridKind;
    // entryIndex is turned into the place in the list, while displayRow is kept for calls that
    // convert the row themselves. Converting twice names another entry: with an order of {2, 0,
    // 1}, row 0 is place 2, and 2 converted again is 1.
    int32_t entryIndex = ARow;
    const TWordlist_entry_rec rec = WordlistData(aGridKind == WordlistFrequencyGridKind, entryIndex);
    const bool hasJoined = HasJoinedEntries(entryIndex);
    if (d.heading.IsNumeric) {
        float value = d.Value;
        // For a head word the two frequency columns take the lemma figure from the lemmas column.
        // The text columns use the entry's own count when it is 1; in other cases, and for the
        // remaining columns, the base's value stands.
        if (hasJoined) {
            if (kind == wlcol_freq)
                value = NumericalData(wlcol_lemmas, displayRow);
            else if (kind == wlcol_freq_percent)
                value = PercentOfTokens(NumericalData(wlcol_lemmas, displayRow));
            else if ((kind == wlcol_texts || kind == wlcol_texts_percent) && rec.n_files == 1)
                value = NumericalData(kind, displayRow);
        } else {
            value = NumericalData(kind, displayRow);
        }
        SetNumericCell(d, value, TPercentColourPart::Text);
        return d;
    }
    d.DataType = TextCellDataType;
    if (kind == wlcol_word) {
        textsett_rec32 settings;
        GetTextSettings(settings);
        d.Prefix.clear();
        d.Suffix.clear();
        d.Text = WordlistEntry(entryIndex)->GetAWordAsString(displayRow, wlcol_word, OperatingInUnicode());
        // Affix display 2 shows the prefix in place of the word; the base
        // supplies no prefix, so the word stays.
        if (settings.tag_treatment == 2 && !d.Prefix.isEmpty()) {
            d.Text = d.Prefix;
            d.Prefix.clear();
        }
    } else if (kind == wlcol_lemmas) {
        if (hasJoined)
            d.Text = lemmaText(entryIndex);
    } else if (kind >= wlcol_set) {
        d.Text = GetACategoryString(entryIndex, kind);
    }
    return d;
}

bool TMVWordList::DataHasAssociatedIndexData() { return fHasIndexHandler && fHasIndexHandler(); }

void TMVWordList::EnsureAlphabeticalAscendingSort()
{
    EnsureAlphabeticalAscendingSortBy([this] { SetSortSystem(0, wordlist_alphabetical); });
}

void TMVWordList::Remove(int32_t index)
{
    // The base removal lets the entry go with its slot.
    TMVBaseList::Remove(index);
}

// The mask and the remainder bring any number to one of the three levels: both 0x81 and 4 give
// level 1.
uint8_t TMVWordList::GetSortSystem(uint8_t level) const { return fcurrentsort[(level & 0x7F) % 3]; }

// Sets what a level sorts by without moving an entry. Level 0 has to be set first: it empties the
// comparisons of all three levels, and one installed earlier for level 1 or 2 would be lost,
// although fcurrentsort still names its kind.
void TMVWordList::SetSortSystem(uint8_t level, uint8_t kind)
{
    const uint8_t l = (level & 0x7F) % 3;
    if (l == 0) {
        SortSettings.mainsorts = {};
        SetMainSortAlphabetical(kind == wordlist_alphabetical || kind == wordlist_customstringsort);
    }
    installSort(l, kind);
}

// Records the kind and installs its comparison together, because SetBase prepares the key by the
// kind and the comparison reads it. An unknown kind leaves the level with a default-made
// comparison.
void TMVWordList::installSort(uint8_t level, uint8_t kind)
{
    fcurrentsort[level] = kind;
    TMVBaseListSortCompare routine;
    switch (kind) {
    case wordlist_alphabetical: routine = SortCompareOf(this, &TMVWordList::CompareWordWithBase); break;
    case wordlist_case_sensitive: routine = SortCompareOf(this, &TMVWordList::CompareCapitalWithBase); break;
    case wordlist_reverse_alphabetical: routine = {&TMVBaseDataClass::CompareReversedWithBase, this}; break;
    case wordlist_word_length: routine = {&TMVBaseDataClass::CompareWordLength, this}; break;
    case wordlist_prefix: routine = SortCompareOf(this, &TMVWordList::ComparePrefixWithBase); break;
    case wordlist_suffix: routine = SortCompareOf(this, &TMVWordList::CompareSuffixWithBase); break;
    case wordlist_consistency: routine = SortCompareOf(this, &TMVWordList::CompareTextsWithBase); break;
    case wordlist_category: routine = {&TMVBaseDataClass::CompareCategoryWithBase, this}; break;
    case wordlist_lemmas: routine = {&TMVBaseDataClass::CompareJoinedCountWithBase, this}; break;
    case wordlist_computed_value: routine = SortCompareOf(this, &TMVWordList::CompareComputedWithBase); break;
    case wordlist_customstringsort: routine = SortCompareOf(this, &TMVWordList::CompareCustomSortWithBase); break;
    default: break;
    }
    SortSettings.mainsorts[level] = routine;
}

// Makes P the entry that others are compared with. The word and both affixes are filled in for
// every kind; the switch adds the one derived value that the stage's kind compares, so that it is
// worked out once for P and not at every comparison.
void TMVWordList::SetBase(TMVBaseListObject *P, uint8_t SortStage)
{
    auto *entry = entryOf(P);
    SortBase.word = entry->data.w;
    SortBase.prefix = entry->data.prefix;
    SortBase.suffix = entry->data.suffix;
    switch (fcurrentsort[SortStage % 3]) {
    case wordlist_case_sensitive: SortBase.number = BeginsWithCapital(storedText(entry->data.w)) ? 1 : 0; break;
    case wordlist_reverse_alphabetical: SetReverseBaseWord(entry->data.w); break;
    case wordlist_word_length: SortBase.number = entry->MyWordLength(OperatingInUnicode()); break;
    case wordlist_consistency: SortBase.number = entry->data.n_files; break;
    // This kind, the lemma count and the computed value are looked up by place and not through P,
    // so compare_ID_base must already hold P's place when SetBase is called.
    case wordlist_category: SortBase.widestring = CategorySortKey(compare_ID_base, current_sort_column); break;
    case wordlist_lemmas: SortBase.number = JoinedCount(compare_ID_base); break;
    case wordlist_computed_value: SortBase.value = NumericalData(parse_compute_sort_column, compare_ID_base); break;
    case wordlist_customstringsort:
        // The base word goes through the same normalising as each item in
        // CompareCustomSortWithBase, so that the two lines can be compared unit by unit.
        SortBase.widestring = NormalisedLineForCustomSort(storedText(entry->data.w), CustomSortStringList,
                                                          LCID(), SortBase.sort_mode);
        break;
    default: break;
    }
}

namespace {

// How many entries ahead the walks over a sorted list ask for the memory
// they will read: the entries lie scattered once the list is sorted, and a
// walk that waited for each in turn would spend most of its time waiting.
constexpr int32_t EntryPrefetchAhead = 16;

// Asks for entry index's record and, for the entry half as far ahead
// (whose record was asked for before), for its word's code units.
void PrefetchEntryRecords(const TMVWordList &list, int32_t index)
{
    // At index 100 this asks for the record of entry 116, and the lines below for the word of
    // entry 108. Near the end of the list the bounds leave both out.
    if (index + EntryPrefetchAhead < list.Count())
        __builtin_prefetch(&list.WordlistEntry(index + EntryPrefetchAhead)->data);
    if (index + EntryPrefetchAhead / 2 < list.Count())
        __builtin_prefetch(list.WordlistEntry(index + EntryPrefetchAhead / 2)->data.w.WideText().constData());
}

}  // namespace

// Makes one byte string for each entry from lo to hi, both included, whose byte order is that of
// the level's comparison. False means that the keys cannot stand in for that comparison, and
// whatever keys holds by then is not to be used.
bool TMVWordList::MakeSortKeys(uint8_t level, int32_t lo, int32_t hi, TSortKeys &keys)
{
    // A typed search's descending level turns only the word's order round,
    // not that of its affixes: no key order matches it.
    if (fcurrentsort[level % 3] != wordlist_alphabetical || !OperatingInUnicode()
        || (typed_search && !SortSettings.ascending_orders[0]))
        return false;
    const uint32_t lcid = LCID();
    // The keys order as the level's compares do, in the mode of the sort.
    const uint32_t mode = SortBase.sort_mode;
    // A word held as 8-bit text is compared converted from the LCID's page.
    const uint32_t codePage = LCIDToCodePage(lcid);
    // The key of an empty text, made once: most words have no affixes.
    std::string emptyKey;
    // Making this key is also the first test of the language and mode: if it fails, the method
    // gives up before it walks the entries.
    if (!AppendCollationKey(lcid, mode, QStringView(), emptyKey))
        return false;
    // About twenty key bytes a word, five for each empty affix, of which
    // the heads keep sixteen.
    constexpr size_t TailBytesGuess = 16;
    // Kept as a lambda because it is needed twice: starting over assigns a new TSortKeys, which
    // has none of the memory reserved before.
    const auto reserve = [&keys, count = size_t(hi - lo + 1)] {
        keys.starts.reserve(count + 1);
        keys.heads.reserve(count);
        keys.bytes.reserve(count * TailBytesGuess);
    };
    reserve();
    // Every key ends in the only zero byte it holds, so no key begins
    // another: the same ending left off every key keeps their order. While
    // no entry of the range has an affix, the keys of the two empty affixes
    // are left off; the first affix met starts the keys again with them.
    bool withAffixes = false;
    TYieldEvery yield(WordsBetweenYields);
    for (int32_t i = lo; i <= hi; ++i) {
        yield.Step();
        PrefetchEntryRecords(*this, i);
        const TWordlist_entry_rec &d = WordlistEntry(i)->data;
        // If the first affix turns up at entry 500 of a range from 0, the 500 keys made so far are
        // dropped and made again with all three parts. The loop's ++i brings lo - 1 back to lo.
        // withAffixes then stays true, so this happens at most once.
        if (!withAffixes && (!d.prefix.IsEmpty() || !d.suffix.IsEmpty())) {
            withAffixes = true;
            keys = TSortKeys();
            reserve();
            i = lo - 1;
            continue;
        }
        // Word, prefix, suffix is the order in which CompareWordWithBase decides, and the keys
        // have to follow it. Without affixes in the range the loop ends after the word.
        for (const TStoredWord *part : {&d.w, &d.prefix, &d.suffix}) {
            bool made = true;
            if (part->IsEmpty())
                keys.bytes += emptyKey;
            else if (part->IsUnicode())
                made = AppendCollationKey(lcid, mode, part->WideText(), keys.bytes);
            else
                made = AppendCollationKey(lcid, mode, part->ToWideString(codePage), keys.bytes);
            if (!made)
                return false;
            if (!withAffixes)
                break;
        }
        keys.EndKey();
    }
    return true;
}

QString TMVWordList::storedText(const TStoredWord &w) const
{
    return w.ToWideString(uint32_t(Codepage));
}

int32_t TMVWordList::compareStored(const TStoredWord &a, const TStoredWord &b, uint32_t mode) const
{
    return comparefunct(LCID(), a, b, mode);
}

// Compares the word first and the affixes when the words are equal, the prefix before the suffix.
// MakeSortKeys builds its keys on this order, so the two must be changed together.
int32_t TMVWordList::CompareWordWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *entry = entryOf(Item);
    int32_t result = compareStored(entry->data.w, key.word, key.sort_mode);
    // Equal words return here, ahead of the sign change below, so the affixes keep their ascending
    // order even in a descending typed search.
    if (result == 0) {
        result = ComparePrefixWithBase(Item, key);
        if (result == 0)
            result = CompareSuffixWithBase(Item, key);
        return result;
    }
    // In a descending typed search a word that collates after the key counts as standing before
    // it, in keeping with a list that runs from the end of the alphabet to its start.
    if (typed_search && !SortSettings.ascending_orders[0])
        result = -result;
    return result;
}

int32_t TMVWordList::ComparePrefixWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return compareStored(entryOf(Item)->data.prefix, key.prefix, key.sort_mode);
}

int32_t TMVWordList::CompareSuffixWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return compareStored(entryOf(Item)->data.suffix, key.suffix, key.sort_mode);
}

// Compares 1 for a capital and 0 for none, the same two numbers that SetBase stores for this kind.
int32_t TMVWordList::CompareCapitalWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(BeginsWithCapital(storedText(entryOf(Item)->data.w)) ? 1 : 0, key);
}

int32_t TMVWordList::CompareTextsWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(entryOf(Item)->data.n_files, key);
}

// The item itself is not used: the value is fetched by place, so compare_ID_with must hold the
// item's place before the call, as compare_ID_base does for SetBase.
int32_t TMVWordList::CompareComputedWithBase(TMVBaseListObject *, const TCompareKey &key)
{
    Yikes();
    return FloatComparison(NumericalData(parse_compute_sort_column, compare_ID_with), key);
}

// The item's line is normalised again at every comparison, while the base's was made once in
// SetBase. Both take the same custom list and LCID, without which equal words could differ here.
int32_t TMVWordList::CompareCustomSortWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    const QString line = NormalisedLineForCustomSort(storedText(entryOf(Item)->data.w), CustomSortStringList,
                                                     LCID(), key.sort_mode);
    return CustomCompareFunct(QStringView(line), QStringView(key.widestring), key.sort_mode);
}

int32_t TMVWordList::CompareBoundedWordWithBase(TMVBaseListObject *Item, const TCompareKey &key, bool at_start,
                                                bool at_end, bool is_number)
{
    return CompareBoundedWithBase(Item, key, at_start, at_end, is_number);
}

// ---------------------------------------------------------------------------
// Frequency order

namespace {

// The frequency order sorts the 32-bit turned frequencies a digit of this
// many bits at a time: three passes at most, each with a tally small enough
// to stay in the cache.
constexpr size_t FrequencyDigitBits = 11;
// (32 + 10) / 11 gives 3 digits: bits 0 to 10, 11 to 21 and 22 to 31, the last of them just ten
// bits wide.
constexpr size_t FrequencyDigits = (32 + FrequencyDigitBits - 1) / FrequencyDigitBits;
// 2048 values, with 2047 as the mask that cuts one digit out.
constexpr size_t FrequencyDigitValues = size_t(1) << FrequencyDigitBits;
constexpr uint64_t FrequencyDigitMask = FrequencyDigitValues - 1;
// How many turned frequencies have each value of each digit.
using TFrequencyDigitCounts = std::array<std::array<size_t, FrequencyDigitValues>, FrequencyDigits>;

// The entries named in order (each in its low 32 bits) sorted by their whole
// frequency, higher first, then by their place, through the holders' own
// sort; each left as its place.
void SortByFullFrequency(const TMVWordList &list, std::vector<uint64_t> &order)
{
    // The packed numbers hold frequencies cut to 32 bits, so the full sums are fetched again here
    // as 64-bit numbers and compared whole.
    TFreqlist holders;
    holders.reserve(order.size());
    for (const uint64_t named : order) {
        // The low half names the entry; the turned frequency in the upper half is dropped by the
        // cast.
        const int32_t i = int32_t(uint32_t(named));
        const int64_t total = int64_t(list.WordlistEntry(i)->data.f) + list.JoinedFrequencyTotal(i);
        holders.emplace_back(wordlist_next_order_rec_type{i, total});
    }
    holders.FreqSort(int32_t(order.size()));
    // The place goes back into the low half, where ComputeFrequencyOrder looks for it, so both
    // ways of sorting hand over their result in the same form.
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = uint32_t(holders[k].data.current_order);
}

// The numbers (a turned frequency over a place that ascends from first to
// last) sorted as std::sort would, by their turned frequencies one digit at
// a time, lowest digit first: each pass keeps the order of equal digits, so
// equal frequencies keep their places' order. A digit that is the same in
// every number leaves its pass out. counts holds each digit's tally; spare
// is the second buffer the passes take turns with.
void SortByTurnedFrequency(std::vector<uint64_t> &order, std::vector<uint64_t> &spare,
                           const TFrequencyDigitCounts &counts)
{
    const size_t n = order.size();
    spare.resize(n);
    for (size_t digit = 0; digit < FrequencyDigits; ++digit) {
        const auto &tally = counts[digit];
        // A tally equal to n means that every number has this digit, so the pass would change
        // nothing. When all frequencies are below 2048 the two upper digits are the same
        // throughout, and one pass does the whole sort.
        if (std::find(tally.begin(), tally.end(), n) != tally.end())
            continue;
        std::array<size_t, FrequencyDigitValues> next;
        size_t at = 0;
        // next becomes the first slot for each digit value: tallies of 2, 0 and 3 give 0, 2 and 2.
        // Each number stored moves its value's slot on by one.
        for (size_t value = 0; value < FrequencyDigitValues; ++value) {
            next[value] = at;
            at += tally[value];
        }
        // The turned frequency lies in the upper 32 bits, so the three digits are reached by
        // shifts of 32, 43 and 54.
        const unsigned shift = unsigned(32 + digit * FrequencyDigitBits);
        for (const uint64_t number : order)
            spare[next[(number >> shift) & FrequencyDigitMask]++] = number;
        // After the swap order holds the result of the pass, so the caller finds it there however
        // many passes were left out. The tallies stay true, because a pass moves numbers without
        // changing them.
        order.swap(spare);
    }
}

}  // namespace

// Fills fFreqNums so that row r of the frequency view names the entry with the r-th highest
// frequency, joined forms included: frequencies 3, 8 and 8 give {1, 2, 0}. An empty list returns
// at once and leaves the old order as it was; ReadFromStream clears it for that reason.
void TMVWordList::ComputeFrequencyOrder()
{
    const int32_t count = Count();
    if (count == 0)
        return;
    const bool showing = count > SortMessageThreshold && !ProgressReporter->Hidden;
    if (showing) {
        ProgressReporter->ThisPercent(0);
        ProgressReporter->ProgressShortMessage(QString(_MVFrequencyInput));
    }
    // Each entry as one number: its frequency turned round, so that the
    // highest sorts first, over its place in the list. No two tie, so the
    // order is that of any sort. A frequency beyond 32 bits leaves the
    // numbers to a sort of the frequencies themselves. The numbers live in
    // memory the list keeps from one rebuild to the next: fresh pages cost
    // more than the sort.
    std::vector<uint64_t> &order = fFreqOrderScratch;
    order.resize(size_t(count));
    // The digits are tallied in the same walk that makes the numbers, which saves the sort a pass
    // of its own for counting.
    TFrequencyDigitCounts counts{};
    bool packed = true;
    TYieldEvery yield(WordsBetweenYields);
    for (int32_t i = 0; i < count; ++i) {
        if (showing && i % FreqOrderProgressStep == 0)
            ProgressReporter->ThisPercent(int32_t(int64_t(i) * 100 / count));
        yield.Step();
        if (i + EntryPrefetchAhead < count)
            __builtin_prefetch(WordlistEntry(i + EntryPrefetchAhead));
        const int64_t key = int64_t(WordlistEntry(i)->data.f) + JoinedFrequencyTotal(i);
        // One sum below 0 or above UINT32_MAX turns the whole list over to SortByFullFrequency.
        // The walk still goes on to the end, since that sort takes the places from order.
        packed = packed && key >= 0 && key <= int64_t(UINT32_MAX);
        // A frequency of 8 turns into 4294967287 and 3 into 4294967292, so ascending numbers put 8
        // first. The clamp keeps the conversion in range for sums that packed has already ruled
        // out.
        const uint32_t turned = UINT32_MAX - uint32_t(std::clamp<int64_t>(key, 0, UINT32_MAX));
        for (size_t digit = 0; digit < FrequencyDigits; ++digit)
            ++counts[digit][(turned >> (digit * FrequencyDigitBits)) & FrequencyDigitMask];
        order[size_t(i)] = (uint64_t(turned) << 32) | uint32_t(i);
    }
    if (showing)
        ProgressReporter->ProgressShortMessage(QString(_MVFrequencySort));
    if (packed)
        SortByTurnedFrequency(order, fFreqOrderSpare, counts);
    else
        SortByFullFrequency(*this, order);
    if (showing)
        ProgressReporter->ProgressShortMessage(QString(_MVFrequencyOutput));
    fFreqNums.resize(size_t(count));
    // Reads the places back out of the low halves. This stage reports its progress downwards, from
    // 100 towards 0.
    for (int32_t r = 0; r < count; ++r) {
        if (showing && r % FreqOrderProgressStep == 0)
            ProgressReporter->ThisPercent(int32_t(int64_t(count - r) * 100 / count));
        yield.Step();
        fFreqNums[size_t(r)] = int32_t(uint32_t(order[size_t(r)]));
    }
}

// True when fFreqNums names every place of the list exactly once: for three entries {2, 0, 1}
// passes, while {0, 0, 1}, {0, 1, 3} and {0, 1} fail. Whether the frequencies really descend is
// not tested.
bool TMVWordList::FrequencyOrderIsSound() const
{
    const int32_t count = Count();
    if (fFreqNums.size() != size_t(count))
        return false;
    std::vector<bool> seen(size_t(count), false);
    for (int32_t index : fFreqNums) {
        if (index < 0 || index >= count || seen[size_t(index)])
            return false;
        seen[size_t(index)] = true;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Streams

bool TMVWordList::SaveToStream(QIODevice &Stream)
{
    try {
        // An order with gaps or repeats is rebuilt before it is written, because ReadFromStream
        // answers such an order by sorting the whole list again.
        if (!FrequencyOrderIsSound())
            ComputeFrequencyOrder();
        TBinaryWriter w(Stream);
        // The stream starts with one byte for the main sort kind, an int32 count and that many
        // int32 places; the base list follows. ReadFromStream takes them in the same order.
        w.u8(fcurrentsort[0]);
        const int32_t n = Count();
        w.i32(n);
        for (int32_t i = 0; i < n && w.ok(); ++i)
            w.i32(size_t(i) < fFreqNums.size() ? fFreqNums[size_t(i)] : i);
        return w.ok() && TMVBaseList::SaveToStream(Stream);
    } catch (const std::exception &) {
        return false;
    }
}

namespace {

// A plain entry's fixed fields: n_files, f and the word's count before the
// word's units; the two zero affix counts and the zero private and join
// flags after them.
constexpr qint64 PlainEntryHeadBytes = 12;
// Two counts of 4 bytes and two flags of 1 byte.
constexpr qint64 PlainEntryTailBytes = 10;
static_assert(PlainEntryTailBytes == sizeof(uint64_t) + sizeof(uint16_t), "the tail is read as two integers");
// The longest word read the plain way, in code units: longer words are
// rare and are read the general way.
constexpr int32_t LongestPlainWord = 64;

}  // namespace

// Reads up to most entries the short way and returns how many it added. Each entry is looked at
// whole before a byte of it is consumed, so when one does not fit the reader still stands at its
// start and the general way can take over from there.
int32_t TMVWordList::readPlainEntries(TBinaryReader &r, int32_t most)
{
    // The bytes are laid out as expected just in a Unicode list whose version stores affixes. The
    // entry class must be TWordlistEntry exactly, because that is the class made below.
    if (!OperatingInUnicode() || GetVersionNumber() < WordlistAffixesVersion
        || EntriesClass() != &EntryClassOf<TWordlistEntry>)
        return 0;
    int32_t added = 0;
    while (added < most) {
        // Null means that the reader does not hold that many bytes, which ends the short way and
        // is no failure.
        const char *head = r.PeekHeld(PlainEntryHeadBytes);
        if (!head)
            break;
        const int32_t n_files = qFromLittleEndian<int32_t>(head);
        const int32_t f = qFromLittleEndian<int32_t>(head + 4);
        const int32_t units = qFromLittleEndian<int32_t>(head + 8);
        // Every text of a word adds at least one to its frequency.
        if (n_files < 0 || f < n_files || units <= 0 || units > LongestPlainWord)
            break;
        // A word of 5 units takes 10 bytes, so the whole entry is 12 + 10 + 10 = 32 bytes.
        const qint64 wordBytes = qint64(units) * 2;
        const char *whole = r.PeekHeld(PlainEntryHeadBytes + wordBytes + PlainEntryTailBytes);
        if (!whole)
            break;
        const char *tail = whole + PlainEntryHeadBytes + wordBytes;
        // Anything but zeros means an affix, private data or joined forms, none of which the
        // constructor used below can take in.
        if (qFromLittleEndian<uint64_t>(tail) != 0 || qFromLittleEndian<uint16_t>(tail + sizeof(uint64_t)) != 0)
            break;
        r.SkipPeeked(PlainEntryHeadBytes);
        QString word = r.utf16(units);
        r.SkipPeeked(PlainEntryTailBytes);
        // The same bookkeeping as in ReadFromReader, which these entries do not pass through; both
        // must keep it up alike.
        if (highest_frequency < f)
            highest_frequency = f;
        NoteTextsRead(n_files);
        Add(CreateEntry<TWordlistEntry>(this, true, n_files, f, std::move(word)));
        ++added;
    }
    return added;
}

bool TMVWordList::ReadFromStream(QIODevice &Stream)
{
    bool result = false;
    try {
        TBinaryReader r(Stream);
        // The order is read from the bytes where the stream is in memory.
        r.HoldCursor();
        const uint8_t sortKind = r.u8();
        const int32_t n = r.i32();
        // Each order element takes 4 bytes: a count the stream cannot hold
        // is refused before anything is allocated.
        if (r.ok() && n >= 0 && int64_t(n) * 4 <= r.left()) {
            // The saved order waits in a vector of its own while the base reads the entries, and
            // goes into fFreqNums once they are there to be checked against.
            std::vector<int32_t> order(static_cast<size_t>(n), 0);
            for (int32_t i = 0; i < n; ++i)
                order[size_t(i)] = r.i32();
            // The base reads from Stream itself, so the device is first brought to where this
            // reader has got to. FollowDevice then takes the reader to where the base stopped.
            r.SyncDevice();
            if (r.ok()) {
                fFreqNums.clear();
                fMostTextsRead = Count() == 0 ? 0 : -1;
                result = TMVBaseList::ReadFromStream(Stream);
                r.FollowDevice();
                // A kind this list does not know sorts alphabetically.
                SetSortSystem(0, sortKind < WordlistSortKindCount ? sortKind : uint8_t(wordlist_alphabetical));
                fFreqNums = std::move(order);
                // The places must fit the entries that really arrived. If they do not, the entries
                // are kept, and sorting them alphabetically gives a new frequency order through
                // AfterSort.
                if (result && !FrequencyOrderIsSound()) {
                    EnsureAlphabeticalAscendingSort();
                    DoASort(-1, 0, Count() - 1, false);
                    // An empty list has no order to sort into.
                    if (Count() == 0)
                        fFreqNums.clear();
                }
            }
        }
    } catch (const std::exception &) {
        result = false;
    }
    // Adding and sorting during the load are no changes by the user, so the mark is taken off
    // however the load ended.
    SetModified(false);
    return result;
}

// ---------------------------------------------------------------------------
// Joining, merging, import and loading

namespace {

// The import reports its progress every this many lines.
constexpr int32_t ImportProgressStep = 256;
// Cluster joining reports the entry it is at every this many entries, and
// the comparisons of one entry every this many.
constexpr int32_t ClusterProgressStep = 64;
constexpr int32_t ClusterInnerProgressStep = 4096;

// The name of the user running the program, for the notes.
QString CurrentUserName()
{
    // The account's entry in the user database comes first; the USER variable serves when there is
    // none or its name is empty.
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

// Whether the cluster inner (with its trailing space) is a whole-word part
// of the cluster outer (with its own): it begins outer or follows a space
// in it. A plain substring test would find "he " inside "the ".
bool ClusterContains(const QString &outer, const QString &inner)
{
    // Clusters of equal length are never parts of one another, so an identical pair is not joined.
    if (inner.size() >= outer.size())
        return false;
    if (outer.startsWith(inner))
        return true;
    // "the " is found in "in the end " by way of " the ", but not in "bathe well ", where no space
    // stands before it.
    const QString spaced = QStringLiteral(" ") + inner;
    return outer.indexOf(spaced) >= 0;
}

int32_t ClampedToInt32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

// With the flag set each head's frequency takes in its joined forms for good: 10 with a joined
// total of 7 becomes 17. A second call with the same forms still joined would count them twice.
// Zap comes after the sums, which need the forms in place.
void TMVWordList::CheckLemmas(bool adjusting_frequencies_and_zapping)
{
    TMVBaseList::CheckLemmas(adjusting_frequencies_and_zapping);
    if (!adjusting_frequencies_and_zapping)
        return;
    for (int32_t i = 0; i < Count(); ++i) {
        TWordlistEntry *entry = WordlistEntry(i);
        if (entry && entry->JoinedCount() > 0)
            entry->data.f = ClampedToInt32(int64_t(entry->data.f) + JoinedFrequencyTotal(i));
    }
    Zap(false);
}

// Adds to the base's lines one for each entry with joined forms, such as "go -> goes,went".
std::unique_ptr<QStringList> TMVWordList::LemmaListFromThisList()
{
    std::unique_ptr<QStringList> lines = TMVBaseList::LemmaListFromThisList();
    const QScopedValueRollback<uint8_t> gridKind(BaseGridKind, WordlistGridKind);
    for (int32_t i = 0; i < Count(); ++i) {
        MyYieldProcess();
        const TJoinlist *joined = GetJoinList(i);
        if (!joined || joined->isEmpty())
            continue;
        QStringList forms;
        for (const TMVEntryRef &form : *joined)
            forms << storedText(static_cast<TWordlistEntry *>(form.get())->data.w);
        lines->append(storedText(WordlistEntry(i)->data.w) + QStringLiteral(" -> ") + forms.join(QLatin1Char(',')));
    }
    return lines;
}

// Compares each pair of entries once and joins the two when one cluster contains the other. With
// small_to_large Join gets the larger cluster as its first argument, otherwise the smaller. The
// work grows with the square of the list: 10,000 entries make about 50 million pairs.
void TMVWordList::JoinClusters(bool small_to_large)
{
    ProgressReporter->ClearBarsOnly();
    // A list is no run's own: the joining is the window's, stopped by the
    // process's Stop.
    std::atomic<int> &stop = ProcessRunContext().panic_mode;
    // A stop left over from earlier work would end the walk at its first entry. The flag is then
    // looked at once for each outer entry, so a stop takes effect when the inner walk in hand is
    // done.
    stop = StopLevelGoOn;
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) {
        if (stop != StopLevelGoOn)
            break;
        MyYieldProcess();
        TWordlistEntry *first = WordlistEntry(i);
        if (!first || first->data.w.Length() == 0)
            continue;
        // The added space closes the last word, so "the " is not taken for the beginning of "then
        // ".
        const QString a = storedText(first->data.w) + QLatin1Char(' ');
        if (i % ClusterProgressStep == 0 && !ProgressReporter->Hidden) {
            ProgressReporter->ProgressLongMessage(a);
            ProgressReporter->OverallPercent(int32_t(int64_t(i) * 100 / n));
        }
        for (int32_t j = i + 1; j < n; ++j) {
            TWordlistEntry *second = WordlistEntry(j);
            if (!second)
                continue;
            if (j % ClusterInnerProgressStep == 0 && !ProgressReporter->Hidden)
                ProgressReporter->ThisPercent(int32_t(int64_t(j) * 100 / n));
            const QString b = storedText(second->data.w) + QLatin1Char(' ');
            if (ClusterContains(b, a)) {
                if (small_to_large)
                    Join(j, i, false);
                else
                    Join(i, j, false);
            } else if (ClusterContains(a, b)) {
                if (small_to_large)
                    Join(i, j, false);
                else
                    Join(j, i, false);
            }
        }
    }
}

void TMVWordList::CopyLemmasToIndex(TIndexHandler &anIndex)
{
    CopyLemmasTo(
        [&anIndex](QStringView head_word, int32_t a_total) { return anIndex.AddHeadWordToExtras(head_word, a_total); },
        [&anIndex](QStringView form, int32_t head_number, int32_t afreq) {
            anIndex.AddVariantToExtras(form, head_number, afreq);
        });
}

// Hands over each entry that has joined forms, the head before its forms, because addHead returns
// the number they are filed under. The head goes with the total of the lemma and the forms with
// negative frequencies: a head of 10 with forms of 4 and 3 sends 17, -4 and -3.
void TMVWordList::CopyLemmasTo(const std::function<int32_t(QStringView head_word, int32_t a_total)> &addHead,
                               const std::function<void(QStringView form, int32_t head_number, int32_t afreq)> &addForm)
{
    for (int32_t i = 0; i < Count(); ++i) {
        const TJoinlist *joined = GetJoinList(i);
        if (!joined || joined->isEmpty())
            continue;
        TWordlistEntry *head = WordlistEntry(i);
        const int32_t headNumber =
            addHead(storedText(head->data.w), ClampedToInt32(int64_t(head->data.f) + JoinedFrequencyTotal(i)));
        for (const TMVEntryRef &other : *joined) {
            auto *form = static_cast<TWordlistEntry *>(other.get());
            // In 64 bits, since the absolute value of INT32_MIN has no
            // 32-bit form.
            addForm(storedText(form->data.w), headNumber, ClampedToInt32(-std::abs(int64_t(form->data.f))));
        }
    }
}

// Gives every pending head the other entries that carry its lemma_number. A number of -1 marks an
// item as dealt with, and items without an entry are passed over.
void JoinIndexLemmas(TIndexLemmasToAdd &pending)
{
    for (size_t i = 0; i < pending.size(); ++i) {
        TIndexLemmaToAdd &head = pending[i];
        if (head.lemma_number < 0 || head.is_form || !head.entry)
            continue;
        // Starts from 0 and not from i + 1, since a form may stand before its head.
        for (size_t k = 0; k < pending.size(); ++k) {
            TIndexLemmaToAdd &other = pending[k];
            if (k == i || other.lemma_number != head.lemma_number || !other.entry)
                continue;
            head.entry->JoinFrom(other.entry);
            // Keeps the outer loop from treating the joined item as a head, and a later head from
            // taking it a second time.
            other.lemma_number = -1;
        }
    }
}

// Replaces the contents of the list with the lines, as Unicode. Returns the sum of the
// frequencies, or aTotal when that is not 0, and -1 with an emptied list when the sum passes
// INT32_MAX.
int32_t TMVWordList::ImportDataFromStringList(const TImportedWordLines &lines, int32_t aTotal)
{
    Clear();
    SetCodepageAndUnicode(true, 0);
    Codepage = 0;
    one_text_stats_rec *overall = fStats ? &fStats->Overall_stats : nullptr;
    int64_t total = 0;
    int64_t lengthSum = 0;
    const int32_t count = int32_t(lines.size());
    for (int32_t i = 0; i < count; ++i) {
        if (i % ImportProgressStep == 0)
            ReportPercent(int32_t(int64_t(count - i) * 100 / count));
        MyYieldProcess();
        const TImportedWordLine &line = lines[i];
        // Lines without a word or with a negative frequency are left out of the list and of the
        // sums; a frequency of 0 is kept.
        if (line.word.isEmpty() || line.freq < 0)
            continue;
        total += line.freq;
        // Tested after every addition, so the 64-bit total passes the limit by one line's
        // frequency at most and cannot itself overflow.
        if (total > INT32_MAX) {
            ProgressReporter->ShowError(Format(QStringLiteral("The imported frequencies add up to more than %d"),
                                               {int32_t(INT32_MAX)}));
            ClearButNotGridHeadings();
            return -1;
        }
        TWordlist_entry_rec rec;
        rec.f = line.freq;
        rec.w = TStoredWord::Wide(line.word);
        const int32_t length = int32_t(line.word.size());
        lengthSum += length;
        if (overall) {
            // A longer word has no slot in the table but still counts in tokens_used and in the
            // sum of lengths.
            if (length <= LongestCountedWordLength)
                overall->word_lengths[size_t(length)] += line.freq;
            ++overall->tokens_used;
        }
        Add(CreateEntry<TWordlistEntry>(this, true, rec));
    }
    if (aTotal != 0)
        total = aTotal;
    if (total != 0 && Count() > 0) {
        if (overall) {
            // Each line's word counts its length once, over the total the
            // list is given (the frequencies' sum or aTotal).
            overall->tokens_mean = float(double(lengthSum) / double(total));
            overall->tokens_used = Count();
            overall->types = Count();
            overall->file_name = QString(_MVimported);
            FinaliseStandardDeviations(*overall);
        }
        if (fpatrao && fpatrao->Using_Stoplist)
            CheckStops();
        // Placed after CheckStops so that the statistics receive the stop-list figures as they
        // stand once the stops have been dealt with.
        if (fStats)
            fStats->SetStopListInfo(stoplist_types, stoplist_tokens, stoplist_wordlengths);
        if (fpatrao && fpatrao->Using_Lemmalist)
            CheckLemmas(true);
        if (fpatrao) {
            TMorvelinStringlist &notes = fpatrao->MainNotes();
            notes.clear();
            notes << Format(QString(_MVImportedByUser), {QString(_MVWordList), CurrentUserName()}) +
                         QStringLiteral(" ") + QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
            notes << Format(QString(_MVLanguageUsed), {WideText(fpatrao->TextSettings.lang_details.language_name)});
        }
        // Sorting comes last, after stops and lemmas have changed the entries, and brings the
        // frequency order into line with what is left.
        SetSortSystem(0, wordlist_alphabetical);
        SortWithProgress(LCID(), -1, 0, Count() - 1, false);
    }
    return int32_t(total);
}

// Adds an entry for each type in the tree, in the order of the walk, to whatever the list already
// holds. No sort happens here, so the frequency order does not cover the new entries until the
// list is next sorted.
bool TMVWordList::LoadedIndexData(TTypeIndexTree &DataSource, bool use_unicode,
                                  const TWordClusterSettingsRec &AClusterSettings, uint32_t aCodepage)
{
    fClusterSettings = AClusterSettings;
    SetCodepageAndUnicode(use_unicode, int32_t(aCodepage));
    Codepage = int32_t(aCodepage);
    TIndexLemmasToAdd lemmasToAdd;
    highest_frequency = 0;
    const bool skipStops = fpatrao && fpatrao->Using_Stoplist;
    DataSource.Traverse([&](anything_ptr item) {
        const TIndexTypeRec *type = TBaseIndexTree::Rec(item);
        if (!type)
            return;
        // A stopped word gets no entry at all, and its frequency has no part in highest_frequency.
        if (skipStops && FoundInTheList(current_tool_var, type->w, true, StopListKind))
            return;
        TMVEntryRef made = CreateEntry<TWordlistEntry>(this, OperatingInUnicode());
        auto *entry = static_cast<TWordlistEntry *>(made.get());
        // NewStoredWord is asked of the entry, which was made in the list's own text form; the
        // list must therefore have been switched to that form before the walk.
        entry->data.w = entry->NewStoredWord(type->w);
        entry->data.prefix = entry->NewStoredWord(QString());
        entry->data.suffix = entry->NewStoredWord(QString());
        entry->data.f = type->freq;
        entry->data.n_files = type->n_texts;
        highest_frequency = std::max(highest_frequency, entry->data.f);
        Add(std::move(made));
    });
    // The index files keep no lemma groups yet, so nothing is pending here;
    // the joins run for whatever a load puts in the list.
    JoinIndexLemmas(lemmasToAdd);
    return true;
}

namespace {

void AddWordCounts(const TWordlistEntry &from, TWordlistEntry &to)
{
    // Added in 64 bits and clamped, so two large counts stop at INT32_MAX. from is left as it was.
    to.data.f = ClampedToInt32(int64_t(to.data.f) + from.data.f);
    to.data.n_files = ClampedToInt32(int64_t(to.data.n_files) + from.data.n_files);
}

}  // namespace

// Files form among the joined forms of destination. A form there with the same word and affixes
// takes over its counts, and form then stays in source; otherwise form itself moves across.
void TMVWordList::addToMatchingForm(const TMVEntryRef &form, TJoinlist &destination, TJoinlist &source, int &k)
{
    auto *j = static_cast<TWordlistEntry *>(form.get());
    // CompareWordWithBase reads the word and the affixes from SortBase, so the form is made the
    // base before the walk.
    SetBase(j, 0);
    for (const TMVEntryRef &other : destination) {
        if (CompareWordWithBase(other.get(), SortBase) == 0) {
            AddWordCounts(*j, *static_cast<TWordlistEntry *>(other.get()));
            return;
        }
    }
    destination.append(form);
    // The next form slides into slot k, and stepping back lets the caller's ++k land on it. form
    // refers to the caller's own copy of the reference, so the removal does not end it.
    source.removeAt(k--);
}

// Settles the joined forms of an entry that is being merged. A form goes first to an entry of this
// list with the same word and affixes, then to destinationEntry's forms, and becomes an entry of
// its own when there is no destination.
void TMVWordList::mergeJoinedEntries(TMVBaseListObject &sourceEntry, TMVBaseListObject *destinationEntry,
                                     int32_t mergedUpTo)
{
    if (!sourceEntry.privateobj)
        return;
    TJoinlist &source = sourceEntry.privateobj->joinlist;
    // Stays null when there is no destination entry or when that entry has no private object to
    // hold a join list.
    TJoinlist *destination = destinationEntry && destinationEntry->privateobj
                                 ? &destinationEntry->privateobj->joinlist
                                 : nullptr;
    for (int k = 0; k < source.size(); ++k) {
        const TMVEntryRef form = source[k];
        auto *j = static_cast<TWordlistEntry *>(form.get());
        // Just the first mergedUpTo entries are searched: those behind them were appended by this
        // merge and lie outside the sorted order that the search depends on.
        const int32_t here = Find_Word(j->data.w, j->data.prefix, j->data.suffix, mergedUpTo);
        if (here >= 0 && here < mergedUpTo) {
            AddWordCounts(*j, *WordlistEntry(here));
        } else if (destination) {
            addToMatchingForm(form, *destination, source, k);
        } else {
            // A form with no namesake becomes an entry of its own here.
            form->SetParentAs(this);
            // The form now stands in the list by itself, so it must no longer count as joined to
            // another entry.
            if (form->privateobj)
                form->privateobj->SetJoinedElsewhere(false);
            Add(form);
            source.removeAt(k--);
        }
    }
}

// Moves the entries of Another into this list: the counts of a word found here are added, other
// words are appended, and a final sort puts them in place. Each slot taken over is emptied in
// Another.
bool TMVWordList::MergeWith(TMVBaseList &Another)
{
    // Merged with itself, a list would double its counts and then empty its own slots.
    if (&Another == this)
        return false;
    auto *other = dynamic_cast<TMVWordList *>(&Another);
    if (!other)
        return TMVBaseList::MergeWith(Another);
    // The merge's sorts and finds in both lists compare case-blind when the
    // list does; each list's mode comes back however the merge ends.
    const uint32_t mode = GetWordlistCaseSensitive() ? CompareMode() : NORM_IGNORECASE;
    const QScopedValueRollback<std::optional<uint32_t>> ownMode(fCompareMode, mode);
    const QScopedValueRollback<std::optional<uint32_t>> otherMode(other->fCompareMode, mode);
    // Both lists are put in the list view, so that a row number means a place in the list
    // throughout the merge.
    BaseGridKind = WordlistGridKind;
    other->BaseGridKind = WordlistGridKind;
    bool result = false;
    try {
        result = DonePreMergeChecks(Another);
        // Taken before the first Add, this marks the end of the sorted part: with 100 entries
        // here, the searches cover 0 to 99 and appended entries start at 100.
        const int32_t mergedUpTo = Count();
        CompareWordsFunct = static_cast<TCompareWordsMethod>(&TMVWordList::CompareWordWithBase);
        for (int32_t i = 0; i < other->Count(); ++i) {
            MyYieldProcess();
            // This second reference keeps the entry alive after its slot in the other list has
            // been emptied.
            TMVEntryRef moving = other->EntryRef(i);
            auto *e = static_cast<TWordlistEntry *>(moving.get());
            if (!e)
                continue;
            const int32_t found = Find_Word(e->data.w, e->data.prefix, e->data.suffix, mergedUpTo);
            if (found >= 0 && found < mergedUpTo) {
                TWordlistEntry *d = WordlistEntry(found);
                AddWordCounts(*e, *d);
                // Without a private object d would offer no join list, and mergeJoinedEntries
                // would turn the forms of e into entries of their own.
                d->EnsurePrivateObjExists();
                mergeJoinedEntries(*e, d, mergedUpTo);
                // Its counts live on in d: the merge consumes the entry.
                other->PutEntry(i, nullptr);
            } else {
                moving->SetParentAs(this);
                mergeJoinedEntries(*e, nullptr, mergedUpTo);
                Add(moving);
                other->PutEntry(i, nullptr);
            }
        }
        // Empty slots are taken out once the walk is over; removing them on the way would shift
        // the entries still to come.
        other->Pack();
    } catch (...) {
        // Entries may already have been appended behind the sorted part, so the list is put in
        // order before the exception goes on to the caller.
        DoAlphabeticalAscendingSort();
        throw;
    }
    DoAlphabeticalAscendingSort();
    return result;
}
