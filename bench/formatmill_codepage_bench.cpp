// The batch converter's code-page step over a folder of texts, both ways,
// each against the iconv command on the same files in the same run:
//   windows-1251, windows-1252, 936 and UTF-8 files to UTF-16 through the
//   engine  vs  iconv -f CPnnnn -t UTF-16LE per file
//   those UTF-16 files back to their code page through the same step
//       vs  iconv -f UTF-16LE -t CPnnnn per file
// The texts are letters outside ASCII for the most part (Cyrillic, Western
// accented letters with the euro and the quotes of 1252, Chinese, and UTF-8
// sequences of two to four bytes). Every output of the engine must be
// iconv's output for the same file, and the round trip must give back every
// original byte; the bench fails otherwise. The engine saves its files as
// Formatmill's window does, in batches. Each way ends with the ratio of
// the speeds (goal: at least 1x). 10 files per code page, 100 MB in all
// (TEXTWORK_BENCH_MB sets another size).

#include "bench/bench_support.h"
#include "outside/code_pages.h"
#include "outside/file_utils.h"
#include "programs/formatmill/file_conversionU.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <cstdlib>

namespace {

constexpr int kFilesPerPage = 10;
constexpr int kPages = 4;
constexpr double kSpeedGoal = 1.0;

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
    TCodePageFolder pages[kPages] = {{1251, "CP1251", {}, {}, {}, {}},
                                     {1252, "CP1252", {}, {}, {}, {}},
                                     {936, "CP936", {}, {}, {}, {}},
                                     {CP_UTF8, "UTF-8", {}, {}, {}, {}}};
    qint64 bytes() const
    {
        qint64 all = 0;
        for (const TCodePageFolder &page : pages)
            all += page.bytes;
        return all;
    }
    qint64 unicodeBytes() const
    {
        qint64 all = 0;
        for (const TCodePageFolder &page : pages)
            all += page.unicodeBytes;
        return all;
    }
};

// The seconds each side took over all its iterations, for the ratios.
struct TSideSeconds {
    double engine = 0;
    double iconv = 0;
};
TSideSeconds intoUnicodeSeconds;
TSideSeconds backSeconds;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
        const QString sentences[kPages] = {
            QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. В 1998 году — 42 раза!"),
            QStringLiteral("«Ça déjà vu», dit l’élève naïf à l’Œuvre; Müßiggang kostet 5 € — señor Ñúñez."),
            QStringLiteral("我们的国家是一个伟大的国家，人民勤劳勇敢。北京的秋天很美，天气晴朗。"),
            QStringLiteral("Καλημέρα κόσμε, Привет, 日本語のテキスト, 𝄞 𝔘𝔫𝔦𝔠𝔬𝔡𝔢 😀 — ünïcödé."),
        };
        const qint64 perFile = BenchBytes(100) / (kPages * kFilesPerPage);
        for (int p = 0; p < kPages; ++p) {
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
                    WriteWhole(file, text);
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

// The engine saves as the window has it save, its files in batches that
// wait for the disk together, the last of them when the run ends.
void BM_EngineIntoUnicode(benchmark::State &state)
{
    TBenchFolders &f = folders();
    TFormatmill engine(true, true, 0, nullptr);
    bool failed = false;
    engine.SetOnConversionOutcome([&](const TConversionOutcome &outcome) { failed = failed || !outcome.converted; });
    for (auto _ : state) {
        // Each round converts the same files under the same names: the last
        // round's outputs go first, or they would hold the names.
        for (TCodePageFolder &page : f.pages)
            for (const QString &file : filesIn(page.unicode))
                QFile::remove(file);
        engine.StartRun();
        const auto start = std::chrono::steady_clock::now();
        for (TCodePageFolder &page : f.pages) {
            engine.SetWinCodepageConvert(page.codePage);
            for (const QString &file : filesIn(page.source))
                engine.ConvertedAFile(file, page.source, page.unicode, 1000, 0, {TC_from_Codepage}, true, true);
        }
        engine.SettleSaves();
        intoUnicodeSeconds.engine += secondsSince(start);
        if (failed) {
            state.SkipWithError("a file was not converted");
            return;
        }
    }
    for (TCodePageFolder &page : f.pages) {
        page.unicodeBytes = 0;
        for (const QString &file : filesIn(page.unicode))
            page.unicodeBytes += QFileInfo(file).size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytes());
}

QByteArray contentsOf(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether iconv's file of each source is the engine's, the engine's byte
// order mark left aside (markBytes 2) or none (0).
bool peerAgrees(const TCodePageFolder &page, const QString &engineFolder, int markBytes)
{
    for (const QString &file : filesIn(page.source)) {
        const QString name = QFileInfo(file).fileName();
        const QByteArray ours = contentsOf(engineFolder + u'/' + name);
        const QByteArray theirs = contentsOf(page.peerOut + u'/' + name);
        if (ours.size() < markBytes || theirs.isEmpty() || ours.sliced(markBytes) != theirs)
            return false;
    }
    return true;
}

// Runs iconv over every page's files with the shell line `command` gives for
// the page, adding the time taken to `seconds`; then every file of iconv's
// must be the engine's in the page's `engineFolder` (its mark of markBytes
// left aside), or the bench fails.
void runIconvAgainstTheEngine(benchmark::State &state, const std::function<QString(const TCodePageFolder &)> &command,
                              double &seconds, QString TCodePageFolder::*engineFolder, int markBytes, qint64 bytes)
{
    TBenchFolders &f = folders();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const TCodePageFolder &page : f.pages)
            if (std::system(command(page).toLocal8Bit().constData()) != 0)
                state.SkipWithError("iconv failed");
        seconds += secondsSince(start);
    }
    for (const TCodePageFolder &page : f.pages)
        if (!peerAgrees(page, page.*engineFolder, markBytes)) {
            state.SkipWithError(QStringLiteral("the engine's output differs from iconv's in %1")
                                    .arg(QString::fromLatin1(page.iconvName)).toLocal8Bit().constData());
            return;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void BM_IconvIntoUnicode(benchmark::State &state)
{
    const auto command = [](const TCodePageFolder &page) {
        return QStringLiteral("for f in '%1'/*.txt; do iconv -f %2 -t UTF-16LE \"$f\" > '%3'/\"${f##*/}\" || exit 1; done")
            .arg(page.source, QString::fromLatin1(page.iconvName), page.peerOut);
    };
    runIconvAgainstTheEngine(state, command, intoUnicodeSeconds.iconv, &TCodePageFolder::unicode, 2, folders().bytes());
}

void BM_EngineBackToCodePage(benchmark::State &state)
{
    TBenchFolders &f = folders();
    TFormatmill engine(true, true, 0, nullptr);
    bool failed = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            TAtomicSaveBatch batch;
            for (const TCodePageFolder &page : f.pages) {
                engine.SetWinCodepageConvert(page.codePage);
                for (const QString &file : filesIn(page.unicode)) {
                    // Step 6 narrows a text that is held for a UTF-16 save.
                    const QString out = page.back + u'/' + QFileInfo(file).fileName();
                    bool ok = engine.plain.LoadFromFile(file);
                    engine.SaveInUnicode = true;
                    engine.ConvertCodepage();
                    ok = ok && !engine.SaveInUnicode &&
                         SaveFileInBatch(
                             batch, out,
                             [&engine](QIODevice &device) {
                                 return engine.plain.WriteLines(device, engine.plain.Encoding());
                             },
                             [&failed](bool saved, const QString &) { failed = failed || !saved; });
                    if (!ok) {
                        state.SkipWithError("a file was not narrowed");
                        return;
                    }
                }
            }
        }
        backSeconds.engine += secondsSince(start);
        if (failed) {
            state.SkipWithError("a narrowed file was not saved");
            return;
        }
    }
    // Every original byte must come back.
    for (const TCodePageFolder &page : f.pages)
        for (const QString &file : filesIn(page.source)) {
            if (contentsOf(file) != contentsOf(page.back + u'/' + QFileInfo(file).fileName())) {
                state.SkipWithError("the round trip changed a file");
                return;
            }
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.unicodeBytes());
}

void BM_IconvBackToCodePage(benchmark::State &state)
{
    // iconv reads the byte-order mark as a character; it is skipped as the
    // engine skips it.
    const auto command = [](const TCodePageFolder &page) {
        return QStringLiteral("for f in '%1'/*.txt; do tail -c +3 \"$f\" | iconv -f UTF-16LE -t %2 > '%3'/\"${f##*/}\" "
                              "|| exit 1; done")
            .arg(page.unicode, QString::fromLatin1(page.iconvName), page.peerOut);
    };
    runIconvAgainstTheEngine(state, command, backSeconds.iconv, &TCodePageFolder::back, 0, folders().unicodeBytes());
}

}  // namespace

BENCHMARK(BM_EngineIntoUnicode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_IconvIntoUnicode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EngineBackToCodePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_IconvBackToCodePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.application = TBenchApplication::None, .report = [] {
        ReportSpeedRatio("into Unicode", intoUnicodeSeconds.engine, intoUnicodeSeconds.iconv, kSpeedGoal);
        ReportSpeedRatio("back to the code page", backSeconds.engine, backSeconds.iconv, kSpeedGoal);
    }});
}
