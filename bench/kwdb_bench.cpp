// The associates of a key-word database of 2,000 texts and 5,000 key words
// (ComputeAssociates: the associates of every row counted through the rows
// of each text, their room checked against the machine's memory and taken
// once, then for every pair of rows that shares a text the shared texts
// found by binary search and an associate for both rows; it prints the bytes
// the associates hold against their stated bound and the peak memory),
// against
// a short Python script counting each pair's shared texts with set
// intersection over the same data, in the same run. The number of pairs
// sharing a text and the shared texts in all must agree, or the run fails.
// Each text draws 60 key words, Zipf-distributed over the 5,000, as the key
// words of a corpus fall. TEXTWORK_BENCH_ENTRIES sets another number of key
// words. Progress reports are hidden: each one the shell is handed goes
// through the settings store, whose writes are synced to disk, and that is
// the store's cost, not the computation's.
//
// Then the database made from the key-word lists of a user's texts
// (AddToDatabase for each list and MakeRowsOfTheAddedWords; the associates
// are left out, BM_ComputeAssociates times them):
// one list of 200 key words for each text of 1 MB, drawn by Zipf's law from
// the open vocabulary of the user corpus (user_corpus.h), at the engines'
// two sizes (10 and 100 texts; TEXTWORK_BENCH_MB=100 gives 100 and 1,000),
// against awk gathering each word's texts and frequency from the same
// lists written one key word a line. Each word's texts and frequency must
// equal awk's. The lists come in the order a key-word computation leaves
// them (by key-ness, which is no order of the words), and again sorted
// alphabetically, as a list saved after an alphabetical sort is read back,
// which must cost no more. The report prints both ratios, the growth from
// the small size to the large (goal at most 11) and the peak memory.

#include "core/mv_stats_list.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/kwdb.h"
#include "outside/maths_routines.h"
#include "outside/mykpsmall.h"

#include "bench/user_corpus.h"
#include "tests/corpus/kwdb_fixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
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
            // As the database makes its rows: ComputeAssociates gives each
            // its associate list.
            db.Add(CreateEntry<TKWDBEntry>(&db, true, rec));
        }
        state.ResumeTiming();
        db.ComputeAssociates(Texts);
        state.PauseTiming();
        TPairCounts counts;
        for (int32_t i = 0; i < db.Count(); ++i) {
            const TKWDBEntry &row = *db.DBEntry(i);
            counts.pairs += row.AssociateCount();
            for (int32_t a = 0; a < row.AssociateCount(); ++a)
                counts.shared += row.Associate(a).n_text_files;
        }
        counts.pairs /= 2;
        counts.shared /= 2;
        DatabaseCounts() = counts;
        state.counters["rows"] = double(db.Count());
        // What the associates hold, and that against the bound the database
        // states for them (18 bytes an associate, 2 for each text it shares).
        const TKWDBAssociateStore &store = db.AssociateStore();
        const double held = double(store.records.capacity() * sizeof(TKWDBAssociateSlot)
                                   + store.linked.capacity() * sizeof(int32_t));
        state.counters["associates_MB"] = held / 1e6;
        state.counters["bound_MB"] = double(TKWDBAssociateStore::AssociateBytes(counts.pairs, counts.shared)) / 1e6;
        state.counters["peak_MB"] = double(PeakMemoryBytes()) / 1e6;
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

constexpr int UserKeyWordsPerText = 200;
constexpr double UserSpeedGoal = 1;

// The order the words of each key-word list come in.
enum class TListOrder { ByKeyness, Alphabetical };

// The key-word lists of TEXTS texts of a user's, made afresh for each run
// (the database takes the words out of them), and the same lists as lines
// "text word frequency" in a file for awk.
struct TUserKeyWordLists {
    QTemporaryDir dir;
    QString linesPath;
    std::vector<std::unique_ptr<TKeyWordList>> lists;
    bool made = false;
};

std::unique_ptr<TUserKeyWordLists> MakeUserKeyWordLists(int texts, TListOrder order)
{
    auto made = std::make_unique<TUserKeyWordLists>();
    TUserCorpusShape shape;
    QRandomGenerator random(shape.seed);
    const TUserVocabulary vocabulary(shape, random);
    if (!vocabulary.Ready())
        return made;
    made->linesPath = made->dir.filePath(QStringLiteral("lists.txt"));
    QFile lines(made->linesPath);
    if (!lines.open(QIODevice::WriteOnly))
        return made;
    std::string word;
    for (int t = 1; t <= texts; ++t) {
        std::vector<kwdbtest::KW> words;
        std::unordered_set<size_t> taken;
        while (words.size() < size_t(UserKeyWordsPerText)) {
            const size_t rank = vocabulary.Pick(random);
            if (!taken.insert(rank).second)
                continue;
            word.clear();
            vocabulary.Append(rank, word);
            words.push_back({QString::fromStdString(word), int32_t(2 + random.bounded(60)),
                             float(10 + random.bounded(1000))});
        }
        if (order == TListOrder::Alphabetical)
            std::sort(words.begin(), words.end(), [](const auto &a, const auto &b) { return a.word < b.word; });
        else
            std::sort(words.begin(), words.end(), [](const auto &a, const auto &b) { return a.keyness > b.keyness; });
        QByteArray text;
        for (const kwdbtest::KW &k : words)
            text += QByteArray::number(t) + ' ' + k.word.toUtf8() + ' ' + QByteArray::number(k.freq) + '\n';
        lines.write(text);
        made->lists.push_back(kwdbtest::TextList(QStringLiteral("text_%1.txt").arg(t), words));
    }
    made->made = lines.flush();
    return made;
}

// Both orders' runs at both sizes, and the rows of the last run of each:
// "word texts" to the word's frequency over them.
struct TUserAdding {
    TUserGrowth growth;
    std::map<int, std::map<QByteArray, int64_t>> rows;
    std::map<int, QString> linesPath;
};

TUserAdding &UserAdding(TListOrder order)
{
    static TUserAdding byKeyness{TUserGrowth("key-word database adding lists by key-ness", UserSpeedGoal), {}, {}};
    static TUserAdding alphabetical{
        TUserGrowth("key-word database adding lists sorted alphabetically", UserSpeedGoal), {}, {}};
    return order == TListOrder::Alphabetical ? alphabetical : byKeyness;
}

// The lists of each size and order, kept for awk's run after ours.
std::map<std::pair<int, TListOrder>, std::unique_ptr<TUserKeyWordLists>> UserLists;

void AddUserLists(benchmark::State &state, TListOrder order)
{
    const int texts = int(state.range(0));
    std::unique_ptr<TUserKeyWordLists> &lists = UserLists[{texts, order}];
    lists = MakeUserKeyWordLists(texts, order);
    TUserAdding &adding = UserAdding(order);
    TUserSizeRun *run = UserSizeRunOrSkip(state, adding.growth, lists->made);
    if (!run)
        return;
    std::map<QByteArray, int64_t> &rows = adding.rows[texts];
    for (auto _ : state) {
        TMVStatsList stats(&EntryClassOf<TStatsEntry>, 0);
        TKWDBList db(nullptr, &stats);
        bool added = true;
        run->ours = TimedAtPeak([&] {
            added = db.BeganTheDatabase();
            db.fSettings.min_texts_per_word = 1;
            for (const std::unique_ptr<TKeyWordList> &list : lists->lists)
                added = added && db.AddToDatabase(*list);
            db.MakeRowsOfTheAddedWords();
        });
        if (!added) {
            state.SkipWithError("a list was not added");
            return;
        }
        rows.clear();
        for (int32_t i = 0; i < db.Count(); ++i) {
            const TKWDB_entry_rec &rec = db.DBEntry(i)->data;
            rows[db.BaseWord(rec.base_word_entry_number).toUtf8() + ' ' + QByteArray::number(rec.n_files)] =
                rec.overall_freq;
        }
    }
    state.counters["texts"] = texts;
    state.counters["rows"] = double(rows.size());
    state.counters["peak_MB"] = run->ours.peak_mb;
}

// awk gathering each word's texts and frequency: "frequency word texts".
void AwkUserLists(benchmark::State &state, TListOrder order)
{
    const int texts = int(state.range(0));
    const std::unique_ptr<TUserKeyWordLists> &lists = UserLists[{texts, order}];
    TUserAdding &adding = UserAdding(order);
    TUserSizeRun *run = UserSizeRunOrSkip(state, adding.growth, lists && lists->made);
    if (run)
        RunCountingPeer(state, *run,
                        QStringLiteral("LC_ALL=C awk '{ n[$2]++; f[$2] += $3 } END { for (w in n) print f[w], w, n[w] }' "
                                       "'%1'")
                            .arg(lists->linesPath),
                        lists->dir.filePath(QStringLiteral("awk.txt")), adding.rows[texts], "rows",
                        QStringLiteral("the key-word database of %1 texts' lists").arg(texts), "awk");
    UserLists.erase({texts, order});
}

void BM_AddKeyWordListsOnUserTexts(benchmark::State &state) { AddUserLists(state, TListOrder::ByKeyness); }
void BM_awkKeyWordListsOnUserTexts(benchmark::State &state) { AwkUserLists(state, TListOrder::ByKeyness); }
void BM_AddSortedKeyWordListsOnUserTexts(benchmark::State &state) { AddUserLists(state, TListOrder::Alphabetical); }
void BM_awkSortedKeyWordListsOnUserTexts(benchmark::State &state) { AwkUserLists(state, TListOrder::Alphabetical); }

const bool userTextsRegistered =
    RegisterUserTextBenchmarks("BM_AddKeyWordListsOnUserTexts", BM_AddKeyWordListsOnUserTexts,
                               "BM_awkKeyWordListsOnUserTexts", BM_awkKeyWordListsOnUserTexts) &&
    RegisterUserTextBenchmarks("BM_AddSortedKeyWordListsOnUserTexts", BM_AddSortedKeyWordListsOnUserTexts,
                               "BM_awkSortedKeyWordListsOnUserTexts", BM_awkSortedKeyWordListsOnUserTexts);

}  // namespace

BENCHMARK(BM_ComputeAssociates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PythonPairCount)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.private_home = true,
                                     .set_up =
                                         [] {
                                             AYieldProcessProc = &QtYieldProcess;
                                             ProgressReporter->Hide();
                                         },
                                     .report =
                                         [] {
                                             UserAdding(TListOrder::ByKeyness).growth.Report();
                                             UserAdding(TListOrder::Alphabetical).growth.Report();
                                         }});
}
