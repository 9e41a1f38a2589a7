/*
 * Orders concordance lines on up to three levels, each with a sort kind that selects what is
 * compared. SetSortKind stores a level's kind and installs its compare method, after which the
 * base list's DoASort does the sorting. For a pivot line SetSortBase puts the comparison value
 * into members, and CompareAtLevel compares other lines with it, so the two must treat a kind
 * alike and be used for the same level. MakeSortKeys offers byte keys in place of comparisons for
 * file names and word numbers. HighlightCount counts a sought collocate round a line's hit and
 * keeps the result on the line.
 */
#include "corpus/conc_sorts.h"

#include "corpus/concordance_document.h"
#include "corpus/concordance_list.h"
#include "outside/base_headingsu.h"
#include "outside/code_pages.h"
#include "outside/locale_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/useful_classes.h"

#include <algorithm>

namespace {

constexpr int SortLevels = 3;
// The highlighted collocate may stand anywhere within the horizons.
constexpr TConcordance_span_type AnySpan = HighestSpan;

// Levels index fixed arrays after a cast to size_t, which would turn a negative level into a huge
// index.
bool validLevel(int level) { return level >= 0 && level < SortLevels; }

// Characters from..from+length of a stored text, clamped to it.
TStoredWord Piece(const TConcordText &text, int64_t from, int64_t length)
{
    const int64_t size = text.Length();
    // The start is clamped first so that size - from cannot be negative. In a text of 10
    // characters, from 8 with length 5 gives the last 2; from -3 gives 5 characters starting at 0.
    from = std::clamp<int64_t>(from, 0, size);
    length = std::clamp<int64_t>(length, 0, size - from);
    if (text.IsUnicode())
        return TStoredWord::Wide(text.WideMid(qsizetype(from), qsizetype(length)));
    return TStoredWord::Ansi(text.AnsiMid(qsizetype(from), qsizetype(length)));
}

// The word at a span position: from midpoint + its start, its length long;
// empty when the line has none there.
TStoredWord SpanWord(const TConcordEntryRec &d, TConcordance_span_type span)
{
    const TSortInfoRec position = GetSortInfoAtSpan(d, span);
    // An empty piece of the line rather than a plain empty text, so the result keeps the line's
    // own encoding, 8-bit or UTF-16.
    if (position.word_length <= 0)
        return Piece(d.conc_line, 0, 0);
    return Piece(d.conc_line, int64_t(d.midpoint) + position.start_position, position.word_length);
}

// The word at a span position of a UTF-16 line as a view, into the line or
// into scratch: what SpanWord holds, for the sorts' many comparisons,
// without a text made for each.
QStringView WideSpanWord(const TConcordEntryRec &d, TConcordance_span_type span, TConcordText::TWideScratch &scratch)
{
    const TSortInfoRec position = GetSortInfoAtSpan(d, span);
    if (position.word_length <= 0)
        return {};
    const int64_t size = d.conc_line.Length();
    const int64_t from = std::clamp<int64_t>(int64_t(d.midpoint) + position.start_position, 0, size);
    const int64_t length = std::clamp<int64_t>(position.word_length, 0, size - from);
    // The view may point into scratch, so the caller must keep both scratch and the line alive and
    // unchanged until it has finished comparing.
    return d.conc_line.WideView(qsizetype(from), qsizetype(length), scratch);
}

TStoredWord FirstContextWord(const TConcordEntryRec &d)
{
    // A line with no list, an empty list or a first record of length 0 yields an empty text, so
    // such lines compare as equal.
    if (!d.other_context_words || d.other_context_words->Count() == 0)
        return Piece(d.conc_line, 0, 0);
    const TSortInfoRec position = d.other_context_words->GetSortInfo(0);
    if (position.word_length <= 0)
        return Piece(d.conc_line, 0, 0);
    return Piece(d.conc_line, int64_t(d.midpoint) + position.start_position, position.word_length);
}

TStoredWord TagContextForSorting(const TConcordEntryRec &d)
{
    if (d.tag_context.IsNull())
        return TStoredWord::Wide(QString());
    // The whole length is asked for and Piece cuts it to what follows the start: position 5 in a
    // text of 20 gives 15 characters.
    return Piece(d.tag_context, d.tag_context_sort_Ptrpos, d.tag_context.Length());
}

// The position in unit (0 to 3): raw, or as a percentage of the unit.
float UnitPosition(const TConcordEntryRec &d, size_t unit, bool raw)
{
    const int32_t position = d.extras.positions_in_units[unit];
    const int32_t length = d.extras.unit_lengths[unit];
    // Position 5 in a unit of 20 gives 25. A unit without a length gives the raw position, which
    // avoids dividing by zero.
    if (raw || length < 1)
        return float(position);
    return float(position) * 100.0f / float(length);
}

// The unit (0 to 3) of the number and position kinds 19 to 26.
size_t UnitOfKind(uint8_t kind) { return size_t((kind - cst_sentence_number) / 2); }
// Number and position kinds alternate, so an even offset from the first is a number. Kind 21
// (offset 2) is the number of unit 1, and kind 22 (offset 3) its position.
bool IsUnitNumberKind(uint8_t kind) { return kind >= cst_sentence_number && kind <= cst_section_position && (kind - cst_sentence_number) % 2 == 0; }

// The comparison mode a concordance's case-aware levels start from: that of
// the run its document computes in, or the list's own without a document.
uint32_t DocumentCompareMode(const TConcordanceList &list)
{
    // A mode set on the list itself takes precedence over the document's.
    if (list.fCompareMode)
        return *list.fCompareMode;
    return list.Document() ? list.Document()->Run().my_default_sort : list.CompareMode();
}

}  // namespace

// ---------------------------------------------------------------------------
// Where the sort choices live

uint8_t &TConcordanceList::sortKindSlot(int level)
{
    // With a document the kinds live in its settings, otherwise in the list. SortKind and
    // sortLevelCaseSensitive choose the same way; if they differed, a sort would read another kind
    // than the one set here. The level is not checked, so callers must pass 0 to 2.
    return fpatrao ? fpatrao->fSettings.sort_kinds[size_t(level)] : fSortKinds[size_t(level)];
}

bool TConcordanceList::sortLevelCaseSensitive(int level) const
{
    return (fpatrao ? fpatrao->fSettings.sort_case_sensitive[size_t(level)] : fSortCaseSensitive[size_t(level)]) != 0;
}

bool TConcordanceList::showRawNumbers() const { return fpatrao && fpatrao->ShowRawNumbers(); }

uint8_t TConcordanceList::SortKind(int level) const
{
    if (!validLevel(level))
        return 0;
    return fpatrao ? fpatrao->fSettings.sort_kinds[size_t(level)] : fSortKinds[size_t(level)];
}

// ---------------------------------------------------------------------------
// Setting the sorts up

void TConcordanceList::SetSortKind(uint8_t kind, uint8_t level, TSortSettings &settings)
{
    // An unknown kind or level changes nothing, neither the stored kind nor settings.
    if (kind > LastConcordanceSortKind || !validLevel(level))
        return;
    // Cleared first and set again below only for a word kind, so changing from a word sort to
    // another kind does not leave the mark behind.
    if (level == 0)
        settings.main_sort_is_alphabetical = 0;
    sortKindSlot(level) = kind;
    static constexpr std::array<TMVBaseListSortCompare::Method, SortLevels> levelCompare{
        static_cast<TMVBaseListSortCompare::Method>(&TConcordanceList::CompareLevel0),
        static_cast<TMVBaseListSortCompare::Method>(&TConcordanceList::CompareLevel1),
        static_cast<TMVBaseListSortCompare::Method>(&TConcordanceList::CompareLevel2)};
    settings.mainsorts[level] = {levelCompare[level], this};
    settings.SortIsPrivate[level] = 0;
    // Case is ignored unless the level asks for it. Other kinds leave the level's flags as they
    // were.
    if (IsCaseSortKind(kind))
        fSpecialCmpFlags[level] =
            int32_t(DocumentCompareMode(*this) | (sortLevelCaseSensitive(level) ? 0u : NORM_IGNORECASE));
    if (level == 0 && IsWordSortKind(kind))
        settings.main_sort_is_alphabetical = 1;
    // Lines of one text follow each other in the text's order.
    if (kind == cst_filename && level + 1 < SortLevels) {
        // A file-name sort on level 0 makes level 1 a word-number sort in the same direction and
        // raises the last level in use to at least 1. On level 2 there is no next level to fill.
        const uint8_t next = uint8_t(level + 1);
        sortKindSlot(next) = cst_word_number;
        settings.mainsorts[next] = {levelCompare[next], this};
        settings.SortIsPrivate[next] = 0;
        settings.ascending_orders[next] = settings.ascending_orders[level];
        settings.SortLevelsAvailable = std::max(settings.SortLevelsAvailable, next);
    }
}

void TConcordanceList::SetMainSort(uint8_t kind)
{
    if (kind > LastConcordanceSortKind)
        return;
    sortKindSlot(0) = kind;
    // The changes are made to a copy and assigned together at the end, because SetSortKind works
    // on the settings it is given.
    TSortSettings settings = SortSettings;
    settings.mainsorts[0] = {};
    // Reset before the loop, since a file-name kind raises it again to bring in its word-number
    // level.
    settings.SortLevelsAvailable = 0;
    for (int level = 0; level < SortLevels; ++level)
        settings.FurtherDetails[size_t(level)].wanted = level == 0 ? 1 : 0;
    for (uint8_t level = 0; level < SortLevels; ++level)
        if (settings.FurtherDetails[level].wanted)
            SetSortKind(sortKindSlot(level), level, settings);
    SortSettings = settings;
}

void TConcordanceList::Set2Sorts(uint8_t one, uint8_t two)
{
    TSortSettings settings = SortSettings;
    // This is the index of the last level in use, so 1 means two levels.
    settings.SortLevelsAvailable = 1;
    settings.ascending_orders[1] = 1;
    // Level 0 goes first: if it is a file-name sort it puts word number on level 1, and the next
    // call replaces that with the caller's second choice.
    SetSortKind(one, 0, settings);
    SetSortKind(two, 1, settings);
    SortSettings = settings;
}

void TConcordanceList::Set3Sorts(uint8_t one, uint8_t two, uint8_t three)
{
    TSortSettings settings = SortSettings;
    settings.SortLevelsAvailable = 2;
    // Set in rising order for the same reason as in Set2Sorts: a later choice must overwrite the
    // word-number level that a file-name sort adds.
    SetSortKind(one, 0, settings);
    SetSortKind(two, 1, settings);
    SetSortKind(three, 2, settings);
    SortSettings = settings;
}

void TConcordanceList::CompleteResort(uint32_t newLCID, uint8_t how, int32_t ACol, int32_t start, int32_t finish,
                                      bool with_undo)
{
    // The kind and the locale must be in place before DoASort, because the comparisons read both.
    SetMainSort(how);
    SetLCID(newLCID);
    ClearHighlightCollocFreqs();
    TMVBaseList::DoASort(ACol, start, finish, with_undo);
    ReportPercent(0);
}

void TConcordanceList::CompleteResort(int32_t ACol, bool with_undo)
{
    // Sorts the whole list by the kinds and locale already set.
    ClearHighlightCollocFreqs();
    TMVBaseList::DoASort(ACol, 0, Count() - 1, with_undo);
    ReportPercent(0);
}

void TConcordanceList::SetDefaultSortDirections()
{
    // Directions follow from the kinds stored at this moment, so the kinds have to be set first.
    for (int level = 0; level < SortLevels; ++level)
        SetSortLevelAscends(level, !IsDescendingByDefault(SortKind(level)));
}

// ---------------------------------------------------------------------------
// Comparing

int32_t TConcordanceList::entryIndex(const TMVBaseListObject *Item) const
{
    // The two indexes are hints to save a search. Each is range-checked and used only if the entry
    // there is this very object; otherwise IndexOf looks it up.
    if (compare_ID_with >= 0 && compare_ID_with < Count() && GetEntry(compare_ID_with) == Item)
        return compare_ID_with;
    if (compare_ID_base >= 0 && compare_ID_base < Count() && GetEntry(compare_ID_base) == Item)
        return compare_ID_base;
    return IndexOf(Item);
}

int32_t TConcordanceList::compareWords(const TStoredWord &a, const TStoredWord &b, int level) const
{
    // An invalid level falls back on the flags of level 0.
    const uint32_t flags = uint32_t(fSpecialCmpFlags[size_t(validLevel(level) ? level : 0)]);
    // One wide text, or a list working in Unicode, is enough to compare both as UTF-16. The 8-bit
    // side is converted with the locale's code page, or 1252 when there is none.
    if (a.IsUnicode() || b.IsUnicode() || OperatingInUnicode()) {
        const uint32_t cp = uint32_t(CodepageFromLCID() > 0 ? CodepageFromLCID() : 1252);
        // CompareStringW answers 1, 2 or 3 for less, equal or greater; taking away CSTR_EQUAL (2)
        // gives -1, 0 or 1.
        return CompareStringW(LCID(), flags, a.ToWideString(cp), b.ToWideString(cp)) - CSTR_EQUAL;
    }
    return CompareStringA(LCID(), flags, a.AnsiText(), b.AnsiText()) - CSTR_EQUAL;
}

void TConcordanceList::SetSortBase(TMVBaseListObject *P, uint8_t SortStage)
{
    // Cleared before the checks, so a null pivot or an invalid level does not leave the previous
    // pivot's word or file behind.
    SortBase.word = TStoredWord();
    base_compare_file = NoBaseFile;
    // The list holds lines only (as Line assumes).
    auto *pivot = static_cast<TConcordanceEntry *>(P);
    if (!pivot || !validLevel(SortStage))
        return;
    const TConcordEntryRec &d = pivot->fData;
    const uint8_t kind = SortKind(SortStage);
    if (IsWordSortKind(kind)) {
        // The span is remembered because CompareAtLevel takes the same position from the other
        // lines.
        fcurrentsort_span = SortSpanFromSort(kind);
        SortBase.number = GetSortInfoAtSpan(d, fcurrentsort_span).word_length;
        SortBase.word = SpanWord(d, fcurrentsort_span);
        return;
    }
    switch (kind) {
    case cst_context_word:
        SortBase.word = FirstContextWord(d);
        // CompareAtLevel compares this kind by the wide text, not by the stored word, so the
        // conversion is done once per pivot.
        SortBase.widestring = SortBase.word.ToWideString(uint32_t(std::max(CodepageFromLCID(), 0)));
        SortBase.number = 0;
        break;
    case cst_category: {
        const int32_t index = entryIndex(P);
        SortBase.widestring = index >= 0 ? CategorySortKey(index, PredefinedSetColumnNumber[ListType()]) : QString();
        break;
    }
    case cst_filename: {
        const int32_t file = SourceFileIndex(d);
        // The index is kept beside the name so that lines from the same text can be recognised
        // without comparing names.
        base_compare_file = file;
        SortBase.widestring = file >= 0 ? fpatrao->fFilenames->FullFilename(file) : QString();
        break;
    }
    case cst_date:
        base_compare_date = d.textfile_date;
        break;
    case cst_tag_context:
        SortBase.word = TagContextForSorting(d);
        SortBase.number = 0;
        break;
    case cst_tag_context_distance:
        SortBase.number = d.tag_context_distance_from_SW;
        break;
    case cst_percent_of_file:
        SortBase.number = d.percent_of_file;
        break;
    case cst_word_number:
        SortBase.number = d.word_num;
        break;
    case cst_mean_word_rank:
        SortBase.number = pivot->ComputeMeanWordRank();
        break;
    case cst_highlight_count:
        SortBase.number = HighlightCount(*pivot);
        break;
    case cst_line_text:
        // The pivot's own text: a sort by line text compares lines with it.
        SortBase.word = d.conc_line;
        break;
    default:
        if (IsUnitNumberKind(kind))
            SortBase.number = d.extras.unit_numbers[UnitOfKind(kind)];
        else if (kind >= cst_sentence_position && kind <= cst_section_position)
            SortBase.value = UnitPosition(d, UnitOfKind(kind), showRawNumbers());
        break;
    }
}

int32_t TConcordanceList::CompareAtLevel(int level, TMVBaseListObject *Item, const TCompareKey &key)
{
    auto *line = static_cast<TConcordanceEntry *>(Item);
    // A missing line or an invalid level compares as equal.
    if (!line || !validLevel(level))
        return 0;
    const TConcordEntryRec &d = line->fData;
    const uint8_t kind = SortKind(level);
    // The span used here, like the base file and base date below, comes from the last SetSortBase
    // call and not from key, so that call must have been for this level and this pivot.
    if (IsWordSortKind(kind)) {
        // Two UTF-16 words compare as compareWords compares them, without
        // copying either.
        if (d.conc_line.IsUnicode() && key.word.IsUnicode()) {
            const uint32_t flags = uint32_t(fSpecialCmpFlags[size_t(level)]);
            // Must outlive the comparison, since the view of the word may point into it.
            TConcordText::TWideScratch scratch;
            return CompareStringW(LCID(), flags, WideSpanWord(d, fcurrentsort_span, scratch),
                                  key.word.WideText()) -
                   CSTR_EQUAL;
        }
        return compareWords(SpanWord(d, fcurrentsort_span), key.word, level);
    }
    // Each case has to read the field that SetSortBase filled for the same kind; a kind added to
    // one switch needs its counterpart in the other.
    switch (kind) {
    case cst_context_word:
        return Compare2Strings(FirstContextWord(d).ToWideString(uint32_t(std::max(CodepageFromLCID(), 0))),
                               key.widestring, key.sort_mode);
    case cst_category: {
        const int32_t index = entryIndex(Item);
        const QString category = index >= 0 ? CategorySortKey(index, PredefinedSetColumnNumber[ListType()]) : QString();
        return Compare2Strings(category, key.widestring, key.sort_mode);
    }
    case cst_filename: {
        // Lines of the base's own text have its very name: no collation needed.
        const int32_t file = SourceFileIndex(d);
        if (file == base_compare_file)
            return 0;
        return Compare2Strings(file >= 0 ? fpatrao->fFilenames->FullFilename(file) : QString(),
                               key.widestring, key.sort_mode);
    }
    case cst_date:
        return CompareJulianDates(d.textfile_date, base_compare_date);
    case cst_tag_context:
        return comparefunct(LCID(), TagContextForSorting(d), key.word, key.sort_mode);
    case cst_tag_context_distance:
        return IntegerComparison(d.tag_context_distance_from_SW, key);
    case cst_percent_of_file:
        return IntegerComparison(d.percent_of_file, key);
    case cst_word_number:
        return IntegerComparison(d.word_num, key);
    case cst_mean_word_rank:
        return IntegerComparison(line->ComputeMeanWordRank(), key);
    case cst_highlight_count:
        return IntegerComparison(HighlightCount(*line), key);
    case cst_line_text:
        return comparefunct(LCID(), d.conc_line, key.word, key.sort_mode);
    default:
        if (IsUnitNumberKind(kind))
            return IntegerComparison(d.extras.unit_numbers[UnitOfKind(kind)], key);
        if (kind >= cst_sentence_position && kind <= cst_section_position)
            return FloatComparison(UnitPosition(d, UnitOfKind(kind), showRawNumbers()), key);
        // A kind with no rule leaves the lines tied on this level.
        return 0;
    }
}

namespace {

// Appends v as four bytes whose byte order is the order of the values.
void AppendOrderedInt(int32_t v, std::string &bytes)
{
    // Flipping the sign bit puts negative values below positive ones when read as unsigned: -1
    // becomes 7FFFFFFF, 0 becomes 80000000 and 1 becomes 80000001. The highest byte goes first, so
    // comparing byte by byte gives the order of the numbers.
    const uint32_t u = uint32_t(v) ^ 0x80000000u;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(char(uint8_t(u >> shift)));
}

}  // namespace

bool TConcordanceList::MakeSortKeys(uint8_t level, int32_t lo, int32_t hi, TSortKeys &keys)
{
    // An installed replacement compares as it likes: only its routines know.
    if (ConcordanceSorts() || !validLevel(level))
        return false;
    const uint8_t kind = SortKind(level);
    // Only these two kinds reduce to one integer per line here; for the others the result is false
    // and no key is made.
    if (kind != cst_filename && kind != cst_word_number)
        return false;
    std::vector<int32_t> rankOfFile;
    if (kind == cst_filename) {
        // The texts the range's lines come from, ranked by their names as
        // the routine compares them; texts of equal names share a rank.
        // Index 0 stands for a line outside the file-name list (no name).
        std::vector<int32_t> files{-1};
        // Marks the file indexes already met, growing as higher ones appear, so that a name is
        // fetched and ranked once however many lines share its text.
        std::vector<char> seen;
        for (int32_t i = lo; i <= hi; ++i) {
            const TConcordanceEntry *line = Line(i);
            if (!line)
                return false;
            const int32_t file = SourceFileIndex(line->fData);
            if (file < 0)
                continue;
            if (size_t(file) >= seen.size())
                seen.resize(size_t(file) + 1, 0);
            if (!seen[size_t(file)]) {
                seen[size_t(file)] = 1;
                files.push_back(file);
            }
        }
        std::vector<QString> names(files.size());
        // Starts at 1 because names[0] stays empty for the lines without a file.
        for (size_t f = 1; f < files.size(); ++f)
            names[f] = fpatrao->fFilenames->FullFilename(files[f]);
        std::vector<size_t> order(files.size());
        for (size_t f = 0; f < order.size(); ++f)
            order[f] = f;
        const uint32_t mode = SortBase.sort_mode;
        std::stable_sort(order.begin(), order.end(),
                         [&names, mode](size_t a, size_t b) { return Compare2Strings(names[a], names[b], mode) < 0; });
        // Indexed by file index + 1, so that -1 lands on element 0. If the highest index met is 7,
        // seen has 8 elements and this has 9.
        rankOfFile.assign(seen.size() + 1, 0);
        int32_t rank = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            // In sorted order equal names are neighbours, so comparing with the one before is
            // enough. The names "", a, a, b get ranks 0, 1, 1, 2.
            if (k > 0 && Compare2Strings(names[order[k - 1]], names[order[k]], mode) != 0)
                ++rank;
            rankOfFile[size_t(files[order[k]] + 1)] = rank;
        }
    }
    // For lo 0 and hi 9 this reserves 11 starts and, at four bytes a key, 40 bytes.
    keys.starts.reserve(size_t(hi - lo + 2));
    keys.bytes.reserve(size_t(hi - lo + 1) * 4);
    for (int32_t i = lo; i <= hi; ++i) {
        const TConcordanceEntry *line = Line(i);
        if (!line)
            return false;
        const TConcordEntryRec &d = line->fData;
        AppendOrderedInt(kind == cst_filename ? rankOfFile[size_t(SourceFileIndex(d) + 1)] : d.word_num, keys.bytes);
        keys.EndKey();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Highlighted collocates

int32_t TConcordanceList::HighlightCount(TConcordanceEntry &line)
{
    // A negative number means not counted yet. A change of the sought word, the horizons or the
    // stop level has no effect on a line until its number is made negative again.
    if (line.Highlight_number >= 0)
        return line.Highlight_number;
    const TConcordEntryRec &d = line.fData;
    const Tcollocates_stop_at_type stopAt = fpatrao ? fpatrao->fSettings.collocate_stop_at : 0;
    // Without a collocate list both horizons stay on the search word, so lo and hi are both 50 and
    // nothing else is tested.
    TConcordance_span_type leftHorizon = SearchWordSpan;
    TConcordance_span_type rightHorizon = SearchWordSpan;
    if (fpatrao && fpatrao->fCollocateList) {
        leftHorizon = fpatrao->fCollocateList->CollocateSettings.spans[0];
        rightHorizon = fpatrao->fCollocateList->CollocateSettings.spans[1];
    }
    const TConcordance_span_type lo = SpanReachBeforeBarrier(false, leftHorizon, stopAt, d);
    const TConcordance_span_type hi = SpanReachBeforeBarrier(true, rightHorizon, stopAt, d);

    const uint32_t cp = uint32_t(CodepageFromLCID() > 0 ? CodepageFromLCID() : 1252);
    // The sought text takes the list's own encoding, so in an 8-bit list two 8-bit words are
    // compared without conversion.
    const TStoredWord sought = OperatingInUnicode() ? TStoredWord::Wide(HighlightRec.w)
                                                    : TStoredWord::Ansi(WideCharToMultiByte(cp, 0, HighlightRec.w));
    int32_t count = 0;
    std::bitset<HighlightSpans> found;
    auto test = [&](int span) {
        // hi can be a gap, because the rightward walk returns the position it stopped at; a
        // position without a word must not match an empty sought text.
        if (span < 0 || span > HighestSpan || GetSortInfoAtSpan(d, TConcordance_span_type(span)).word_length <= 0)
            return;
        // Uses the flags of the current sort stage, so case counts here as it does in that level's
        // comparisons.
        if (compareWords(SpanWord(d, TConcordance_span_type(span)), sought, FSortStage) != 0)
            return;
        ++count;
        found.set(size_t(span));
    };
    if (HighlightRec.span_pos == AnySpan) {
        // The search word is tested whichever side is asked for; the two flags only leave out the
        // words to its left or right.
        test(SearchWordSpan);
        if (!HighlightRec.only_right)
            for (int span = SearchWordSpan - 1; span >= lo; --span)
                test(span);
        if (!HighlightRec.only_left)
            for (int span = SearchWordSpan + 1; span <= hi; ++span)
                test(span);
    } else {
        // A position beyond the line's reach counts as 0 even if the word there matches; this path
        // returns before the line's two stored fields are written.
        if (HighlightRec.span_pos < lo || HighlightRec.span_pos > hi)
            return 0;
        test(HighlightRec.span_pos);
    }
    // The set and the number are stored together and agree: no span is tested twice, so the count
    // equals the bits set.
    line.Highlight_span_pos_set = found;
    line.Highlight_number = count;
    return count;
}
