#pragma once
// The lines of one concordance document: a results list of list kind 10
// whose entries are TConcordanceEntry. It gives one line's record (and can
// widen a line by reading it again from its source text), the grid's
// numeric columns, the word at a span position for the computations, the
// per-search-word line limit, the back-filling of unit lengths while the
// text processor runs, merging and the stop-list hook.
//
// Saved form: the saved-list stream of the list base (version 22 or more)
// followed by the list's 192-byte colour block (144 bytes in lists of
// version 10 and below).
//
// The sort kinds and their comparisons are in conc_sorts.cpp. The text
// processor that re-reads a line is filled in by its own unit: the list
// reaches it through TConcordanceRereader, installed once at start.

#include "core/work_base.h"
#include "corpus/concordance_entry.h"
#include "corpus/concordance_modify.h"
#include "outside/mdef.h"
#include "outside/extra_font_list.h"

#include <QIODevice>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class T_WholeConcordHolder;
class TConcordanceList;

// The collocate whose occurrences the lines highlight.
struct TConcordanceHighlightRec {
    bool active = false;
    bool only_left = false;
    bool only_right = false;
    int32_t sw_number = 0;
    QString w;
    TConcordance_span_type span_pos = 0;  // 101: anywhere within the horizons
};

// A replacement for the concordance sorts of the list itself (conc_sorts.cpp),
// used in their place while one is installed.
class TConcordanceSorts {
public:
    virtual ~TConcordanceSorts() = default;
    // Makes kind the level-0 sort, alone.
    virtual void SetMainSort(TConcordanceList &list, uint8_t kind) = 0;
    // Sorts lines start..finish by sort kind how with the given LCID.
    virtual void CompleteResort(TConcordanceList &list, uint32_t newLCID, uint8_t how, int32_t ACol, int32_t start,
                                int32_t finish, bool with_undo) = 0;
    // Fills the list's base values from the pivot line for the level's kind.
    virtual void SetBase(TConcordanceList &list, TMVBaseListObject *P, uint8_t SortStage) = 0;
};
void SetConcordanceSorts(std::shared_ptr<TConcordanceSorts> sorts);
TConcordanceSorts *ConcordanceSorts();

// What a re-read of one line asks of the concordancer's text processor.
struct TConcordRereadRequest {
    TChosenFileDetailsFullRec file;  // the line's source text
    uint32_t start_byte = 0;         // where to start reading
    uint32_t known_hit = 0;          // the hit's byte position
    int32_t characters_to_save = 0;  // characters of context to keep; twice as many are read
};

// The text processor reading a line again from its source text.
class TConcordanceRereader {
public:
    virtual ~TConcordanceRereader() = default;
    // Rebuilds line from the text; true when the processor set up and read
    // the file, with file_size its size in bytes.
    virtual bool Reread(T_WholeConcordHolder &document, const TConcordRereadRequest &request,
                        TConcordEntryRec &line, int64_t &file_size) = 0;
};
void SetConcordanceRereader(std::shared_ptr<TConcordanceRereader> rereader);
TConcordanceRereader *ConcordanceRereader();

// The comparison of the sorts of lists computed from the lines (clusters):
// two int32 values, the larger first, letting the window process messages
// on every call since those lists can be long. Their texts compare with
// the ordinal comparisons of conc_sort_info.h.
int32_t CompareIntegersDescendingYielding(int32_t a, int32_t b);

// Room for the lines a run makes, many to a heap block: a hit then costs no
// heap block and no reference count of its own, for each line's reference
// shares the count of its block. A block goes when the last of its lines is
// let go; a line taken out of its list stays in its block until then.
class TConcordLineBlocks {
public:
    // A new line of list, taking d over, in the list's string mode.
    TMVEntryRef Make(TMVBaseDataClass *list, bool using_Unicode, TConcordEntryRec &&d);

private:
    class TBlock;
    std::shared_ptr<TBlock> current_;
};

class TConcordanceList : public TMVBaseList {
public:
    static constexpr int32_t LeastSavedVersion = 22;
    static constexpr int32_t LastVersionWithShortColours = 10;
    static constexpr int OldColourBytes = 144;
    // Lines this long are never widened from their source text.
    static constexpr int32_t LongestRereadLine = 5000;
    // Characters a re-read adds to a line.
    static constexpr int32_t RereadWidening = 2000;
    // The main sort of a new list: by source text name.
    static constexpr uint8_t SourceFileSortKind = 13;
    // The line statistics' units.
    enum TLineUnit : int { SentenceUnit = 1, ParagraphUnit = 2, HeadingUnit = 3, SectionUnit = 4 };

    TConcordanceList(TMVBaseListObjectClass TheEntriesClass, T_WholeConcordHolder *patrao, int32_t signature,
                     list_type ListType, uint8_t AGridKind);
    ~TConcordanceList() override;

    int32_t CompareReversedWithBase(TMVBaseListObject *Item, const TCompareKey &key) override;
    int32_t Add(TMVEntryRef AObject) override;
    int32_t Cumulative_distinguisher() override { return -1; }
    void DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) override;
    int32_t Find_PosWord(const TStoredWord &w, bool case_sensitive, bool at_start, bool at_end, bool is_number,
                         int32_t from_row) override;
    int32_t Find_Word(const TStoredWord &w) override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    // The characters-per-line value of the settings store's concordance
    // settings.
    int32_t SaveAsCharacters() override;
    bool ReadFromStream(QIODevice &Stream) override;
    bool SaveToStream(QIODevice &Stream) override;
    void SetBase(TMVBaseListObject *p, uint8_t SortStage) override;
    // Keys for the sorts by source text (the rank of its name among the
    // list's texts) and by word number, so that a sort of many lines
    // collates each name once rather than at every comparison.
    bool MakeSortKeys(uint8_t level, int32_t lo, int32_t hi, TSortKeys &keys) override;
    // Marks deleted every line whose search word, as it stands in the line,
    // is the stop-list word in any case; position runs from 1 to total.
    void StoplistWordFound(const QString &text, bool text_is_unicode, int32_t position, int32_t total) override;
    // The other list's lines come over with no source text and no search
    // word (-1) until the document merge gives them theirs.
    bool MergeWith(TMVBaseList &Another) override;

    TConcordanceEntry *Line(int32_t i) const;
    // Adds a new line made from d (taken over) at the list's end, in room
    // shared with the lines made before it; its index.
    int32_t AddLine(TConcordEntryRec &&d);
    // A copy of line ARow's record (all zero outside the list). With
    // re_reading_from_source, a line under 5000 characters is first read
    // again, wider, from its source text when that text is still there; a
    // text found gone is marked moved and never tried again.
    TConcordEntryRec ConcordData(int32_t ARow, bool re_reading_from_source);
    void ClearHighlightRec() { HighlightRec = TConcordanceHighlightRec(); }
    void ClearHighlightCollocFreqs();
    // Every line's tags take the tag table's colours.
    void ChangeTagColours(const std::vector<TextTagRec> &new_arr);
    // True when some line has no context-word list (its mean word rank is
    // unknown).
    bool AnyUnknownAverageWordFrequency() const;
    // The word at span of a line, trimmed of trailing non-letters (and, for
    // the search word, of tags at either end when it holds one); null when
    // there is none within limit characters. With the document's lemma
    // setting, every span but 50 gives the lemma head; lemmatised tells
    // whether the lemma list knew the word.
    TStoredWord WordAtSpan(const TConcordEntryRec &d, TConcordance_span_type span, bool &lemmatised,
                           int32_t limit);
    // Where the word WordAtSpan gives lies in the line, found without the
    // word being made (except to look it up in the lemma list).
    struct TWordPlace {
        qsizetype start = 0;  // units (UTF-16) or bytes (8-bit) into the line
        qsizetype length = 0;  // 0: no word
        bool lemmatised = false;
        // The lemma head in place of the line's word: only with the lemma
        // setting, for a known word, at a span other than 50.
        bool head_replaces = false;
        QString head;
        bool Found() const { return length > 0; }
    };
    TWordPlace WordPlaceAtSpan(const TConcordEntryRec &d, TConcordance_span_type span, int32_t limit);
    // The word at place of line d, as WordAtSpan gives it.
    TStoredWord WordAt(const TConcordEntryRec &d, const TWordPlace &place) const;
    // False while there are fewer lines than round(search words x limit).
    bool LineLimitReached(int32_t limit) const;
    // After unit `unit` (1 to 4) numbered `number` ended with `length`:
    // while the unit is pending, every line of that unit since the first
    // one not yet completed gets the length.
    void CompleteUnitLengths(int unit, int32_t number, int32_t length);
    // The source text of line d: -1 when its number is outside the
    // file-name list.
    int32_t SourceFileIndex(const TConcordEntryRec &d) const;

    // The line display (concordance_display.cpp)
    // A grid cell: numeric columns from NumericalData, column 1 the built
    // line (its plain-text form with textOnly), 2 the category, 3 the tag
    // context, 13 the source text (empty while blanking), 14 the text's date.
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    // The shown text of line ARow (0-based): tags hidden or shown by the
    // document's settings, blanking, sentence-only and tag-string-only cuts,
    // a trailing space. Leaves the search word's 1-based column and length in
    // display_sw_column / display_sw_length, the words and tags to colour in
    // SortAndTagPosList, display_fonts and the words-and-tags displayer.
    QString BuildLineText(int32_t ARow);
    // The plain-text form of the text BuildLineText gave last: the settings
    // store's markers before the search word and the context words, then
    // characters_to_copy characters centred on the search word.
    QString PlainTextLine(const QString &built);
    // Whether a tag of this number is shown under the document's hiding sets.
    bool TagIsShown(int32_t tag_number) const;
    int32_t display_sw_column = 0;
    int32_t display_sw_length = 0;
    TExtraFontList display_fonts;

    T_WholeConcordHolder *Document() const { return fpatrao; }

    // --- Source-text modification from the concordance (concordance_modify.cpp)
    // mst_set: a tag from each line's set text at its hit; mst_search_word:
    // the words of each multi-word hit joined by SW_char; -1 for mst_none,
    // else the number of lines whose text was changed. What was left alone
    // is in LastModifyReport.
    int32_t ModifySourceTexts(TModifySourceTexts how, QChar SW_char, const QString &initials, bool dated) override;
    TSourceTextModifyReport LastModifyReport;

    // --- sorts (conc_sorts.cpp); kinds are TConcordanceSortKind values
    // Makes kind the sort of level (0 to 2) in settings and in the
    // document's settings; a kind above 29 changes nothing.
    void SetSortKind(uint8_t kind, uint8_t level, TSortSettings &settings);
    // kind alone on level 0 (with the word-number level a file-name sort
    // brings).
    void SetMainSort(uint8_t kind);
    void Set2Sorts(uint8_t one, uint8_t two);
    void Set3Sorts(uint8_t one, uint8_t two, uint8_t three);
    // Sorts lines start..finish by kind how under newLCID, the highlight
    // counts worked out afresh.
    void CompleteResort(uint32_t newLCID, uint8_t how, int32_t ACol, int32_t start, int32_t finish, bool with_undo);
    // Every line by the sorts as they are set.
    void CompleteResort(int32_t ACol, bool with_undo);
    // Levels sorting by a count, a position or a source (kinds 12 to 27)
    // run descending, the others ascending.
    void SetDefaultSortDirections();
    // The sort kind of level 0 to 2.
    uint8_t SortKind(int level) const;
    // How many times the highlighted collocate occurs in the line within
    // the reach of the collocate horizons; stored in the line unless the
    // highlight position lies outside that reach.
    int32_t HighlightCount(TConcordanceEntry &line);
    int32_t CompareLevel0(TMVBaseListObject *Item, const TCompareKey &key) { return CompareAtLevel(0, Item, key); }
    int32_t CompareLevel1(TMVBaseListObject *Item, const TCompareKey &key) { return CompareAtLevel(1, Item, key); }
    int32_t CompareLevel2(TMVBaseListObject *Item, const TCompareKey &key) { return CompareAtLevel(2, Item, key); }
    int32_t CompareAtLevel(int level, TMVBaseListObject *Item, const TCompareKey &key);
    // The base the sort of level SortStage compares lines with.
    void SetSortBase(TMVBaseListObject *P, uint8_t SortStage);

    QString tag_string_only_on;
    QString tag_string_only_off;
    T_WholeConcordHolder *fpatrao = nullptr;  // not owned
    std::array<int32_t, 3> fSpecialCmpFlags{};
    std::array<TSortInfoRec, HighestSpan + 1> Srt_Pos_info{};
    int32_t fsearch_words_to_seek = 1;
    int32_t fFattest_hit = 0;
    int32_t characters_to_copy = 0;
    TConcordance_span_type fcurrentsort_span = SearchWordSpan;
    std::array<bool, 2> fAtFileEdge{};  // start, end
    colour_and_typeface_rec fSpare_colours;
    bool fHasTagFileData = false;
    TConcordanceEntry *last_ConcordEntry = nullptr;
    TConcordEntryRec last_ConcordEntryRec;
    TSortInfoRecList display_context_sorts;
    TConcordanceHighlightRec HighlightRec;
    TSortAndTagMergedList SortAndTagPosList;
    bool releia_arquivo = false;
    QString last_filename_to_reread;
    int32_t centre_pos = 0;
    int32_t left_padding = 0;
    int32_t attempts_to_reread_source_file = 0;
    bool sw_limit_reached = false;
    QList<int32_t> sws_found_counter{0};

    // The line statistics still waiting for their unit's length, per unit
    // 1 to 4: whether one is pending and the first line not yet completed.
    // The text processor sets them when a run starts.
    std::array<bool, 5> unit_length_pending{};
    std::array<int32_t, 5> first_uncompleted_line{};

    // Where a list without a document keeps its sort kinds and case
    // switches (a document keeps them in its settings).
    std::array<uint8_t, 3> fSortKinds{};
    std::array<uint8_t, 3> fSortCaseSensitive{};
    double base_compare_date = 0;
    // The source text of the file-name sort's base line (-1 for none known,
    // NoBaseFile before a base is set).
    static constexpr int32_t NoBaseFile = INT32_MIN;
    int32_t base_compare_file = NoBaseFile;

private:
    TConcordLineBlocks fLineBlocks;
    // Each byte of an 8-bit line as the character it converts to alone,
    // for the code page it was filled for (0 before it is first needed).
    std::array<QChar, 256> fByteChars{};
    uint32_t fByteCharsCodePage = 0;
    QChar ByteChar(uint8_t byte, uint32_t codePage);
    uint8_t &sortKindSlot(int level);
    bool sortLevelCaseSensitive(int level) const;
    bool showRawNumbers() const;
    int32_t entryIndex(const TMVBaseListObject *Item) const;
    // Locale comparison with the flags of the level being compared.
    int32_t compareWords(const TStoredWord &a, const TStoredWord &b, int level) const;
    int32_t CompareLineText(TMVBaseListObject *Item, const TCompareKey &key);
    void markSourceMoved(int32_t fileIndex);
};
