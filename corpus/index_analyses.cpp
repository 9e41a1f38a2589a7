// The index handler's entry points to the analyses over a finished index.
// Each readies what the analysis needs of the handler (the types read again,
// the types chosen, the settings), runs the plain function of the analysis
// over the handler's read-only view and keeps what the handler reports.

#include "corpus/index_handler.h"
#include "corpus/index_export.h"
#include "corpus/moving_window.h"
#include "corpus/multi_word_units.h"
#include "corpus/mutual_info_list.h"
#include "corpus/mutual_info_pass.h"

#include "core/mvelin_minimal_progress.h"
#include "outside/generalruntime_const.h"
#include "outside/locale_utilities.h"
#include "outside/logging_utilities.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/sysutils_format.h"

namespace {

// The start of the association and cluster passes: the types read for a
// pass, then what is computed shown and logged; false when the index cannot
// take a pass.
bool ReadyForAPass(TIndexHandler &index, const QString &computing)
{
    // The tests run from left to right, so the types are read for a pass only once the token
    // stream and both trees are known to be there. A refusal returns before the activity is shown
    // or logged.
    if (!index.TokenFileStream() || !index.TypeIndexTree || !index.TokenIndexTree || !index.TypesReadForAPass())
        return false;
    const QString activity = Format(QString(MVComputingX), {computing});
    ProgressReporter->ProgressLongMessage(activity);
    if (keeping_log)
        AddToLogFile(activity, true);
    return true;
}

}  // namespace

bool TIndexHandler::ExportData(const QString &aFilename, int32_t stats, const QString &aWord)
{
    if (!fTokenFileStream || !fTypeFileStream)
        return false;
    return ExportIndexStatistics(View(), aFilename, stats, aWord);
}

// --- the association pass

TMutualInfoList &TIndexHandler::MutualInfoList()
{
    // The cast gives null when nothing is held yet and also when the held list is of another type;
    // in both cases a new list is made and takes its place.
    auto *list = dynamic_cast<TMutualInfoList *>(fMutualInfoList.get());
    if (!list) {
        // TypeIndexTree is used without a test, so the first call needs the tree in place;
        // ComputeMIAssociation comes here only after ReadyForAPass has tested it.
        auto made = std::make_unique<TMutualInfoList>(std::make_unique<TIndexHandlerView>(*this), &EntryClassOf<TMutualInfoEntry>, IndexFilenamesFor(fFilename).base,
                                                      IndexSettings.mutual_info,
                                                      int32_t(LCIDToCodePage(DocumentLCID())), TypeIndexTree->fLCID,
                                                      CurrentSignature[current_tool_var]);
        list = made.get();
        // The list starts 8-bit; it takes the index's mode.
        list->SetUnicode(TypeIndexTree->uses_unicode);
        // Moving the owner leaves the object where it is, so the plain pointer taken above is
        // still good for the return.
        fMutualInfoList = std::move(made);
    }
    return *list;
}

bool TIndexHandler::ComputeMIAssociation()
{
    return ComputeMIAssociation([this](TIndexHandler *, uint32_t base, int32_t freq, const TPairRec &pair) {
        AddPairToAssociations(View(), MutualInfoList(), base, freq, pair, stoplist_MI_words_found);
    });
}

bool TIndexHandler::ComputeMIAssociation(const TOnClusterOfTokensHandler &AOnClusterIdentified)
{
    // The earlier result is withdrawn before anything can fail, so a refused pass leaves
    // RelationshipsComputed false. The entries of the list are cleared only later, once the index
    // is known to take a pass.
    RelationshipsComputed = false;
    stoplist_MI_words_found = 0;
    HashNumber = -1;
    // A stop level left by an earlier run could otherwise make the test before CountAssociations
    // skip the counting.
    Run().panic_mode = StopLevelGoOn;
    ProgressReporter->ClearBarsOnly();
    ProgressReporter->ProgressShortMessage(QString(MVReadingIndex));
    if (!ReadyForAPass(*this, QString(MVRelationships)))
        return false;

    const TMutual_info_settings32 settings = IndexSettings.mutual_info;
    TMutualInfoList &list = MutualInfoList();
    list.fSettings = settings;
    list.ClearEntries();
    TypeIndexTree->fTotal_tokens = TotalTokensInIndex;
    TokenIndexTree->fMin_show = settings.min_frequency;
    TokenIndexTree->fMax_working_percent = settings.max_working_percent;
    TokenIndexTree->fprocess_all = IndexSettings.process_all != 0;
    TokenIndexTree->fOmit_numbers = settings.omit_numbers != 0;
    // The types are chosen by the same four limits that the token tree has just been given, so a
    // changed limit belongs in both places.
    const std::vector<TIndexTypeRec> chosen = ChosenTypes(
        settings.min_frequency, settings.max_working_percent, IndexSettings.process_all != 0, settings.omit_numbers != 0);

    TokenIndexTree->last_this_percent = 0;
    TokenIndexTree->last_overall_percent = 0;
    if (Run().panic_mode.load() == StopLevelGoOn) {
        const TAssociationPass pass{settings, HashNumber, TokenIndexTree->MI_store_all_positions};
        // An empty handler is allowed: the pass then runs and its pairs go nowhere.
        CountAssociations(View(), chosen, pass, [&](uint32_t base, int32_t freq, const TPairRec &pair) {
            if (AOnClusterIdentified)
                AOnClusterIdentified(this, base, freq, pair);
        }, Run());
    }
    if (list.Count() > 0) {
        SortAssociations(list);
        RelationshipsComputed = true;
    }
    ProgressReporter->Hide();
    // The answer speaks of this handler's own list, so a caller whose handler puts the pairs
    // elsewhere gets false even after a full count.
    return list.Count() > 0;
}

void TIndexHandler::MIClusterAddToMIList(TIndexHandler *, uint32_t base_word_number, int32_t base_freq,
                                         const TPairRec &WordInfo)
{
    AddPairToAssociations(View(), MutualInfoList(), base_word_number, base_freq, WordInfo, stoplist_MI_words_found);
}

QString TIndexHandler::MISettingsAsString()
{
    // The settings are read as they stand now, while the stoplist count is the one left by the
    // last pass; the text describes that pass only as long as the settings are unchanged.
    return AssociationSettingsAsString(IndexSettings.mutual_info, stoplist_MI_words_found);
}

// --- the cluster pass

bool TIndexHandler::ComputeClusters()
{
    HashNumber = -1;
    ClustersComputed = false;
    Run().panic_mode = StopLevelGoOn;
    ProgressReporter->ClearBarsOnly();
    if (!ReadyForAPass(*this, QString(MVClusters)))
        return false;

    TClusterPass pass;
    pass.settings = ClampedClusterSettings(IndexSettings.cluster_settings);
    // The lower minimum wins: with 5 for the index and 2 for clusters, min_show is 2, and both
    // ChosenTypes and the pass work with 2.
    pass.min_show = std::min(IndexSettings.min_type_frequency, pass.settings.min_frequency);
    pass.process_all = IndexSettings.process_all != 0;
    pass.per_text = IndexSettings.clusters_per_text != 0;
    // The cluster pass follows the number switch of the association settings.
    const bool omitNumbers = IndexSettings.mutual_info.omit_numbers != 0;
    TypeIndexTree->fTotal_tokens = TotalTokensInIndex;
    TypeIndexTree->fMax_Seconds = pass.settings.max_seconds_per_type;
    TokenIndexTree->fMin_show = pass.min_show;
    TokenIndexTree->fMax_working_percent = pass.settings.max_working_percent;
    TokenIndexTree->fMax_Seconds = pass.settings.max_seconds_per_type;
    TokenIndexTree->fprocess_all = pass.process_all;
    TokenIndexTree->fOmit_numbers = omitNumbers;
    const std::vector<TIndexTypeRec> chosen =
        ChosenTypes(pass.min_show, pass.settings.max_working_percent, pass.process_all, omitNumbers);

    TokenIndexTree->last_this_percent = 0;
    TokenIndexTree->last_overall_percent = 0;
    const auto toWordlist = [this](const TIndexTypeRec &base, float percent, const TNeighbourRec &rec, int32_t number,
                                   int32_t out_of, int32_t file_number, int32_t n_files) {
        if (fOnClusterAddToWordlist)
            fOnClusterAddToWordlist(this, base, percent, rec, number, out_of, file_number, n_files);
    };
    // A false answer leaves ClustersComputed false and skips the phrase handler.
    if (!CountClusters(View(), chosen, pass, toWordlist, fMost_frequent_cluster, Run()))
        return false;
    if (fOnClustersDoneFindPhrases)
        fOnClustersDoneFindPhrases(this);
    // Set only after the phrase handler has returned, so that handler still finds ClustersComputed
    // false.
    ClustersComputed = true;
    ProgressReporter->ClearBarsOnly();
    return true;
}

// --- moving windows

std::unique_ptr<TMovingWindow> TIndexHandler::ComputeMovingWindow(int32_t aWindowSize, int32_t aPlannedRuns)
{
    const bool sound = aWindowSize >= 1 && aPlannedRuns >= 1;
    // The sizes and the tree are tested before the types are read again, and a refusal is answered
    // with what NoMovingWindows makes of the sizes asked for.
    if (!sound || !TypeIndexTree || !ReadAllTypesAgain(EveryTypeFrequency))
        return NoMovingWindows(aWindowSize, aPlannedRuns);
    return MovingWindowsOver(View(), aWindowSize, aPlannedRuns, TypeIndexTree->GrammarWordList);
}
