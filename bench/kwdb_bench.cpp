// The associates of a key-word database of 2,000 texts and 5,000 key words
// (ComputeAssociates: every pair of rows, their shared texts found by binary
// search, an associate for both rows of each pair that shares one), against
// a short Python script counting each pair's shared texts with set
// intersection over the same data, in the same run. The number of pairs
// sharing a text and the shared texts in all must agree, or the run fails.
// Each text draws 60 key words, Zipf-distributed over the 5,000, as the key
// words of a corpus fall. TEXTWORK_BENCH_ENTRIES sets another number of key
// words. Progress reports are hidden: each one the shell is handed goes
// through the settings store, whose writes are synced to disk, and that is
// the store's cost, not the computation's.

#include "core/mv_stats_list.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/kwdb.h"
#include "outside/maths_routines.h"
#include "outside/mykpsmall.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int Texts = 2000;
constexpr int KeyWordsPerText = 60;

int Words() { return int(BenchNumber("TEXTWORK_BENCH_ENTRIES", 5000)); }

// For each word, the ascending texts it is key in.
const std::vector<std::vector<int32_t>> &WordTexts()
{
    static const std::vector<std::vector<int32_t>> texts = [] {
        const int words = Words();
        std::vector<double> weights(static_cast<size_t>(words));
        for (int w = 0; w < words; ++w)
            weights[size_t(w)] = 1.0 / (w + 1);
        std::mt19937 random(2024);
        std::discrete_distribution<int> zipf(weights.begin(), weights.end());
        std::vector<std::set<int32_t>> sets(static_cast<size_t>(words));
        for (int t = 1; t <= Texts; ++t)
            for (int k = 0; k < KeyWordsPerText; ++k)
                sets[size_t(zipf(random))].insert(t);
        std::vector<std::vector<int32_t>> made;
        for (const auto &s : sets)
            made.emplace_back(s.begin(), s.end());
        return made;
    }();
    return texts;
}

struct TPairCounts {
    int64_t pairs = 0;
    int64_t shared = 0;
    bool operator==(const TPairCounts &) const = default;
};

TPairCounts &DatabaseCounts()
{
    static TPairCounts counts;
    return counts;
}

void BM_ComputeAssociates(benchmark::State &state)
{
    const auto &wordTexts = WordTexts();
    for (auto _ : state) {
        state.PauseTiming();
        TMVStatsList stats(&EntryClassOf<TStatsEntry>, 0);
        for (int t = 1; t <= Texts; ++t) {
            one_text_stats_rec row;
            row.file_name = QStringLiteral("/texts/%1.txt").arg(t);
            stats.AddStats(row);
        }
        TKWDBList db(nullptr, &stats);
        db.fSettings.associate_procedure = mip_MI3;
        db.fSettings.n_texts_in_database = Texts;
        for (size_t w = 0; w < wordTexts.size(); ++w) {
            if (wordTexts[w].empty())
                continue;
            db.BaseWords << QStringLiteral("W%1").arg(w);
            TKWDB_entry_rec rec;
            rec.base_word_entry_number = int32_t(db.BaseWords.size()) - 1;
            rec.n_files = int32_t(wordTexts[w].size());
            rec.KWDB_file_numbers = QList<int32_t>(wordTexts[w].begin(), wordTexts[w].end());
            rec.frequency_nums = QList<int32_t>(rec.n_files, 1);
            rec.overall_freq = rec.n_files;
            rec.related_clusters = std::make_shared<TMySaveStringList>();
            rec.associates = db.NewAssociateList();
            db.Add(CreateEntry<TKWDBEntry>(&db, true, rec));
        }
        state.ResumeTiming();
        db.ComputeAssociates(Texts);
        state.PauseTiming();
        TPairCounts counts;
        for (int32_t i = 0; i < db.Count(); ++i) {
            const TKWDBAssociateList &associates = *db.DBEntry(i)->data.associates;
            counts.pairs += associates.Count();
            for (int32_t a = 0; a < associates.Count(); ++a)
                counts.shared += associates.AssociateEntry(a)->data.n_text_files;
        }
        counts.pairs /= 2;
        counts.shared /= 2;
        DatabaseCounts() = counts;
        state.counters["rows"] = double(db.Count());
        state.ResumeTiming();
    }
    state.counters["pairs_sharing"] = double(DatabaseCounts().pairs);
}

void BM_PythonPairCount(benchmark::State &state)
{
    const auto &wordTexts = WordTexts();
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("texts.txt"));
    const QString script = dir.filePath(QStringLiteral("pairs.py"));
    {
        QFile f(data);
        f.open(QIODevice::WriteOnly);
        for (const auto &texts : wordTexts) {
            if (texts.empty())
                continue;
            std::string line = "w";
            for (int32_t t : texts)
                line += ' ' + std::to_string(t);
            line += '\n';
            f.write(line.data(), qint64(line.size()));
        }
        QFile s(script);
        s.open(QIODevice::WriteOnly);
        s.write("import sys\n"
                "rows = [set(map(int, l.split()[1:])) for l in open(sys.argv[1])]\n"
                "pairs = shared = 0\n"
                "for i, a in enumerate(rows):\n"
                "    for b in rows[i + 1:]:\n"
                "        k = len(a & b)\n"
                "        if k:\n"
                "            pairs += 1\n"
                "            shared += k\n"
                "print(pairs, shared)\n");
    }
    TPairCounts counts;
    for (auto _ : state) {
        const std::string command = "python3 '" + script.toStdString() + "' '" + data.toStdString() + "'";
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("python3 could not be started");
            return;
        }
        long long pairs = 0;
        long long shared = 0;
        const bool read = std::fscanf(pipe, "%lld %lld", &pairs, &shared) == 2;
        if (pclose(pipe) != 0 || !read) {
            state.SkipWithError("the pair-counting script failed");
            return;
        }
        counts = {pairs, shared};
    }
    state.counters["pairs_sharing"] = double(counts.pairs);
    if (DatabaseCounts().pairs > 0 && !(counts == DatabaseCounts()))
        state.SkipWithError("the database's associates differ from the script's pair counts");
}

}  // namespace

BENCHMARK(BM_ComputeAssociates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PythonPairCount)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.set_up = [] {
        AYieldProcessProc = &QtYieldProcess;
        ProgressReporter->Hide();
    }});
}
