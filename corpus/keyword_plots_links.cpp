// The dispersion plots of a text's key words, made through a one-file
// concordance of the source text, and the links between key words that
// occur near each other, with the word pairs as clusters.
#include "corpus/keyword_plots_links.h"

#include "core/TagHandlingGeneral.h"
#include "core/mvelin_minimal_progress.h"
#include "core/search_engines.h"
#include "core/text_memory_stream.h"
#include "corpus/concordance_document.h"
#include "corpus/concordance_plot.h"
#include "corpus/make_concordance.h"
#include "outside/file_checks.h"
#include "outside/lemmatiser.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/my_types_mini.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault_records.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"
#include "outside/word_finder.h"

#include <QFileInfo>

#include <algorithm>
#include <map>

namespace {

// Above this many positions the links show their progress.
constexpr int32_t LinkProgressPositions = 20000;
// ... every 16th partner, when more than 50 partners follow.
constexpr int32_t LinkProgressEvery = 16;
constexpr int32_t LinkProgressLeastFollowing = 50;

// The concordance of the plots keeps every hit of every key word.
constexpr int32_t PlotEntriesWantedPerSw = 0x7FFFFFFF;

bool IntegerInArray(const QList<int32_t> &array, int32_t value) { return array.contains(value); }

}  // namespace

// ---------------------------------------------------------------------------
// Links

TKWLinkRun::TKWLinkRun(T_WholeKeywordsHolder &document)
    : doc(document), fmin_link_span(document.fmin_link_span),
      fmax_link_span(document.fmax_link_span)
{
}

// Counts, from a's side, the position pairs of a and b whose distance lies within the span limits,
// and adds them up in counting[b]. Both position lists must be sorted upwards. With limits 1 and
// 5, a at 10 and b at 7, 12 and 30, the distances are -3, 2 and 20: the first two count and the
// third ends the scan of b.
void CountPairCooccurrences(TKWLinkRun &run, int32_t a, int32_t b)
{
    // Must restart for each pair: RecordLinkAndCluster takes zero to mean that this is the pair's
    // first hit.
    run.pair_cooccurrences = 0;
    const TKWLinkParticipant &first = run.participants[size_t(a)];
    const TKWLinkParticipant &second = run.participants[size_t(b)];
    for (const int32_t p : first.positions) {
        for (const int32_t q : second.positions) {
            // The difference is taken in 64 bits, so two far-apart 32-bit positions cannot
            // overflow it.
            int64_t d = int64_t(q) - p;
            // Later positions of b lie further still.
            if (d > run.fmax_link_span)
                break;
            // The sign is dropped only after the early exit above. A b far before a must be
            // skipped, not end the scan, since later positions of b may still be near.
            d = d < 0 ? -d : d;
            if (d > run.fmax_link_span || d < run.fmin_link_span)
                continue;
            // Counted in both directions, as the caller visits (a, b) and (b, a). Links and
            // clusters are recorded only when b > a, so each meeting enters them once.
            ++run.counting[size_t(b)].first;
            if (b > a)
                RecordLinkAndCluster(run, a, b, p, q);
        }
    }
}

// Books one co-occurrence of a pair: a link slot on each side, the cluster text and the link
// totals of both plots. The slots get strength 0 here; KeepStrongestLinks fills in the real
// partners and strengths when that participant's turn comes. As b > a, b's turn is still ahead and
// its list has not been cut yet.
void RecordLinkAndCluster(TKWLinkRun &run, int32_t a, int32_t b, int32_t p, int32_t q)
{
    const TKWLinkParticipant &first = run.participants[size_t(a)];
    const TKWLinkParticipant &second = run.participants[size_t(b)];
    TKWLink_entry_rec &linksOfA = first.link->data;
    TKWLink_entry_rec &linksOfB = second.link->data;
    if (!IntegerInArray(linksOfB.integer_links, first.plot_index)) {
        linksOfB.integer_links.append(first.plot_index);
        linksOfB.integer_strengths.append(0);
    }
    // On the pair's first hit a gets its one slot for b; later hits of the same pair add none.
    if (run.pair_cooccurrences == 0) {
        linksOfA.integer_links.append(second.plot_index);
        linksOfA.integer_strengths.append(0);
    }
    TKWPlotList &plots = run.doc.KWPlots();
    TKWPlotEntry *plotOfA = plots.PlotEntry(first.plot_index);
    TKWPlotEntry *plotOfB = plots.PlotEntry(second.plot_index);
    const QString &wordOfA = plotOfA->data.w;
    const QString &wordOfB = plotOfB->data.w;
    const int32_t distance = int32_t(std::min<int64_t>(std::abs(int64_t(q) - p), INT32_MAX));
    // The word that comes first in the text is put first. For a at 10 and b at 12 the call is (a's
    // word, b's word, 2); with the positions exchanged it is (b's word, a's word, 2).
    const QString cluster = p < q ? TKWClusterList::ClusterFormattedByDistance(wordOfA, wordOfB, distance)
                                  : TKWClusterList::ClusterFormattedByDistance(wordOfB, wordOfA, distance);
    // Cluster texts that differ only in letter case are counted together,
    // under the first spelling met.
    auto [at, added] = run.cluster_texts.try_emplace(cluster.toCaseFolded(), cluster, 0);
    // The map value is a pair of spelling and count, so this raises the count and leaves the
    // spelling alone.
    ++at->second.second;
    ++run.pair_cooccurrences;
    // The plots' totals count co-occurrences, not partners: two words that meet three times add 3
    // to each.
    ++plotOfA->data.links;
    ++plotOfB->data.links;
}

// Rewrites a's link slots with its strongest partners and cuts off the rest. With counts 5, 2 and
// 7 and a least strength of 3, the slots become 7 and 5 and the list ends there. It reorders
// counting, so the caller must rebuild that before the next participant.
void KeepStrongestLinks(TKWLinkRun &run, int32_t a, int32_t min_link_strength)
{
    // Partners of equal strength keep their participant order, because the sort is stable and
    // counting starts in that order.
    std::stable_sort(run.counting.begin(), run.counting.end(),
                     [](const auto &x, const auto &y) { return x.first > y.first; });
    TKWLink_entry_rec &own = run.participants[size_t(a)].link->data;
    const int32_t count = int32_t(run.counting.size());
    const int32_t held = int32_t(own.integer_links.size());
    int32_t k = 0;
    // Without the limit on held, a least strength of 0 would let partners with no co-occurrence
    // through and write past the slots. The list has one slot for each partner that was met.
    while (k < count && k < held && run.counting[size_t(k)].first >= min_link_strength) {
        own.integer_links[k] = run.participants[size_t(run.counting[size_t(k)].second)].plot_index;
        own.integer_strengths[k] = run.counting[size_t(k)].first;
        ++k;
    }
    own.integer_links.resize(k);
    own.integer_strengths.resize(k);
}

// Rebuilds links and clusters from the finished plots. It returns true even when there are no
// plots yet or a list is busy, so the result does not tell whether links were made; links_done is
// set only after the last step. The strength cut comes after all linking, because the participants
// point straight at the link entries.
bool T_WholeKeywordsHolder::ComputeAllLinks()
{
    startLinks();
    TKWClusterList &clusters = ClusterList();
    TKWLinkList &links = KWLinks();
    if (!settingsRecord().plots_done || clusters.ListBusy() || links.ListBusy())
        return true;
    TListBusyGuard clustersBusy(clusters);
    TListBusyGuard linksBusy(links);

    TKWLinkRun run(*this);
    const int64_t positionsTaken = takeLinkParticipants(run);
    linkParticipants(run, positionsTaken > LinkProgressPositions);
    keepLinksStrongEnough(run);
    keepClustersFrequentEnough(run);
    settingsRecord().links_done = 1;
    ProgressReporter->ThisPercent(0);
    return true;
}

void T_WholeKeywordsHolder::startLinks()
{
    TKWClusterList &clusters = ClusterList();
    TKWLinkList &links = KWLinks();
    TKWPlotList &plots = KWPlots();
    clusters.ClearButNotGridHeadings();
    clusters.SetSort(kwcluster_freq);
    links.ClearButNotGridHeadings();
    links.links_limit_reached = false;
    if (plots.OperatingInUnicode()) {
        clusters.SetUnicode(true);
        links.SetUnicode(true);
    }
    // Every run counts its links from nothing.
    for (int32_t i = 0; i < plots.Count(); ++i)
        plots.PlotEntry(i)->data.links = 0;

    // Only the link and cluster settings are refreshed from the store. The other settings in the
    // document's record stay as they are, including those the key-word list was made with.
    MV_keywords_settings_type32 store;
    GetKeywordsSettings(store);
    MV_keywords_settings_type32 &s = settingsRecord();
    s.min_cluster_freq = store.min_cluster_freq;
    s.min_links_per_kw = store.min_links_per_kw;
    s.max_hits_for_links = store.max_hits_for_links;
    s.min_link_strength = store.min_link_strength;
    s.min_link_span = store.min_link_span;
    s.max_link_span = store.max_link_span;
}

// Makes one participant and one link entry for each plot that is not over the hit limit, and
// returns the number of positions taken, which decides whether progress is shown in detail.
int64_t T_WholeKeywordsHolder::takeLinkParticipants(TKWLinkRun &run)
{
    TKWPlotList &plots = KWPlots();
    TKWLinkList &links = KWLinks();
    const int32_t plotCount = plots.Count();
    int64_t positionsTaken = 0;
    for (int32_t i = 0; i < plotCount; ++i) {
        ProgressReporter->ThisPercent(int32_t(int64_t(i) * 100 / plotCount));
        MyYieldProcess();
        TKWPlotEntry *plot = plots.PlotEntry(i);
        const TGeneralPlotDataList *points = plot->data.plot_positions.get();
        const int32_t n = points ? points->Count() : 0;
        // A word over the limit is left out altogether, not shortened: with a limit of 1000, a
        // word with 1000 positions takes part and one with 1001 gets no link entry. The flag
        // records that this happened.
        if (n > settingsRecord().max_hits_for_links) {
            links.links_limit_reached = true;
            continue;
        }
        TKWLink_entry_rec rec;
        rec.hits = plot->data.hits;
        rec.w = plot->data.w;
        auto entry = CreateEntry<TKWLinkEntry>(&links, links.OperatingInUnicode(), rec);
        TKWLinkParticipant participant;
        // Participant numbers and plot numbers part company once a plot is skipped: if plot 1 of
        // 0, 1, 2 is left out, participant 1 has plot_index 2. Link lists hold plot numbers,
        // counting holds participant numbers.
        participant.plot_index = i;
        // A plain pointer without ownership; it may be used only while the link list still holds
        // the entry.
        participant.link = entry.get();
        participant.positions.reserve(size_t(n));
        for (int32_t k = 0; k < n; ++k)
            participant.positions.push_back(points->GetPlotData(k).position);
        // CountPairCooccurrences stops at the first position beyond the span, so unsorted
        // positions would lose hits.
        std::stable_sort(participant.positions.begin(), participant.positions.end());
        links.Add(entry);
        run.participants.push_back(std::move(participant));
        positionsTaken += n;
    }
    return positionsTaken;
}

// Compares every participant with every other in both directions, since each needs its own full
// row of counts before its strongest partners can be chosen. A panic_mode of 2 or more ends both
// loops.
void T_WholeKeywordsHolder::linkParticipants(TKWLinkRun &run, bool large)
{
    TKWPlotList &plots = KWPlots();
    const int32_t count = int32_t(run.participants.size());
    if (large)
        ProgressReporter->ProgressLongMessage(QString(_MVLinks));
    // Spans that no distance can meet leave every list empty.
    const bool spansSound = run.fmin_link_span >= 0 && run.fmin_link_span <= run.fmax_link_span;
    for (int32_t a = 0; a < count && Run().panic_mode < 2 && spansSound; ++a) {
        if (large) {
            ProgressReporter->OverallPercent(int32_t(int64_t(a) * 100 / count));
            ProgressReporter->ProgressShortMessage(plots.PlotEntry(run.participants[size_t(a)].plot_index)->data.w);
        }
        // Starts a fresh row of zeros in participant order; the previous turn's sort left the row
        // out of order, and CountPairCooccurrences indexes it by participant. The entry for a
        // itself stays at zero.
        run.counting.assign(size_t(count), {0, 0});
        for (int32_t k = 0; k < count; ++k)
            run.counting[size_t(k)].second = k;
        for (int32_t b = 0; b < count && Run().panic_mode < 2; ++b) {
            if (b == a)
                continue;
            // With 100 participants this reports at b = 15, 31 and 47; at 63 only 37 are left, so
            // it stops reporting.
            if (large && b % LinkProgressEvery == LinkProgressEvery - 1 && count - b > LinkProgressLeastFollowing)
                ProgressReporter->ThisPercent(int32_t(int64_t(b) * 100 / count));
            MyYieldProcess();
            CountPairCooccurrences(run, a, b);
        }
        KeepStrongestLinks(run, a, settingsRecord().min_link_strength);
    }
}

// Drops the entries with too few partners and sorts the rest downwards. Entries are first set to
// null and packed out together, so the indexes stay valid during the loop.
void T_WholeKeywordsHolder::keepLinksStrongEnough(TKWLinkRun &run)
{
    TKWLinkList &links = KWLinks();
    for (int32_t i = links.Count() - 1; i >= 0; --i)
        if (links.LinkEntry(i)->data.integer_links.size() < settingsRecord().min_links_per_kw)
            links.PutEntry(i, nullptr);
    // The participants point at link entries that may just have been removed, so they must not be
    // used after this.
    run.participants.clear();
    links.Pack();
    links.SetSort(kwlink_nLinks);
    // The direction can only be toggled, so it is switched until level 0 descends.
    while (links.SortLevelAscends(0))
        links.ToggleMainSortAscends();
    if (links.Count() >= 2)
        links.DoASort(-1, 0, links.Count() - 1, false);
}

// Turns the counted cluster texts into list entries, leaving out those below the least frequency:
// with a minimum of 3, a cluster met twice is dropped. Each entry shows the spelling that was met
// first.
void T_WholeKeywordsHolder::keepClustersFrequentEnough(const TKWLinkRun &run)
{
    TKWClusterList &clusters = ClusterList();
    for (const auto &[folded, text] : run.cluster_texts) {
        if (text.second < settingsRecord().min_cluster_freq)
            continue;
        TKWLinkClusterRec rec;
        rec.cluster = text.first;
        rec.freq = text.second;
        clusters.Add(CreateEntry<TKWLinkClusterEntry>(&clusters, true, rec));
    }
    clusters.SetSort(kwcluster_freq);
    while (clusters.SortLevelAscends(0))
        clusters.ToggleMainSortAscends();
    if (clusters.Count() >= 2)
        clusters.DoASort(-1, 0, clusters.Count() - 1, false);
}

// Does nothing with the file it is given; startPlotConcordance installs it as the concordance's
// handler for dud files.
void T_WholeKeywordsHolder::IgnoreDudFile(const TChosenFileDetailsFullRec &) {}

// ---------------------------------------------------------------------------
// Plots

bool T_WholeKeywordsHolder::ComputePlots()
{
    // A failure message found after this call then belongs to this run, not to an earlier one.
    Run().Global_FailureMessage.clear();
    // Plots are made only for one source text.
    if (settingsRecord().several_texts)
        return false;
    // Has to come before startPlotConcordance, which reads the loaded flag to decide whether the
    // concordance uses a stop list.
    loadPlotStopList();
    const QString source = WideText(settingsRecord().source_text_name);
    if (!DriveAndFileExist(source)) {
        reportMissingSource(source);
        return false;
    }
    TKWPlotList &plots = KWPlots();
    if (plots.ListBusy()) {
        if (keeping_log)
            AddToLogFile(QStringLiteral("Quitting ComputePlots because busy"), false);
        return false;
    }
    TListBusyGuard busy(plots);
    bool result = false;
    // The store's concordance choices this run changes are the user's: both
    // go back as they were on every way out.
    TConcSettingsRec32 userConcSettings;
    GetConcSaveRec(userConcSettings);
    // Its destructor runs on every return and on an exception. It is declared before the run, so
    // the concordance and the engine are destroyed first and the settings go back afterwards. It
    // holds result by reference and so sees the final value when it sets plots_done.
    struct TRestoreAfterwards {
        T_WholeKeywordsHolder &doc;
        const TConcSettingsRec32 &user;
        const bool &result;
        ~TRestoreAfterwards()
        {
            SetConcSaveRecSkipPunctuation(user.skip_punctuation != 0);
            SetConcSaveRecEntriesWantedPerSw(user.entries_wanted_per_sw);
            doc.settingsRecord().plots_done = result ? 1 : 0;
        }
    } restore{*this, userConcSettings, result};

    TKWPlotRun run(source, TextSettings);
    startPlotConcordance(run);
    plots.overall_row_wanted = true;
    addPlotSearchWords(run);
    // The old plots go before the concordance is tried, so a failed run leaves an empty list with
    // plots_done at 0.
    plots.ClearButNotGridHeadings();
    plots.OverallPlotEntry->ClearData();
    result = makePlotConcordance(run);
    if (result)
        takeConcordancePlots(run);
    return result;
}

// Loads the stop list only if the current tool wants one and none is loaded. A failed load leaves
// the flag false, so the next run tries again.
void T_WholeKeywordsHolder::loadPlotStopList()
{
    Using_Stoplist = GetLemmaMatchStopWanted(current_tool_var, StopListKind);
    if (Using_Stoplist && !Global_stopLemmaMatchLoaded[StopListKind]) {
        textsett_rec32 text;
        GetTextSettings(text);
        Global_stopLemmaMatchLoaded[StopListKind] =
            LoadedOne(current_tool_var, GetLemmaMatchStopFilename(current_tool_var, StopListKind), StopListKind,
                      nullptr, nullptr, text.lang_details.LCID) != 0;
    }
}

// When error messages are suppressed the text goes to Global_FailureMessage for the caller to
// read. Otherwise the user is told once: FailedToFindAText keeps later calls silent while it is
// set.
void T_WholeKeywordsHolder::reportMissingSource(const QString &source)
{
    if (keeping_log)
        AddToLogFile(Format(QStringLiteral("Failed to find %s"), {source}), false);
    if (Run().Global_run_without_error_messages) {
        Run().Global_FailureMessage = Format(QString(_MVCouldnTFindFileS), {source});
    } else {
        if (!FailedToFindAText)
            FailedToFind(source);
        FailedToFindAText = true;
    }
}

// The tag handler is built from the member lcid, so lcid must be declared before tags in the
// class; members are initialised in order of declaration.
TKWPlotRun::TKWPlotRun(const QString &sourceText, const textsett_rec32 &settings)
    : source(sourceText), lcid(uint32_t(settings.lang_details.LCID)),
      tags(std::make_unique<TTextTagHandler>(lcid, settings.lang_details.codepage))
{
}

TKWPlotRun::~TKWPlotRun() = default;

// Builds the concordance holder and the search engine for one run. It changes two of the user's
// stored concordance settings; any further one changed here must also be put back by the restoring
// object in ComputePlots.
void T_WholeKeywordsHolder::startPlotConcordance(TKWPlotRun &run)
{
    SetConcSaveRecEntriesWantedPerSw(PlotEntriesWantedPerSw);
    TConcordHolderCreationValues values;
    values.OnCentreOfMainForm = OnGetCentreOfMainForm;
    values.OnDudFile = [this](const TChosenFileDetailsFullRec &D) { IgnoreDudFile(D); };
    values.UsingLemmaList = Global_stopLemmaMatchLoaded[LemmaListKind];
    values.UsingStoplist = Global_stopLemmaMatchLoaded[StopListKind];
    values.TextTagHandler = run.tags.get();
    values.TextTranslateTagHandler = TextTranslateTagHandler;
    run.concordance = std::make_unique<T_WholeConcordHolder>(ListTypeOf(TListKind::Concordance), values);
    SetConcSaveRecSkipPunctuation(true);
    run.engine = std::make_unique<TSearchAndDoEngine>(false, true, run.lcid);
    run.engine->SetRunContext(Run());
}

// Adds the key words that are not deleted and not negative as search words; a key-ness of exactly
// 0 still passes.
void T_WholeKeywordsHolder::addPlotSearchWords(TKWPlotRun &run)
{
    TSearchWordItems &sws = run.concordance->SearchWords();
    for (int32_t i = 0; i < fKWList->Count() && Run().panic_mode < 2; ++i) {
        if (fKWList->EntryDeleted(i))
            continue;
        MyYieldProcess();
        const TKeyword_entry_rec &kw = fKWList->KeyWordEntry(i)->data;
        if (kw.kw_keyness < 0.0f)
            continue;
        const int before = sws.Count();
        if (!sws.AddASearchWord(kw.kw_word))
            continue;
        // One key word may add several search words. Each gets the key word's list index in spare,
        // by which takeConcordancePlots finds the key word again: if key word 4 raises the count
        // from 6 to 8, items 6 and 7 carry 4. The key-word list must therefore keep its order
        // until the plots are taken.
        for (int k = before; k < sws.Count(); ++k)
            if (new_search_word_format_rec *rec = sws.SearchWordRecPtr(k))
                rec->spare = i;
    }
}

// Makes the concordance of the source file and then its plot; the plot is tried only if the
// concordance succeeded. No search words, a failed step or a standard exception all give false,
// and the text of an exception goes only to the log.
bool T_WholeKeywordsHolder::makePlotConcordance(TKWPlotRun &run)
{
    TSearchWordItems &sws = run.concordance->SearchWords();
    if (sws.Count() == 0)
        return false;
    TChosenFileDetailsFullRec d;
    d.base.folder_index = -1;
    d.base.zip_entry = 0;
    d.base.last_write = 0;
    d.base.size = QFileInfo(run.source).size();
    d.base.words = -1;
    d.base.kind = 0;
    d.base.file_name = QFileInfo(run.source).fileName();
    d.folder = QFileInfo(run.source).absolutePath();

    TConcordanceList &lines = run.concordance->ConcordanceList();
    // One zeroed counter for each search word, so all search words must have been added by now.
    lines.sws_found_counter = QList<int32_t>(sws.Count(), 0);
    int32_t converted = 0;
    uint8_t fset = 0, fwanted = 0;
    try {
        return MadeOneFileConcordance(*run.concordance, 0, 1, FoldsToPrecomposed(TextSettings), d, nullptr,
                                      *run.engine, sws, nullptr, nullptr, nullptr, 0,
                                      ListTypeOf(TListKind::Concordance), run.word_count, converted, fset, fwanted)
               && run.concordance->ComputePlot(false);
    } catch (const std::exception &e) {
        if (keeping_log)
            AddToLogFile(QStringLiteral("ComputePlots: ") + QString::fromUtf8(e.what()), false);
        return false;
    }
}

// Turns each concordance plot into a key-word plot and gathers all their positions into the
// overall row. Two plots with 3 and 5 hits give an overall row of 8.
void T_WholeKeywordsHolder::takeConcordancePlots(TKWPlotRun &run)
{
    TKWPlotList &plots = KWPlots();
    TSearchWordItems &sws = run.concordance->SearchWords();
    TRulerAndPlotColoursRec ruler;
    GetRulerAndPlotColours(ruler);
    TKWPlot_entry_rec overall;
    overall.IsOverallEntry = 1;
    overall.w = QString(_MVOverall);
    overall.divisions = ruler.ruler_divisions;
    plots.sw_limit_reached = run.concordance->ConcordanceList().sw_limit_reached;
    plots.SetUnicode(true);
    plots.words_in_file = run.word_count;

    std::vector<int32_t> overallPositions;
    TConcPlotList &concPlots = run.concordance->ConcPlotList();
    for (int32_t i = 0; i < concPlots.Count(); ++i) {
        auto *entry = static_cast<TConcordancePlotEntry *>(concPlots.GetEntry(i));
        if (!entry)
            continue;
        TVersion21PlotEntryRec &plot = entry->data;
        const new_search_word_format_rec sw = sws.GetSearchWordRec(plot.plot_search_word_number);
        // The index is checked against the list before use; a search word without a valid key word
        // gets a key-ness of 0.
        const TKeyWordEntry *kw =
            sw.spare >= 0 && sw.spare < fKWList->Count() ? fKWList->KeyWordEntry(sw.spare) : nullptr;
        overall.words_in_file = std::max(overall.words_in_file, plot.words_in_file);
        overall.hits += plot.hits;
        TKWPlot_entry_rec rec;
        if (plot.general_PlotEntryList) {
            for (int k = 0; k < plot.general_PlotEntryList->Count(); ++k)
                overallPositions.push_back(plot.general_PlotEntryList->GetPlotData(k).position);
        }
        // The position list is moved out of the concordance's plot, so the loop that copies its
        // positions for the overall row has to run first.
        rec.plot_positions = std::move(plot.general_PlotEntryList);
        rec.dispersion = plot.dispersion_value;
        rec.divisions = ruler.ruler_divisions;
        rec.words_in_file = plot.words_in_file;
        rec.hits = plot.hits;
        rec.keyness = kw ? kw->data.kw_keyness : 0.0f;
        rec.w = sws.GetTypedSearchWord(plot.plot_search_word_number);
        plots.Add(CreateEntry<TKWPlotEntry>(&plots, true, rec, false));
    }
    // The overall positions are copies; their dispersion is over the text's
    // length in the ruler's divisions, like the overall row shows them.
    overall.plot_positions = std::make_shared<TGeneralPlotDataList>(overall.words_in_file, overall.divisions);
    for (const int32_t at : overallPositions)
        overall.plot_positions->Add({at, QString()});
    // The positions were gathered plot by plot, for example 5, 90 and then 20, and are put into
    // text order before the dispersion is computed.
    overall.plot_positions->SortByPosition();
    overall.dispersion = overall.plot_positions->ComputedDispersion();
    plots.OverallPlotEntry->ClearData();
    plots.OverallPlotEntry->data = overall;
}
