// Glyphcensus's window as a user runs it: Analyse on the "Characters" page
// over a folder of texts the size of a long book (about 4.5 MB: prose from
// the system word list with words of other scripts among it, in UTF-8
// without a mark and in UTF-16), against a Python script that reads and
// decodes the same files and counts their characters with
// collections.Counter. Both must give the same count for every character;
// the ratio of their speeds is printed with its goal.
// GLYPHCENSUS_WINDOW_BENCH_MB sets another size.
#include "programs/glyphcensus/glyphcensus.h"

#include "bench_support.h"
#include "glyphcensus_bench_texts.h"

#include "outside/notifier.h"
#include "shell/form_controls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

qint64 CorpusBytes()
{
    const qint64 mb = qEnvironmentVariableIntValue("GLYPHCENSUS_WINDOW_BENCH_MB");
    return mb > 0 ? mb << 20 : qint64(4500) * 1024;
}

// Words of other scripts that every 40th word of the prose becomes.
const char16_t *const kForeignWords[] = {u"naïve", u"café", u"текст", u"λόγος", u"日本語", u"Straße", u"ĳzer", u"עברית"};

struct TBook {
    QTemporaryDir dir;
    qint64 bytes = 0;
    TBook()
    {
        QStringList words = WordsOf(SystemWordList());
        if (words.isEmpty())
            return;
        for (qsizetype i = 0; i < words.size(); i += 40)
            words[i] = QString::fromUtf16(kForeignWords[(i / 40) % std::size(kForeignWords)]);
        // Two thirds of the bytes in UTF-8 (mostly one byte a character), one
        // third in UTF-16 (two).
        const QString prose = Prose(words, CorpusBytes() * 3 / 4);
        const QString first = prose.left(prose.size() * 2 / 3), second = prose.mid(prose.size() * 2 / 3);
        add("book_utf8.txt", first.toUtf8());
        QByteArray utf16("\xFF\xFE", 2);
        utf16.append(reinterpret_cast<const char *>(second.utf16()), second.size() * 2);
        add("book_utf16.txt", utf16);
    }
    void add(const char *name, const QByteArray &data)
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        if (f.open(QIODevice::WriteOnly))
            f.write(data);
        bytes += data.size();
    }
};

TBook &Book()
{
    static TBook book;
    return book;
}

struct TFigures {
    double oursSeconds = 0, peerSeconds = 0;
    QMap<int, qint64> ours, peer;
} figures;

void BM_GlyphcensusWindow(benchmark::State &state)
{
    TRecordingNotifier notes;
    TScopedNotifier scoped(notes);
    TFormGlyphcensus form;
    form.show();
    form.ElFolderNameEdit1->SetText(Book().dir.path());
    form.PageControl1->setCurrentWidget(form.TabSheetCharacters);
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        form.ButtonAnalyse->click();
    figures.oursSeconds = timer.nsecsElapsed() / 1e9 / double(state.iterations());
    figures.ours.clear();
    for (int i = 0; i < form.CharDataList.Count(); ++i)
        if (form.CharDataList[i]->data.freq > 0)
            figures.ours[form.CharDataList[i]->data.code_number] = form.CharDataList[i]->data.freq;
    state.counters["texts"] = form.work.files_processed;
    state.SetBytesProcessed(state.iterations() * Book().bytes);
}

void BM_PythonCounterPeer(benchmark::State &state)
{
    const QString script = QStringLiteral(
        "import sys, os, collections, json\n"
        "counts = collections.Counter()\n"
        "for n in sorted(os.listdir(sys.argv[1])):\n"
        "    b = open(os.path.join(sys.argv[1], n), 'rb').read()\n"
        "    counts.update(b.decode('utf-16') if b[:2] == b'\\xff\\xfe' else b.decode('utf-8-sig'))\n"
        "print(json.dumps({ord(c): n for c, n in counts.items()}))\n");
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, Book().dir.path()});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("python3 failed");
            return;
        }
        output = p.readAllStandardOutput();
    }
    figures.peerSeconds = timer.nsecsElapsed() / 1e9 / double(state.iterations());
    figures.peer.clear();
    const QJsonObject counts = QJsonDocument::fromJson(output).object();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        figures.peer[it.key().toInt()] = it.value().toInteger();
    state.SetBytesProcessed(state.iterations() * Book().bytes);
}

BENCHMARK(BM_GlyphcensusWindow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PythonCounterPeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void ReportWindowFigures()
{
    if (figures.oursSeconds > 0 && figures.peerSeconds > 0) {
        if (figures.ours != figures.peer) {
            int differing = 0;
            for (auto it = figures.peer.begin(); it != figures.peer.end(); ++it)
                differing += figures.ours.value(it.key()) != it.value();
            std::fprintf(stderr, "the window's counts differ from Counter's for %d characters (%lld against %lld)\n",
                         differing + int(figures.ours.size() > figures.peer.size()),
                         static_cast<long long>(figures.ours.size()), static_cast<long long>(figures.peer.size()));
        } else {
            std::fprintf(stderr, "the window's counts equal Counter's for all %lld characters\n",
                         static_cast<long long>(figures.peer.size()));
        }
        ReportSpeedRatio("Glyphcensus window, characters, against collections.Counter", figures.oursSeconds,
                         figures.peerSeconds, 3);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // The window keeps its settings under a private home, not the user's.
    return RunBenchMain(argc, argv, {.application = TBenchApplication::Widgets, .private_home = true,
                                     .report = &ReportWindowFigures});
}
