#pragma once
// The word-list document: everything a word-list run produces and a saved
// word-list file holds. One class serves list kinds 0 (word list), 4
// (detailed consistency), 23 (word-list index) and 28 (mutual information);
// ThisList decides what the file holds.
//
// File layout after the stored-file header and the extra-stuff block of the
// tool document (core/work_derived.h), little-endian:
//   24 bytes      wordlist_settings_rec (outside/mdef.h)
//   notes         int32 minus the line count, then each line
//   3028 bytes    text settings
//   kind 0:       word list, statistics list, key-word list, the 2664-byte
//                 key-word settings of the key-word list, 192-byte colours
//   kind 4:       detailed-consistency list, statistics list
//   kind 28:      the index handler's mutual-information list
// Other kinds write the header blocks and the first three blocks only.

#include "core/batch_procedures.h"
#include "core/buffer_processor.h"
#include "core/due_by_time.h"
#include "core/mv_stats_list.h"
#include "core/work_derived.h"
#include "corpus/detailed_consistency_list.h"
#include "corpus/index_files.h"
#include "corpus/keyword_list.h"
#include "corpus/moving_window.h"
#include "corpus/wordlist.h"
#include "outside/mdef.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class TIndexHandler;
class TNeighbourRecList;
class TSharedChosenFilesClass;
struct TIndexTypeRec;
struct TNeighbourPatternRec;
struct TNeighbourRec;
class TWordlistBufferProcessor;
class TWordlistTree;


// A failure the word-list document lets reach its caller: a plain-text
// export or a key-word-kind save that could not be written.
class EWordlistDocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The overall counts of words, sentences, paragraphs, headings and sections
// before a text.
using TTextStatsIntegerArray = std::array<int32_t, 5>;

// A width in tenths of a millimetre as pixels of the printer's measure;
// without a printer the screen's 96 pixels per inch serve.
int16_t PixelWidth(int32_t tenthsOfMillimetre);

class T_WholeWordlistHolder : public TMorvelinholder {
public:
    // Reads the store's text settings, clears the stop flag, fills
    // WordlistSettings from the store and creates the lists.
    T_WholeWordlistHolder(TGetCentreOfMainFormEvent AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                          TOnFileInformation AOnDudFile, list_type AListType, bool AUsingStoplist,
                          bool AUsingLemmaList, TTextTagHandler *ATextTagHandler,
                          TTagsToTranslateList *TagsToTranslateList);
    ~T_WholeWordlistHolder() override;

    // --- the tool document's operations
    void SettingsSummary(QStringList &ANotes) override;
    list_type_set GetModifiedLists() override;
    void SetUpGridHeadings() override;
    void CollectLists() override;
    void ChangeAllToUnicode() override;
    // Kind 28 (as CurrentStoredFile names it) merges only the
    // mutual-information lists. Otherwise the word lists and the
    // detailed-consistency lists must merge, then the statistics decide;
    // the other's running words and types are added whatever the outcome.
    bool MergeWith(TMorvelinholder &Another, const QString &AnothersFilename) override;
    // False (lists kept as far as read, busy flag cleared, nothing marked
    // modified) for a broken or cut file, or a kind other than 0, 4 or 28.
    bool ReadWholeFromStream(QIODevice &Stream) override;
    bool SaveToStream(QIODevice &Stream) override;
    // One line "word<TAB>frequency" per entry in the list's order, UTF-16LE
    // with a byte-order mark; throws EWordlistDocumentError when the file
    // cannot be written.
    bool SaveWholeListAsText(const QString &fname) override;
    // Every kind but the index is written to a temporary file that replaces
    // the old one only when complete.
    bool SaveToFile(const QString &fname, int32_t cheight, int32_t cwidth) override;
    void UpdateSettingsFromTextbuf(int32_t ATag) override;
    void WriteSettingsToLog() override;

    // --- services
    // RankOrders[FrequencyNums[i]] := i for every rank i; true.
    bool ComputedRankOrdersOfWords();
    bool ComputedDetConsistRelations() { return true; }
    bool StartAnIndexHandler(const QString &AFilename, TIndexFileOpeningMode AnIndexMode);
    // Opens an index read-only and makes Words from its types.
    bool OpenAnIndexAndLoadWords(const QString &AFilename);
    // Takes old_wordlist back as Words (the caller's pointer is emptied).
    bool RevertToIndex(std::unique_ptr<TMVWordList> &old_wordlist);
    // The full names of the statistics rows, run together.
    QString StatsFilenames() const;

    // --- making (corpus/make_wordlist.cpp)
    // Makes a word list (kind 0) or an index (kind 23, with an index handler
    // ready to compute) from the chosen texts; one list per text or folder
    // in batch modes 1 to 3.
    bool MakeWordlist(TSharedChosenFilesClass &DataToProcess, TBatchMode ABatchMode, list_type type_of_list,
                      int32_t &convertedtoUnicode);
    bool MadeOneFileWordlist(int32_t c, int32_t out_of, int32_t overall_rws, TChosenFileDetailsFullRec &d,
                             list_type type_of_list, TWordlistTree &TheTree, QStringList &batch_zip_strings,
                             TTextStatsIntegerArray &ATempSetOfWDCounts, bool starting_a_folder,
                             bool ARequiringPrecomposedCharacters, double aJulianDate, int32_t &wdcount,
                             int32_t &convertedtoUnicode, uint8_t &fset, uint8_t &fwanted);

    // --- lists
    TMVStatsList &StatsList() const { return *fStats; }
    TDetailedConsistencyList &DetailedConsistencyList() const { return *fDetailedConsistencyList; }
    TKeyWordList &KeywordsList() const { return *fKeywordsList; }
    TMVWordList &Words() const { return *fWords; }
    void SetWords(std::unique_ptr<TMVWordList> words);
    TIndexHandler *IndexHandler() const { return fIndexHandler.get(); }
    void SetIndexHandler(std::unique_ptr<TIndexHandler> handler);
    // The document as the text reader sees it.
    TBufferDocument &BufferDocument() { return fBufferDocument; }

    // A new, empty word list of this document's kind.
    std::unique_ptr<TMVWordList> NewWordList() ;

    std::vector<std::unique_ptr<TMVWordList>> temp_cluster_wordlists;
    bool adding_cluster_wordlist_notes = false;
    wordlist_settings_rec WordlistSettings;

    // --- cluster word lists, phrase frames, the moving window and the
    // detailed consistency made from saved lists (corpus/wordlist_clusters.cpp,
    // corpus/detailed_consistency_making.cpp)
    // One empty temporary list, or one per text of the index handler's
    // statistics when the index settings count clusters per text.
    void SetupTempWordlists();
    // The index handler's call-back for one cluster: an entry in the
    // temporary list of its cluster tree (file_number when there are
    // several trees, else the first list). Skipped when its text cannot be
    // made, holds "#" while numbers are left out, or its tree has no list.
    void ClusterAddToWordlist(TIndexHandler *Sender, const TIndexTypeRec &base, float percent,
                              const TNeighbourRec &NeighboursInfo, int32_t number, int32_t out_of,
                              int32_t file_number, int32_t n_files);
    // After the cluster pass: the phrase frames into the first list.
    void ClustersDoneFindPhrases(TIndexHandler *Sender);
    // One frame: an entry of the first list with its clusters joined to it.
    void PhraseFramesAddToWordList(const TNeighbourPatternRec &np);
    // Saves every non-empty temporary list into the batch folder, named
    // after its text with "_clusters" and zipped as "cluster lists" when the
    // batch settings ask; the folder argument is not used. True when every
    // list was saved.
    bool SaveTempClusterWordlists(const QString &aFolder);
    // Compares two saved word lists through the key-word computation and
    // takes its key-word list as KeywordsList, with the Dice note and the
    // frequency columns captioned by the two lists' names. False (the old
    // key-word list kept) when the computation fails.
    bool ComparedWordlists(const QString &Wordlist1Filename, const QString &WordList2Filename,
                           uint8_t Ahandle_amount);
    // The moving window over the index with the first words of Words as
    // grammar words; the report and plot data are saved beside the saved
    // document, their names returned (both empty when nothing was saved).
    TMovingWindowFNamesRec MakeAndSaveMovingWindow(int32_t AWindowSize, int32_t APlannedRuns);
    // The detailed consistency list of saved word lists (plain files or
    // the members of zip archives): one text column per list read. False
    // when no list could be read.
    bool MakeDetailedConsistencyList(const QStringList &files);

    std::unique_ptr<TNeighbourRecList> fClusterTypeRecArrayList;
    // The entries made for clusters, for joining them under their frames.
    QHash<const TMVBaseListObject *, std::weak_ptr<TMVBaseListObject>> fClusterEntries;
    // The handler whose clusters are being entered (its words name them).
    TIndexHandler *fClusterSender = nullptr;

private:
    class TDocumentForReader : public TBufferDocument {
    public:
        explicit TDocumentForReader(T_WholeWordlistHolder &doc) : doc_(doc) {}
        textsett_rec32 &TextSettings() override { return doc_.TextSettings; }
        int32_t CurrentTool() const override;
        TRunContext &Run() const override { return doc_.Run(); }

    private:
        T_WholeWordlistHolder &doc_;
    };

    // The end of one list of a run: the tree handed to Words, sorted, the
    // statistics finished.
    void FinishList(list_type type_of_list, TWordlistTree &tree, TBatchMode mode);
    void RecordTextStatistics(int32_t c, list_type type_of_list, TWordlistTree &tree,
                              const TTextStatsIntegerArray &snapshot, const TWordlistBufferProcessor &processor,
                              int32_t overall_rws, double aJulianDate, int32_t &wdcount);
    // The steps of MakeWordlist (corpus/make_wordlist.cpp) over one run.
    struct TWordlistRun;
    void resetForRun(TWordlistRun &run);
    void prepareRun(TWordlistRun &run);
    void readTextOfRun(TWordlistRun &run, int32_t i);
    void finishRun(TWordlistRun &run);
    void logFirstWords();
    void reportRunOutcome(const TWordlistRun &run);
    bool readBody(QIODevice &Stream);
    bool readSettingsNotesAndText(QIODevice &Stream);
    // No entry of the word list read is in more texts than the statistics
    // list holds, nor more frequent than the words the list ran.
    bool CountsFitTheTexts();
    // Brings every entry's text count down to the texts the list has.
    void KeepTextCountsWithinTheTexts();
    bool writeKindBlocks(QIODevice &Stream);
    // Detaches Words when it is one of the temporary cluster lists, which
    // own it.
    void releaseWordsIfTemporary();

    std::unique_ptr<TMVStatsList> fStats;
    std::unique_ptr<TDetailedConsistencyList> fDetailedConsistencyList;
    std::unique_ptr<TKeyWordList> fKeywordsList;
    std::unique_ptr<TMVWordList> fWords;
    std::unique_ptr<TIndexHandler> fIndexHandler;
    TDocumentForReader fBufferDocument{*this};
    // Running words go to the progress display a few times a second, not
    // after every text: each report may reach the settings store.
    TDueByTime fRunningWordsDue{std::chrono::milliseconds(250)};
};
