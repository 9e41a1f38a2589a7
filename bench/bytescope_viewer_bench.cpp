// Bytescope's window over files of 1 MiB, 100 MiB and 1 GiB of text lines
// made in the temporary folder: the time to show a file and draw its first
// rows, to draw its last row, and to find a pattern near its end, with the
// private memory after showing ("display text" on and off); against xxd
// reading the same 4096 bytes and grep finding the same pattern, an ASCII
// one and a Cyrillic one in UTF-8. Both searches must find the same offset;
// the ratio of their speeds is printed at the end, with its goal.
// BYTESCOPE_BENCH_MAX_MB leaves out the larger files.
#include "programs/bytescope/bytescopeU.h"

#include "bench_support.h"

#include "programs/bytescope/bytescope_views.h"
#include "core/tool_starter.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "shell/form_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

const QByteArray kPattern = "Zebra-crossing-near-the-end";
// "Зебра у конца" in UTF-8, 2000 bytes before the end.
const QByteArray kCyrillicPattern = "\xD0\x97\xD0\xB5\xD0\xB1\xD1\x80\xD0\xB0 \xD1\x83 "
                                    "\xD0\xBA\xD0\xBE\xD0\xBD\xD1\x86\xD0\xB0";

// What a search and its peer found and took, by file and pattern.
struct TSearchFigures {
    int64_t oursFound = -2, peerFound = -3;
    double oursSeconds = 0, peerSeconds = 0;
};
std::map<std::string, TSearchFigures> searchFigures;

struct TBenchFile {
    QString name;
    int64_t size = 0;
};

QTemporaryDir *scratch = nullptr;

// Lines of about 60 bytes, with the pattern once, 1000 bytes before the end.
TBenchFile MakeFile(int64_t mebibytes)
{
    TBenchFile file;
    file.name = scratch->filePath(QStringLiteral("text%1.txt").arg(mebibytes));
    file.size = mebibytes << 20;
    QFile out(file.name);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    QByteArray block;
    for (int line = 0; block.size() < (1 << 20); ++line)
        block += "line " + QByteArray::number(line) + " of the text, with some words to show.\n";
    block.truncate(1 << 20);
    for (int64_t written = 0; written < file.size; written += block.size()) {
        QByteArray piece = block;
        if (written + block.size() >= file.size) {
            piece.replace(piece.size() - 1000, kPattern.size(), kPattern);
            piece.replace(piece.size() - 2000, kCyrillicPattern.size(), kCyrillicPattern);
        }
        out.write(piece);
    }
    return file;
}

// Private memory of the process in MiB (anonymous and private file pages).
double PrivateMiB()
{
    QFile smaps(QStringLiteral("/proc/self/smaps_rollup"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    double kib = 0;
    for (const QByteArray &line : smaps.readAll().split('\n'))
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            kib += line.simplified().split(' ').value(1).toDouble();
    return kib / 1024;
}

void BM_Show(benchmark::State &state, TBenchFile file, bool displayText)
{
    TRecordingNotifier notes(nbNo);
    TScopedNotifier scoped(notes);
    TFormBytescope form;
    form.resize(1000, 700);
    form.show();
    form.AdvOfficeCheckBoxShowTextToo->setChecked(displayText);
    form.AdvFileNameEdit1->SetText(file.name);
    const double before = PrivateMiB();
    double firstMs = 0, lastMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        form.ButtonShowClick();
        form.ListBoxLeft->viewport()->grab();
        benchmark::DoNotOptimize(form.RowHexText(0));
        firstMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        const int64_t last = file.size / form.hex_columns;
        form.ListBoxLeft->SetTopIndex(last);
        form.ListBoxLeft->viewport()->grab();
        benchmark::DoNotOptimize(form.RowHexText(last));
        lastMs = timer.nsecsElapsed() / 1e6;
    }
    state.counters["first_rows_ms"] = firstMs;
    state.counters["last_row_ms"] = lastMs;
    state.counters["private_MiB"] = PrivateMiB();
    state.counters["private_growth_MiB"] = PrivateMiB() - before;
    state.SetBytesProcessed(state.iterations() * file.size);
}

void BM_XxdPeer(benchmark::State &state, TBenchFile file)
{
    const QString xxd = QStandardPaths::findExecutable(QStringLiteral("xxd"));
    if (xxd.isEmpty()) {
        state.SkipWithError("xxd is not installed");
        return;
    }
    for (auto _ : state) {
        for (int64_t offset : {int64_t(0), file.size - 4096}) {
            QProcess process;
            process.start(xxd, {QStringLiteral("-s"), QString::number(offset), QStringLiteral("-l"),
                                QStringLiteral("4096"), file.name});
            process.waitForFinished(-1);
            benchmark::DoNotOptimize(process.readAllStandardOutput());
        }
    }
}

void BM_Search(benchmark::State &state, TBenchFile file, QByteArray pattern, std::string key)
{
    TRecordingNotifier notes(nbNo);
    TScopedNotifier scoped(notes);
    TFormBytescope form;
    form.AdvOfficeCheckBoxShowTextToo->setChecked(false);
    form.AdvFileNameEdit1->SetText(file.name);
    form.ButtonShowClick();
    form.ElEdit1->setText(QString::fromUtf8(pattern));
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        form.last_search.clear();
        form.ElPopupButtonSearchClick();
    }
    TSearchFigures &figures = searchFigures[key];
    figures.oursSeconds = timer.nsecsElapsed() / 1e9 / double(state.iterations());
    // The next search starts one byte after the match.
    figures.oursFound = form.last_found_pos - 1;
    if (!notes.notices.isEmpty())
        state.SkipWithError("the pattern was not found");
    state.SetBytesProcessed(state.iterations() * file.size);
}

void BM_GrepPeer(benchmark::State &state, TBenchFile file, QByteArray pattern, std::string key)
{
    const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        QProcess process;
        // The pattern as bytes, whatever the locale: grep -F compares bytes
        // under LC_ALL=C.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process.setProcessEnvironment(environment);
        process.start(grep, {QStringLiteral("-obUaF"), QString::fromUtf8(pattern), file.name});
        process.waitForFinished(-1);
        output = process.readAllStandardOutput();
    }
    TSearchFigures &figures = searchFigures[key];
    figures.peerSeconds = timer.nsecsElapsed() / 1e9 / double(state.iterations());
    figures.peerFound = output.left(output.indexOf(':')).toLongLong();
    state.SetBytesProcessed(state.iterations() * file.size);
}

}  // namespace

int main(int argc, char **argv)
{
    // The window keeps its settings under a private home, not the user's.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StartToolFilenameSource = [&](int) { return home.filePath(QStringLiteral("no-shell")); };
    QTemporaryDir dir;
    scratch = &dir;
    const int maxMb = qEnvironmentVariableIsSet("BYTESCOPE_BENCH_MAX_MB") ? qEnvironmentVariableIntValue("BYTESCOPE_BENCH_MAX_MB")
                                                                         : 1024;
    for (int64_t mb : {int64_t(1), int64_t(100), int64_t(1024)}) {
        if (mb > maxMb)
            continue;
        const TBenchFile file = MakeFile(mb);
        if (file.name.isEmpty())
            continue;
        const std::string size = std::to_string(mb) + "MiB";
        benchmark::RegisterBenchmark(("BM_Show/" + size + "/text_on").c_str(), BM_Show, file, true)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
        benchmark::RegisterBenchmark(("BM_Show/" + size + "/text_off").c_str(), BM_Show, file, false)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
        benchmark::RegisterBenchmark(("BM_XxdPeer/" + size).c_str(), BM_XxdPeer, file)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
        for (const auto &[name, pattern] : {std::pair<std::string, QByteArray>{"ascii", kPattern},
                                            std::pair<std::string, QByteArray>{"cyrillic", kCyrillicPattern}}) {
            const std::string key = size + "/" + name;
            benchmark::RegisterBenchmark(("BM_Search/" + key).c_str(), BM_Search, file, pattern, key)
                ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
            benchmark::RegisterBenchmark(("BM_GrepPeer/" + key).c_str(), BM_GrepPeer, file, pattern, key)
                ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto &[key, figures] : searchFigures) {
        if (figures.oursSeconds <= 0 || figures.peerSeconds <= 0)
            continue;
        if (figures.oursFound != figures.peerFound)
            std::fprintf(stderr, "search %s: ours found %lld, grep %lld: they differ\n", key.c_str(),
                         static_cast<long long>(figures.oursFound), static_cast<long long>(figures.peerFound));
        ReportSpeedRatio(("search " + key + " against grep -F").c_str(), figures.oursSeconds, figures.peerSeconds, 1);
    }
    return 0;
}
