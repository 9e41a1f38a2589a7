#pragma once
// Finding the key words of study word lists against a reference word list:
// the state of one run of T_WholeKeywordsHolder::ComputeKWs, and the
// dialogs the run may show.
//
// Each word of the walked side is looked up in the other side's word list
// by bisection, so both word lists are kept alphabetical and ascending.

#include "core/batch_procedures.h"
#include "corpus/keywords_document.h"
#include "corpus/wordlist_document.h"
#include "outside/mdef.h"
#include "outside/my_types.h"

#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class TMVStatsList;
class TMVWordList;

inline constexpr TKWHandlingAmount KWTwoPasses = 1;
// Batch modes: 0 one result kept in the document, 1 and 2 one saved file
// per text; 2 and above zip each archive's results on their own.
inline constexpr TBatchMode KWNotInBatch = 0;
inline constexpr TBatchMode KWBatchZipAtEnd = 1;
inline constexpr TBatchMode KWBatchZipPerArchive = 2;
inline constexpr TBatchMode KWFirstBatchWithoutSaving = 3;
// A study text below this many running words is computed with a minimum
// frequency of at most KWSmallTextMinFreq.
inline constexpr int32_t KWSmallTextRunningWords = 600;
inline constexpr int16_t KWSmallTextMinFreq = 2;
// A study list of at least this many entries of which none is found in the
// reference list is a mismatch of corpus and text.
inline constexpr int32_t KWMismatchLeastEntries = 100;
// The low-percentage warning follows a text of which fewer than this
// percentage of the words were found in the reference list.
inline constexpr int32_t KWLeastPercentFoundQuietly = 50;
// The answer of the mismatch question that stops the run.
inline constexpr int KWMismatchStopAnswer = 6;
// A key word counts only when its key-ness is at least this large either way.
inline constexpr float KWLeastKeyness = 1.0f;
// The tools whose key-word lists are cut by signed key-ness; others cut by
// the size of the key-ness.
inline constexpr int32_t KWSignedCutTools[] = {WordlistTool, KeywordsTool};
// The process-time slots of a text's key words and of its plots.
inline constexpr list_type KWTimingKeyWords = 1;
inline constexpr list_type KWTimingPlots = 11;
// The list kinds whose headings the lists of a run take.
inline constexpr list_type KWPlotHeadingsKind = 11;
inline constexpr list_type KWLinkHeadingsKind = 18;
inline constexpr list_type KWClusterHeadingsKind = 24;
inline constexpr list_type KWStatsHeadingsKind = 19;
// Suffix of the file name of a study list made from several texts.
inline constexpr char16_t KWSeveralTextsSuffix[] = u"_ETC";
// The largest zip entry taken into memory; a larger one fails its archive.
inline constexpr qint64 KWLargestZipEntry = qint64(1) << 30;

// One side of the comparison: the word list, its statistics (none for the
// study side) and how many texts it was made from.
struct TKWWordListSide {
    TMVWordList *words = nullptr;
    TMVStatsList *stats = nullptr;
    int32_t n_texts = 0;
};

// A key word as the second pass tells it from the first pass's: its word
// and both affixes, exactly as spelt.
struct TKeyWordSpelling {
    QString word;
    QString prefix;
    QString suffix;
    friend bool operator==(const TKeyWordSpelling &, const TKeyWordSpelling &) = default;
};

inline size_t qHash(const TKeyWordSpelling &k, size_t seed = 0) noexcept
{
    return qHashMulti(seed, k.word, k.prefix, k.suffix);
}

struct TKeynessPassCounts {
    int32_t found = 0;
    int32_t not_found = 0;
    int32_t ignored = 0;
};

// What one ComputeKWs run carries from text to text.
struct TKWComputationRun {
    // sides[0] the study text, sides[1] the reference corpus.
    std::array<TKWWordListSide, 2> sides{};
    // The running-word totals of the two sides, indexed like sides.
    two_KWlongints_type totals{};
    // Holds the reference side's lists for the whole run.
    std::unique_ptr<T_WholeWordlistHolder> reference;
    int32_t reference_LCID = 0;
    TBatchMode batch_mode = KWNotInBatch;
    TKWHandlingAmount handle_amount = 0;
    list_type list_type_wanted = 0;
    bool can_warn_about_consistency = false;
    // The user's (or a run without messages') answer to stop.
    bool stop_asked = false;
    // A study text was refused with a message (another language, no
    // running words on a side): the run fails.
    bool refused = false;
    // Whether the last text got through to its key-ness passes.
    bool passes_ran = false;
    int32_t texts_done = 0;
    QStringList computed_names;
    // The first pass's key words, for the second pass's test.
    QSet<TKeyWordSpelling> first_pass_words;
};

// The file-name part of a name, split at "/" or "\".
QString KWFileNamePart(const QString &name);
// The file-name part without its extension.
QString KWFileNameStem(const QString &name);

// The dialogs of the computation, through the notifier.
void CantComputeKWSIfDifferentLanguages();
// Says why key words cannot be computed: a message, or the failure message
// of the run when it runs without messages.
void CantComputeKWs(const QString &why, TRunContext &run = ProcessRunContext());
// The answer chosen (KWMismatchStopAnswer stops the run).
int RefCorpusAndKWMismatch(const QString &name, int32_t found, int32_t entries);
