#pragma once
// Multi-word units in an index: the cluster pass counts every word sequence
// of the configured lengths around the occurrences of each chosen type,
// asking only the index's read-only view (TNeighbourTree, CountClusters;
// TIndexHandler::ComputeClusters chooses the types), and the phrase-frame
// step finds the gapped patterns that several clusters share
// (TNeighbourRecList, TNeighbourPatternTree, TGappedComb).
//
// Sequences are arrays of type numbers without feature bits;
// AnyWordTypeNumber stands for the gap and shows as "*".

#include "corpus/index_files.h"
#include "corpus/index_view.h"
#include "outside/mdef.h"
#include "outside/run_context.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

class TIndexHandler;
class TMVBaseListObject;
struct TIndexTypeRec;

// Arrays of different length order by length, equal lengths element by
// element as unsigned numbers.
int32_t CompareByMWIWordTypes(const TTypeRecArray &a, const TTypeRecArray &b);
inline int32_t CompareByMWIWordSimilarity(const TTypeRecArray &a, const TTypeRecArray &b)
{
    return CompareByMWIWordTypes(a, b);
}

struct TTypeRecArrayLess {
    bool operator()(const TTypeRecArray &a, const TTypeRecArray &b) const { return CompareByMWIWordTypes(a, b) < 0; }
};

// One counted sequence.
struct TNeighbourRec {
    int32_t neighbour_n_files = 0;
    int32_t file_number = -1;  // text of the latest occurrence
    int32_t freq = 0;
    TTypeRecArray neighbours;
};

// The sequences of one cluster tree, counted in a hash table; the walk
// gives them in sequence order.
class TNeighbourTree {
public:
    TNeighbourTree(int32_t min_freq, int32_t aCluster_size_min, int32_t aCluster_size_max);

    // Counts one occurrence of the sequence in text file_number.
    void AddNGram(std::span<const uint32_t> sequence, int32_t file_number);
    // Keeps every sequence with at least fmin_show_freq occurrences in
    // identical_neighbour_Rec_lists, in sequence order, and notes the
    // highest frequency.
    void Traverse();

    std::vector<const TNeighbourRec *> identical_neighbour_Rec_lists;
    int32_t fcluster_size_min = 0;
    int32_t fcluster_size_max = 0;
    int32_t most_frequent_cluster = 0;
    int32_t fmin_show_freq = 0;

private:
    struct TSequenceHash {
        size_t operator()(std::span<const uint32_t> sequence) const;
    };
    struct TSequenceEqual {
        bool operator()(std::span<const uint32_t> a, std::span<const uint32_t> b) const
        {
            return std::equal(a.begin(), a.end(), b.begin(), b.end());
        }
    };
    // The keys look at the records' own arrays, whose storage stays put
    // when the records move.
    std::unordered_map<std::span<const uint32_t>, size_t, TSequenceHash, TSequenceEqual> fIndex;
    std::vector<TNeighbourRec> fRecords;
};

// Told of every kept sequence: base is the type being processed, percent
// its share of all tokens, number and out_of its place in the walk,
// file_number the cluster tree's index (the text when counting per text,
// else 0) and n_files the number of cluster trees.
using TOnClusterCounted = std::function<void(const TIndexTypeRec &base, float percent, const TNeighbourRec &WordInfo,
                                              int32_t number, int32_t out_of, int32_t file_number, int32_t n_files)>;
// The same, told by the index handler whose pass found it.
using TOnClusterAddToWordlist =
    std::function<void(TIndexHandler *Sender, const TIndexTypeRec &base, float percent, const TNeighbourRec &WordInfo,
                       int32_t number, int32_t out_of, int32_t file_number, int32_t n_files)>;

// What one cluster pass counts with.
struct TClusterPass {
    // The lengths within 1 .. MaxPhraseWords (ClampedClusterSettings).
    TWordClusterSettingsRec settings;
    // The fewest occurrences a sequence is kept with.
    int32_t min_show = 0;
    // Every type is processed: the sequences start at each occurrence only.
    bool process_all = true;
    // One cluster tree for each text of the statistics list.
    bool per_text = false;
};

// The settings with both lengths within 1 .. MaxPhraseWords, the longest
// no shorter than the shortest.
TWordClusterSettingsRec ClampedClusterSettings(TWordClusterSettingsRec settings);

// Counts the sequences around every chosen type (in the order given) until
// the stop state is set, hands each kept one to sink and raises mostFrequent
// to the highest frequency kept. False, with the message shown, when a
// token's text has no cluster tree ("AddNGram cluster problem") or a chain
// leads to no token.
bool CountClusters(const TIndexView &view, const std::vector<TIndexTypeRec> &chosen, const TClusterPass &pass,
                   const TOnClusterCounted &sink, int32_t &mostFrequent, const TRunContext &context);

// The gapped patterns of a sequence.
class TGappedComb {
public:
    // For every length k from n down to 3, gap g from 1 to k-1 and start
    // from 0 to n-k: the k words from start with the one at g replaced by
    // the gap. Nothing for fewer than three words.
    void Generate(const TTypeRecArray &pattern);
    std::vector<TTypeRecArray> combis;
};

// One pattern and the clusters that share it.
struct TNeighbourPatternRec {
    std::vector<TMVBaseListObject *> linked_WL_entries;
    int32_t frequency = 0;
    TTypeRecArray neighbour_pattern;
};

class TNeighbourPatternHolder {
public:
    TNeighbourPatternRec data;
};

using TAddNeighbourPatternToWordlist = std::function<void(const TNeighbourPatternRec &pattern)>;

class TNeighbourPatternTree {
public:
    // Seeds itself over the lengths and the number range given.
    TNeighbourPatternTree(int32_t AMinFreq, int32_t AShortest, int32_t ALongest, uint32_t ALowestInserted,
                          uint32_t AHighestInserted, TAddNeighbourPatternToWordlist AOnAddToWordList);

    // Files every gapped pattern of e, linked to e's first entry.
    void AddPatternsOf(const TNeighbourPatternRec &e);
    // Reports every pattern shared by at least two entries whose frequency
    // reaches min_freq.
    void Traverse();
    const std::map<TTypeRecArray, TNeighbourPatternRec, TTypeRecArrayLess> &Patterns() const { return fPatterns; }

    TMVBaseListObject *current_item_WL_Pointer = nullptr;
    uint32_t lowest_inserted = 0;
    uint32_t highest_inserted = 0;
    int32_t longest_inserted = 0;
    int32_t shortest_inserted = 0;
    int32_t current_item_frequency = 0;
    int32_t min_freq = 0;
    TAddNeighbourPatternToWordlist OnAddToWordlist;

private:
    // Three records of each length, spread over the number range; they link
    // no entry, so they are never reported.
    void Seed_Tree();
    std::map<TTypeRecArray, TNeighbourPatternRec, TTypeRecArrayLess> fPatterns;
};

// The clusters of a word list, for the phrase frames.
class TNeighbourRecList {
public:
    TNeighbourRecList() { Clear(); }
    void Clear();
    void AddANeighbourRec(TMVBaseListObject *wordlistentryp, const TNeighbourRec &e);
    // The pattern tree of every holder's gapped patterns; the caller walks
    // it (Traverse) and frees it.
    std::unique_ptr<TNeighbourPatternTree> PhraseFrames(TAddNeighbourPatternToWordlist AOnAddToWordList);
    int Count() const { return int(fItems.size()); }

    int32_t longest_inserted = 0;
    int32_t shortest_inserted = 2147483647;
    uint32_t lowest_inserted = 2147483647;
    uint32_t highest_inserted = 0;
    int32_t min_freq = 0;

private:
    std::vector<std::unique_ptr<TNeighbourPatternHolder>> fItems;
};
