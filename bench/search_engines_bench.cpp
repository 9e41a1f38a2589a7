// The search engine over one 100 MB UTF-16 text with its character kinds (as
// the text reader hands it over), against grep on the same text as UTF-8 in
// the same run:
//   plain word   "*tion*"        vs  grep -o -i 'tion'
//   whole word   "the"           vs  grep -o -i -w 'the'
//   wildcard     "th*"           vs  grep -o -i -w 'th[[:alnum:]]*'
//   phrase       "of the"        vs  grep -o -i -w 'of the'
// Each reports its hits as a counter; for the plain and whole words the two
// counts must agree (the text holds no underscores, no overlapping matches
// and no word split by a line end). The whole word is also searched by an
// engine that works out the text's kinds itself, as the replacement step's
// does: a stretch at a time, whose kinds it holds ("kinds MB" held at most).
// TEXTWORK_BENCH_MB sets another size.

#include "core/search_engines.h"
#include "bench/bench_support.h"
#include "outside/character_kinds.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct TBenchText {
    QTemporaryDir dir;
    QString utf16;
    std::vector<uint16_t> kinds;
    QString utf8Path;
};

qsizetype benchBytes() { return BenchBytes(100); }

TBenchText &text()
{
    static TBenchText t = [] {
        TBenchText made;
        const QString paragraph = QStringLiteral(
            "The nation of the north held its election in the autumn; the results, they say, were a revelation.\r\n"
            "Three thousand stations reported by the end of the evening, and the other thirty followed at dawn.\r\n"
            "Theirs was a theory of motion: thoughts of the people, then the action of the state, in 1998 and 2004!\r\n");
        const qsizetype characters = benchBytes() / 2;
        made.utf16.reserve(characters + paragraph.size());
        while (made.utf16.size() + paragraph.size() <= characters)
            made.utf16 += paragraph;
        made.kinds.assign(size_t(made.utf16.size()) + 2, 0);
        GetStringTypeExNT2000(true, 1033, CT_CTYPE1, made.utf16.utf16(), int32_t(made.utf16.size()),
                              made.kinds.data());
        made.utf8Path = made.dir.filePath(QStringLiteral("text.utf8"));
        QFile f(made.utf8Path);
        if (f.open(QIODevice::WriteOnly))
            f.write(made.utf16.toUtf8());
        return made;
    }();
    return t;
}

void runEngine(benchmark::State &state, const QString &typed)
{
    TBenchText &t = text();
    new_search_word_format_rec word;
    ParseSearchWordFully(ignore_tag_type(), typed, word);
    int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        TSearchAndDoEngine engine(true, true, 1033, t.kinds.data());
        engine.PrepareForConcordancing(
            QStringLiteral("bench"), t.utf16.utf16(), t.kinds.data(), t.kinds.data() + t.utf16.size() + 1,
            int32_t(t.utf16.size() * 2), int32_t(t.utf16.size()), 0, false,
            [&hits](TSearchAndDoEngine *, TSearchFound_Rec &) {
                ++hits;
                return true;
            },
            nullptr);
        engine.SearchAndDo(&word);
    }
    state.counters["hits"] = double(hits);
    state.SetBytesProcessed(int64_t(state.iterations()) * t.utf16.size() * 2);
}

void runEngineOwnKinds(benchmark::State &state, const QString &typed)
{
    TBenchText &t = text();
    new_search_word_format_rec word;
    ParseSearchWordFully(ignore_tag_type(), typed, word);
    int64_t hits = 0;
    int64_t kindsHeld = 0;
    for (auto _ : state) {
        hits = 0;
        TSearchAndDoEngine engine(true, true, 1033);
        engine.PrepareFirst(
            t.utf16.utf16(), int32_t(t.utf16.size() * 2), 0,
            [&](TSearchAndDoEngine *e, TSearchFound_Rec &) {
                ++hits;
                kindsHeld = std::max<int64_t>(kindsHeld, e->BufferDetailsEnd() - e->BufferDetailsStart() + 1);
                return true;
            },
            nullptr);
        engine.SearchAndDo(&word);
    }
    state.counters["hits"] = double(hits);
    state.counters["kinds MB"] = double(kindsHeld) * 2 / (1024.0 * 1024.0);
    state.SetBytesProcessed(int64_t(state.iterations()) * t.utf16.size() * 2);
}

void runGrep(benchmark::State &state, const QString &options, const QString &pattern)
{
    TBenchText &t = text();
    const QByteArray command =
        QStringLiteral("grep -o %1 '%2' '%3' | wc -l").arg(options, pattern, t.utf8Path).toLocal8Bit();
    long hits = -1;
    for (auto _ : state) {
        FILE *pipe = popen(command.constData(), "r");
        if (!pipe || std::fscanf(pipe, "%ld", &hits) != 1)
            state.SkipWithError("grep failed");
        if (pipe)
            pclose(pipe);
    }
    state.counters["hits"] = double(hits);
    // Measured per byte of the UTF-16 text, like the engine.
    state.SetBytesProcessed(int64_t(state.iterations()) * t.utf16.size() * 2);
}

void BM_PlainWord(benchmark::State &state) { runEngine(state, QStringLiteral("*tion*")); }
void BM_PlainWord_grep(benchmark::State &state) { runGrep(state, QStringLiteral("-i"), QStringLiteral("tion")); }
void BM_WholeWord(benchmark::State &state) { runEngine(state, QStringLiteral("the")); }
void BM_WholeWord_grep(benchmark::State &state) { runGrep(state, QStringLiteral("-i -w"), QStringLiteral("the")); }
void BM_WholeWord_OwnKinds(benchmark::State &state) { runEngineOwnKinds(state, QStringLiteral("the")); }
void BM_WildcardWord(benchmark::State &state) { runEngine(state, QStringLiteral("th*")); }
void BM_WildcardWord_grep(benchmark::State &state)
{
    runGrep(state, QStringLiteral("-i -w"), QStringLiteral("th[[:alnum:]]*"));
}
void BM_Phrase(benchmark::State &state) { runEngine(state, QStringLiteral("of the")); }
void BM_Phrase_grep(benchmark::State &state) { runGrep(state, QStringLiteral("-i -w"), QStringLiteral("of the")); }

}  // namespace

BENCHMARK(BM_PlainWord)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainWord_grep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WholeWord)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WholeWord_grep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WholeWord_OwnKinds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WildcardWord)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WildcardWord_grep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Phrase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Phrase_grep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::None}); }
