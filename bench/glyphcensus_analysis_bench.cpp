// The analysis core of Glyphcensus (reading, decoding, character counts with
// letter positions, 3-grams) over about 200 MB of texts in UTF-8, UTF-16 and
// Windows-1252 built from the system word list (wamerican), plus the sorted
// list itself, against a Python peer that reads and decodes the same files
// and counts code units and in-word 3-grams with collections.Counter.
#include "programs/glyphcensus/glyphcensus_analysis.h"
#include "bench/bench_support.h"

#include "glyphcensus_bench_texts.h"

#include "outside/code_pages.h"
#include "outside/mykpsmall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The corpus size in MB; GLYPHCENSUS_BENCH_MB sets another.
qint64 CorpusBytes()
{
    const qint64 mb = qEnvironmentVariableIntValue("GLYPHCENSUS_BENCH_MB");
    return (mb > 0 ? mb : 200) << 20;
}

// The files are written once and read again by every run, as the program
// reads them.
struct Corpus {
    QTemporaryDir dir;
    QStringList files;
    qint64 bytes = 0;
    Corpus()
    {
        const QByteArray list = SystemWordList();
        if (list.isEmpty())
            return;
        const QStringList words = WordsOf(list);
        // UTF-8, UTF-16 and Windows-1252 take 1, 2 and 1 bytes a character.
        const qsizetype units = std::max<qint64>((CorpusBytes() - list.size()) / 4, 1000);
        {
            const QString prose = Prose(words, units);
            add("prose_utf8.txt", QByteArray("\xEF\xBB\xBF") + prose.toUtf8());
            QByteArray utf16("\xFF\xFE", 2);
            utf16.append(reinterpret_cast<const char *>(prose.utf16()), prose.size() * 2);
            add("prose_utf16.txt", utf16);
            add("prose_1252.txt", WideCharToMultiByte(1252, 0, prose));
        }
        add("sorted_words.txt", list);  // a sorted word list
    }
    void add(const char *name, const QByteArray &data)
    {
        const QString path = dir.path() + u'/' + QString::fromLatin1(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(data);
        files.append(path);
        bytes += data.size();
    }
};

Corpus &TheCorpus()
{
    static Corpus corpus;
    return corpus;
}

void BM_GlyphcensusCharacters(benchmark::State &state, TMyAnalysis analysis)
{
    AYieldProcessProc = nullptr;
    Corpus &c = TheCorpus();
    for (auto _ : state) {
        TGlyphAnalysis a;
        a.li.LCID = 0x0409;
        a.analysis = analysis;
        a.StartRun();
        for (const QString &name : c.files) {
            QFile file(name);
            if (file.open(QIODevice::ReadOnly))
                a.AnalyseBytes(file.readAll());
        }
        TCharGramList grams;
        if (analysis == chargrams)
            a.BuildCharGramRows(grams);
        benchmark::DoNotOptimize(a.Count('e'));
    }
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

// The peer: one Python run decoding each file and counting with Counter.
void BM_PythonCounterPeer(benchmark::State &state)
{
    Corpus &c = TheCorpus();
    const QStringList &names = c.files;
    const QString script = QStringLiteral(
        "import sys, collections\n"
        "units = collections.Counter(); grams = collections.Counter()\n"
        "for n in sys.argv[1:]:\n"
        "    b = open(n, 'rb').read()\n"
        "    t = b.decode('utf-16') if b[:2] == b'\\xff\\xfe' else (b.decode('utf-8-sig') if b[:3] == b'\\xef\\xbb\\xbf' or n.endswith('words.txt') else b.decode('cp1252'))\n"
        "    units.update(t)\n"
        "    for w in t.split():\n"
        "        grams.update(w[i:i+3] for i in range(len(w) - 2))\n"
        "print(len(units), len(grams))\n");
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + names);
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("python3 failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

BENCHMARK_CAPTURE(BM_GlyphcensusCharacters, characters, characters)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_GlyphcensusCharacters, chargrams3, chargrams)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PythonCounterPeer)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char **argv) { return RunBenchMain(argc, argv); }
