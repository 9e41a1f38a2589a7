#pragma once
// Moving-window statistics over an index: the running words are cut into
// consecutive windows of a fixed size, each window keeps the word types it
// holds, and each window's vocabulary is compared with the previous one's
// (Dice coefficient). Several runs start their windows at staggered
// offsets; overlaps near a mark-up section start are set against those far
// from one. The result gives a plot-data file and a text report.
//
// Plot-data file (little-endian):
//   int32 PlannedRuns, int32 window_size, int32 Total_Tokens
//   Single mean near, mean far, sd near, sd far (overlaps)
//   OverlapSD, OverlapMean, OverlapMax, OverlapMin: each int32 n, n Singles
//   per run: int32 n, n Singles (the run's overlaps)
//   int32 section count, per section a stored string (int32 count of UTF-16
//   units, the units) and an int32 token index
// The windows themselves are not stored.
//
// The computation asks only the index's read-only view (MovingWindowsOver);
// TIndexHandler::ComputeMovingWindow reads every type first and runs it.

#include "outside/useful_classes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

// One window of a run.
struct TMovingWindowRec {
    TCardinalAndFreqList wordnums;  // the types of the window with their frequencies in it
    int32_t window_ended = 0;       // token index where the window was closed
    int32_t Window_started = 0;     // token index where it was opened
    std::vector<uint32_t> overlap_wordnumbers;  // the types it shares with the previous window
    QString sections;                           // sections entered while it filled, joined by "-"
    QString last_few_words;
    QString first_few_words;
    bool closed = false;
};

// A section name with the token index of its first occurrence.
struct TMovingWindowSection {
    QString name;
    int32_t token_index = 0;
    bool operator==(const TMovingWindowSection &) const = default;
};

class TMovingWindowPlotDataHolder {
public:
    // Every run starts with no window; its minimum and maximum overlap
    // start at 2.0 and -1.0 so that the first value sets both.
    TMovingWindowPlotDataHolder(int32_t aWindow_size, int32_t aPlannedRuns);

    // Appends a window to the run with an empty type list, and one more
    // overlap slot.
    void AddAWindow(int32_t start_wordnum, int32_t run_number);
    bool SavePlotDataToStream(QIODevice &Stream) const;
    // False at the first short read or a count that the rest of the stream
    // cannot hold, with the fields read so far; an array stored with a
    // count below 1 keeps its values.
    bool ReadPlotDataFromStream(QIODevice &Stream);

    std::vector<std::vector<TMovingWindowRec>> Windows;
    float sd_section_near_overlaps = 0;
    float sd_section_far_overlaps = 0;
    float mean_section_near_overlaps = 0;
    float mean_section_far_overlaps = 0;
    int32_t Total_Tokens = 0;
    int32_t PlannedRuns = 0;
    int32_t window_size = 0;
    std::vector<TMovingWindowSection> Sections_Info;
    // The overlap of window i with window i-1 is at index i-1.
    std::vector<std::vector<float>> OverlapValues;
    std::vector<float> OverlapSD, OverlapMean, OverlapMax, OverlapMin;
};

struct TMovingWindowFNamesRec {
    QString TXTFName;
    QString PlotFName;
};

// The report and plot-data names for the results of a document saved as
// savedFilename: "NAME_moving_window.txt" and ".plotdata" beside it. A pair
// already there is taken again only when both are earlier results (the
// plot data reads whole as plot data, the report starts as a report does);
// otherwise, and where either name is a link, a folder or anything else,
// the pair is numbered "NAME_moving_window (2)" and on until both are free.
TMovingWindowFNamesRec MovingWindowNamesBeside(const QString &savedFilename);

// The word of a type number.
using TGetAWordAsString = std::function<QString(uint32_t type_number)>;

class TMovingWindow {
public:
    TMovingWindow(int32_t aWindowSize, int32_t aPlannedRuns, TGetAWordAsString aGetAWordFunct);

    void AddANewWindow(int32_t start_wordnum, int32_t run_number);
    // One occurrence of type num in the run's last window.
    void AddANumber(uint32_t num, int32_t run);
    void FilterLowFreqItems(int32_t min_freq, int32_t run);
    // grammar_words in ascending order.
    void FilterGrammarItems(int32_t run, const std::vector<uint32_t> &grammar_words);
    // The last window's Dice overlap with the one before it, into the run's
    // slot for it. A last window with no shared type takes the run's
    // previous overlap instead.
    void ComputeOverlapCoefficientWithPrevious(int32_t run, bool islastwindow);
    // Drops the run's unused last slot, then its mean and sample deviation.
    void ComputeMeanAndSD(int32_t run);
    // The near and far overlaps: a window is near when its start or its end
    // lies within window_size div 10 tokens of a section's first token.
    void ComputeTTest();
    void DeclareWindowEndInfo(int32_t run, int32_t AEnded, const QString &previous_sections,
                              const QString &previous_starting_words, const QString &previous_closing_words);
    bool IsOverlapWord(int32_t window_num, int32_t run, uint32_t c) const;
    // The number of runs.
    int32_t NumberOfWindows() const { return int32_t(fPlotDataHolder->Windows.size()); }
    // The windows of all runs together.
    int32_t WindowCount() const;
    // Drops the run's last window when no counted token reached it: it was
    // opened by the token that completed the window before and never
    // closed, so it has no overlap of its own.
    void DropUnclosedWindow(int32_t run);
    void TryToAddSection(const QString &name, int32_t word_number);

    QString WindowResultsAsText(int32_t run, int32_t n, int32_t this_count, int32_t previous_count) const;
    QString WindowResultsAsXLText() const { return QString(); }
    // The report, line by line.
    QStringList ReportLines() const;
    // The plot data to PlotFName, then the report to TXTFName (UTF-16LE with
    // a byte-order mark); each replaces an old file only when written whole.
    // False, with no report written, when the plot data cannot be saved.
    bool SaveToFiles(const TMovingWindowFNamesRec &fnames) const;

    TMovingWindowPlotDataHolder &PlotDataHolder() { return *fPlotDataHolder; }
    const TMovingWindowPlotDataHolder &PlotDataHolder() const { return *fPlotDataHolder; }
    int32_t WindowSize() const { return fWindowSize; }

private:
    TMovingWindowRec *lastWindow(int32_t run);

    std::unique_ptr<TMovingWindowPlotDataHolder> fPlotDataHolder;
    TGetAWordAsString fGetAWordAsString;
    int32_t fWindowSize = 0;
};

// The types a computation needs: every type, however rare.
inline constexpr int32_t EveryTypeFrequency = 1;

class TIndexView;

// Windows of aWindowSize tokens in aPlannedRuns runs staggered by
// aWindowSize div aPlannedRuns tokens, the types of grammarWords left out;
// the view's type tree holds every type. No runs for a size or run count
// below 1.
std::unique_ptr<TMovingWindow> MovingWindowsOver(const TIndexView &view, int32_t aWindowSize, int32_t aPlannedRuns,
                                                 const QStringList &grammarWords);
// The result of a computation that could not read the index: no windows,
// and no runs for a size or run count below 1.
std::unique_ptr<TMovingWindow> NoMovingWindows(int32_t aWindowSize, int32_t aPlannedRuns);
