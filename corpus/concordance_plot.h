#pragma once
// The dispersion plot of a concordance document's lines
// (concordance_plot.cpp). T_WholeConcordHolder::ComputePlot, declared with
// the document's other computations from its lines in
// concordance_document.h, fills the document's plot list (conc_plot_list.h):
// one row per text and search word, or per group of texts and group of
// search words, each with its points and dispersion, and the overall row of
// every hit stretched to the length of the largest text.

#include "corpus/concordance_document.h"
