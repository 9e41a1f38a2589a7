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
#include <memory>

class TSharedChosenFilesClass;

// Reads the 2580-byte concordance settings block of a results file written
// with the given holder version. Every version so far stores the record in
// its current layout, so the named offsets are taken as stored. False, with
// settings unchanged, when the stream holds fewer bytes.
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

class T_WholeConcordHolder : public TMorvelinholder {
public:
    explicit T_WholeConcordHolder(list_type AThisList = ListTypeOf(TListKind::Concordance),
                                  const TConcordHolderCreationValues &values = {});
    ~T_WholeConcordHolder() override;

    // --- the holder's operations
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

    // --- the results file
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

    // --- settings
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

    // --- lists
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

    // --- plots, clusters, patterns and timelines computed from the lines
    // (concordance_plot.cpp). One row per text and search word, or with
    // After_Options_Chosen per group of plot_options, and the overall row;
    // true when rows were made. Raises Exception "ComputePlot error: no
    // search-words" (the plot list emptied) when there are none.
    bool ComputePlot(bool After_Options_Chosen);
    // (concordance_clusters.cpp) The clusters of the window round the hit,
    // related to one another when they differ in length; with
    // After_Options_Chosen false the cluster lengths come from the store
    // first. True when the cluster list has rows.
    bool ComputeClusters(bool After_Options_Chosen);
    // The words at positions 45 to 55 ranked by frequency, one row per
    // rank; false, nothing else changed, for an empty concordance.
    bool ComputePatterns();

    // --- saved tags, chosen texts and search words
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
    // Blocks 3 onwards of a results file; false at the first that fails.
    bool readBlocks(QIODevice &Stream);
};
