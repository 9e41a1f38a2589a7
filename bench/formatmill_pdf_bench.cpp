// PDF import of a folder of generated PDF files (40 files of 30 text pages
// each) through ConvertPDFToText, against pdftotext on the same files in the
// same run when pdftotext is on the PATH; each prints MB/s of PDF read.

#include "programs/formatmill/convertpdftotextu.h"
#include "bench/bench_support.h"
#include "tests/programs/formatmill/pdf_fixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Writes a set of PDFs into a temporary folder once, then times two readers over them. Both
// benchmarks take the same static Folder, so they read identical bytes and divide by the same
// total. It is built before the timing loop of whichever benchmark asks first, which keeps
// generation out of the figures.
constexpr int kFiles = 40;
constexpr int kPages = 30;

QByteArray generatedPDF(int seed)
{
    QList<QByteArray> contents;
    for (int i = 0; i < kPages; ++i) {
        // The first baseline is at 800 and each T* drops 12, so the 60th line sits at 800 - 59 *
        // 12 = 92, still on the 842-high page.
        QByteArray content = "BT /F1 10 Tf 40 800 Td 12 TL ";
        for (int line = 0; line < 60; ++line)
            content += "(line " + QByteArray::number(line) + " of page " + QByteArray::number(i + 1) + " in file " +
                       QByteArray::number(seed) + " with some ordinary words of running text) Tj T* ";
        content += "ET";
        contents << content;
    }
    return PDFOfPages(contents, 595, 842);
}

struct Folder {
    QTemporaryDir dir;
    QStringList files;
    qint64 bytes = 0;
    Folder()
    {
        for (int i = 0; i < kFiles; ++i) {
            const QString name = dir.path() + QStringLiteral("/f%1.pdf").arg(i);
            QFile f(name);
            const QByteArray pdf = generatedPDF(i);
            // A file is listed and counted only when write accepts all its bytes, which keeps
            // bytes in step with files.
            if (f.open(QIODevice::WriteOnly) && f.write(pdf) == pdf.size()) {
                files << name;
                bytes += pdf.size();
            }
        }
    }
};

Folder &folder()
{
    static Folder f;
    return f;
}

void BM_ConvertPDFToText(benchmark::State &state)
{
    Folder &f = folder();
    for (auto _ : state)
        for (const QString &name : f.files) {
            const QStringList lines = ConvertPDFToText(name);
            // For 30 pages this expects 92 entries, although each page draws 60 lines.
            if (lines.size() != 3 * kPages + 2)
                state.SkipWithError("unexpected page structure");
            benchmark::DoNotOptimize(lines);
        }
    state.counters["MB/s"] =
        benchmark::Counter(double(f.bytes) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Pdftotext(benchmark::State &state)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        state.SkipWithError("pdftotext is not installed");
        return;
    }
    Folder &f = folder();
    for (auto _ : state)
        for (const QString &name : f.files) {
            QProcess p;
            // The "-" sends the text to standard output, and each file pays for its own process
            // start.
            p.start(tool, {name, QStringLiteral("-")});
            p.waitForFinished(-1);
            benchmark::DoNotOptimize(p.readAllStandardOutput());
        }
    state.counters["MB/s"] =
        benchmark::Counter(double(f.bytes) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ConvertPDFToText)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// Wall time matters here because the work happens in a child process, outside this process's CPU
// time.
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char **argv) { return RunBenchMain(argc, argv); }
