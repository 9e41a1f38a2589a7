#pragma once
// The index handler: owns one word-list index on behalf of a word-list
// document. It opens or makes the index files, takes every running word of
// the texts being indexed and appends it, keeps the word types in two trees
// (by word while indexing, by type number afterwards), saves the index and
// answers look-ups: a word's type number, a type's word, the places of a word
// or of a phrase. The analyses over a finished index (the association and
// cluster passes, moving windows, the statistics export) ask its read-only
// view (View(), corpus/index_view.h) as plain functions; the handler's
// members of those names choose the types a pass takes and run them.
//
// While texts are indexed the new tokens go to a working copy of ".tokens";
// the chain links of the tokens met in this run are written in one backward
// pass when the index is saved. The real files change only when a save
// succeeds as a whole; a run that is stopped, fails or never saves leaves the
// previous index as it was.
//
// The class's members are defined by job: opening and indexing (taking
// words, the key table, the working copy) in index_handler.cpp, saving in
// index_saving.cpp, the reading before a computation and the look-ups in
// index_lookups.cpp; the header names the unit of each group.

#include "corpus/communicate_with_concord.h"
#include "corpus/index_files.h"
#include "corpus/index_view.h"
#include "corpus/multi_word_units.h"
#include "corpus/pending_tree_nodes.h"

#include "core/General_Trees.h"
#include "outside/mdef.h"
#include "outside/mdef_section_starts.h"
#include "outside/sortablelists.h"
#include "outside/useful_classes.h"
#include "outside/yield_every.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMorvelinholder;
struct TRunContext;
class TMovingWindow;
class TMutualInfoList;
class TMVStatsList;
class TTextTagHandler;
struct TPairRec;
using TOnClusterOfTokensHandler =
    std::function<void(TIndexHandler *Sender, uint32_t base_word_number, int32_t base_freq, const TPairRec &WordInfo)>;

// What the handler needs of the association list, which the association
// unit builds on the finished index.
class TIndexAssociationList {
public:
    virtual ~TIndexAssociationList() = default;
    virtual void SetUnicode(bool Value) = 0;
};

// --- trees

// A record of the word tree with its collation key (the bytes from at in a
// string kept beside) and, once it is filed, its node.
struct TTypeKeyAt {
    size_t at = 0;
    size_t bytes = 0;
    TIndexTypeRec *rec = nullptr;
    anything_ptr node = nullptr;
};

class TBaseIndexTree : public TGeneral_Tree {
public:
    explicit TBaseIndexTree(TIndexHandler *aPai);
    // The records are the tree's: the destructor disposes them.
    ~TBaseIndexTree() override;

    static TIndexTypeRec *Rec(void *data) { return static_cast<TIndexTypeRec *>(data); }
    static TIndexTypeRec *Rec(anything_ptr item) { return static_cast<TIndexTypeRec *>(item->this_); }
    void SetUnicode(bool Value) { uses_unicode = Value; }
    // Files a record the tree takes over; false (record disposed) when an
    // equal one is there already.
    bool AddRecord(std::unique_ptr<TIndexTypeRec> rec);
    // Detaches every record without disposing it (the caller took them).
    void ReleaseAll();

    void Do_Deleting(anything_ptr item) override;

    TIndexHandler *fIndexPai = nullptr;
    uint32_t fLCID = 1033;
    bool uses_unicode = false;
    int32_t fMax_Seconds = 0;
    int32_t fMin_show = 0;
    float fMax_working_percent = 100;
    bool fprocess_all = true;
    bool fOmit_numbers = false;
    int32_t fTotal_tokens = 0;
    int32_t fNodesWalked = 0;
};

// The types by number.
class TTypeIndexTree : public TBaseIndexTree {
public:
    explicit TTypeIndexTree(TIndexHandler *aPai);
    ~TTypeIndexTree() override;

    // The record of type number n, or null.
    TIndexTypeRec *FindNumber(uint32_t n);

    // The filter before a computation: files the types a computation takes
    // into the token tree (which the pass cleared).
    void DoInOrderFirstFilter(anything_ptr item);

    std::unique_ptr<class TIndexTypeList> SortedWords;
    TTokenIndexTree *TokenTree = nullptr;
    TTypeFileStream *TypeStream = nullptr;
    QStringList GrammarWordList;
};

// The types by word, while texts are indexed.
class TTokenIndexTree : public TBaseIndexTree {
public:
    explicit TTokenIndexTree(TIndexHandler *aPai);
    ~TTokenIndexTree() override;

    // The count the seed words (corpus/tree_seed_words.h) are filed with.
    static constexpr int32_t SeedFrequency = -10;

    bool IsASeed(void *data) override { return Rec(data)->freq <= 0; }
    void Do_Found_Match(anything_ptr item) override;
    // The save's walk: real types lose their feature bits and move to the
    // type tree; seeds and empty records are counted as dud seeds and go.
    void Do_In_Order(anything_ptr item) override;
    void Seed_Tree() override;

    TTypeIndexTree *TypeTree = nullptr;
    uint32_t temp_codepage = 0;
    int32_t last_this_percent = 0;
    int32_t last_overall_percent = 0;
    // While set, the save's walk gathers the real types here instead of
    // filing them in the type tree one by one.
    std::vector<TIndexTypeRec *> *fMovedTypes = nullptr;
    // Files the types read from ".types" (the tree holding its seeds only)
    // in one sorted run, each read type in place of a seed of its word; the
    // tree takes the records over. False, every record the tree did not take
    // disposed, when two of them are one word to the collation.
    bool AddReadTypes(std::vector<std::unique_ptr<TIndexTypeRec>> read);
    // Files the sorted run of read types over the seeds in the tree through
    // the found-match hook; false as AddReadTypes.
    bool AddRunOverSeeds(const TTreeArrayOfPointer &run);
    // The same by the run's keys KNOWN (their bytes in KEYS): the seeds
    // leave the tree and join the run by keys of theirs, and the handler's
    // look-ups take every key (TakeReadKeys).
    bool AddKeyedRun(TTreeArrayOfPointer &run, std::vector<TTypeKeyAt> &known, std::string &keys);
    // While the read types are filed, the found-match hook puts the one being
    // filed in place of a seed and notes one that meets a real type.
    bool fFilingReadTypes = false;
    bool fDuplicateRead = false;
    bool MI_store_all_positions = false;
};

// --- look-up lists

class TIndexTypeHolder {
public:
    explicit TIndexTypeHolder(const TIndexTypeRec &rec) : data(rec) {}
    TIndexTypeRec data;
};

// The alphabetical search array over the type tree.
class TIndexTypeList : public T3SortYieldingList<TIndexTypeHolder> {
public:
    TIndexTypeList(TIndexHandler *aPai, uint32_t aLCID) : pertenceA(aPai), TheLCID(aLCID) {}
    // The position of S, or -1.
    int Find(QStringView S);
    bool Sort() { return DoASingleSort(true); }

    TIndexHandler *pertenceA = nullptr;
    uint32_t TheLCID = 1033;
    TIndexTypeRec base_IndexTypeRec;

protected:
    void SetBase(const TIndexTypeHolder &item, int key) override { base_IndexTypeRec = item.data; }
    int CompareWithBase(const TIndexTypeHolder &item) override;
};

struct TTokenAndPlaceRec {
    int32_t index_place = -1;
    TTokensFileRec data;
};

class TTokenAndPlaceRecHolder {
public:
    TTokenAndPlaceRecHolder(int32_t index, const TTokensFileRec &rec) : data{index, rec} {}
    TTokenAndPlaceRec data;
};

class TTokenRecAndPlaceList {
public:
    int Count() const { return int(items_.size()); }
    const TTokenAndPlaceRecHolder &Items(int index) const { return *items_.at(size_t(index)); }
    void Add(int32_t index, const TTokensFileRec &rec)
    {
        items_.push_back(std::make_unique<TTokenAndPlaceRecHolder>(index, rec));
    }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TTokenAndPlaceRecHolder>> items_;
};

struct TStringAndBooleanRec {
    QString s;
    bool b = false;
};

// The warning for an index whose added texts repeat the numbers of its
// first ones; it takes the index's name.
inline constexpr TResourceString IndexTextNumbersRepeatText{
    u"Texts were added to the index %s by an earlier version, which filed them under the numbers of "
    u"its first texts: the numbers of texts it gives for word pairs and clusters, and the text a hit "
    u"leads to, are wrong. Make the index again from all its texts."};

// --- the handler
//
// The members are defined in two units (both in corpus/), each group below
// naming its own: index_handler.cpp opens, fills, saves and looks up the
// index (and holds the trees and look-up lists above);
// index_analyses.cpp runs the analyses over the finished index, each by
// choosing its types and handing the view to the plain function of its own
// unit (mutual_info_pass, multi_word_units, moving_window, index_export).
// The const look-ups (a type's record and word, a sequence of type numbers
// as text, the word comparison) serve callers that only read the index.

class TIndexHandler {
public:
    using TNotifyEvent = std::function<void(TIndexHandler *Sender)>;

    // --- opening and indexing (index_handler.cpp), saving (index_saving.cpp)
    // aPai may be null (tests, tools without a document): the text settings
    // then come from the settings store. AStats is the caller's; without
    // one the handler keeps a statistics list of its own.
    TIndexHandler(TMorvelinholder *aPai, TMVStatsList *AStats, const QString &aFilename,
                  TIndexFileOpeningMode AnIndexMode, const wordlist_settings_rec &aWLSettings);
    ~TIndexHandler();
    TIndexHandler(const TIndexHandler &) = delete;
    TIndexHandler &operator=(const TIndexHandler &) = delete;

    // The run context the handler's passes run in: its document's, or the
    // process's own without a document.
    TRunContext &Run() const;
    // The comparison mode the index's types are collated in: its run's.
    uint32_t SortMode() const;

    // The four file names from a name (its extension dropped); notes whether
    // the base name changed (ignoring case; an empty old name counts).
    void SetIndexFilenames(const QString &aFilename);

    // Opens the index or makes a new one; false, with a message where the
    // user must see one, when it cannot be used.
    bool LoadedTheFiles();
    // Saves the index (modes 0 and 1 with the ".types" stream's own notes and
    // headings, else with the given ones); false when any part failed, in
    // which case the files are as they were before.
    bool Save(TMorvelinStringlist *ANotes, TGridHeaderList *AHeadings);
    bool ProcessAfterWordHandling(int32_t n_files, const wordlist_settings_rec &aSettings,
                                  const QStringList &NotesToAdd);

    // Indexes one running word. w is wide text; the 8-bit form is decoded
    // in the index language's code page. False for a refused word: before a
    // successful opening, an empty word, no more type numbers, or a token
    // count or byte position past int32.
    bool HandleAWord(int32_t &valid_type_token_ratio_types, QStringView w, QStringView tag, int32_t w_len,
                     int32_t defined_tag_chars, int32_t file_number, int64_t byte_position,
                     int32_t overall_running_word_count, int32_t text_running_word_count, uint8_t Textfeature);
    bool HandleAWord(int32_t &valid_type_token_ratio_types, QByteArrayView w, QByteArrayView tag, int32_t w_len,
                     int32_t defined_tag_chars, int32_t file_number, int64_t byte_position,
                     int32_t overall_running_word_count, int32_t text_running_word_count, uint8_t Textfeature);
    // One word as the word list's counter hands it on from the word finder
    // (outside/word_finder.h): its text (UTF-16, or 8-bit when wide is
    // empty), its tag, and where it stands.
    struct TWordRecord {
        QStringView wide;
        QByteArrayView narrow;
        QStringView wideTag;
        QByteArrayView narrowTag;
        int32_t length = 0;          // characters, without blanks and tag characters
        int32_t tag_chars = 0;
        int32_t text_number = 0;
        int64_t byte_position = 0;   // in its file
        int32_t overall_running_words = 0;
        int32_t text_running_words = 0;
        uint8_t features = 0;        // the Textfeature bits
    };
    bool HandleAWord(int32_t &valid_type_token_ratio_types, const TWordRecord &word);
    // Marks the last token written as the end of its text; the text counts
    // as indexed.
    bool MakeLastEntryEOT();
    // The number the next text indexed is filed under: the texts of the
    // index, those of earlier runs included, are numbered from 1 in the
    // order they came, so that text k is row k - 1 of the statistics.
    int32_t NextTextNumber() const { return fTextsIndexed + 1; }
    // True for an index whose texts added in later runs were filed under
    // the numbers of its first texts (as saved before texts took numbers
    // that go on from the earlier runs'): its counts of texts are wrong
    // until it is made again.
    bool TextNumbersRepeat() const { return fTextNumbersRepeat; }
    void SetRunningWordsAtFileStart(int32_t n);
    void SetTotalTokensInIndex(int32_t n) { TotalTokensInIndex = n; }
    int32_t CurrentTokenIndexSize() const;
    // Throws EIndexSeekError for an index that is no record.
    TTokensFileRec IndexTokenRecFromN(int32_t where_in_index);

    // --- before a computation (index_lookups.cpp)
    bool ReadyToStartComputing();
    bool SetGetAllTypes();
    // Re-reads ".types" into the trees the read-only way, leaving out the
    // types rarer than minimum_frequency (by default the index's own
    // min_type_frequency, which stays as it is either way).
    bool ReadAllTypesAgain(int32_t minimum_frequency);
    bool ReadAllTypesAgain() { return ReadAllTypesAgain(IndexSettings.min_type_frequency); }
    // Before the cluster and association passes: the trees hold the types
    // of the index's minimum frequency, re-read when they were changed or
    // read with another minimum. False when the re-read fails.
    bool TypesReadForAPass();
    void ResetTheSettingsFromTextbuf();

    void SetUnicode(bool Value);
    void ConvertToUnicode();

    // --- look-ups: word to type number, type number to word, a word's
    // places (index_lookups.cpp)
    void SetupSortedWords();
    uint32_t WordNumberFromWord(QStringView w);
    TIndexTypeRec *PointerFromWordType(uint32_t w) const;
    const QString *WordFromWordType(uint32_t w) const;
    static QString WidestringFromPointer(const QString *P) { return P ? *P : QString(); }

    std::unique_ptr<TTokenRecAndPlaceList> ListOfAllContextsToAWord(QStringView w);
    void AddListOfAllContextsTo(QStringView w, TConcordJumpToList &AList);
    std::unique_ptr<TConcordJumpToList> AllContextsOf(QStringView w);

    // --- extras and mark-up sections (index_lookups.cpp)
    void AddToItemsToProcess(const QString &t);
    void AddToItemsToProcess(QByteArrayView t);
    int32_t AddHeadWordToExtras(QStringView head_word, int32_t a_total);
    int32_t AddVariantToExtras(QStringView lemma_variant, int32_t head_word_number, int32_t afreq);
    // The words of the type numbers, space-separated ("*" for any word);
    // b false, at the first type number that names no type.
    TStringAndBooleanRec TypeRecArrayToString(const TTypeRecArray &nr) const;
    bool UpdatedMarkupSections(TSectionStartsList &ASectionStartsList);

    // --- before an analysis (index_lookups.cpp)
    // The pre-computation filter over the type tree (see TTypeIndexTree):
    // the token tree holds the types a computation takes; their number.
    int32_t FirstFilter(int32_t min_show, float max_working_percent, bool process_all, bool omit_numbers);
    // The types the first filter chose, copied in the token tree's order.
    std::vector<TIndexTypeRec> ChosenTypes(int32_t min_show, float max_working_percent, bool process_all,
                                           bool omit_numbers);

    // The read-only view the analyses ask (corpus/index_view.h). It maps
    // ".tokens" at its first token read, so it is for an index opened
    // read-only or saved.
    TIndexHandlerView View() const { return TIndexHandlerView(*this); }

    // --- the analyses over the finished index (index_analyses.cpp)
    // Writes the text statistics of the index (ExportIndexStatistics);
    // false for an index without its files.
    bool ExportData(const QString &aFilename, int32_t stats, const QString &aWord);
    // The association pass over the finished index with the settings of
    // IndexSettings.mutual_info, filling the association list; true when
    // the list holds entries.
    bool ComputeMIAssociation();
    // The same with every pair reaching the minimum joint frequency handed
    // to AOnClusterIdentified in place of the list (MIClusterAddToMIList
    // files it there).
    bool ComputeMIAssociation(const TOnClusterOfTokensHandler &AOnClusterIdentified);
    // Turns one pair into no entry, one, or two (both ways).
    void MIClusterAddToMIList(TIndexHandler *Sender, uint32_t base_word_number, int32_t base_freq,
                              const TPairRec &WordInfo);
    // The cluster pass with IndexSettings.cluster_settings: every sequence
    // counted often enough goes to fOnClusterAddToWordlist, then
    // fOnClustersDoneFindPhrases runs. False when ".types" cannot be read
    // again or a token's text has no cluster tree ("AddNGram cluster
    // problem").
    bool ComputeClusters();
    // The association settings as one line of notes: today's date, what
    // was computed, then each setting after a tab.
    QString MISettingsAsString();
    // The association list, made when there is none yet.
    TMutualInfoList &MutualInfoList();
    // Moving-window statistics: windows of aWindowSize tokens in
    // aPlannedRuns runs staggered by aWindowSize div aPlannedRuns tokens,
    // the types of TypeIndexTree->GrammarWordList left out; the caller owns
    // the result. No runs for a size or run count below 1, no windows when
    // the types cannot be read again.
    std::unique_ptr<TMovingWindow> ComputeMovingWindow(int32_t aWindowSize, int32_t aPlannedRuns);

    // (index_handler.cpp) The shuffled reading order of ".types" takes this
    // seed (tests).
    void SetShuffleSeed(uint64_t seed);

    // --- state (inline; CompareFunct in index_handler.cpp)
    bool Ok() const { return fOk; }
    TIndexFileOpeningMode IndexMode() const { return fIndexMode; }
    TMVStatsList *Stats() const { return fStats; }
    TTypeFileStream *TypeFileStream() const { return fTypeFileStream.get(); }
    TTokenFileStream *TokenFileStream() const { return fTokenFileStream.get(); }
    const TSectionStartsList &MarkupSectionStarts() const { return fMarkupSectionStarts; }
    // The text (file_number) of each mark-up section start, or
    // SectionOfAnyText.
    const std::vector<int32_t> &MarkupSectionTexts() const { return fMarkupSectionTexts; }
    int32_t CompareFunct(QStringView a, QStringView b) const;

    // --- the index's data: filled and saved in index_handler.cpp; the
    // cluster pass sets fMost_frequent_cluster and ClustersComputed and calls
    // the two cluster events, the association pass stoplist_MI_words_found
    // and RelationshipsComputed
    int32_t DudSeeds = 0;
    int32_t fHapaxes = 0;
    int32_t run_ws_atFileStart = 0;
    int32_t stats_total_running_words = 2147483647;
    int32_t fMost_frequent_cluster = 0;
    int32_t stoplist_MI_words_found = 0;
    TIndexTypeRec fTypesFileRec;
    TTextTagHandler *fTextTagHandler = nullptr;
    QString fFilename;
    TIndexFileOpeningMode fIndexMode = imReadOnly;
    bool fFilename_changed = true;
    bool fCancel_pressed = false;
    bool fOk = false;
    bool fshow_iterated = false;
    TNotifyEvent fOnClustersDoneFindPhrases;
    TOnClusterAddToWordlist fOnClusterAddToWordlist;
    std::unique_ptr<TIndexAssociationList> fMutualInfoList;
    TMorvelinholder *fPai = nullptr;
    std::unique_ptr<TTypeIndexTree> TypeIndexTree;
    std::unique_ptr<TTokenIndexTree> TokenIndexTree;
    int32_t least_frequent_entry_showing = 2147483647;
    int32_t HashNumber = -1;
    int32_t TotalTokensInIndex = 0;
    uint32_t overall_index_types = 0;
    int32_t this_files_index_entries = 0;
    bool ClustersComputed = false;
    bool RelationshipsComputed = false;
    QString StatsFilename, MarkupSectionsFilename, TypeOrderFilename, TokenOrderFilename;
    QStringList ItemsToProcess;
    wordlist_index_settings_rec IndexSettings;
    // What the opening found in the settings block: the running words at
    // the last opening (its stored form decoded) and the text-settings
    // layout that goes with its form (0 old, 5 or 7 current).
    int32_t RunningWordsAtOpenRead = 0;
    int32_t TextSettingsLayoutRead = 0;

private:
    friend class TBaseIndexTree;
    friend class TTokenIndexTree;

    // --- opening, saving and look-up steps (index_handler.cpp, index_saving.cpp,
    // index_lookups.cpp)
    textsett_rec32 &DocumentTextSettings();
    uint32_t DocumentLCID();
    QString DecodedWord(QByteArrayView w);
    bool StartNewIndex();
    bool OpenExistingIndex();
    bool ReadTokensAndSettings();
    // Takes the texts the index holds from its statistics and last token,
    // and tells the user of an index whose added texts repeat the numbers
    // of its first ones.
    void CountTheTextsAtOpen();
    bool LoadStatsFiles(qint64 statsPosition);
    // Writes the statistics and the mark-up starts, each ending with the
    // stamp of the set they belong to.
    bool SaveStatsFiles(const QString &statsTarget, const QString &markupTarget, uint64_t setId, uint64_t saveId);
    // Finds the set of files to open (finishing the moves of a save that
    // was stopped); false, with a message, when the files disagree.
    bool ChoseAgreeingFiles();
    bool StartTokenWorkingCopy();
    bool LinkPendingChains();
    // (index_saving.cpp) A save of the set, in its steps: the working types
    // file written from the number tree, the working tokens file closed
    // with its count, chains and settings, every working member stamped
    // with the save's id and synced (the statistics and mark-up starts
    // beside them), then the set moved into place and opened again.
    bool SaveWriting();
    bool WriteWorkingTypes();
    bool WriteWorkingTokens();
    bool FinishWorkingSet(const TIndexFilenames &names, uint64_t id);
    bool MoveWorkingSetIntoPlace(const TIndexFilenames &names, uint64_t id);
    // The save's move of the real types from the word tree to the number
    // tree (the seeds go).
    void MoveTypesToNumberTree();
    bool SaveReadOnly(TMorvelinStringlist *ANotes, TGridHeaderList *AHeadings);
    void DiscardWorkingFiles();
    void RefuseOnce(const QString &text);
    TIndexTypeRec *RecordOfWord(QStringView w);
    // The token tree's record of w (null for a new word), found through
    // fTypeCache when w was indexed before; otherwise search holds the
    // record the tree was searched with.
    // keyedNew is set when the word's key (in fKey) is new: its record is
    // then to be filed by AddKeyedType, not in the tree.
    TIndexTypeRec *KnownTypeRec(QStringView w, std::unique_ptr<TIndexTypeRec> &search, bool &keyedNew);
    // A record just filed in the token tree, cached under w's units.
    void CacheNewType(QStringView w, TIndexTypeRec *rec);
    // A new type's record (taken over) kept among the new types under
    // fKey and w's units.
    void AddKeyedType(QStringView w, TIndexTypeRec *rec);
    // Whether fKeyTable serves the tree and collation of now (built anew
    // when not).
    bool KeysReady();
    bool AddKey(QStringView w, anything_ptr node, TIndexTypeRec *rec);
    // The key table made ready and empty over the records of the token tree
    // with their keys KNOWN (in KEYS; of distinct words, in the tree's
    // order), which a word is then looked for among (ReadKeyOf): the table
    // takes only the new types. Nothing is taken when the tree holds other
    // records.
    void TakeReadKeys(std::string keys, std::vector<TTypeKeyAt> known);
    // The read type of the key, or null.
    const TTypeKeyAt *ReadKeyOf(std::string_view key) const;
    void DropReadKeys()
    {
        fReadKeys = {};
        fReadKeyBytes = {};
    }
    // The new types filed in the token tree one by one, and the keys given
    // up, for a word without a key.
    void NewTypesIntoTree();
    // The new types' records disposed.
    void DropNewTypes();
    // The token tree's records in place of a record cached beside a node
    // have changed: the cache starts again.
    void TypeRecordsReplaced()
    {
        if (fTypeCache.Count() == 0 && fKeyTable.Count() == 0 && !fKeyTableReady && fReadKeys.empty())
            return;
        DropReadKeys();
        fTypeCache.Clear();
        fKeyTable.Clear();
        fKeyTableReady = false;
    }
    // --- the files, statistics and run state (index_handler.cpp)
    std::unique_ptr<TTypeFileStream> fTypeFileStream;
    std::unique_ptr<TTokenFileStream> fTokenFileStream;
    TMVStatsList *fStats = nullptr;
    std::unique_ptr<TMVStatsList> fOwnStats;
    TSectionStartsList fMarkupSectionStarts;
    std::vector<int32_t> fMarkupSectionTexts;
    // The text of the words indexed since the last section starts were
    // taken: those starts belong to it.
    int32_t fTextOfLastWord = 0;
    bool fWordsSinceSections = false;
    // The texts in the index so far, and whether the opening found numbers
    // that start again in an added run.
    int32_t fTextsIndexed = 0;
    bool fTextNumbersRepeat = false;
    textsett_rec32 fOwnTextSettings;

    // Working files of a run that writes; removed unless a save moved them.
    QString fTokensWorking;
    QString fTypesWorking;
    // The set id the files opened carry (0 for files older than the
    // stamps), and whether the tokens file ends with a stamp.
    uint64_t fSetId = 0;
    bool fTokensStamped = false;
    // Tokens from this index on are linked by the save's backward pass;
    // links from an older token into them are kept in fCrossLinks.
    int32_t fLinkedUpTo = 0;
    std::vector<std::pair<int32_t, int32_t>> fCrossLinks;
    bool fRunFailed = false;
    bool fTypesMoved = false;
    bool fSavedRun = false;
    bool fRefusalShown = false;
    bool fSortedWordsStale = true;
    // The minimum frequency of the last re-read of ".types"; -1 before one.
    int32_t fTypesReadMinimum = -1;
    uint64_t fShuffleSeed = 0;
    bool fShuffleSeedSet = false;
    // The token tree's nodes by the code units of their words, for the
    // words indexed again, each with its record kept among its numbers, so
    // that a word met again reaches its record without touching its node;
    // valid for one collation (LCID and sort mode) and while no node of the
    // tree takes another record.
    TTreeNodeCache fTypeCache;
    uint32_t fTypeCacheLCID = 0;
    uint32_t fTypeCacheSortMode = 0;
    // The collation key of every record of the token tree and of every new
    // type of this run, to the record and its node: a word whose units the
    // type cache does not know is found by its key, without a walk down the
    // tree, and a key not there is a new type. New types stay out of the
    // tree (their records held in fNewTypes, behind nodes of their own)
    // until the save moves every type to the number tree. Built for one
    // collation and tree generation; with no key for a word (no collator)
    // or a table that takes no more, every type goes down the tree.
    TTreeNodeCache fKeyTable;
    bool fKeyTableReady = false;
    bool fKeysUnusable = false;
    uint64_t fKeyTableGeneration = 0;
    uint32_t fKeyTableLCID = 0;
    uint32_t fKeyTableSortMode = 0;
    TPendingTreeNodes fNewTypes;
    // The keys the opening for adding sorted the types it read by, with
    // their records and nodes, in the tree's order (TakeReadKeys): valid
    // while the key table is.
    std::vector<TTypeKeyAt> fReadKeys;
    std::string fReadKeyBytes;
    // The key of the word being indexed.
    std::string fKey;
    // The yield routine every few hundred words indexed.
    TYieldEvery fYield{WordsBetweenYields};
};

// Inline so that the word list's counter, which builds the record, hands
// its fields on as it would hand them one by one.
inline bool TIndexHandler::HandleAWord(int32_t &valid_type_token_ratio_types, const TWordRecord &word)
{
    if (!word.wide.isNull() || word.narrow.isNull())
        return HandleAWord(valid_type_token_ratio_types, word.wide, word.wideTag, word.length, word.tag_chars,
                           word.text_number, word.byte_position, word.overall_running_words,
                           word.text_running_words, word.features);
    return HandleAWord(valid_type_token_ratio_types, word.narrow, word.narrowTag, word.length, word.tag_chars,
                       word.text_number, word.byte_position, word.overall_running_words, word.text_running_words,
                       word.features);
}
