#pragma once
// The association pass over a finished index, asking only its read-only
// view: for every chosen word type, the types met within a span of its
// occurrences are counted by distance, then scored and kept in the
// association list. TIndexHandler::ComputeMIAssociation chooses the types
// and runs it.

#include "corpus/index_view.h"
#include "outside/mdef.h"
#include "outside/run_context.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class TMutualInfoList;

// The window buffer holds 102 records: the base and at most 101 neighbours.
inline constexpr int32_t MaxAssociationSpan = 101;

// One collocate of the current base word.
struct TPairRec {
    uint32_t word_type_number = 0;
    int32_t file_number = -1;  // text of the latest occurrence
    int32_t n_files = 0;
    int32_t joint_freq_over_span = 0;
    std::vector<int32_t> joint_freqs;  // by distance 0 .. span
    std::vector<int32_t> gaps;         // by distance 0 .. span
};

// Told of every pair counted often enough: the base type, its frequency
// and the collocate's counts.
using TOnPairCounted = std::function<void(uint32_t base_word_number, int32_t base_freq, const TPairRec &WordInfo)>;


// The collocates of one base word, by type number.
class TPairTree {
public:
    TPairTree(int32_t min_freq, int32_t abase_freq, uint32_t abase_word_type_number, TOnPairCounted AOnClusterIdentified,
              bool astore_all_positions, int32_t window);

    // Files one occurrence of type t in text n at distance d (1 .. window-1);
    // a type met before gets its counts raised.
    void AddPair(uint32_t t, int32_t n, int32_t d);
    // Sums each pair's counts and hands those with at least min_show_freq
    // joint occurrences to the call-back, in type-number order.
    void Traverse();
    const std::map<uint32_t, TPairRec> &Pairs() const { return fPairs; }

    TOnPairCounted OnClusterIdentified;
    uint32_t base_word_type_number = 0;
    int32_t base_freq = 0;
    int32_t min_show_freq = 0;
    bool store_all_positions = false;

private:
    int32_t fWindow = 0;
    std::map<uint32_t, TPairRec> fPairs;
};

// Whether a token's features end the window in stop-at mode stop_at: the
// end of a text always does; then by mode 1 punctuation, 2 sentence end,
// 3 to 5 paragraph, heading or section end; 0 and 6 never.
bool StopsAt(uint32_t features, uint8_t stop_at);

// The first distance (1 or more) with the most occurrences; 0 when none.
int32_t CommonestGap(const std::vector<int32_t> &gaps);

// Scores the pair into d.scores (the six measures over f1, f2, joint and
// N; the Z score with span * 2) and tells whether it reaches the minimum
// scores: all six of them in threshold mode 0, at least one otherwise.
struct TMutualInfo_rec;
bool PairPassesThresholds(const TMutual_info_settings32 &settings, int32_t N, TMutualInfo_rec &d);

// What one association pass counts with.
struct TAssociationPass {
    TMutual_info_settings32 settings;
    // The type of the numbers ("#"), left out with settings.omit_numbers; -1
    // when there is none.
    int32_t number_type = -1;
    bool store_all_positions = false;
};

// Counts the pairs of every chosen type (in the order given) until the
// run's stop level is set, and hands those with at least
// settings.min_frequency joint occurrences to sink.
void CountAssociations(const TIndexView &view, const std::vector<TIndexTypeRec> &chosen,
                       const TAssociationPass &pass, const TOnPairCounted &sink, const TRunContext &run);

// Turns one pair into no entry of list, one, or two (both ways), by the
// list's settings; a pair the stop list leaves out counts in
// stoplistWordsFound.
void AddPairToAssociations(const TIndexView &view, TMutualInfoList &list, uint32_t base_word_number,
                           int32_t base_freq, const TPairRec &WordInfo, int32_t &stoplistWordsFound);

// Sorts the list on the pass's three levels: micol_N, micol_joint, micol_f2.
void SortAssociations(TMutualInfoList &list);

// The association settings as one line of notes: today's date, what was
// computed, then each setting after a tab.
QString AssociationSettingsAsString(const TMutual_info_settings32 &s, int32_t stoplistWordsFound);
