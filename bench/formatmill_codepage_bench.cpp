// The batch converter's code-page step over a folder of texts, both ways,
// each against the iconv command on the same files in the same run:
//   windows-1251 and 936 files to UTF-16 through the engine
//       vs  iconv -f CPnnnn -t UTF-16LE per file
//   those UTF-16 files back to their code page through the same step
//       vs  iconv -f UTF-16LE -t CPnnnn per file
// The round trip must give back every original byte; the bench fails
// otherwise. 20 files per code page, 100 MB in all (TEXTWORK_BENCH_MB sets
// another size).

#include "outside/code_pages.h"
#include "programs/formatmill/file_conversionU.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

constexpr int kFilesPerPage = 20;

struct TCodePageFolder {
    uint16_t codePage;
    const char *iconvName;
    QString source;     // the 8-bit files
    QString unicode;    // the engine's UTF-16 files
    QString back;       // the engine's files back in the code page
    QString peerOut;    // iconv's files
    qint64 bytes = 0;   // of the 8-bit files
    qint64 unicodeBytes = 0;
};

struct TBenchFolders {
    QTemporaryDir dir;
    TCodePageFolder pages[2] = {{1251, "CP1251", {}, {}, {}, {}}, {936, "CP936", {}, {}, {}, {}}};
};

qint64 benchBytes()
{
    const char *mb = std::getenv("TEXTWORK_BENCH_MB");
    const qint64 megabytes = mb ? std::atoll(mb) : 100;
    return (megabytes > 0 ? megabytes : 100) * 1024 * 1024;
}

// Lines in the code page up to size bytes, each ending in CR LF, so that the
// engine's trimming and its line list give the bytes back unchanged.
QByteArray linesOf(const QString &sentence, uint16_t codePage, qint64 size)
{
    const QByteArray line = WideCharToMultiByte(codePage, 0, sentence) + "\r\n";
    QByteArray out;
    out.reserve(size + line.size());
    while (out.size() < size)
        out += line;
    return out;
}

TBenchFolders &folders()
{
    static TBenchFolders made = [] {
        TBenchFolders f;
        const QString sentences[2] = {
            QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. В 1998 году — 42 раза!"),
            QStringLiteral("我们的国家是一个伟大的国家，人民勤劳勇敢。北京的秋天很美，天气晴朗。"),
        };
        const qint64 perFile = benchBytes() / (2 * kFilesPerPage);
        for (int p = 0; p < 2; ++p) {
            TCodePageFolder &page = f.pages[p];
            const QString base = f.dir.filePath(QString::number(page.codePage));
            page.source = base + QStringLiteral("/source");
            page.unicode = base + QStringLiteral("/unicode");
            page.back = base + QStringLiteral("/back");
            page.peerOut = base + QStringLiteral("/peer");
            for (const QString &folder : {page.source, page.unicode, page.back, page.peerOut})
                QDir().mkpath(folder);
            const QByteArray text = linesOf(sentences[p], page.codePage, perFile);
            for (int i = 0; i < kFilesPerPage; ++i) {
                QFile file(page.source + QStringLiteral("/text%1.txt").arg(i));
                if (file.open(QIODevice::WriteOnly))
                    file.write(text);
                page.bytes += text.size();
            }
        }
        return f;
    }();
    return made;
}

QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (QString &name : names)
        name = folder + u'/' + name;
    return names;
}

void BM_EngineIntoUnicode(benchmark::State &state)
{
    TBenchFolders &f = folders();
    TFormatmill engine(true, true, 0, nullptr);
    for (auto _ : state) {
        for (TCodePageFolder &page : f.pages) {
            engine.SetWinCodepageConvert(page.codePage);
            page.unicodeBytes = 0;
            for (const QString &file : filesIn(page.source)) {
                if (!engine.ConvertedAFile(file, page.source, page.unicode, 1000, 0, {TC_from_Codepage}, true, true)) {
                    state.SkipWithError("a file was not converted");
                    return;
                }
                page.unicodeBytes += QFileInfo(engine.saved_filename).size();
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (f.pages[0].bytes + f.pages[1].bytes));
}

void BM_IconvIntoUnicode(benchmark::State &state)
{
    TBenchFolders &f = folders();
    for (auto _ : state) {
        for (const TCodePageFolder &page : f.pages) {
            const QString command = QStringLiteral("for f in '%1'/*.txt; do iconv -f %2 -t UTF-16LE \"$f\" > '%3'/\"${f##*/}\" "
                                                   "|| exit 1; done")
                                        .arg(page.source, QString::fromLatin1(page.iconvName), page.peerOut);
            if (std::system(command.toLocal8Bit().constData()) != 0)
                state.SkipWithError("iconv failed");
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (f.pages[0].bytes + f.pages[1].bytes));
}

void BM_EngineBackToCodePage(benchmark::State &state)
{
    TBenchFolders &f = folders();
    TFormatmill engine(true, true, 0, nullptr);
    for (auto _ : state) {
        for (const TCodePageFolder &page : f.pages) {
            engine.SetWinCodepageConvert(page.codePage);
            for (const QString &file : filesIn(page.unicode)) {
                // Step 6 narrows a text that is held for a UTF-16 save.
                const QString out = page.back + u'/' + QFileInfo(file).fileName();
                bool ok = engine.plain.LoadFromFile(file);
                engine.SaveInUnicode = true;
                engine.ConvertCodepage();
                ok = ok && !engine.SaveInUnicode && engine.plain.SaveToFile(out);
                if (!ok) {
                    state.SkipWithError("a file was not narrowed");
                    return;
                }
            }
        }
    }
    // Every original byte must come back.
    for (const TCodePageFolder &page : f.pages)
        for (const QString &file : filesIn(page.source)) {
            QFile original(file);
            QFile back(page.back + u'/' + QFileInfo(file).fileName());
            if (!original.open(QIODevice::ReadOnly) || !back.open(QIODevice::ReadOnly) ||
                original.readAll() != back.readAll()) {
                state.SkipWithError("the round trip changed a file");
                return;
            }
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * (f.pages[0].unicodeBytes + f.pages[1].unicodeBytes));
}

void BM_IconvBackToCodePage(benchmark::State &state)
{
    TBenchFolders &f = folders();
    for (auto _ : state) {
        for (const TCodePageFolder &page : f.pages) {
            // iconv reads the byte-order mark as a character; it is skipped
            // as the engine skips it.
            const QString command =
                QStringLiteral("for f in '%1'/*.txt; do tail -c +3 \"$f\" | iconv -f UTF-16LE -t %2 > '%3'/\"${f##*/}\" "
                               "|| exit 1; done")
                    .arg(page.unicode, QString::fromLatin1(page.iconvName), page.peerOut);
            if (std::system(command.toLocal8Bit().constData()) != 0)
                state.SkipWithError("iconv failed");
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (f.pages[0].unicodeBytes + f.pages[1].unicodeBytes));
}

}  // namespace

BENCHMARK(BM_EngineIntoUnicode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_IconvIntoUnicode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EngineBackToCodePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_IconvBackToCodePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
