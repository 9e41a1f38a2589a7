#pragma once
// The working state of the links between a text's key words: one
// participant per key word whose plot takes part, the counts of one key
// word's co-occurrences with every other, and the cluster texts seen.
//
// Participants are numbered from 0 in plot-list order; the k-th owns the
// k-th link entry until the lists are cleaned up. What goes into a link
// entry's integer_links is always the linked key word's plot-list index.

#include "corpus/keywords_document.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class T_WholeConcordHolder;
class TSearchAndDoEngine;
class TTextTagHandler;

// What ComputePlots holds while it makes the concordance of the source text:
// the tag handler, the concordance and the search engine, freed in the
// reverse order, and the text's length in running words.
struct TKWPlotRun {
    TKWPlotRun(const QString &sourceText, const textsett_rec32 &settings);
    ~TKWPlotRun();

    QString source;
    uint32_t lcid = 0;
    std::unique_ptr<TTextTagHandler> tags;
    std::unique_ptr<T_WholeConcordHolder> concordance;
    std::unique_ptr<TSearchAndDoEngine> engine;
    int32_t word_count = 0;
};

struct TKWLinkParticipant {
    int32_t plot_index = 0;
    TKWLinkEntry *link = nullptr;
    // The key word's hit positions, ascending.
    std::vector<int32_t> positions;
};

struct TKWLinkRun {
    explicit TKWLinkRun(T_WholeKeywordsHolder &document);

    T_WholeKeywordsHolder &doc;
    int32_t fmin_link_span = 0;
    int32_t fmax_link_span = 0;
    std::vector<TKWLinkParticipant> participants;
    // (count, participant) for the key word being linked.
    std::vector<std::pair<int32_t, int32_t>> counting;
    // The co-occurrences of the pair being counted.
    int32_t pair_cooccurrences = 0;
    // Case-folded cluster text -> (the text as first met, count).
    std::map<QString, std::pair<QString, int32_t>> cluster_texts;
};

// Counts how often participant b's hits lie within the link span of a's;
// for b after a, each such pair is recorded as a link and a cluster.
void CountPairCooccurrences(TKWLinkRun &run, int32_t a, int32_t b);
void RecordLinkAndCluster(TKWLinkRun &run, int32_t a, int32_t b, int32_t p, int32_t q);
// Key word a's links, strongest first, cut where they fall below the least
// strength or run past the links a holds.
void KeepStrongestLinks(TKWLinkRun &run, int32_t a, int32_t min_link_strength);
