// The results-list base (TMVBaseDataClass): construction, the hooks and
// neutral operations descendants override, the entry array, the
// properties, computed columns and running totals; with the small holders
// of the list (TStringlistWithIntegerList, TGeneralValue) and
// TDataBusyGuard. The other groups of members live in the work_MV_ units
// that work_MV_base.h names.

#include "core/work_MV_base.h"

#include "core/due_by_time.h"
#include "outside/base_headingsu.h"
#include "outside/locale_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/mykpsmall.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "spreadsheet/LargeBuffers.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace {

// Raises EListError with the index and the count put into the message. A message with a single %d,
// such as SetCapacity's, shows the index only. It does not return, so callers use it as a guard
// and go on with an index known to be in range.
[[noreturn]] void raiseIndex(const char *message, int64_t index, int64_t count)
{
    throw EListError(Format(QString::fromLatin1(message), {qint64(index), qint64(count)}));
}

// Whole-word comparisons of the two string modes. A word of the other kind
// (a list switched to Unicode before its entries were converted) is
// compared in UTF-16.
int32_t compareWideWords(uint32_t LCID, const TStoredWord &a, const TStoredWord &b, uint32_t mode)
{
    // Two UTF-16 words are compared in place; only a mixed or 8-bit pair pays for a conversion.
    if (a.IsUnicode() && b.IsUnicode())
        return ComparePWidechar(LCID, QStringView(a.WideText()), QStringView(b.WideText()), mode);
    const uint32_t cp = LCIDToCodePage(LCID);
    // The conversions stay inside the call because the views do not own their text: a converted
    // string that is a temporary lives only until this full expression ends.
    return ComparePWidechar(LCID, QStringView(a.ToWideString(cp)), QStringView(b.ToWideString(cp)), mode);
}

// Compares bytes only when both words are 8-bit. If either one is UTF-16 the pair goes to
// compareWideWords, so a half-converted list can still be compared.
int32_t compareAnsiWords(uint32_t LCID, const TStoredWord &a, const TStoredWord &b, uint32_t mode)
{
    if (!a.IsUnicode() && !b.IsUnicode())
        return ComparePchar(LCID, QByteArrayView(a.AnsiText()), QByteArrayView(b.AnsiText()), mode);
    return compareWideWords(LCID, a, b, mode);
}

}  // namespace

// ---------------------------------------------------------------------------
// Small holders

const QString &TStringlistWithIntegerList::Strings(int index) const
{
    check(index);
    return strings_[index];
}

// The list keeps ownership of the numbers. The pointer is null when Add was given none, and it
// must not be used after Clear.
TIntegerList *TStringlistWithIntegerList::Objects(int index) const
{
    check(index);
    return objects_[size_t(index)].get();
}

// Text and numbers are appended together, so one index serves both arrays. Anything that adds to
// or removes from one must do the same to the other.
int TStringlistWithIntegerList::Add(const QString &text, std::unique_ptr<TIntegerList> numbers)
{
    strings_.append(text);
    objects_.push_back(std::move(numbers));
    return Count() - 1;
}

void TStringlistWithIntegerList::Clear()
{
    strings_.clear();
    objects_.clear();
}

void TStringlistWithIntegerList::check(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
}

// ---------------------------------------------------------------------------
// TGeneralValue

double TGeneralValue::GetValueElsewhere(TMVBaseDataClass &from, bool cumulative) const
{
    // The value holds only a column and a row; the list to read them from is the caller's choice.
    // A list without a numerical data handler gives 0.0 on both paths, as CumulativeValue makes
    // the same check.
    if (cumulative)
        return from.CumulativeValue(col, row);
    return from.OnNumericalData() ? double(from.OnNumericalData()(col, row)) : 0.0;
}

// ---------------------------------------------------------------------------
// TMVBaseDataClass: construction

TMVBaseDataClass::TMVBaseDataClass(TMVBaseListObjectClass TheEntriesClass, uint8_t AbaseGridKind,
                                   list_type AlistType, bool in_unicode, int32_t codepg, uint32_t anLCID,
                                   int32_t ASignature)
    : fParseFormulaHandler(std::make_unique<TParseFormulaHandler>())
{
    // These three start as neutral routines, so the pointers can be called before a sort or a
    // search sets its own; the default word comparison and the default search both give -1.
    CustomCompareFunct = TStringCompareFunct::Routine(&CrudeStringComparison);
    CompareWordsFunct = &TMVBaseDataClass::DefaultCompareWords;
    FindWordPosFunct = &TMVBaseDataClass::DefaultFindWordPos;
    fSignature = ASignature;
    fOperatingInUnicode = in_unicode;
    fLCID = anLCID;
    // Two code pages are kept: fCodepage follows the locale, here and in SetLCID, while Codepage
    // takes the caller's codepg through SetCodepageAndUnicode and is the one PointerToWideString
    // converts with.
    fCodepage = int32_t(LCIDToCodePage(anLCID));
    fList_type = AlistType;
    // The range test must come first, as it guards the table lookup. A negative table entry means
    // that the list type has no predefined column set, and none is added.
    if (AlistType <= MaxListType && PredefinedSetColumnNumber[AlistType] >= 0)
        fColumnSetnums.Add(PredefinedSetColumnNumber[AlistType]);
    BaseGridKind = AbaseGridKind;
    fGridHeadings = std::make_unique<TGridHeaderList>(25);
    fEntriesClass = TheEntriesClass;
    UndoList = std::make_unique<TUndoList>(TheEntriesClass);
    // Needed although fOperatingInUnicode is already set above: this also chooses comparefunct and
    // ComparePosFunct, which must agree with that flag.
    SetCodepageAndUnicode(in_unicode, codepg);
    ClearSorts();
    // While a constructor runs, a call reaches this class's own version and not a descendant's.
    // Here that version does nothing, so a descendant that needs its order established must see to
    // it in its own constructor.
    EnsureAlphabeticalAscendingSort();
    LastSortSettings = SortSettings;
}

TMVBaseDataClass::~TMVBaseDataClass() = default;

void TMVBaseDataClass::SetCodepageAndUnicode(bool in_unicode, int32_t codepg)
{
    Codepage = codepg;
    SetUnicode(in_unicode);
}

// The stamp is how cached results learn that they are stale: CumulativeValue drops its sums when
// the stamp differs from the one it stored. Code that alters entry data without going through here
// leaves old totals in use.
void TMVBaseDataClass::Changed()
{
    ++fChangeStamp;
}

// For changes in which entries the list holds or where they stand. It moves both stamps, so
// whatever watches only fChangeStamp notices these changes too.
void TMVBaseDataClass::StructureChanged()
{
    ++fStructureStamp;
    Changed();
}

// ---------------------------------------------------------------------------
// Hooks and neutral operations

void TMVBaseDataClass::Grow()
{
    // Small lists grow by fixed steps and larger ones by a quarter, which keeps the number of
    // reallocations low. From empty the capacities run 4, 8, 12, 28, 44, 60, 76, 95.
    int64_t delta;
    if (FCapacity <= 8)
        delta = 4;
    else if (FCapacity <= 64)
        delta = 16;
    else
        delta = FCapacity / 4;
    const int64_t wanted = int64_t(FCapacity) + delta;
    // A step that would pass the limit is passed on as one more than the limit, so that
    // SetCapacity raises EListError and Add never writes beyond the array.
    SetCapacity(int32_t(std::min<int64_t>(wanted, int64_t(MaxListCapacity) + 1)));
}

int32_t TMVBaseDataClass::AddNewWordEntry(const QString &w)
{
    if (!fEntriesClass)
        throw EListError(QStringLiteral("No entry class to add \"%1\" with").arg(w));
    TMVEntryRef entry = fEntriesClass(this, fOperatingInUnicode);
    entry->ClearData();
    // Add takes the reference over, so the plain pointer is fetched first. It stays good
    // afterwards because the list now holds the entry.
    TMVBaseListObject *raw = entry.get();
    const int32_t index = Add(std::move(entry));
    LemmaEntryAdded();
    const int32_t column = raw->ThisListsMainWordColumn();
    raw->SetAWordAsString(index, column, w, fOperatingInUnicode);
    raw->SetAPrefixAsString(index, column, QString(), fOperatingInUnicode);
    raw->SetASuffixAsString(index, column, QString(), fOperatingInUnicode);
    // Add has already moved the stamp, but the word, prefix and suffix were written after that, so
    // it is moved again.
    Changed();
    return index;
}

void TMVBaseDataClass::LemmaEntryAdded() { ++lemma_entries_added; }
void TMVBaseDataClass::AdjustStopListWordLengths(TMVBaseListObject *) {}
bool TMVBaseDataClass::MayRemoveEntry(int32_t) { return true; }
void TMVBaseDataClass::CheckCustomSortLevels() {}

int32_t TMVBaseDataClass::CompareReversedWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    // Reverses a copy, so the entry's stored word stays as it is. freverse_word is compared as it
    // stands.
    TStoredWord copy = Item->ThisListsMainWord();
    copy.Reverse();
    return comparefunct(fLCID, copy, freverse_word, key.sort_mode);
}

int32_t TMVBaseDataClass::CompareWordLength(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(Item->MyWordLength(fOperatingInUnicode), key);
}

void TMVBaseDataClass::AfterSort() {}
bool TMVBaseDataClass::GetEntryFileStatus(int32_t) { return false; }
void TMVBaseDataClass::SetEntryFileStatus(int32_t, bool) {}
void TMVBaseDataClass::ReportPercent(int32_t) {}
void TMVBaseDataClass::ReportShortMessage(const QString &) {}

// Besides answering, it records the column for ColumnBeingEditedIsNumerical, or -1 on refusal. Ask
// that question only after this has returned true.
bool TMVBaseDataClass::CanEdit(int32_t ACol)
{
    if (ACol >= 0 && ACol < fGridHeadings->Count() && fGridHeadings->GetHeadingRec(ACol).Editable) {
        fColumnBeingEdited = ACol;
        return true;
    }
    fColumnBeingEdited = -1;
    return false;
}

bool TMVBaseDataClass::ColumnBeingEditedIsNumerical() const
{
    return fGridHeadings->GetHeadingRec(fColumnBeingEdited).IsNumeric != 0;
}

void TMVBaseDataClass::ChangeListType(list_type to_) { fList_type = to_; }

void TMVBaseDataClass::ConvertToUnicode()
{
    // The mode is switched before the entries are converted, and the loop yields between them.
    // Meanwhile the list may hold words of both kinds, which the word comparisons allow for by
    // comparing mixed pairs in UTF-16.
    SetUnicode(true);
    const uint32_t cp = LCIDToCodePage(fLCID);
    for (int32_t i = 0; i < fCount; ++i) {
        // Empty slots are possible in the array (Pack takes them out), so each entry is tested
        // before use.
        if (TMVBaseListObject *entry = CurrentList[size_t(i)].get()) {
            entry->ConvertToUnicode(cp);
            entry->ChangeUnicode(true);
        }
        MyYieldProcess();
    }
    Changed();
}

int32_t TMVBaseDataClass::Cumulative_distinguisher() { return 1; }
int32_t TMVBaseDataClass::DoAFilenameSearchAndReplace(const QString &, const QString &, bool) { return 0; }

bool TMVBaseDataClass::DonePreMergeChecks(TMVBaseDataClass &Another)
{
    // Makes room for both lists at once, so that the merge need not grow the array step by step:
    // 300 entries and 200 more give a capacity of 500. The sum is taken in 64 bits and held to the
    // limit.
    SetCapacity(int32_t(std::min<int64_t>(int64_t(fCount) + Another.Count(), MaxListCapacity)));
    if (fOperatingInUnicode && !Another.OperatingInUnicode())
        Another.ConvertToUnicode();
    else if (!fOperatingInUnicode && Another.OperatingInUnicode())
        ConvertToUnicode();
    // Other kinds of list must reach the merge in the same order. Both are sorted again unless
    // this list is known to be alphabetically ascending and the first sort routine and its
    // direction match in the two lists.
    if (!IsListKind(fList_type, TListKind::KeyWordsDatabase) && !IsListKind(fList_type, TListKind::Statistics)) {
        const bool resort = !SortSettings.knows_whether_alph_ascending ||
                            !SortSettings.mainsorts[0].SameRoutine(Another.SortSettings.mainsorts[0]) ||
                            SortSettings.ascending_orders[0] != Another.SortSettings.ascending_orders[0];
        if (resort) {
            DoAlphabeticalAscendingSort();
            Another.DoAlphabeticalAscendingSort();
        }
    }
    return true;
}

TWordFreqAndSourceRec TMVBaseDataClass::GetNextCloudDatum() { return {}; }
int32_t TMVBaseDataClass::ConvertedForFrequency(int32_t i, uint8_t) { return i; }
void TMVBaseDataClass::DoPostJoinOrUnjoiningOperation() {}

bool TMVBaseDataClass::DataHasAssociatedIndexData() { return false; }
void TMVBaseDataClass::EnsureAlphabeticalAscendingSort() {}
int32_t TMVBaseDataClass::ImportDataFromStringList(const TImportedWordLines &, int32_t) { return 0; }
float TMVBaseDataClass::NumericalData(int32_t, int32_t) { return 0.0f; }
void TMVBaseDataClass::RecomputeTokens() {}
int32_t TMVBaseDataClass::SaveAsCharacters() { return 60; }
int32_t TMVBaseDataClass::LemmaWordColumn() { return -1; }
int32_t TMVBaseDataClass::MainWordColumn() { return 1; }
void TMVBaseDataClass::SetBase(TMVBaseListObject *, uint8_t) {}

// Keeps the flag and the two comparison routines in step, so the mode should be changed through
// here. It does not touch the stored words; ConvertToUnicode does that as well.
void TMVBaseDataClass::SetUnicode(bool Value)
{
    fOperatingInUnicode = Value;
    ComparePosFunct = Value ? &TMVBaseDataClass::ComparePosWide : &TMVBaseDataClass::ComparePosAnsi;
    comparefunct = Value ? &compareWideWords : &compareAnsiWords;
}

int32_t TMVBaseDataClass::OverallCount() { return 0; }
void TMVBaseDataClass::TellLemmasNoLongerJoined(int32_t) {}

int32_t TMVBaseDataClass::DefaultFindWordPos(TMVBaseListObject *, const TCompareKey &, bool, bool, bool)
{
    return -1;
}
int32_t TMVBaseDataClass::DefaultCompareWords(TMVBaseListObject *, const TCompareKey &) { return -1; }

// ---------------------------------------------------------------------------
// The entry array

int32_t TMVBaseDataClass::Add(TMVEntryRef AObject)
{
    if (!AObject)
        throw EListError(Format(QStringLiteral("Adding no entry (Count=%d)"), {fCount}));
    if (fCount == FCapacity)
        Grow();
    // The slot exists already: CurrentList is kept at FCapacity elements, and those from fCount on
    // are empty.
    CurrentList[size_t(fCount)] = std::move(AObject);
    ++fCount;
    StructureChanged();
    return fCount - 1;
}

int32_t TMVBaseDataClass::Insert(int32_t index, TMVEntryRef AObject)
{
    if (index < 0 || index > fCount)
        raiseIndex("Inserting entry %d (Count=%d)", index, fCount);
    const int32_t result = Add(std::move(AObject));
    // Add has put the new entry last; the rotation brings it to index and moves the others up by
    // one. Inserting X at 1 into A B C gives A B C X, then A X B C. At index equal to the old
    // count nothing moves.
    std::rotate(CurrentList.begin() + index, CurrentList.begin() + (fCount - 1), CurrentList.begin() + fCount);
    StructureChanged();
    return result;
}

void TMVBaseDataClass::Remove(int32_t index)
{
    if (index < 0 || index >= fCount)
        raiseIndex("Removing entry %d (Count=%d)", index, fCount);
    // Moving the later entries down overwrites the removed one. For the last entry the range is
    // empty, and the reset below is what lets it go.
    std::move(CurrentList.begin() + index + 1, CurrentList.begin() + fCount, CurrentList.begin() + index);
    --fCount;
    CurrentList[size_t(fCount)].reset();
    StructureChanged();
}

void TMVBaseDataClass::SetCapacity(int32_t capacity)
{
    // A capacity below fCount is refused rather than cutting entries off, so a caller that wants
    // to empty the list must bring fCount down first.
    if (capacity < fCount || capacity > MaxListCapacity)
        raiseIndex("NewCapacity %d", capacity, 0);
    if (capacity == FCapacity)
        return;
    if (size_t(capacity) > CurrentList.capacity()) {
        // The new room is written once, as the list grows into it.
        CurrentList.reserve(size_t(capacity));
        // The advice covers only the room past the present size and has to come before resize,
        // which writes empty entries there. As reserve has already obtained the memory, resize
        // does not move the array again.
        AdviseHugePages(CurrentList.data() + CurrentList.size(),
                        (CurrentList.capacity() - CurrentList.size()) * sizeof(CurrentList[0]));
    }
    CurrentList.resize(size_t(capacity));
    if (capacity < FCapacity)
        CurrentList.shrink_to_fit();
    FCapacity = capacity;
}

// The index is checked against fCount and not the capacity, so the spare slots cannot be reached.
// The result may still be null for an empty slot within the count, and callers must test for that.
TMVBaseListObject *TMVBaseDataClass::checkedEntry(int32_t n, const char *message) const
{
    if (CurrentList.empty() || n < 0 || n >= fCount)
        raiseIndex(message, n, fCount);
    return CurrentList[size_t(n)].get();
}

TMVBaseListObject *TMVBaseDataClass::GetEntry(int32_t n) const
{
    return checkedEntry(n, "trying to get data index %d (Count = %d)");
}

// The result refers to the slot itself, so it must not be kept across anything that adds, removes
// or reorders entries.
const TMVEntryRef &TMVBaseDataClass::EntryRef(int32_t n) const
{
    checkedEntry(n, "trying to get data index %d (Count = %d)");
    return CurrentList[size_t(n)];
}

void TMVBaseDataClass::PutEntry(int32_t n, TMVEntryRef entry)
{
    if (n < 0 || n >= fCount)
        raiseIndex("Putting entry %d (Count = %d)", n, fCount);
    // Putting back the entry that is already there leaves the stamps alone, so cached totals
    // survive it.
    if (CurrentList[size_t(n)] != entry) {
        CurrentList[size_t(n)] = std::move(entry);
        StructureChanged();
    }
}

QString TMVBaseDataClass::EntryWordAsString(int32_t n, int32_t c)
{
    TMVBaseListObject *entry = checkedEntry(n, "trying to get row index %d (Count = %d)");
    return entry ? entry->GetAWordAsString(n, c, fOperatingInUnicode) : QString();
}

QString TMVBaseDataClass::MainWordOfEntry(int32_t n)
{
    TMVBaseListObject *entry = GetEntry(n);
    if (!entry)
        return QString();
    const int32_t column = entry->ThisListsMainWordColumn();
    return column < 0 ? QString() : entry->GetAWordAsString(n, column, fOperatingInUnicode);
}

int32_t TMVBaseDataClass::IndexOf(const TMVBaseListObject *Item) const
{
    for (int32_t i = 0; i < fCount; ++i)
        if (CurrentList[size_t(i)].get() == Item)
            return i;
    return -1;
}

TMVBaseListObject *TMVBaseDataClass::Find_an_Entry(const TMVBaseListObject *p) const
{
    const int32_t index = p ? IndexOf(p) : -1;
    return index >= 0 ? CurrentList[size_t(index)].get() : nullptr;
}

void TMVBaseDataClass::Pack()
{
    // Goes from the end down, so a removal shifts only slots that have been looked at already. The
    // test against fCount is made again on each pass because the list may have become shorter
    // during a yield.
    for (int32_t i = fCount - 1; i >= 0; --i) {
        if (i < fCount && !CurrentList[size_t(i)]) {
            Remove(i);
            MyYieldProcess();
        }
    }
}

void TMVBaseDataClass::ClearButNotGridHeadings()
{
    highest_frequency = 0;
    // The entries go from the last one, as a removal of each would take
    // them, but with a yield only now and then: a list of a million entries
    // is freed in one go, not a million. Every list's own removal only lets
    // its entry go.
    TDueByTime due;
    TEntryReleaseBatch releases;
    for (int64_t n = 0; fCount > 0; ++n) {
        // The count goes down before the entry is let go, so at each yield the list is consistent
        // and every index below fCount still has its slot.
        --fCount;
        CurrentList[size_t(fCount)].reset();
        if (due.Due(n)) {
            StructureChanged();
            MyYieldProcess();
        }
    }
    StructureChanged();
    // Allowed only now that fCount is 0; it gives up the array's room too.
    SetCapacity(0);
}

void TMVBaseDataClass::Clear()
{
    ClearButNotGridHeadings();
    fGridHeadings->Clear();
}

void TMVBaseDataClass::RandomReduceTo(int32_t n)
{
    // A target of 0 or less, or one not below the present count, changes nothing: the entries are
    // not even sorted again.
    if (n <= 0 || n >= fCount)
        return;
    fListBusy = true;
    std::mt19937 generator(uint32_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    SetModified(true);
    // A list that refuses every entry would be drawn from for ever: after
    // many refusals in a row it is asked whether any entry may still go.
    int64_t refusals = 0;
    while (fCount > n) {
        MyYieldProcess();
        // The list may have shrunk during the yield, and another removal would then take it below
        // n.
        if (fCount <= n)
            break;
        std::uniform_int_distribution<int32_t> pick(0, fCount - 1);
        const int32_t index = pick(generator);
        if (MayRemoveEntry(index)) {
            refusals = 0;
            // The slot is emptied and Pack closes the gap, along with any other empty slot, so one
            // pass can lower the count by more than one.
            CurrentList[size_t(index)].reset();
            Pack();
            continue;
        }
        // With 100 entries the full check comes after the 801st refusal in a row. If some entry
        // may still go, the count starts afresh and the drawing continues; if none may, the list
        // stays larger than n.
        if (++refusals > int64_t(fCount) * 8) {
            bool anyMay = false;
            for (int32_t i = 0; i < fCount && !anyMay; ++i)
                anyMay = MayRemoveEntry(i);
            if (!anyMay)
                break;
            refusals = 0;
        }
    }
    fListBusy = false;
    // Runs after the early exit as well, so a list that could not be brought down to n is still
    // sorted.
    sortAllEntries();
}

std::unique_ptr<TMVLongintList> TMVBaseDataClass::CopyOfTheSelectedRows(const TMVLongintList *AList,
                                                                        const TGridRect &Selection,
                                                                        uint8_t grid_type)
{
    auto rows = std::make_unique<TMVLongintList>();
    if (AList && !AList->IsEmpty()) {
        // Rows are counted from 1 and entries from 0, hence the subtraction. An explicit list of
        // rows wins over the selection, whose two ends both count: Top 3 and Bottom 5 give entries
        // 2, 3 and 4 before ConvertedForFrequency.
        for (int32_t row : AList->Values())
            rows->Add(ConvertedForFrequency(row - 1, grid_type));
    } else {
        for (int32_t row = Selection.Top; row <= Selection.Bottom; ++row)
            rows->Add(ConvertedForFrequency(row - 1, grid_type));
    }
    return rows;
}

QStringList TMVBaseDataClass::AllCurrentHeadings() const
{
    QStringList captions;
    for (int i = 0; i < fGridHeadings->Count(); ++i)
        captions << fGridHeadings->Caption(i);
    return captions;
}

QString TMVBaseDataClass::PointerToWideString(const TStoredWord &p) const
{
    return p.ToWideString(uint32_t(Codepage));
}

// ---------------------------------------------------------------------------
// Properties

void TMVBaseDataClass::SetLCID(uint32_t lcid)
{
    if (lcid == fLCID)
        return;
    // Only the locale and its code page change; stored words and Codepage stay as they are.
    fCodepage = int32_t(LCIDToCodePage(lcid));
    fLCID = lcid;
    SetModified(true);
}

// Setting it to false, as after a save, leaves the stamp alone, so cached totals stay valid.
void TMVBaseDataClass::SetModified(bool value)
{
    fModified = value;
    if (value)
        Changed();
}

void TMVBaseDataClass::SetGridHeadings(std::unique_ptr<TGridHeaderList> Value)
{
    // A null list is ignored, which keeps fGridHeadings non-null for the methods that use it
    // without a test.
    if (Value)
        fGridHeadings = std::move(Value);
}

void TMVBaseDataClass::SetParseFormulaHandler(std::unique_ptr<TParseFormulaHandler> handler)
{
    if (handler)
        fParseFormulaHandler = std::move(handler);
}

void TMVBaseDataClass::SetOnNumericalData(TNumericalDataEvent handler)
{
    fOnNumericalData = std::move(handler);
    // Totals cached from the previous handler must not be served for the new one.
    Changed();
}

// ---------------------------------------------------------------------------
// Computed columns and running totals

bool TMVBaseDataClass::NewParseStringAdded(const QString &input_string)
{
    return fParseFormulaHandler->Translate_A_String(*fGridHeadings, input_string);
}

double TMVBaseDataClass::GetParsedValue(int32_t n, int32_t R, int32_t c)
{
    // A formula number that does not exist gives 1.0 and not an error.
    if (n < 0 || n >= fParseFormulaHandler->Count())
        return 1.0;
    return fParseFormulaHandler->GetComputedValue(n, *this, R, c);
}

double TMVBaseDataClass::CumulativeValue(int32_t col, int32_t row)
{
    if (fCount <= 0 || row < 0 || !fOnNumericalData)
        return 0.0;
    // A row past the end gives the total of the whole column.
    row = std::min(row, fCount - 1);
    if (!intermediate_values)
        intermediate_values = std::make_unique<TCumulativeCache>();
    TCumulativeCache &cache = *intermediate_values;
    const int32_t distinguisher = Cumulative_distinguisher();
    // The cache serves one column at a time. Another column, another distinguisher or any change
    // to the list discards all its sums.
    if (!cache.valid || cache.stamp != fChangeStamp || cache.col != col || cache.distinguisher != distinguisher) {
        cache.valid = true;
        cache.stamp = fChangeStamp;
        cache.col = col;
        cache.distinguisher = distinguisher;
        cache.filled.reset();
        // Blocks of at least Count div 100 rows, and large enough that the
        // last row's block lies inside the cache.
        const int32_t slotCount = TCumulativeCache::Slots;
        cache.blockSize = std::max({fCount / 100, int32_t(2), (fCount + slotCount - 1) / slotCount});
    }
    const int32_t d = cache.blockSize;
    const int32_t e = row / d;
    auto value = [this, col](int32_t r) { return double(fOnNumericalData(col, r)); };
    // sums[i] holds the total of rows 0 to blockSize * i, each built on the one before, and only
    // blocks up to the row asked for are filled. With blocks of 10 and row 25, sums[0] is row 0,
    // sums[1] adds rows 1 to 10 and sums[2] adds rows 11 to 20.
    for (int32_t i = 0; i <= e; ++i) {
        if (cache.filled[size_t(i)])
            continue;
        double sum;
        if (i == 0) {
            sum = value(0);
        } else {
            sum = cache.sums[size_t(i - 1)];
            const int32_t last = std::min(d * i, fCount - 1);
            for (int32_t r = d * (i - 1) + 1; r <= last; ++r)
                sum += value(r);
        }
        cache.sums[size_t(i)] = sum;
        cache.filled[size_t(i)] = true;
    }
    double result = cache.sums[size_t(e)];
    // Adds the rows after the last block sum: 21 to 25 in the example of row 25 with blocks of 10.
    for (int32_t r = d * e + 1; r <= row; ++r)
        result += value(r);
    return result;
}

// ---------------------------------------------------------------------------
// TDataBusyGuard

TDataBusyGuard::TDataBusyGuard(TStart start)
{
    // Otherwise the flag is left as it is, and the guard's Clear can still lower it.
    if (start == MarkNow)
        Global_Busy_Dont_Show_Data = true;
}

void TDataBusyGuard::Clear()
{
    // Each guard lowers the flag once at most. A second Clear must not switch off a busy state
    // that other code has set since.
    if (cleared_)
        return;
    cleared_ = true;
    Global_Busy_Dont_Show_Data = false;
}
