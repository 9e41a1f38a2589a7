// The text export of the key-word database: the texts, the words, each
// word's texts with its frequency in each, the words-by-texts frequency
// matrix and the centres of a three-way k-means grouping of the texts.

#include "corpus/kwdb_export.h"

#include "core/mv_stats_list.h"
#include "core/mvelin_minimal_progress.h"
#include "core/text_memory_stream.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/kmeans_clustering.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/possibly_dodgy_text_stringlist.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The texts are divided into this many groups.
constexpr int32_t ExportClusterCount = 3;
// From this stop level on the word lines stop; from the next, the matrix
// and the clusters are left out too.
constexpr int PassOverWordsStopLevel = 2;
constexpr int LeaveOutMatrixStopLevel = 3;
// Words key in more texts than this share of the database's words (but at
// least the minimum) are named in the long progress message as they go.
constexpr double ProgressWordShare = 200.0;
constexpr int32_t LeastProgressThreshold = 2;

const QString TooFewTextsToCluster =
    QStringLiteral("The key-word database holds %d texts: at least %d are needed to divide them into %d clusters");

void ShowFailure(TRunContext &run, const QString &text)
{
    if (run.Global_run_without_error_messages)
        run.Global_FailureMessage = text;
    else
        NotifyMessage(TNoticeKind::Error, QString(MVError), text);
}

QString Tabbed(const QString &text) { return QLatin1Char('\t') + text; }

// The texts by number, then the words by number (in alphabetical order).
void AddTextsAndWords(const TKWDBList &db, int32_t texts, int32_t words, QStringList &lines)
{
    lines << QString(_MVTexts);
    for (int32_t i = 0; i < texts; ++i)
        lines << Tabbed(Format(QString(_MVTextX),
                               {Format(QStringLiteral(" (%d) %s"), {i + 1, db.StatsFileList().GetTextFilename(i)})}));
    lines << QString();
    lines << QString(_MVKeyWordDatabase);
    for (int32_t i = 0; i < words; ++i)
        lines << Tabbed(Format(QString(_MVWordNIs), {double(i + 1), db.DBEntry(i)->Word()}));
    lines << QString();
}

// Each word, then a line of its texts with its frequency in each; the
// frequencies also fill the word's column of the matrix.
void AddWordsTexts(const TKWDBList &db, int32_t texts, int32_t words, TDenseMatrix &matrix, QStringList &lines,
                   const TRunContext &run)
{
    const int32_t threshold = std::max(int32_t(std::nearbyint(words / ProgressWordShare)), LeastProgressThreshold);
    for (int32_t i = 0; i < words && run.panic_mode < PassOverWordsStopLevel; ++i) {
        MyYieldProcess();
        const TKWDB_entry_rec &d = db.DBEntry(i)->data;
        lines << db.BaseWord(d.base_word_entry_number);
        ProgressReporter->OverallPercent(int32_t(int64_t(i) * 100 / words));
        if (d.n_files > threshold)
            ProgressReporter->ProgressLongMessage(db.BaseWord(d.base_word_entry_number));
        const int32_t n =
            std::min({d.n_files, int32_t(d.KWDB_file_numbers.size()), int32_t(d.frequency_nums.size())});
        QStringList items;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t text = d.KWDB_file_numbers[k];
            const int32_t freq = d.frequency_nums[k];
            // A text number past the statistics rows names no text.
            if (text >= 1 && text <= texts)
                matrix.At(text - 1, i) = freq;
            items << Format(QStringLiteral("%d (%d)"), {text, freq});
        }
        lines << items.join(QLatin1Char('\t'));
    }
}

// The words-by-texts matrix, one line per text.
void AddMatrix(const TDenseMatrix &matrix, int32_t texts, int32_t words, QStringList &lines)
{
    lines << Format(QString(_MVMatrix),
                    {Format(QString(_MVColumnsX), {QString(_MVKeywords)}) + QStringLiteral(", ")
                     + Format(QString(_MVRowsX), {QString(_MVTexts)}) + QStringLiteral(", ")
                     + Format(QString(_MVValues), {QString(_MVFrequency)})});
    for (int32_t r = 0; r < texts; ++r) {
        QStringList values;
        for (int32_t c = 0; c < words; ++c)
            values << QString::number(qint64(std::nearbyint(matrix.At(r, c))));
        lines << values.join(QLatin1Char('\t'));
    }
}

// The centres of the k-means grouping of the texts, one line per group.
void AddClusterCentres(const TDenseMatrix &matrix, QStringList &lines)
{
    lines << QString(_MVClusters);
    const TKMeansResult grouping = kMeansClustering(matrix, ExportClusterCount);
    for (int32_t r = 0; r < grouping.centres.Rows(); ++r) {
        QStringList values;
        for (int32_t c = 0; c < grouping.centres.Columns(); ++c)
            values << Format(QStringLiteral("%6.2f"), {grouping.centres.At(r, c)});
        lines << values.join(QLatin1Char('\t'));
    }
}

// The lines, each ended by CR LF, as UTF-16LE text that replaces the file
// only when whole.
bool SavedLines(const QString &fname, const QStringList &lines, TRunContext &run)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    const QByteArray bytes = TPossiblyDodgyTextStringlist::EncodedText(text, TTextFileEncoding::Unicode());
    if (!SaveBytesAtomically(fname, bytes)) {
        ShowFailure(run, Format(QString(MVFailedToSaveX), {fname}));
        return false;
    }
    return true;
}

}  // namespace

bool TKWDBList::ExportAsText(QString &fname, TRunContext &run)
{
    UpdateSettingsFromTextbuf(-1);
    ProgressReporter->ClearBarsOnly();
    const int32_t texts = StatsFileList().Count();
    const int32_t words = Count();
    // k-means cannot make more groups than there are texts; nothing is
    // written rather than a file without its clusters.
    if (texts < ExportClusterCount) {
        ShowFailure(run, Format(TooFewTextsToCluster, {texts, ExportClusterCount, ExportClusterCount}));
        return false;
    }
    try {
        // Row k - 1 is text number k, column i word i in alphabetical order.
        TDenseMatrix matrix(texts, words);

        EnsureAlphabeticalAscendingSort();
        DoASort(-1, 0, words - 1, false);
        QStringList lines;
        AddTextsAndWords(*this, texts, words, lines);
        AddWordsTexts(*this, texts, words, matrix, lines, run);
        if (run.panic_mode < LeaveOutMatrixStopLevel)
            AddMatrix(matrix, texts, words, lines);
        if (run.panic_mode < LeaveOutMatrixStopLevel)
            AddClusterCentres(matrix, lines);
        return SavedLines(fname, lines, run);
    } catch (const std::bad_alloc &) {
        ShowFailure(run, Format(QString(MVFailedToSaveX), {fname}));
    } catch (const Exception &e) {
        ShowFailure(run, e.Message());
    }
    return false;
}
