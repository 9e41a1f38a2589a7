/*
 * Writes a results list to a stream and reads it back, and runs the word-list jobs on it: joining
 * lemmas, removing stop words, marking matches, merging and finding duplicates. Saving and loading
 * mirror each other field by field, so a change to one needs the same change to the other. The
 * word-list jobs sort alphabetically first, then walk an outside list whose callbacks look words
 * up and act on entries by index. Those indices hold because nothing is sorted, inserted or
 * removed during a walk; new heads, re-sorting and zapping wait until it has ended. Match and
 * stop-list counters are members, reset at the start of a job and filled in by the callbacks.
 */
#include "core/work_base.h"

#include "core/due_by_time.h"
#include "core/mvelin_minimal_progress.h"
#include "core/search_engines.h"
#include "outside/base_headingsu.h"
#include "outside/my_types_mini.h"
#include "outside/tokvault.h"
#include "outside/binary_stream.h"
#include "outside/my_string_functions.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"

TMVBaseList::TMVBaseList(TMVBaseListObjectClass TheEntriesClass, int32_t ASignature, bool in_unicode,
                         int32_t codepg, uint32_t anLCID, list_type AlistType, uint8_t AbaseGridKind)
    : TMVBaseDataClass(TheEntriesClass, AbaseGridKind, AlistType, in_unicode, codepg, anLCID, ASignature)
{
    ChangeListType(AlistType);
}

TMVBaseList::~TMVBaseList()
{
    UndoList.reset();
    Clear();
}

void TMVBaseList::ReportPercent(int32_t percent)
{
    ProgressReporter->ThisPercent(percent);
}

void TMVBaseList::ReportShortMessage(const QString &text)
{
    ProgressReporter->ProgressShortMessage(text);
}

void TMVBaseList::DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo)
{
    ProgressReporter->ThisPercent(0);
    TMVBaseDataClass::DoASort(ACol, start, finish, with_undo);
}

void TMVBaseList::SetCustomSorting(const QString &basis)
{
    if (!basis.isEmpty())
        CustomSortStringList = CustomSortPreparedStringlist(basis);
}

// ---------------------------------------------------------------------------
// The saved list

namespace {

// Progress is reported once every this many entries.
constexpr int32_t ProgressStep = 1024;
// Every entry group holds at least its private flag and its join flag.
constexpr qint64 LeastEntryGroupBytes = 2;
// List kinds that keep their own order when read: key-words databases and
// statistics lists.
constexpr list_type KeyWordsDatabaseList = 2;
constexpr list_type StatisticsList = 19;

bool writeFlag(QIODevice &Stream, bool flag)
{
    TBinaryWriter w(Stream);
    w.boolean(flag);
    return w.ok();
}

}  // namespace

bool TMVBaseList::SaveToStream(QIODevice &Stream)
{
    try {
        bool result = TMVBaseDataClass::SaveToStream(Stream);
        if (!result)
            return false;
        // Set before the settings are written, because ReadFromStream sorts the list
        // alphabetically when it finds this mark unset. With it set, the saved order survives the
        // round trip.
        SortSettings.knows_whether_alph_ascending = 1;
        TBinaryWriter w(Stream);
        result = SortSettings.SaveToStream(Stream);
        w.boolean(OperatingInUnicode());
        // A filler byte that carries nothing; ReadFromStream reads one byte at the same place, so
        // dropping it here would shift every entry by one.
        w.u8(0);
        result = result && w.ok();
        int32_t written = 0;
        for (int32_t a = 0; a < Count() && result; ++a) {
            MyYieldProcess();
            current_entry_saving = a;
            // The product is formed in 64 bits, since 32 bits would overflow once the index passes
            // about 21 million. Entry 1024 of 4096 reports 25.
            if (a % ProgressStep == 0)
                ProgressReporter->ThisPercent(int32_t(int64_t(a) * 100 / Count()));
            MyYieldProcess();
            TMVBaseListObject *entry = GetEntry(a);
            result = entry->SaveToStream(Stream, OperatingInUnicode());
            // Counted before the result is looked at, so an entry that fails is included: a
            // failure at index 5 leaves written at 6.
            ++written;
            if (!result)
                break;
            const bool hasPrivate = entry->PrivateObjExists();
            result = writeFlag(Stream, hasPrivate);
            if (result && hasPrivate)
                result = entry->SavePrivateToStream(*this, Stream, StoredListInfo.data);
            // The join list hangs on the private object, which is dereferenced further down only
            // when this count is above zero.
            const int32_t joined = entry->JoinedCount();
            result = result && writeFlag(Stream, joined > 0);
            if (result && joined > 0) {
                w.i32(joined);
                result = w.ok();
                for (const TMVEntryRef &other : entry->privateobj->joinlist) {
                    if (!result)
                        break;
                    result = other->SaveToStream(Stream, OperatingInUnicode());
                }
            }
        }
        // The head, with its entry count, went out before the loop. If the loop wrote another
        // number, the count is corrected in the stream so that a reader does not look for entries
        // that are not there.
        if (written != StoredListInfo.data.entries) {
            StoredListInfo.data.entries = written;
            if (!StoredListInfo.ResaveEntries(Stream))
                result = false;
        }
        ProgressReporter->ThisPercent(0);
        // Cleared only after a complete save; a failed one leaves the modified mark as it was, so
        // the list still counts as unsaved.
        if (result)
            SetModified(false);
        return result;
    } catch (const std::exception &) {
        return false;
    }
}

bool TMVBaseList::ReadFromStream(QIODevice &Stream)
{
    bool result = false;
    try {
        result = TMVBaseDataClass::ReadFromStream(Stream);
        if (!result) {
            SetModified(false);
            return false;
        }
        result = SortSettings.ReadFromStream(Stream);
        TBinaryReader r(Stream);
        const bool unicode = r.boolean();
        r.u8();
        result = result && r.ok();
        if (result) {
            SetUnicode(unicode);
            const int32_t entries = StoredListInfo.data.entries;
            TProgressClass &progress = *ProgressReporter;
            // A long load brings the progress window up over the main form. The list type is
            // checked against MaxListType before it indexes the thresholds, and the centre
            // callback must be set because it is called to place the window.
            if (!progress.Hidden && progress.AtShellOrTool != 0 && OnGetCentreOfMainForm()
                && ListType() <= MaxListType && entries >= progress_show_in_Shell_thresholds[ListType()]) {
                progress.AtShellOrTool = 0;
                progress.ClearAllAndShow(OnGetCentreOfMainForm()(), 0);
            }
            if (entries < 0)
                result = false;
            // The entries are read from the bytes themselves where the
            // stream is in memory, into room made once for all of them (as
            // many as the bytes left can hold), made in one arena, with
            // their short words sharing blocks.
            r.HoldCursor();
            r.ShareTextBlocks();
            TEntryArenaScope arena;
            // The stored count is not believed on its own. If it claims 1,000,000 entries but
            // 2,000 bytes are left, at 2 bytes a group no more than 1,000 can follow, so room is
            // made for 1,000 beyond those already in the list.
            const int64_t room = int64_t(Count()) + std::min<int64_t>(entries, r.left() / LeastEntryGroupBytes);
            if (result && room > Capacity())
                SetCapacity(int32_t(std::min<int64_t>(room, MaxListCapacity)));
            TDueByTime due;
            // The header has no increment: a run of plain entries advances the index by its
            // length, a general entry by one. A new path through the body must advance it too, or
            // the loop would not end.
            for (int32_t a = 0; a < entries && result;) {
                if (due.Due(a)) {
                    if (entries >= ProgressStep && !progress.Hidden)
                        progress.ThisPercent(int32_t(int64_t(a) * 100 / entries));
                    MyYieldProcess();
                }
                current_entry_loading = a;
                // A run of plain entries ends where the clock is looked at.
                constexpr int64_t clockEvery = TDueByTime::DefaultClockCheckEntries;
                // The end of the current clock block, or of the list if that is nearer. Were
                // clockEvery 64, an index of 70 would give (70 / 64 + 1) * 64 = 128, so at most 58
                // plain entries would be read before the clock is looked at again.
                const int64_t runEnd = std::min<int64_t>(entries, (int64_t(a) / clockEvery + 1) * clockEvery);
                // Zero means that the next record is not plain or that this kind of list has no
                // fast way; the same record is then read by readEntryGroup, which decides whether
                // it is broken.
                const int32_t plain = readPlainEntries(r, int32_t(runEnd - a));
                if (plain > 0) {
                    a += plain;
                    continue;
                }
                result = readEntryGroup(r);
                ++a;
            }
            // The reader has been holding the position itself since HoldCursor, so the device is
            // brought level before other code reads on from it.
            r.SyncDevice();
            // The result is not asked here: entries kept from a read that broke off are put in
            // order as well.
            if (!SortSettings.knows_whether_alph_ascending && ListType() != KeyWordsDatabaseList
                && ListType() != StatisticsList)
                DoAlphabeticalAscendingSort();
        }
    } catch (const std::exception &) {
        result = false;
    }
    SetModified(false);
    return result;
}

// Each part is read only while the parts before it succeeded, as the && chains stop at the first
// failure. The entry joins the list in the last step, so a half-read one is dropped with its
// reference.
bool TMVBaseList::readEntryGroup(TBinaryReader &r)
{
    if (r.left() < LeastEntryGroupBytes)
        return false;
    TMVEntryRef entry = EntriesClass()(this, OperatingInUnicode());
    bool result = entry->ReadFromReader(r, OperatingInUnicode());
    const bool hasPrivate = result && r.boolean();
    result = result && r.ok();
    if (result && hasPrivate) {
        // Private data is read straight from the device and not through the reader. The device is
        // therefore moved to the reader's position first, and the reader picks up the device's
        // position afterwards; without either step the two would read different bytes.
        r.SyncDevice();
        result = entry->ReadPrivateFromStream(*this, r.device(), StoredListInfo.data);
        r.FollowDevice();
    }
    const bool hasJoins = result && r.boolean();
    result = result && r.ok();
    if (result && hasJoins) {
        // A group can have joins without private data, and the joined records need a private
        // object to be kept in.
        entry->EnsurePrivateObjExists();
        const int32_t joined = r.i32();
        // A joined record may be empty, so the bytes left bound the count
        // only loosely; they still bound the work.
        result = r.ok() && joined >= 0 && joined <= r.left();
        for (int32_t j = 0; j < joined && result; ++j) {
            TMVEntryRef other = EntriesClass()(this, OperatingInUnicode());
            result = other->ReadFromReader(r, OperatingInUnicode());
            if (result)
                entry->AddPrivateJoinInstance(other);
        }
    }
    if (result)
        Add(std::move(entry));
    return result;
}

// ---------------------------------------------------------------------------
// Lemma, stop and match lists

namespace {

// Entries are compared for duplicates and their progress told this often.
constexpr int32_t DuplicateProgressStep = 256;

}  // namespace

QString TMVBaseList::wordOf(const QString &text, bool) const
{
    // The library hands every word over as UTF-16.
    return text;
}

// Turns a position in the outside list into a percentage, 50 of 200 giving 25. A total of zero
// reports nothing, which also avoids dividing by it.
void TMVBaseList::reportWalk(int32_t position, int32_t total)
{
    if (total > 0)
        ReportPercent(int32_t(int64_t(position) * 100 / total));
}

int32_t TMVBaseList::mainWordColumnOfFirstEntry() const
{
    return Count() > 0 ? GetEntry(0)->ThisListsMainWordColumn() : -1;
}

// Handles one form and head pair. A form that is not in the list is ignored. If the head is
// present the two are joined at once; if not, the form's index is put aside under the head's text,
// and CheckLemmas makes the head entry after the walk, when adding can no longer disturb the
// lookups.
void TMVBaseList::LemmaPairFound(const TLemmaPair &pair, bool wordIsUnicode, int32_t position, int32_t total)
{
    reportWalk(position, total);
    const QString word = wordOf(pair.word, wordIsUnicode);
    const int32_t form = Find_WordStr(word, false);
    if (form < 0)
        return;
    const int32_t head = Find_WordStr(pair.head, false);
    if (head >= 0) {
        Join(head, form, false);  // refused for an entry joined to itself
        return;
    }
    int index = TempLemmaAddList.IndexOf(pair.head);
    if (index < 0)
        index = TempLemmaAddList.Add(pair.head, std::make_unique<TIntegerList>());
    TIntegerList *forms = TempLemmaAddList.Objects(index);
    // The same pair may turn up twice in a lemma list; the form is kept once so that it is not
    // joined twice.
    if (forms->IndexOf(form) < 0)
        forms->Add(form);
}

// Works in two passes: the walk joins forms whose head exists and gathers the rest, then each
// missing head is added and its forms joined to it. The sort must come before the walk, since the
// gathered forms are indices into the sorted order.
void TMVBaseList::CheckLemmas(bool)
{
    ReportPercent(0);
    TempLemmaAddList.Clear();
    DoAlphabeticalAscendingSort();
    lemma_entries_added = 0;
    TraverseLemmasDoing(
        current_tool_var,
        [this](void *, const TLemmaPair &pair, bool unicode, int32_t position, int32_t total) {
            LemmaPairFound(pair, unicode, position, total);
        },
        this);
    // New head words go to the end, so the gathered indices still name
    // their forms.
    for (int i = 0; i < TempLemmaAddList.Count(); ++i) {
        const int32_t head = AddNewWordEntry(TempLemmaAddList.Strings(i));
        const TIntegerList *forms = TempLemmaAddList.Objects(i);
        for (int k = 0; forms && k < forms->Count(); ++k)
            Join(head, forms->Items(k), false);
    }
    // The gathered indices mean nothing once the list is sorted again, so they are thrown away
    // first.
    TempLemmaAddList.Clear();
    if (lemma_entries_added > 0) {
        ReportPercent(0);
        DoAlphabeticalAscendingSort();
    }
}

void TMVBaseList::StoplistWordFound(const QString &text, bool text_is_unicode, int32_t position, int32_t total)
{
    reportWalk(position, total);
    const int32_t n = Find_WordStr(wordOf(text, text_is_unicode), false);
    if (n < 0)
        return;
    TMVBaseListObject *entry = GetEntry(n);
    // Types go up by one for each word found, tokens by its frequency: a stop word occurring 120
    // times adds 1 and 120.
    ++stoplist_types;
    AdjustStopListWordLengths(entry);
    stoplist_tokens += entry->WordFrequency();
    SetEntryDeleted(n, true);
}

// The walk only marks entries as deleted, which keeps every index steady while words are looked
// up. The marked entries are removed together by the zap at the end.
void TMVBaseList::CheckStops()
{
    ReportPercent(0);
    DoAlphabeticalAscendingSort();
    stoplist_types = 0;
    stoplist_tokens = 0;
    stoplist_wordlengths.fill(0);
    TraverseStopsDoing(
        current_tool_var,
        [this](void *, const QString &word, bool unicode, int32_t position, int32_t total) {
            StoplistWordFound(word, unicode, position, total);
        },
        this);
    Zap(true);
}

// Accepts the result of a lookup as it comes: -1 for a word not found is simply ignored. The match
// is counted before the action is chosen. For ma_keep it lifts the deletion mark that CheckMatches
// put on beforehand.
void TMVBaseList::actOnMatch(int32_t n)
{
    if (n < 0 || n >= Count())
        return;
    ++fmatch_words_found;
    switch (fmatch_action) {
    case ma_mark_matched: SetEntryMatched(n, true); break;
    case ma_mark_deleted: SetEntryDeleted(n, true); break;
    case ma_keep: SetEntryDeleted(n, false); break;
    case ma_count_and_unmark: SetEntryMatched(n, false); break;
    default: break;
    }
}

// A plain word is looked up once; a star at either end, or a leading #, starts a scan through the
// list. "*ing" becomes "ing" with the start left free and the end fixed, and "work*" the reverse.
// A lone "*" has nothing left after stripping and matches nothing.
void TMVBaseList::MatchWordFound(const QString &text, bool text_is_unicode, int32_t position, int32_t total)
{
    reportWalk(position, total);
    QString word = wordOf(text, text_is_unicode);
    const bool leadingStar = word.startsWith(QLatin1Char('*'));
    const bool trailingStar = word.endsWith(QLatin1Char('*'));
    const bool number = word.startsWith(QLatin1Char('#'));
    if (!leadingStar && !trailingStar && !number) {
        actOnMatch(Find_WordStr(word, false));
        return;
    }
    if (leadingStar)
        word.remove(0, 1);
    if (trailingStar && !word.isEmpty())
        word.chop(1);
    if (word.isEmpty())
        return;
    int32_t from = 0;
    while (from < Count()) {
        const int32_t hit = Find_PosWordStr(word, false, !leadingStar, !trailingStar, number, from);
        // Each hit must lie at or after the place where the search began. This keeps the scan
        // moving forward, so it ends even if the search answers with an earlier entry.
        if (hit < 0 || hit < from)
            break;
        actOnMatch(hit);
        from = hit + 1;
        MyYieldProcess();
    }
}

// Takes one of two ways after the action is settled: the match list is walked through
// MatchWordFound, or the entries' text is searched for the tool's match text. Both add to
// fmatch_words_found, which is reset here and returned.
int32_t TMVBaseList::CheckMatches()
{
    ReportPercent(0);
    DoAlphabeticalAscendingSort();
    fmatch_words_found = 0;
    const int32_t action = GetMatchActionWanted(current_tool_var);
    // A stored action outside the known range counts as ma_nothing, which returns before any entry
    // is touched.
    fmatch_action = uint8_t(action >= ma_mark_matched && action <= ma_nothing ? action : ma_nothing);
    if (fmatch_action == ma_nothing)
        return 0;
    // Keeping works by exclusion: every entry is marked deleted first, with undo, and actOnMatch
    // takes the mark off those that the match list names.
    if (fmatch_action == ma_keep)
        for (int32_t n = 0; n < Count(); ++n)
            SetEntryDeletedWithUndo(n, true);
    const int32_t column = mainWordColumnOfFirstEntry();
    fmatch_basis = GetMatchBasis(current_tool_var) == mb_search_words ? mb_search_words : mb_match_list;
    if (fmatch_basis == mb_match_list) {
        TraverseMatchesDoing(
            current_tool_var,
            [this](void *, const QString &word, bool unicode, int32_t position, int32_t total) {
                MatchWordFound(word, unicode, position, total);
            },
            this);
        return fmatch_words_found;
    }
    textsett_rec32 settings;
    GetTextSettings(settings);
    TSearchWordItems sw(settings.default_tag_brackets, LCID(), false);
    sw.AddASearchWord(GetMatchFiftyWidechar(current_tool_var), false);
    // With the match text as basis, this action counts the entries that already carry a match mark
    // and clears them; no text is searched.
    if (fmatch_action == ma_count_and_unmark) {
        for (int32_t n = 0; n < Count(); ++n)
            if (EntryMatched(n)) {
                ++fmatch_words_found;
                SetEntryMatched(n, false);
            }
        return fmatch_words_found;
    }
    const std::unique_ptr<TMVLongintList> found = ItemsWhichMatch(sw, LCID(), column, true);
    fmatch_words_found += found->Count();
    if (!found->IsEmpty()) {
        if (fmatch_action == ma_mark_matched)
            MatchARange(found.get(), true, true);
        else
            DeleteARange(*found, true, fmatch_action == ma_mark_deleted);
    }
    return fmatch_words_found;
}

namespace {

// Whether the text of a cell holds any of the search words.
bool cellMatches(TWLSearchAndDo &engine, TSearchWordItems &sw, const QString &text)
{
    // The added space gives the last word of the cell a character after it, as the other words
    // have. The text is kept in a named local because the engine is handed a bare pointer, which
    // must stay valid until the searches below are done.
    const QString buffer = text + QLatin1Char(' ');
    engine.SetABuffer(buffer.utf16());
    for (int i = 0; i < sw.Count(); ++i) {
        const new_search_word_format_rec rec = sw.GetSearchWordRec(i);
        engine.SetSearchWord(rec.search_text, rec.flags);
        if (engine.QuickSearchFoundIgnoringTags())
            return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<TMVLongintList> TMVBaseList::ItemsWhichMatch(TSearchWordItems &sw, uint32_t fLCID, int32_t Column,
                                                             bool)
{
    auto found = std::make_unique<TMVLongintList>();
    TWLSearchAndDo engine(true, true, fLCID);
    for (int32_t n = 0; n < Count(); ++n) {
        MyYieldProcess();
        if (n % ProgressStep == 0 && Count() > 0)
            ReportPercent(int32_t(int64_t(n) * 100 / Count()));
        if (EntryDeleted(n))
            continue;
        if (cellMatches(engine, sw, GetEntry(n)->GetAWordAsString(n, Column, OperatingInUnicode())))
            found->Add(n);
    }
    return found;
}

std::unique_ptr<TMVLongintList> TMVBaseList::ItemsWhichMatchBreakdown(TSearchWordItems &sw, uint32_t fLCID,
                                                                      int32_t MainColumn, int32_t BreakdownColumn,
                                                                      const QString &BreakdownMustMatch)
{
    auto found = std::make_unique<TMVLongintList>();
    TWLSearchAndDo engine(true, true, fLCID);
    for (int32_t n = 0; n < Count(); ++n) {
        MyYieldProcess();
        TMVBaseListObject *entry = GetEntry(n);
        // An exact, case-sensitive comparison. Standing before the search, it spares the engine
        // the entries of other breakdown values.
        if (entry->GetAWordAsString(n, BreakdownColumn, OperatingInUnicode()) != BreakdownMustMatch)
            continue;
        if (cellMatches(engine, sw, entry->GetAWordAsString(n, MainColumn, OperatingInUnicode())))
            found->Add(n);
    }
    return found;
}

std::unique_ptr<QStringList> TMVBaseList::LemmaListFromThisList() { return std::make_unique<QStringList>(); }

int32_t TMVBaseList::ModifySourceTexts(TModifySourceTexts, QChar, const QString &, bool) { return -1; }

// ---------------------------------------------------------------------------
// Merging and duplicates

bool TMVBaseList::MergeWith(TMVBaseList &Another)
{
    // Merging a list into itself would not end, as each added entry would raise the count the loop
    // runs to.
    if (&Another == this)
        return false;
    // The outcome of the checks does not hold the entries back; it is only passed on as the return
    // value.
    const bool checked = DonePreMergeChecks(Another);
    for (int32_t i = 0; i < Another.Count(); ++i) {
        MyYieldProcess();
        // The reference keeps the entry alive while its old slot is emptied. Slots are set to null
        // and not removed, so the indices of the other list stay put until Pack closes the gaps.
        TMVEntryRef entry = Another.EntryRef(i);
        entry->SetParentAs(this);
        Add(entry);
        Another.PutEntry(i, nullptr);
    }
    Another.Pack();
    return checked;
}

// Compares each unmarked entry with those after it, so the first of a set of duplicates survives.
// The work grows with the square of the count. Entries are marked and not removed, which is why
// the count can be taken once at the start.
int32_t TMVBaseList::RemoveDuplicates(const TRemoveDuplicatesProgress &AProgress)
{
    const TListBusyGuard busy(*this);
    int32_t marked = 0;
    const int32_t count = Count();
    // One report per percent: 2,500 entries give a step of 25. Below 100 entries the step is 0,
    // and the test in the loop then skips the modulo.
    const int32_t step = count / 100;
    // A list is no run's own: the process's Stop ends the search.
    const std::atomic<int> &stop = ProcessRunContext().panic_mode;
    for (int32_t a = 0; a < count && !stop; ++a) {
        if (EntryDeleted(a))
            continue;
        MyYieldProcess();
        if (step > 0 && AProgress && a % step == 0)
            AProgress(int32_t(int64_t(a) * 100 / count), true);
        TMVBaseListObject *base = GetEntry(a);
        for (int32_t i = a + 1; i < count; ++i) {
            if (AProgress && i % DuplicateProgressStep == 0)
                AProgress(int32_t(int64_t(count - i) * 100 / count), false);
            // An entry already marked is passed over, so with three equal entries the third is
            // marked and counted once, not again when the second is reached.
            if (EntryDeleted(i))
                continue;
            if (GetEntry(i)->Duplicates(base, OperatingInUnicode())) {
                SetEntryDeletedWithUndo(i, true);
                ++marked;
            }
        }
    }
    return marked;
}

// Starts at 1 and adds one for a predefined set column of this list type and one for each computed
// set column after the ordinary headings. With a predefined column and two added ones, the next is
// number 4.
int32_t TMVBaseList::NewSetColumnAddedNum() const
{
    int32_t number = 1;
    if (ListType() <= MaxListType && PredefinedSetColumnNumber[ListType()] >= 0)
        ++number;
    const TGridHeaderList &headings = GridHeadings();
    for (int i = headings.LastNonComputedColumn() + 1; i < headings.Count(); ++i) {
        const grid_head_type32 h = headings.GetHeadingRec(i);
        if (h.IsComputed && h.IsSetColumn == 1)
            ++number;
    }
    return number;
}
