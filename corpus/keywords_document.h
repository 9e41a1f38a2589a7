#pragma once
// The key-word document: the key-word list of one computation with its
// statistics, the dispersion plots, links and clusters of its key words, or
// a key-word database, saved together as one key-word file.
//
// A document is of kind 1 (key words) or 2 (key-word database), held in
// ThisList. Its file, after the 57-byte header and the 484-byte extra-stuff
// block of the tool document (core/work_derived.h):
//   2664 bytes  the key-word settings (max_wanted stored negative, at most
//               -1; kws_version at least 7)
//   192 bytes   colours
//               notes
//   3028 bytes  text settings
//   kind 1:     the key-word list, the cluster list, the plot list and the
//               link list by their own streams, then int32 words_in_file of
//               the plot list
//   kind 2:     the database list
// The main-list count of the extra-stuff block is the entry count of the
// database (kind 2) or of the key-word list.

#include "core/batch_procedures.h"
#include "core/work_derived.h"
#include "corpus/keyword_list.h"
#include "corpus/kw_cluster_list.h"
#include "corpus/kw_link_list.h"
#include "corpus/kw_plot_list.h"
#include "corpus/kwdb.h"
#include "outside/mdef.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class TTextTagHandler;
class TTagsToTranslateList;
class T_WholeWordlistHolder;
class TMVWordList;
struct TKWComputationRun;
struct TKWWordListSide;
struct TKeynessPassCounts;
struct TKWLinkRun;
struct TKWPlotRun;

// 1 asks for two passes: the study list against the reference list, then
// the reference list against the study list.
using TKWHandlingAmount = uint8_t;

constexpr list_type KeyWordsDocumentKind = ListTypeOf(TListKind::KeyWords);
constexpr list_type KeyWordsDatabaseDocumentKind = ListTypeOf(TListKind::KeyWordsDatabase);
// The settings refresh that takes everything from the settings store.
constexpr int32_t AllSettingsChangedTag = 233;
// The summary marks a study list of which fewer than this percentage of the
// words were found in the reference corpus.
constexpr int32_t LeastPercentFoundUnmarked = 50;
constexpr char PercentFoundWarning[] = "***!";

class T_WholeKeywordsHolder : public TMorvelinholder {
public:
    T_WholeKeywordsHolder(TGetCentreOfMainFormEvent AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                          TOnFileInformation AOnDudFile, list_type AListType, bool AUsingStoplist,
                          bool AUsingLemmaList, TTextTagHandler *aTextTagHandler,
                          TTagsToTranslateList *TagsToTranslateList);
    explicit T_WholeKeywordsHolder(list_type AListType = KeyWordsDocumentKind);
    ~T_WholeKeywordsHolder() override;

    void SettingsSummary(QStringList &ANotes) override;
    // The modified key-word, cluster, database, link and statistics lists;
    // never the plot list.
    list_type_set GetModifiedLists() override;
    void CollectLists() override;
    // Stops at the first list whose merge fails; lists merged before it stay
    // merged.
    bool MergeWith(TMorvelinholder &Another, const QString &AnothersFilename) override;
    // False for a body cut anywhere or of a kind other than 1 and 2;
    // nothing half read is kept.
    bool ReadWholeFromStream(QIODevice &Stream) override;
    bool SaveToStream(QIODevice &Stream) override;
    // "word TAB frequency" lines as UTF-16LE with a byte-order mark, saved
    // atomically; false (the old file whole) when the save fails.
    bool SaveWholeListAsText(const QString &FName) override;
    // Adds the document, as SaveToFile writes it and of its own kind, to the
    // open minizip archive AZip under FName; the document is not changed.
    bool AddToZipFile(void *AZip, const QString &FName) override;
    void UpdateSettingsFromTextbuf(int32_t Atag) override;
    void WriteSettingsToLog() override;

    // The key-word list is handed away: the field is emptied, nothing freed.
    void SetKWsToNil();
    // The document takes aKWList as its key-word list; the previous one is
    // not freed (its holder has taken it).
    void SetKWsToThis(TKeyWordList *aKWList);
    void ToggleSentenceOnly() { SourceTextKWSentencesOnly = !SourceTextKWSentencesOnly; }

    // The key-word database from saved key-word files
    // Builds a fresh database of the document from saved key-word files and
    // zip archives of them, one text per file or entry; on success the
    // document is a key-word database with the settings of the first file
    // taken. False for no names, a failed step (the later names are passed
    // over) or a database that cannot be finished; the document then holds
    // no database rows and no statistics.
    bool ComputeKWDatabase(const QStringList &fnames);
    // One saved key-word file (list kind 1) of the key-word tool; a file
    // missing, unreadable, of another kind, without statistics or with fewer
    // key words than the database asks is passed over and gives true.
    bool AddKWFileToDatabase(const QString &name);
    // Each key-word file of the archive; false for an archive without
    // entries, an entry shorter than the stored-file header, an entry that
    // is no key-word file (shown as invalid for the key-word tool) or a
    // failed addition.
    bool AddZippedKWFilesToDatabase(const QString &archive);
    // The key-word settings kept for the database become KWHolder's.
    void TakeDatabaseKWSettings(const T_WholeKeywordsHolder &KWHolder);
    // Texts handed to the database or looked at in archives so far.
    int32_t kwdb_texts_done = 0;
    // The key-word settings of the first file taken; not yet filled while
    // its kw_min_freq is 0.
    MV_keywords_settings_type32 kwdb_settings;

    TKeyWordList *KWs() const { return fKWList.get(); }
    TKWPlotList &KWPlots() const { return *fPlots; }
    TKWLinkList &KWLinks() const { return *fKWLinks; }
    TKWClusterList &ClusterList() const { return *fClusterList; }
    TKWDBList &KWDBList() const { return *fKWDBList; }
    // A copy of the key-word list's settings (those of the store without a
    // list).
    MV_keywords_settings_type32 GetKWSettings() const;
    MV_keywords_settings_type32 KWSettings() const { return GetKWSettings(); }
    one_text_stats_rec GetOverall_stats() const;
    one_text_stats_rec Overall_stats() const { return GetOverall_stats(); }

    // The name fields of the settings (StoredNameUnits).
    static void SetSettingsName(std::array<char16_t, StoredNameUnits> &field, const QString &name) { SetWideText(field, name); }

    // Key-word computation (corpus/keyword_computation.cpp)
    // The key words of each study word list (or zip of them) in fnames
    // against the reference word list; true when every study file was read
    // and computed and the run was not stopped. batch_filename is not used.
    bool ComputeKWs(const QStringList &fnames, const QString &ref_corpus_name, const QString &batch_filename,
                    TBatchMode ABatchMode, TKWHandlingAmount Ahandle_amount, list_type AListType,
                    bool can_warn_about_consistency);
    bool ComputeKWsFromZippedWordLists(const QString &zipName, TKWComputationRun &run);
    // The study document has just been read; n is the number of texts done.
    bool ComputeKWsForOneText(T_WholeWordlistHolder &study, const QString &name, int32_t n, TKWComputationRun &run);
    bool ComputeKeyWordsFromLists(TKWComputationRun &run);
    TKeynessPassCounts KeynessPass(const TKWWordListSide &w, const TKWWordListSide &o, bool second_pass,
                                   TKWComputationRun &run);
    void PlotsAfterKeyWords();
    // Sheet k (k >= 1) of the workbook for the current text's key words,
    // and its words in column k - 1 of sheet 0; then the workbook is saved.
    void SaveTextKeyWordsToWorkbook(int32_t k);
    // The workbook sheets of texts filled so far.
    int32_t fExcelSheets = 0;

    // Key-word plots and links (corpus/keyword_plots_links.cpp)
    bool ComputePlots();
    bool ComputeAllLinks();
    void IgnoreDudFile(const TChosenFileDetailsFullRec &D);

    int32_t fmin_link_span = 0;
    int32_t fmax_link_span = 0;
    int32_t ref_corpus_and_KW_mismatch = 0;
    int32_t temp_wds_not_found_this_file = 0;
    int32_t temp_wds_found_this_file = 0;
    int32_t temp_words_ignored_by_consistency = 0;
    bool SourceTextKWSentencesOnly = false;
    bool FailedToFindAText = false;

private:
    void makeLists(list_type AListType);
    void clearAllLists();
    bool readBody(QIODevice &Stream);
    MV_keywords_settings_type32 &settingsRecord();

    // The steps of ComputeKWs and ComputeKWsForOneText
    // (corpus/keyword_computation.cpp).
    void startRun(TBatchMode ABatchMode, int32_t names);
    bool readReferenceSide(const QString &ref_corpus_name, TKWComputationRun &run);
    void prepareRunLists();
    bool computeKWsFromZip(const QString &name, TKWComputationRun &run);
    bool computeKWsFromFile(const QString &name, TKWComputationRun &run);
    bool finishRun(TKWComputationRun &run, bool result);
    void takeStudySide(T_WholeWordlistHolder &study, TKWComputationRun &run);
    void describeStudyTexts(const T_WholeWordlistHolder &study, const TKWComputationRun &run);
    void takeStoreSettings(const TKWComputationRun &run);
    // True when the study list found none of its words in the reference list
    // and the run is to stop for it.
    bool mismatchStopsRun(const QString &name, const TMVWordList &studyWords, TKWComputationRun &run);
    bool finishTextByBatchMode(int32_t n, TKWComputationRun &run);
    void emptyTextLists();

    // The steps of ComputePlots and ComputeAllLinks
    // (corpus/keyword_plots_links.cpp).
    void loadPlotStopList();
    void reportMissingSource(const QString &source);
    void startPlotConcordance(TKWPlotRun &run);
    void addPlotSearchWords(TKWPlotRun &run);
    bool makePlotConcordance(TKWPlotRun &run);
    void takeConcordancePlots(TKWPlotRun &run);
    void startLinks();
    // The number of hit positions taken.
    int64_t takeLinkParticipants(TKWLinkRun &run);
    void linkParticipants(TKWLinkRun &run, bool large);
    void keepLinksStrongEnough(TKWLinkRun &run);
    void keepClustersFrequentEnough(const TKWLinkRun &run);

    // Destroyed in the order the document frees them: clusters, links,
    // plots, the database, the key words.
    std::unique_ptr<TKeyWordList> fKWList;
    std::unique_ptr<TKWDBList> fKWDBList;
    std::unique_ptr<TKWPlotList> fPlots;
    std::unique_ptr<TKWLinkList> fKWLinks;
    std::unique_ptr<TKWClusterList> fClusterList;
    // The settings while the document holds no key-word list.
    MV_keywords_settings_type32 fSettingsWithoutList;
};
