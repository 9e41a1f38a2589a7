/*
 * Keeps the lines of a concordance and does the work on them: adding, sorting, finding, giving the
 * grid its numbers, picking out the word at a place near the hit, merging and saving. What is
 * known of a line sits in its entry's fData record, reached by row through Line. Sorting and
 * rereading of source text go through two handlers shared by the whole program; with no sorts
 * handler the list uses its own routines, and with no rereader a line keeps its width. A sorts
 * handler has to be installed before a list is constructed if it is to make that list's first main
 * sort.
 */
#include "corpus/concordance_list.h"

#include "core/headingsU.h"
#include "corpus/concordance_document.h"
#include "outside/code_pages.h"
#include "outside/file_checks.h"
#include "outside/lemmatiser.h"
#include "outside/locale_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"
#include "outside/word_finder.h"

#include <cmath>
#include <new>

namespace {

// A static inside the function is built at the first call, so a setter may run during another
// file's static initialisation.
std::shared_ptr<TConcordanceSorts> &installedSorts()
{
    static std::shared_ptr<TConcordanceSorts> sorts;
    return sorts;
}

std::shared_ptr<TConcordanceRereader> &installedRereader()
{
    static std::shared_ptr<TConcordanceRereader> rereader;
    return rereader;
}

// The grid's numeric columns of a line.
enum TLineColumn : int32_t {
    RowNumberColumn = 0,
    WordNumberColumn = 4,
    FirstUnitColumn = 5,  // 5, 7, 9, 11 unit numbers; 6, 8, 10, 12 positions in the units
    LastUnitColumn = 12,
    PercentOfFileColumn = 15,
};

// Takes the language's own code page first, then the one its LCID implies, then 1252. It needs no
// list, because the constructor calls it for the base class's arguments before any member exists.
uint32_t documentCodePage(const T_WholeConcordHolder *doc)
{
    if (!doc)
        return 1252;
    const fixed_lang_details_rec32 &lang = doc->TextSettings.lang_details;
    if (lang.codepage != 0)
        return lang.codepage;
    const uint32_t cp = LCIDToCodePage(uint32_t(lang.LCID));
    return cp != 0 ? cp : 1252;
}

}  // namespace

void SetConcordanceSorts(std::shared_ptr<TConcordanceSorts> sorts) { installedSorts() = std::move(sorts); }
// The plain pointer carries no ownership: it is good until another handler is installed, unless
// someone else shares the old one.
TConcordanceSorts *ConcordanceSorts() { return installedSorts().get(); }
void SetConcordanceRereader(std::shared_ptr<TConcordanceRereader> rereader)
{
    installedRereader() = std::move(rereader);
}
TConcordanceRereader *ConcordanceRereader() { return installedRereader().get(); }

// Puts larger numbers first: 7 against 3 gives -1. It compares rather than subtracts, so that
// far-apart values can't overflow, and it yields at each comparison so a long sort doesn't hold
// everything up.
int32_t CompareIntegersDescendingYielding(int32_t a, int32_t b)
{
    MyYieldProcess();
    return a == b ? 0 : (a > b ? -1 : 1);
}

// ---------------------------------------------------------------------------

TConcordanceList::TConcordanceList(TMVBaseListObjectClass TheEntriesClass, T_WholeConcordHolder *patrao,
                                   int32_t signature, list_type ListType, uint8_t AGridKind)
    : TMVBaseList(TheEntriesClass, signature, patrao ? patrao->TextSettings.must_use_unicode != 0 : true,
                  int32_t(documentCodePage(patrao)), patrao ? uint32_t(patrao->TextSettings.lang_details.LCID) : 1033,
                  ListType, AGridKind),
      fpatrao(patrao)
{
    // The callback keeps a bare this, so it is usable only while this object lives and stays where
    // it is.
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
    FindWordPosFunct = &TMVBaseDataClass::CompareBoundedWithBase;
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TConcordanceList::CompareLineText);
    fsearch_words_to_seek = 1;
    // One counter, at zero, to match the single search word set above.
    sws_found_counter = QList<int32_t>(1, 0);
    if (patrao)
        ::SetCollocateHorizons(patrao->fSettings);
    fcurrentsort_span = SearchWordSpan;
    SetSortLevelAscends(0, true);
    // Construction is still going on here, so a virtual call made by the handler reaches this
    // class's version, not one from a class derived from it.
    if (TConcordanceSorts *sorts = ConcordanceSorts())
        sorts->SetMainSort(*this, SourceFileSortKind);
    else
        SetMainSort(SourceFileSortKind);
    // Copied after the main sort is set, so that the last and the present settings start out
    // equal.
    LastSortSettings = SortSettings;
}

TConcordanceList::~TConcordanceList()
{
    sws_found_counter.clear();
}

// Raw room for a fixed number of lines, each constructed in place. The room never grows or moves,
// so a pointer to a line holds as long as the block does. Copying is barred because two blocks
// would then destroy the same lines.
class TConcordLineBlocks::TBlock {
public:
    explicit TBlock(int capacity)
        : capacity_(capacity), room_(static_cast<TConcordanceEntry *>(
                                   ::operator new(sizeof(TConcordanceEntry) * size_t(capacity))))
    {
    }
    ~TBlock()
    {
        // Only the first made_ places hold lines; the rest is raw memory and must not be
        // destroyed.
        for (int i = 0; i < made_; ++i)
            room_[i].~TConcordanceEntry();
        ::operator delete(room_);
    }
    TBlock(const TBlock &) = delete;
    TBlock &operator=(const TBlock &) = delete;

    bool Full() const { return made_ == capacity_; }
    int Capacity() const { return capacity_; }
    // The caller must see that the block isn't Full, as there is no check here. The count goes up
    // only after the constructor has returned, so a line whose constructor throws is not destroyed
    // later.
    TConcordanceEntry *Make(TMVBaseDataClass *list, bool using_Unicode, TConcordEntryRec &&d)
    {
        TConcordanceEntry *line = new (room_ + made_) TConcordanceEntry(list, using_Unicode, std::move(d));
        ++made_;
        return line;
    }

private:
    int capacity_;
    int made_ = 0;
    TConcordanceEntry *room_;
};

// Hands out the next place in the current block, starting a new block when there is none or it is
// full. The block goes into the reference along with the line, since a line has no allocation of
// its own to free.
TMVEntryRef TConcordLineBlocks::Make(TMVBaseDataClass *list, bool using_Unicode, TConcordEntryRec &&d)
{
    // Blocks double from a few lines up to a few hundred kilobytes: a small
    // concordance takes little room, a large one loses at most one block's
    // tail.
    constexpr int FirstLines = 16;
    // Sizes run 16, 32, 64 and so on, reaching 1024 with the seventh block and staying there.
    constexpr int MostLines = 1024;
    if (!current_ || current_->Full())
        current_ = std::make_shared<TBlock>(current_ ? std::min(current_->Capacity() * 2, MostLines) : FirstLines);
    TConcordanceEntry *line = current_->Make(list, using_Unicode, std::move(d));
    line->ChangeUnicode(using_Unicode);
    return TMVEntryRef(current_, line);
}

int32_t TConcordanceList::AddLine(TConcordEntryRec &&d)
{
    return Add(fLineBlocks.Make(this, OperatingInUnicode(), std::move(d)));
}

// The cast is unchecked, so the entries of this list must be TConcordanceEntry objects. A row out
// of range gives null, which callers test for.
TConcordanceEntry *TConcordanceList::Line(int32_t i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    return static_cast<TConcordanceEntry *>(GetEntry(i));
}

// Turns the record's file number, counted from 1, into an index from 0. With three files, 3 gives
// 2, while 4, 0 and the -1 of a merged line give -1. The subtraction is done in 64 bits so the
// lowest number can't overflow.
int32_t TConcordanceList::SourceFileIndex(const TConcordEntryRec &d) const
{
    if (!fpatrao || !fpatrao->fFilenames)
        return -1;
    const int64_t index = int64_t(d.filename_num) - 1;
    return index >= 0 && index < fpatrao->fFilenames->Count() ? int32_t(index) : -1;
}

// Compares from the end of the line backwards by reversing a copy, leaving the stored line as it
// is. The key supplies only the sort mode: the other word is freverse_word, which must already be
// set and reversed.
int32_t TConcordanceList::CompareReversedWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    TStoredWord copy = static_cast<TConcordanceEntry *>(Item)->fData.conc_line;
    copy.Reverse();
    return comparefunct(LCID(), copy, freverse_word, key.sort_mode);
}

int32_t TConcordanceList::CompareLineText(TMVBaseListObject *Item, const TCompareKey &key)
{
    return comparefunct(LCID(), static_cast<TConcordanceEntry *>(Item)->fData.conc_line, key.word, key.sort_mode);
}

int32_t TConcordanceList::Add(TMVEntryRef AObject)
{
    // The pointer is taken first because AObject is empty once moved. It is null for an entry of
    // another kind, which then has no say in the widest hit.
    const auto *line = dynamic_cast<TConcordanceEntry *>(AObject.get());
    const int32_t index = TMVBaseList::Add(std::move(AObject));
    if (line)
        fFattest_hit = std::max(fFattest_hit, line->fData.hit_characters);
    return index;
}

void TConcordanceList::ClearHighlightCollocFreqs()
{
    for (int32_t i = 0; i < Count(); ++i)
        if (TConcordanceEntry *line = Line(i))
            line->Highlight_number = -1;
}

// Highlight numbers go back to -1 before the lines are reordered, whichever routine then sorts.
void TConcordanceList::DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo)
{
    ClearHighlightCollocFreqs();
    if (TConcordanceSorts *sorts = ConcordanceSorts())
        sorts->CompleteResort(*this, LCID(), SortKind(0), ACol, start, finish, with_undo);
    else
        CompleteResort(LCID(), SortKind(0), ACol, start, finish, with_undo);
}

void TConcordanceList::SetBase(TMVBaseListObject *p, uint8_t SortStage)
{
    if (TConcordanceSorts *sorts = ConcordanceSorts()) {
        sorts->SetBase(*this, p, SortStage);
        return;
    }
    SetSortBase(p, SortStage);
}

int32_t TConcordanceList::Find_PosWord(const TStoredWord &w, bool case_sensitive, bool at_start, bool at_end,
                                       bool is_number, int32_t from_row)
{
    comparing_case_sensitively = case_sensitive;
    // Both this and the case flag are members that outlast a call, so they are set afresh for each
    // find.
    FindWordPosFunct = &TMVBaseDataClass::CompareBoundedWithBase;
    return TMVBaseList::Find_PosWord(w, case_sensitive, at_start, at_end, is_number, from_row);
}

int32_t TConcordanceList::Find_Word(const TStoredWord &w)
{
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TConcordanceList::CompareLineText);
    // An alphabetical sort of lines is by one word of them, never by their
    // whole text, so the find looks at every line rather than halving.
    const uint8_t sortedByText = SortSettings.sort_is_alph_ascending;
    // Cleared only for the length of the search and then put back, since it records how the list
    // is really sorted.
    SortSettings.sort_is_alph_ascending = 0;
    const int32_t found = TMVBaseList::Find_Word(w);
    SortSettings.sort_is_alph_ascending = sortedByText;
    return found;
}

int32_t TConcordanceList::SaveAsCharacters()
{
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    return settings.CharactersForTextOnly;
}

void TConcordanceList::ChangeTagColours(const std::vector<TextTagRec> &new_arr)
{
    for (int32_t i = 0; i < Count(); ++i)
        if (TConcordanceEntry *line = Line(i); line && line->fData.tag_positions_in_line)
            line->fData.tag_positions_in_line->ChangeColoursTo(new_arr);
}

// A line with no other_context_words counts as unknown, and the first such line settles it. An
// empty list gives false.
bool TConcordanceList::AnyUnknownAverageWordFrequency() const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (const TConcordanceEntry *line = Line(i); line && !line->fData.other_context_words)
            return true;
    return false;
}

// The limit is per search word: 100 with three words to seek stops at 300 lines. The product is
// taken in double, so large limits don't overflow 32 bits.
bool TConcordanceList::LineLimitReached(int32_t limit) const
{
    return int64_t(Count()) >= std::llround(double(fsearch_words_to_seek) * double(limit));
}

// Gives a finished unit's length to the lines already added from it. Does nothing unless that kind
// of unit is pending, and clears the mark, so a second call has no effect until it is set again.
void TConcordanceList::CompleteUnitLengths(int unit, int32_t number, int32_t length)
{
    if (unit < SentenceUnit || unit > SectionUnit || !unit_length_pending[size_t(unit)])
        return;
    unit_length_pending[size_t(unit)] = false;
    // The arrays in a line's record are indexed one lower than the list's own arrays, which use
    // the unit itself.
    const size_t u = size_t(unit - 1);
    // Walks back from the newest line and stops at the first one from an earlier unit, so lines
    // must have been added in unit order. With numbers 6, 7, 7 and unit 7 finished, the last two
    // get the length and 6 ends the walk.
    for (int32_t i = Count() - 1; i >= std::max(first_uncompleted_line[size_t(unit)], 0); --i) {
        TConcordanceEntry *line = Line(i);
        if (!line || line->fData.extras.unit_numbers[u] < number)
            break;
        if (line->fData.extras.unit_numbers[u] == number)
            line->fData.extras.unit_lengths[u] = length;
    }
    // Later calls stop here, so they can't overwrite lines already dealt with, even where a unit
    // number comes round again.
    first_uncompleted_line[size_t(unit)] = Count();
}

// ---------------------------------------------------------------------------
// One line's record, and widening it from its source text

void TConcordanceList::markSourceMoved(int32_t fileIndex)
{
    if (fpatrao && fpatrao->fFilenames)
        fpatrao->fFilenames->SetFileStatus(fileIndex, fs_moved);
}

// Returns a copy of the line's record, also kept in last_ConcordEntryRec; a row out of range gives
// a blank one. When asked to reread, it first widens the stored line itself, so repeated calls
// show more text until the line reaches LongestRereadLine.
TConcordEntryRec TConcordanceList::ConcordData(int32_t ARow, bool re_reading_from_source)
{
    TConcordanceEntry *line = Line(ARow);
    last_ConcordEntry = line;
    if (!line) {
        last_ConcordEntryRec = TConcordEntryRec();
        return last_ConcordEntryRec;
    }
    TConcordanceRereader *rereader = ConcordanceRereader();
    if (re_reading_from_source && line->fData.conc_line_chars < LongestRereadLine) {
        const int32_t fileIndex = SourceFileIndex(line->fData);
        if (fileIndex >= 0) {
            TConcordFilenamelist &files = *fpatrao->fFilenames;
            const QString full = files.FullFilename(fileIndex);
            // A file once marked as moved is not looked for on disk again here.
            if (files.GetFileStatus(fileIndex) == fs_moved || !DriveAndFileExist(full)) {
                markSourceMoved(fileIndex);
            } else if (rereader) {
                SetListBusy(true);
                files.SetFileStatus(fileIndex, fs_exists);
                line->fData.conc_line_chars += RereadWidening;
                TConcordRereadRequest request;
                request.file.folder = WithTrailingPathDelimiter(FolderOfFullFilename(full));
                request.file.base.file_name = NameOfFullFilename(full);
                request.characters_to_save = line->fData.conc_line_chars;
                // Centres the window on the hit: a hit at byte 5000 with 1000 characters starts at
                // 4500. At byte 300 the sum is -200, which signed 64-bit arithmetic lets us raise
                // to 0 instead of wrapping round.
                const int64_t start =
                    std::max<int64_t>(int64_t(line->fData.byte_position) - request.characters_to_save / 2, 0);
                request.start_byte = uint32_t(start);
                request.known_hit = line->fData.byte_position;
                fAtFileEdge[0] = start == 0;
                last_filename_to_reread = full;
                int64_t fileSize = 0;
                // The end of the file can be judged only after a successful reread, which supplies
                // the size. A window from 4500 for 1000 touches the end of a file of 5400.
                if (rereader->Reread(*fpatrao, request, line->fData, fileSize))
                    fAtFileEdge[1] = start + request.characters_to_save >= fileSize;
                SetListBusy(false);
            }
        }
    }
    last_ConcordEntryRec = line->fData;
    return last_ConcordEntryRec;
}

// ---------------------------------------------------------------------------
// Numeric columns

float TConcordanceList::NumericalData(int32_t ACol, int32_t ARow)
{
    const TConcordEntryRec d = ConcordData(ARow, false);
    ShowAsPercent = false;
    if (ACol == RowNumberColumn)
        return RowNumberValue(ARow);
    if (ACol == WordNumberColumn)
        return float(d.word_num);
    if (ACol >= FirstUnitColumn && ACol <= LastUnitColumn) {
        if (d.ExtraConcordEntryDatNum == TConcordEntryRec::NoExtras)
            return -1.0f;
        // Unit columns come in pairs, number then position. Column 8 has offset 3, so it is the
        // position in unit 1; column 9 has offset 4, the number of unit 2.
        const int offset = ACol - FirstUnitColumn;
        const size_t unit = size_t(offset / 2);
        if (offset % 2 == 0)
            return float(d.extras.unit_numbers[unit]);
        const int32_t position = d.extras.positions_in_units[unit];
        const int32_t length = d.extras.unit_lengths[unit];
        // Keeps the plain position for use beside the percentage: position 5 in a unit of 20
        // returns 25 and leaves 5 here. A unit whose length isn't known yet shows the position
        // itself.
        raw_single = float(position);
        if (length < 1 || (fpatrao && fpatrao->ShowRawNumbers()))
            return float(position);
        ShowAsPercent = true;
        return float(position) * 100.0f / float(length);
    }
    if (ACol == PercentOfFileColumn) {
        ShowAsPercent = true;
        return float(d.percent_of_file);
    }
    const int32_t standard = int32_t(StandardGridHeadingsForListType(ListType()).size());
    // Columns past the standard ones are numbered from 0 for the parsed values: with 16 standard
    // headings, column 16 asks for value 0.
    if (ACol > PercentOfFileColumn)
        return float(GetParsedValue(ACol - standard, ARow, ACol));
    return 1.0f;
}

// ---------------------------------------------------------------------------
// The word at a span position

QChar TConcordanceList::ByteChar(uint8_t byte, uint32_t codePage)
{
    if (fByteCharsCodePage != codePage) {
        for (int value = 0; value < 256; ++value) {
            const QString one = ConvertedToWideString(QByteArray(1, char(value)), codePage);
            fByteChars[size_t(value)] = one.isEmpty() ? QChar() : one.at(0);
        }
        fByteCharsCodePage = codePage;
    }
    return fByteChars[byte];
}

// Finds where the word at a span lies in the line, as a start and length in the line's own units:
// bytes for an 8-bit line, wide characters otherwise. The place stays unfound if the word is
// empty, runs outside the line, doesn't end below limit, or has nothing left after trimming.
TConcordanceList::TWordPlace TConcordanceList::WordPlaceAtSpan(const TConcordEntryRec &d,
                                                               TConcordance_span_type span, int32_t limit)
{
    TWordPlace place;
    const TSortInfoRec position = GetSortInfoAtSpan(d, span);
    const bool wide = d.conc_line.IsUnicode();
    const qsizetype lineLength = d.conc_line.Length();
    // With midpoint 40, start_position 6 and word_length 5 the word runs from 46 up to, not
    // including, 51.
    int64_t start = int64_t(d.midpoint) + position.start_position;
    int64_t end = start + position.word_length;
    if (position.word_length <= 0 || start < 0 || end >= limit || end > lineLength)
        return place;
    const uint32_t cp = uint32_t(CodepageFromLCID() > 0 ? CodepageFromLCID() : 1252);
    // An 8-bit line's bytes that may be looked at: the word's and the one
    // before it.
    const int64_t bytesFrom = std::max<int64_t>(start - 1, 0);
    const QByteArray bytes =
        wide ? QByteArray() : d.conc_line.AnsiMid(qsizetype(bytesFrom), qsizetype(end - bytesFrom));
    auto charAt = [&](int64_t i) -> QChar {
        return wide ? d.conc_line.At(qsizetype(i)) : ByteChar(uint8_t(bytes[qsizetype(i - bytesFrom)]), cp);
    };
    if (span == SearchWordSpan) {
        // Takes in a bracket just before the word so that the loops below see a whole tag. From
        // "b>cat</b>" with "<" before it, the first loop drops "<b>", the second "</b>", and "cat"
        // is left.
        if (start > 0 && charAt(start - 1) == QLatin1Char('<'))
            --start;
        if (d.sw_contains_a_tag) {
            while (start < end && charAt(start) == QLatin1Char('<')) {
                int64_t close = start;
                while (close < end && charAt(close) != QLatin1Char('>'))
                    ++close;
                // A tag with no closing bracket inside the word is left alone; going on would pass
                // the word's end.
                if (close >= end)
                    break;
                start = close + 1;
            }
            while (end > start && charAt(end - 1) == QLatin1Char('>')) {
                int64_t open = end - 1;
                while (open > start && charAt(open) != QLatin1Char('<'))
                    --open;
                if (charAt(open) != QLatin1Char('<'))
                    break;
                end = open;
            }
        }
    }
    // What follows the word's last word character is no part of it: the
    // word finder's rule read on the line's characters (the marks of a
    // letter stay with it). An 8-bit line is read in its code page whole, so
    // that a double-byte letter is one character.
    if (wide) {
        end -= UnitsAfterLastWordCharacter(d.conc_line.WideMid(qsizetype(start), qsizetype(end - start)));
    } else if (const uint8_t last = uint8_t(bytes[qsizetype(end - 1 - bytesFrom)]);
               last >= 0x80 || !QChar::isLetterOrNumber(last)) {
        const QByteArray word = bytes.mid(qsizetype(start - bytesFrom), qsizetype(end - start));
        const QString read = ConvertedToWideString(word, cp);
        const qsizetype after = UnitsAfterLastWordCharacter(read);
        // The count is in wide characters but end is in bytes, so the tail is converted back to
        // measure it: two double-byte marks take off 4 bytes, not 2.
        end -= after == 0 ? 0 : WideCharToMultiByte(cp, 0, QStringView(read).last(after)).size();
    }
    if (end <= start)
        return place;
    place.start = qsizetype(start);
    place.length = qsizetype(end - start);
    if (fpatrao && fpatrao->Using_Lemmalist) {
        const bool found =
            wide ? FoundInTheList(current_tool_var, d.conc_line.WideMid(place.start, place.length), true,
                                  LemmaListKind, &place.head)
                 : FoundInTheList(current_tool_var, bytes.mid(place.start - qsizetype(bytesFrom), place.length),
                                  false, LemmaListKind, &place.head);
        place.lemmatised = found;
        // The head form stands in only for words around the hit. The search word is reported as
        // lemmatised but keeps its own text.
        place.head_replaces = found && span != SearchWordSpan;
        if (!place.head_replaces)
            place.head = QString();
    }
    return place;
}

TStoredWord TConcordanceList::WordAtSpan(const TConcordEntryRec &d, TConcordance_span_type span, bool &lemmatised,
                                         int32_t limit)
{
    const TWordPlace place = WordPlaceAtSpan(d, span, limit);
    lemmatised = place.lemmatised;
    return WordAt(d, place);
}

// The place must come from this same record, as its offsets are into that line. The word is
// returned in the line's own width, wide or 8-bit, and is null if no place was found.
TStoredWord TConcordanceList::WordAt(const TConcordEntryRec &d, const TWordPlace &place) const
{
    if (!place.Found())
        return TStoredWord();
    const bool wide = d.conc_line.IsUnicode();
    if (place.head_replaces) {
        const uint32_t cp = uint32_t(CodepageFromLCID() > 0 ? CodepageFromLCID() : 1252);
        return wide ? TStoredWord::Wide(place.head) : TStoredWord::Ansi(WideCharToMultiByte(cp, 0, place.head));
    }
    return wide ? TStoredWord::Wide(d.conc_line.WideMid(place.start, place.length))
                : TStoredWord::Ansi(d.conc_line.AnsiMid(place.start, place.length));
}

// Called with one stop word at a time; goes through the whole list and marks as deleted the lines
// whose search word equals it, upper-casing both so that case doesn't count.
void TConcordanceList::StoplistWordFound(const QString &text, bool, int32_t position, int32_t total)
{
    ReportPercent(total > 0 ? int32_t(int64_t(position) * 100 / total) : 0);
    const QString stopWord = WinUpperCased(text, LCID());
    const uint32_t cp = uint32_t(CodepageFromLCID() > 0 ? CodepageFromLCID() : 1252);
    for (int32_t i = 0; i < Count(); ++i) {
        TConcordanceEntry *line = Line(i);
        if (!line)
            continue;
        bool lemmatised = false;
        // The word must end below the limit, so length plus one lets in a hit that reaches the
        // very end of the line.
        const TStoredWord word = WordAtSpan(line->fData, SearchWordSpan, lemmatised, int32_t(line->fData.conc_line.Length()) + 1);
        if (word.IsNull() || WinUpperCased(word.ToWideString(cp), LCID()) != stopWord)
            continue;
        ++stoplist_tokens;
        SetEntryDeleted(i, true);
    }
}

// ---------------------------------------------------------------------------
// Merging and the saved form

bool TConcordanceList::MergeWith(TMVBaseList &Another)
{
    SetModified(true);
    for (int32_t i = 0; i < Another.Count(); ++i) {
        if (auto *line = dynamic_cast<TConcordanceEntry *>(Another.GetEntry(i))) {
            // A file number means something only in its own list's file names. With -1 the line
            // belongs to no source file, so it won't be reread from a wrong one. This alters
            // Another's entries, and has to come before the merge.
            line->fData.filename_num = -1;
            line->fData.sw_number = -1;
        }
    }
    return TMVBaseList::MergeWith(Another);
}

bool TConcordanceList::SaveToStream(QIODevice &Stream)
{
    // Raised before anything is written, and never lowered. The colours follow the base list's
    // data, the order in which ReadFromStream takes them back.
    SetVersionNumber(std::max(GetVersionNumber(), LeastSavedVersion));
    if (!TMVBaseList::SaveToStream(Stream))
        return false;
    TBinaryWriter w(Stream);
    return fSpare_colours.SaveTo(w) && w.ok();
}

bool TConcordanceList::ReadFromStream(QIODevice &Stream)
{
    if (!TMVBaseList::ReadFromStream(Stream))
        return false;
    TBinaryReader r(Stream);
    // Older files hold a shorter colour record, and reading the wrong size would put the rest of
    // the stream out of step.
    const int colourBytes =
        GetVersionNumber() > LastVersionWithShortColours ? colour_and_typeface_rec::Size : OldColourBytes;
    if (!fSpare_colours.LoadFrom(r, colourBytes))
        return false;
    TConcordanceEntry *first = Line(0);
    // The first line speaks for the list: if it has no percentage, each line's is worked out anew.
    // An empty list has no first line and skips this.
    if (first && !first->fData.has_percent) {
        for (int32_t i = 0; i < Count(); ++i) {
            TConcordanceEntry *line = Line(i);
            const int32_t fileIndex = SourceFileIndex(line->fData);
            const int32_t words = fileIndex >= 0 ? fpatrao->fFilenames->WordsInSourceFile(fileIndex) : 0;
            // Word 250 of 1000 gives 25. With no known file or word count, 0.01 stands in, which
            // avoids dividing by zero and rounds to 0.
            const double percent = words >= 1 ? double(line->fData.word_num) * 100.0 / words : 0.01;
            line->fData.percent_of_file = uint8_t(std::clamp<long>(std::lround(percent), 0, 100));
            line->fData.has_percent = true;
        }
    }
    return true;
}
