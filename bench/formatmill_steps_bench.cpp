// Two of the batch converter's text steps on one UTF-8 file, each against
// sed -E with the equivalent substitutions on the same file in the same run:
//   lemmatising with a list of 2000 entries (three case forms each)
//       vs  sed -E -f script, one s/\bFORM\b/HEAD/g per case form and entry
//   straightening quotes, dashes and ellipses
//       vs  sed -E with one substitution per group of characters
// Both sides read the file and write the result; the results must be the
// same bytes, or the bench fails. The text is 3 MB (TEXTWORK_BENCH_MB sets
// another size); the list size is set by TEXTWORK_BENCH_LEMMAS. Google
// Benchmark prints the rate as bytes_per_second.

#include "outside/lemmatiser.h"
#include "bench/bench_support.h"
#include "outside/my_types.h"
#include "programs/formatmill/file_conversion_steps.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QHash>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <random>

namespace {

constexpr int32_t kTool = FormatmillTool;

qint64 envNumber(const char *name, qint64 fallback) { return BenchNumber(name, fallback); }

struct TBenchFiles {
    QTemporaryDir dir;
    QString text;        // the UTF-8 source
    QString lemmaList;   // the list in the lemma library's format
    QString sedLemmas;   // the equivalent sed script
    QString source, target;
    qint64 bytes = 0;
};

QString capitalised(const QString &word)
{
    return word.left(1).toUpper() + word.mid(1);
}

TBenchFiles &files()
{
    static TBenchFiles made = [] {
        TBenchFiles f;
        std::mt19937 random(1234);
        // Words of the letters a to y; heads end in "qz", so no head is
        // also a word form of the list.
        QStringList vocabulary;
        for (int i = 0; i < 8000; ++i) {
            QString word;
            const int length = 2 + int(random() % 8);
            for (int k = 0; k < length; ++k)
                word += QChar(u'a' + char16_t(random() % 25));
            vocabulary.append(word);
        }
        vocabulary.removeDuplicates();

        const int entries = int(std::min<qint64>(envNumber("TEXTWORK_BENCH_LEMMAS", 2000), vocabulary.size()));
        QString list, script;
        for (int i = 0; i < entries; ++i) {
            const QString form = vocabulary[i * (vocabulary.size() / entries)];
            const QString head = form + QStringLiteral("qz");
            list += head + QStringLiteral(" -> ") + form + u'\n';
            // The step's order: upper case, lower case, capitalised.
            for (const auto &[from, to] : {std::pair{form.toUpper(), head.toUpper()}, std::pair{form, head},
                                           std::pair{capitalised(form), capitalised(head)}})
                script += QStringLiteral("s/\\b") + from + QStringLiteral("\\b/") + to + QStringLiteral("/g\n");
        }

        // Sentences of the vocabulary with capitals, curly quotes, dashes
        // and ellipses, in lines ending with CR LF.
        const QString punctuation[] = {QStringLiteral(", "), QString::fromUtf16(u" \u2014 "), QStringLiteral(" "),
                                       QString::fromUtf16(u"\u2026 "), QStringLiteral(" "), QStringLiteral(" ")};
        const qint64 size = envNumber("TEXTWORK_BENCH_MB", 3) * 1024 * 1024;
        QByteArray bytes;
        bytes.reserve(size + 200);
        while (bytes.size() < size) {
            QString line;
            for (int s = 0; s < 3; ++s) {
                QString sentence = QString::fromUtf16(u"\u201C");
                const int words = 6 + int(random() % 10);
                for (int w = 0; w < words; ++w) {
                    QString word = vocabulary[random() % vocabulary.size()];
                    if (w == 0)
                        word = capitalised(word);
                    else if (random() % 40 == 0)
                        word = word.toUpper();
                    sentence += word + (w + 1 < words ? punctuation[random() % 6] : QString());
                }
                sentence += QString::fromUtf16(u".\u201D \u2018ok\u2019 ");
                line += sentence;
            }
            bytes += line.trimmed().toUtf8() + "\r\n";
        }
        f.bytes = bytes.size();
        f.source = f.dir.filePath(QStringLiteral("source"));
        f.target = f.dir.filePath(QStringLiteral("target"));
        QDir().mkpath(f.source);
        QDir().mkpath(f.target);
        f.text = f.source + QStringLiteral("/text.txt");
        f.lemmaList = f.dir.filePath(QStringLiteral("lemmas.txt"));
        f.sedLemmas = f.dir.filePath(QStringLiteral("lemmas.sed"));
        for (const auto &[name, content] : {std::pair{f.text, bytes}, std::pair{f.lemmaList, list.toUtf8()},
                                            std::pair{f.sedLemmas, script.toUtf8()}}) {
            QFile file(name);
            if (file.open(QIODevice::WriteOnly))
                file.write(content);
        }
        return f;
    }();
    return made;
}

QByteArray contents(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Converts the file with one operation; false when the engine gave up.
bool engineRun(TFormatmill &engine, TFileConvertType operation)
{
    TBenchFiles &f = files();
    return engine.ConvertedAFile(f.text, f.source, f.target, 1000, 0, TSetOfTFileConvertType{operation}, true, true);
}

bool sedRun(const QString &arguments, const QString &out)
{
    const QString command = QStringLiteral("LC_ALL=C.UTF-8 sed -E %1 '%2' > '%3'").arg(arguments, files().text, out);
    return std::system(command.toLocal8Bit().constData()) == 0;
}

void checkSame(benchmark::State &state, const QString &ours, const QString &peers)
{
    const QByteArray a = contents(ours);
    if (a.isEmpty() || a != contents(peers))
        state.SkipWithError("the engine and sed give different results");
}

const QString &peerOut(const char *name)
{
    static QHash<QString, QString> names;
    const QString key = QString::fromLatin1(name);
    if (!names.contains(key))
        names.insert(key, files().dir.filePath(key));
    return names[key];
}

void BM_EngineLemmatising(benchmark::State &state)
{
    TBenchFiles &f = files();
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    if (LoadedOne(kTool, f.lemmaList, LemmaListKind,
                  [&](int32_t n, const QString &mess) { engine->LemmasInLemmaFile(n, mess); }, {}, 0) != 1) {
        state.SkipWithError("the lemma list was not loaded");
        return;
    }
    for (auto _ : state)
        if (!engineRun(*engine, TC_lemmatising)) {
            state.SkipWithError("the file was not converted");
            return;
        }
    state.counters["entries"] = double(LemmaListCount(kTool, LemmaListKind));
    ClearOne(kTool, LemmaListKind);
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytes);
}

void BM_SedLemmatising(benchmark::State &state)
{
    TBenchFiles &f = files();
    for (auto _ : state)
        if (!sedRun(QStringLiteral("-f '%1'").arg(f.sedLemmas), peerOut("sed-lemmas.txt")))
            state.SkipWithError("sed failed");
    checkSame(state, f.target + QStringLiteral("/text.txt"), peerOut("sed-lemmas.txt"));
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytes);
}

void BM_EngineStraighteningQuotes(benchmark::State &state)
{
    TBenchFiles &f = files();
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    for (auto _ : state)
        if (!engineRun(*engine, TC_curlies_and_dashes)) {
            state.SkipWithError("the file was not converted");
            return;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytes);
}

void BM_SedStraighteningQuotes(benchmark::State &state)
{
    TBenchFiles &f = files();
    const QString script = QString::fromUtf16(u"-e \"s/\u0091|\u0092|\u2018|\u2019/'/g\" "
                                              u"-e 's/\u0093|\u0094|\u201C|\u201D/\"/g' "
                                              u"-e 's/\u2026/.../g' -e 's/\u2014|\u2013/-/g'");
    for (auto _ : state)
        if (!sedRun(script, peerOut("sed-quotes.txt")))
            state.SkipWithError("sed failed");
    checkSame(state, f.target + QStringLiteral("/text.txt"), peerOut("sed-quotes.txt"));
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytes);
}

}  // namespace

// Each sed run is checked against the engine run just before it.
BENCHMARK(BM_EngineLemmatising)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SedLemmatising)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EngineStraighteningQuotes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SedStraighteningQuotes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::None}); }
