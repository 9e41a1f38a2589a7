// The plain-text export of a concordance: 200,000 lines (TEXTWORK_BENCH_ENTRIES
// sets another number) of ten words each wrapped in tag-file tags
// ("<w>word</w>"), the tags hidden, every line whole (120 characters per
// plain-text line), written by SaveWholeListAsText, against
//   sed 's/<[^>]*>//g' LINES | iconv -f UTF-8 -t UTF-16LE > OUT
// on the same lines as UTF-8 text in the same run.

#include "bench/bench_support.h"
#include "corpus/concordance_document.h"
#include "outside/my_types.h"
#include "outside/tokvault.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cstdlib>
#include <memory>

namespace {

constexpr int WordsPerLine = 10;
constexpr int SearchWordIndex = 5;
constexpr int16_t OnTag = 1;
constexpr int16_t OffTag = 2;

// Read afresh on each call, so the builder keeps the result in a local that both reserves the list
// and bounds the loop.
int benchLines() { return int(BenchNumber("TEXTWORK_BENCH_ENTRIES", 200000)); }

// Everything both benchmarks share, alive until exit. The document sits behind a pointer, so its
// address, and that of the list its entries were created with, stays the same when the struct is
// moved. The temporary folder holds the input and both outputs.
struct TBenchConcordance {
    QTemporaryDir dir;
    std::unique_ptr<T_WholeConcordHolder> doc;
    QString linesFile;
    qint64 textBytes = 0;
};

// Built once, on the first call, by whichever benchmark runs first.
TBenchConcordance &concordance()
{
    static TBenchConcordance c = [] {
        TBenchConcordance b;
        static const std::array<const char *, 12> words{"the", "cat", "sat", "upon", "a", "mat",
                                                        "while", "dogs", "barked", "loudly", "at", "night"};
        TConcSettingsRec32 settings;
        settings.display_set = DisplayHideTagFileTags;
        settings.CharactersForTextOnly = 120;
        // Must come before the document is constructed, because a concordance takes its settings
        // when it is made.
        SetConcSaveRec(settings);
        b.doc = std::make_unique<T_WholeConcordHolder>();
        TConcordanceList &list = b.doc->ConcordanceList();
        list.SetUnicode(true);
        QByteArray raw;
        const int lines = benchLines();
        list.SetCapacity(lines);
        for (int i = 0; i < lines; ++i) {
            QString text;
            TConcordEntryRec d;
            // Fresh lists for every line; entries sharing one pointer would pile their tags into
            // the same list.
            d.tag_positions_in_line = std::make_shared<TTagPositionsList>();
            d.other_context_words = std::make_shared<TSortInfoRecList>();
            for (int w = 0; w < WordsPerLine; ++w) {
                const QString word = QString::fromLatin1(words[size_t((i * 7 + w * 3) % int(words.size()))]);
                TTagPositionRec on;
                // Taken before the tag is appended, so it is the tag's own offset in the raw text,
                // tags included. The longest raw line is 127 characters, well within int16_t;
                // without its 70 tag characters it is 57, which fits the 120 allowed.
                on.tag_position = int16_t(text.size());
                on.used_length = 3;
                on.tag_number = OnTag;
                d.tag_positions_in_line->Add(on);
                text += QStringLiteral("<w>");
                if (w == SearchWordIndex) {
                    d.midpoint = int16_t(text.size());
                    d.hit_characters = int32_t(word.size());
                }
                text += word;
                TTagPositionRec off;
                off.tag_position = int16_t(text.size());
                off.used_length = 4;
                off.tag_number = OffTag;
                d.tag_positions_in_line->Add(off);
                text += QStringLiteral("</w> ");
            }
            d.fixed_sort_positions[size_t(SearchWordSpan - FirstFixedSpan)].word_length = int16_t(d.hit_characters);
            d.conc_line = TStoredWord::Wide(text);
            d.tag_context = TStoredWord::Wide(QString());
            list.Add(CreateEntry<TConcordanceEntry>(&list, true, d));
            raw += text.toUtf8();
            raw += '\n';
        }
        b.linesFile = b.dir.filePath(QStringLiteral("lines.txt"));
        QFile out(b.linesFile);
        if (out.open(QIODevice::WriteOnly))
            out.write(raw);
        // Size of the tagged input with its newlines, used as the byte count for both sides so
        // that their throughputs compare directly.
        b.textBytes = raw.size();
        return b;
    }();
    return c;
}

void BM_SaveWholeListAsText(benchmark::State &state)
{
    // Fetched before the loop, which keeps building the concordance out of the timing.
    TBenchConcordance &c = concordance();
    const QString target = c.dir.filePath(QStringLiteral("export.txt"));
    for (auto _ : state) {
        if (!c.doc->SaveWholeListAsText(target)) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    state.counters["lines"] = c.doc->ConcordanceList().Count();
    state.counters["file_bytes"] = double(QFileInfo(target).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * c.textBytes);
}

void BM_SaveWholeListAsText_sed_iconv(benchmark::State &state)
{
    TBenchConcordance &c = concordance();
    const QString target = c.dir.filePath(QStringLiteral("sed.txt"));
    for (auto _ : state) {
        const TPeerRun run = RunShellPeer(
            QStringLiteral("sed 's/<[^>]*>//g' '%1' | iconv -f UTF-8 -t UTF-16LE > '%2'").arg(c.linesFile, target));
        if (!run.ok) {
            state.SkipWithError("sed or iconv failed");
            return;
        }
    }
    state.counters["file_bytes"] = double(QFileInfo(target).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * c.textBytes);
}

}  // namespace

BENCHMARK(BM_SaveWholeListAsText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Wall-clock time is needed here, since sed and iconv run in child processes whose CPU time is not
// counted as this process's own.
BENCHMARK(BM_SaveWholeListAsText_sed_iconv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    // The settings store and everything under the user's folders stay in a
    // private temporary folder.
    return RunBenchMain(argc, argv, {.private_home = true, .set_up = [] { SetCurrentTool(WordlistTool); }});
}
