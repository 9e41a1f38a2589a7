#pragma once
// The relating step of the cluster computation (the rest is the concordance
// document's ComputeClusters and ComputePatterns, concordance_clusters.cpp).

#include "corpus/conc_cluster_list.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Relates every pair of clusters of different cluster_length whose shorter
// text stands inside the longer one as a run of whole words: each gets the
// other's "text (frequency)" added to its related_line, items joined by
// ",", unless that very item is there already. shortest and longest name
// the lengths in the progress message. Quadratic; yields per comparison and
// gives up at a stop flag of 2 or more.
void RelateClusters(std::vector<TClusterEntryRec> &kept, int32_t shortest, int32_t longest);

// The code units of counted cluster texts (64 MB of them unless set;
// nullopt sets that again) past which a computation whose clusters must be
// met more than once stops counting every text and counts again in two
// passes: the first counts the texts' hashes only, the second keeps the
// texts of the hashes met that often. Its clusters are the same either way.
void SetClusterOnePassUnits(std::optional<size_t> units);
