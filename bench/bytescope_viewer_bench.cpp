// Bytescope's window over files of 1 MiB, 100 MiB and 1 GiB of text lines
// made in the temporary folder: the time to show a file and draw its first
// rows, to draw its last row, and to find a pattern near its end, with the
// private memory after showing ("display text" on and off); against xxd
// reading the same 4096 bytes and grep finding the same pattern.
// BYTESCOPE_BENCH_MAX_MB leaves out the larger files.
#include "programs/bytescope/bytescopeU.h"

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

namespace {

const QByteArray kPattern = "Zebra-crossing-near-the-end";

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
        if (written + block.size() >= file.size)
            piece.replace(piece.size() - 1000, kPattern.size(), kPattern);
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

void BM_Search(benchmark::State &state, TBenchFile file)
{
    TRecordingNotifier notes(nbNo);
    TScopedNotifier scoped(notes);
    TFormBytescope form;
    form.AdvOfficeCheckBoxShowTextToo->setChecked(false);
    form.AdvFileNameEdit1->SetText(file.name);
    form.ButtonShowClick();
    form.ElEdit1->setText(QString::fromLatin1(kPattern));
    for (auto _ : state) {
        form.last_search.clear();
        form.ElPopupButtonSearchClick();
    }
    if (form.last_found_pos != file.size - 1000 + 1)
        state.SkipWithError("the pattern was not found where it lies");
    state.SetBytesProcessed(state.iterations() * file.size);
}

void BM_GrepPeer(benchmark::State &state, TBenchFile file)
{
    const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
    for (auto _ : state) {
        QProcess process;
        process.start(grep, {QStringLiteral("-obUaF"), QString::fromLatin1(kPattern), file.name});
        process.waitForFinished(-1);
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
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
        benchmark::RegisterBenchmark(("BM_Search/" + size).c_str(), BM_Search, file)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
        benchmark::RegisterBenchmark(("BM_GrepPeer/" + size).c_str(), BM_GrepPeer, file)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
