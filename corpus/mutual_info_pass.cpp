/*
 * Counts which word types occur near chosen base types in an index and turns the counts into
 * scored list entries. CountAssociations follows the chain of occurrences of a base type, and a
 * TPairTree made for that one type gathers its neighbours by type and distance. Once the chain is
 * done, the tree hands the pairs that are frequent enough to the sink. AddPairToAssociations takes
 * one such counted pair, applies the text, stop-list and score limits and adds what passes to the
 * list. SortAssociations belongs after the list is filled, and the same settings must serve
 * counting and scoring.
 */
#include "corpus/mutual_info_pass.h"

#include "corpus/mutual_info_list.h"

#include "core/mvelin_minimal_progress.h"
#include "outside/generalruntime_const.h"
#include "outside/lemmatiser.h"
#include "outside/locale_utilities.h"
#include "outside/logging_utilities.h"
#include "outside/maths_routines.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/notes_runtime.h"
#include "outside/sysutils_format.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QDate>
#include <QLocale>

namespace {

// The values index StopAtNames in AssociationSettingsAsString, so a change of order here needs the
// same change there. The first and last have no case of their own in StopsAt: with either, only
// the end of a text stops a window.
enum TStopAtMode : uint8_t {
    sa_no_limits = 0,
    sa_punctuation = 1,
    sa_sentence = 2,
    sa_paragraph = 3,
    sa_heading = 4,
    sa_section = 5,
    sa_end_of_text = 6,
};

// The settings text tests for the range slf_word1 to slf_either, so the filters that remove words
// must stay consecutive.
enum TStopListFilter : uint8_t { slf_none = 0, slf_word1 = 1, slf_word2 = 2, slf_either = 3 };

// A base type of more occurrences than this reports its own progress every
// OccurrenceProgressStep occurrences.
constexpr int32_t ManyOccurrences = 300;
constexpr int32_t OccurrenceProgressStep = 256;

// Counting and scoring both take the span through here, so an out-of-range setting gives the same
// window to both. A span of 0 or less becomes 1.
int32_t ClampedSpan(int32_t span)
{
    const int32_t clamped = std::clamp(span, 1, MaxAssociationSpan);
    if (clamped != span && keeping_log)
        AddToLogFile(QStringLiteral("association span %1 taken as %2").arg(span).arg(clamped), false);
    return clamped;
}

// The positions counted around each occurrence of a base word: the span to
// its right, and as many again to its left when both sides are counted.
int32_t PositionsCounted(const TMutual_info_settings32 &settings)
{
    const int32_t span = ClampedSpan(settings.span);
    // A span of 5 gives 5 positions to the right only, or 10 with both sides.
    return settings.left_and_right ? span * 2 : span;
}

}  // namespace

// True when a token with these features closes the window. The end of a text counts in any mode,
// so pairs do not cross from one text into the next.
bool StopsAt(uint32_t features, uint8_t stop_at)
{
    if (features & tfTextEnd)
        return true;
    switch (stop_at) {
    case sa_punctuation: return (features & tfPunctuationFollows) != 0;
    case sa_sentence: return (features & tfSentenceEnd) != 0;
    // One feature bit serves all three, so these modes stop at the same places.
    case sa_paragraph:
    case sa_heading:
    case sa_section: return (features & tfParaHeadSectionEnd) != 0;
    default: return false;
    }
}

// Slot 0 is skipped because a distance starts at 1. The strict comparison leaves a tie with the
// shorter distance: counts 0, 3, 5, 5 give 2. With nothing counted the answer is 0.
int32_t CommonestGap(const std::vector<int32_t> &gaps)
{
    int32_t best = 0;
    int32_t bestCount = 0;
    for (size_t d = 1; d < gaps.size(); ++d) {
        if (gaps[d] > bestCount) {
            bestCount = gaps[d];
            best = int32_t(d);
        }
    }
    return best;
}

// Needs f1, f2 and joint already set in d, and fills all six scores whether or not the pair
// passes. Threshold mode 0 asks every score to reach its minimum; any other mode is content with
// one. A score equal to its minimum has reached it.
bool PairPassesThresholds(const TMutual_info_settings32 &settings, int32_t N, TMutualInfo_rec &d)
{
    const int32_t window = PositionsCounted(settings);
    d.scores[mis_specific_MI] = float(SpecificMutualInformation(d.f1, d.f2, d.joint, N));
    d.scores[mis_Z] = float(Z_Score(d.f1, d.f2, d.joint, N, window));
    d.scores[mis_log_likelihood] = float(Log_Likelihood_SameCorpus_Classic(d.f1, d.f2, d.joint, N, window));
    d.scores[mis_MI3] = float(MI3(d.f1, d.f2, d.joint, N));
    d.scores[mis_T] = float(T_Score(d.f1, d.f2, d.joint, N));
    d.scores[mis_dice] = Pair_Dice_Coefficient(d.f1, d.f2, d.joint, window);
    int reached = 0;
    for (int k = 0; k < MutualInfoScoreCount; ++k)
        if (d.scores[size_t(k)] >= settings.min_scores[size_t(k)])
            ++reached;
    return settings.threshold_mode == 0 ? reached == MutualInfoScoreCount : reached > 0;
}

// ---------------------------------------------------------------------------
// TPairTree

TPairTree::TPairTree(int32_t min_freq, int32_t abase_freq, uint32_t abase_word_type_number,
                     TOnPairCounted AOnClusterIdentified, bool astore_all_positions, int32_t window)
    : OnClusterIdentified(std::move(AOnClusterIdentified)),
      base_word_type_number(abase_word_type_number), base_freq(abase_freq), min_show_freq(min_freq),
      store_all_positions(astore_all_positions), fWindow(window)
{
}

// Distances run from 1 to fWindow - 1 and others are dropped, which keeps the two count arrays
// within bounds. n_files goes up only when the file number differs from the last one seen for this
// type, so calls must come file by file: 3, 3, 7 gives 2, but 3, 7, 3 would give 3.
void TPairTree::AddPair(uint32_t t, int32_t n, int32_t d)
{
    if (d < 1 || d >= fWindow)
        return;
    auto [it, added] = fPairs.try_emplace(t);
    TPairRec &rec = it->second;
    if (added) {
        rec.word_type_number = t;
        rec.gaps.assign(size_t(fWindow), 0);
        rec.joint_freqs.assign(size_t(fWindow), 0);
        rec.n_files = 1;
        rec.file_number = n;
    } else if (n != rec.file_number) {
        ++rec.n_files;
        rec.file_number = n;
    }
    ++rec.gaps[size_t(d)];
    ++rec.joint_freqs[size_t(d)];
}

// Sets joint_freq_over_span, which is not valid before this runs. The sum is made in 64 bits and
// capped, so a huge count cannot turn negative and fall below the minimum.
void TPairTree::Traverse()
{
    for (auto &[type, rec] : fPairs) {
        int64_t joint = 0;
        for (int32_t f : rec.joint_freqs)
            joint += f;
        rec.joint_freq_over_span = int32_t(std::min<int64_t>(joint, INT32_MAX));
        if (rec.joint_freq_over_span >= min_show_freq && OnClusterIdentified)
            OnClusterIdentified(base_word_type_number, base_freq, rec);
    }
}

// ---------------------------------------------------------------------------
// The pass

namespace {

// The window of the occurrence at token i is counted into pairs; the answer
// is the next occurrence (-1 after the last, or when the window cannot be
// read).
int32_t CountOccurrence(const TIndexView &view, TPairTree &pairs, int32_t i, const TAssociationPass &pass,
                        int32_t window)
{
    MyYieldProcess();
    const TMutual_info_settings32 &settings = pass.settings;
    const int32_t tokens = view.TokenEntries();
    const uint32_t baseType = pairs.base_word_type_number;
    const auto addPair = [&](const TTokensFileRec &rec, int32_t d) {
        const uint32_t t = TypeRecWithoutTextMarker(rec.word_type_number);
        if (settings.omit_same_type && t == baseType)
            return;
        // A negative number_type means there is no type to leave out; without that test the cast
        // would make it a large unsigned type number.
        if (settings.omit_numbers && pass.number_type >= 0 && t == uint32_t(pass.number_type))
            return;
        pairs.AddPair(t, rec.file_number, d);
    };
    // Holds one read of up to window tokens, so the window must never exceed MaxPhraseWords.
    std::array<TTokensFileRec, MaxPhraseWords> records;
    if (settings.left_and_right && i > 0) {
        const int32_t from = std::max(0, i - window);
        const int32_t howMany = i - from;
        // A failed read here only loses the left side; a failed read on the right ends the whole
        // chain, because the link to the next occurrence comes from there.
        if (view.Tokens(from, howMany, records.data())) {
            for (int32_t d = 1; d <= howMany && d <= window; ++d) {
                // The records are in text order, so the nearest neighbour is the last. With window
                // 6 and i = 10, tokens 4 to 9 are read and d = 1 is token 9; token 4, at d = 6, is
                // turned away by AddPair.
                const TTokensFileRec &rec = records[size_t(howMany - d)];
                const uint32_t features = TextFeaturesOf(rec.word_type_number);
                // The boundary lies after the token that carries it, so between this neighbour and
                // the base: the test comes before counting. On the right, the token before the
                // neighbour is tested instead.
                if (features != 0 && StopsAt(features, settings.stop_at))
                    break;
                addPair(rec, d);
            }
        }
    }
    // The base itself is record 0, so a span of 5 reads 6 tokens, fewer near the end of the index.
    const int32_t howMany = std::min(window, tokens - i);
    if (howMany < 1 || !view.Tokens(i, howMany, records.data()))
        return -1;
    // A base word that ends its text has no neighbours to its right; any
    // other feature of the base does not limit the window.
    uint32_t previous = TextFeaturesOf(records[0].word_type_number) & tfTextEnd;
    for (int32_t d = 1; d < howMany; ++d) {
        if (previous != 0 && StopsAt(previous, settings.stop_at))
            break;
        addPair(records[size_t(d)], d);
        previous = TextFeaturesOf(records[size_t(d)].word_type_number);
    }
    return records[0].next_known_token;
}

// Every occurrence of base b, then its pairs to sink.
void CountBase(const TIndexView &view, const TIndexTypeRec &b, const TAssociationPass &pass,
               const TOnPairCounted &sink, const TRunContext &run)
{
    // One more than the span, so that a distance can index the count arrays directly: span 5 gives
    // slots 0 to 5.
    const int32_t window = ClampedSpan(pass.settings.span) + 1;
    TPairTree pairs(pass.settings.min_frequency, b.freq, TypeRecWithoutTextMarker(b.word_type_num), sink,
                    pass.store_all_positions, window);
    int32_t place = b.first_token_place;
    int32_t lastPercent = -1;
    // Three things end the walk: the stated frequency is reached, the chain ends with a negative
    // place, or the run is told to stop.
    for (int32_t n = 0; n < b.freq && place >= 0 && run.panic_mode.load() == StopLevelGoOn; ++n) {
        if (b.freq > ManyOccurrences && n % OccurrenceProgressStep == 0) {
            const int32_t percent = int32_t(std::lround(double(n) * 100.0 / b.freq));
            if (percent != lastPercent)
                ProgressReporter->ThisPercent(percent);
            lastPercent = percent;
        }
        const int32_t next = CountOccurrence(view, pairs, place, pass, window);
        // A chain runs forward; anything else would walk for ever.
        if (next != -1 && next <= place)
            break;
        place = next;
    }
    // Runs however the loop ended, so after a stop the sink still receives the pairs counted so
    // far.
    pairs.Traverse();
}

}  // namespace

void CountAssociations(const TIndexView &view, const std::vector<TIndexTypeRec> &chosen,
                       const TAssociationPass &pass, const TOnPairCounted &sink, const TRunContext &run)
{
    for (size_t k = 0; k < chosen.size() && run.panic_mode.load() == StopLevelGoOn; ++k) {
        // The share of base types already finished: 50 of 200 gives 25. The product is made in 64
        // bits so that a long selection cannot overflow.
        ProgressReporter->OverallPercent(int32_t(int64_t(k) * 100 / int64_t(chosen.size())));
        CountBase(view, chosen[k], pass, sink, run);
    }
}

void SortAssociations(TMutualInfoList &list)
{
    ProgressReporter->ProgressShortMessage(QString(_MVSort));
    for (int level = 0; level < 3; ++level)
        list.SetSortLevelColumn(level, std::array<int32_t, 3>{micol_N, micol_joint, micol_f2}[size_t(level)]);
    // Builds the comparisons from the columns just set, so it must stand between setting them and
    // sorting.
    list.SetThreeSorts();
    list.DoASort(-1, 0, list.Count() - 1, false);
}

// WordInfo must come from TPairTree::Traverse, which sets its joint frequency. A pair that fails a
// test is dropped without a message.
void AddPairToAssociations(const TIndexView &view, TMutualInfoList &list, uint32_t base_word_number,
                           int32_t base_freq, const TPairRec &WordInfo, int32_t &stoplistWordsFound)
{
    MyYieldProcess();
    const QString *word2 = view.Word(WordInfo.word_type_number);
    if (!word2)
        return;
    const TMutual_info_settings32 &settings = list.fSettings;
    TMutualInfo_rec d;
    d.commonest_gap_size = CommonestGap(WordInfo.gaps);
    d.f1 = base_freq;
    d.f2 = view.Frequency(WordInfo.word_type_number);
    d.n_files = WordInfo.n_files;
    // Checked before the stop list, so pairs in too few texts do not add to stoplistWordsFound.
    if (d.n_files < settings.min_texts)
        return;
    d.joint = WordInfo.joint_freq_over_span;
    const QString *word1 = view.Word(base_word_number);
    if (!word1)
        return;
    const uint8_t filter = settings.stop_list_filter;
    const bool unicode = list.OperatingInUnicode();
    // A pair counts once in stoplistWordsFound even when both its words are on the stop list.
    if (((filter == slf_word1 || filter == slf_either) &&
         FoundInTheList(current_tool_var, *word1, unicode, StopListKind)) ||
        ((filter == slf_word2 || filter == slf_either) &&
         FoundInTheList(current_tool_var, *word2, unicode, StopListKind))) {
        ++stoplistWordsFound;
        return;
    }
    d.w1 = base_word_number;
    d.w2 = WordInfo.word_type_number;
    d.p1 = *word1;
    d.p2 = *word2;
    const int32_t counted = view.CountedTokens();
    if (!PairPassesThresholds(settings, counted, d))
        return;
    if (keeping_log) {
        AddToLogFile(QStringLiteral("WORD %1: ").arg(base_word_number), false);
        AddToLogFile(QStringLiteral("%1 %2 freq = %3 freq = %4 joint = %5 total tokens = %6")
                         .arg(d.p1, d.p2)
                         .arg(d.f1)
                         .arg(d.f2)
                         .arg(d.joint)
                         .arg(counted),
                     false);
    }
    list.Add(CreateEntry<TMutualInfoEntry>(&list, unicode, d));
    // The mirrored entry exchanges only the words, their type numbers and frequencies; the scores,
    // gap, joint and file counts stay as computed for the first direction.
    if (settings.both_ways) {
        std::swap(d.f1, d.f2);
        std::swap(d.w1, d.w2);
        std::swap(d.p1, d.p2);
        list.Add(CreateEntry<TMutualInfoEntry>(&list, unicode, d));
    }
}

QString AssociationSettingsAsString(const TMutual_info_settings32 &s, int32_t stoplistWordsFound)
{
    static constexpr const TResourceString *StopAtNames[] = {&MVNoLimits,          &MVStopAtPunctuation,
                                                             &MVStopAtSentenceBre, &MVStopAtParagraphBr,
                                                             &MVStopAtHeadingBrea, &MVStopAtSectionBrea,
                                                             &MVStopAtEndOfText};
    const QString tab = QStringLiteral("\t");
    QString text = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) + QStringLiteral(": ") +
                   QString(MVComputed) + QStringLiteral(": ") + QString(MVMutualInformation);
    text += tab + QString(s.left_and_right ? MVToLeftAndRight : MVOnlyToTheRight);
    if (s.omit_same_type)
        text += tab + QString(MVOmitIfWord1Word2);
    // The text says whether numbers are included, the reverse of the setting, hence the comparison
    // with 0.
    text += tab + Format(QString(MVXIncludedTF), {QString(MVNumbers), BooleanToStr(s.omit_numbers == 0)});
    if (s.both_ways)
        text += tab + QString(MVShowPairsBothWays);
    if (s.stop_list_filter >= slf_word1 && s.stop_list_filter <= slf_either)
        text += tab + Format(QString(MVNStoplistTokensRemo), {double(stoplistWordsFound)}) + QLatin1Char('\n');
    // A stop_at past the table gives an empty name instead of a read beyond its end.
    const QString stopName = s.stop_at < std::size(StopAtNames) ? QString(*StopAtNames[s.stop_at]) : QString();
    text += tab + Format(QString(MVStopAt), {stopName}) + QLatin1Char('\n');
    text += tab + Format(QString(MVExcludingFreqHigher), {double(s.max_working_percent)});
    return text;
}
