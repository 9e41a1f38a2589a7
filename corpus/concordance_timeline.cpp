// The timeline of a concordance document: the hits of each search word
// spread over the days, months or years the texts are dated in, with the
// running words of those texts per period, and an overall entry.

#include "corpus/concordance_document.h"

#include "core/mvelin_minimal_progress.h"
#include "outside/date_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The procedure tag that switches timelines on.
constexpr int32_t TimelineProcedureTag = 58;
// Texts dated outside these years count as undated.
constexpr int32_t EarliestKnownYear = -4000;
constexpr int32_t LatestKnownYear = 4000;

bool KnownDate(double julian)
{
    if (!std::isfinite(julian))
        return false;
    const int32_t year = JulianDateToYearMonthDayRemovingConst(julian).year;
    return year >= EarliestKnownYear && year <= LatestKnownYear;
}

int32_t WordsOf(int32_t words_in_source_file) { return int32_t(std::min<int64_t>(std::llabs(words_in_source_file), INT32_MAX)); }

void AddSaturated(int32_t &to, int32_t more) { to = int32_t(std::min<int64_t>(int64_t(to) + more, INT32_MAX)); }
void AddSaturated(uint32_t &to, int32_t more) { to = uint32_t(std::min<int64_t>(int64_t(to) + more, UINT32_MAX)); }

float HitsPer1000(const TTimeLineDataRec &d)
{
    return d.word_count > 0 ? float(double(d.hit_count) * 1000.0 / double(d.word_count)) : -1.0f;
}

}  // namespace

bool T_WholeConcordHolder::ComputeTimeline()
{
    if (!GetCarryoutProcedureTagBoolean(TimelineProcedureTag))
        return false;
    TTimelineList &timeline = TimeLineList();
    TConcordanceList &lines = ConcordanceList();
    timeline.ClearButNotGridHeadings();
    if (lines.Count() == 0)
        return false;

    TListBusyGuard busy(timeline);
    ProgressReporter->ProgressShortMessage(QString(_MVTimelines));
    TTimeLineDataRec overall;
    overall.plot_base = GetTimeLinePlotBase();
    const uint8_t base = overall.plot_base;

    const int32_t nF = Filenames().Count();
    const int32_t nS = SearchWords().Count();
    std::vector<double> textDates(static_cast<size_t>(nF));
    std::vector<int32_t> textWords(static_cast<size_t>(nF));
    for (int32_t t = 0; t < nF; ++t) {
        const TConcordFilenameEntryRecPlus row = Filenames().FilenameData(t);
        textDates[size_t(t)] = row.other_data.TextualDateAndTime;
        textWords[size_t(t)] = WordsOf(row.base.words_in_source_file);
    }
    // The text of a line the timeline counts, or -1.
    const int32_t count = lines.Count();
    auto textOfLine = [&](int32_t i, int32_t &sw) -> int32_t {
        const TConcordanceEntry *line = lines.Line(i);
        if (!line || lines.EntryDeleted(i))
            return -1;
        sw = line->fData.sw_number;
        const int32_t t = line->fData.filename_num - 1;
        return t >= 0 && t < nF && sw >= 0 ? t : -1;
    };

    // The range of the known dates of the texts with lines; the words of a
    // text without lines count in a period only when its date falls inside.
    double earliest = YearMonthDayToJulianAddingConst({LatestKnownYear, 0, 0});
    double latest = YearMonthDayToJulianAddingConst({EarliestKnownYear, 0, 0});
    for (int32_t i = 0; i < count && panic_mode < 2; ++i) {
        ReportLineProgress(i, count);
        int32_t sw = 0;
        const int32_t t = textOfLine(i, sw);
        if (t < 0 || !KnownDate(textDates[size_t(t)]))
            continue;
        earliest = std::min(earliest, textDates[size_t(t)]);
        latest = std::max(latest, textDates[size_t(t)]);
    }

    // Without a dated text the start lies after the end: no period, and the
    // rows keep their zero counts.
    const TYearMonthDay start = StartOfPeriod(JulianDateToYearMonthDayRemovingConst(earliest), base);
    const TYearMonthDay end = EndOfPeriod(JulianDateToYearMonthDayRemovingConst(latest), base);
    const int32_t n = PeriodsBetween(start, end, base);
    auto periodOf = [&](double julian) {
        return KnownDate(julian) ? PeriodNumberFor(start, JulianDateToYearMonthDayRemovingConst(julian), base) : -1;
    };
    overall.period_range = {YearMonthDayToJulianAddingConst(start), YearMonthDayToJulianAddingConst(end)};
    overall.period_count = n;
    overall.periods.value = TArrayOfHitsAndWordCounts(n);

    std::vector<TTimeLineDataRec> perSW(size_t(std::max(nS, 0)));
    for (int32_t s = 0; s < nS; ++s) {
        TTimeLineDataRec &d = perSW[size_t(s)];
        d.plot_base = overall.plot_base;
        d.period_range = overall.period_range;
        d.period_count = n;
        d.periods.value = TArrayOfHitsAndWordCounts(n);
        d.sw_string = SearchWords().GetSearchWordRec(s).typed_in_widestr;
    }

    std::vector<bool> textMet(size_t(nF), false);
    std::vector<bool> textMetWithSW(size_t(nF) * size_t(nS), false);
    for (int32_t i = 0; i < count && panic_mode < 2; ++i) {
        ReportLineProgress(i, count);
        int32_t s = 0;
        const int32_t t = textOfLine(i, s);
        if (t < 0 || s >= nS)
            continue;
        const int32_t p = periodOf(textDates[size_t(t)]);
        if (p < 0 || p >= n)
            continue;
        const int32_t words = textWords[size_t(t)];
        TTimeLineDataRec &d = perSW[size_t(s)];
        THitsAndWordCount &swPeriod = d.periods.value[p];
        THitsAndWordCount &allPeriod = overall.periods.value[p];
        AddSaturated(swPeriod.hits, 1);
        AddSaturated(d.hit_count, 1);
        AddSaturated(overall.hit_count, 1);
        AddSaturated(allPeriod.hits, 1);
        d.max_period_hits = std::max(d.max_period_hits, swPeriod.hits);
        // Each text's words count once overall and once per search word.
        if (!textMet[size_t(t)]) {
            textMet[size_t(t)] = true;
            AddSaturated(overall.word_count, words);
            AddSaturated(allPeriod.words, words);
        }
        if (const size_t mark = size_t(t) * size_t(nS) + size_t(s); !textMetWithSW[mark]) {
            textMetWithSW[mark] = true;
            AddSaturated(d.word_count, words);
            AddSaturated(swPeriod.words, words);
            d.max_period_words = std::max(d.max_period_words, swPeriod.words);
        }
    }
    for (int u = 0; u < UnusedFiles.Count() && panic_mode < 2; ++u) {
        const TUnusedFileRec unused = UnusedFiles.Items(u);
        const int32_t words = WordsOf(unused.words);
        AddSaturated(overall.word_count, words);
        const int32_t p = periodOf(unused.julian_date);
        if (p >= 0 && p < n)
            AddSaturated(overall.periods.value[p].words, words);
    }
    for (TTimeLineDataRec &d : perSW) {
        d.hits_per_1000 = HitsPer1000(d);
        timeline.Add(CreateEntry<TTimeLineEntry>(&timeline, true, d));
    }

    overall.hits_per_1000 = HitsPer1000(overall);
    for (const THitsAndWordCount &p : overall.periods.value) {
        overall.max_period_hits = std::max(overall.max_period_hits, p.hits);
        overall.max_period_words = std::max(overall.max_period_words, p.words);
    }
    overall.sw_string = QString(_MVOverall);
    timeline.OverallTimeLineEntry->Clear();
    timeline.OverallTimeLineEntry->data = overall;

    timeline.ComputeDispersion();
    work_done.Timeline_computed = true;
    ProgressReporter->ProgressShortMessage(QString());
    return timeline.Count() > 0;
}
