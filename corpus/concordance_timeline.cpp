// The timeline of a concordance document: the hits of each search word
// spread over the days, months or years the texts are dated in, with the
// running words of those texts per period, and an overall entry.

#include "corpus/concordance_timeline.h"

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

// What one timeline run works from and builds: the texts' dates and word
// counts, the periods, the overall record and one record per search word,
// and which texts' words have been counted already.
struct TTimelineRun {
    TTimelineRun(const TRunContext &context, const TConcordanceList &lines, int32_t nF, int32_t nS)
        : context(context), lines(lines), nF(nF), nS(nS)
    {
    }

    // The text of a line the timeline counts, or -1.
    int32_t TextOfLine(int32_t i, int32_t &sw) const
    {
        const TConcordanceEntry *line = lines.Line(i);
        if (!line || lines.EntryDeleted(i))
            return -1;
        sw = line->fData.sw_number;
        const int32_t t = line->fData.filename_num - 1;
        return t >= 0 && t < nF && sw >= 0 ? t : -1;
    }
    // The period of a date, or -1 for an unknown date.
    int32_t PeriodOf(double julian) const
    {
        return KnownDate(julian) ? PeriodNumberFor(start, JulianDateToYearMonthDayRemovingConst(julian), base) : -1;
    }

    // Whose Stop the passes hear.
    const TRunContext &context;
    const TConcordanceList &lines;
    const int32_t nF;
    const int32_t nS;
    uint8_t base = 0;
    std::vector<double> textDates;
    std::vector<int32_t> textWords;
    TYearMonthDay start{};
    int32_t n = 0;
    TTimeLineDataRec overall;
    std::vector<TTimeLineDataRec> perSW;
    std::vector<bool> textMet;
    std::vector<bool> textMetWithSW;
};

void TakeTextDates(TTimelineRun &run, TConcordFilenamelist &texts)
{
    run.textDates.assign(size_t(run.nF), 0.0);
    run.textWords.assign(size_t(run.nF), 0);
    for (int32_t t = 0; t < run.nF; ++t) {
        const TConcordFilenameEntryRecPlus row = texts.FilenameData(t);
        run.textDates[size_t(t)] = row.other_data.TextualDateAndTime;
        run.textWords[size_t(t)] = WordsOf(row.base.words_in_source_file);
    }
}

// The periods span the known dates of the texts with lines; the words of a
// text without lines count in a period only when its date falls inside.
// Without a dated text the start lies after the end: no period, and the
// rows keep their zero counts.
void FindPeriods(TTimelineRun &run)
{
    double earliest = YearMonthDayToJulianAddingConst({LatestKnownYear, 0, 0});
    double latest = YearMonthDayToJulianAddingConst({EarliestKnownYear, 0, 0});
    const int32_t count = run.lines.Count();
    for (int32_t i = 0; i < count && run.context.panic_mode < StopLevelNow; ++i) {
        ReportLineProgress(i, count);
        int32_t sw = 0;
        const int32_t t = run.TextOfLine(i, sw);
        if (t < 0 || !KnownDate(run.textDates[size_t(t)]))
            continue;
        earliest = std::min(earliest, run.textDates[size_t(t)]);
        latest = std::max(latest, run.textDates[size_t(t)]);
    }
    run.start = StartOfPeriod(JulianDateToYearMonthDayRemovingConst(earliest), run.base);
    const TYearMonthDay end = EndOfPeriod(JulianDateToYearMonthDayRemovingConst(latest), run.base);
    run.n = PeriodsBetween(run.start, end, run.base);
    run.overall.period_range = {YearMonthDayToJulianAddingConst(run.start), YearMonthDayToJulianAddingConst(end)};
    run.overall.period_count = run.n;
    run.overall.periods.value = TArrayOfHitsAndWordCounts(run.n);
}

void StartSearchWordRecords(TTimelineRun &run, TSearchWordItems &searchWords)
{
    run.perSW.assign(size_t(std::max(run.nS, 0)), TTimeLineDataRec());
    for (int32_t s = 0; s < run.nS; ++s) {
        TTimeLineDataRec &d = run.perSW[size_t(s)];
        d.plot_base = run.overall.plot_base;
        d.period_range = run.overall.period_range;
        d.period_count = run.n;
        d.periods.value = TArrayOfHitsAndWordCounts(run.n);
        d.sw_string = searchWords.GetSearchWordRec(s).typed_in_widestr;
    }
}

// One hit of search word s in text t, in period p.
void CountHit(TTimelineRun &run, int32_t t, int32_t s, int32_t p)
{
    const int32_t words = run.textWords[size_t(t)];
    TTimeLineDataRec &d = run.perSW[size_t(s)];
    THitsAndWordCount &swPeriod = d.periods.value[p];
    THitsAndWordCount &allPeriod = run.overall.periods.value[p];
    AddSaturated(swPeriod.hits, 1);
    AddSaturated(d.hit_count, 1);
    AddSaturated(run.overall.hit_count, 1);
    AddSaturated(allPeriod.hits, 1);
    d.max_period_hits = std::max(d.max_period_hits, swPeriod.hits);
    // Each text's words count once overall and once per search word.
    if (!run.textMet[size_t(t)]) {
        run.textMet[size_t(t)] = true;
        AddSaturated(run.overall.word_count, words);
        AddSaturated(allPeriod.words, words);
    }
    if (const size_t mark = size_t(t) * size_t(run.nS) + size_t(s); !run.textMetWithSW[mark]) {
        run.textMetWithSW[mark] = true;
        AddSaturated(d.word_count, words);
        AddSaturated(swPeriod.words, words);
        d.max_period_words = std::max(d.max_period_words, swPeriod.words);
    }
}

void CountLines(TTimelineRun &run)
{
    run.textMet.assign(size_t(run.nF), false);
    run.textMetWithSW.assign(size_t(run.nF) * size_t(run.nS), false);
    const int32_t count = run.lines.Count();
    for (int32_t i = 0; i < count && run.context.panic_mode < StopLevelNow; ++i) {
        ReportLineProgress(i, count);
        int32_t s = 0;
        const int32_t t = run.TextOfLine(i, s);
        if (t < 0 || s >= run.nS)
            continue;
        const int32_t p = run.PeriodOf(run.textDates[size_t(t)]);
        if (p < 0 || p >= run.n)
            continue;
        CountHit(run, t, s, p);
    }
}

// The texts that gave no line add their words overall and to their period.
void CountUnusedTexts(TTimelineRun &run, const TUnusedFileList &unusedFiles)
{
    for (int u = 0; u < unusedFiles.Count() && run.context.panic_mode < StopLevelNow; ++u) {
        const TUnusedFileRec unused = unusedFiles.Items(u);
        const int32_t words = WordsOf(unused.words);
        AddSaturated(run.overall.word_count, words);
        const int32_t p = run.PeriodOf(unused.julian_date);
        if (p >= 0 && p < run.n)
            AddSaturated(run.overall.periods.value[p].words, words);
    }
}

void AddRows(TTimelineRun &run, TTimelineList &timeline)
{
    for (TTimeLineDataRec &d : run.perSW) {
        d.hits_per_1000 = HitsPer1000(d);
        timeline.Add(CreateEntry<TTimeLineEntry>(&timeline, true, d));
    }
    TTimeLineDataRec &overall = run.overall;
    overall.hits_per_1000 = HitsPer1000(overall);
    for (const THitsAndWordCount &p : overall.periods.value) {
        overall.max_period_hits = std::max(overall.max_period_hits, p.hits);
        overall.max_period_words = std::max(overall.max_period_words, p.words);
    }
    overall.sw_string = QString(_MVOverall);
    timeline.OverallTimeLineEntry->Clear();
    timeline.OverallTimeLineEntry->data = overall;
}

}  // namespace

bool T_WholeConcordHolder::ComputeTimeline()
{
    if (!GetCarryoutProcedureTagBoolean(TimelineProcedureTag))
        return false;
    TTimelineList &timeline = TimeLineList();
    const TConcordanceList &lines = ConcordanceList();
    timeline.ClearButNotGridHeadings();
    if (lines.Count() == 0)
        return false;

    TListBusyGuard busy(timeline);
    ProgressReporter->ProgressShortMessage(QString(_MVTimelines));
    TTimelineRun run(Run(), lines, Filenames().Count(), SearchWords().Count());
    run.overall.plot_base = GetTimeLinePlotBase();
    run.base = run.overall.plot_base;
    TakeTextDates(run, Filenames());
    FindPeriods(run);
    StartSearchWordRecords(run, SearchWords());
    CountLines(run);
    CountUnusedTexts(run, UnusedFiles);
    AddRows(run, timeline);

    timeline.ComputeDispersion();
    work_done.Timeline_computed = true;
    ProgressReporter->ProgressShortMessage(QString());
    return timeline.Count() > 0;
}
