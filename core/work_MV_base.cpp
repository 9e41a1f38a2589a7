#include "core/work_MV_base.h"

#include "core/chosenfilesbase_private.h"
#include "core/due_by_time.h"
#include "outside/base_headingsu.h"
#include "outside/binary_stream.h"
#include "outside/code_pages.h"
#include "outside/colour_routines.h"
#include "outside/generalruntime_const.h"
#include "outside/locale_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/mykpsmall.h"
#include "outside/rtl_formatting.h"
#include "outside/shared_globals.h"
#include "outside/myfilestreamu.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "spreadsheet/LargeBuffers.h"

#include <QLocale>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <unordered_set>

namespace {

// Below this many entries a range is sorted through its routine: making keys
// would cost more than it saves.
constexpr int32_t SortKeysLeastEntries = 32;

// Bytes [at, at + 8) of a key of length bytes as a big-endian number,
// zeros past its end.
uint64_t keyWordAt(const char *key, uint32_t length, uint32_t at)
{
    uint8_t word[8] = {};
    if (at < length)
        std::memcpy(word, key + at, std::min<uint32_t>(length - at, 8));
    uint64_t value;
    std::memcpy(&value, word, 8);
    return __builtin_bswap64(value);
}

int32_t sign(int64_t v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

[[noreturn]] void raiseIndex(const char *message, int64_t index, int64_t count)
{
    throw EListError(Format(QString::fromLatin1(message), {qint64(index), qint64(count)}));
}

// Whole-word comparisons of the two string modes. A word of the other kind
// (a list switched to Unicode before its entries were converted) is
// compared in UTF-16.
int32_t compareWideWords(uint32_t LCID, const TStoredWord &a, const TStoredWord &b)
{
    if (a.IsUnicode() && b.IsUnicode())
        return ComparePWidechar(LCID, QStringView(a.WideText()), QStringView(b.WideText()));
    const uint32_t cp = LCIDToCodePage(LCID);
    return ComparePWidechar(LCID, QStringView(a.ToWideString(cp)), QStringView(b.ToWideString(cp)));
}

int32_t compareAnsiWords(uint32_t LCID, const TStoredWord &a, const TStoredWord &b)
{
    if (!a.IsUnicode() && !b.IsUnicode())
        return ComparePchar(LCID, QByteArrayView(a.AnsiText()), QByteArrayView(b.AnsiText()));
    return compareWideWords(LCID, a, b);
}

uint32_t codeOf(QChar c) { return c.unicode(); }
uint32_t codeOf(char c) { return uint8_t(c); }

template <class Text>
int32_t comparePosition(const Text &item, const Text &sought, bool at_start, bool at_end, bool is_number)
{
    if (is_number) {
        for (auto c : item) {
            const uint32_t code = codeOf(c);
            if (code >= '0' && code <= '9')
                return 0;
        }
        return 1;
    }
    if (at_start)
        return item.startsWith(sought) ? 0 : 1;
    if (!at_end)
        return item.contains(sought) ? 0 : 1;
    return item.size() >= sought.size() && item.endsWith(sought) ? 0 : 1;
}

// Restores the comparison mode when a search ends, however it ends.
class TDefaultSortGuard {
public:
    explicit TDefaultSortGuard(uint32_t mode) : saved_(my_default_sort) { my_default_sort = mode; }
    ~TDefaultSortGuard() { my_default_sort = saved_; }
    TDefaultSortGuard(const TDefaultSortGuard &) = delete;
    TDefaultSortGuard &operator=(const TDefaultSortGuard &) = delete;

private:
    uint32_t saved_;
};

}  // namespace

// ---------------------------------------------------------------------------
// TStoredWord

constinit const QString TStoredWord::NoWideText;
constinit const QByteArray TStoredWord::NoAnsiText;

QString TStoredWord::ToWideString(uint32_t codePage) const
{
    switch (text_.index()) {
    case WideKind: return WideText();
    case AnsiKind: return ConvertedToWideString(AnsiText(), codePage);
    default: return QString();
    }
}

void TStoredWord::Reverse()
{
    if (QString *wide = std::get_if<WideKind>(&text_))
        std::reverse(wide->begin(), wide->end());
    else if (QByteArray *ansi = std::get_if<AnsiKind>(&text_))
        std::reverse(ansi->begin(), ansi->end());
}

void TStoredWord::SetWide(QString &&text)
{
    if (QString *wide = std::get_if<WideKind>(&text_))
        *wide = std::move(text);
    else
        text_.emplace<WideKind>(std::move(text));
}

void TStoredWord::SetAnsi(QByteArray &&text)
{
    if (QByteArray *ansi = std::get_if<AnsiKind>(&text_))
        *ansi = std::move(text);
    else
        text_.emplace<AnsiKind>(std::move(text));
}

bool WriteStoredWord(TBinaryWriter &w, const TStoredWord &word, bool use_Unicode)
{
    if (word.IsUnicode() || (word.IsNull() && use_Unicode))
        return WriteUnknownLengthPointer(w, word.WideText(), true);
    return WriteUnknownLengthPointer(w, word.AnsiText());
}

bool ReadStoredWord(TBinaryReader &r, bool use_Unicode, TStoredWord &word)
{
    // The stored form is that of ReadUnknownLengthPointer, read here straight
    // into the word: a saved list reads three words for every entry. The
    // count is checked against the bytes left before anything is made.
    const int32_t count = r.i32();
    if (!r.ok())
        return false;
    if (count < 0 || !r.need(qint64(count) * (use_Unicode ? 2 : 1))) {
        r.fail();
        return false;
    }
    if (use_Unicode) {
        QString text = r.utf16(count);
        if (!r.ok())
            return false;
        word.SetWide(std::move(text));
    } else {
        QByteArray bytes = r.bytes(count);
        if (!r.ok())
            return false;
        word.SetAnsi(std::move(bytes));
    }
    return true;
}

// ---------------------------------------------------------------------------
// TEntryArena

namespace {

// The first block holds a few thousand entries, so that little room is
// left over when a short list is read; a long list's blocks grow to a few
// huge pages each, few enough to free and to fault in.
constexpr size_t EntryArenaBlockBytes = size_t(256) * 1024;
constexpr size_t LargestEntryArenaBlockBytes = 4 * HugePageBytes;

// Asked for with every entry made or freed: the libraries are loaded with
// the program, so each is reached at a fixed offset from the thread's data.
[[gnu::tls_model("initial-exec")]] thread_local TEntryArena *currentEntryArena = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local TEntryReleaseBatch *currentEntryReleaseBatch = nullptr;
thread_local TEntryRoomReuse *currentEntryRoomReuse = nullptr;

}  // namespace

TEntryArena *TEntryArena::Current() { return currentEntryArena; }

void *TEntryArena::allocateInNewBlock(size_t bytes, size_t alignment)
{
    nextBlockBytes_ =
        nextBlockBytes_ == 0 ? EntryArenaBlockBytes : std::min(nextBlockBytes_ * 2, LargestEntryArenaBlockBytes);
    const size_t size = std::max(bytes + alignment, nextBlockBytes_);
    THugePageBlock block = currentEntryRoomReuse ? currentEntryRoomReuse->Take(size) : THugePageBlock();
    if (!block.data())
        block = THugePageBlock(size);
    blocks_.push_back(std::move(block));
    next_ = static_cast<std::byte *>(blocks_.back().data());
    left_ = blocks_.back().size();
    return Allocate(bytes, alignment);
}

TEntryArena::~TEntryArena()
{
    if (TEntryRoomReuse *reuse = currentEntryRoomReuse)
        for (THugePageBlock &block : blocks_)
            reuse->Keep(std::move(block));
}

void TEntryArena::Release()
{
    if (TEntryReleaseBatch *batch = currentEntryReleaseBatch)
        batch->add(this);
    else
        releaseMany(1);
}

void TEntryArena::releaseMany(int64_t n)
{
    if (holders_.fetch_sub(n, std::memory_order_acq_rel) == n)
        delete this;
}

TEntryReleaseBatch::TEntryReleaseBatch() : outer_(currentEntryReleaseBatch) { currentEntryReleaseBatch = this; }

TEntryReleaseBatch::~TEntryReleaseBatch()
{
    currentEntryReleaseBatch = outer_;
    handOver();
}

void TEntryReleaseBatch::add(TEntryArena *arena)
{
    if (arena != arena_) {
        handOver();
        arena_ = arena;
    }
    ++count_;
}

void TEntryReleaseBatch::handOver()
{
    if (arena_ && count_ > 0)
        arena_->releaseMany(count_);
    arena_ = nullptr;
    count_ = 0;
}

void TEntryArena::closeScope()
{
    const int64_t settled = OpenBias - made_;
    if (holders_.fetch_sub(settled, std::memory_order_acq_rel) == settled)
        delete this;
}

TEntryRoomReuse::TEntryRoomReuse() : outer_(currentEntryRoomReuse) { currentEntryRoomReuse = this; }

TEntryRoomReuse::~TEntryRoomReuse() { currentEntryRoomReuse = outer_; }

TEntryRoomReuse *TEntryRoomReuse::Current() { return currentEntryRoomReuse; }

THugePageBlock TEntryRoomReuse::Take(size_t bytes)
{
    // The kept block nearest in size, so that a larger one is left for a
    // larger need.
    auto best = kept_.end();
    for (auto k = kept_.begin(); k != kept_.end(); ++k)
        if (k->size() >= bytes && (best == kept_.end() || k->size() < best->size()))
            best = k;
    if (best == kept_.end())
        return THugePageBlock();
    THugePageBlock taken = std::move(*best);
    kept_.erase(best);
    return taken;
}

void TEntryRoomReuse::Keep(THugePageBlock &&block)
{
    if (block.data())
        kept_.push_back(std::move(block));
}

TEntryArenaScope::TEntryArenaScope() : arena_(new TEntryArena), outer_(currentEntryArena)
{
    currentEntryArena = arena_;
}

TEntryArenaScope::~TEntryArenaScope()
{
    currentEntryArena = outer_;
    arena_->closeScope();
}

// ---------------------------------------------------------------------------
// TMVBaseListObject

TMVBaseListObject::TMVBaseListObject(TMVBaseDataClass *AParent, bool using_Unicode)
    : Parent(AParent), fUnicodeStrings(using_Unicode)
{
}

TMVBaseListObject::~TMVBaseListObject() = default;

void TMVBaseListObject::ClearData() {}
void TMVBaseListObject::ChangeUnicode(bool Value) { fUnicodeStrings = Value; }
void TMVBaseListObject::ConvertToUnicode(uint32_t) {}
bool TMVBaseListObject::Duplicates(TMVBaseListObject *, bool) { return false; }
int32_t TMVBaseListObject::FrequencyNum() { return 0; }
float TMVBaseListObject::GetAValueAsSingle(int32_t, int32_t) { return 0.0f; }
int32_t TMVBaseListObject::GetFreq() { return 0; }
int32_t TMVBaseListObject::GetNTexts() { return 0; }

QString TMVBaseListObject::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool)
{
    if (!Parent)
        return QString();
    return FormatFloat(QStringLiteral("###0.") + Parent->decimal_places_string, Parent->NumericalData(ColNum, RowNum));
}

void TMVBaseListObject::SetAWordAsString(int32_t, int32_t, const QString &, bool) {}
QString TMVBaseListObject::GetAPrefixAsString(int32_t, int32_t, bool) { return QString(); }
void TMVBaseListObject::SetAPrefixAsString(int32_t, int32_t, const QString &, bool) {}
QString TMVBaseListObject::GetASuffixAsWideString(int32_t, int32_t, bool) { return QString(); }
void TMVBaseListObject::SetASuffixAsString(int32_t, int32_t, const QString &, bool) {}
bool TMVBaseListObject::ReadFromStream(QIODevice &, bool) { return true; }

bool TMVBaseListObject::ReadFromReader(TBinaryReader &r, bool use_Unicode)
{
    r.SyncDevice();
    const bool result = ReadFromStream(r.device(), use_Unicode);
    r.FollowDevice();
    return result;
}
bool TMVBaseListObject::SaveToStream(QIODevice &, bool) { return true; }
int32_t TMVBaseListObject::ThisListsConcordanceMidpoint() { return 0; }

TStoredWord TMVBaseListObject::ThisListsMainWord()
{
    return fUnicodeStrings ? TStoredWord::Wide(QStringLiteral("f")) : TStoredWord::Ansi(QByteArrayLiteral("f"));
}

int32_t TMVBaseListObject::ThisListsMainWordColumn() { return 1; }
int32_t TMVBaseListObject::WordFrequency() { return 0; }
int32_t TMVBaseListObject::MyWordLength(bool) { return 0; }
int32_t TMVBaseListObject::WordLength(bool) { return 0; }

void TMVBaseListObject::EnsurePrivateObjExists()
{
    if (!privateobj)
        privateobj = std::make_unique<TPrivateObj>();
}

void TMVBaseListObject::AddPrivateJoinInstance(const TMVEntryRef &AJoinInstance)
{
    EnsurePrivateObjExists();
    privateobj->joinlist.append(AJoinInstance);
}

void TMVBaseListObject::JoinFrom(const TMVEntryRef &Another)
{
    // An entry in its own join list would own itself and never be freed.
    if (!Another || Another.get() == this)
        return;
    EnsurePrivateObjExists();
    privateobj->joinlist.append(Another);
    if (Another->privateobj) {
        privateobj->joinlist.append(Another->privateobj->joinlist);
        Another->privateobj->joinlist.clear();
    }
    Another->EnsurePrivateObjExists();
    Another->privateobj->SetJoinedElsewhere(true);
}

TStringColumnAndColourRec TMVBaseListObject::GetCategory(int32_t col) const
{
    if (!privateobj)
        return {};
    const int index = privateobj->annotations.IndexOfColumn(col);
    return index < 0 ? TStringColumnAndColourRec{} : privateobj->annotations.Items(index);
}

void TMVBaseListObject::SetCategory(const TStringColumnAndColourRec &Value)
{
    EnsurePrivateObjExists();
    const int index = privateobj->annotations.IndexOfColumn(Value.column);
    if (index >= 0)
        privateobj->annotations.Items(index) = Value;
    else
        privateobj->annotations.Add(Value);
}

void TMVBaseListObject::SetCategoryString(const QString &Value, int32_t col)
{
    if (Value.isEmpty())
        return;
    EnsurePrivateObjExists();
    const int index = privateobj->annotations.IndexOfColumn(col);
    if (index >= 0)
        privateobj->annotations.Items(index).text = Value;
    else
        privateobj->annotations.Add(col, 0, Value);
}

void TMVBaseListObject::SetCategoryColour(int32_t background_colour, int32_t col)
{
    EnsurePrivateObjExists();
    const int index = privateobj->annotations.IndexOfColumn(col);
    if (index >= 0)
        privateobj->annotations.Items(index).colour = background_colour;
    else
        privateobj->annotations.Add(col, background_colour, QString());
}

QString TMVBaseListObject::DataPointerToString(const TStoredWord &p, uint32_t aCodepage, bool)
{
    return p.ToWideString(aCodepage);
}

TStoredWord TMVBaseListObject::BaseConvertedToUnicode(uint32_t cp, TStoredWord &w)
{
    TStoredWord converted = TStoredWord::Wide(QString());
    if (!w.IsNull() && !w.IsEmpty())
        converted = TStoredWord::Wide(w.IsUnicode() ? w.WideText()
                                                    : MultiByteToWideChar(cp, MB_PRECOMPOSED, w.AnsiText()));
    w = TStoredWord();
    return converted;
}

TStoredWord TMVBaseListObject::NewStoredWord(const QString &text) const
{
    if (fUnicodeStrings)
        return TStoredWord::Wide(text);
    const uint32_t cp = Parent ? uint32_t(Parent->Codepage) : CP_ACP;
    return TStoredWord::Ansi(WideCharToMultiByte(cp, 0, text));
}

// ---------------------------------------------------------------------------
// Small holders

const QString &TStringlistWithIntegerList::Strings(int index) const
{
    check(index);
    return strings_[index];
}

TIntegerList *TStringlistWithIntegerList::Objects(int index) const
{
    check(index);
    return objects_[size_t(index)].get();
}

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
// Undo

void TZapHolderList::Free(TMVBaseListObjectClass)
{
    while (!isEmpty()) {
        removeLast();
        MyYieldProcess();
    }
}

TUndoActionHolder::TUndoActionHolder(TMVBaseListObjectClass entriesClass, TUndoActions anAction, Payload payload)
    : fEntriesClass(entriesClass), p(std::move(payload)), action(anAction)
{
    must_free_p = !std::holds_alternative<std::monostate>(p) && !std::holds_alternative<int32_t>(p);
}

QString TUndoActionHolder::GetName() const
{
    switch (action) {
    case a_zapping: return _MVZap;
    case a_joining: return _MVJoin;
    case a_matching: return _MVMatch;
    case a_deleting: return _MVDelete;
    case a_editing: return _MVEdit;
    case a_sorting: return _MVSort;
    }
    return QString();
}

int32_t TUndoActionHolder::Index() const
{
    const int32_t *index = std::get_if<int32_t>(&p);
    return index ? *index : -1;
}

TMVLongintList *TUndoActionHolder::Indices() const
{
    const auto *list = std::get_if<std::unique_ptr<TMVLongintList>>(&p);
    return list ? list->get() : nullptr;
}

TZapHolderList *TUndoActionHolder::Zapped() const
{
    const auto *list = std::get_if<std::unique_ptr<TZapHolderList>>(&p);
    return list ? list->get() : nullptr;
}

TWorkBaseSortInfo *TUndoActionHolder::SortInfo() const
{
    const auto *info = std::get_if<std::unique_ptr<TWorkBaseSortInfo>>(&p);
    return info ? info->get() : nullptr;
}

TUndoActionHolder &TMyActionList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
    return *items_[size_t(index)];
}

void TMyActionList::InsertFront(std::unique_ptr<TUndoActionHolder> holder)
{
    items_.insert(items_.begin(), std::move(holder));
}

std::unique_ptr<TUndoActionHolder> TMyActionList::TakeFirst()
{
    if (items_.empty())
        return nullptr;
    std::unique_ptr<TUndoActionHolder> first = std::move(items_.front());
    items_.erase(items_.begin());
    return first;
}

TUndoList::TUndoList(TMVBaseListObjectClass entriesClass) : fEntriesClass(entriesClass)
{
    fActions.fEntriesClass = entriesClass;
    fRedoActions.fEntriesClass = entriesClass;
}

void TUndoList::record(TUndoActions act, TUndoActionHolder::Payload payload)
{
    fRedoActions.Clear();
    fActions.InsertFront(std::make_unique<TUndoActionHolder>(fEntriesClass, act, std::move(payload)));
}

void TUndoList::InsertOne(TUndoActions act, int32_t index)
{
    record(act, index);
}

void TUndoList::InsertOne(TUndoActions act, const TWorkBaseSortInfoRec &info)
{
    record(act, std::make_unique<TWorkBaseSortInfo>(info));
}

void TUndoList::InsertOne(TUndoActions act, const TMVLongintList &indices)
{
    record(act, std::make_unique<TMVLongintList>(indices));
}

void TUndoList::InsertOne(TUndoActions act, std::unique_ptr<TZapHolderList> zapped)
{
    record(act, std::move(zapped));
}

// ---------------------------------------------------------------------------
// TGeneralValue

double TGeneralValue::GetValueElsewhere(TMVBaseDataClass &from, bool cumulative) const
{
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
    CustomCompareFunct = &CrudeStringComparison;
    CompareWordsFunct = &TMVBaseDataClass::DefaultCompareWords;
    FindWordPosFunct = &TMVBaseDataClass::DefaultFindWordPos;
    fSignature = ASignature;
    fOperatingInUnicode = in_unicode;
    fLCID = anLCID;
    fCodepage = int32_t(LCIDToCodePage(anLCID));
    fList_type = AlistType;
    if (AlistType <= MaxListType && PredefinedSetColumnNumber[AlistType] >= 0)
        fColumnSetnums.Add(PredefinedSetColumnNumber[AlistType]);
    BaseGridKind = AbaseGridKind;
    fGridHeadings = std::make_unique<TGridHeaderList>(25);
    fEntriesClass = TheEntriesClass;
    UndoList = std::make_unique<TUndoList>(TheEntriesClass);
    SetCodepageAndUnicode(in_unicode, codepg);
    ClearSorts();
    EnsureAlphabeticalAscendingSort();
    LastSortSettings = SortSettings;
}

TMVBaseDataClass::~TMVBaseDataClass() = default;

void TMVBaseDataClass::SetCodepageAndUnicode(bool in_unicode, int32_t codepg)
{
    Codepage = codepg;
    SetUnicode(in_unicode);
}

void TMVBaseDataClass::Changed()
{
    ++fChangeStamp;
}

void TMVBaseDataClass::StructureChanged()
{
    ++fStructureStamp;
    Changed();
}

// ---------------------------------------------------------------------------
// Hooks and neutral operations

void TMVBaseDataClass::Grow()
{
    int64_t delta;
    if (FCapacity <= 8)
        delta = 4;
    else if (FCapacity <= 64)
        delta = 16;
    else
        delta = FCapacity / 4;
    const int64_t wanted = int64_t(FCapacity) + delta;
    SetCapacity(int32_t(std::min<int64_t>(wanted, int64_t(MaxListCapacity) + 1)));
}

int32_t TMVBaseDataClass::AddNewWordEntry(const QString &w)
{
    if (!fEntriesClass)
        throw EListError(QStringLiteral("No entry class to add \"%1\" with").arg(w));
    TMVEntryRef entry = fEntriesClass(this, fOperatingInUnicode);
    entry->ClearData();
    TMVBaseListObject *raw = entry.get();
    const int32_t index = Add(std::move(entry));
    LemmaEntryAdded();
    const int32_t column = raw->ThisListsMainWordColumn();
    raw->SetAWordAsString(index, column, w, fOperatingInUnicode);
    raw->SetAPrefixAsString(index, column, QString(), fOperatingInUnicode);
    raw->SetASuffixAsString(index, column, QString(), fOperatingInUnicode);
    Changed();
    return index;
}

void TMVBaseDataClass::LemmaEntryAdded() { ++lemma_entries_added; }
void TMVBaseDataClass::AdjustStopListWordLengths(TMVBaseListObject *) {}
bool TMVBaseDataClass::MayRemoveEntry(int32_t) { return true; }
void TMVBaseDataClass::CheckCustomSortLevels() {}

int32_t TMVBaseDataClass::CompareReversedWithBase(TMVBaseListObject *Item)
{
    TStoredWord copy = Item->ThisListsMainWord();
    copy.Reverse();
    return comparefunct(fLCID, copy, freverse_word);
}

int32_t TMVBaseDataClass::CompareWordLength(TMVBaseListObject *Item)
{
    return IntegerComparison(Item->MyWordLength(fOperatingInUnicode));
}

void TMVBaseDataClass::AfterSort() {}
bool TMVBaseDataClass::GetEntryFileStatus(int32_t) { return false; }
void TMVBaseDataClass::SetEntryFileStatus(int32_t, bool) {}
void TMVBaseDataClass::ReportPercent(int32_t) {}
void TMVBaseDataClass::ReportShortMessage(const QString &) {}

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
    SetUnicode(true);
    const uint32_t cp = LCIDToCodePage(fLCID);
    for (int32_t i = 0; i < fCount; ++i) {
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
    SetCapacity(int32_t(std::min<int64_t>(int64_t(fCount) + Another.Count(), MaxListCapacity)));
    if (fOperatingInUnicode && !Another.OperatingInUnicode())
        Another.ConvertToUnicode();
    else if (!fOperatingInUnicode && Another.OperatingInUnicode())
        ConvertToUnicode();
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

void TMVBaseDataClass::SetUnicode(bool Value)
{
    fOperatingInUnicode = Value;
    ComparePosFunct = Value ? &TMVBaseDataClass::ComparePosWide : &TMVBaseDataClass::ComparePosAnsi;
    comparefunct = Value ? &compareWideWords : &compareAnsiWords;
}

int32_t TMVBaseDataClass::OverallCount() { return 0; }
void TMVBaseDataClass::TellLemmasNoLongerJoined(int32_t) {}

int32_t TMVBaseDataClass::DefaultFindWordPos(TMVBaseListObject *, bool, bool, bool) { return -1; }
int32_t TMVBaseDataClass::DefaultCompareWords(TMVBaseListObject *) { return -1; }

// ---------------------------------------------------------------------------
// The entry array

int32_t TMVBaseDataClass::Add(TMVEntryRef AObject)
{
    if (!AObject)
        throw EListError(Format(QStringLiteral("Adding no entry (Count=%d)"), {fCount}));
    if (fCount == FCapacity)
        Grow();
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
    std::rotate(CurrentList.begin() + index, CurrentList.begin() + (fCount - 1), CurrentList.begin() + fCount);
    StructureChanged();
    return result;
}

void TMVBaseDataClass::Remove(int32_t index)
{
    if (index < 0 || index >= fCount)
        raiseIndex("Removing entry %d (Count=%d)", index, fCount);
    std::move(CurrentList.begin() + index + 1, CurrentList.begin() + fCount, CurrentList.begin() + index);
    --fCount;
    CurrentList[size_t(fCount)].reset();
    StructureChanged();
}

void TMVBaseDataClass::SetCapacity(int32_t capacity)
{
    if (capacity < fCount || capacity > MaxListCapacity)
        raiseIndex("NewCapacity %d", capacity, 0);
    if (capacity == FCapacity)
        return;
    if (size_t(capacity) > CurrentList.capacity()) {
        // The new room is written once, as the list grows into it.
        CurrentList.reserve(size_t(capacity));
        AdviseHugePages(CurrentList.data() + CurrentList.size(),
                        (CurrentList.capacity() - CurrentList.size()) * sizeof(CurrentList[0]));
    }
    CurrentList.resize(size_t(capacity));
    if (capacity < FCapacity)
        CurrentList.shrink_to_fit();
    FCapacity = capacity;
}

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

const TMVEntryRef &TMVBaseDataClass::EntryRef(int32_t n) const
{
    checkedEntry(n, "trying to get data index %d (Count = %d)");
    return CurrentList[size_t(n)];
}

void TMVBaseDataClass::PutEntry(int32_t n, TMVEntryRef entry)
{
    if (n < 0 || n >= fCount)
        raiseIndex("Putting entry %d (Count = %d)", n, fCount);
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
        --fCount;
        CurrentList[size_t(fCount)].reset();
        if (due.Due(n)) {
            StructureChanged();
            MyYieldProcess();
        }
    }
    StructureChanged();
    SetCapacity(0);
}

void TMVBaseDataClass::Clear()
{
    ClearButNotGridHeadings();
    fGridHeadings->Clear();
}

void TMVBaseDataClass::RandomReduceTo(int32_t n)
{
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
        if (fCount <= n)
            break;
        std::uniform_int_distribution<int32_t> pick(0, fCount - 1);
        const int32_t index = pick(generator);
        if (MayRemoveEntry(index)) {
            refusals = 0;
            CurrentList[size_t(index)].reset();
            Pack();
            continue;
        }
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
    sortAllEntries();
}

std::unique_ptr<TMVLongintList> TMVBaseDataClass::CopyOfTheSelectedRows(const TMVLongintList *AList,
                                                                        const TGridRect &Selection,
                                                                        uint8_t grid_type)
{
    auto rows = std::make_unique<TMVLongintList>();
    if (AList && !AList->IsEmpty()) {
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
    fCodepage = int32_t(LCIDToCodePage(lcid));
    fLCID = lcid;
    SetModified(true);
}

void TMVBaseDataClass::SetModified(bool value)
{
    fModified = value;
    if (value)
        Changed();
}

void TMVBaseDataClass::SetGridHeadings(std::unique_ptr<TGridHeaderList> Value)
{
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
    if (n < 0 || n >= fParseFormulaHandler->Count())
        return 1.0;
    return fParseFormulaHandler->GetComputedValue(n, *this, R, c);
}

double TMVBaseDataClass::CumulativeValue(int32_t col, int32_t row)
{
    if (fCount <= 0 || row < 0 || !fOnNumericalData)
        return 0.0;
    row = std::min(row, fCount - 1);
    if (!intermediate_values)
        intermediate_values = std::make_unique<TCumulativeCache>();
    TCumulativeCache &cache = *intermediate_values;
    const int32_t distinguisher = Cumulative_distinguisher();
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
    for (int32_t r = d * e + 1; r <= row; ++r)
        result += value(r);
    return result;
}

// ---------------------------------------------------------------------------
// Sort settings

void TMVBaseDataClass::EnsureAlphabeticalAscendingSortBy(const std::function<void()> &installMainKey)
{
    SetMainSortAlphabetical(true);
    installMainKey();
    if (!SortLevelAscends(0))
        ToggleMainSortAscends();
}

void TMVBaseDataClass::SetMainSortAlphabetical(bool Value)
{
    SortSettings.knows_whether_alph_ascending = 1;
    SortSettings.main_sort_is_alphabetical = Value ? 1 : 0;
}

bool TMVBaseDataClass::SortLevelAscends(int n) const
{
    return n >= 0 && n < 3 && SortSettings.ascending_orders[size_t(n)] != 0;
}

void TMVBaseDataClass::SetSortLevelAscends(int n, bool v)
{
    if (n >= 0 && n < 3)
        SortSettings.ascending_orders[size_t(n)] = v ? 1 : 0;
}

void TMVBaseDataClass::ToggleASortAscends(int level)
{
    SetSortLevelAscends(level, !SortLevelAscends(level));
}

int32_t TMVBaseDataClass::SortLevelColumn(int n) const
{
    return n >= 0 && n < 3 ? SortSettings.ThreeWaysortItemIndexes[size_t(n)] : -1;
}

void TMVBaseDataClass::SetSortLevelColumn(int n, int32_t v)
{
    if (n >= 0 && n < 3)
        SortSettings.ThreeWaysortItemIndexes[size_t(n)] = v;
}

// ---------------------------------------------------------------------------
// Sorting

void TMVBaseDataClass::DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo)
{
    // A list being rebuilt is left entirely alone: no order, flag or undo
    // record changes while another rebuild owns it.
    if (fListBusy)
        return;
    CheckCustomSortLevels();
    SortSettings.sort_is_alph_ascending = SortSettings.main_sort_is_alphabetical && start <= 0 &&
                                          finish >= fCount - 1 && SortSettings.ascending_orders[0];
    const TSortSettings oldSettings = LastSortSettings;
    const TSortSettings newSettings = SortSettings;
    sortRange(start, finish);
    LastSortSettings = SortSettings;
    if (with_undo)
        UndoList->InsertOne(a_sorting, TWorkBaseSortInfoRec{oldSettings, newSettings, start, finish});
    if (ACol >= 0)
        fGridHeadings->SetMainSortColumn(ACol, SortSettings.ascending_orders[0] != 0);
    AfterSort();
}

void TMVBaseDataClass::DoAlphabeticalAscendingSort()
{
    EnsureAlphabeticalAscendingSort();
    DoASort(-1, 0, fCount - 1, false);
    AfterSort();
}

void TMVBaseDataClass::sortAllEntries()
{
    DoASort(-1, 0, fCount - 1, false);
}

bool TMVBaseDataClass::sortStillValid() const
{
    return fStructureStamp == fSortStamp;
}

void TMVBaseDataClass::sortRange(int32_t start, int32_t finish)
{
    if (fListBusy)
        return;
    fListBusy = true;
    fSortStop = false;
    fSort_start = start;
    fSort_Finish = finish;
    start = std::max(start, 0);
    finish = std::min(finish, fCount - 1);
    fSortStamp = fStructureStamp;
    bool mainLevelSorted = start >= finish;
    if (start < finish) {
        SetModified(true);
        for (uint8_t level = 0; level <= 2; ++level) {
            compare_ID_base = start;
            FSortStage = level;
            if (fSortStop || SortSettings.SortLevelsAvailable < level)
                continue;
            if (finish - start > 5000)
                ReportShortMessage(Format(QStringLiteral("%s : %d"), {QString(_MVSort), int(level) + 1}));
            if (level == 0) {
                sortLevelRange(0, start, finish);
                mainLevelSorted = !fSortStop;
            } else {
                sortRuns(level, start, finish);
            }
        }
        Changed();
    }
    // A sort that did not finish its main level leaves the list in no known
    // order, so the binary search must not be used on it.
    if (!mainLevelSorted)
        SortSettings.sort_is_alph_ascending = 0;
    fListBusy = false;
}

void TSortKeys::EndKey()
{
    const uint32_t start = starts.back();
    const uint32_t length = uint32_t(bytes.size()) - start;
    const char *key = bytes.data() + start;
    heads.push_back({keyWordAt(key, length, 0), keyWordAt(key, length, 8), start, length});
    // The head's bytes leave the buffer; the tail moves down over them.
    bytes.erase(start, std::min(length, TSortKeyHead::HeadBytes));
    starts.push_back(uint32_t(bytes.size()));
}

int TSortKeys::compareTails(const TSortKeyHead &a, const TSortKeyHead &b) const
{
    const uint32_t tailA = a.length - TSortKeyHead::HeadBytes;
    const uint32_t tailB = b.length - TSortKeyHead::HeadBytes;
    const int bytesOrder = std::memcmp(bytes.data() + a.tail, bytes.data() + b.tail, std::min(tailA, tailB));
    if (bytesOrder != 0)
        return bytesOrder;
    return tailA < tailB ? -1 : (tailA > tailB ? 1 : 0);
}

bool TMVBaseDataClass::MakeSortKeys(uint8_t, int32_t, int32_t, TSortKeys &) { return false; }

// How the quicksort of one level compares an entry with the pivot: through
// the level's routine against the base SetBase prepared, or through the keys
// the list made beforehand, which travel with their entries. Either way the
// sort makes the same moves, so the order (ties included) is the same.
class TMVBaseDataClass::TSortLevelOrder {
public:
    TSortLevelOrder(TMVBaseDataClass &list, uint8_t level, TMVBaseListSortCompare routine, TSortKeys *keys,
                    int32_t lo)
        : list_(list), level_(level), isPrivate_(list.SortSettings.SortIsPrivate[level] != 0), routine_(routine),
          keys_(keys), lo_(lo)
    {
    }

    void SetPivot(int32_t index)
    {
        list_.compare_ID_base = index;
        list_.FSortStage = level_;
        if (keys_) {
            pivotKey_ = keys_->heads[size_t(index - lo_)];
            return;
        }
        TMVBaseListObject *pivot = list_.CurrentList[size_t(index)].get();
        if (isPrivate_)
            list_.fPrivateSortData[level_] = pivot->privateobj.get();
        else
            list_.SetBase(pivot, level_);
    }

    int32_t CompareAt(int32_t index)
    {
        list_.compare_ID_with = index;
        if (keys_)
            return keys_->Compare(keys_->heads[size_t(index - lo_)], pivotKey_);
        return routine_(list_.CurrentList[size_t(index)].get());
    }

    void Swap(int32_t i, int32_t j)
    {
        std::swap(list_.CurrentList[size_t(i)], list_.CurrentList[size_t(j)]);
        if (keys_)
            std::swap(keys_->heads[size_t(i - lo_)], keys_->heads[size_t(j - lo_)]);
    }

private:
    TMVBaseDataClass &list_;
    const uint8_t level_;
    const bool isPrivate_;
    const TMVBaseListSortCompare routine_;
    // The heads travel with their entries: heads[k] is the key of the entry
    // now at lo_ + k.
    TSortKeys *keys_;
    const int32_t lo_;
    TSortKeyHead pivotKey_;
};

bool TMVBaseDataClass::sortLevelRange(int32_t level, int32_t lo, int32_t hi)
{
    const bool isPrivate = SortSettings.SortIsPrivate[size_t(level)] != 0;
    const TMVBaseListSortCompare routine =
        isPrivate ? SortSettings.privatesorts[size_t(level)] : SortSettings.mainsorts[size_t(level)];
    if (!routine) {
        fSortStop = true;
        return false;
    }
    FSortStage = uint8_t(level);
    TSortKeys keys;
    keys.heads.reserve(size_t(hi - lo + 1));
    const bool keyed = !isPrivate && hi - lo + 1 >= SortKeysLeastEntries &&
                       MakeSortKeys(uint8_t(level), lo, hi, keys) && keys.Count() == size_t(hi - lo + 1);
    TSortLevelOrder order(*this, uint8_t(level), routine, keyed ? &keys : nullptr, lo);
    quickSort(order, lo, hi);
    return !fSortStop;
}

void TMVBaseDataClass::quickSort(TSortLevelOrder &order, int32_t lo, int32_t hi)
{
    const uint8_t level = FSortStage;
    const bool ascending = SortSettings.ascending_orders[level] != 0;
    while (lo < hi) {
        MyYieldProcess();
        if (!sortStillValid()) {
            fSortStop = true;
            return;
        }
        int32_t i = lo;
        int32_t j = hi;
        order.SetPivot(int32_t((int64_t(lo) + hi) / 2));
        do {
            MyYieldProcess();
            if (!sortStillValid()) {
                fSortStop = true;
                return;
            }
            // The scans stop at the ends of the range as well, so a compare
            // routine that does not find the pivot equal to itself cannot
            // carry them out of it.
            if (ascending) {
                while (i <= hi && order.CompareAt(i) < 0)
                    ++i;
                while (j >= lo && order.CompareAt(j) > 0)
                    --j;
            } else {
                while (i <= hi && order.CompareAt(i) > 0)
                    ++i;
                while (j >= lo && order.CompareAt(j) < 0)
                    --j;
            }
            if (j >= i) {
                order.Swap(i, j);
                ++i;
                --j;
            }
        } while (j >= i);
        // Every pass must shrink both parts (it always does with a routine
        // that finds the pivot equal to itself).
        j = std::min(j, hi - 1);
        i = std::max(i, lo + 1);
        if (i % 1024 == 0 && fCount > 0)
            ReportPercent(int32_t(int64_t(i) * 100 / fCount));
        // The smaller part is sorted by recursion and the larger one by the
        // loop, so the depth stays logarithmic; the parts do not overlap, so
        // the order of the two makes no difference to the result.
        if (j - lo < hi - i) {
            if (lo < j)
                quickSort(order, lo, j);
            if (fSortStop)
                return;
            lo = i;
        } else {
            if (i < hi)
                quickSort(order, i, hi);
            if (fSortStop)
                return;
            hi = j;
        }
    }
}

void TMVBaseDataClass::sortRuns(int32_t level, int32_t start, int32_t finish)
{
    const TMVBaseListSortCompare previous = SortSettings.mainsorts[size_t(level - 1)];
    int32_t runStart = start;
    do {
        FSortStage = uint8_t(level - 1);
        if (!previous) {
            fSortStop = true;
            return;
        }
        compare_ID_base = runStart;
        SetBase(CurrentList[size_t(runStart)].get(), uint8_t(level - 1));
        int32_t runEnd = runStart + 1;
        // A run ends where the range ends: entries outside a partial sort's
        // range stay where they are.
        while (runEnd <= finish) {
            compare_ID_with = runEnd;
            if (previous(CurrentList[size_t(runEnd)].get()) != 0)
                break;
            ++runEnd;
        }
        --runEnd;
        FSortStage = uint8_t(level);
        if (runStart < runEnd) {
            if (!sortLevelRange(level, runStart, runEnd))
                return;
            runStart = runEnd;
        } else {
            runStart += 1;
        }
        MyYieldProcess();
        if (!sortStillValid()) {
            fSortStop = true;
            return;
        }
    } while (runStart < finish);
}

int32_t TMVBaseDataClass::TopIdenticallySorted(int t)
{
    if (t < 0 || t > 2)
        return -1;
    const TMVBaseListSortCompare routine = SortSettings.mainsorts[size_t(t)];
    if (!routine || fCount == 0)
        return -1;
    const uint8_t savedStage = FSortStage;
    FSortStage = uint8_t(t);
    compare_ID_base = 0;
    SetBase(CurrentList[0].get(), uint8_t(t));
    int32_t last = 0;
    while (last + 1 < fCount) {
        compare_ID_with = last + 1;
        if (routine(CurrentList[size_t(last + 1)].get()) != 0)
            break;
        ++last;
    }
    FSortStage = savedStage;
    return last;
}

// ---------------------------------------------------------------------------
// Finds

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
    base_compare_pointer = w;
    for (int32_t i = std::max(0, from_row); i < fCount; ++i) {
        MyYieldProcess();
        if (i >= fCount)
            break;
        TMVBaseListObject *entry = CurrentList[size_t(i)].get();
        if (entry && (this->*FindWordPosFunct)(entry, at_start, at_end, is_number) == 0)
            return i;
    }
    return -1;
}

int32_t TMVBaseDataClass::Find_Word(const TStoredWord &w)
{
    if (fOwnCompareWords)
        CompareWordsFunct = fOwnCompareWords;
    const TStoredWord nowt = fOperatingInUnicode ? TStoredWord::Wide(QString()) : TStoredWord::Ansi(QByteArray());
    return Find_Word(w, nowt, nowt, fCount);
}

int32_t TMVBaseDataClass::Find_Word(const TStoredWord &w, const TStoredWord &prefix, const TStoredWord &suffix)
{
    if (fOwnCompareWords)
        CompareWordsFunct = fOwnCompareWords;
    // The full form takes the suffix before the prefix.
    return Find_Word(w, suffix, prefix, fCount);
}

int32_t TMVBaseDataClass::Find_Word(const TStoredWord &w, const TStoredWord &suffix, const TStoredWord &prefix,
                                    int32_t upto)
{
    base_compare_pointer = w;
    base_compare_prefix_Pointer = prefix;
    base_compare_suffix_Pointer = suffix;
    if (upto <= 0)
        return -1;
    if (SortSettings.sort_is_alph_ascending)
        return bisect(std::min(upto, fCount));
    for (int32_t i = 0; i < fCount; ++i) {
        TMVBaseListObject *entry = CurrentList[size_t(i)].get();
        if (entry && (this->*CompareWordsFunct)(entry) == 0)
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

int32_t TMVBaseDataClass::Find_WordFrom(const TStoredWord &w, const TStoredWord &prefix, const TStoredWord &suffix,
                                        TFindWalk &walk)
{
    if (!SortSettings.sort_is_alph_ascending || fCount <= 0)
        return Find_Word(w, prefix, suffix);
    if (fOwnCompareWords)
        CompareWordsFunct = fOwnCompareWords;
    base_compare_pointer = w;
    base_compare_prefix_Pointer = prefix;
    base_compare_suffix_Pointer = suffix;
    const auto order = [this](int32_t i) { return sign((this->*CompareWordsFunct)(CurrentList[size_t(i)].get())); };
    const bool edgeHolds = walk.list == this && walk.stamp == fChangeStamp && walk.LCID == fLCID
                           && walk.sortMode == my_default_sort && walk.edge > 0 && walk.edge < fCount;
    // Every entry before lo sorts before w; hi is fCount or an entry that
    // does not, whose order is hiOrder.
    int32_t lo = 0;
    int32_t hi = fCount;
    int32_t hiOrder = 1;
    bool placed = false;
    if (edgeHolds) {
        // Entry edge - 1 sorts before entry edge: a word equal to the edge
        // sorts after it too.
        const int32_t edge = walk.edge;
        const int32_t o = order(edge);
        if (o == 0) {
            lo = hi = edge;
            hiOrder = 0;
            placed = true;
        } else if (o < 0) {
            lo = edge + 1;
        } else {
            hi = edge;
            hiOrder = o;
            placed = order(edge - 1) < 0;
            lo = placed ? edge : 0;
        }
    } else if (walk.from > 0 && walk.from <= fCount && order(walk.from - 1) < 0) {
        lo = walk.from;
    }
    if (!placed) {
        for (int64_t step = 1;; step *= 2) {
            const int64_t probe = int64_t(lo) + step - 1;
            if (probe >= hi)
                break;
            const int32_t o = order(int32_t(probe));
            if (o >= 0) {
                hi = int32_t(probe);
                hiOrder = o;
                break;
            }
            lo = int32_t(probe) + 1;
        }
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const int32_t o = order(mid);
            if (o < 0) {
                lo = mid + 1;
            } else {
                hi = mid;
                hiOrder = o;
            }
        }
    }
    walk.from = hi;
    walk.edge = -1;
    walk.list = this;
    walk.stamp = fChangeStamp;
    walk.LCID = fLCID;
    walk.sortMode = my_default_sort;
    if (hi == fCount || hiOrder != 0) {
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
            return bisect(fCount);
        if (next > 0)
            walk.edge = hi + 1;
    }
    fnearest_word_num = hi;
    return hi;
}

int32_t TMVBaseDataClass::bisect(int32_t upto)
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
        rc = sign((this->*CompareWordsFunct)(CurrentList[size_t(mid)].get()));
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
    base_compare_widestring = w;
    TDefaultSortGuard mode(case_sensitive ? 0 : NORM_IGNORECASE);
    if (w.isEmpty())
        return -1;
    if (fOperatingInUnicode)
        return Find_Word(TStoredWord::Wide(w));
    return Find_Word(TStoredWord::Ansi(WideCharToMultiByte(uint32_t(Codepage), 0, w)));
}

int32_t TMVBaseDataClass::Find_WordStr(const QByteArray &w, bool case_sensitive)
{
    base_compare_ansistring = w;
    TDefaultSortGuard mode(case_sensitive ? 0 : NORM_IGNORECASE);
    if (w.isEmpty())
        return -1;
    if (fOperatingInUnicode)
        return Find_Word(TStoredWord::Wide(ConvertedToWideString(w, uint32_t(Codepage))));
    return Find_Word(TStoredWord::Ansi(w));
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

// ---------------------------------------------------------------------------
// Comparisons

int32_t TMVBaseDataClass::IntegerComparison(int32_t x) const
{
    return x == base_compare_int ? 0 : (x > base_compare_int ? 1 : -1);
}

int32_t TMVBaseDataClass::FloatComparison(float x) const
{
    return x == base_compare_float ? 0 : (x > base_compare_float ? 1 : -1);
}

int32_t TMVBaseDataClass::AnsiStringComparison(const QByteArray &x) const
{
    const QString a = ConvertedToWideString(x, uint32_t(Codepage));
    const QString b = ConvertedToWideString(base_compare_ansistring, uint32_t(Codepage));
    return sign(a.compare(b));
}

int32_t TMVBaseDataClass::CompareWithBaseWideString(const QString &x) const
{
    return Compare2Strings(x, base_compare_widestring);
}

void TMVBaseDataClass::SetReverseBaseWord(const TStoredWord &p)
{
    freverse_word = p;
    freverse_word.Reverse();
}

int32_t TMVBaseDataClass::CompareJoinedCountWithBase(TMVBaseListObject *Item)
{
    TMVBaseListObject *entry = compare_ID_with >= 0 && compare_ID_with < fCount
                                   ? CurrentList[size_t(compare_ID_with)].get()
                                   : Item;
    return IntegerComparison(entry ? entry->JoinedCount() : 0);
}

int32_t TMVBaseDataClass::CompareCategoryWithBase(TMVBaseListObject *Item)
{
    TMVBaseListObject *entry = compare_ID_with >= 0 && compare_ID_with < fCount
                                   ? CurrentList[size_t(compare_ID_with)].get()
                                   : Item;
    if (!entry)
        return 0;
    const TStringColumnAndColourRec rec = entry->GetCategory(current_sort_column);
    const QString key = rec.text + QString::number(rec.colour);
    if (!SortLevelAscends(FSortStage))
        return Compare2Strings(base_compare_widestring, key);
    const QString last(QChar(0xFFFF));
    const QString base = base_compare_widestring.isEmpty() ? last : base_compare_widestring;
    if (key.isEmpty())
        return Compare2Strings(last, base);
    return Compare2Strings(base, key);
}

int32_t TMVBaseDataClass::CompareBoundedWithBase(TMVBaseListObject *Item, bool at_start, bool at_end,
                                                 bool is_number)
{
    TStoredWord word = Item->ThisListsMainWord();
    if (!comparing_case_sensitively) {
        if (word.IsUnicode())
            word = TStoredWord::Wide(WinUpperCased(QStringView(word.WideText()), fLCID));
        else if (!word.IsNull())
            word = TStoredWord::Ansi(WinUpperCased(QByteArrayView(word.AnsiText()), fLCID));
    }
    return ComparePosFunct(fLCID, &word, &base_compare_pointer, at_start, at_end, is_number);
}

bool TMVBaseDataClass::BeginsWithCapital(const QString &w)
{
    return !w.isEmpty() && w.at(0).isUpper();
}

QString TMVBaseDataClass::CategorySortKey(int32_t index, int32_t col)
{
    const TStringColumnAndColourRec rec = GetEntry(index)->GetCategory(col);
    return rec.text + QString::number(rec.colour);
}

int32_t TMVBaseDataClass::ComparePosWide(uint32_t LCID, const TStoredWord *item, const TStoredWord *sought,
                                         bool at_start, bool at_end, bool is_number)
{
    if (!item || !sought || item->IsNull() || sought->IsNull())
        return 1;
    const uint32_t cp = LCIDToCodePage(LCID);
    return comparePosition(item->ToWideString(cp), sought->ToWideString(cp), at_start, at_end, is_number);
}

int32_t TMVBaseDataClass::ComparePosAnsi(uint32_t LCID, const TStoredWord *item, const TStoredWord *sought,
                                         bool at_start, bool at_end, bool is_number)
{
    if (!item || !sought || item->IsNull() || sought->IsNull())
        return 1;
    if (item->IsUnicode() || sought->IsUnicode())
        return ComparePosWide(LCID, item, sought, at_start, at_end, is_number);
    return comparePosition(item->AnsiText(), sought->AnsiText(), at_start, at_end, is_number);
}

// ---------------------------------------------------------------------------
// Marks

bool TMVBaseDataClass::SetEntryDeleted(int32_t n, bool value)
{
    SetModified(true);
    MyYieldProcess();
    TMVBaseListObject *entry = GetEntry(n);
    entry->EnsurePrivateObjExists();
    entry->privateobj->SetDeleted(value);
    return true;
}

bool TMVBaseDataClass::EntryDeleted(int32_t n) const
{
    return GetEntry(n)->Deleted();
}

void TMVBaseDataClass::SetEntryDeletedWithUndo(int32_t n, bool value)
{
    SetEntryDeleted(n, value);
    UndoList->InsertOne(a_deleting, n);
}

bool TMVBaseDataClass::DeleteARange(const TMVLongintList &temp, bool with_undo, bool deleting)
{
    for (int32_t index : temp.Values())
        SetEntryDeleted(index, deleting);
    const bool result = !temp.IsEmpty();
    if (result && with_undo)
        UndoList->InsertOne(a_deleting, temp);
    return result;
}

void TMVBaseDataClass::SetEntryMatched(int32_t n, bool value)
{
    SetModified(true);
    TMVBaseListObject *entry = GetEntry(n);
    entry->EnsurePrivateObjExists();
    entry->privateobj->SetMatched(value);
}

bool TMVBaseDataClass::EntryMatched(int32_t n) const
{
    return GetEntry(n)->Matched();
}

bool TMVBaseDataClass::MatchARange(const TMVLongintList *temp, bool with_undo, bool yes)
{
    if (!temp || temp->IsEmpty())
        return false;
    for (int32_t index : temp->Values()) {
        MyYieldProcess();
        SetEntryMatched(index, yes);
    }
    if (with_undo)
        UndoList->InsertOne(a_matching, *temp);
    return true;
}

void TMVBaseDataClass::UnmarkAll()
{
    for (int32_t i = 0; i < fCount; ++i) {
        TMVBaseListObject *entry = CurrentList[size_t(i)].get();
        if (entry && entry->Matched()) {
            entry->privateobj->SetMatched(false);
            SetModified(true);
        }
        MyYieldProcess();
    }
}

void TMVBaseDataClass::SetMarcacao(int32_t n, uint8_t value)
{
    TMVBaseListObject *entry = GetEntry(n);
    const uint8_t old = entry->Marcacao();
    entry->EnsurePrivateObjExists();
    entry->privateobj->SetMarcacao(value);
    if (old == 0 && value != 0)
        ++MarcacoesExistentes;
    else if (old != 0 && value == 0 && MarcacoesExistentes > 0)
        --MarcacoesExistentes;
    SetModified(true);
}

uint8_t TMVBaseDataClass::GetMarcacao(int32_t n) const
{
    return GetEntry(n)->Marcacao();
}

void TMVBaseDataClass::ClearMarcacao()
{
    for (int32_t i = 0; i < fCount; ++i)
        if (TMVBaseListObject *entry = CurrentList[size_t(i)].get(); entry && entry->privateobj)
            entry->privateobj->SetMarcacao(0);
    MarcacoesExistentes = 0;
    Changed();
}

std::unique_ptr<TMVLongintList> TMVBaseDataClass::MVLongintListOfMarkedRows() const
{
    auto rows = std::make_unique<TMVLongintList>();
    for (int32_t i = 0; i < fCount; ++i) {
        const TMVBaseListObject *entry = CurrentList[size_t(i)].get();
        const uint8_t marking = entry ? entry->Marcacao() : 0;
        if (marking == 2)
            rows->Add(i);
        else if (marking == 1)
            rows->Insert(0, i);
    }
    return rows;
}

// ---------------------------------------------------------------------------
// Joins

bool TMVBaseDataClass::joinWouldLoop(const TMVBaseListObject *destination, const TMVBaseListObject *source) const
{
    if (destination == source)
        return true;
    // The destination must not be reachable through the source's join lists:
    // it would end up in its own join list.
    std::unordered_set<const TMVBaseListObject *> seen;
    std::vector<const TMVBaseListObject *> pending{source};
    while (!pending.empty()) {
        const TMVBaseListObject *entry = pending.back();
        pending.pop_back();
        if (!entry || !entry->privateobj || !seen.insert(entry).second)
            continue;
        for (const TMVEntryRef &joined : entry->privateobj->joinlist) {
            if (joined.get() == destination)
                return true;
            pending.push_back(joined.get());
        }
    }
    return false;
}

bool TMVBaseDataClass::joinOne(int32_t destination, int32_t source)
{
    SetModified(true);
    if (destination < 0 || destination >= fCount || source < 0 || source >= fCount || destination == source)
        return false;
    TMVBaseListObject *src = CurrentList[size_t(source)].get();
    if (!src || src->JoinedElsewhere())
        return false;
    return Join(destination, CurrentList[size_t(source)]);
}

bool TMVBaseDataClass::Join(int32_t destination, int32_t source, bool with_undo)
{
    if (!with_undo) {
        const bool joined = joinOne(destination, source);
        if (joined)
            DoPostJoinOrUnjoiningOperation();
        return joined;
    }
    SetModified(true);
    if (destination < 0 || destination >= fCount || source < 0 || source >= fCount || destination == source)
        return false;
    TMVBaseListObject *src = CurrentList[size_t(source)].get();
    if (!src || src->JoinedElsewhere())
        return false;
    TMVLongintList pair;
    pair.Add(destination);
    pair.Add(source);
    return JoinARange(pair, true, true);
}

bool TMVBaseDataClass::Join(int32_t destination, const TMVEntryRef &source)
{
    SetModified(true);
    if (destination < 0 || destination >= fCount || !source)
        return false;
    TMVBaseListObject *dest = CurrentList[size_t(destination)].get();
    if (!dest || joinWouldLoop(dest, source.get()))
        return false;
    dest->JoinFrom(source);
    return true;
}

bool TMVBaseDataClass::JoinARange(const TMVLongintList &temp, bool with_undo, bool)
{
    if (temp.Count() < 2)
        return false;
    bool result = true;
    for (int k = 1; k < temp.Count() && result; ++k) {
        MyYieldProcess();
        result = joinOne(temp[0], temp[k]);
    }
    if (result && with_undo)
        UndoList->InsertOne(a_joining, temp);
    DoPostJoinOrUnjoiningOperation();
    return result;
}

bool TMVBaseDataClass::UnJoin(int32_t index)
{
    TMVBaseListObject *entry = GetEntry(index);
    if (!entry || entry->JoinedCount() == 0)
        return false;
    SetModified(true);
    std::unordered_set<const TMVBaseListObject *> joinedInList;
    for (int32_t i = 0; i < fCount; ++i)
        if (const TMVBaseListObject *e = CurrentList[size_t(i)].get(); e && e->JoinedElsewhere())
            joinedInList.insert(e);
    // Joined entries no longer in the list are only dropped from the join
    // list; what else holds them (an undoable zap) decides whether they live.
    for (const TMVEntryRef &joined : entry->privateobj->joinlist)
        if (joinedInList.count(joined.get()))
            joined->privateobj->SetJoinedElsewhere(false);
    entry->privateobj->joinlist.clear();
    TellLemmasNoLongerJoined(index);
    DoPostJoinOrUnjoiningOperation();
    return true;
}

void TMVBaseDataClass::UnJoinAll()
{
    for (int32_t i = 0; i < fCount; ++i) {
        if (TMVBaseListObject *entry = CurrentList[size_t(i)].get(); entry && entry->privateobj) {
            entry->privateobj->SetJoinedElsewhere(false);
            entry->privateobj->joinlist.clear();
        }
        MyYieldProcess();
    }
    Changed();
    DoPostJoinOrUnjoiningOperation();
}

bool TMVBaseDataClass::HasJoinedEntries(int32_t n) const
{
    return GetEntry(n)->JoinedCount() > 0;
}

bool TMVBaseDataClass::JoinedElsewhere(int32_t n) const
{
    return GetEntry(n)->JoinedElsewhere();
}

int32_t TMVBaseDataClass::JoinedCount(int32_t n) const
{
    return GetEntry(n)->JoinedCount();
}

const TJoinlist *TMVBaseDataClass::GetJoinList(int32_t n) const
{
    const TMVBaseListObject *entry = GetEntry(n);
    return entry->privateobj ? &entry->privateobj->joinlist : nullptr;
}

int32_t TMVBaseDataClass::JoinedFrequencyTotal(int32_t n) const
{
    const TJoinlist *joins = GetJoinList(n);
    int64_t total = 0;
    if (joins)
        for (const TMVEntryRef &joined : *joins)
            total += joined->WordFrequency();
    return int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

QList<TWord_entry_String_rec> TMVBaseDataClass::JoinedWordData(int32_t i, uint8_t)
{
    QList<TWord_entry_String_rec> data;
    const TJoinlist *joins = GetJoinList(i);
    if (!joins)
        return data;
    for (int32_t row = 0; row < int32_t(joins->size()); ++row) {
        TMVBaseListObject *joined = (*joins)[row].get();
        const int32_t column = joined->ThisListsMainWordColumn();
        TWord_entry_String_rec rec;
        rec.n_files = joined->GetNTexts();
        rec.freq = joined->GetFreq();
        rec.wd = joined->GetAWordAsString(row, column, fOperatingInUnicode);
        rec.prefix = joined->GetAPrefixAsString(row, column, fOperatingInUnicode);
        rec.suffix = joined->GetASuffixAsWideString(row, column, fOperatingInUnicode);
        data.append(rec);
    }
    return data;
}

// ---------------------------------------------------------------------------
// Zapping, undo and redo

bool TMVBaseDataClass::Zap(bool with_undo)
{
    fListBusy = true;
    auto zapped = std::make_unique<TZapHolderList>();
    bool anyGone = false;
    for (int32_t i = 0; i < fCount; ++i) {
        MyYieldProcess();
        if (i >= fCount)
            break;
        TMVEntryRef &slot = CurrentList[size_t(i)];
        if (!slot || !slot->privateobj || !(slot->Deleted() || slot->JoinedElsewhere()))
            continue;
        ++StoredListInfo.data.lifetimezaps;
        if (with_undo)
            zapped->append(slot);
        slot.reset();
        anyGone = true;
    }
    Pack();
    if (!anyGone) {
        fListBusy = false;
        return false;
    }
    SetModified(true);
    if (with_undo)
        UndoList->InsertOne(a_zapping, std::move(zapped));
    else
        zapped->Free(fEntriesClass);
    // The sort that follows a zap needs the list free again.
    fListBusy = false;
    sortAllEntries();
    return true;
}

bool TMVBaseDataClass::CanUnDo() const
{
    return !UndoList->Actions().IsEmpty();
}

bool TMVBaseDataClass::CanReDo() const
{
    return !UndoList->RedoActions().IsEmpty();
}

QString TMVBaseDataClass::LastUndoAction() const
{
    if (!CanUnDo())
        return QString();
    return Format(_MVUndo, {UndoList->Actions().First().GetName()});
}

QString TMVBaseDataClass::LastRedoAction() const
{
    if (!CanReDo())
        return QString();
    return Format(_MVRedo, {UndoList->RedoActions().First().GetName()});
}

bool TMVBaseDataClass::Undo()
{
    return undoOrRedo(true);
}

bool TMVBaseDataClass::Redo()
{
    return undoOrRedo(false);
}

bool TMVBaseDataClass::undoZap(TZapHolderList &zapped)
{
    fListBusy = true;
    for (const TMVEntryRef &entry : zapped) {
        Add(entry);
        --StoredListInfo.data.lifetimezaps;
        MyYieldProcess();
    }
    fListBusy = false;
    sortAllEntries();
    return true;
}

bool TMVBaseDataClass::redoZap(TZapHolderList &zapped)
{
    fListBusy = true;
    bool anyGone = false;
    for (const TMVEntryRef &entry : zapped) {
        MyYieldProcess();
        const int32_t index = IndexOf(entry.get());
        if (index < 0)
            continue;
        ++StoredListInfo.data.lifetimezaps;
        CurrentList[size_t(index)].reset();
        anyGone = true;
    }
    Pack();
    fListBusy = false;
    sortAllEntries();
    return anyGone;
}

void TMVBaseDataClass::setMarks(const TMVLongintList &indices, bool matched, bool value)
{
    for (int32_t index : indices.Values()) {
        MyYieldProcess();
        if (matched)
            SetEntryMatched(index, value);
        else
            SetEntryDeleted(index, value);
    }
}

bool TMVBaseDataClass::undoOrRedo(bool undoing)
{
    TMyActionList &from = undoing ? UndoList->Actions() : UndoList->RedoActions();
    if (from.IsEmpty())
        return false;
    TUndoActionHolder &action = from.First();
    bool result = false;
    try {
        switch (action.action) {
        case a_zapping:
            if (TZapHolderList *zapped = action.Zapped())
                result = undoing ? undoZap(*zapped) : redoZap(*zapped);
            break;
        case a_joining:
            if (TMVLongintList *indices = action.Indices(); indices && !indices->IsEmpty())
                result = undoing ? UnJoin(indices->Items(0)) : JoinARange(*indices, false, true);
            break;
        case a_matching:
            if (TMVLongintList *indices = action.Indices()) {
                setMarks(*indices, true, !undoing);
                if (undoing)
                    sortAllEntries();
                result = true;
            }
            break;
        case a_deleting:
            if (TMVLongintList *indices = action.Indices()) {
                setMarks(*indices, false, !undoing);
                result = true;
            } else if (action.Index() >= 0) {
                SetEntryDeleted(action.Index(), !undoing);
                result = true;
            }
            break;
        case a_sorting:
            if (TWorkBaseSortInfo *info = action.SortInfo()) {
                if (undoing) {
                    const TSortSettings current = SortSettings;
                    SortSettings = info->data.oldsettings;
                    DoASort(-1, info->data.start, info->data.finish, false);
                    SortSettings = current;
                } else {
                    DoASort(-1, info->data.start, info->data.finish, false);
                }
                result = true;
            }
            break;
        case a_editing:
            break;
        }
    } catch (const Exception &) {
        // A recorded index that the list no longer holds: the action fails
        // and still moves, as every undone or redone action does.
        fListBusy = false;
        result = false;
    }
    std::unique_ptr<TUndoActionHolder> moved = from.TakeFirst();
    (undoing ? UndoList->RedoActions() : UndoList->Actions()).InsertFront(std::move(moved));
    return result;
}

// ---------------------------------------------------------------------------
// Saved lists: the sort settings, the stored-list information and the
// private data of an entry

namespace {

// The marker of the private-data block; a smaller value there is the
// oldest form, one UTF-16 unit of category text.
constexpr uint16_t PrivateMarker = 254;
constexpr int32_t LeastPrivateVersion = 4;
constexpr int PrivateDetailsSize = 28;
// The part of the details that version-2 private data stores: the version
// and the four mark bytes.
constexpr int PrivateDetailsV2Size = 8;
// The code page of the stored file names.
constexpr uint32_t StoredNamesCodePage = 1252;

void writeDetails(TBinaryWriter &w, const TPrivateDetailsRec3 &d)
{
    w.i32(d.version);
    w.u8(d.joined_elsewhere);
    w.u8(d.matched);
    w.u8(d.deleted);
    w.u8(d.marcacao);
    w.i32(d.to_v3_category_colour);
    w.i32(d.spare_n_annotations);
    w.raw(d.spare.data(), qint64(d.spare.size()));
}

// Reads the first `bytes` bytes of the details (8 or 28).
bool readDetails(TBinaryReader &r, TPrivateDetailsRec3 &d, int bytes)
{
    if (!r.need(bytes))
        return false;
    d.version = r.i32();
    d.joined_elsewhere = r.u8();
    d.matched = r.u8();
    d.deleted = r.u8();
    d.marcacao = r.u8();
    if (bytes > PrivateDetailsV2Size) {
        d.to_v3_category_colour = r.i32();
        d.spare_n_annotations = r.i32();
        for (uint8_t &b : d.spare)
            b = r.u8();
    }
    return r.ok();
}

bool writeStoredName(TBinaryWriter &w, const QString &name)
{
    return WriteShortString(w, WideCharToMultiByte(StoredNamesCodePage, 0, name));
}

bool readStoredName(TBinaryReader &r, QString &name)
{
    QByteArray bytes;
    if (!ReadShortString(r, bytes))
        return false;
    name = MultiByteToWideChar(StoredNamesCodePage, 0, bytes);
    return true;
}

void writeInfoRaw(TBinaryWriter &w, const TStoredListInfo &d)
{
    w.i32(d.version_number);
    w.i32(d.spare_number_stoplisted);
    w.u8(d.can_save_deleted);
    w.u8(d.has_affixes);
    w.u8(d.spareB2);
    w.u8(d.spareB3);
    w.i32(d.entries);
    w.i32(d.lifetimezaps);
}

}  // namespace

bool TSortSettings::SaveToStream(QIODevice &Stream) const
{
    TBinaryWriter w(Stream);
    for (int32_t index : ThreeWaysortItemIndexes)
        w.i32(index);
    w.i32(VersionNumber);
    w.u8(sparebytes);
    w.u8(knows_whether_alph_ascending);
    w.u8(main_sort_is_alphabetical);
    w.u8(sort_is_alph_ascending);
    w.zeros(4 + 24);
    for (const TSortFurtherDetails &f : FurtherDetails) {
        w.u8(f.wanted);
        w.u8(f.case_sensitive);
        w.u8(f.alloW_case_sensitive_choice);
        w.u8(f.spare2);
        w.i32(f.spare);
    }
    w.zeros(24);
    w.raw(ascending_orders.data(), 3);
    w.u8(SortLevelsAvailable);
    w.raw(SortIsPrivate.data(), 3);
    w.u8(0);
    return w.ok();
}

bool TSortSettings::ReadFromStream(QIODevice &Stream)
{
    TBinaryReader r(Stream);
    if (!r.need(StoredSize))
        return false;
    TSortSettings read = *this;
    for (int32_t &index : read.ThreeWaysortItemIndexes)
        index = r.i32();
    read.VersionNumber = r.i32();
    read.sparebytes = r.u8();
    read.knows_whether_alph_ascending = r.u8();
    read.main_sort_is_alphabetical = r.u8();
    read.sort_is_alph_ascending = r.u8();
    r.skip(4 + 24);
    for (TSortFurtherDetails &f : read.FurtherDetails) {
        f.wanted = r.u8();
        f.case_sensitive = r.u8();
        f.alloW_case_sensitive_choice = r.u8();
        f.spare2 = r.u8();
        f.spare = r.i32();
    }
    r.skip(24);
    for (uint8_t &b : read.ascending_orders)
        b = r.u8();
    read.SortLevelsAvailable = std::min<uint8_t>(r.u8(), 2);
    for (uint8_t &b : read.SortIsPrivate)
        b = r.u8();
    r.u8();
    if (!r.ok())
        return false;
    *this = read;
    return true;
}

bool TStoredListInfoHolder::SaveToStream(QIODevice &Stream)
{
    SavedPosition = Stream.pos();
    data.can_save_deleted = 1;
    TBinaryWriter w(Stream);
    writeInfoRaw(w, data);
    return w.ok() && writeStoredName(w, data.info_derives_from_filename) && writeStoredName(w, data.matchlist_filename)
           && writeStoredName(w, data.stoplist_filename);
}

bool TStoredListInfoHolder::ReadFromStream(QIODevice &Stream)
{
    Clear();
    TBinaryReader r(Stream);
    if (!r.need(RawSize))
        return false;
    data.version_number = r.i32();
    data.spare_number_stoplisted = r.i32();
    data.can_save_deleted = r.u8();
    data.has_affixes = r.u8();
    data.spareB2 = r.u8();
    data.spareB3 = r.u8();
    data.entries = r.i32();
    data.lifetimezaps = r.i32();
    return r.ok() && readStoredName(r, data.info_derives_from_filename) && readStoredName(r, data.matchlist_filename)
           && readStoredName(r, data.stoplist_filename);
}

bool TStoredListInfoHolder::ResaveEntries(QIODevice &Stream)
{
    const qint64 here = Stream.pos();
    if (!Stream.seek(SavedPosition))
        return false;
    TBinaryWriter w(Stream);
    writeInfoRaw(w, data);
    return Stream.seek(here) && w.ok();
}

bool TPrivateObj::SaveToStream(QIODevice &Stream, const TStoredListInfo &aData)
{
    fdetails.version = std::max(fdetails.version, LeastPrivateVersion);
    const bool fontsWritten = ExtraFontList.XSaveToStream(Stream, aData.version_number);
    TBinaryWriter w(Stream);
    if (aData.can_save_deleted == 1)
        w.u8(fdetails.deleted);
    w.u16(PrivateMarker);
    w.i32(fdetails.version);
    if (!fontsWritten || !w.ok())
        return false;
    writeDetails(w, fdetails);
    return w.ok() && annotations.SaveToStream(w);
}

bool TPrivateObj::ReadFromStream(TMVBaseDataClass &Papai, QIODevice &Stream, const TStoredListInfo &aData)
{
    fdetails = TPrivateDetailsRec3();
    if (!ExtraFontList.XReadFromStream(Stream, aData.version_number))
        return false;
    TBinaryReader r(Stream);
    const uint8_t deleted = aData.can_save_deleted == 1 ? r.u8() : 0;
    const uint16_t marker = r.u16();
    if (!r.ok())
        return false;
    int32_t version = 0;
    if (marker == PrivateMarker) {
        version = r.i32();
        if (!r.ok() || version < 0)
            return false;
        fdetails.version = version;
        if (version <= 1)
            fdetails.joined_elsewhere = r.u8();
        else if (!readDetails(r, fdetails, version == 2 ? PrivateDetailsV2Size : PrivateDetailsSize))
            return false;
        if (fdetails.marcacao != 0)
            ++Papai.MarcacoesExistentes;
    }
    fdetails.deleted = deleted;
    const int32_t lastColumn = Papai.GridHeadings().Count() - 1;
    if (marker < PrivateMarker) {
        annotations.Add(lastColumn, fdetails.to_v3_category_colour, QString(QChar(marker)));
        fdetails.matched = r.u8();
        return r.ok();
    }
    if (version >= LeastPrivateVersion)
        return annotations.ReadFromStream(r);
    QString text;
    if (!ReadAString(r, text))
        return false;
    annotations.Add(lastColumn, fdetails.to_v3_category_colour, text);
    if (version < 2)
        fdetails.matched = r.u8();
    return r.ok();
}

bool TMVBaseListObject::SavePrivateToStream(TMVBaseDataClass &, QIODevice &Stream, const TStoredListInfo &aData)
{
    return privateobj && privateobj->SaveToStream(Stream, aData);
}

bool TMVBaseListObject::ReadPrivateFromStream(TMVBaseDataClass &Papai, QIODevice &Stream, const TStoredListInfo &aData)
{
    EnsurePrivateObjExists();
    return privateobj->ReadFromStream(Papai, Stream, aData);
}

// ---------------------------------------------------------------------------
// Saved lists: the head of the list block

namespace {

constexpr int32_t EndOfHeaderMarker = 6789;
constexpr int32_t LeastSavedListVersion = 21;
// Lists of this version or lower carry no end-of-header marker.
constexpr int32_t LastVersionWithoutMarker = 9;

}  // namespace

bool TMVBaseDataClass::SaveToStream(QIODevice &Stream)
{
    try {
        if (!fParseFormulaHandler->SaveToStream(Stream) || !fGridHeadings->SaveToStream(Stream))
            return false;
        StoredListInfo.data.can_save_deleted = 1;
        StoredListInfo.data.entries = fCount;
        StoredListInfo.data.version_number = std::max(StoredListInfo.data.version_number, LeastSavedListVersion);
        if (!StoredListInfo.SaveToStream(Stream))
            return false;
        TBinaryWriter w(Stream);
        w.i32(EndOfHeaderMarker);
        return w.ok();
    } catch (const std::exception &) {
        return false;
    }
}

bool TMVBaseDataClass::ReadFromStream(QIODevice &Stream)
{
    try {
        Clear();
        UndoList = std::make_unique<TUndoList>(fEntriesClass);
        if (!fParseFormulaHandler->ReadFromStream(Stream) || !fGridHeadings->ReadFromStream(Stream))
            return false;
        StoredListInfo = TStoredListInfoHolder();
        if (!StoredListInfo.ReadFromStream(Stream))
            return false;
        if (StoredListInfo.data.version_number <= LastVersionWithoutMarker)
            return true;
        TBinaryReader r(Stream);
        const int32_t marker = r.i32();
        return r.ok() && marker == EndOfHeaderMarker;
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// Annotations of the set columns

TStringColumnAndColourRec TMVBaseDataClass::GetACategoryAndColour(int32_t index, int32_t col) const
{
    return GetEntry(index)->GetCategory(col);
}

int32_t TMVBaseDataClass::GetACategoryColour(int32_t index, int32_t col) const
{
    return GetACategoryAndColour(index, col).colour;
}

QString TMVBaseDataClass::GetACategoryString(int32_t index, int32_t col) const
{
    return GetACategoryAndColour(index, col).text;
}

void TMVBaseDataClass::SetACategoryAndColour(int32_t index, const TStringColumnAndColourRec &Value)
{
    GetEntry(index)->SetCategory(Value);
    SetModified(true);
}

void TMVBaseDataClass::SetACategoryString(int32_t index, int32_t col, const QString &Value)
{
    GetEntry(index)->SetCategoryString(Value, col);
    SetModified(true);
}

void TMVBaseDataClass::SetACategoryColour(int32_t index, int32_t col, int32_t background_colour)
{
    GetEntry(index)->SetCategoryColour(background_colour, col);
    SetModified(true);
}

void TMVBaseDataClass::ClearACategory(int32_t index, int32_t col)
{
    // Any colour counts, system colours (negative numbers) too.
    const TStringColumnAndColourRec annotation = GetACategoryAndColour(index, col);
    if (annotation.colour != 0 || !annotation.text.isEmpty())
        SetACategoryAndColour(index, {col, 0, QString()});
}

void TMVBaseDataClass::ClearCategories(int32_t col)
{
    for (int32_t i = 0; i < fCount; ++i) {
        ClearACategory(i, col);
        MyYieldProcess();
    }
}

// ---------------------------------------------------------------------------
// Colour categories

int32_t TMVBaseDataClass::ColourCategorise(TColourCategoryRecArrayArray &condits)
{
    for (TColourCategoryRecArray &category : condits) {
        category[0].found = 0;
        category[0].found_percent = 0;
    }
    const int32_t setColumn = fList_type <= MaxListType ? PredefinedSetColumnNumber[fList_type] : -1;
    for (int32_t row = 0; row < fCount; ++row) {
        MyYieldProcess();
        if (panic_mode)
            return 0;
        const int32_t b = ConvertedForFrequency(row, BaseGridKind);
        TMVBaseListObject *entry = GetEntry(b);
        entry->ClearCategoryColour(0);
        if (condits.empty())
            continue;
        for (TColourCategoryRecArray &category : condits) {
            for (TColourCategoryRec &condition : category) {
                if (condition.how == 0)
                    continue;
                if (condition.data_numerical) {
                    condition.n_actual = entry->GetAValueAsSingle(b, condition.data_column);
                    continue;
                }
                QString text = entry->GetAWordAsString(b, condition.data_column, fOperatingInUnicode);
                if ((condition.seek_low_flags & MySearchExactCase) == 0)
                    text = WinUpperCased(text, fLCID);
                if (condition.how >= 2 && condition.how <= 4)
                    text = NeighbourWindow(text, condition.how, condition.neighbour_word, condition.neighbour_flags,
                                           condition.word_span, entry->ThisListsConcordanceMidpoint());
                condition.s_actual = text;
            }
        }
        TConditionsMetRecArray met;
        for (size_t j = 0; j < condits.size(); ++j) {
            if (ColourConditionsMet(condits[j], fLCID)) {
                met.append({int32_t(j), condits[j][0].colour});
                ++condits[j][0].found;
            }
        }
        if (!met.isEmpty() && setColumn >= 0)
            SetACategoryColour(b, setColumn, MixConditionColours(met));
    }
    int32_t hits = 0;
    for (TColourCategoryRecArray &category : condits) {
        hits += category[0].found;
        category[0].found_percent = fCount > 0 ? float(double(category[0].found) * 100.0 / fCount) : 0.0f;
    }
    return hits;
}

// ---------------------------------------------------------------------------
// Grid cells and column totals

namespace {

constexpr int ColumnTotalValues = 17;
constexpr int MostDivisions = 12;
// The first of the division shares among the column-total values.
constexpr int FirstDivisionValue = 5;

}  // namespace

grid_head_type32 TMVBaseDataClass::OneGridHeading(int32_t index) const
{
    grid_head_type32 heading = fGridHeadings->GetHeadingRec(index);
    TColor text = heading.TextColour;
    TColor background = heading.BackgroundColour;
    ForceColoursToDiffer(text, background);
    heading.TextColour = text;
    heading.BackgroundColour = background;
    return heading;
}

int32_t TMVBaseDataClass::Original_Column(int32_t ACol) const
{
    return fGridHeadings->GetHeadingRec(ACol).OriginalColumn;
}

void TMVBaseDataClass::TopRowDataRec(int32_t, drawgrid_data_rec &d) const
{
    d.TopLeft = 1;
    d.DataType = TextCellDataType;
    d.Text = d.heading.Caption;
}

void TMVBaseDataClass::LeftmostColumnDataRec(int32_t ARow, drawgrid_data_rec &d) const
{
    d.TopLeft = 1;
    d.heading.Alignment = 0;
    d.heading.DecimalPlaces = 0;
    d.DataType = IntegerCellDataType;
    d.Value = float(ARow);
}

void TMVBaseDataClass::SetDDT_Type(drawgrid_data_rec &d)
{
    if (d.heading.IsNumeric)
        d.DataType = d.heading.DecimalPlaces > 0 ? RealCellDataType : IntegerCellDataType;
}

void TMVBaseDataClass::SetNumericCell(drawgrid_data_rec &d, float value, TPercentColourPart part,
                                      TPercentRounding rounding)
{
    SetDDT_Type(d);
    d.Value = value;
    if (!d.heading.ShowAsPercentages || !GetShouldColourPercentages())
        return;
    const int32_t percent = rounding == TPercentRounding::HalfToEven ? int32_t(std::nearbyint(d.Value))
                                                                     : int32_t(std::lround(d.Value));
    int32_t &colour = part == TPercentColourPart::Text ? d.heading.TextColour : d.heading.BackgroundColour;
    colour = GetAPercentageColour(percent);
}

uint8_t TMVBaseDataClass::ColumnSortMark(int32_t n) const
{
    if (fListBusy || n < 0 || n >= fGridHeadings->Count())
        return 0;
    return fGridHeadings->GetHeadingRec(n).SortMark;
}

uint8_t TMVBaseDataClass::EntryStatusFlags(int32_t n) const
{
    const TMVBaseListObject *entry = checkedEntry(n, "trying to get Special Features index %d (Count = %d)");
    if (!entry || !entry->privateobj)
        return 0;
    const TPrivateObj &p = *entry->privateobj;
    uint8_t flags = 0;
    for (int i = 0; i < p.annotations.Count(); ++i)
        if (p.annotations.Items(i).colour != 0)
            flags |= 128;
    if (p.JoinedElsewhere())
        flags |= 2;
    if (!p.ExtraFontList.IsEmpty())
        flags |= 16;
    if (!p.joinlist.isEmpty())
        flags |= 1;
    if (p.Matched())
        flags |= 8;
    if (p.Marcacao() == 1)
        flags |= 64;
    else if (p.Marcacao() != 0)
        flags |= 32;
    if (p.Deleted())
        flags |= 4;
    return flags;
}

drawgrid_data_rec TMVBaseDataClass::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool)
{
    drawgrid_data_rec d;
    d.heading = OneGridHeading(ACol);
    d.Column = d.heading.OriginalColumn;
    d.Row = ARow;
    const int32_t totalRows = std::max(ColumnTotalRows, 0);
    if (ARow == 0 && d.Column == 0) {
        d.TopLeft = 1;
        d.heading.Alignment = 0;
        d.DataType = TextCellDataType;
        d.Text = QString(_MVN);
    } else if (ARow == 0) {
        TopRowDataRec(ACol, d);
    } else if (d.Column == 0) {
        LeftmostColumnDataRec(ARow, d);
        d.Value = float(ARow - totalRows);
        if (fColumnTotalsComputed && ARow > 0 && ARow <= totalRows && ARow <= ColumnTotalValues) {
            d.DataType = TextCellDataType;
            const QString label(TBaseDescriptivesStrings[size_t(ARow - 1)]);
            d.Text = ARow - 1 >= FirstDivisionValue ? Format(label, {ARow - FirstDivisionValue, totalRows - FirstDivisionValue})
                                                    : label;
        }
    }
    d.MainColumn = MainWordColumn() == d.Column ? 1 : 0;

    const int32_t position = ARow - 1;
    const int32_t entryPosition = position - totalRows;
    if (position >= 0 && position < totalRows) {
        // A total row.
        d.InRange = 1;
        if (ShowColumnTotals && d.heading.IsNumeric && d.Column != 0 && position < ColumnTotalValues) {
            d.heading.VisibilityThreshold = -99999.0f;
            d.Value = d.heading.ColumnTotals[size_t(position)];
            d.heading.DecimalPlaces = position <= 2 ? 0 : std::max<uint8_t>(d.heading.DecimalPlaces, 1);
            SetDDT_Type(d);
        }
    } else if (position >= 0) {
        d.InRange = entryPosition < OverallCount() + fCount ? 1 : 0;
        if (d.InRange && entryPosition < fCount) {
            const int32_t e = ConvertedForFrequency(entryPosition, aGridKind);
            const uint8_t flags = EntryStatusFlags(e);
            if ((flags & 128) && fColumnSetnums.IndexOf(d.Column) >= 0) {
                d.heading.BackgroundColour = GetACategoryColour(e, d.Column);
                d.heading.HasBackground = d.heading.BackgroundColour != 0 ? 1 : 0;
            }
            d.Deleted = (flags & 4) ? 1 : 0;
            d.Marking = (flags & 64) ? 1 : (flags & 32) ? 2 : 0;
            d.Matched = (flags & 8) ? 1 : 0;
            d.HasJoined = (flags & 1) ? 1 : 0;
            d.JoinedElsewhere = (flags & 2) ? 1 : 0;
            if (flags & 16)
                d.ExtraFont = &GetEntry(e)->privateobj->ExtraFontList;
        }
    }
    ARow = entryPosition;
    return d;
}

QString TMVBaseDataClass::EntryDetailsAsString(int32_t index)
{
    const TLocaleFormatSettings settings = FormatSettingsFromLocale(QLocale());
    QString line;
    for (int32_t column = 1; column < fGridHeadings->Count(); ++column) {
        const grid_head_type32 heading = fGridHeadings->GetHeadingRec(column);
        if (!heading.Visible || heading.ScreenWidth < 3)
            continue;
        int32_t row = index + 1 + std::max(ColumnTotalRows, 0);
        const drawgrid_data_rec d = DrawgridDataRec(column, row, BaseGridKind, true);
        QString cell;
        switch (d.DataType) {
        case TextCellDataType: cell = d.Prefix + d.Text + d.Suffix; break;
        case IntegerCellDataType:
        case RealCellDataType:
            cell = FormatFloat(QStringLiteral("###0,.") + QString(d.heading.DecimalPlaces, QLatin1Char('0')), d.Value,
                               settings);
            break;
        case DateCellDataType:
            cell = d.JulianDate == 0 ? QStringLiteral("??") : JulianToStringRemovingConst(d.JulianDate);
            break;
        default: break;
        }
        AddWithTab(line, heading.Caption + QStringLiteral(": ") + cell);
    }
    return line;
}

void TMVBaseDataClass::ComputeColumnTotals(int32_t divisions)
{
    fColumnTotalsComputed = divisions > 0;
    if (divisions <= 0)
        return;
    divisions = std::min(divisions, MostDivisions);
    ShowColumnTotals = true;

    struct TColumnSums {
        double total = 0;
        double mean = 0;
        double squaredDeviations = 0;
        double maximum = -std::numeric_limits<double>::infinity();
        double minimum = std::numeric_limits<double>::infinity();
        std::array<double, MostDivisions> divisionSums{};
    };
    const int32_t headings = fGridHeadings->Count();
    std::vector<TColumnSums> sums(size_t(std::max(headings, 0)));
    std::vector<bool> numeric(sums.size(), false);
    for (int32_t c = 0; c < headings; ++c) {
        fGridHeadings->SetColumnTotalRec(c, {});
        numeric[size_t(c)] = fGridHeadings->GetHeadingRec(c).IsNumeric != 0;
    }
    const double divisionSize = double(fCount) / divisions;
    for (int32_t i = 0; i < fCount; ++i) {
        const int division = std::clamp(int(std::trunc(i / divisionSize)), 0, divisions - 1);
        for (int32_t c = 1; c < headings; ++c) {
            if (!numeric[size_t(c)])
                continue;
            TColumnSums &s = sums[size_t(c)];
            const double v = NumericalData(c, i);
            s.minimum = std::min(s.minimum, v);
            if (!(v <= s.maximum))
                s.maximum = v;
            s.divisionSums[size_t(division)] += v;
            s.total += v;
            s.squaredDeviations += (v - s.mean) * (v - s.mean) * i / (i + 1.0);
            s.mean = (i * s.mean + v) / (i + 1.0);
        }
        MyYieldProcess();
    }
    for (int32_t c = 1; c < headings; ++c) {
        std::array<float, ColumnTotalValues> record{};
        if (numeric[size_t(c)] && fCount > 0) {
            const TColumnSums &s = sums[size_t(c)];
            const double deviation = fCount < 2 ? 0.0 : std::sqrt(s.squaredDeviations / (fCount - 1));
            record[0] = float(s.total);
            record[1] = float(s.maximum);
            record[2] = float(s.minimum);
            record[3] = float(s.mean);
            record[4] = float(deviation);
            for (int k = 0; k < divisions; ++k)
                record[size_t(FirstDivisionValue + k)] = s.total > 0 ? float(s.divisionSums[size_t(k)] * 100.0 / s.total) : 0.0f;
        }
        fGridHeadings->SetColumnTotalRec(c, record);
    }
}

// ---------------------------------------------------------------------------
// TDataBusyGuard

TDataBusyGuard::TDataBusyGuard(TStart start)
{
    if (start == MarkNow)
        Global_Busy_Dont_Show_Data = true;
}

void TDataBusyGuard::Clear()
{
    if (cleared_)
        return;
    cleared_ = true;
    Global_Busy_Dont_Show_Data = false;
}
