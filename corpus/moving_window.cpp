/*
 * Slides windows of a fixed number of tokens over an index, in several runs with staggered starts,
 * and measures how much each window's word types overlap with those of the window before it.
 * MovingWindowsOver takes the runs one by one: WalkRun fills the newest window, CloseWindow
 * filters it and scores it, and the run's mean and deviation follow after its last token. The
 * results gather in the TMovingWindowPlotDataHolder owned by the TMovingWindow. ComputeTTest needs
 * all runs finished, and SaveToFiles then writes the plot data and a text report, for which
 * MovingWindowNamesBeside can supply a pair of names.
 */
#include "corpus/moving_window.h"

#include "corpus/index_view.h"
#include "outside/mdef_section_starts.h"
#include "outside/binary_stream.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/maths_routines.h"
#include "outside/myfilehandling.h"
#include "outside/mdef.h"
#include "outside/mykpsmall.h"
#include "outside/scan_and_chunk_helpers.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"

#include <QFile>
#include <QIODevice>
#include <QSet>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// Closes each list of section starts as a value above every real start; TSectionFinder clamps the
// starts to one below it so the two can't be confused.
constexpr int32_t NoSectionLimit = std::numeric_limits<int32_t>::max();
// How many tokens on from a window's start (and back from its end) its
// opening and closing words reach.
constexpr int32_t FewWords = 10;
constexpr int32_t ReportChunkLength = 120;
const QString ReportLineBreak = QStringLiteral("\r\n");

// Writes the low byte of each UTF-16 unit first, whatever the byte order of the machine: "A"
// (0x0041) becomes 41 00. Every line gets a line break, the last one too, and IsEarlierReport
// relies on exactly these bytes.
QByteArray Utf16LEWithBom(const QStringList &lines)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString &line : lines) {
        const QString text = line + ReportLineBreak;
        bytes.reserve(bytes.size() + text.size() * 2);
        for (QChar c : text) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
    }
    return bytes;
}

// Computes in double and narrows only the two results to float, so rounding doesn't build up over
// the sum.
void MeanAndSD(const std::vector<float> &values, float &mean, float &sd)
{
    std::vector<double> wide(values.begin(), values.end());
    double m = 0;
    double s = 0;
    MeanAndStdDev(wide, m, s);
    mean = float(m);
    sd = float(s);
}

// The section of a token before its text's first section start, and the
// memory of a window in which no token was looked up yet.
constexpr int NoSectionYet = -1;
constexpr int NoSectionNoted = -2;

// The mark-up section holding a token. Byte positions restart in every
// text, so a token is looked up among the starts of its own text (and those
// of a file older than the text numbers, which may be of any text).
class TSectionFinder {
public:
    TSectionFinder(const TSectionStartsList &list, const std::vector<int32_t> &texts)
    {
        for (int i = 0; i < list.Count(); ++i) {
            // A list of texts shorter than the list of starts leaves the remaining starts to any
            // text.
            const int32_t text = size_t(i) < texts.size() ? texts[size_t(i)] : SectionOfAnyText;
            const int32_t position =
                int32_t(std::clamp<int64_t>(list.Items(i).byte_position, 0, NoSectionLimit - 1));
            (text == SectionOfAnyText ? fOfAnyText : fOwn[text]).push_back({position, i});
        }
    }

    // The number of the section (in the section starts list) holding the
    // byte position of the text, NoSectionYet before the first.
    int SectionOf(int32_t text, int64_t position)
    {
        // The merged list of a text is built at its first lookup and then kept, since a walk asks
        // for the same text token after token. Starts must therefore not be added to fOwn or
        // fOfAnyText once lookups have begun.
        auto built = fByText.find(text);
        if (built == fByText.end())
            built = fByText.emplace(text, StartsOf(text)).first;
        const TStarts &starts = built->second;
        // p is taken as the index of the first start above the position, and the start before it
        // is the one in force. With starts at 100 and 500, position 300 gives p = 1 and so the
        // section starting at 100, while position 50 gives p = 0, before any section.
        const int32_t p = ScanForIntBigger(starts.positions, position);
        return p > 0 ? starts.sections[size_t(p - 1)] : NoSectionYet;
    }

private:
    using TStart = std::pair<int32_t, int>;  // byte position, section number
    // Both vectors run in step, but positions has the closing limit as one extra entry. A search
    // that ends on that entry still leads to the last valid section at p - 1.
    struct TStarts {
        std::vector<int32_t> positions;  // ascending, closed by NoSectionLimit
        std::vector<int> sections;
    };

    TStarts StartsOf(int32_t text) const
    {
        std::vector<TStart> all = fOfAnyText;
        if (const auto own = fOwn.find(text); own != fOwn.end())
            all.insert(all.end(), own->second.begin(), own->second.end());
        // The stable sort keeps starts at the same position in their order here: those of any text
        // first, then the text's own in list order.
        std::stable_sort(all.begin(), all.end(),
                         [](const TStart &a, const TStart &b) { return a.first < b.first; });
        TStarts starts;
        for (const auto &[position, section] : all) {
            starts.positions.push_back(position);
            starts.sections.push_back(section);
        }
        starts.positions.push_back(NoSectionLimit);
        return starts;
    }

    std::map<int32_t, std::vector<TStart>> fOwn;
    std::vector<TStart> fOfAnyText;
    // Merged starts by text number, filled by SectionOf as texts are asked for.
    std::map<int32_t, TStarts> fByText;
};

// The minimum window frequency is the int32 at offset 12 of the stored
// moving-window settings.
constexpr qsizetype MinWindowFrequencyOffset = 12;
int32_t MinimumWindowFrequency(const TMovingWindowSettingsRec &settings)
{
    const QByteArray bytes = settings.ToBytes();
    // Settings too short to hold the field give a minimum of 0.
    if (bytes.size() < MinWindowFrequencyOffset + 4)
        return 0;
    // Assembled from the highest byte down, as the value is stored lowest byte first: 05 00 00 00
    // gives 5. The shifts are done unsigned so that a set top bit can't overflow.
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(bytes[MinWindowFrequencyOffset + i]);
    return int32_t(v);
}

QString ThreeDecimals(double v) { return Format(QStringLiteral("%1.3f"), {v}); }

void WriteSingles(TBinaryWriter &w, const std::vector<float> &values)
{
    w.i32(int32_t(values.size()));
    for (float v : values)
        w.f32(v);
}

// An int32 count and that many Singles; a count below 1 keeps values.
bool ReadSingles(TBinaryReader &r, std::vector<float> &values)
{
    const int32_t n = r.i32();
    if (!r.ok())
        return false;
    if (n < 1)
        return true;
    // Asked before the vector is allocated, so a damaged count can't demand a huge block of
    // memory. The product is 64-bit because a count of 600,000,000 already means 2,400,000,000
    // bytes, more than an int32 holds.
    if (!r.need(qint64(n) * 4))
        return false;
    // Read into a separate vector so that a failure partway leaves the caller's values as they
    // were.
    std::vector<float> read(static_cast<size_t>(n));
    for (float &v : read)
        v = r.f32();
    if (!r.ok())
        return false;
    values = std::move(read);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The plot data

TMovingWindowPlotDataHolder::TMovingWindowPlotDataHolder(int32_t aWindow_size, int32_t aPlannedRuns)
    : PlannedRuns(std::max(aPlannedRuns, 0)), window_size(aWindow_size)
{
    const size_t runs = size_t(PlannedRuns);
    Windows.resize(runs);
    OverlapValues.resize(runs);
    OverlapSD.assign(runs, 0.0f);
    OverlapMean.assign(runs, 0.0f);
    // A Dice coefficient lies between 0 and 1, so -1 here and 2 for the minimum are replaced by
    // the first overlap computed. A run with fewer than two closed windows keeps both starting
    // values, and they show up in its report.
    OverlapMax.assign(runs, -1.0f);
    OverlapMin.assign(runs, 2.0f);
}

// Adds one overlap slot for each window so that both lists of a run stay equally long while it is
// filled. Slot k - 1 takes the overlap of windows k - 1 and k, which leaves the newest window's
// slot unused. A run number out of range is ignored.
void TMovingWindowPlotDataHolder::AddAWindow(int32_t start_wordnum, int32_t run_number)
{
    if (run_number < 0 || size_t(run_number) >= Windows.size())
        return;
    TMovingWindowRec window;
    window.Window_started = start_wordnum;
    Windows[size_t(run_number)].push_back(std::move(window));
    OverlapValues[size_t(run_number)].push_back(0.0f);
}

// Stores the figures needed for plotting but not the windows themselves, with their words and
// section texts. ReadPlotDataFromStream reads the fields in this same order, so a change here
// needs the same change there.
bool TMovingWindowPlotDataHolder::SavePlotDataToStream(QIODevice &Stream) const
{
    TBinaryWriter w(Stream);
    w.i32(PlannedRuns);
    w.i32(window_size);
    w.i32(Total_Tokens);
    w.f32(mean_section_near_overlaps);
    w.f32(mean_section_far_overlaps);
    w.f32(sd_section_near_overlaps);
    w.f32(sd_section_far_overlaps);
    WriteSingles(w, OverlapSD);
    WriteSingles(w, OverlapMean);
    WriteSingles(w, OverlapMax);
    WriteSingles(w, OverlapMin);
    // A run without a list still writes a count of 0, because the reader expects exactly
    // PlannedRuns lists.
    for (int32_t run = 0; run < PlannedRuns; ++run)
        WriteSingles(w, size_t(run) < OverlapValues.size() ? OverlapValues[size_t(run)] : std::vector<float>());
    w.i32(int32_t(Sections_Info.size()));
    for (const TMovingWindowSection &section : Sections_Info) {
        WriteAString(w, section.name);
        w.i32(section.token_index);
    }
    return w.ok();
}

// On failure the holder may be left partly overwritten, so its content counts only when true is
// returned. Windows is not touched.
bool TMovingWindowPlotDataHolder::ReadPlotDataFromStream(QIODevice &Stream)
{
    TBinaryReader r(Stream);
    const int32_t runs = r.i32();
    if (!r.ok())
        return false;
    // Every run stores at least its count.
    if (runs < 0 || !r.need(qint64(runs) * 4)) {
        PlannedRuns = std::max(runs, 0);
        return false;
    }
    PlannedRuns = runs;
    window_size = r.i32();
    Total_Tokens = r.i32();
    mean_section_near_overlaps = r.f32();
    mean_section_far_overlaps = r.f32();
    sd_section_near_overlaps = r.f32();
    sd_section_far_overlaps = r.f32();
    if (!r.ok())
        return false;
    for (std::vector<float> *values : {&OverlapSD, &OverlapMean, &OverlapMax, &OverlapMin})
        if (!ReadSingles(r, *values))
            return false;
    if (!r.need(qint64(PlannedRuns) * 4))
        return false;
    // Resized only after the check that the stream can hold a count for each run, so the stored
    // number of runs can't cause an outsized allocation.
    OverlapValues.resize(size_t(PlannedRuns));
    for (int32_t run = 0; run < PlannedRuns; ++run)
        if (!ReadSingles(r, OverlapValues[size_t(run)]))
            return false;
    Sections_Info.clear();
    const int32_t sections = r.i32();
    // A section takes at least its name's count and its token index.
    if (!r.ok() || sections < 0 || !r.need(qint64(sections) * 8))
        return false;
    for (int32_t i = 0; i < sections; ++i) {
        TMovingWindowSection section;
        if (!ReadAString(r, section.name))
            return false;
        section.token_index = r.i32();
        if (!r.ok())
            return false;
        Sections_Info.push_back(std::move(section));
    }
    return true;
}

// ---------------------------------------------------------------------------
// The windows

TMovingWindow::TMovingWindow(int32_t aWindowSize, int32_t aPlannedRuns, TGetAWordAsString aGetAWordFunct)
    : fPlotDataHolder(std::make_unique<TMovingWindowPlotDataHolder>(aWindowSize, aPlannedRuns)),
      fGetAWordAsString(std::move(aGetAWordFunct)), fWindowSize(aWindowSize)
{
}

// Gives null for a run out of range or without windows, which turns the calls built on it into
// no-ops. The pointer goes into a vector and becomes invalid once the run gets another window.
TMovingWindowRec *TMovingWindow::lastWindow(int32_t run)
{
    auto &windows = fPlotDataHolder->Windows;
    if (run < 0 || size_t(run) >= windows.size() || windows[size_t(run)].empty())
        return nullptr;
    return &windows[size_t(run)].back();
}

void TMovingWindow::AddANewWindow(int32_t start_wordnum, int32_t run_number)
{
    fPlotDataHolder->AddAWindow(start_wordnum, run_number);
}

void TMovingWindow::AddANumber(uint32_t num, int32_t run)
{
    if (TMovingWindowRec *window = lastWindow(run))
        window->wordnums.AddOne(num);
}

void TMovingWindow::FilterLowFreqItems(int32_t min_freq, int32_t run)
{
    if (TMovingWindowRec *window = lastWindow(run))
        window->wordnums.RemoveBelowFreq(min_freq);
}

// Expects grammar_words in ascending order for the binary search, as GrammarTypeNumbers delivers
// them. The remaining items are copied to a new list with their frequencies unchanged.
void TMovingWindow::FilterGrammarItems(int32_t run, const std::vector<uint32_t> &grammar_words)
{
    TMovingWindowRec *window = lastWindow(run);
    if (!window || grammar_words.empty())
        return;
    TCardinalAndFreqList kept;
    for (const TCardinalAndFreqList::Item &item : window->wordnums.Items())
        if (!std::binary_search(grammar_words.begin(), grammar_words.end(), item.number))
            kept.Add(item.number, item.freq);
    window->wordnums = std::move(kept);
}

// Closes the newest window and scores it against the one before. Both filters must have run on it
// already: the previous window was filtered at its own close, and unfiltered words here would
// lower the score. The first window of a run is only marked closed, as it has nothing to be
// compared with.
void TMovingWindow::ComputeOverlapCoefficientWithPrevious(int32_t run, bool islastwindow)
{
    TMovingWindowRec *window = lastWindow(run);
    if (!window)
        return;
    window->closed = true;
    std::vector<TMovingWindowRec> &windows = fPlotDataHolder->Windows[size_t(run)];
    const size_t k = windows.size() - 1;
    if (k == 0)
        return;
    const TMovingWindowRec &previous = windows[k - 1];
    window->overlap_wordnumbers.clear();
    for (const TCardinalAndFreqList::Item &item : window->wordnums.Items())
        if (previous.wordnums.IndexOf(item.number) >= 0)
            window->overlap_wordnumbers.push_back(item.number);
    std::vector<float> &overlapSlots = fPlotDataHolder->OverlapValues[size_t(run)];
    // Dice relates twice the shared types to the types of both windows: 8 shared between windows
    // of 20 and 12 types give 16 / 32 = 0.5.
    float overlap = Dice_Coefficient(int32_t(window->overlap_wordnumbers.size()), window->wordnums.Count(),
                                     previous.wordnums.Count());
    // A final window may hold few tokens and share nothing merely for that reason, so a 0 there is
    // replaced by the overlap before it. With overlaps of 0.41, 0.38 and then 0, the last becomes
    // 0.38 and the run's minimum is not pulled to 0. This needs three windows, since slot k - 2
    // must hold a computed overlap.
    if (islastwindow && overlap == 0.0f && k >= 2)
        overlap = overlapSlots[k - 2];
    overlapSlots[k - 1] = overlap;
    float &highest = fPlotDataHolder->OverlapMax[size_t(run)];
    float &lowest = fPlotDataHolder->OverlapMin[size_t(run)];
    highest = std::max(highest, overlap);
    lowest = std::min(lowest, overlap);
}

// Takes away the window opened after the last full one, along with its slot. If the window stayed,
// it would appear in the report without end information; if only the slot stayed, the lists would
// no longer match.
void TMovingWindow::DropUnclosedWindow(int32_t run)
{
    TMovingWindowRec *window = lastWindow(run);
    if (!window || window->closed)
        return;
    fPlotDataHolder->Windows[size_t(run)].pop_back();
    fPlotDataHolder->OverlapValues[size_t(run)].pop_back();
}

// Call this once per run, after its last window is closed or dropped: it removes the unused slot
// of the last window, and a second call would remove a real overlap. Five windows leave four
// values.
void TMovingWindow::ComputeMeanAndSD(int32_t run)
{
    if (run < 0 || size_t(run) >= fPlotDataHolder->OverlapValues.size())
        return;
    std::vector<float> &overlapSlots = fPlotDataHolder->OverlapValues[size_t(run)];
    if (!overlapSlots.empty())
        overlapSlots.pop_back();
    MeanAndSD(overlapSlots, fPlotDataHolder->OverlapMean[size_t(run)], fPlotDataHolder->OverlapSD[size_t(run)]);
}

// Splits the overlaps of all runs into those near a section start and those far from any, and
// stores the mean and deviation of each group. It needs the section list, which run 0 fills, and
// the end positions set by DeclareWindowEndInfo.
void TMovingWindow::ComputeTTest()
{
    TMovingWindowPlotDataHolder &data = *fPlotDataHolder;
    // A tenth of the window size in whole tokens, so sizes below 10 leave only exact hits as near.
    // It is 64-bit, like the section index below, to keep the differences from overflowing.
    const int64_t nearDistance = data.window_size / 10;
    std::vector<float> near, far;
    for (size_t run = 0; run < data.Windows.size(); ++run) {
        const std::vector<TMovingWindowRec> &windows = data.Windows[run];
        const std::vector<float> &overlapSlots = data.OverlapValues[run];
        for (size_t k = 1; k < windows.size() && k - 1 < overlapSlots.size(); ++k) {
            const TMovingWindowRec &w = windows[k];
            // Measures from either edge of the window, inside or outside it. With windows of 1000
            // tokens the distance is 100: a window from 3000 to 3999 is near a section starting at
            // 3950 or 4080, but not one at 3500 in its middle.
            const bool isNear = std::any_of(data.Sections_Info.begin(), data.Sections_Info.end(),
                                            [&](const TMovingWindowSection &s) {
                                                const int64_t x = s.token_index;
                                                return std::min(std::llabs(w.window_ended - x),
                                                                std::llabs(w.Window_started - x))
                                                       <= nearDistance;
                                            });
            (isNear ? near : far).push_back(overlapSlots[k - 1]);
        }
    }
    MeanAndSD(near, data.mean_section_near_overlaps, data.sd_section_near_overlaps);
    MeanAndSD(far, data.mean_section_far_overlaps, data.sd_section_far_overlaps);
}

void TMovingWindow::DeclareWindowEndInfo(int32_t run, int32_t AEnded, const QString &previous_sections,
                                         const QString &previous_starting_words,
                                         const QString &previous_closing_words)
{
    TMovingWindowRec *window = lastWindow(run);
    if (!window)
        return;
    window->window_ended = AEnded;
    window->sections = previous_sections;
    window->first_few_words = previous_starting_words;
    window->last_few_words = previous_closing_words;
}

// The first window of a run shares nothing, so every word gives false there, as does a window or
// run out of range.
bool TMovingWindow::IsOverlapWord(int32_t window_num, int32_t run, uint32_t c) const
{
    const auto &windows = fPlotDataHolder->Windows;
    if (run < 0 || size_t(run) >= windows.size() || window_num < 0
        || size_t(window_num) >= windows[size_t(run)].size())
        return false;
    const std::vector<uint32_t> &shared = windows[size_t(run)][size_t(window_num)].overlap_wordnumbers;
    return std::find(shared.begin(), shared.end(), c) != shared.end();
}

// Adds up the windows of all runs, so the same stretch of tokens counts once for each run that
// covers it.
int32_t TMovingWindow::WindowCount() const
{
    int32_t count = 0;
    for (const auto &run : fPlotDataHolder->Windows)
        count += int32_t(run.size());
    return count;
}

// Keeps the first token index seen for a name. Sections of the same name in later texts add no
// further entry, so the report and the near and far split know only the first.
void TMovingWindow::TryToAddSection(const QString &name, int32_t word_number)
{
    auto &sections = fPlotDataHolder->Sections_Info;
    if (std::none_of(sections.begin(), sections.end(), [&](const TMovingWindowSection &s) { return s.name == name; }))
        sections.push_back({name, word_number});
}

// Numbers are stored from 0 and shown from 1. The run and window must exist, as at() throws
// otherwise.
QString TMovingWindow::WindowResultsAsText(int32_t run, int32_t n, int32_t this_count, int32_t previous_count) const
{
    const TMovingWindowRec &w = fPlotDataHolder->Windows.at(size_t(run)).at(size_t(n));
    const std::vector<float> &overlapSlots = fPlotDataHolder->OverlapValues.at(size_t(run));
    // The first window has nothing to overlap with: it shows 0.
    const double overlap = n >= 1 && size_t(n - 1) < overlapSlots.size() ? overlapSlots[size_t(n - 1)] : 0.0;
    return Format(QStringLiteral("run %d, window %d, words %0.n-%0.n"),
                  {run + 1, n + 1, double(w.Window_started) + 1, double(w.window_ended) + 1})
           + QStringLiteral("\r\n\t")
           + Format(QStringLiteral("(%d matches, this: %d, last: %d)"),
                    {int(w.overlap_wordnumbers.size()), this_count, previous_count})
           + QStringLiteral("\r\n\t") + Format(QStringLiteral("Dice coefficient of overlap: %1.3f"), {overlap})
           + QStringLiteral("\r\n\t") + w.sections + QLatin1Char('\t') + QStringLiteral("...") + w.first_few_words
           + QStringLiteral("......") + w.last_few_words + QStringLiteral("...");
}

QStringList TMovingWindow::ReportLines() const
{
    const TMovingWindowPlotDataHolder &data = *fPlotDataHolder;
    QStringList lines;
    // IsEarlierReport recognises a report by this first line. If it changes, reports already on
    // disk count as foreign and new results go to another name.
    lines << QStringLiteral("FOR EXCEL");
    size_t fewestWindows = data.Windows.empty() ? 0 : std::numeric_limits<size_t>::max();
    for (const auto &run : data.Windows)
        fewestWindows = std::min(fewestWindows, run.size());
    // The run with the fewest windows has one slot less than windows: its
    // cell in the last row shows 0.
    for (size_t i = 0; i < fewestWindows; ++i) {
        QStringList cells;
        bool anyAboveZero = false;
        for (const auto &overlapSlots : data.OverlapValues) {
            const float v = i < overlapSlots.size() ? overlapSlots[i] : 0.0f;
            anyAboveZero = anyAboveZero || v > 0;
            cells << ThreeDecimals(v);
        }
        // Rows where every run shows 0 are left out, so row numbers may have gaps; row 3 stands
        // for the overlap of windows 3 and 4 in each run.
        if (anyAboveZero)
            lines << QString::number(i + 1) + QLatin1Char('\t') + cells.join(QLatin1Char('\t'));
    }
    lines << QString();
    if (!data.Sections_Info.empty()) {
        lines << QStringLiteral("SECTION\tWord #\tWindow #");
        for (const TMovingWindowSection &s : data.Sections_Info) {
            // Reckoned from token 0, as in run 0: with windows of 1000 tokens, token 2500 gives
            // 2500 / 1000 + 1 = 3. The check avoids dividing by the size of 0 that NoMovingWindows
            // can be given.
            const int32_t window = fWindowSize > 0 ? s.token_index / fWindowSize + 1 : 1;
            lines << s.name + QLatin1Char('\t') + Format(QStringLiteral("%d"), {s.token_index}) + QLatin1Char('\t')
                         + Format(QStringLiteral("%d"), {window});
        }
        lines << QString();
        lines << Format(QStringLiteral("Mean near overlaps %1.3f (sd %1.3f)"),
                        {double(data.mean_section_near_overlaps), double(data.sd_section_near_overlaps)});
        lines << Format(QStringLiteral("Mean far overlaps %1.3f (sd %1.3f)"),
                        {double(data.mean_section_far_overlaps), double(data.sd_section_far_overlaps)});
        lines << QString();
    }
    lines << QString() << QStringLiteral("DETAILS");
    const QString overlapName(MVOverlap);
    for (size_t run = 0; run < data.Windows.size(); ++run) {
        lines << Format(QStringLiteral("********** Run %d *****************"), {int(run) + 1});
        lines << Format(QString(MVMinX), {overlapName}) + ": " + ThreeDecimals(data.OverlapMin[run]);
        lines << Format(QString(MVMaxX), {overlapName}) + ": " + ThreeDecimals(data.OverlapMax[run]);
        lines << Format(QString(MVMeanX), {overlapName}) + ": " + ThreeDecimals(data.OverlapMean[run]);
        lines << Format(QString(MVSDX), {overlapName}) + ": " + ThreeDecimals(data.OverlapSD[run]);
        const std::vector<TMovingWindowRec> &windows = data.Windows[run];
        for (size_t k = 0; k < windows.size(); ++k) {
            const TMovingWindowRec &w = windows[k];
            // The first window has no predecessor and reports -1 as its count, which can't be
            // mistaken for an empty window's 0.
            const int32_t previousCount = k > 0 ? windows[k - 1].wordnums.Count() : -1;
            lines << WindowResultsAsText(int32_t(run), int32_t(k), w.wordnums.Count(), previousCount);
            MyYieldProcess();
            // Most frequent first; equal frequencies in type-number order.
            QList<TCardinalAndFreqList::Item> items = w.wordnums.Items();
            std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
                return a.freq != b.freq ? a.freq > b.freq : a.number < b.number;
            });
            QStringList shared, other;
            for (const TCardinalAndFreqList::Item &item : items) {
                const QString word = (fGetAWordAsString ? fGetAWordAsString(item.number) : QString())
                                     + QLatin1Char('(') + QString::number(item.freq) + QLatin1Char(')');
                (IsOverlapWord(int32_t(k), int32_t(run), item.number) ? shared : other) << word;
            }
            lines << QStringLiteral("OVERLAPS: ")
                         + StringInNCharacterChunks(shared.join(QLatin1Char(',')).toLower(), ReportChunkLength);
            lines << QStringLiteral("OTHER: ")
                         + StringInNCharacterChunks(other.join(QLatin1Char(',')).toLower(), ReportChunkLength);
        }
        lines << Format(QStringLiteral("********** END OF Run %d *****************"), {int(run) + 1});
        lines << QString();
    }
    return lines;
}

bool TMovingWindow::SaveToFiles(const TMovingWindowFNamesRec &fnames) const
{
    if (fnames.PlotFName.isEmpty() || fnames.TXTFName.isEmpty())
        return false;
    // Both files are written whole under their working names before either
    // takes its name, so a failure while writing keeps the earlier pair; the
    // plot data is named first, as before, and the report right after it.
    TAtomicSave plot;
    if (!plot.begin(fnames.PlotFName) || !fPlotDataHolder->SavePlotDataToStream(plot.device()))
        return false;
    TAtomicSave report;
    if (!report.begin(fnames.TXTFName) || !WriteWhole(report.device(), Utf16LEWithBom(ReportLines())))
        return false;
    // If the plot data can't take its name, the report is not committed either, so a new report
    // never stands beside old plot data.
    return plot.commit() && report.commit();
}

namespace {

// The report's first line, as the file holds it after its byte-order mark.
QByteArray ReportOpening() { return Utf16LEWithBom({QStringLiteral("FOR EXCEL")}); }

// Only a dot after the last separator of either kind counts as the start of an extension:
// "a/b.lst" becomes "a/b.txt", while "a.b/c" becomes "a.b/c.txt" and keeps its folder.
QString WithExtension(const QString &path, const QString &extension)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? path.left(dot) : path) + extension;
}

enum class TEarlierResult { Absent, Ours, Other };

// What is at a name the results would take: nothing (not even a dangling
// link), a regular file the check says this code wrote, or anything else.
TEarlierResult EarlierResultAt(const QString &name, const std::function<bool(QFile &)> &ours)
{
    const QByteArray native = NativeFileName(name);
    struct stat st {};
    // lstat looks at the link itself, so a symbolic link counts as Other even when it leads to an
    // earlier result. Only a missing name is Absent; a different error makes the name unusable.
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT ? TEarlierResult::Absent : TEarlierResult::Other;
    if (!S_ISREG(st.st_mode))
        return TEarlierResult::Other;
    QFile file(name);
    return file.open(QIODevice::ReadOnly) && ours(file) ? TEarlierResult::Ours : TEarlierResult::Other;
}

// The whole file must parse as plot data and end right there; extra bytes make it foreign.
bool IsEarlierPlotData(QFile &file)
{
    TMovingWindowPlotDataHolder data(0, 0);
    return data.ReadPlotDataFromStream(file) && file.atEnd();
}

// Compares the byte-order mark, "FOR EXCEL" and the line break, 24 bytes in all. A shorter file
// gives fewer bytes and so doesn't match.
bool IsEarlierReport(QFile &file)
{
    const QByteArray opening = ReportOpening();
    return file.read(opening.size()) == opening;
}

}  // namespace

// Takes the first pair of names that is either wholly free or wholly made of earlier results,
// which may be replaced. A mixed pair, such as a free report name beside foreign plot data, is
// passed over for " (2)", " (3)" and so on, so that both files keep the same stem.
TMovingWindowFNamesRec MovingWindowNamesBeside(const QString &savedFilename)
{
    const QString report = FilenameWithInsertion(WithExtension(savedFilename, QStringLiteral(".txt")),
                                                 QStringLiteral("_moving_window"), true);
    const QString stem = report.chopped(4);  // without ".txt"
    for (int n = 1;; ++n) {
        const QString base = n == 1 ? stem : stem + QStringLiteral(" (%1)").arg(n);
        TMovingWindowFNamesRec names{base + QStringLiteral(".txt"), base + QStringLiteral(".plotdata")};
        const TEarlierResult txt = EarlierResultAt(names.TXTFName, IsEarlierReport);
        const TEarlierResult plot = EarlierResultAt(names.PlotFName, IsEarlierPlotData);
        const bool free = txt == TEarlierResult::Absent && plot == TEarlierResult::Absent;
        if (free || (txt == TEarlierResult::Ours && plot == TEarlierResult::Ours))
            return names;
    }
}

// ---------------------------------------------------------------------------
// The computation over an index

namespace {

// The words of tokens from to to (inclusive), lower-cased, one space apart.
QString WordsOfTokens(const TIndexView &tokens, int32_t from, int32_t to, const TGetAWordAsString &wordOf)
{
    if (from < 0 || to < from)
        return QString();
    // The span is cut to the size of the fixed buffer, keeping its first words.
    const int32_t count = std::min(to - from + 1, MaxPhraseWords);
    std::array<TTokensFileRec, MaxPhraseWords> recs;
    if (!tokens.Tokens(from, count, recs.data()))
        return QString();
    QStringList words;
    for (int32_t i = 0; i < count; ++i)
        words << wordOf(TypeRecWithoutTextMarker(recs[size_t(i)].word_type_number)).toLower();
    return words.join(QLatin1Char(' '));
}

// The words of the index by type number; ".types" numbers its types from 0
// on.
QStringList WordsByTypeNumber(const TIndexView &view)
{
    // Indexed directly by type number, so a type without a word keeps an empty string instead of
    // moving the later ones up.
    QStringList byNumber(qsizetype(view.TypeCount()));
    for (qsizetype n = 0; n < byNumber.size(); ++n)
        if (const QString *word = view.Word(uint32_t(n)))
            byNumber[n] = *word;
    return byNumber;
}

// Every type whose word is one of the grammar words, ascending.
std::vector<uint32_t> GrammarTypeNumbers(const QStringList &grammarWords, const QStringList &words)
{
    // The set drops repeated grammar words. Its lookups are case-sensitive, so the words must be
    // written as they are in the index.
    const QSet<QString> grammar(grammarWords.begin(), grammarWords.end());
    std::vector<uint32_t> numbers;
    // Stops once as many types are found as there are distinct grammar words, which counts on each
    // word having a single type number. Walking upwards gives the ascending order
    // FilterGrammarItems needs.
    for (qsizetype n = 0; n < words.size() && numbers.size() < size_t(grammar.size()); ++n)
        if (grammar.contains(words.at(n)))
            numbers.push_back(uint32_t(n));
    return numbers;
}

// What every run of one computation reads.
struct TMovingWindowPass {
    // The references point to objects held by MovingWindowsOver or its caller, so a pass must not
    // outlive that call.
    TMovingWindow &mw;
    const TIndexView &tokens;
    const TGetAWordAsString &wordOf;
    TSectionFinder &sections;
    const TSectionStartsList &sectionStarts;
    const bool withSections;
    const int32_t minWindowFrequency;
    const std::vector<uint32_t> &grammarNumbers;
    const int32_t windowSize;
    const int32_t total;  // the tokens walked
};

// One run: its number, the window being filled and the sections entered
// while it filled.
struct TMovingWindowRunState {
    int32_t run = 0;
    int32_t windowStart = 0;
    // Tokens since the window was opened, set back to 0 when it is full.
    int32_t counted = 0;
    QString sectionText;
    int lastSection = NoSectionNoted;
};

// The order matters: both filters come first so that the overlap is computed on the words that
// remain, and the end information is added to the same window before WalkRun opens another.
void CloseWindow(const TMovingWindowPass &pass, TMovingWindowRunState &state, int32_t ended, bool last)
{
    TMovingWindow &mw = pass.mw;
    mw.FilterLowFreqItems(pass.minWindowFrequency, state.run);
    mw.FilterGrammarItems(state.run, pass.grammarNumbers);
    mw.ComputeOverlapCoefficientWithPrevious(state.run, last);
    // Makes the next token name its section again, so a window lying wholly inside a long section
    // still shows that section.
    state.lastSection = NoSectionNoted;
    mw.DeclareWindowEndInfo(
        state.run, ended, state.sectionText,
        WordsOfTokens(pass.tokens, state.windowStart, std::min(state.windowStart + FewWords, ended), pass.wordOf),
        WordsOfTokens(pass.tokens, std::max(0, ended - FewWords), ended, pass.wordOf));
}

// Notes the section token i stands in when it is another than the last
// token's: run 0 lists it, and the window's section text names it.
void NoteSectionOf(const TMovingWindowPass &pass, TMovingWindowRunState &state, const TTokensFileRec &token,
                   int32_t i)
{
    const int section = pass.sections.SectionOf(token.file_number, token.file_byte_position);
    if (section == state.lastSection)
        return;
    if (section != NoSectionYet) {
        const QString name = pass.sectionStarts.Items(section).tag;
        // Only run 0 lists sections, as it starts at token 0 and meets each one at its true first
        // token. A later run starts further on and would give a wrong index for the section it
        // begins in.
        if (state.run == 0)
            pass.mw.TryToAddSection(name, i);
        if (!state.sectionText.isEmpty())
            state.sectionText += QLatin1Char('-');
        // Names are joined in the order entered, so a window passing from "intro" into "body"
        // shows "intro-body".
        state.sectionText += name;
    }
    state.lastSection = section;
}

// The windows of run r, from its staggered start to the last token. The
// token that completes a window is counted in the window opened after it.
void WalkRun(const TMovingWindowPass &pass, int32_t r, int32_t plannedRuns)
{
    TMovingWindow &mw = pass.mw;
    TMovingWindowRunState state;
    state.run = r;
    // Spreads the starts evenly over one window: size 1000 with 3 runs gives steps of 333 and
    // starts at 0, 333 and 666. With more runs than tokens in a window the step is 0 and all runs
    // start at token 0.
    const int32_t start = int32_t(int64_t(pass.windowSize / plannedRuns) * r);
    state.windowStart = start;
    mw.AddANewWindow(start, r);
    // Lowered to the failing index if a token can't be read, so the run ends there with what it
    // has so far.
    int32_t end = pass.total;
    for (int32_t i = start; i < pass.total; ++i) {
        TTokensFileRec token;
        if (!pass.tokens.Token(i, token)) {
            end = i;
            break;
        }
        // Done before the window can close, so the section of the completing token still belongs
        // to the text of the closing window.
        if (pass.withSections)
            NoteSectionOf(pass, state, token, i);
        MyYieldProcess();
        // With windows of 1000 tokens, run 0 reaches the count at token 999, closes the window
        // there and sets the next start to 1000.
        if (++state.counted == pass.windowSize) {
            CloseWindow(pass, state, i, false);
            state.windowStart = i + 1;
            mw.AddANewWindow(state.windowStart, r);
            state.sectionText.clear();
            state.counted = 0;
        }
        mw.AddANumber(TypeRecWithoutTextMarker(token.word_type_number), r);
    }
    // A count of 0 means that the run ended just as a window was filled, or had no tokens at all,
    // which leaves only a newly opened window to remove.
    if (state.counted > 0)
        CloseWindow(pass, state, end - 2, true);
    else
        mw.DropUnclosedWindow(r);
    // Comes after the last window is settled, since the slot it removes must be that window's.
    mw.ComputeMeanAndSD(r);
}

}  // namespace

// An empty result that can be reported and saved like any other. An unusable size or number of
// runs gives no runs at all; sound values give the planned runs, each without windows.
std::unique_ptr<TMovingWindow> NoMovingWindows(int32_t aWindowSize, int32_t aPlannedRuns)
{
    const bool sound = aWindowSize >= 1 && aPlannedRuns >= 1;
    return std::make_unique<TMovingWindow>(aWindowSize, sound ? aPlannedRuns : 0,
                                           [](uint32_t) { return QString(); });
}

std::unique_ptr<TMovingWindow> MovingWindowsOver(const TIndexView &view, int32_t aWindowSize, int32_t aPlannedRuns,
                                                 const QStringList &grammarWords)
{
    if (aWindowSize < 1 || aPlannedRuns < 1)
        return NoMovingWindows(aWindowSize, aPlannedRuns);
    // Shared with the lookup below, which the result keeps: the report is written later and must
    // find the words without going back to the view.
    const auto words = std::make_shared<const QStringList>(WordsByTypeNumber(view));
    const TGetAWordAsString wordOf = [words](uint32_t n) {
        // A type number beyond the list gives an empty word instead of an access out of range.
        return n < uint32_t(words->size()) ? words->at(qsizetype(n)) : QString();
    };
    auto result = std::make_unique<TMovingWindow>(aWindowSize, aPlannedRuns, wordOf);

    TMovingWindowSettingsRec settings;
    GetMovingWindowSettings(settings);
    TSectionFinder sections(view.SectionStarts(), view.SectionTexts());
    const std::vector<uint32_t> grammarNumbers = GrammarTypeNumbers(grammarWords, *words);

    // The smaller of the two counts, so the walk stays within both.
    const int32_t total = std::min(view.TokenEntries(), view.Records());
    result->PlotDataHolder().Total_Tokens = total;
    const TMovingWindowPass pass{*result,
                                 view,
                                 wordOf,
                                 sections,
                                 view.SectionStarts(),
                                 view.SectionStarts().Count() > 0,
                                 MinimumWindowFrequency(settings),
                                 grammarNumbers,
                                 aWindowSize,
                                 total};
    for (int32_t run = 0; run < aPlannedRuns; ++run)
        WalkRun(pass, run, aPlannedRuns);
    // Only now are all windows closed and the sections listed, and both are needed for the split
    // into near and far.
    result->ComputeTTest();
    return result;
}
