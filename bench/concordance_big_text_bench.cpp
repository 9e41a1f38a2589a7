// A concordance of a frequent word over one text of 499 MB (bench/
// user_corpus.h: an open Zipf vocabulary, the word planted at rank 20, about
// one running word in 300), every hit wanted, with the follow-up
// computations a user's run makes (collocates, clusters, patterns, the plot
// and the timeline; the settings' defaults otherwise: lines of 1,000
// characters, horizons 5 and 5). It prints the CPU seconds, the peak memory
// of the run and what each list holds, so that a run over a text this size
// shows that it ends and what it takes. The lines must be the times the word
// was planted, or the run fails.
//
// TEXTWORK_BENCH_BIG_MB sets the text's size in MB (499).

#include "corpus/make_concordance.h"

#include "bench/bench_support.h"
#include "bench/user_corpus.h"
#include "core/chosenfilesbaseU_new.h"
#include "core/mvelin_minimal_progress.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

int BigTextMegabytes()
{
    const char *env = std::getenv("TEXTWORK_BENCH_BIG_MB");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 499;
}

const QString FrequentWord = QStringLiteral("warranty");

void BM_FrequentWordOverOneBigText(benchmark::State &state)
{
    TUserCorpusShape shape;
    shape.bytes = int64_t(BigTextMegabytes()) * 1'000'000;
    shape.file_bytes = shape.bytes;
    shape.planted = FrequentWord;
    shape.planted_rank = 20;
    const TUserCorpusHolder corpus(shape);
    if (!corpus.made.ok || corpus.made.files != 1) {
        state.SkipWithError("the text could not be made (is wamerican installed?)");
        return;
    }
    ProgressReporter->Hide();
    SetFastMinimalProcessing(false, int32_t(current_tool_var));
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    settings.entries_wanted_per_sw = 100000000;
    SetConcSaveRec(settings);
    for (auto _ : state) {
        ResetPeakMemory();
        auto doc = std::make_unique<T_WholeConcordHolder>();
        TMVFileDetails texts(false, nullptr, int(current_tool_var));
        texts.AddedFolderContents(corpus.folder, QStringLiteral("*.*"), false, false);
        const textsett_rec32 &ts = doc->TextSettings;
        TSearchWordItems words(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        words.AddASearchWord(FrequentWord);
        int32_t converted = 0;
        const double from = ProcessCpuSeconds();
        const bool made = MakeConcordance(*doc, nullptr, nullptr, texts, words, nullptr, nullptr, nullptr, 0, converted,
                                          10, 0, false);
        const double cpu = ProcessCpuSeconds() - from;
        if (!made) {
            state.SkipWithError("the concordance was not made");
            return;
        }
        const int64_t peak = PeakMemoryBytes();
        const int32_t lines = doc->ConcordanceList().Count();
        state.counters["MB"] = corpus.Megabytes();
        state.counters["lines"] = lines;
        state.counters["collocates"] = doc->CollocateList().Count();
        state.counters["clusters"] = doc->ClusterList().Count();
        state.counters["cpu_s"] = cpu;
        state.counters["peak_MB"] = double(peak) / 1e6;
        std::fprintf(stderr,
                     "frequent word over one %.0f MB text with collocates and clusters: %.1f s CPU, peak memory %.0f "
                     "MB, %d lines, %d collocates, %d clusters\n",
                     corpus.Megabytes(), cpu, double(peak) / 1e6, lines, doc->CollocateList().Count(),
                     doc->ClusterList().Count());
        if (lines != corpus.made.planted_hits)
            ReportDisagreement(state, QStringLiteral("%1 lines where the word was planted %2 times")
                                          .arg(lines)
                                          .arg(corpus.made.planted_hits));
    }
}

BENCHMARK(BM_FrequentWordOverOneBigText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    TPrivateBenchHome home;
    QCoreApplication app(argc, argv);
    return RunRegisteredBenchmarks(argc, argv);
}
