#pragma once
// The results-list data model: list entries with their marks, annotations
// and joined entries (TMVBaseListObject, TPrivateObj), the list base that
// every results list derives from (TMVBaseDataClass) with its entry array,
// three-level sort, finds and comparisons, marking, joining and zapping, and
// the undo list.
//
// Ownership. An entry is held through a shared reference by everything that
// needs it to stay alive: the list's entry array, the join list of the entry
// it was joined into, and a zapping action that can put it back. An entry is
// freed when the last of these lets it go, so a join list never refers to a
// freed entry and freeing the undo list never frees an entry a list still
// holds. A join that would make an entry reachable from its own join list is
// refused, so join lists never form a cycle.
//
// Stored words. An entry of a list working in Unicode stores its words as
// UTF-16 text, one of a list working in ANSI as 8-bit text in the list's code
// page; TStoredWord holds either kind, and its mode replaces the allocation
// and release routines of the two kinds.
//
// Index errors on the list raise EListError with a message naming the index
// and the count ("trying to get data index 7 (Count = 3)").
//
// Units. The members declared here are defined in several units of core/,
// one per job; each section and each group of TMVBaseDataClass's members
// below names its unit, and a member defined elsewhere than its group names
// its own. Each unit opens with the members it defines.

#include "core/Parser.h"
#include "core/colour_categorising.h"
#include "core/headingsU.h"
#include "core/huge_page_blocks.h"
#include "outside/extra_font_list.h"
#include "outside/mdef.h"
#include "outside/useful_classes.h"

#include <QIODevice>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstddef>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class TBinaryReader;
class TBinaryWriter;
class TMVBaseDataClass;
class TMVBaseListObject;
class TUndoList;
struct TStoredListInfo;

using TMVEntryRef = std::shared_ptr<TMVBaseListObject>;

// The largest capacity of a list's entry array.
constexpr int32_t MaxListCapacity = 134217727;

// ---------------------------------------------------------------------------
// Stored words (work_MV_stored_word.cpp)

class TStoredWord {
public:
    TStoredWord() = default;
    // Each word is made in place, with no empty word made first: a saved
    // list of a million entries makes three million.
    static TStoredWord Wide(const QString &text) { return TStoredWord(std::in_place_index<WideKind>, text); }
    static TStoredWord Wide(QString &&text) { return TStoredWord(std::in_place_index<WideKind>, std::move(text)); }
    static TStoredWord Ansi(const QByteArray &text) { return TStoredWord(std::in_place_index<AnsiKind>, text); }

    bool IsNull() const { return text_.index() == NullKind; }
    bool IsUnicode() const { return text_.index() == WideKind; }
    bool IsEmpty() const { return IsUnicode() ? WideText().isEmpty() : AnsiText().isEmpty(); }
    // Code units (UTF-16) or bytes (ANSI).
    qsizetype Length() const { return IsUnicode() ? WideText().size() : AnsiText().size(); }
    // The text of the word's own kind; a word of another kind answers an
    // empty text.
    const QString &WideText() const
    {
        const QString *text = std::get_if<WideKind>(&text_);
        return text ? *text : NoWideText;
    }
    const QByteArray &AnsiText() const
    {
        const QByteArray *text = std::get_if<AnsiKind>(&text_);
        return text ? *text : NoAnsiText;
    }
    // The text as UTF-16: ANSI text converted from codePage.
    QString ToWideString(uint32_t codePage) const;
    // Reverses the code units or bytes in place.
    void Reverse();
    // Makes the word wide (or ANSI) text, reusing the text it holds when it
    // is already of that kind.
    void SetWide(QString &&text);
    void SetAnsi(QByteArray &&text);

private:
    // A word holds one text only: every entry keeps three words (word,
    // prefix, suffix), so a second, always empty text would cost each
    // entry of a million-word list three empty strings.
    enum : size_t { NullKind = 0, WideKind = 1, AnsiKind = 2 };
    // What a word of another kind answers; made before any code runs, so
    // reaching them needs no test of whether they are made yet.
    static const QString NoWideText;
    static const QByteArray NoAnsiText;
    template <size_t Kind, class Text>
    TStoredWord(std::in_place_index_t<Kind> kind, Text &&text) : text_(kind, std::forward<Text>(text))
    {
    }
    std::variant<std::monostate, QString, QByteArray> text_;
};

// A stored word as saved lists hold it: a length-prefixed text, in UTF-16
// when the word is wide (or null in a Unicode list), else its bytes.
bool WriteStoredWord(TBinaryWriter &w, const TStoredWord &word, bool use_Unicode);
// A word read whole, in the list's mode; an empty stored word is an empty
// text, never a null one.
bool ReadStoredWord(TBinaryReader &r, bool use_Unicode, TStoredWord &word);

// ---------------------------------------------------------------------------
// Private data of an entry (its stream form in work_MV_saved_list.cpp)

// The marks of a row; 28 bytes in saved lists.
struct TPrivateDetailsRec3 {
    int32_t version = 0;
    uint8_t joined_elsewhere = 0;
    uint8_t matched = 0;
    uint8_t deleted = 0;
    uint8_t marcacao = 0;  // 0 none, 1 and 2 the two user markings
    int32_t to_v3_category_colour = 0;
    int32_t spare_n_annotations = 0;
    std::array<uint8_t, 12> spare{};
};

// Per-column annotation texts and colours; at most one per column.
class TPrivateSetCols : public TStringColumnAndColourList {};

// The entries joined to an entry, in the order they were joined.
using TJoinlist = QList<TMVEntryRef>;

class TPrivateObj {
public:
    TPrivateObj() = default;
    TPrivateObj(const TPrivateObj &) = delete;
    TPrivateObj &operator=(const TPrivateObj &) = delete;

    bool Deleted() const { return fdetails.deleted != 0; }
    void SetDeleted(bool value) { fdetails.deleted = value ? 1 : 0; }
    bool JoinedElsewhere() const { return fdetails.joined_elsewhere != 0; }
    void SetJoinedElsewhere(bool value) { fdetails.joined_elsewhere = value ? 1 : 0; }
    uint8_t Marcacao() const { return fdetails.marcacao; }
    void SetMarcacao(uint8_t value) { fdetails.marcacao = value; }
    bool Matched() const { return fdetails.matched != 0; }
    void SetMatched(bool value) { fdetails.matched = value ? 1 : 0; }
    const TPrivateDetailsRec3 &Details() const { return fdetails; }

    // The index of the first annotation of column n, -1 when none.
    int FindAnnotationNumOfColumnN(int32_t n) const { return annotations.IndexOfColumn(n); }

    // The private-data block of a saved entry: the extra-font block, the
    // deleted byte (when aData.can_save_deleted is 1), the uint16 marker
    // 254, the int32 version (at least 4), the 28 detail bytes and the
    // annotation list. True only when all of it was written.
    bool SaveToStream(QIODevice &Stream, const TStoredListInfo &aData);
    // Reads any form a list has ever written (the marker and version pick
    // it). Papai is the owning list: its heading count places the single
    // annotation of the oldest forms and its marking count grows for a
    // marked entry. False when any part is missing or broken.
    bool ReadFromStream(TMVBaseDataClass &Papai, QIODevice &Stream, const TStoredListInfo &aData);

    TPrivateDetailsRec3 fdetails{};
    TPrivateSetCols annotations;
    TExtraFontList ExtraFontList;
    TJoinlist joinlist;
};

// ---------------------------------------------------------------------------
// List entries (work_MV_list_entry.cpp) and the room they are made in
// (work_MV_entry_arena.cpp)

// The class of a list's entries: makes a new entry for a list in its mode.
using TMVBaseListObjectClass = TMVEntryRef (*)(TMVBaseDataClass *AParent, bool using_Unicode);

class TMVBaseListObject {
public:
    // Stores the list (not owned) and takes its string mode; no private
    // object yet. Use CreateEntry, which also runs the descendant's own
    // ChangeUnicode.
    TMVBaseListObject(TMVBaseDataClass *AParent, bool using_Unicode);
    virtual ~TMVBaseListObject();
    TMVBaseListObject(const TMVBaseListObject &) = delete;
    TMVBaseListObject &operator=(const TMVBaseListObject &) = delete;

    // The operations through which lists, the grid, sorting, saving and the
    // colour categories reach an entry's data; the base gives neutral
    // answers.
    virtual void ClearData();
    virtual void ChangeUnicode(bool Value);
    virtual void ConvertToUnicode(uint32_t cp);
    virtual bool Duplicates(TMVBaseListObject *Another, bool using_Unicode);
    virtual int32_t FrequencyNum();
    virtual float GetAValueAsSingle(int32_t RowNum, int32_t ColNum);
    virtual int32_t GetFreq();
    virtual int32_t GetNTexts();
    // The list's value of the cell, formatted "###0." + its decimal places.
    virtual QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode);
    virtual void SetAWordAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode);
    virtual QString GetAPrefixAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode);
    virtual void SetAPrefixAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode);
    virtual QString GetASuffixAsWideString(int32_t RowNum, int32_t ColNum, bool use_Unicode);
    virtual void SetASuffixAsString(int32_t RowNum, int32_t ColNum, const QString &Value, bool use_Unicode);
    virtual bool ReadFromStream(QIODevice &Stream, bool use_Unicode);
    // The same record read through a reader that may hold its own cursor
    // over the stream; this level hands the device, brought up to date, to
    // ReadFromStream.
    virtual bool ReadFromReader(TBinaryReader &r, bool use_Unicode);
    virtual bool SaveToStream(QIODevice &Stream, bool use_Unicode);
    virtual int32_t ThisListsConcordanceMidpoint();
    // "f" in the entry's mode.
    virtual TStoredWord ThisListsMainWord();
    virtual int32_t ThisListsMainWordColumn();
    virtual int32_t WordFrequency();
    virtual int32_t MyWordLength(bool use_Unicode);
    virtual int32_t WordLength(bool use_Unicode);

    void EnsurePrivateObjExists();
    bool PrivateObjExists() const { return privateobj != nullptr; }
    void SetParentAs(TMVBaseDataClass *Value) { Parent = Value; }
    // Appends to the join list; the private object must exist.
    void AddPrivateJoinInstance(const TMVEntryRef &AJoinInstance);
    // Joins Another and everything joined to it into this entry; Another is
    // marked joined elsewhere and keeps no joins of its own.
    void JoinFrom(const TMVEntryRef &Another);

    // The annotation of column col; zero-filled when there is none.
    TStringColumnAndColourRec GetCategory(int32_t col) const;
    void SetCategory(const TStringColumnAndColourRec &Value);
    // An empty Value changes nothing.
    void SetCategoryString(const QString &Value, int32_t col);
    void SetCategoryColour(int32_t background_colour, int32_t col);
    // Nothing at this level; the colour categories call it before they
    // recolour a row.
    virtual void ClearCategoryColour(int32_t n) {}

    // (work_MV_saved_list.cpp) The entry's private data in a saved list
    // (TPrivateObj's stream form); the private object must exist.
    bool SavePrivateToStream(TMVBaseDataClass &Papai, QIODevice &Stream, const TStoredListInfo &aData);
    // Creates the private object when there is none.
    bool ReadPrivateFromStream(TMVBaseDataClass &Papai, QIODevice &Stream, const TStoredListInfo &aData);

    // Marks as seen by readers: an entry without a private object is
    // unmarked and has no joins.
    bool Deleted() const { return privateobj && privateobj->Deleted(); }
    bool JoinedElsewhere() const { return privateobj && privateobj->JoinedElsewhere(); }
    bool Matched() const { return privateobj && privateobj->Matched(); }
    uint8_t Marcacao() const { return privateobj ? privateobj->Marcacao() : 0; }
    int JoinedCount() const { return privateobj ? int(privateobj->joinlist.size()) : 0; }

    // A stored word as UTF-16: empty for a null word, the text itself in
    // Unicode, else converted from aCodepage.
    static QString DataPointerToString(const TStoredWord &p, uint32_t aCodepage, bool using_Unicode);
    // A UTF-16 copy of the ANSI word w in code page cp, composed; w is
    // released (left null).
    TStoredWord BaseConvertedToUnicode(uint32_t cp, TStoredWord &w);
    // A stored word of this entry's kind made from text: the text itself in
    // Unicode, else the text in the list's code page.
    TStoredWord NewStoredWord(const QString &text) const;
    bool StoresUnicode() const { return fUnicodeStrings; }

    TMVBaseDataClass *Parent = nullptr;
    std::unique_ptr<TPrivateObj> privateobj;

protected:
    bool fUnicodeStrings = true;
};

// Room for the entries of a list read from a stream or computed, taken in
// order from large blocks, each twice the size of the one before up to a
// few huge pages. A list of a million entries would otherwise make (and
// later free) a million heap blocks one by one. The blocks go all at once when the
// last entry made in them is freed, wherever that entry then lives (another
// list, a join list, an undo action). Room taken by an entry freed earlier
// is not reused meanwhile.
//
// Entries are made in the arena only on the thread whose TEntryArenaScope
// is open; they may be freed on any thread.
class TEntryArena {
public:
    TEntryArena(const TEntryArena &) = delete;
    TEntryArena &operator=(const TEntryArena &) = delete;

    // The arena of the scope open on this thread, or null.
    static TEntryArena *Current();
    void *Allocate(size_t bytes, size_t alignment)
    {
        // An alignment (an alignof) is a power of two: the bytes up to the
        // next multiple of it are masked off, with no division for every
        // entry.
        const size_t skip = size_t(-reinterpret_cast<uintptr_t>(next_)) & (alignment - 1);
        if (!next_ || skip + bytes > left_)
            return allocateInNewBlock(bytes, alignment);
        std::byte *at = next_ + skip;
        next_ = at + bytes;
        left_ -= skip + bytes;
        ++made_;
        return at;
    }
    // One allocation is done with the arena; the last one, once the scope
    // that opened the arena has closed, frees it. Inside a
    // TEntryReleaseBatch the release is only counted, and handed over with
    // the others when the batch ends or turns to another arena.
    void Release();

private:
    friend class TEntryArenaScope;
    friend class TEntryReleaseBatch;
    void releaseMany(int64_t n);
    void *allocateInNewBlock(size_t bytes, size_t alignment);
    TEntryArena() = default;
    ~TEntryArena();

    // While the scope is open: OpenBias less the allocations released; once
    // it has closed, the allocations still held. The opening thread counts
    // what it makes in made_ and adds it once, at the close, so that making
    // an entry costs no atomic operation.
    static constexpr int64_t OpenBias = int64_t(1) << 62;
    void closeScope();
    std::atomic<int64_t> holders_{OpenBias};
    int64_t made_ = 0;
    std::vector<THugePageBlock> blocks_;
    size_t nextBlockBytes_ = 0;
    std::byte *next_ = nullptr;
    size_t left_ = 0;
};

// While it lives, CreateEntry on this thread makes its entries in a new
// arena; scopes nest, the innermost one wins.
class TEntryArenaScope {
public:
    TEntryArenaScope();
    ~TEntryArenaScope();
    TEntryArenaScope(const TEntryArenaScope &) = delete;
    TEntryArenaScope &operator=(const TEntryArenaScope &) = delete;

private:
    TEntryArena *arena_;
    TEntryArena *outer_;
};

// While it lives, the entries freed on this thread hand their arena's
// releases over in one step a run rather than one atomic step each: a list
// of a million entries is freed with a few. An arena whose releases are
// still counted here is not freed before the batch ends.
class TEntryReleaseBatch {
public:
    TEntryReleaseBatch();
    ~TEntryReleaseBatch();
    TEntryReleaseBatch(const TEntryReleaseBatch &) = delete;
    TEntryReleaseBatch &operator=(const TEntryReleaseBatch &) = delete;

private:
    friend class TEntryArena;
    void add(TEntryArena *arena);
    void handOver();
    TEntryArena *arena_ = nullptr;
    int64_t count_ = 0;
    TEntryReleaseBatch *outer_;
};

// While it lives, the blocks of arenas freed on this thread are kept rather
// than released, and arenas on this thread take their new blocks from them
// first: a list made again just after its old entries went writes into
// pages already faulted in, not into fresh ones. What is still kept goes
// when it closes; reuses nest, the innermost one keeps.
class TEntryRoomReuse {
public:
    TEntryRoomReuse();
    ~TEntryRoomReuse();
    TEntryRoomReuse(const TEntryRoomReuse &) = delete;
    TEntryRoomReuse &operator=(const TEntryRoomReuse &) = delete;

    // The open reuse of this thread, or null.
    static TEntryRoomReuse *Current();
    // A kept block of at least bytes, or an empty one when none is kept.
    THugePageBlock Take(size_t bytes);
    void Keep(THugePageBlock &&block);

private:
    std::vector<THugePageBlock> kept_;
    TEntryRoomReuse *outer_;
};

// The allocator through which an entry and its shared count are made in an
// arena; each allocation holds the arena until it is deallocated.
template <class T>
struct TEntryArenaAllocator {
    using value_type = T;

    explicit TEntryArenaAllocator(TEntryArena *anArena) noexcept : arena(anArena) {}
    template <class U>
    TEntryArenaAllocator(const TEntryArenaAllocator<U> &other) noexcept : arena(other.arena)
    {
    }
    T *allocate(size_t n) { return static_cast<T *>(arena->Allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T *, size_t) noexcept { arena->Release(); }
    template <class U>
    bool operator==(const TEntryArenaAllocator<U> &other) const noexcept
    {
        return arena == other.arena;
    }

    TEntryArena *arena;
};

// A new entry of class T for a list, in the list's string mode; the
// descendant's ChangeUnicode runs once construction is complete. Inside a
// TEntryArenaScope the entry is made in the scope's arena.
template <class T, class... Args>
std::shared_ptr<T> CreateEntry(TMVBaseDataClass *AParent, bool using_Unicode, Args &&...args)
{
    std::shared_ptr<T> entry;
    if (TEntryArena *arena = TEntryArena::Current())
        entry = std::allocate_shared<T>(TEntryArenaAllocator<T>(arena), AParent, using_Unicode,
                                        std::forward<Args>(args)...);
    else
        entry = std::make_shared<T>(AParent, using_Unicode, std::forward<Args>(args)...);
    entry->ChangeUnicode(using_Unicode);
    return entry;
}

// The entry class of T, as a list's EntriesClass.
template <class T>
TMVEntryRef EntryClassOf(TMVBaseDataClass *AParent, bool using_Unicode)
{
    return CreateEntry<T>(AParent, using_Unicode);
}

// What a list's compare routines compare an entry with: the word sought by
// a find, or the pivot of a sort that the list's SetBase filled from an entry.
// A routine reads the fields its column needs; its string compares run in
// sort_mode, which it passes to them (flags of the my_default_sort kind:
// 0, or NORM_IGNORECASE). A find's key takes the list's CompareMode() unless
// the find asks for a case mode of its own; a sort's takes it when the sort
// starts.
struct TCompareKey {
    TStoredWord word;
    TStoredWord prefix;
    TStoredWord suffix;
    int32_t number = 0;
    float value = 0;
    QByteArray ansistring;
    QString widestring;
    QString prefix_string;
    QString suffix_string;
    uint32_t sort_mode = 0;
};

// Where a run of look-ups in ascending order stands in a list sorted
// alphabetically (see TMVBaseDataClass::Find_WordFrom).
struct TFindWalk {
    // The first entry not before the word looked up last.
    int32_t from = 0;
    // An entry that sorts strictly after the entry before it, or -1.
    int32_t edge = -1;
    // What the edge was seen in: it holds only while the list, its entries
    // and the comparison stay as they were.
    const TMVBaseDataClass *list = nullptr;
    uint64_t stamp = 0;
    uint32_t LCID = 0;
    uint32_t sortMode = 0;
};

// The comparison mode of the process's run (its my_default_sort), for
// compares that are given no mode.
uint32_t ProcessCompareMode();

// A string compare routine of a list that takes the comparison mode after
// its other arguments. Called with the mode (a find's or a sort's key's
// sort_mode) it compares in that mode; called without, it compares in the
// process's mode, for code that compares outside any key.
template <class... Args>
struct TModeCompare {
    using Routine = int32_t (*)(Args..., uint32_t mode);
    Routine routine = nullptr;

    TModeCompare() = default;
    TModeCompare(Routine r) : routine(r) {}
    explicit operator bool() const { return routine != nullptr; }
    int32_t operator()(Args... args, uint32_t mode) const { return routine(args..., mode); }
    int32_t operator()(Args... args) const { return routine(args..., ProcessCompareMode()); }
};

// ---------------------------------------------------------------------------
// Sort settings (their stream form in work_MV_saved_list.cpp)

// A compare routine: a method of the list (code and object) that compares
// an entry with the key it is given (the base the list's SetBase put in
// SortBase); negative when the entry sorts before the key, 0 when equal,
// positive after.
struct TMVBaseListSortCompare {
    using Method = int32_t (TMVBaseDataClass::*)(TMVBaseListObject *Item, const TCompareKey &key);
    Method code = nullptr;
    TMVBaseDataClass *data = nullptr;

    explicit operator bool() const { return code != nullptr && data != nullptr; }
    int32_t operator()(TMVBaseListObject *Item, const TCompareKey &key) const { return (data->*code)(Item, key); }
    bool SameRoutine(const TMVBaseListSortCompare &other) const { return code == other.code; }
};

// A compare routine from a method of a descendant list.
template <class L>
TMVBaseListSortCompare SortCompareOf(L *list, int32_t (L::*method)(TMVBaseListObject *, const TCompareKey &))
{
    return {static_cast<TMVBaseListSortCompare::Method>(method), list};
}

struct TSortFurtherDetails {
    uint8_t wanted = 0;
    uint8_t case_sensitive = 0;
    uint8_t alloW_case_sensitive_choice = 0;
    uint8_t spare2 = 0;
    int32_t spare = 0;
};

// The sort of a list on up to three levels; 104 bytes in saved lists, where
// the compare routines take no information.
struct TSortSettings {
    std::array<int32_t, 3> ThreeWaysortItemIndexes{};
    int32_t VersionNumber = 0;
    uint8_t sparebytes = 0;
    uint8_t knows_whether_alph_ascending = 0;
    uint8_t main_sort_is_alphabetical = 0;
    uint8_t sort_is_alph_ascending = 0;
    std::array<TMVBaseListSortCompare, 3> mainsorts{};
    std::array<TSortFurtherDetails, 3> FurtherDetails{};
    std::array<TMVBaseListSortCompare, 3> privatesorts{};
    std::array<uint8_t, 3> ascending_orders{};
    uint8_t SortLevelsAvailable = 0;
    std::array<uint8_t, 3> SortIsPrivate{};

    static constexpr int StoredSize = 104;
    // The 104 stored bytes; the compare routines' 48 bytes are zeros.
    bool SaveToStream(QIODevice &Stream) const;
    // Takes every field but the compare routines, which stay as they were;
    // a level count above 2 reads as 2. False, with nothing changed, when
    // fewer than 104 bytes are left.
    bool ReadFromStream(QIODevice &Stream);
};

// ---------------------------------------------------------------------------
// Stored-list information (work_MV_saved_list.cpp)

struct TStoredListInfo {
    int32_t version_number = 0;
    int32_t spare_number_stoplisted = 0;
    uint8_t can_save_deleted = 0;
    uint8_t has_affixes = 0;
    uint8_t spareB2 = 0;
    uint8_t spareB3 = 0;
    int32_t entries = 0;
    int32_t lifetimezaps = 0;
    QString info_derives_from_filename;
    QString matchlist_filename;
    QString stoplist_filename;
};

// Stored form: the eight numbers and flags above as 20 raw bytes, then the
// three file names as 8-bit short strings in windows-1252 (a character the
// code page lacks is stored as "?").
class TStoredListInfoHolder {
public:
    static constexpr int RawSize = 20;

    TStoredListInfoHolder() = default;
    explicit TStoredListInfoHolder(const TStoredListInfo &d) : data(d) {}
    void Clear()
    {
        data = TStoredListInfo();
        SavedPosition = 0;
    }

    // Records the position in SavedPosition, sets can_save_deleted, writes
    // the 20 bytes and the three names.
    bool SaveToStream(QIODevice &Stream);
    // Clears, then reads; false unless all 20 bytes and the three names came.
    bool ReadFromStream(QIODevice &Stream);
    // Rewrites the 20 bytes at SavedPosition and comes back.
    bool ResaveEntries(QIODevice &Stream);

    int64_t SavedPosition = 0;
    TStoredListInfo data;
};

// ---------------------------------------------------------------------------
// Small holders of the list (work_MV_base.cpp)

struct TWordOrTagFormat {
    bool IsATag = false;
    int32_t ExtraFont = 0;
};

struct TWordsAndTagsRec {
    QStringList wordchunks;
    QList<TWordOrTagFormat> extras;
};

// How a cell's words and tags are displayed: its text chunks and, per chunk,
// whether it is mark-up.
class TWordsAndTagsDisplayer {
public:
    TWordsAndTagsDisplayer() = default;
    explicit TWordsAndTagsDisplayer(const TWordsAndTagsRec &e) : data(e) {}
    void AddAChunk(const QString &chunk, bool IsMarkup)
    {
        data.wordchunks.append(chunk);
        data.extras.append({IsMarkup, 0});
    }
    void Clear()
    {
        data.wordchunks.clear();
        data.extras.clear();
    }

    TWordsAndTagsRec data;
};

// A string list in which each string may carry a list of integers.
class TStringlistWithIntegerList {
public:
    int Count() const { return int(strings_.size()); }
    const QString &Strings(int index) const;
    // The integers of string index; null when it carries none.
    TIntegerList *Objects(int index) const;
    int Add(const QString &text, std::unique_ptr<TIntegerList> numbers = nullptr);
    int IndexOf(const QString &text) const { return int(strings_.indexOf(text)); }
    void Clear();

private:
    void check(int index) const;
    QStringList strings_;
    std::vector<std::unique_ptr<TIntegerList>> objects_;
};

// A cell rectangle of the grid (columns and rows, inclusive).
struct TGridRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

// One word of word-cloud data.
struct TWordFreqAndSourceRec {
    QString word;
    int32_t freq = 0;
    int32_t source = 0;
};

// What JoinedWordData tells of one joined entry.
struct TWord_entry_String_rec {
    int32_t n_files = 0;
    int32_t freq = 0;
    QString wd;
    QString prefix;
    QString suffix;
};

// ---------------------------------------------------------------------------
// Undo (work_MV_undo.cpp)

enum TUndoActions : uint8_t { a_zapping, a_joining, a_matching, a_deleting, a_editing, a_sorting };

// The entries a zap removed, kept so that the zap can be undone.
class TZapHolderList : public QList<TMVEntryRef> {
public:
    // Lets every held entry go, yielding after each.
    void Free(TMVBaseListObjectClass anEntriesClass);
};

struct TWorkBaseSortInfoRec {
    TSortSettings oldsettings;
    TSortSettings newsettings;
    int32_t start = 0;
    int32_t finish = 0;
};

class TWorkBaseSortInfo {
public:
    explicit TWorkBaseSortInfo(const TWorkBaseSortInfoRec &d) : data(d) {}
    TWorkBaseSortInfoRec data;
};

class TUndoActionHolder {
public:
    using Payload = std::variant<std::monostate, int32_t, std::unique_ptr<TMVLongintList>,
                                 std::unique_ptr<TZapHolderList>, std::unique_ptr<TWorkBaseSortInfo>>;

    TUndoActionHolder(TMVBaseListObjectClass entriesClass, TUndoActions anAction, Payload payload);

    // The action's name for the undo and redo menu items.
    QString GetName() const;
    int32_t Index() const;
    TMVLongintList *Indices() const;
    TZapHolderList *Zapped() const;
    TWorkBaseSortInfo *SortInfo() const;

    TMVBaseListObjectClass fEntriesClass = nullptr;
    // The holder owns its payload: every payload but a single index.
    bool must_free_p = false;
    Payload p;
    TUndoActions action = a_editing;
};

// The undo actions, most recent first.
class TMyActionList {
public:
    int Count() const { return int(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    TUndoActionHolder &First() const { return *items_.front(); }
    TUndoActionHolder &Items(int index) const;
    void InsertFront(std::unique_ptr<TUndoActionHolder> holder);
    std::unique_ptr<TUndoActionHolder> TakeFirst();
    void Clear() { items_.clear(); }

    TMVBaseListObjectClass fEntriesClass = nullptr;

private:
    std::vector<std::unique_ptr<TUndoActionHolder>> items_;
};

class TUndoList {
public:
    explicit TUndoList(TMVBaseListObjectClass entriesClass);

    // Each records a new action at the front of the action list; a new
    // action empties the redo list, whose actions would replay indices and
    // sort states of a list that has changed since.
    void InsertOne(TUndoActions act, int32_t index);
    void InsertOne(TUndoActions act, const TWorkBaseSortInfoRec &info);
    void InsertOne(TUndoActions act, const TMVLongintList &indices);
    void InsertOne(TUndoActions act, std::unique_ptr<TZapHolderList> zapped);

    TMyActionList &Actions() { return fActions; }
    TMyActionList &RedoActions() { return fRedoActions; }
    const TMyActionList &Actions() const { return fActions; }
    const TMyActionList &RedoActions() const { return fRedoActions; }

private:
    void record(TUndoActions act, TUndoActionHolder::Payload payload);

    TMyActionList fActions;
    TMyActionList fRedoActions;
    TMVBaseListObjectClass fEntriesClass = nullptr;
};

// ---------------------------------------------------------------------------
// The results-list base (work_MV_base.cpp, but for the groups and members
// that name another unit)

// The value of one cell of a list as the formulas of computed columns ask
// for it: the cell of column col at row row, or the column's running total
// through that row.
struct TGeneralValue {
    int32_t col = 0;
    int32_t row = 0;
    double GetValueElsewhere(TMVBaseDataClass &from, bool cumulative) const;
};

// The value a list's row-number column shows: the row counted from one,
// widened first so that the largest row does not overflow.
inline float RowNumberValue(int32_t ARow) { return float(int64_t(ARow) + 1); }

// One line of a list to import: a word and the integer that goes with it
// (for a word list, its frequency).
struct TImportedWordLine {
    QString word;
    int32_t freq = 0;
};
using TImportedWordLines = QList<TImportedWordLine>;

// The first bytes of one sort key as two numbers whose order is theirs
// (zeros past the key's end), with the key's length and where the rest of
// it (its tail) begins in the keys' bytes: keys whose heads differ are
// ordered without reading their tails.
struct TSortKeyHead {
    static constexpr uint32_t HeadBytes = 16;
    uint64_t high = 0;
    uint64_t low = 0;
    uint32_t tail = 0;
    uint32_t length = 0;
};

// Byte keys of the entries of one sort range, made once so that the sort
// compares bytes where it would call a level's routine: key k belongs to
// the k-th entry of the range, and the byte order of two keys is the order
// the routine gives their entries (the routine's 0 is equal bytes). A key
// is written into bytes and closed with EndKey, which keeps its first
// HeadBytes bytes in heads[k] and only the rest of it (its tail) in bytes:
// most keys of short words then need no bytes beyond their heads.
// (work_MV_sorting.cpp)
struct TSortKeys {
    std::string bytes;
    // The tail of key k is bytes[starts[k], starts[k + 1]), which its head
    // names too; the key being written begins at starts.back().
    std::vector<uint32_t> starts{0};
    std::vector<TSortKeyHead> heads;

    // Closes the key appended since the last one was closed.
    void EndKey();
    size_t Count() const { return heads.size(); }
    // Negative, 0, positive as the key of head a sorts before, with or after
    // that of head b.
    int Compare(const TSortKeyHead &a, const TSortKeyHead &b) const
    {
        if (a.high != b.high)
            return a.high < b.high ? -1 : 1;
        if (a.low != b.low)
            return a.low < b.low ? -1 : 1;
        if (a.length > TSortKeyHead::HeadBytes && b.length > TSortKeyHead::HeadBytes)
            return compareTails(a, b);
        return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
    }

private:
    int compareTails(const TSortKeyHead &a, const TSortKeyHead &b) const;
};

// The bits of an entry's marks as TMVBaseDataClass::EntryStatusFlags gives
// them.
enum TEntryStatusFlag : uint8_t {
    EntryStatusHasJoined = 1,
    EntryStatusJoinedElsewhere = 2,
    EntryStatusDeleted = 4,
    EntryStatusMatched = 8,
    EntryStatusExtraFonts = 16,
    EntryStatusOtherMarking = 32,
    EntryStatusFirstMarking = 64,  // marking 1
    EntryStatusColouredAnnotation = 128,
};

class TMVBaseDataClass {
public:
    using TNumericalDataEvent = std::function<float(int32_t ACol, int32_t ARow)>;
    using TGetCentreOfMainFormEvent = std::function<QPoint()>;
    // Positional compare (LCID, item, sought, at_start, at_end, is_number):
    // 0 for a match.
    using TComparePosFunct = int32_t (*)(uint32_t LCID, const TStoredWord *item, const TStoredWord *sought,
                                         bool at_start, bool at_end, bool is_number);
    // Whole-word compare of two stored words, and the custom sort's compare
    // of two texts.
    using TCompareFunct = TModeCompare<uint32_t, const TStoredWord &, const TStoredWord &>;
    using TStringCompareFunct = TModeCompare<QStringView, QStringView>;
    using TFindWordPosMethod = int32_t (TMVBaseDataClass::*)(TMVBaseListObject *Item, const TCompareKey &key,
                                                            bool at_start, bool at_end, bool is_number);
    using TCompareWordsMethod = int32_t (TMVBaseDataClass::*)(TMVBaseListObject *Item, const TCompareKey &key);

    // The list's own overrides of SetUnicode and EnsureAlphabeticalAscendingSort
    // are not reached from here: a descendant whose overrides matter calls
    // them from its own constructor.
    TMVBaseDataClass(TMVBaseListObjectClass TheEntriesClass, uint8_t AbaseGridKind, list_type AlistType,
                     bool in_unicode, int32_t codepg, uint32_t anLCID, int32_t ASignature);
    virtual ~TMVBaseDataClass();
    TMVBaseDataClass(const TMVBaseDataClass &) = delete;
    TMVBaseDataClass &operator=(const TMVBaseDataClass &) = delete;

    // --- hooks for growing, entry creation, comparison and progress (work_MV_base.cpp)
    virtual void Grow();
    virtual int32_t AddNewWordEntry(const QString &w);
    virtual void LemmaEntryAdded();
    virtual void AdjustStopListWordLengths(TMVBaseListObject *entry);
    virtual bool MayRemoveEntry(int32_t n);
    virtual void CheckCustomSortLevels();
    virtual int32_t CompareReversedWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    virtual int32_t CompareWordLength(TMVBaseListObject *Item, const TCompareKey &key);
    virtual void AfterSort();
    virtual bool GetEntryFileStatus(int32_t n);
    virtual void SetEntryFileStatus(int32_t n, bool status);
    virtual void ReportPercent(int32_t percent);
    virtual void ReportShortMessage(const QString &text);

    // --- the list's operations (work_MV_base.cpp, but for those naming their unit)
    virtual int32_t Add(TMVEntryRef AObject);
    virtual bool CanEdit(int32_t ACol);
    virtual void ChangeListType(list_type to_);
    // (work_MV_categories.cpp) Tests every row's entry against the categories
    // and colours its predefined set column with the mix of the colours of the
    // categories it meets; the number of category hits, 0 when stopped. Each
    // category's found count starts again from 0.
    virtual int32_t ColourCategorise(TColourCategoryRecArrayArray &condits);
    // (work_MV_grid_cells.cpp) The total, maximum, minimum, mean, standard
    // deviation and the share of each of up to 12 equal divisions of the
    // list, for every numeric heading from column 1. 0 or less only clears
    // ColumnTotalsComputed; more than 12 divisions count as 12.
    virtual void ComputeColumnTotals(int32_t divisions);
    virtual void ConvertToUnicode();
    virtual int32_t Cumulative_distinguisher();
    virtual int32_t DoAFilenameSearchAndReplace(const QString &search, const QString &replace,
                                                bool within_path_only);
    // (work_MV_sorting.cpp)
    virtual void DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo);
    virtual bool DonePreMergeChecks(TMVBaseDataClass &Another);
    virtual TWordFreqAndSourceRec GetNextCloudDatum();
    virtual int32_t ConvertedForFrequency(int32_t i, uint8_t window_type);
    virtual void DoPostJoinOrUnjoiningOperation();
    // (work_MV_grid_cells.cpp) What every list shows of a grid cell: the
    // column's heading, the title row and the row-number column, the total rows
    // and the entry's marks and category colour. Grid rows 1 to ColumnTotalRows
    // are total rows (total values 0 to ColumnTotalRows - 1); the entries
    // follow. On return ARow holds the entry position the row shows (negative
    // above the entries); overriders call this first and fill the texts and
    // values of the entry at ConvertedForFrequency(ARow, aGridKind).
    virtual drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly);
    virtual bool DataHasAssociatedIndexData();
    virtual void EnsureAlphabeticalAscendingSort();
    // (work_MV_finds.cpp, to Find_WordFrom)
    virtual int32_t Find_PosWord(const TStoredWord &w, bool case_sensitive, bool at_start, bool at_end,
                                 bool is_number, int32_t from_row);
    virtual int32_t Find_Word(const TStoredWord &w);
    // The entry of word w with this prefix and suffix.
    virtual int32_t Find_Word(const TStoredWord &w, const TStoredWord &prefix, const TStoredWord &suffix);
    virtual int32_t Find_Word(const TStoredWord &w, const TStoredWord &prefix, const TStoredWord &suffix,
                              int32_t upto);
    // The entry that compares equal to the key among the first upto (all
    // entries when the list is not sorted alphabetically), the compares run
    // in the key's sort mode.
    int32_t Find_Word(const TCompareKey &key, int32_t upto);
    // A key for finding w with this prefix and suffix in the list's
    // comparison mode.
    TCompareKey FindKey(const TStoredWord &w, const TStoredWord &prefix, const TStoredWord &suffix) const;
    // The entry Find_Word (w, prefix, suffix) finds, for a run of look-ups
    // in ascending order: on a list sorted alphabetically the search starts
    // at from when the entry before it sorts before w, and from becomes the
    // place of w in the list (the first entry not before it) for the next
    // look-up. Where several entries compare equal to w the pick is left to
    // Find_Word.
    int32_t Find_WordFrom(const TStoredWord &w, const TStoredWord &prefix, const TStoredWord &suffix,
                          int32_t &from);
    // The same for a walk that the list itself keeps track of: besides the
    // place, it remembers an entry seen to sort strictly after the one
    // before it, so that a word equal to that entry is placed with no look
    // at its neighbour, and a run of words found one entry after another
    // costs one comparison with a different word each.
    int32_t Find_WordFrom(const TStoredWord &w, const TStoredWord &prefix, const TStoredWord &suffix,
                          TFindWalk &walk);
    // Replaces the entries by the lines; the number the list takes as its
    // total (0 here: a list that imports nothing).
    virtual int32_t ImportDataFromStringList(const TImportedWordLines &AWSLIst, int32_t aTotal);
    virtual float NumericalData(int32_t ACol, int32_t ARow);
    virtual void RecomputeTokens();
    virtual int32_t SaveAsCharacters();
    virtual int32_t LemmaWordColumn();
    virtual int32_t MainWordColumn();
    // (work_MV_saved_list.cpp) The head of a saved list: the formula block, the
    // heading block, the stored-list information and (from version 10) the
    // marker 6789. Clears the list and its undo list first. False when any of
    // them is missing or broken.
    virtual bool ReadFromStream(QIODevice &Stream);
    virtual void Remove(int32_t index);
    // (work_MV_saved_list.cpp) Writes that head with the entry count and a
    // version of at least 21.
    virtual bool SaveToStream(QIODevice &Stream);
    virtual void SetBase(TMVBaseListObject *p, uint8_t SortStage);
    // (work_MV_sorting.cpp) Fills keys with the sort keys of entries lo..hi for
    // the level, when the list can give keys whose order is that of the level's
    // routine; false (the default) sorts the level through its routine.
    virtual bool MakeSortKeys(uint8_t level, int32_t lo, int32_t hi, TSortKeys &keys);
    virtual void SetUnicode(bool Value);
    virtual int32_t OverallCount();
    virtual void TellLemmasNoLongerJoined(int32_t index);

    // --- the entry array (work_MV_base.cpp)
    int32_t Count() const { return fCount; }
    int32_t Capacity() const { return FCapacity; }
    void SetCapacity(int32_t capacity);
    int32_t Insert(int32_t index, TMVEntryRef AObject);
    TMVBaseListObject *GetEntry(int32_t n) const;
    const TMVEntryRef &EntryRef(int32_t n) const;
    void PutEntry(int32_t n, TMVEntryRef entry);
    QString EntryWordAsString(int32_t n, int32_t c);
    QString MainWordOfEntry(int32_t n);
    int32_t IndexOf(const TMVBaseListObject *Item) const;
    TMVBaseListObject *Find_an_Entry(const TMVBaseListObject *p) const;
    void Pack();
    void ClearButNotGridHeadings();
    void Clear();
    void RandomReduceTo(int32_t n);
    std::unique_ptr<TMVLongintList> CopyOfTheSelectedRows(const TMVLongintList *AList, const TGridRect &Selection,
                                                          uint8_t grid_type);
    QStringList AllCurrentHeadings() const;
    QString PointerToWideString(const TStoredWord &p) const;

    // --- properties (work_MV_base.cpp)
    uint32_t LCID() const { return fLCID; }
    // A new LCID brings the code page that follows from it.
    void SetLCID(uint32_t lcid);
    int32_t CodepageFromLCID() const { return fCodepage; }
    bool ListBusy() const { return fListBusy; }
    void SetListBusy(bool value) { fListBusy = value; }
    list_type ListType() const { return fList_type; }
    bool Modified() const { return fModified; }
    // Any change marks the list modified, which also forgets the running
    // totals worked out so far.
    void SetModified(bool value);
    bool OperatingInUnicode() const { return fOperatingInUnicode; }
    TGridHeaderList &GridHeadings() const { return *fGridHeadings; }
    // Replaces the heading list (the list owns the new one).
    void SetGridHeadings(std::unique_ptr<TGridHeaderList> Value);
    TParseFormulaHandler &ParseFormulaHandler() const { return *fParseFormulaHandler; }
    void SetParseFormulaHandler(std::unique_ptr<TParseFormulaHandler> handler);
    TIntegerList &ColumnSetnums() { return fColumnSetnums; }
    TExtraFontList &MainExtraFontList() { return fMainExtraFontList; }
    TWordsAndTagsDisplayer &WordsAndTagsDisplayer() { return fWordsAndTagsDisplayer; }
    TUndoList &GetUndoList() const { return *UndoList; }
    TMVBaseListObjectClass EntriesClass() const { return fEntriesClass; }
    void SetEntriesClass(TMVBaseListObjectClass value) { fEntriesClass = value; }
    int32_t ColumnBeingEdited() const { return fColumnBeingEdited; }
    bool ColumnBeingEditedIsNumerical() const;
    bool ColumnTotalsComputed() const { return fColumnTotalsComputed; }
    void SetColumnTotalsComputed(bool value) { fColumnTotalsComputed = value; }
    int32_t NearestWordNumber() const { return fnearest_word_num; }
    int32_t Signature() const { return fSignature; }
    int32_t GetVersionNumber() const { return StoredListInfo.data.version_number; }
    void SetVersionNumber(int32_t v) { StoredListInfo.data.version_number = v; }
    const TNumericalDataEvent &OnNumericalData() const { return fOnNumericalData; }
    void SetOnNumericalData(TNumericalDataEvent handler);
    const TGetCentreOfMainFormEvent &OnGetCentreOfMainForm() const { return fOnGetCentreOfMainForm; }
    void SetOnGetCentreOfMainForm(TGetCentreOfMainFormEvent handler) { fOnGetCentreOfMainForm = std::move(handler); }

    // --- computed columns and running totals (work_MV_base.cpp)
    bool NewParseStringAdded(const QString &input_string);
    double GetParsedValue(int32_t n, int32_t R, int32_t c);
    // The sum of column col over rows 0..row (row limited to the last
    // entry; 0 for an empty list or a row below 0), from a cache of block
    // sums that every change of the list resets.
    double CumulativeValue(int32_t col, int32_t row);

    // --- sort settings (work_MV_sorting.cpp)
    void ClearSorts() { SortSettings = TSortSettings(); }
    void SetMainSortAlphabetical(bool Value);
    bool SortLevelAscends(int n) const;
    void SetSortLevelAscends(int n, bool v);
    void ToggleASortAscends(int level);
    void ToggleMainSortAscends() { ToggleASortAscends(0); }
    int32_t SortLevelColumn(int n) const;
    void SetSortLevelColumn(int n, int32_t v);
    uint8_t SortLevelsAvailable() const { return SortSettings.SortLevelsAvailable; }
    void SetSortLevelsAvailable(uint8_t v) { SortSettings.SortLevelsAvailable = v; }
    uint8_t SortStage() const { return FSortStage; }
    void DoAlphabeticalAscendingSort();
    int32_t TopIdenticallySorted(int t);

    // --- finds (work_MV_finds.cpp)
    int32_t Find_WordStr(const QString &w, bool case_sensitive);
    int32_t Find_WordStr(const QByteArray &w, bool case_sensitive);
    int32_t Find_PosWordStr(const QString &w, bool case_sensitive, bool at_start, bool at_end, bool is_number,
                            int32_t from_row);
    int32_t Find_PosWordStr(const QByteArray &w, bool case_sensitive, bool at_start, bool at_end, bool is_number,
                            int32_t from_row);

    // --- comparisons with the base (work_MV_comparisons.cpp)
    static int32_t IntegerComparison(int32_t x, const TCompareKey &key);
    static int32_t IntegerComparisonSwapped(int32_t original) { return -original; }
    static int32_t FloatComparison(float x, const TCompareKey &key);
    int32_t AnsiStringComparison(const QByteArray &x, const TCompareKey &key) const;
    static int32_t CompareWithBaseWideString(const QString &x, const TCompareKey &key);
    void SetReverseBaseWord(const TStoredWord &p);
    int32_t CompareJoinedCountWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareCategoryWithBase(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareBoundedWithBase(TMVBaseListObject *Item, const TCompareKey &key, bool at_start, bool at_end,
                                   bool is_number);
    static bool BeginsWithCapital(const QString &w);
    // The annotation text of entry index in column col, then its colour in
    // decimal digits.
    QString CategorySortKey(int32_t index, int32_t col);

    // --- annotations of the set columns (work_MV_categories.cpp; index:
    // entry; col: grid column)
    // A zero-filled record when the entry has none for col.
    TStringColumnAndColourRec GetACategoryAndColour(int32_t index, int32_t col) const;
    int32_t GetACategoryColour(int32_t index, int32_t col) const;
    QString GetACategoryString(int32_t index, int32_t col) const;
    void SetACategoryAndColour(int32_t index, const TStringColumnAndColourRec &Value);
    void SetACategoryString(int32_t index, int32_t col, const QString &Value);
    void SetACategoryColour(int32_t index, int32_t col, int32_t background_colour);
    // Empties an annotation that has a colour or a text; it keeps its place.
    void ClearACategory(int32_t index, int32_t col);
    void ClearCategories(int32_t col);

    // --- grid cells (work_MV_grid_cells.cpp)
    // The heading of column index with text and background colours that differ.
    grid_head_type32 OneGridHeading(int32_t index) const;
    int32_t Original_Column(int32_t ACol) const;
    void TopRowDataRec(int32_t ACol, drawgrid_data_rec &d) const;
    void LeftmostColumnDataRec(int32_t ARow, drawgrid_data_rec &d) const;
    static void SetDDT_Type(drawgrid_data_rec &d);
    // Which colour of a numeric cell shows its percentage, and how the value
    // rounds to the whole percentage whose colour it takes.
    enum class TPercentColourPart : uint8_t { Text, Background };
    enum class TPercentRounding : uint8_t { HalfAwayFromZero, HalfToEven };
    // A list's numeric cell: its number type and value, and the colour of its
    // percentage where the column shows percentages and they are coloured.
    static void SetNumericCell(drawgrid_data_rec &d, float value, TPercentColourPart part,
                               TPercentRounding rounding = TPercentRounding::HalfAwayFromZero);
    // How a list shows the numbers of its entry cells.
    struct TEntryCellStyle {
        TPercentColourPart PercentPart = TPercentColourPart::Text;
        TPercentRounding Rounding = TPercentRounding::HalfAwayFromZero;
        // The list shows its own value in the row-number column too.
        bool FillsRowNumbers = false;
    };
    // Whether the cell d that the base made for entry row ARow is the list's
    // to fill: it lies on one of ARows rows of entries (the overall rows
    // included where the list shows them) and in an entry's own column, past
    // the row numbers. The base has filled every other cell.
    static bool IsEntryCell(const drawgrid_data_rec &d, int32_t ARow, int32_t ARows, bool AWithRowNumbers = false)
    {
        return d.InRange && ARow >= 0 && ARow < ARows && (d.Column > 0 || AWithRowNumbers);
    }
    // The part of DrawgridDataRec most lists share: an entry cell shows
    // NumericalData when its heading is numeric, and otherwise is a text
    // cell that AFillText (d, column) fills.
    template <class TFillText>
    void FillEntryCell(drawgrid_data_rec &d, int32_t ARow, int32_t ARows, TEntryCellStyle AStyle, TFillText AFillText)
    {
        if (!IsEntryCell(d, ARow, ARows, AStyle.FillsRowNumbers))
            return;
        if (d.heading.IsNumeric) {
            SetNumericCell(d, NumericalData(d.Column, ARow), AStyle.PercentPart, AStyle.Rounding);
            return;
        }
        d.DataType = TextCellDataType;
        AFillText(d, d.Column);
    }
    bool GetColumnBeingEditedIsNumerical() const { return ColumnBeingEditedIsNumerical(); }
    // 0 while busy, without headings or for a column out of range.
    uint8_t ColumnSortMark(int32_t n) const;
    // The marks of entry n as TEntryStatusFlag bits; 0 without a private
    // object.
    uint8_t EntryStatusFlags(int32_t n) const;
    // The cells of entry index, as "caption: cell" items joined by tabs, for
    // every visible column from 1 that is at least 3 pixels wide.
    QString EntryDetailsAsString(int32_t index);
    // (work_MV_comparisons.cpp)
    static int32_t ComparePosWide(uint32_t LCID, const TStoredWord *item, const TStoredWord *sought, bool at_start,
                                  bool at_end, bool is_number);
    static int32_t ComparePosAnsi(uint32_t LCID, const TStoredWord *item, const TStoredWord *sought, bool at_start,
                                  bool at_end, bool is_number);

    // --- marks (work_MV_marks_joins.cpp)
    bool SetEntryDeleted(int32_t n, bool value);
    bool EntryDeleted(int32_t n) const;
    void SetEntryDeletedWithUndo(int32_t n, bool value);
    bool DeleteARange(const TMVLongintList &temp, bool with_undo, bool deleting);
    void SetEntryMatched(int32_t n, bool value);
    bool EntryMatched(int32_t n) const;
    bool MatchARange(const TMVLongintList *temp, bool with_undo, bool yes);
    void UnmarkAll();
    void SetMarcacao(int32_t n, uint8_t value);
    uint8_t GetMarcacao(int32_t n) const;
    void ClearMarcacao();
    std::unique_ptr<TMVLongintList> MVLongintListOfMarkedRows() const;

    // --- joins (work_MV_marks_joins.cpp)
    bool Join(int32_t destination, int32_t source, bool with_undo);
    bool Join(int32_t destination, const TMVEntryRef &source);
    bool JoinARange(const TMVLongintList &temp, bool with_undo, bool yes);
    bool UnJoin(int32_t index);
    void UnJoinAll();
    bool HasJoinedEntries(int32_t n) const;
    bool JoinedElsewhere(int32_t n) const;
    int32_t JoinedCount(int32_t n) const;
    // Null when the entry has no private object.
    const TJoinlist *GetJoinList(int32_t n) const;
    int32_t JoinedFrequencyTotal(int32_t n) const;
    QList<TWord_entry_String_rec> JoinedWordData(int32_t i, uint8_t entry_type);

    // --- zapping, undo and redo (work_MV_undo.cpp)
    bool Zap(bool with_undo);
    bool CanUnDo() const;
    bool CanReDo() const;
    QString LastUndoAction() const;
    QString LastRedoAction() const;
    bool Undo();
    bool Redo();

    // --- fields
    int32_t FCapacity = 0;
    uint8_t FSortStage = 0;
    int32_t fColumnBeingEdited = -1;
    int32_t fSort_start = 0;
    int32_t fSort_Finish = 0;
    int32_t fnearest_word_num = 0;
    std::array<TPrivateObj *, 3> fPrivateSortData{};
    TStoredWord freverse_word;
    TSortSettings SortSettings;
    TSortSettings LastSortSettings;
    int32_t current_sort_column = 0;
    int32_t lemma_entries_added = 0;
    int32_t compare_ID_with = 0;
    int32_t compare_ID_base = 0;
    // The pivot of the sort level running, filled by SetBase; its sort_mode
    // is the list's comparison mode, set when the sort starts.
    TCompareKey SortBase;
    // The comparison mode the list's sorts and finds key their compares
    // with: the process's run's (ProcessCompareMode()) unless an operation
    // gives the list one of its own for its length (QScopedValueRollback on
    // fCompareMode).
    uint32_t CompareMode() const;
    std::optional<uint32_t> fCompareMode;
    int32_t MarcacoesExistentes = 0;
    int32_t Codepage = 0;
    int32_t ColumnTotalRows = 0;
    int32_t nextWordCloudNum = 0;
    int32_t cloudDataCol = 1;
    // One step of the word cloud's walk, for the lists that give cloud data:
    // AFill (row, datum) fills the word and value of the cursor's row, which
    // then gets the row + 1 as its source, unless AFill returns false; a
    // cursor outside the entries gives a zeroed datum and, when
    // AEndCursor is given, is set there. The cursor advances on every call.
    template <class TFill>
    TWordFreqAndSourceRec NextCloudDatum(TFill AFill, std::optional<int32_t> AEndCursor = std::nullopt)
    {
        TWordFreqAndSourceRec datum;
        const int32_t row = nextWordCloudNum;
        if (row >= 0 && row < Count()) {
            if (AFill(row, datum))
                datum.source = row + 1;
        } else if (AEndCursor) {
            nextWordCloudNum = *AEndCursor;
        }
        ++nextWordCloudNum;
        return datum;
    }
    int32_t highest_frequency = 0;
    uint8_t BaseGridKind = PlainGridKind;  // a TGridKind
    bool comparing_case_sensitively = false;
    bool ShowColumnTotals = false;
    bool DoingClipboardOperation = false;
    uint8_t OutputMode = 0;
    QList<uint8_t> Alignments;
    QString decimal_places_string = QStringLiteral("00");
    QStringList CustomSortStringList;
    TStoredListInfoHolder StoredListInfo;
    TStringCompareFunct CustomCompareFunct;
    TComparePosFunct ComparePosFunct = nullptr;
    TCompareFunct comparefunct;
    TFindWordPosMethod FindWordPosFunct = nullptr;
    TCompareWordsMethod CompareWordsFunct = nullptr;

protected:
    // Each in the unit of its group: SetOwnWordFinds with the finds,
    // EnsureAlphabeticalAscendingSortBy with the sort settings, the others
    // with the hooks.
    // The defaults of FindWordPosFunct and CompareWordsFunct: no match.
    int32_t DefaultFindWordPos(TMVBaseListObject *Item, const TCompareKey &key, bool at_start, bool at_end,
                               bool is_number);
    int32_t DefaultCompareWords(TMVBaseListObject *Item, const TCompareKey &key);
    // The word comparisons a list's finds always search with: Find_PosWord
    // and the two shorter Find_Word forms install them before searching,
    // because other operations (merging, lemma look-ups) put comparisons of
    // their own in the same slots. A null routine leaves its slot alone.
    void SetOwnWordFinds(TFindWordPosMethod findPos, TCompareWordsMethod compareWords);
    // Level 0 sorts alphabetically, ascending, by the key that
    // installMainKey puts on it: the body of every list's
    // EnsureAlphabeticalAscendingSort, with the list's own word key.
    void EnsureAlphabeticalAscendingSortBy(const std::function<void()> &installMainKey);
    void SetCodepageAndUnicode(bool in_unicode, int32_t codepg);
    // Every change of the entries' values goes through Changed, every change
    // of the entry array (adding, removing, replacing) through
    // StructureChanged.
    void Changed();
    void StructureChanged();

    std::unique_ptr<TUndoList> UndoList;

private:
    TFindWordPosMethod fOwnFindWordPos = nullptr;
    TCompareWordsMethod fOwnCompareWords = nullptr;

    // Each in the unit of what it serves: checkedEntry with the entry
    // array, the sort steps (sortRange to sortStillValid, sortAllEntries)
    // with the sorting, bisect with the finds, undoOrRedo to setMarks with
    // the undo, joinOne and joinWouldLoop with the joins.

    TMVBaseListObject *checkedEntry(int32_t n, const char *message) const;
    void sortRange(int32_t start, int32_t finish);
    // False when the sort must stop.
    bool sortLevelRange(int32_t level, int32_t lo, int32_t hi);
    class TSortLevelOrder;
    void quickSort(TSortLevelOrder &order, int32_t lo, int32_t hi);
    void sortRuns(int32_t level, int32_t start, int32_t finish);
    bool sortStillValid() const;
    int32_t bisect(const TCompareKey &key, int32_t upto);
    // Find_WordStr's search: w in the case mode asked.
    int32_t findWordInMode(const TStoredWord &w, bool case_sensitive);
    bool undoOrRedo(bool undoing);
    bool undoZap(TZapHolderList &zapped);
    bool redoZap(TZapHolderList &zapped);
    void setMarks(const TMVLongintList &indices, bool matched, bool value);
    void sortAllEntries();
    bool joinOne(int32_t destination, int32_t source);
    bool joinWouldLoop(const TMVBaseListObject *destination, const TMVBaseListObject *source) const;

    int32_t fCodepage = 0;
    int32_t fSignature = 0;
    uint32_t fLCID = 0;
    std::vector<TMVEntryRef> CurrentList;
    int32_t fCount = 0;
    bool fModified = false;
    bool fOperatingInUnicode = true;
    bool fListBusy = false;
    TIntegerList fColumnSetnums;
    std::unique_ptr<TGridHeaderList> fGridHeadings;
    TWordsAndTagsDisplayer fWordsAndTagsDisplayer;
    TExtraFontList fMainExtraFontList;
    TMVBaseListObjectClass fEntriesClass = nullptr;
    TNumericalDataEvent fOnNumericalData;
    TGetCentreOfMainFormEvent fOnGetCentreOfMainForm;
    std::unique_ptr<TParseFormulaHandler> fParseFormulaHandler;
    list_type fList_type = 0;
    bool fColumnTotalsComputed = false;

    // Counts every change of the entries (and of their order); a sort that
    // finds it moved while it yielded gives up.
    uint64_t fStructureStamp = 0;
    // Counts every change at all; the running-total cache belongs to one
    // value of it.
    uint64_t fChangeStamp = 0;
    // Sorting state.
    bool fSortStop = false;
    uint64_t fSortStamp = 0;

    struct TCumulativeCache {
        static constexpr int Slots = 112;
        bool valid = false;
        uint64_t stamp = 0;
        int32_t distinguisher = 0;
        int32_t col = 0;
        int32_t blockSize = 0;
        std::array<double, Slots> sums{};
        std::bitset<Slots> filled;
    };
    std::unique_ptr<TCumulativeCache> intermediate_values;
};

// Keeps a list marked busy while a computation that yields fills it, so that
// nothing sorts or rebuilds it meanwhile; the mark it found comes back after.
class TListBusyGuard {
public:
    explicit TListBusyGuard(TMVBaseDataClass &list) : list_(list), was_(list.ListBusy()) { list_.SetListBusy(true); }
    ~TListBusyGuard() { list_.SetListBusy(was_); }
    TListBusyGuard(const TListBusyGuard &) = delete;
    TListBusyGuard &operator=(const TListBusyGuard &) = delete;

private:
    TMVBaseDataClass &list_;
    bool was_;
};

// Keeps the data of every list marked busy (Global_Busy_Dont_Show_Data: the
// grids paint no list) while a computation rebuilds lists, and clears the
// mark at Clear() or, on any other way out, when the guard goes. A guard made
// with AlreadyMarked leaves the mark as it is at the start: it clears the
// mark that freeing or making documents during the run set.
class TDataBusyGuard {
public:
    enum TStart : uint8_t { MarkNow, AlreadyMarked };
    explicit TDataBusyGuard(TStart start = MarkNow);
    ~TDataBusyGuard() { Clear(); }
    TDataBusyGuard(const TDataBusyGuard &) = delete;
    TDataBusyGuard &operator=(const TDataBusyGuard &) = delete;
    // Clears the mark now; the guard then leaves it alone.
    void Clear();

private:
    bool cleared_ = false;
};
