#pragma once
// The relating step of the cluster computation (the rest is the concordance
// document's ComputeClusters and ComputePatterns, concordance_clusters.cpp).

#include "corpus/conc_cluster_list.h"

#include <cstdint>
#include <vector>

// Relates every pair of clusters of different cluster_length whose shorter
// text stands inside the longer one as a run of whole words: each gets the
// other's "text (frequency)" added to its related_line, items joined by
// ",", unless that very item is there already. shortest and longest name
// the lengths in the progress message. Quadratic; yields per comparison and
// gives up at a stop flag of 2 or more.
void RelateClusters(std::vector<TClusterEntryRec> &kept, int32_t shortest, int32_t longest);
