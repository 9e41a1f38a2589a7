#pragma once
// The relating step of the cluster computation (the rest is the concordance
// document's ComputeClusters and ComputePatterns, concordance_clusters.cpp).

#include "corpus/conc_cluster_list.h"
#include "outside/run_context.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Relates every pair of clusters of different cluster_length whose shorter
// text stands inside the longer one as a run of whole words: each gets the
// other's "text (frequency)" added to its related_line, items joined by
// ",", unless that very item is there already. shortest and longest name
// the lengths in the progress message. Quadratic; yields per comparison and
// gives up once the run's stop level is StopLevelNow or above.
void RelateClusters(std::vector<TClusterEntryRec> &kept, int32_t shortest, int32_t longest,
                    const TRunContext &run = ProcessRunContext());

// A computation whose clusters must be met more than once counts in two
// passes: the first tallies the hashes of every line's candidates, the
// second counts only the texts of the hashes met that often. The lines'
// words are kept for the second pass up to this many code units (64 MB of
// them unless set; nullopt sets that again) and read from the lines again
// past that. Its clusters are the same whatever the number.
void SetClusterKeptWordUnits(std::optional<size_t> units);
// The slots of the first pass's tally of hashes (nullopt: two for each
// candidate the lines may hold, within a bound; rounded up to a power of
// two). Hashes that share a slot let each other's texts through to be
// counted, so the clusters are the same at any number.
void SetClusterTallySlots(std::optional<size_t> slotCount);
