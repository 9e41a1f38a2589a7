#pragma once
// The timeline of a concordance document's lines (concordance_timeline.cpp).
// T_WholeConcordHolder::ComputeTimeline, declared with the document's other
// computations from its lines in concordance_document.h, fills the
// document's timeline list (timeline_list.h): the hits of each search word
// spread over the days, months or years the texts are dated in, the running
// words of those texts per period, and an overall entry.

#include "corpus/concordance_document.h"
