#pragma once
// Search words and the search engine.
//
// A user types search words as text: alternatives split at "/", each with
// wildcards ("*", "?", "#", "^" and the any-string and any-word symbols of
// user_input_wildcard_parsing.h), "==" for exact case, tag brackets and
// " context:=" followed by a context word. The parsing functions turn such a
// text into new_search_word_format_rec records; TBaseSearchItems and its
// descendants hold an ordered set of them and store it in files and streams.
//
// TSearchAndDoEngine finds one parsed word in one processed text buffer
// (UTF-16 or 8-bit, with its character kinds) hit by hit. The matching itself
// is the buffer scanner's (outside/bare_assemb3.h); the engine prepares what
// the scanner needs, drives it from hit to hit and hands every hit to its
// owner's found event, which alone decides what a hit means (count it, cut a
// concordance line, replace it). After the buffer it hands the running text
// statistics to the word-count event.

#include "outside/bare_assemb3.h"
#include "outside/char_kinds_buffer.h"
#include "outside/mdef.h"
#include "outside/run_context.h"
#include "outside/sortablelists.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Search words

// The four forms of a search word that the scanner is given.
enum sw_copy_type { unchanged_copy = 0, upper_copy = 1, lower_copy = 2, title_copy = 3 };

// The bits of a search word's flags (SW_EXACT_CASE, SW_AT_WORD_START,
// SW_AT_WORD_END) are the scanner's, in outside/bare_assemb3.h.

// The scanner measures search words and hits in 16-bit counts: a longer
// search text is refused, never cut.
constexpr int32_t MaxSearchLength = 65535;

// One parsed search word.
struct new_search_word_format_rec {
    QString typed_in_widestr;  // as typed, after splitting at "/"
    // The working form: end markers and the context part removed, wildcards
    // and tag brackets as codes, leading and trailing spaces trimmed.
    QString search_text;
    std::array<QString, 4> copies;  // indexed by sw_copy_type
    uint8_t flags = 0;              // SW_EXACT_CASE, SW_AT_WORD_START, SW_AT_WORD_END
    int32_t n_to_find = 0;          // most hits wanted per search; below 1 no limit
    int32_t hits_found = 0;         // counted by the word's user
    QString sw_context_needed;      // typed after " context:="
    int32_t spaces_in_sw = 0;       // spaces in search_text
    int32_t spare = 0;
    bool ambiguous = false;         // the working form differs from the typed form or holds a wildcard
    bool auto_lemma_added = false;  // added from a lemma list by the caller
    bool copies_converted = false;  // converted_copies hold the copies for an 8-bit buffer
    bool has_context_word = false;
    bool achou_suficiente = false;  // enough found; kept for the caller
    bool contains_a_tag = false;    // both brackets of a tag were translated
    // The four copies in the code page of an 8-bit buffer, each converted
    // whole (their byte lengths are what the scanner is given), and that code
    // page; valid while copies_converted is set.
    std::array<QByteArray, 4> converted_copies;
    uint32_t converted_codepage = 0;
};

// Strips "==" from the start and from the end (either sets SW_EXACT_CASE), a
// leading "*" (else sets SW_AT_WORD_START) and a trailing "*" (else sets
// SW_AT_WORD_END); returns the flags.
uint8_t ParseSearchWordEnds(QString &word);
// The flags with each word-end anchor kept only where the search text (in
// working form, wildcards as codes) can meet it: SW_AT_WORD_START when its
// first character is a word character or a wildcard code, SW_AT_WORD_END the
// same for its last. A text that begins with a tab, a line break, a blank or
// a punctuation mark has no word start to begin at: anchored there, a tab
// between two words could never be found. Other bits stay.
uint8_t AnchorsTheTextCanMeet(uint8_t flags, QStringView workingText);
// "^" 30, "#" 27, "*" 29, "?" 28, the any-string symbol 21.
void TranslateSearchWildcards(QString &word);
// Every any-word symbol becomes 26.
void TranslateAnyWordSymbol(QString &word);
// For each of the six bracket pairs in order: the opening character becomes
// 25; then, while some opening bracket has been found, the closing character
// becomes 24. True only when an opening bracket and the closing brackets
// that followed were all found.
bool TranslateTagBracketChars(const ignore_tag_type &brackets, QString &word);
// copies: the search text unchanged, in upper and in lower case, and in
// title case (the first character upper, the rest lower), each mapped
// character by character so all four are as long as the search text.
void FillSearchWordCopies(new_search_word_format_rec &rec);
// A word already in working form (the caller checked it): only its end
// markers are stripped.
void ParseSearchWordPreChecked(const QString &text, new_search_word_format_rec &rec);
// The full parse of a typed word. An empty context part (" context:=" with
// nothing after it) gives no context word.
void ParseSearchWordFully(const ignore_tag_type &brackets, const QString &text, new_search_word_format_rec &rec);
// The parts of a typed text: with split on, cut at each "/" that is neither
// the first nor the last character and has no double quote beside it.
QStringList SplitSearchWordsAtSlashes(const QString &text, bool split);
// Every "<" with a ">" somewhere after it becomes 25, and the first such ">"
// 24, so a text can be searched for words holding tags.
QString MarkTagBracketsInSearchWord(const QString &word);
// For the log: 24 becomes ">", 25 "<", any other code below 32 a space.
QString ReadableHitExcerpt(const QString &text);

// One parsed word, held by the word list.
class TSWHolder {
public:
    explicit TSWHolder(const new_search_word_format_rec &rec) : data(rec) {}
    new_search_word_format_rec data;
};

// The words of a set, owned; a word keeps its address while it is held.
class TSWList {
public:
    int Count() const { return int(items_.size()); }
    TSWHolder *Items(int index) const;
    void Insert(int index, std::unique_ptr<TSWHolder> holder);
    void Move(int from, int to);
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TSWHolder>> items_;
};

class TSearchAndDoEngine;

// An ordered set of search words.
class TBaseSearchItems {
public:
    // CreateBlank: no words, no tag brackets, locale 0, no splitting.
    TBaseSearchItems();
    // Create: the tag brackets, the locale and whether to split at slashes.
    TBaseSearchItems(const ignore_tag_type &tagBrackets, uint32_t LCID, bool splittingAtSlashes);
    virtual ~TBaseSearchItems();
    TBaseSearchItems(const TBaseSearchItems &) = delete;
    TBaseSearchItems &operator=(const TBaseSearchItems &) = delete;

    // Parses the text and inserts its parts at index (in typed order);
    // parts whose search text comes out empty, or longer than
    // MaxSearchLength, are dropped. The base always answers true.
    virtual bool InsertParsedSearchWords(int index, const QString &text);

    bool AddASearchWord(const QString &text);
    // The same; when exactly one word was added it gets n_to_find.
    bool AddASearchWord(const QString &text, int32_t max_to_get);
    // The same; the words added are marked as added from a lemma list or not.
    bool AddASearchWord(const QString &text, bool auto_lemma);
    bool InsertASearchWordAtTop(const QString &text, bool use_any_lemmas);

    int Count() const { return fSearchWordList.Count(); }
    void Clear();
    void ClearHits();
    // hits_found of word i := hits[i], for i below both counts.
    void SetHits(const QList<int32_t> &hits);

    // Access by index; an index outside 0..Count-1 gives the empty answer.
    new_search_word_format_rec GetSearchWordRec(int i) const;  // zero record
    new_search_word_format_rec *SearchWordRecPtr(int i);       // null
    void PutSearchWordRec(int i, const new_search_word_format_rec &rec);  // ignored
    int32_t HitsFound(int i) const;                            // 0
    int32_t SpacesInSearchWord(int i) const;                   // 0
    // The typed form with its end markers stripped (empty), and its flags (0).
    QString GetTypedSearchWord(int i) const;
    QString GetTypedSearchWord(int i, uint8_t &flags) const;

    // The stripped typed forms joined with "/".
    QString GetAllTypedSearchWordsAsOne() const;
    QString AllTypedSearchWordsAsOne() const { return GetAllTypedSearchWordsAsOne(); }
    // The stripped typed forms in order; the set keeps the list.
    const QStringList &GetPlainSearchWords();
    const QStringList &PlainSearchWords() { return GetPlainSearchWords(); }

    // The parts the text would be split into.
    QStringList TypeInParts(const QString &text) const;
    // The first word typed exactly as text (case-sensitive), or -1; yields at
    // each word.
    int TypeInIndexOf(const QString &text) const;
    // Moves word old_index to the top when 0 < old_index < Count.
    void MoveToTop(int old_index);

    // Search-word file: UTF-16 little-endian with a byte-order mark, one
    // typed word per line (CR LF after each). Loading reads a file in the
    // encoding its byte-order mark names (UTF-16 either way, UTF-8; without
    // one the system code page), cutting lines at CR, LF and NUL; it empties
    // the word list (not the plain list), adds every non-empty line and
    // answers whether a word was added. A file that cannot be read, or of
    // more than 16 MiB, is refused with false and leaves the words as they
    // were. Saving replaces the file only when the whole file was written.
    bool LoadFromFile(const QString &fileName);
    bool SaveToFile(const QString &fileName) const;
    // Stream form: an int32 count, then each typed word as a stored string.
    // Reading adds the words only when the whole count was read; false for a
    // broken or short stream.
    bool ReadFromStream(QIODevice &stream);
    bool SaveToStream(QIODevice &stream) const;
    bool ReadFromStream(TBinaryReader &r);
    bool SaveToStream(TBinaryWriter &w) const;

    int32_t CurrentSearch() const { return fCurrentSearch; }
    void SetCurrentSearch(int32_t value) { fCurrentSearch = value; }
    uint32_t TheLCID() const { return fLCID; }
    void SetTheLCID(uint32_t LCID) { fLCID = LCID; }
    bool SplittingAtSlashes() const { return fSplitting_at_slashes; }
    void SetSplittingAtSlashes(bool value) { fSplitting_at_slashes = value; }
    bool FormatPreChecked() const { return fFormatPreChecked; }
    void SetFormatPreChecked(bool value) { fFormatPreChecked = value; }
    bool FromAFile() const { return fFrom_a_file; }
    void SetFromAFile(bool value) { fFrom_a_file = value; }

    ignore_tag_type ignore_tags;

protected:
    // Inserts the parsed parts at index in typed order, passing over those
    // that accept (when given) refuses; returns the index of the first word
    // inserted and sets inserted to their number.
    int InsertParts(int index, const QStringList &parts,
                    const std::function<bool(const new_search_word_format_rec &)> &accept, int &inserted);

    QStringList fPlainSWS;
    int32_t fCurrentSearch = 0;
    TSWList fSearchWordList;
    uint32_t fLCID = 0;
    bool fSplitting_at_slashes = false;
    bool fFormatPreChecked = false;
    bool fFrom_a_file = false;
};

// Context words of a concordance, with the switch that requires all of them.
class TContextWordItems : public TBaseSearchItems {
public:
    using TBaseSearchItems::TBaseSearchItems;
    bool require_all_context_words = false;
};

class TExclusionWordItems : public TBaseSearchItems {
public:
    using TBaseSearchItems::TBaseSearchItems;
};

class TTagContextWordItems : public TBaseSearchItems {
public:
    using TBaseSearchItems::TBaseSearchItems;
};

// The search words of a run. A typed text already held is refused (false);
// so is a part that searches for what a word held already searches for (the
// same working form, flags and context word), whether typed earlier or
// repeated within the text, so that no hit is reported twice. Once any word has a context word of its own, the set
// keeps a context-word set and an engine for searching it.
class TSearchWordItems : public TBaseSearchItems {
public:
    using TBaseSearchItems::TBaseSearchItems;
    ~TSearchWordItems() override;

    bool InsertParsedSearchWords(int index, const QString &text) override;
    // Whether any word held has a context word of its own.
    bool HasAnyContextWords() const;
    TSearchAndDoEngine *TempEngine() const { return ftempEngine.get(); }
    TContextWordItems *TempCWItems() const { return ftempCWItems.get(); }

private:
    std::unique_ptr<TSearchAndDoEngine> ftempEngine;
    std::unique_ptr<TContextWordItems> ftempCWItems;
};

// ---------------------------------------------------------------------------
// The search engine

// One hit, as the found event receives it.
struct TSearchFound_Rec {
    const void *start_of_text = nullptr;
    const void *start_of_memory = nullptr;  // the buffer's first character
    const void *where_hit_started = nullptr;
    int32_t percent_of_file = 0;            // 0 to 100; 0 when the file size is unknown
    int32_t hit_pos_in_wchar_kinds = 0;
    int32_t FileBytePos = 0;                // the buffer's first byte within its file
    int32_t exact_hit_len = 0;              // every character the hit spans
    int32_t hit_characters = 0;             // those that are not passed-over mark-up
    int32_t search_number = 0;
    int32_t hit_pos_in_characters = 0;      // characters (bytes of an 8-bit text) before the hit
    std::array<uint8_t, 20> spare{};
    // The running statistics up to the hit; the heading number and position
    // ([3], [8]) are -1 outside headings.
    TSearchStatsRec count_stats;
};

// Answers true when the hit counts towards the word's limit.
using TSearchFoundEvent = std::function<bool(TSearchAndDoEngine *Sender, TSearchFound_Rec &SearchFound)>;
using TWordCountEvent = std::function<void(TSearchAndDoEngine *Sender, TSearchStatsRec &Word_count)>;

class TSearchAndDoEngine {
public:
    // preAssignedKinds: the caller's kinds array for the buffers to come (two
    // entries more than a buffer has characters), or null for kinds the
    // engine works out itself for each buffer. Those of a UTF-16 buffer of
    // more than OwnKindsStretch characters it works out and holds a stretch
    // at a time, as the search goes on, so that they cost a bounded amount
    // whatever the buffer's length; hits, their places and the running
    // statistics are those of the whole buffer's kinds. The kinds of a
    // stretch are those of the text as the search reaches it: text that a
    // found event changes in place further on keeps the kinds it had.
    static constexpr qint64 OwnKindsStretch = qint64(1) << 20;
    TSearchAndDoEngine(bool bufferInUnicode, bool searchWordsInUnicode, uint32_t LCID,
                       uint16_t *preAssignedKinds = nullptr);
    virtual ~TSearchAndDoEngine();
    TSearchAndDoEngine(const TSearchAndDoEngine &) = delete;
    TSearchAndDoEngine &operator=(const TSearchAndDoEngine &) = delete;

    // The buffer runs to its terminating zero (a 16-bit one in a UTF-16
    // buffer). Unless the kinds are the caller's, the engine works them out.
    void SetABuffer(const void *buffer);
    // Ready for SearchAndDo when a found event is given. completeFileSize
    // (0 or -1 when unknown) is only used for the hits' percentages.
    void PrepareFirst(const void *buffer, int32_t completeFileSize, int32_t bufferStartPosInFile,
                      TSearchFoundEvent found, TWordCountEvent wordCount);
    // Takes a processed buffer as the text reader made it: its text, kinds
    // (the caller's; worked out by the engine when null), the last kind entry
    // and the length, without scanning the text. Tags are passed over.
    void PrepareForConcordancing(const QString &fileName, const void *startOfText, uint16_t *kinds,
                                 uint16_t *kindsEnd, int32_t completeFileSize, int32_t bufferCharacters,
                                 int32_t bufferStartPosInFile, bool skipPunctuation, TSearchFoundEvent found,
                                 TWordCountEvent wordCount);
    // Keeps the user's allowed characters inside words (outside/middle_chars.h),
    // in the kinds of every stretch to come too.
    void HandleAllowables(const QString &allowed, bool allowAtRight, bool allowAtLeft);
    void SetArrayOfTagsFound(const TTagsFoundArray &tagsFound) { ArrayOfTagsFound = tagsFound; }
    void ClearChunkTextStats() { ThisFileChunk_Stats = TSearchStatsRec(); }
    void SetTheLCID(uint32_t LCID);

    // The run the engine searches in: it reads where to begin
    // (Global_LowestJumpTo) and keeps the heading state (Global_in_heading)
    // in that run's context. The process's unless whoever drives the engine
    // gives it the run of its own job before searching.
    TRunContext &Run() const { return *fRun; }
    void SetRunContext(TRunContext &run) { fRun = &run; }

    // Searches the buffer for the word, calling the found event per hit, from
    // the run's Global_LowestJumpTo on (bytes, rounded down to a whole character),
    // until the word's n_to_find accepted hits, the end of the buffer,
    // FoundEnough or Cancel. True when the search ran (found or not); false,
    // with a line in the log, when it could not: not ready, no buffer, no
    // word, an empty search text, or one longer than MaxSearchLength (in
    // 8-bit bytes too). An exception inside the search comes out as
    // Exception("problem searching <file> for \"<typed word>\": <cause>"),
    // the cause being the message of what was thrown (left out, with the
    // colon, when what was thrown carries none).
    bool SearchAndDo(new_search_word_format_rec *item);
    bool SearchAndDo(new_search_word_format_rec *item, int32_t item_num);
    // Either ends the running search after the current hit.
    void FoundEnough() { fChega = true; }
    // Whether the last search passed every character of the buffer, from
    // its first on, with no jump: its running statistics then hold the
    // words of the whole buffer.
    bool PassedTheWholeBuffer() const { return fPassedTheWholeBuffer; }
    void Cancel();

    const void *Buffer() const { return fBuffer; }
    int32_t BufferLength() const { return fBuffer_Characters; }
    // The kinds: of the whole buffer, or of the stretch held, whose first
    // character is the buffer's KindsHeldFrom().
    uint16_t *BufferDetails() const { return fBufferDetails; }
    qint64 KindsHeldFrom() const { return fStretchFrom; }
    uint16_t *BufferDetailsStart() const { return fBufferDetailsStart; }
    uint16_t *BufferDetailsEnd() const { return fBufferDetailsEnd; }
    bool BufferInUnicode() const { return fBufferInUnicode; }
    // For the buffers to come.
    void SetBufferInUnicode(bool value) { fBufferInUnicode = value; }
    bool SearchWordsInUnicode() const { return fSearchWordsInUnicode; }
    int32_t HitsFound() const { return fHits_found; }
    bool Ready() const { return fReady; }
    bool Cancelled() const { return fCancelled; }
    bool SkipPunctuation() const { return fSkipPunctuation; }
    void SetSkipPunctuation(bool value) { fSkipPunctuation = value; }
    bool SkipAnyTags() const { return fSkipAnyTags; }
    void SetSkipAnyTags(bool value) { fSkipAnyTags = value; }
    // Who is told of each sentence, paragraph, heading and section that a
    // scan passes the end of (none when null); the handlers must outlive
    // the scans.
    void SetUnitEnds(const TUnitEndHandlers *handlers) { fUnitEnds = handlers; }
    // A found event that moved the run's Global_LowestJumpTo says so here: the search
    // then goes on from there (never at or before the current hit).
    void SetLowestJumpToChanged(bool value) { fLowestJumpToChanged = value; }
    const QString &ReplaceText() const { return fReplace_text; }
    void SetReplaceText(const QString &text) { fReplace_text = text; }
    uint32_t TheLCID() const { return fLCID; }
    const TConcSettingsRec32 &ConcordanceSettings() const { return fConcordanceSettings; }
    void SetConcordanceSettings(const TConcSettingsRec32 &settings) { fConcordanceSettings = settings; }
    const QString &Filename() const { return fFilename; }
    void SetFilename(const QString &name) { fFilename = name; }
    const TSearchFoundEvent &SearchFoundEvent() const { return fSearchFoundEvent; }
    void SetSearchFoundEvent(TSearchFoundEvent event) { fSearchFoundEvent = std::move(event); }

    TSearchStatsRec ThisFileChunk_Stats;  // runs on until ClearChunkTextStats
    int32_t Codepage = 0;                 // the ANSI code page of 8-bit buffers
    int32_t current_search_row = 0;
    int32_t current_search_number = 0;
    bool IsAdditionalEngine = false;
    TTagsFoundArray ArrayOfTagsFound{};
    int32_t FileBytePos = 0;

protected:
    // Worked-out kinds for the current buffer (unless pre-assigned).
    void ComputeOwnKinds(const void *text, int32_t length);

private:
    // The steps of SearchAndDo.
    // Whether a search can run at all; logs why not.
    bool SearchCanRun(const new_search_word_format_rec *item) const;
    // The scanner's options for the word: its copies in the buffer's form
    // (converted once per code page for an 8-bit buffer), length and flags. False, logged, for a word too long for
    // the scanner or empty in the buffer's code page.
    bool ScannerOptionsFor(new_search_word_format_rec &item, TFindWantedOptions &options) const;
    // Where the search begins: the run's Global_LowestJumpTo as a character
    // index.
    qint64 JumpPosition() const;
    void LogSeeking(const TFindWantedOptions &options, qint64 position) const;
    // Calls the scanner from position on, hit after hit, handing each hit to
    // the found event, until the word's limit, the end of the buffer,
    // FoundEnough or Cancel.
    void ScanHitByHit(const new_search_word_format_rec &item, TFindWantedOptions &options, qint64 position);
    TSearchFound_Rec HitRecord(const void *hit, qint64 hitIndex, uint16_t hitCharacters,
                               uint16_t exactHitLen) const;
    void LogHit(const TSearchFound_Rec &found, qint64 hitIndex, qint64 index, qint64 left) const;
    // Where the scan goes on after a hit: the next character, or where the
    // found event jumped to when that lies beyond the hit.
    qint64 NextPosition(qint64 hitIndex);
    // Own kinds held a stretch at a time: the stretch that a scan from index
    // needs (ScanReadsBehind before it, ScanReadsAhead after the places it
    // may try), kinds already held being kept; where the places that the
    // stretch lets a scan try end (past the buffer's end in the last
    // stretch); whether the stretch held serves a scan from index.
    void HoldKindsFor(qint64 index);
    qint64 PlacesEndOfStretch(qint64 index) const;
    bool StretchServes(qint64 index) const;
    // The kinds of the buffer's characters [from, to), with the allowed
    // characters kept, worked out with one character more on each side (a
    // surrogate pair, the neighbours the word rules look at).
    void WorkOutKinds(qint64 from, qint64 to, uint16_t *kinds);
    // Points the kinds at the stretch held.
    void PointAtStretch();

protected:

    TRunContext *fRun = &ProcessRunContext();
    TWordCountEvent fWordCountEvent;
    TSearchFoundEvent fSearchFoundEvent;
    uint16_t *fBufferDetails = nullptr;
    uint16_t *fBufferDetailsStart = nullptr;
    uint16_t *fBufferDetailsEnd = nullptr;
    const void *fBuffer = nullptr;
    int32_t fHits_found = 0;
    int32_t fComplete_file_size = 0;
    int32_t fBuffer_Characters = 0;
    bool fChega = false;
    bool fPassedTheWholeBuffer = false;
    bool fSkipPunctuation = false;
    bool fSkipAnyTags = false;
    const TUnitEndHandlers *fUnitEnds = nullptr;
    bool fCancelled = false;
    bool fPreAssigned = false;
    bool fReady = false;
    bool fLowestJumpToChanged = false;
    bool fSearchWordsInUnicode = true;
    bool fBufferInUnicode = true;
    QString fReplace_text;
    uint32_t fLCID = 0;
    TConcSettingsRec32 fConcordanceSettings;
    QString fFilename;
    std::vector<uint16_t> fOwnKinds;
    // With fKindsInStretches fOwnKinds holds [fStretchFrom, fStretchTo) and,
    // when that runs to the end, two zeros more; none is held while
    // fStretchTo is not above fStretchFrom.
    bool fKindsInStretches = false;
    qint64 fStretchFrom = 0;
    qint64 fStretchTo = 0;
    qint64 fStretchPlacesEnd = 0;
    std::vector<uint16_t> fKindsScratch;
    // The allowed characters HandleAllowables was given, for the stretches.
    bool fAllowablesGiven = false;
    QString fAllowed;
    bool fAllowedAtRight = false;
    bool fAllowedAtLeft = false;
};

// An engine for context and exclusion words: it writes no log lines.
class TAdditionalSearchAndDoEngine : public TSearchAndDoEngine {
public:
    TAdditionalSearchAndDoEngine(bool bufferInUnicode, bool searchWordsInUnicode, uint32_t LCID,
                                 uint16_t *preAssignedKinds = nullptr);
};

// A yes/no test of the engine's buffer for one word, for searching list
// entries.
class TWLSearchAndDo : public TSearchAndDoEngine {
public:
    using TSearchAndDoEngine::TSearchAndDoEngine;

    // With SW_EXACT_CASE the word is kept as it is in all three forms;
    // otherwise search_text is its upper case, lo_copy its lower case and
    // title_copy its title case.
    void SetSearchWord(const QString &word, uint8_t flags);
    // Whether the word occurs in the buffer (a trailing "*", code 29, is not
    // looked for). False at once for a buffer shorter than the word.
    bool QuickSearchFoundIgnoringTags();

    QString lo_copy;
    QString title_copy;
    QString search_text;
    uint8_t flags = 0;

private:
    std::vector<uint16_t> fBufferPWChar;
};

// ---------------------------------------------------------------------------
// Hit lists

class TSearchFoundHolder {
public:
    explicit TSearchFoundHolder(const TSearchFound_Rec &rec) : fData(rec) {}
    TSearchFound_Rec fData;
};

// Hits, sorted by their byte offset from the start of their buffer.
class TSearchFoundList : public T3SortYieldingList<TSearchFoundHolder> {
public:
    // The holder's offset (where_hit_started - start_of_memory, in bytes).
    static int64_t OffsetOf(const TSearchFoundHolder &holder);
    // 0 when the holder's offset equals base_int, -1 when base_int is
    // smaller, 1 when it is larger.
    int Compare(const TSearchFoundHolder &holder) const;

    int64_t base_int = 0;

protected:
    void SetBase(const TSearchFoundHolder &item, int key) override;
    // Ascending by offset.
    int CompareWithBase(const TSearchFoundHolder &item) override { return -Compare(item); }
};
