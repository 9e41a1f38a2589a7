// What refusing a workbook costs: a workbook stream that declares 300,000
// sheets and holds none of them, and the slowest of a set of damaged
// workbooks (every record of two mixed workbooks, one made by python3-xlwt
// and one by the library's writer, with its length or its type changed:
// two bytes each). Times are wall-clock of one open in this process; memory
// is the growth of the peak (VmHWM) of a process that only opens the file,
// this program started again on it, over one that opens nothing. Beside
// each figure stands the file's size, since what a refusal may cost is
// bounded by what the file holds. The figures are printed at the end.

#include "bench/XLSBenchSupport.h"
#include "bench/bench_support.h"
#include "spreadsheet/BiffStream.h"
#include "spreadsheet/CFile.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

constexpr int kDeclaredSheets = 300000;
constexpr const char *kPeakSwitch = "--open-and-report-peak";
// Writes the workbook of many declared sheets to the path given, to look
// into with other tools.
constexpr const char *kWriteSwitch = "--write-many-sheets";

// Three sheets of numbers, texts, dates, formulas, merged cells and a
// hyperlink formula.
const char *kXlwtMixedScript =
    "import sys, xlwt\n"
    "wb = xlwt.Workbook(encoding='utf-8')\n"
    "date = xlwt.easyxf(num_format_str='YYYY-MM-DD')\n"
    "for s in range(3):\n"
    "    ws = wb.add_sheet('Sheet %d' % s)\n"
    "    for r in range(40):\n"
    "        ws.write(r, 0, r * 1.5)\n"
    "        ws.write(r, 1, u'caf\\u00e9 %d' % r)\n"
    "        ws.write(r, 2, 40000 + r, date)\n"
    "        ws.write(r, 3, xlwt.Formula('A%d*2' % (r + 1)))\n"
    "    ws.write_merge(41, 43, 0, 3, 'merged')\n"
    "    ws.write(44, 0, xlwt.Formula('HYPERLINK(\"http://example.org/\";\"link\")'))\n"
    "wb.save(sys.argv[1])\n";

struct TFigures {
    qint64 sheetsFileBytes = 0;
    double sheetsSeconds = 0;
    double sheetsPeakKiB = 0;
    QString sheetsVerdict;
    int damaged = 0;
    int refused = 0;
    double slowestSeconds = 0;
    double slowestPeakKiB = 0;
    qint64 slowestFileBytes = 0;
    QString slowestWhat;
    QString slowestVerdict;
};
TFigures figures;

QTemporaryDir &Folder()
{
    static QTemporaryDir folder;
    return folder;
}


// Opens the file; empty when it reads, else the reader's message.
QString Open(const QString &path)
{
    InstallXLSReader();
    TXLSFile xls;
    try {
        xls.OpenFile(path);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// The peak of a process that opens the file (or, with an empty path,
// nothing), in KiB.
double PeakOfAnOpen(const QString &path)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QLatin1String(kPeakSwitch), path});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().toDouble();
}

double PeakGrowthKiB(const QString &path)
{
    static const double idle = PeakOfAnOpen(QString());
    return PeakOfAnOpen(path) - idle;
}

// A compound document holding the bytes as its workbook stream.
QByteArray DocumentOf(const QByteArray &stream)
{
    TCFile document(cfCreateNewInMemory, QString());
    document.Root()->AddNewStream("Workbook")->WriteAllBytes(stream);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    document.SaveLockBytesToStream(out);
    return out.data();
}

QByteArray WorkbookStreamOf(const QString &path)
{
    TCFile document(cfCreateFromFile, path);
    auto *stream = dynamic_cast<TCFileStream *>(document.Root()->FindItem(QByteArray("Workbook")));
    if (!stream)
        return QByteArray();
    QByteArray bytes(qsizetype(stream->Size()), '\0');
    stream->SetPosition(0);
    stream->Read(bytes.data(), int32_t(bytes.size()));
    return bytes;
}

QString Write(const QString &name, const QByteArray &bytes)
{
    const QString path = Folder().filePath(name);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(bytes);
    return path;
}

// The globals' BOF and the sheet records, cut short there.
QString ManySheetsFile()
{
    static const QString path = [] {
        QByteArray stream;
        const auto put = [&stream](uint16_t type, const QByteArray &body) {
            char head[4];
            qToLittleEndian<uint16_t>(type, head);
            qToLittleEndian<uint16_t>(uint16_t(body.size()), head + 2);
            stream.append(head, 4).append(body);
        };
        put(0x0809, QByteArray::fromHex("00060500bb0dcc070000000006000000"));
        for (int n = 0; n < kDeclaredSheets; ++n) {
            const QString name = QStringLiteral("S%1").arg(n);
            put(0x0085, QByteArray(6, '\0') + char(name.size()) + char(1) + WideToRawBytes(name));
        }
        return Write(QStringLiteral("sheets.xls"), DocumentOf(stream));
    }();
    return path;
}

// The mixed workbooks the damaged set is made from: by xlwt when it is
// there, and always one by the library's writer.
QList<QPair<QString, QString>> MixedWorkbooks()
{
    QList<QPair<QString, QString>> books;
    const QString xlwt = Folder().filePath(QStringLiteral("xlwt_mixed.xls"));
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kXlwtMixedScript), xlwt});
    p.waitForFinished(-1);
    if (p.exitCode() == 0 && QFile::exists(xlwt))
        books.append({QStringLiteral("xlwt_mixed"), xlwt});
    const QString ours = Folder().filePath(QStringLiteral("ours_mixed.xls"));
    try {
        InstallXLSWriter();
        TXLSFile xls;
        for (int s = 0; s < 3; ++s) {
            TSheet *sheet = s == 0 ? xls.Workbook()->Sheets()->GetSheet(0)
                                   : xls.Workbook()->Sheets()->Add(QStringLiteral("Sheet %1").arg(s));
            for (int r = 0; r < 40; ++r) {
                sheet->Cells()->GetCell(r, 0)->SetValue(TCellValue(r * 1.5));
                sheet->Cells()->GetCell(r, 1)->SetValue(TCellValue(QStringLiteral("caf\u00e9 %1").arg(r)));
                sheet->Cells()->GetCell(r, 2)->SetFormula(QByteArray("=A1*2"));
            }
            sheet->Cells()->GetCell(41, 0)->SetHyperlink(QStringLiteral("http://example.org/"));
            TRange *range = sheet->Ranges()->Add();
            range->AddRect(42, 44, 0, 3);
            range->MergeCells();
        }
        xls.SaveAs(ours);
        books.append({QStringLiteral("ours_mixed"), ours});
    } catch (const std::exception &) {
    }
    return books;
}

// The two-byte changes of one record at `at`: its length a little or a
// lot off, or its type turned into a record that makes many objects.
QList<QPair<QString, QByteArray>> DamagesOf(const QByteArray &stream, qsizetype at)
{
    QList<QPair<QString, QByteArray>> damages;
    const uint16_t length = qFromLittleEndian<uint16_t>(stream.constData() + at + 2);
    for (const int delta : {-2, -1, 1, 2, 16, 1000}) {
        QByteArray damaged = stream;
        qToLittleEndian<uint16_t>(uint16_t(length + delta), damaged.data() + at + 2);
        damages.append({QStringLiteral("length %1%2").arg(delta > 0 ? "+" : "").arg(delta), damaged});
    }
    for (const auto &[name, type] : {std::pair{"MERGEDCELLS", 0x00E5}, std::pair{"HLINK", 0x01B8},
                                     std::pair{"BOUNDSHEET", 0x0085}, std::pair{"DIMENSIONS", 0x0200}}) {
        QByteArray damaged = stream;
        qToLittleEndian<uint16_t>(uint16_t(type), damaged.data() + at);
        damages.append({QStringLiteral("type %1").arg(QLatin1String(name)), damaged});
    }
    return damages;
}

void BM_RefuseManyDeclaredSheets(benchmark::State &state)
{
    const QString path = ManySheetsFile();
    QElapsedTimer clock;
    double seconds = 0;
    for (auto _ : state) {
        clock.start();
        figures.sheetsVerdict = Open(path);
        seconds += double(clock.nsecsElapsed()) / 1e9;
    }
    figures.sheetsSeconds = seconds / double(state.iterations());
    figures.sheetsFileBytes = QFile(path).size();
    figures.sheetsPeakKiB = PeakGrowthKiB(path);
    state.counters["sheets"] = kDeclaredSheets;
    state.counters["peak_growth_KiB"] = figures.sheetsPeakKiB;
    state.SetLabel(figures.sheetsVerdict.toStdString());
}

void BM_RefuseDamagedWorkbooks(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        QByteArray slowest;
        for (const auto &[book, path] : MixedWorkbooks()) {
            const QByteArray stream = WorkbookStreamOf(path);
            for (qsizetype at = 0; at + 4 <= stream.size();) {
                for (const auto &[what, damaged] : DamagesOf(stream, at)) {
                    const QByteArray file = DocumentOf(damaged);
                    const QString name = Write(QStringLiteral("damaged.xls"), file);
                    clock.start();
                    const QString verdict = Open(name);
                    const double seconds = double(clock.nsecsElapsed()) / 1e9;
                    ++figures.damaged;
                    if (!verdict.isEmpty())
                        ++figures.refused;
                    if (seconds > figures.slowestSeconds) {
                        figures.slowestSeconds = seconds;
                        figures.slowestWhat = QStringLiteral("%1, record at %2, %3").arg(book).arg(at).arg(what);
                        figures.slowestVerdict = verdict.isEmpty() ? QStringLiteral("read") : verdict;
                        slowest = file;
                    }
                }
                const uint16_t length = qFromLittleEndian<uint16_t>(stream.constData() + at + 2);
                const uint16_t type = qFromLittleEndian<uint16_t>(stream.constData() + at);
                if (type == 0 && length == 0)
                    break;  // the zeros after the last record
                at += 4 + length;
            }
        }
        figures.slowestFileBytes = slowest.size();
        figures.slowestPeakKiB = PeakGrowthKiB(Write(QStringLiteral("slowest.xls"), slowest));
    }
    state.counters["workbooks"] = figures.damaged;
    state.counters["refused"] = figures.refused;
    state.counters["slowest_ms"] = figures.slowestSeconds * 1000;
    state.counters["slowest_peak_growth_KiB"] = figures.slowestPeakKiB;
}

BENCHMARK(BM_RefuseManyDeclaredSheets)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RefuseDamagedWorkbooks)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void printFigures()
{
    std::printf("\nA workbook declaring %d sheets and holding none (%lld bytes): refused in %.1f ms, "
                "peak growth %.0f KiB (%.1f times the file): %s\n",
                kDeclaredSheets, static_cast<long long>(figures.sheetsFileBytes), figures.sheetsSeconds * 1000,
                figures.sheetsPeakKiB,
                figures.sheetsFileBytes > 0 ? figures.sheetsPeakKiB * 1024 / double(figures.sheetsFileBytes) : 0.0,
                figures.sheetsVerdict.toUtf8().constData());
    std::printf("%d damaged workbooks, %d refused; the slowest (%s) took %.1f ms, peak growth %.0f KiB "
                "for a file of %lld bytes: %s\n",
                figures.damaged, figures.refused, figures.slowestWhat.toUtf8().constData(),
                figures.slowestSeconds * 1000, figures.slowestPeakKiB,
                static_cast<long long>(figures.slowestFileBytes), figures.slowestVerdict.toUtf8().constData());
}

}  // namespace

int main(int argc, char **argv)
{
    // The child runs the bench starts for a figure of their own.
    if (argc == 3 && std::strcmp(argv[1], kPeakSwitch) == 0) {
        QCoreApplication app(argc, argv);
        if (argv[2][0] != '\0')
            Open(QString::fromLocal8Bit(argv[2]));
        std::printf("%.0f\n", OwnPeakKiB());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], kWriteSwitch) == 0) {
        QCoreApplication app(argc, argv);
        return QFile::copy(ManySheetsFile(), QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    return RunBenchMain(argc, argv, {.report = &printFigures});
}
