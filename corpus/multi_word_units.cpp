/*
 * Counts runs of neighbouring words in an index and finds the gapped patterns that several of them
 * share. CountClusters follows each chosen type along its chain of occurrences, adds the sequences
 * around each one to hash-table trees and then hands the kept ones to the caller's callback. For
 * phrase frames, AddANeighbourRec collects such sequences, PhraseFrames breaks them into patterns
 * with one gap, and the tree's Traverse reports the shared ones. Cluster lengths must have passed
 * through ClampedClusterSettings first.
 */
#include "corpus/multi_word_units.h"


#include "core/mvelin_minimal_progress.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mykpsmall.h"
#include "outside/rtl_exceptions.h"
#include "outside/sysutils_format.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

namespace {

enum TClusterBreakMode : uint8_t {
    cb_none = 0,
    cb_punctuation = 1,
    cb_sentence = 2,
    cb_paragraph = 3,
    cb_section = 5,
};

// The fewest words a gapped pattern has.
constexpr size_t ShortestPattern = 3;
constexpr int32_t ManyTokens = 300;
constexpr int32_t TokenProgressStep = 4096;
constexpr int64_t QuietReportSeconds = 5;

// Whether a token with these feature bits breaks a sequence in break mode.
bool IsBreak(uint32_t features, uint8_t mode)
{
    // A text end breaks in each mode, cb_none included, so no sequence runs from one text into the
    // next.
    if (features & tfTextEnd)
        return true;
    if (mode == cb_punctuation)
        return features != 0;
    // The test is by size, not by a single bit, so any feature value from tfSentenceEnd upwards
    // breaks, whatever lower bits are set with it.
    if (mode == cb_sentence)
        return features >= tfSentenceEnd;
    if (mode >= cb_paragraph && mode <= cb_section)
        return features >= tfParaHeadSectionEnd;
    return false;
}

}  // namespace

// Fit for sorting: (9) comes before (1 2) because it is shorter, and (1 5) before (2 1) because
// the first difference decides.
int32_t CompareByMWIWordTypes(const TTypeRecArray &a, const TTypeRecArray &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    return 0;
}

// ---------------------------------------------------------------------------
// TNeighbourTree

TNeighbourTree::TNeighbourTree(int32_t min_freq, int32_t aCluster_size_min, int32_t aCluster_size_max)
    : fcluster_size_min(aCluster_size_min), fcluster_size_max(aCluster_size_max), fmin_show_freq(min_freq)
{
}

size_t TNeighbourTree::TSequenceHash::operator()(std::span<const uint32_t> sequence) const
{
    return qHashBits(sequence.data(), sequence.size_bytes());
}

// Raises the record found through fIndex or files a new one. Only the latest text is remembered,
// so the text count is right when the occurrences of one text arrive together: texts 1, 1, 2 count
// as 2, but 1, 2, 1 as 3.
void TNeighbourTree::AddNGram(std::span<const uint32_t> sequence, int32_t file_number)
{
    if (const auto at = fIndex.find(sequence); at != fIndex.end()) {
        TNeighbourRec &rec = fRecords[at->second];
        ++rec.freq;
        if (file_number != rec.file_number) {
            ++rec.neighbour_n_files;
            rec.file_number = file_number;
        }
        return;
    }
    TNeighbourRec rec;
    rec.neighbours.assign(sequence.begin(), sequence.end());
    rec.freq = 1;
    rec.neighbour_n_files = 1;
    rec.file_number = file_number;
    fRecords.push_back(std::move(rec));
    // The key is built from the stored record, not from the argument, because the caller's buffer
    // is reused for the next sequence while the key must last as long as the table.
    fIndex.emplace(std::span<const uint32_t>(fRecords.back().neighbours), fRecords.size() - 1);
}

// Can be run again, since the list is rebuilt from empty. Its pointers lead into fRecords, so it
// belongs after the last AddNGram: a further record may move the others and leave the pointers
// behind.
void TNeighbourTree::Traverse()
{
    identical_neighbour_Rec_lists.clear();
    for (const TNeighbourRec &rec : fRecords) {
        if (rec.freq < fmin_show_freq)
            continue;
        identical_neighbour_Rec_lists.push_back(&rec);
        most_frequent_cluster = std::max(most_frequent_cluster, rec.freq);
    }
    std::sort(identical_neighbour_Rec_lists.begin(), identical_neighbour_Rec_lists.end(),
              [](const TNeighbourRec *a, const TNeighbourRec *b) {
                  return CompareByMWIWordTypes(a->neighbours, b->neighbours) < 0;
              });
}

// ---------------------------------------------------------------------------
// Gapped patterns

void TGappedComb::Generate(const TTypeRecArray &pattern)
{
    combis.clear();
    const size_t n = pattern.size();
    if (n < ShortestPattern)
        return;
    // Four words (1 2 3 4) give three patterns of length 4, (1 * 3 4), (1 2 * 4) and (1 2 3 *),
    // then four of length 3, such as (1 * 3) and (2 3 *). The gap never takes a pattern's first
    // word but may take its last.
    for (size_t k = n; k >= ShortestPattern; --k)
        for (size_t g = 1; g < k; ++g)
            for (size_t start = 0; start + k <= n; ++start) {
                TTypeRecArray combi(pattern.begin() + qsizetype(start), pattern.begin() + qsizetype(start + k));
                combi[g] = AnyWordTypeNumber;
                combis.push_back(std::move(combi));
            }
}

TNeighbourPatternTree::TNeighbourPatternTree(int32_t AMinFreq, int32_t AShortest, int32_t ALongest,
                                             uint32_t ALowestInserted, uint32_t AHighestInserted,
                                             TAddNeighbourPatternToWordlist AOnAddToWordList)
    : lowest_inserted(ALowestInserted), highest_inserted(AHighestInserted), longest_inserted(ALongest),
      shortest_inserted(AShortest), min_freq(AMinFreq), OnAddToWordlist(std::move(AOnAddToWordList))
{
    Seed_Tree();
}

void TNeighbourPatternTree::Seed_Tree()
{
    // The comparison keeps an empty range from wrapping round in unsigned arithmetic. With 10 and
    // 50 as the range, mid is 20 and the three seed values are 20, 10 and 30.
    const uint32_t mid = highest_inserted >= lowest_inserted ? (highest_inserted - lowest_inserted) >> 1 : 0;
    for (int32_t length = std::max(shortest_inserted, 1); length <= longest_inserted; ++length)
        for (uint32_t value : {mid, mid >> 1, (mid >> 1) + mid}) {
            TTypeRecArray seed(size_t(length), value);
            fPatterns.try_emplace(seed, TNeighbourPatternRec{{}, 0, seed});
        }
}

void TNeighbourPatternTree::AddPatternsOf(const TNeighbourPatternRec &e)
{
    current_item_frequency = e.frequency;
    current_item_WL_Pointer = e.linked_WL_entries.empty() ? nullptr : e.linked_WL_entries.front();
    TGappedComb comb;
    comb.Generate(e.neighbour_pattern);
    // A cluster that repeats itself, such as (1 2 1 2 1), gives one pattern
    // at several starts; it still links to the pattern once, so a frame is
    // only ever reported for two different clusters.
    std::set<TTypeRecArray> ofThisCluster;
    for (const TTypeRecArray &combi : comb.combis) {
        MyYieldProcess();
        if (!ofThisCluster.insert(combi).second)
            continue;
        // A new pattern starts with an empty record; a known one is added to. Frequencies sum over
        // the clusters: (1 2 3) with 5 and (1 4 3) with 3 leave (1 * 3) with two links and a
        // frequency of 8.
        auto [it, added] = fPatterns.try_emplace(combi);
        TNeighbourPatternRec &rec = it->second;
        if (added)
            rec.neighbour_pattern = combi;
        rec.linked_WL_entries.push_back(current_item_WL_Pointer);
        rec.frequency += current_item_frequency;
    }
}

void TNeighbourPatternTree::Traverse()
{
    if (!OnAddToWordlist)
        return;
    // Seeds link nothing and fail the size test. min_freq is held against the summed frequency, so
    // two clusters that are each below it can still pass together.
    for (const auto &[pattern, rec] : fPatterns)
        if (rec.linked_WL_entries.size() >= 2 && rec.frequency >= min_freq)
            OnAddToWordlist(rec);
}

void TNeighbourRecList::Clear()
{
    fItems.clear();
    shortest_inserted = 2147483647;
    lowest_inserted = 2147483647;
    longest_inserted = 0;
    highest_inserted = 0;
}

void TNeighbourRecList::AddANeighbourRec(TMVBaseListObject *wordlistentryp, const TNeighbourRec &e)
{
    auto holder = std::make_unique<TNeighbourPatternHolder>();
    holder->data.linked_WL_entries.push_back(wordlistentryp);
    holder->data.frequency = e.freq;
    holder->data.neighbour_pattern = e.neighbours;
    const int32_t length = int32_t(e.neighbours.size());
    shortest_inserted = std::min(shortest_inserted, length);
    longest_inserted = std::max(longest_inserted, length);
    if (!e.neighbours.empty()) {
        lowest_inserted = std::min(lowest_inserted, e.neighbours.front());
        highest_inserted = std::max(highest_inserted, e.neighbours.front());
    }
    fItems.push_back(std::move(holder));
}

std::unique_ptr<TNeighbourPatternTree> TNeighbourRecList::PhraseFrames(TAddNeighbourPatternToWordlist AOnAddToWordList)
{
    auto tree = std::make_unique<TNeighbourPatternTree>(min_freq, shortest_inserted, longest_inserted, lowest_inserted,
                                                        highest_inserted, std::move(AOnAddToWordList));
    const int32_t count = Count();
    for (int32_t i = 0; i < count; ++i) {
        // The 64-bit product matters for long lists: i * 100 would overflow an int32 from i =
        // 21474837.
        if (!ProgressReporter->Hidden)
            ProgressReporter->ThisPercent(int32_t(int64_t(i) * 100 / count));
        tree->AddPatternsOf(fItems[size_t(i)]->data);
    }
    return tree;
}

// ---------------------------------------------------------------------------
// The cluster pass

namespace {

// One cluster pass: what it reads, what it counts with and where it reports.
struct TClusterRun {
    const TIndexView &view;
    const TClusterPass &pass;
    const TOnClusterCounted &sink;
    // The type numbers chosen, sorted.
    std::vector<uint32_t> chosenTypes;
    int32_t lastShare = -1;
    std::chrono::steady_clock::time_point lastReport;
    int32_t &mostFrequent;
    // The run the pass belongs to: its stop level ends the pass.
    const TRunContext &context;
};

// Counts the sequences from token s that hold the occurrence offset words
// on, unless a chosen type stands before it in them: a sequence is counted
// once, for the first chosen word it holds.
void CountClusterWindow(const TClusterRun &run, std::vector<std::unique_ptr<TNeighbourTree>> &trees, int32_t s,
                        int32_t offset)
{
    MyYieldProcess();
    const TWordClusterSettingsRec &settings = run.pass.settings;
    const int32_t maxLength = settings.max_cluster_length;
    const int32_t available = std::min(maxLength, run.view.TokenEntries() - s);
    // Fixed buffers of MaxPhraseWords hold the window, which is why max_cluster_length must be
    // clamped before the pass starts.
    std::array<TTokensFileRec, MaxPhraseWords> records;
    if (available < 1 || !run.view.Tokens(s, available, records.data()))
        return;
    std::array<bool, MaxPhraseWords> isBreak{};
    for (int32_t k = 0; k < available; ++k)
        isBreak[size_t(k)] = IsBreak(TextFeaturesOf(records[size_t(k)].word_type_number), settings.break_mode);
    const int32_t textOfFirst = records[0].file_number;
    TNeighbourTree *tree = nullptr;
    if (run.pass.per_text) {
        // Texts are numbered from 1 and trees from 0, so text 3 counts in tree 2. A number with no
        // tree throws, and CountClusters turns that into a shown message and false.
        const int64_t index = int64_t(textOfFirst) - 1;
        if (index < 0 || index >= int64_t(trees.size()))
            throw Exception(QStringLiteral("AddNGram cluster problem"));
        tree = trees[size_t(index)].get();
    } else {
        tree = trees.front().get();
    }
    // The sequences from s that reach the occurrence belong to an earlier
    // chosen word when one stands between.
    for (int32_t k = 0; k < offset && k < available; ++k)
        if (std::binary_search(run.chosenTypes.begin(), run.chosenTypes.end(),
                               TypeRecWithoutTextMarker(records[size_t(k)].word_type_number)))
            return;
    // A sequence has to reach the occurrence, which is word offset + 1 of the window. With lengths
    // 2 to 4 and offset 2, lengths 3 and 4 are counted from s; length 2 would stop short of the
    // word.
    const int32_t shortest = std::max(settings.min_cluster_length, offset + 1);
    std::array<uint32_t, MaxPhraseWords> sequence;
    for (int32_t k = 0; k < available; ++k) {
        // A break may end a sequence but not sit inside one.
        if (k > 0 && isBreak[size_t(k - 1)])
            break;
        sequence[size_t(k)] = TypeRecWithoutTextMarker(records[size_t(k)].word_type_number);
        if (k + 1 >= shortest)
            tree->AddNGram(std::span<const uint32_t>(sequence.data(), size_t(k + 1)), textOfFirst);
    }
}

// The progress of base b, number of out_of: at every new share of the walk,
// otherwise every few seconds (and always when only some types are
// processed).
void ReportClusterProgress(TClusterRun &run, const TIndexTypeRec &b, int32_t number, int32_t out_of,
                           std::chrono::steady_clock::time_point now)
{
    const int32_t share = out_of > 0 ? int32_t(int64_t(number) * 100 / out_of) : 0;
    const auto sinceReport = std::chrono::duration_cast<std::chrono::seconds>(now - run.lastReport).count();
    if (!run.pass.process_all || share != run.lastShare || sinceReport > QuietReportSeconds) {
        ProgressReporter->OverallPercent(share);
        ProgressReporter->ProgressShortMessageOutOf(b.w, number, out_of);
        ProgressReporter->RunningWords(run.view.CountedTokens());
        run.lastShare = share;
        run.lastReport = now;
    }
}

// Walks one type's occurrences, fills fresh trees and then delivers the kept sequences. The
// records belong to trees that end with this call, so a sink that wants to keep one has to copy
// it.
void CountBaseClusters(TClusterRun &run, const TIndexTypeRec &b, int32_t number, int32_t out_of)
{
    const TWordClusterSettingsRec &settings = run.pass.settings;
    const auto started = std::chrono::steady_clock::now();
    const int32_t counted = run.view.CountedTokens();
    const float percent = counted > 0 ? float(b.freq) * 100.0f / float(counted) : 0.0f;
    ReportClusterProgress(run, b, number, out_of, started);
    const int32_t treeCount = run.pass.per_text ? std::max(run.view.TextCount(), 1) : 1;
    std::vector<std::unique_ptr<TNeighbourTree>> trees;
    for (int32_t t = 0; t < treeCount; ++t)
        trees.push_back(std::make_unique<TNeighbourTree>(run.pass.min_show, settings.min_cluster_length,
                                                         settings.max_cluster_length));
    const int32_t maxSeconds = settings.max_seconds_per_type;
    int32_t place = b.first_token_place;
    int32_t lastPercent = -1;
    // The walk ends after freq occurrences, at a negative place, at a stop request or when the
    // time limit is passed; a limit of 0 or less means none. What was counted until then is still
    // delivered below.
    for (int32_t n = 0; n < b.freq && place >= 0 && run.context.panic_mode.load() == StopLevelGoOn; ++n) {
        if (maxSeconds > 0 &&
            std::chrono::steady_clock::now() - started > std::chrono::seconds(maxSeconds))
            break;
        if (b.freq > ManyTokens && n % TokenProgressStep == 0) {
            const int32_t p = int32_t(std::lround(double(n) * 100.0 / b.freq));
            if (p != lastPercent)
                ProgressReporter->ThisPercent(p);
            lastPercent = p;
        }
        // When every type is processed, a sequence is counted from its own first word, so there is
        // no need to look back. Otherwise the word may stand at any position: place 10 with a
        // maximum of 3 gives starts 8, 9 and 10.
        const int32_t first = run.pass.process_all ? place : place - (settings.max_cluster_length - 1);
        for (int32_t s = first; s <= place; ++s)
            if (s >= 0)
                CountClusterWindow(run, trees, s, place - s);
        TTokensFileRec atPlace;
        if (!run.view.Token(place, atPlace))
            throw EIndexSeekError();
        // The chain has to move forwards. A link to this place or an earlier one ends the walk,
        // which would otherwise repeat the same tokens; -1 is left to the loop condition.
        const int32_t next = atPlace.next_known_token;
        if (next != -1 && next <= place)
            break;
        place = next;
    }
    for (int32_t t = 0; t < treeCount; ++t) {
        TNeighbourTree &tree = *trees[size_t(t)];
        tree.Traverse();
        run.mostFrequent = std::max(run.mostFrequent, tree.most_frequent_cluster);
        if (run.sink)
            for (const TNeighbourRec *rec : tree.identical_neighbour_Rec_lists)
                run.sink(b, percent, *rec, number, out_of, run.pass.per_text ? t : 0, treeCount);
    }
}

}  // namespace

TWordClusterSettingsRec ClampedClusterSettings(TWordClusterSettingsRec settings)
{
    const int32_t longest = std::clamp(settings.max_cluster_length, 1, MaxPhraseWords);
    settings.min_cluster_length = std::clamp(settings.min_cluster_length, 1, MaxPhraseWords);
    // A longest below the shortest is raised to it: shortest 3 and longest 2 become 3 and 3, if
    // MaxPhraseWords allows 3.
    const int32_t clampedMax = std::max(longest, settings.min_cluster_length);
    if (clampedMax != settings.max_cluster_length && keeping_log)
        AddToLogFile(QStringLiteral("maximum cluster length %1 taken as %2")
                         .arg(settings.max_cluster_length)
                         .arg(clampedMax),
                     false);
    settings.max_cluster_length = clampedMax;
    return settings;
}

bool CountClusters(const TIndexView &view, const std::vector<TIndexTypeRec> &chosen, const TClusterPass &pass,
                   const TOnClusterCounted &sink, int32_t &mostFrequent, const TRunContext &context)
{
    TClusterRun run{view, pass, sink, {}, -1, std::chrono::steady_clock::now(), mostFrequent, context};
    for (const TIndexTypeRec &rec : chosen)
        run.chosenTypes.push_back(TypeRecWithoutTextMarker(rec.word_type_num));
    // Sorted because CountClusterWindow searches this list by halves; the walk itself keeps the
    // order of chosen.
    std::sort(run.chosenTypes.begin(), run.chosenTypes.end());
    try {
        // A stop request leaves the loop without an error, so a stopped pass returns true with the
        // sequences delivered so far.
        for (size_t k = 0; k < chosen.size() && context.panic_mode.load() == StopLevelGoOn; ++k)
            CountBaseClusters(run, chosen[k], int32_t(k + 1), int32_t(chosen.size()));
    } catch (const Exception &e) {
        ProgressReporter->ShowError(e.Message());
        ProgressReporter->ClearBarsOnly();
        return false;
    } catch (const EIndexSeekError &) {
        ProgressReporter->ClearBarsOnly();
        return false;
    }
    return true;
}
