#pragma once
// The concordance document: the lines of one concordance run, the lists
// computed from them, the search words, the 2580-byte concordance settings
// that produced them, the source texts, the tag definitions in force when
// the lines were made and the texts that gave no line.
//
// The settings block is kept whole: the bytes this code does not name are
// taken from the settings store and handed back unchanged. The cluster
// window's reach left and right of the search word sits at 1714 and 1716,
// the shortest and longest cluster at 1758 and 1760.

#include "core/myTagSwapLists.h"
#include "core/search_engines.h"
#include "core/work_base.h"
#include "core/work_derived.h"
#include "corpus/collocate_list.h"
#include "corpus/conc_cluster_list.h"
#include "corpus/conc_filename_list.h"
#include "corpus/conc_plot_list.h"
#include "corpus/concordance_list.h"
#include "corpus/pattern_list.h"
#include "corpus/timeline_list.h"
#include "outside/mdef.h"
#include "outside/unused_file_list.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class TSharedChosenFilesClass;
class TMVStatsList;
class TMVWordList;

// Reads the 2580-byte concordance settings block of a results file written
// with the given holder version. Every version written so far (0 for a file
// without the extra-settings block, up to the least version a save gives)
// stores the record in its current layout, so the named offsets are taken
// as stored. A version no save has written has no known layout: it is
// refused without reading, like a stream that holds fewer bytes; settings
// are then unchanged.
bool ReadInConcSettRec(QIODevice &stream, int32_t holderVersion, TConcSettingsRec32 &settings);

// Which lists have been computed; a list is saved and read only when its
// flag is set.
struct TConcordanceWorkDoneRec {
    bool Association_computed = false;
    bool Clusters_computed = false;
    bool Collocates_computed = false;
    bool Patterns_computed = false;
    bool Plot_computed = false;
    bool Timeline_computed = false;
};

// A tag-file tag as it was when the lines were made.
struct TVisibleTagRec {
    TStoredTagRec tag;
    bool sem_colorir = false;  // shown without colour
};
using TarrayOfSavedTags = QList<TVisibleTagRec>;

// The chosen texts in which no line was found: at most a few names, and
// whether further texts gave none either.
struct TNotFoundFiles {
    QStringList names;
    bool more_beyond_last = false;
};

// The reference-corpus word list that the lines' mean word ranks are taken
// from (the word-list document loaded for it).
class TConcReferenceWordlist {
public:
    virtual ~TConcReferenceWordlist() = default;
    // Whether the document holds a word list at all.
    virtual bool HasWordList() const = 0;
    virtual int32_t EntryCount() const = 0;
    // The frequency rank of the word (exact, case-sensitive look-up); -1
    // when the list does not hold it.
    virtual int32_t RankOfWord(const QString &word) const = 0;
};

// The values a document passes on to the tool document holder.
struct TConcordHolderCreationValues {
    TMorvelinholder::TGetCentreOfMainFormEvent OnCentreOfMainForm;
    TMorvelinholder::TOnMainListEntriesKnown OnMainEntriesKnown;
    TMorvelinholder::TOnFileInformation OnDudFile;
    bool UsingStoplist = false;
    bool UsingLemmaList = false;
    TTextTagHandler *TextTagHandler = nullptr;
    TTagsToTranslateList *TextTranslateTagHandler = nullptr;
};

// Shared menu items whose checked state the document sets after loading.
enum TConcordMenuItem : int32_t {
    MenuPadding = 87,
    MenuTagListColours = 77,
    MenuTagFileTags = 100,
    MenuSentenceOnly = 101,
    MenuTagStringOnly = 112,
    MenuUndefinedTags = 117,
    MenuBlanking = 181,
};

// Bits of the display set (offset 1744) and of the tag-hiding set (1766).
constexpr uint8_t DisplayHideTagFileTags = 0x01;
constexpr uint8_t DisplaySentenceOnly = 0x08;
constexpr uint8_t DisplayTagStringOnly = 0x10;
constexpr uint8_t HidingUndefinedTags = 0x01;

struct TCollocateScriptSettingsRec;

// The plain-text export of a concordance could not be written.
class EConcordanceDocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The tag-hiding menu items beside "Tag file tags" and "Undefined ones".
enum TConcordHidingMenuItem : int32_t {
    MenuSentenceTags = 118,
    MenuParagraphTags = 119,
    MenuHeadingTags = 120,
    MenuSectionTags = 121,
};

// The members are defined in several units, one per subject; each group
// below names its unit (all in corpus/). The lines' own display, their
// grid cells and shown text, is TConcordanceList's (concordance_display.cpp).
class T_WholeConcordHolder : public TMorvelinholder {
public:
    // --- construction, the holder's operations (concordance_document.cpp)
    explicit T_WholeConcordHolder(list_type AThisList = ListTypeOf(TListKind::Concordance),
                                  const TConcordHolderCreationValues &values = {});
    ~T_WholeConcordHolder() override;

    // The text settings' lines, then the search word (no tab), the texts
    // without lines, the context and exclusion words, horizons, clusters,
    // the storage form and the computation counts.
    void SettingsSummary(QStringList &ANotes) override;
    // The kinds of the lines' and the computed lists that are modified (not
    // the file-name list).
    list_type_set GetModifiedLists() override;
    void SetUpGridHeadings() override;
    void CollectLists() override;
    void CheckMenuItemsAfterLoadFromFile() override;
    // Every list but the timeline and file-name lists works in Unicode.
    void ChangeAllToUnicode() override;

    // --- the results file (concordance_document.cpp)
    // After the stored-file header: the holder's extra-stuff block, then the
    // settings block, the source texts, notes, text settings, saved tags,
    // search words, lines and texts without lines, then each computed list
    // (clusters, collocates, plot, patterns, timeline). Never raises.
    bool SaveToStream(QIODevice &Stream) override;
    // Reads what SaveToStream wrote (and the older forms of each block);
    // false for a document of another list kind, a broken block or a cut
    // file, keeping what was read before. The lists end unmodified.
    bool ReadWholeFromStream(QIODevice &Stream) override;
    // The saved-tags block: marker, count, version, then each tag's 84-byte
    // head, its text, description and no-colour byte.
    bool SaveTagsToStream(QIODevice &Stream);
    // Also reads the old form without marker or version (12-byte heads).
    bool ReadTagsFromStream(QIODevice &Stream);

    // The first value of a saved-tags block of the current form.
    static constexpr int32_t SavedTagsMarker = 0x7FFFFFFF;
    // Settings byte 1763 of every file this version writes: the search
    // words follow as a block of their own.
    static constexpr uint8_t CurrentSearchWordStorage = 3;
    // The lines' list version from which the texts without lines follow it.
    static constexpr int32_t FirstVersionWithUnusedTexts = 15;
    // Cluster lists up to this version have no stored cluster lengths.
    static constexpr int32_t LastClusterVersionWithoutLengths = 10;

    // --- settings, kept in the 2580-byte block (inline)
    const TConcSettingsRec32 &Settings() const { return fSettings; }
    void SetSettings(const TConcSettingsRec32 &value) { fSettings = value; }
    std::array<int16_t, 2> CollocateHorizons() const { return fSettings.CollocateHorizons; }
    void SetCollocateHorizons(const std::array<int16_t, 2> &value) { fSettings.CollocateHorizons = value; }
    bool ShowRawNumbers() const { return fSettings.ShowRawNumbers != 0; }
    void SetShowRawNumbers(bool v) { fSettings.ShowRawNumbers = v ? 1 : 0; }
    bool Blanking() const { return fSettings.Blanking != 0; }
    void SetBlanking(bool v) { fSettings.Blanking = v ? 1 : 0; }
    bool SWPadded() const { return fSettings.SWPadded != 0; }
    void SetSWPadded(bool v) { fSettings.SWPadded = v ? 1 : 0; }
    uint16_t CharactersToSaveOnDisk() const { return fSettings.CharactersToSaveOnDisk; }
    void SetCharactersToSaveOnDisk(uint16_t v) { fSettings.CharactersToSaveOnDisk = v; }
    bool ShowFullFilenamePath() const { return fSettings.ShowFullFilenamePath != 0; }
    void SetShowFullFilenamePath(bool v) { fSettings.ShowFullFilenamePath = v ? 1 : 0; }
    int32_t CharactersForTextOnly() const { return fSettings.CharactersForTextOnly; }
    void SetCharactersForTextOnly(int32_t v) { fSettings.CharactersForTextOnly = v; }
    bool LemmaSettingOn() const { return fSettings.lemma_mode != 0; }

    // --- lists (inline)
    TSearchWordItems &SearchWords() const { return *fSWs; }
    TConcordanceList &ConcordanceList() const { return *fConcordanceList; }
    TConcordFilenamelist &Filenames() const { return *fFilenames; }
    TCollocateList &CollocateList() const { return *fCollocateList; }
    TConcPlotList &ConcPlotList() const { return *fConcPlotList; }
    TPatternsList &PatternsList() const { return *fPatternsList; }
    TConcordanceClusterList &ClusterList() const { return *fClusterList; }
    TTimelineList &TimeLineList() const { return *fTimeLineList; }
    const TarrayOfSavedTags &ArrayOfSavedTags() const { return fArrayOfSavedTags; }
    bool CollocateAssociationsComputed() const { return work_done.Association_computed; }
    bool ClustersComputed() const { return work_done.Clusters_computed; }
    bool CollocatesComputed() const { return work_done.Collocates_computed; }
    bool PatternsComputed() const { return work_done.Patterns_computed; }
    bool PlotComputed() const { return work_done.Plot_computed; }
    bool TimeLineComputed() const { return work_done.Timeline_computed; }

    // --- plots, clusters, patterns and timelines computed from the lines,
    // each member in the unit it names
    // (concordance_plot.cpp) One row per text and search word, or with
    // After_Options_Chosen per group of plot_options, and the overall row;
    // true when rows were made. Raises Exception "ComputePlot error: no
    // search-words" (the plot list emptied) when there are none.
    bool ComputePlot(bool After_Options_Chosen);
    // (concordance_clusters.cpp) The clusters of the window round the hit,
    // related to one another when they differ in length; with
    // After_Options_Chosen false the cluster lengths come from the store
    // first. True when the cluster list has rows.
    bool ComputeClusters(bool After_Options_Chosen);
    // (concordance_clusters.cpp) The words at positions 45 to 55 ranked by
    // frequency, one row per rank; false, nothing else changed, for an
    // empty concordance.
    bool ComputePatterns();
    // (concordance_timeline.cpp) Hits and running words per period of the
    // texts' dates, per search word and overall; false, nothing done, when
    // the timeline procedure is switched off. True when rows were made.
    bool ComputeTimeline();

    // --- saved tags, chosen texts and search words (concordance_document.cpp)
    // The text-tag handler's tag-file tags become the saved tags (coloured);
    // DataHasColourTags tells whether any has colours of its own.
    void CopyTagFileTagsToArrayOfSavedTags();
    // Media tags and the tag-string-only tags from the saved tags.
    void RederiveFromSavedTags();
    // Replaces the saved tags (as a document read gives them) and re-derives.
    void SetArrayOfSavedTags(const TarrayOfSavedTags &tags);
    // Empties chosen, then adds every source text that exists; true when the
    // set holds at least one text and every listed text was added.
    bool CopyFilenamesToChosenTexts(TSharedChosenFilesClass &chosen);
    // The source set's words (each once), tags to ignore, locale and
    // switches become the document's search words.
    void CopySearchWordItemsToFSWSEtc(TBaseSearchItems &source);

    // --- merging and the file names (concordance_merge.cpp)
    // Appends the other document's lines, with their source texts and
    // search words found again among this document's (each text and word
    // listed once), sums the running-word and original-line counts and adds
    // the merge note. False, with the lines as they were, for a failed list
    // merge or a document merged into itself.
    bool MergeWith(TMorvelinholder &Another, const QString &AnothersFilename) override;
    // Keeps only the source texts some line refers to, numbered in the
    // order of their first line; every line's spare_int ends -1. True when
    // the number of texts changed.
    bool RecomputeFilenames();
    // A word of a whole word list is studied when the run's stop level is
    // clear and its length, frequency and number of texts lie within the
    // criteria's inclusive bounds.
    static bool WordPassesCriteria(const TCollocateScriptSettingsRec &criteria, const QString &word,
                                   int32_t frequency, int32_t texts, const TRunContext &run);

    // --- display switches, text export and settings (concordance_views.cpp)
    // Flips the hiding switch of a tag-hiding menu item (100, 117 to 121)
    // and gives its new state; any other item flips nothing and gives false.
    // The item's checked state and both sets go to the settings store.
    bool ToggleHidetags(int32_t menu_tag);
    // Flips bit 0 to 7 of the display set; whether it is now set.
    bool ToggleSentenceOnly(uint8_t bit);
    // The text-tag handler's tag-file tags become the saved tags and the
    // lines' tag colours; false when there are none.
    bool TryToUpdateTags();
    // The base refresh; code 233 also takes the store's concordance
    // settings. Column visibility, the plot's row order and the language
    // are taken again in every case.
    void UpdateSettingsFromTextbuf(int32_t ATag) override;
    void WriteSettingsToLog() override;
    // Every line's plain-text cell, UTF-16LE with a byte-order mark, CR LF
    // after each; the old file is replaced only by a whole new one. Raises
    // EConcordanceDocumentError when the file cannot be written.
    bool SaveWholeListAsText(const QString &fname) override;

    // --- the document's data: read and saved in concordance_document.cpp,
    // filled by the computations above
    int32_t fTagFileTagsVersion = 0;
    TConcordanceWorkDoneRec work_done;
    TConcSettingsRec32 fSettings;
    std::unique_ptr<TConcordFilenamelist> fFilenames;
    std::unique_ptr<TCollocateList> fCollocateList;
    std::unique_ptr<TConcPlotList> fConcPlotList;
    std::unique_ptr<TPatternsList> fPatternsList;
    std::unique_ptr<TConcordanceClusterList> fClusterList;
    std::unique_ptr<TConcordanceList> fConcordanceList;
    std::unique_ptr<TTimelineList> fTimeLineList;
    std::unique_ptr<TConcReferenceWordlist> fReferenceCorpusWordlist;
    std::unique_ptr<TSearchWordItems> fSWs;
    TarrayOfSavedTags fArrayOfSavedTags;
    TNotFoundFiles NotFoundFiles;
    TUnusedFileList UnusedFiles;
    bool HasMediaTags = false;
    bool DataHasColourTags = false;
    TConcplotChoices plot_options;
    int32_t preferred_column_for_joint = -1;
    int32_t max_clusters_found = 0;
    QString ReferenceCorpusWordlistFilename;

private:
    // (concordance_document.cpp) Blocks 3 onwards of a results file; false
    // at the first that fails.
    bool readBlocks(QIODevice &Stream);

public:
    // --- collocates and their association (concordance_collocates.cpp; the
    // whole word list's collocates in wholelist_collocates.cpp)
    // The reference-corpus frequency the user gives for a search phrase; 0 or
    // less for none.
    using TGetUserSpecifiedFrequencyEvent = std::function<int32_t(const QString &asearch_phrase, int32_t &n)>;
    // Counts the words round the search word of every line not marked
    // deleted into the collocate list, sorted by total descending; false (and
    // nothing changed) for an empty concordance, else whether any collocate
    // was kept.
    bool ComputeCollocates();
    // The search-word text a line's collocates are counted under: the search
    // word as it stands in the line for a word whose search form differs from
    // what was typed, else its search text; without mark-up.
    QString CollocateNodeText(const TConcordEntryRec &d, const new_search_word_format_rec &sw) const;
    // Scores the collocates against the word list saved as
    // aReferenceCorpusName with the measure the settings store names; true
    // when the search word's frequency was known.
    bool ComputeCollocateAssociation(const QString &aReferenceCorpusName, int32_t Acolumn_for_joint,
                                     bool ACaseSensitive, bool Full_lemma_processing,
                                     const TGetUserSpecifiedFrequencyEvent &AGetUserSpecifiedFrequency);
    // Keeps the word list saved as AFilename as the reference for the lines'
    // word ranks; false (and none kept) when it cannot be read.
    bool LoadedAReferenceCorpusWordlist(const QString &AFilename);
    // (wholelist_collocates.cpp) For every word of aWordList within the
    // settings store's criteria, a concordance of it over the texts of
    // aStatsList, its collocates scored with all six measures against the
    // word list, and those passing the thresholds written to a UTF-16 file
    // named after the word in SaveFolder.
    // The number of files written.
    int32_t ComputeAndSaveCollocatesForWholeWordList(const QString &SaveFolder, TMVWordList &aWordList,
                                                     TMVStatsList &aStatsList);
};
