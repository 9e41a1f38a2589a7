// The dispersion plot of a concordance document: the lines' hits gathered
// into one row per text and search word (or per group of texts and group
// of search words), each with its points and dispersion, and an overall row
// with every hit stretched to the length of the largest text.

#include "corpus/concordance_plot.h"

#include "core/mvelin_minimal_progress.h"
#include "outside/generalruntime_const.h"
#include "outside/mingenok.h"
#include "outside/mykpsmall.h"
#include "outside/rtl_exceptions.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "outside/tokvault_records.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>

namespace {

// A label of grouped names turns into the numbered form at the next new
// name once it is this long.
constexpr qsizetype FullLabelLength = 20;
const QString LabelSeparator = QStringLiteral(" ,");
constexpr int32_t PlotRowsVersion = 21;
// Row numbers of a row that stands for groups, and of the overall row.
constexpr int32_t GroupedRowNumber = -2;
constexpr int32_t OverallRowNumber = -1;

// A position scaled in single precision and rounded half to even, kept
// inside the 32-bit range.
int32_t ScaledPosition(int32_t word_num, float factor)
{
    const float scaled = std::nearbyint(float(word_num) * factor);
    if (!(scaled > float(INT32_MIN)))
        return INT32_MIN;
    if (!(scaled < float(INT32_MAX)))
        return INT32_MAX;
    return int32_t(scaled);
}

int32_t ClippedToInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The name of a text in plot rows: without folder and extension.
QString PlotDisplayName(const QString &full_filename)
{
    const QString name = NameOfFullFilename(full_filename);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// For every index 0..count-1 the first group holding it, or -1. Numbers
// outside the range are ignored.
std::vector<int32_t> GroupOfIndex(const QList<QList<int32_t>> &groups, int32_t count)
{
    std::vector<int32_t> owner(size_t(std::max(count, 0)), -1);
    for (qsizetype g = 0; g < groups.size(); ++g)
        for (int32_t n : groups[g])
            if (n >= 0 && n < count && owner[size_t(n)] < 0)
                owner[size_t(n)] = int32_t(g);
    return owner;
}

// The names gathered for one side of a grouped cell.
struct TCellLabel {
    QString text;
    bool full = false;

    // Adds a name not yet listed; a label that has grown long enough is
    // replaced by the numbered form instead.
    template <class F>
    void Add(const QString &name, F &&numberedForm)
    {
        if (full || name.isEmpty())
            return;
        if (text.split(LabelSeparator).contains(name))
            return;
        if (text.size() >= FullLabelLength) {
            full = true;
            text = numberedForm();
            return;
        }
        text = text.isEmpty() ? name : text + LabelSeparator + name;
    }
};

struct TPlotCell {
    TCellLabel textLabel;
    TCellLabel swLabel;
    int32_t size = 0;  // the largest word count of its lines' texts
    std::optional<TVersion21PlotEntryRec> row;
};

// Which cell a pair of text and search word falls in.
class TPlotCellLayout {
public:
    TPlotCellLayout(bool grouped, const TConcplotChoices &options, int32_t nF, int32_t nS)
        : grouped_(grouped), textByRow_(options.row_order != 0)
    {
        if (grouped) {
            textOwner_ = GroupOfIndex(options.text_groups.value, nF);
            swOwner_ = GroupOfIndex(options.sw_groups.value, nS);
            textDim_ = int64_t(options.text_groups.value.size());
            swDim_ = int64_t(options.sw_groups.value.size());
        } else {
            textDim_ = nF;
            swDim_ = nS;
        }
    }
    int32_t TextGroup(int32_t t) const { return grouped_ ? textOwner_[size_t(t)] : t; }
    int32_t SWGroup(int32_t s) const { return grouped_ ? swOwner_[size_t(s)] : s; }
    // The cell of text t and search word s (both in range), or none.
    std::optional<int64_t> CellOf(int32_t t, int32_t s) const
    {
        const int64_t tg = TextGroup(t);
        const int64_t sg = SWGroup(s);
        if (tg < 0 || sg < 0)
            return std::nullopt;
        return textByRow_ ? sg + swDim_ * tg : tg + textDim_ * sg;
    }

private:
    bool grouped_;
    bool textByRow_;
    int64_t textDim_ = 0;
    int64_t swDim_ = 0;
    std::vector<int32_t> textOwner_;
    std::vector<int32_t> swOwner_;
};

// What one plot run works from and what it builds: the tables of the texts
// and search words, the overall row and the cells by their place.
struct TPlotRun {
    TPlotRun(const TRunContext &context, const TConcordanceList &lines, const TConcplotChoices &options, bool grouped,
             int32_t divisions, int32_t nF, int32_t nS)
        : context(context), lines(lines), options(options), grouped(grouped), divisions(divisions), nF(nF), nS(nS),
          layout(grouped, options, nF, nS)
    {
    }

    // The line's text and search word when it is one the plot counts.
    TConcordanceEntry *LineInRange(int32_t i, int32_t &t, int32_t &s) const
    {
        TConcordanceEntry *line = lines.Line(i);
        if (!line || lines.EntryDeleted(i))
            return nullptr;
        t = line->fData.filename_num - 1;
        s = line->fData.sw_number;
        return t >= 0 && t < nF && s >= 0 && s < nS ? line : nullptr;
    }

    // Whose Stop the passes hear.
    const TRunContext &context;
    const TConcordanceList &lines;
    const TConcplotChoices &options;
    const bool grouped;
    const int32_t divisions;
    const int32_t nF;
    const int32_t nS;
    const TPlotCellLayout layout;
    std::vector<int32_t> textWords;
    QStringList textNames;
    QStringList swTexts;
    int32_t largest = 0;
    TVersion21PlotEntryRec overall;
    std::map<int64_t, TPlotCell> cells;
};

int32_t PlotDivisions()
{
    TRulerAndPlotColoursRec ruler;
    GetRulerAndPlotColours(ruler);
    return std::max<int32_t>(2, ruler.ruler_divisions);
}

// The overall row starts from the list's cleared overall entry, with no
// words and a point list of its own.
void StartOverallRow(TPlotRun &run, TConcPlotList &plot)
{
    plot.OverallPlotEntry->Clear();
    plot.words_in_all_relevant_files = 0;
    plot.words_in_largest_file = 0;
    TVersion21PlotEntryRec &overall = run.overall;
    overall = plot.OverallPlotEntry->data;
    overall.IsOverallEntry = 1;
    overall.words_in_file = 0;
    overall.divisions = run.divisions;
    overall.general_PlotEntryList = std::make_shared<TGeneralPlotDataList>(0, run.divisions);
    overall.plot_file_number = OverallRowNumber;
    overall.plot_search_word_number = OverallRowNumber;
}

// The texts' word counts and names, the search words' texts; the list
// takes the words of all texts and of the largest.
void TakeTextsAndSearchWords(TPlotRun &run, TConcPlotList &plot, TConcordFilenamelist &texts,
                             TSearchWordItems &searchWords)
{
    run.textWords.assign(size_t(run.nF), 0);
    int64_t allWords = 0;
    for (int32_t i = 0; i < run.nF; ++i) {
        const TConcordFilenameEntryRecPlus row = texts.FilenameData(i);
        const int32_t words = ClippedToInt32(std::llabs(int64_t(row.base.words_in_source_file)));
        run.textWords[size_t(i)] = words;
        run.textNames << PlotDisplayName(row.base.full_filename);
        allWords += words;
        run.largest = std::max(run.largest, words);
    }
    plot.words_in_all_relevant_files = ClippedToInt32(allWords);
    plot.words_in_largest_file = run.largest;
    for (int32_t s = 0; s < run.nS; ++s)
        run.swTexts << searchWords.GetTypedSearchWord(s);
}

// With groups, every cell a counted line falls in gets its labels and its
// size before any point is placed: a grouped row is as long as its
// longest text.
void LabelGroupedCells(TPlotRun &run)
{
    const QString textsNumbered = QString(_MVTextsNString);
    const QString swsNumbered = QString(_MVSearchWordsNString);
    const int32_t count = run.lines.Count();
    for (int32_t i = 0; i < count && run.context.panic_mode < StopLevelNow; ++i) {
        ReportLineProgress(i, count);
        int32_t t = 0, s = 0;
        if (!run.LineInRange(i, t, s))
            continue;
        const std::optional<int64_t> at = run.layout.CellOf(t, s);
        if (!at)
            continue;
        TPlotCell &cell = run.cells[*at];
        if (run.nF > 1)
            cell.textLabel.Add(run.textNames[t], [&] {
                const QList<int32_t> &group = run.options.text_groups.value[run.layout.TextGroup(t)];
                return Format(textsNumbered, {HumanAbbreviatedNumberListString(group, 1)});
            });
        if (run.nS > 1)
            cell.swLabel.Add(run.swTexts[s], [&] {
                const QList<int32_t> &group = run.options.sw_groups.value[run.layout.SWGroup(s)];
                return Format(swsNumbered, {HumanAbbreviatedNumberListString(group, 1)});
            });
        cell.size = std::max(cell.size, run.textWords[size_t(t)]);
    }
}

// The row of a cell at its first hit: a grouped row is named after its
// labels, any other after its text and search word.
TVersion21PlotEntryRec FirstRowOfCell(const TPlotRun &run, const TPlotCell &cell, const TConcordanceEntry &line,
                                      int32_t t, int32_t s)
{
    TVersion21PlotEntryRec d;
    if (run.grouped) {
        d.plot_file_number = GroupedRowNumber;
        d.plot_search_word_number = GroupedRowNumber;
        d.words_in_file = cell.size;
        d.plot_filename = cell.textLabel.text;
        d.plot_sw_string = cell.swLabel.text;
    } else {
        d.plot_file_number = line.fData.filename_num;
        d.plot_search_word_number = s;
        d.words_in_file = run.textWords[size_t(t)];
        d.plot_filename = run.textNames[t];
        d.plot_sw_string = run.swTexts[s];
    }
    d.divisions = run.divisions;
    d.dispersion_value = 0;
    d.general_PlotEntryList = std::make_shared<TGeneralPlotDataList>(d.words_in_file, run.divisions);
    return d;
}

// Every counted line in a text with words gives a point of the overall row,
// stretched to the largest text, and one of its cell's row.
void PlaceLinePoints(TPlotRun &run, const TGeneralPlotSettings &settings)
{
    const bool withContext = settings.with_context != 0;
    const int32_t count = run.lines.Count();
    for (int32_t i = 0; i < count && run.context.panic_mode < StopLevelNow; ++i) {
        ReportLineProgress(i, count);
        int32_t t = 0, s = 0;
        TConcordanceEntry *line = run.LineInRange(i, t, s);
        const int32_t words = line ? run.textWords[size_t(t)] : 0;
        if (words <= 0)
            continue;
        const int32_t word_num = line->fData.word_num;
        const QString context =
            withContext ? line->ConcordanceCharactersAroundMidpoint(settings.context_characters) : QString();
        run.overall.general_PlotEntryList->Add(
            {ScaledPosition(word_num, float(run.largest) / float(words)), context});
        ++run.overall.hits;

        const std::optional<int64_t> at = run.layout.CellOf(t, s);
        if (!at)
            continue;
        TPlotCell &cell = run.cells[*at];
        if (!cell.row)
            cell.row = FirstRowOfCell(run, cell, *line, t, s);
        ++cell.row->hits;
        const int32_t position =
            run.grouped ? ScaledPosition(word_num, float(cell.size) / float(words)) : word_num;
        cell.row->general_PlotEntryList->Add({position, context});
    }
}

void FinishOverallRow(TPlotRun &run, TConcPlotList &plot)
{
    TVersion21PlotEntryRec &overall = run.overall;
    overall.words_in_file = plot.words_in_all_relevant_files;
    overall.general_PlotEntryList->range_of_words = run.largest;
    overall.general_PlotEntryList->SortByPosition();
    overall.plot_filename = run.nS == 1
                                ? Format(QStringLiteral("%s (%s)"), {run.swTexts[0], QString(_MVOverall)})
                                : QString(_MVOverall);
    overall.dispersion_value = overall.general_PlotEntryList->ComputedDispersion();
    plot.OverallPlotEntry->data = overall;
}

// The rows in cell order, each with its points sorted and its dispersion.
void AddCellRows(TPlotRun &run, TConcPlotList &plot)
{
    const bool unicode = plot.OperatingInUnicode();
    for (auto &[index, cell] : run.cells) {
        MyYieldProcess();
        if (!cell.row)
            continue;
        cell.row->general_PlotEntryList->SortByPosition();
        cell.row->dispersion_value = cell.row->general_PlotEntryList->ComputedDispersion();
        plot.Add(CreateEntry<TConcordancePlotEntry>(&plot, unicode, *cell.row, false));
    }
}

}  // namespace

bool T_WholeConcordHolder::ComputePlot(bool After_Options_Chosen)
{
    const int32_t divisions = PlotDivisions();
    TConcPlotList &plot = ConcPlotList();
    const TConcordanceList &lines = ConcordanceList();
    plot.ClearButNotGridHeadings();
    plot.SetUnicode(lines.OperatingInUnicode());
    const int32_t nF = Filenames().Count();
    const int32_t nS = SearchWords().Count();
    if (nF == 0 || lines.Count() == 0)
        return false;
    if (nS == 0)
        throw Exception(QStringLiteral("ComputePlot error: no search-words"));

    TListBusyGuard busy(plot);
    TPlotRun run(Run(), lines, plot_options, After_Options_Chosen, divisions, nF, nS);
    ProgressReporter->ProgressShortMessage(QString(_MVPlots));
    StartOverallRow(run, plot);
    TakeTextsAndSearchWords(run, plot, Filenames(), SearchWords());
    if (run.grouped)
        LabelGroupedCells(run);
    PlaceLinePoints(run, plot_settings);
    FinishOverallRow(run, plot);
    AddCellRows(run, plot);

    plot.SetVersionNumber(std::max(plot.GetVersionNumber(), PlotRowsVersion));
    plot.overall_row_wanted = nF > 1 || nS > 1;
    work_done.Plot_computed = true;
    ProgressReporter->ProgressShortMessage(QString());
    return plot.Count() > 0;
}
