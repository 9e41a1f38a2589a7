#pragma once
// Word counting: the counting tree that splits the reader's processed
// buffers into words and counts them, and the buffer processor that feeds
// it one text at a time.
//
// The tree keeps one item per distinct word (with its tag prefix), the
// statistics of the current text and of all texts so far (sentence,
// paragraph, heading and section lengths, standardised type/token blocks,
// words by length), and at the end walks its items in code-unit order into
// the document's word list. With an index handler every word goes to the
// index instead.
//
// Items compare by plain code units (UTF-16 or bytes, no locale, no case
// folding) of the word, then the prefix; their entries' suffix is always
// empty, so items keep none. The tree starts
// single-byte and turns UTF-16 with the first UTF-16 text, converting the
// items counted so far.

#include "core/General_Trees.h"
#include "core/buffer_processor.h"
#include "core/work_MV_base.h"
#include "outside/char_kinds_buffer.h"
#include "outside/mdef.h"
#include "outside/wordlist_change_word.h"
#include "outside/yield_every.h"

#include <QHash>
#include <QLibrary>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class THitBytePositions;

class T_WholeWordlistHolder;

// One counted word: its counts, then (in the same piece of the tree's item
// store) the code units of its word and of its prefix, the tag written with
// the word, brackets included. The units are UTF-16 or 8-bit, as the tree's
// items were when the item was made.
struct TWordlistTreeItem {
    int32_t last_text = 0;
    int32_t last_position = 0;
    int32_t n_files = 0;
    int32_t f = 0;
    uint32_t w_units = 0;
    uint32_t prefix_units = 0;
    bool unicode = false;
    // Whether the tree's type table holds the item.
    bool in_table = false;

    // The units that follow the item: the word's, then the prefix's.
    const char16_t *WideUnits() const { return reinterpret_cast<const char16_t *>(this + 1); }
    const uint8_t *ByteUnits() const { return reinterpret_cast<const uint8_t *>(this + 1); }
    // The word and the prefix as the list's entries hold them (a null text
    // when empty).
    TStoredWord Word() const;
    TStoredWord Prefix() const;
    bool PrefixIsEmpty() const { return prefix_units == 0; }
};

// The items of a counting tree, each with its units, laid one after another
// in blocks that are released together: an item costs its counts and units
// and no allocation of its own.
class TWordlistItemStore {
public:
    // A new item with its counts zero and the units copied after it.
    template <class U>
    TWordlistTreeItem *New(const U *w, size_t w_units, const U *prefix, size_t prefix_units);
    // Gives back the item made last (one the tree did not take); any other
    // stays until ReleaseAll.
    void DropLast(TWordlistTreeItem *item);
    void ReleaseAll();
    // The bytes the blocks take.
    size_t MemoryBytes() const { return held_; }

private:
    static constexpr size_t BlockBytes = 64 * 1024;
    // Items start at multiples of this.
    static constexpr size_t ItemAlignment = alignof(TWordlistTreeItem);
    uint8_t *Allocate(size_t bytes);

    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    uint8_t *next_ = nullptr;  // in the last block
    size_t left_ = 0;          // bytes after next_ in it
    uint8_t *last_ = nullptr;  // the item made last, while it is the last
    size_t lastBytes_ = 0;
    size_t held_ = 0;
};

// The items of a counting tree by their word and prefix: a hash table of
// the items' addresses (each slot an address and 16 bits of its hash), the
// counts kept in the items themselves, so that a word met again is counted
// with a look at its slot and its item alone.
class TWordlistTypeTable {
public:
    // The item of these units (of U's kind), or null.
    template <class U>
    TWordlistTreeItem *Find(const U *w, size_t w_units, const U *prefix, size_t prefix_units) const;
    // False when the item cannot be held (an address past 48 bits).
    bool Insert(TWordlistTreeItem *item);
    void Clear();
    size_t Count() const { return count_; }

private:
    template <class U>
    static uint64_t HashOf(const U *w, size_t w_units, const U *prefix, size_t prefix_units);
    static uint64_t HashOfItem(const TWordlistTreeItem &item);
    void place(uint64_t hash, uint64_t slot);
    void grow();

    std::vector<uint64_t> slots_;
    size_t count_ = 0;
};

// The per-text counters, zeroed at the start of every text.
struct TWLTree_rec {
    int32_t this_files_entries = 0;
    int32_t valid_type_token_ratio_types = 0;
    int32_t file_number = 0;
    int32_t old_run_ws_atFileStart = 0;
    int32_t run_ws_atTokenStart = 0;
    int32_t token_counter = 0;
    int32_t numbers_removed_count = 0;
    // [0] words counted in the text; [1] to [4] the value of [0] at the last
    // sentence, paragraph, heading and section start.
    std::array<int32_t, 5> wd_contagems{};
};

// The kinds of unit whose lengths are kept.
enum TUnitKind : int32_t { ukSentence = 1, ukParagraph = 2, ukHeading = 3, ukSection = 4 };

// Flags of a word handed to the index.
enum TWordFollowFlag : uint8_t { wfPunctuation = 1, wfSentenceEnd = 2, wfUnitEnd = 4 };

// Tag treatment 2 counts the tags instead of the words.
inline constexpr uint8_t CountTagsOnly = 2;
// The message that tells the suite's window the number of types so far.
inline constexpr uint32_t MV_WM_TYPES_SO_FAR = 0x666;
// Words of up to this length are counted by length.
inline constexpr int32_t LongestCountedLength = 50;
// An answer of the customisation library longer than this is discarded.
inline constexpr int32_t LongestUserFilterAnswer = 1000;

// The user's customisation library, bound while word-list filtering is on.
class TWordlistUserFilter {
public:
    // Loads the library and finds WordlistChangeWord; false (nothing bound)
    // for a missing file or export.
    bool Load(const QString &fileName);
    bool Loaded() const { return fChange != nullptr; }
    void Close();
    // The library's answer, copied at once; false when it answers nothing,
    // an empty text or one longer than LongestUserFilterAnswer.
    bool Changed(const TStoredWord &word, uint32_t LCID, TStoredWord &answer) const;

private:
    QLibrary fLibrary;
    TWordlistChangeWordFunction fChange = nullptr;
};

class TWordlistParentTree : public TGeneral_Tree {
public:
    TWordlistParentTree(T_WholeWordlistHolder *AWLH, const one_text_stats_rec &AnOverall_Stats);
    // Frees every item (and closes the customisation library).
    ~TWordlistParentTree() override;

    // 0 single-byte, 1 UTF-16 items from now on.
    virtual void SetUnicode(bool Value);
    void Do_Deleting(anything_ptr item) override;
    int32_t Compare(void *a, void *b) const;

    one_text_stats_rec fOverall_Stats;
    one_text_stats_rec ftemp_stats;
    uint32_t temp_codepage = 0;
    int32_t using_Unicode = -1;  // -1 unknown, 0 single-byte, 1 UTF-16
    T_WholeWordlistHolder *WLH = nullptr;
    uint8_t tags_treatment = 0;
    bool fcontinuous_stoplist_processing = false;
    bool wordlist_is_case_sensitive = false;
    bool canUserFilter = false;
    uint32_t fLCID = 1033;
    TWLTree_rec Clearables;
    TTagsFoundArray ArrayOfTagsFound{};
    bool has_defined_tags = false;

protected:
    // Every item frees with the store (Restart, destruction), not node by
    // node: a node deleted during a yield leaves its item in place.
    void ReleaseItems() { fItems.ReleaseAll(); }

    TWordlistUserFilter fUserFilter;
    TWordlistItemStore fItems;
};

class TWordlistTree : public TWordlistParentTree {
public:
    TWordlistTree(T_WholeWordlistHolder *AWLH, const one_text_stats_rec &AnOverall_Stats);

    // Switches the document's word list and index handler too.
    void SetUnicode(bool Value) override;
    // The reader's Unicode-change event: the first UTF-16 text turns the
    // items counted so far into UTF-16.
    void ConvertToUnicode(bool IsUnicode);
    void SetArrayOfTagsFound(const TTagsFoundArray &tags) { ArrayOfTagsFound = tags; }

    // Splits the buffer into words and counts them; true. buf holds
    // len_in_characters characters (UTF-16 when is_Unicode), kinds one kind
    // each; start_of_buffer is the buffer's byte position in its text. The
    // buffer is only read.
    bool Processed_Buffer(const void *buf, const uint16_t *wchar_types, int32_t len_in_characters,
                          int64_t start_of_buffer, bool is_Unicode);
    // The same, each word's byte position taken from bytes: where the
    // buffer's characters lie in its file (as a UTF-8 text's decoding or a
    // step's rewrites have them), asked in increasing order.
    bool Processed_Buffer(const void *buf, const uint16_t *wchar_types, int32_t len_in_characters,
                          THitBytePositions &bytes, bool is_Unicode);
    // Files one word: its text, its tag part (empty when none) and its
    // counted length.
    void AddWordToTree(const TStoredWord &word, const TStoredWord &tag, int32_t tag_chars, int32_t length);
    void AddUnitLength(int32_t length, TUnitKind kind);
    void CloseSTTRBlock();
    // Zeroes the per-text counters.
    void ClearTheClearables() { Clearables = TWLTree_rec(); }
    // The items whose frequency is above 0 (seeds not met in a text are
    // left out).
    int32_t TypesCount() const { return fTypes; }
    // The items counted, seeds included: the tree's nodes and the items
    // that join it when the counts settle.
    int32_t ItemsCount() const { return counter + int32_t(fPending.size()); }
    // Frees every item and seeds the tree again.
    void Restart();

    void Do_Found_Match(anything_ptr item) override;
    // Hands one item to the document's word list.
    void Do_In_Order(anything_ptr item) override;
    void Seed_Tree() override;
    // Walks the items into the document's word list.
    void HandItemsToWordList();

private:
    // One word cut from a buffer on its way to the tree or the index: views
    // of its text and its tag part (code units of the tree's kind), and
    // what the scan found out about it.
    template <class U>
    struct TWordToCount {
        const U *word = nullptr;
        qsizetype word_units = 0;
        const U *tag = nullptr;
        qsizetype tag_units = 0;
        int32_t tag_chars = 0;
        int32_t length = 0;  // characters, without blanks and tag characters
        bool is_number = false;
        uint8_t flags = 0;
        int64_t byte_position = 0;
    };

    template <class C>
    void scanBuffer(const C *text, const uint16_t *kinds, int32_t len, THitBytePositions &bytes);
    template <class C>
    void countWord(const C *text, int32_t start, int32_t end, bool is_number, int32_t blanks, int32_t tag_chars,
                   uint8_t flags, int64_t byte_position);
    // The word's text closed up over its blanks: a view of the buffer
    // itself when there are none.
    template <class C>
    void closeUpBlanks(TWordToCount<C> &word, const C *text, int32_t start, int32_t end, int32_t blanks);
    template <class U>
    void splitOffTag(TWordToCount<U> &word);
    // The stop list, the block count and the settings, then the word filed.
    template <class U>
    void countCut(TWordToCount<U> &word);
    template <class C, class U>
    void countConverted(const TWordToCount<C> &cut, const U *word, qsizetype word_units, const U *tag,
                        qsizetype tag_units);
    // Code units of the buffer's kind as the tree stores them.
    template <class C>
    TStoredWord storedOf(const C *units, qsizetype count) const;
    template <class U>
    std::vector<U> &UnitsBuffer()
    {
        if constexpr (sizeof(U) == 2)
            return fUnits16;
        else
            return fUnits8;
    }
    template <class U>
    std::vector<U> &CutBuffer()
    {
        if constexpr (sizeof(U) == 2)
            return fCut16;
        else
            return fCut8;
    }
    // The settings applied in their order; false when the word is dropped.
    template <class U>
    bool appliedSettings(TWordToCount<U> &word);
    template <class U>
    void fileWord(const TWordToCount<U> &word);
    // Counts one word (with its tag part) as an item of the tree: through
    // the type table when it was met before, else handed to the tree.
    template <class U>
    void countType(const U *w, qsizetype w_units, const U *prefix, qsizetype prefix_units);
    inline void countAgain(TWordlistTreeItem &item);
    // The items only the table knew filed in the tree.
    void settleCounts();
    // The table emptied (its memory given back): new words go down the tree.
    void releaseTypeTable();
    // Every item of the tree into the type table of its kind, so that a
    // word the table does not know is known to be new.
    void cacheEveryItem();
    // The items only the table knows, sorted and merged into the tree in
    // one pass.
    void addPendingToTree();
    // The unit-marker actions; flags may gain the word's end flags.
    void handleMarker(int code, bool &heading_open, uint8_t &flags);
    void addUnit(TUnitKind kind, int counterIndex);
    TStoredWord storedText(const QString &text) const;
    TStoredWord storedText(const QByteArray &text, bool bufferIsUnicode) const;
    bool isContinuousStopWord(const TStoredWord &w) const;

    int32_t fTypes = 0;
    // The store's switch against cutting long words, read once per run.
    bool fExactWordLength = false;
    // The entries handed over in this walk, by word, for the customisation
    // library's answers.
    QHash<QString, int32_t> fHandedOver;
    // The items by their word and prefix, beside the tree.
    TWordlistTypeTable fTypeTable;
    // The node Do_Found_Match last counted.
    anything_ptr fMatchedNode = nullptr;
    // While every item of the tree is in the type table of the tree's kind
    // (false), a word the table does not know is new: its item is counted
    // in the table alone and joins the tree in one sorted run when the
    // counts settle, instead of a walk down the tree for each new word.
    // True once the tree holds items the table does not (after the table
    // was released, or when it cannot hold an item); new words then go down
    // the tree.
    bool fTreeHoldsUncached = false;
    // The items counted in the table alone, until they join the tree.
    TTreeArrayOfPointer fPending;
    // While the seeds go in: a seed that finds an equal one counts nothing.
    bool fSeeding = false;
    // Scratch text of the word being counted, kept from word to word so
    // that counting allocates nothing for a word met before.
    std::vector<char16_t> fUnits16;
    std::vector<uint8_t> fUnits8;
    std::vector<char16_t> fCut16;
    std::vector<uint8_t> fCut8;
    QString fWideWord;
    QString fWideTag;
    QByteArray fAnsiWord;
    QByteArray fAnsiTag;
    // The yield routine every few hundred words (a few microseconds).
    TYieldEvery fYield{WordsBetweenYields};
};

class TWordlistBufferProcessor : public TBufferProcessor {
public:
    TWordlistBufferProcessor(T_WholeWordlistHolder *AWHL, bool aIsFirstFile, bool ARequiringPrecomposedCharacters,
                             int32_t L, const TChosenFileDetailsFullRec &d, TWordlistTree *ATree,
                             TTextTagHandler *ATextTagHandler, TOnUnicodeChangeEvent AnOnUnicodeChange);

    bool SetupTheBuffer() override;
    bool ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo) override;

    TWordlistTree *TheTree = nullptr;
    T_WholeWordlistHolder *WLH = nullptr;
};
