// Making a word list (one list of all texts) from a folder of real texts:
// the copyright files under /usr/share/doc and the licences under
// /usr/share/common-licenses, copied over and over to about 100 MB
// (TEXTWORK_BENCH_MB sets another size), against
//   cat FILES | LC_ALL=C tr -cs 'A-Za-z0-9' '\n' | sort | uniq -c
// on the same files in the same run. The run is case-sensitive, keeps
// numbers, cuts no long words, has no tags and allows nothing inside words.
//
// BM_CountsAgree then makes a list of only those originals that are plain
// ASCII without mark-up (and end in a line break, so that cat joins no two
// words) and compares it with the shell's counts: the counters give the
// types of each and the number of words whose counts differ.

#include "core/chosenfilesbaseU_new.h"
#include "corpus/make_wordlist.h"
#include "outside/my_types.h"
#include "outside/tokvault.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

qint64 benchBytes()
{
    const char *mb = std::getenv("TEXTWORK_BENCH_MB");
    const qint64 megabytes = mb ? std::atoll(mb) : 100;
    return (megabytes > 0 ? megabytes : 100) * 1024 * 1024;
}

bool PlainAsciiWithoutMarkup(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !bytes.endsWith('\n') || bytes.contains('<') || bytes.contains('&'))
        return false;
    for (char c : bytes)
        if (uint8_t(c) >= 0x80 || (uint8_t(c) < 0x20 && c != '\n' && c != '\t' && c != '\r'))
            return false;
    return true;
}

struct TBenchCorpus {
    QTemporaryDir dir;
    QStringList all;    // every copy
    QStringList plain;  // the plain ASCII originals
    qint64 bytes = 0;
};

TBenchCorpus &corpus()
{
    static TBenchCorpus c = [] {
        TBenchCorpus made;
        QList<QByteArray> originals;
        QDirIterator docs(QStringLiteral("/usr/share/doc"), {QStringLiteral("copyright")}, QDir::Files,
                          QDirIterator::Subdirectories);
        QStringList sources;
        while (docs.hasNext())
            sources << docs.next();
        QDirIterator licences(QStringLiteral("/usr/share/common-licenses"), QDir::Files);
        while (licences.hasNext())
            sources << licences.next();
        sources.sort();
        for (const QString &s : sources) {
            QFile f(s);
            if (f.open(QIODevice::ReadOnly))
                originals << f.readAll();
        }
        if (originals.isEmpty())
            return made;
        const qint64 wanted = benchBytes();
        for (int i = 0; made.bytes < wanted; ++i) {
            const QByteArray &text = originals[i % originals.size()];
            const QString name = made.dir.filePath(QStringLiteral("t%1.txt").arg(i, 6, 10, QLatin1Char('0')));
            QFile out(name);
            if (!out.open(QIODevice::WriteOnly))
                break;
            out.write(text);
            made.all << name;
            made.bytes += text.size();
            if (i < originals.size() && PlainAsciiWithoutMarkup(text))
                made.plain << name;
        }
        return made;
    }();
    return c;
}

void PrepareSettings()
{
    SetTokvaultValue(-1, QStringLiteral("WordlistCaseSensitive"), true);
    SetTokvaultValue(-1, QStringLiteral("MaximumWordLength"), 255);
}

std::unique_ptr<T_WholeWordlistHolder> MadeList(const QStringList &files)
{
    PrepareSettings();
    auto doc = std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    doc->TextSettings.numbers_included = 1;
    doc->TextSettings.lang_details.allowed_in_words = {};
    doc->TextSettings.lang_details.hyphens_separate_words = 1;
    TMVFileDetails set(false, nullptr, 0);
    for (const QString &f : files)
        set.ToolAddAFile(f);
    int32_t converted = 0;
    if (!doc->MakeWordlist(set, 0, 0, converted))
        return nullptr;
    return doc;
}

QByteArray ShellCount(const QStringList &files, const QString &listFile)
{
    QFile list(listFile);
    if (list.open(QIODevice::WriteOnly))
        list.write(files.join(QLatin1Char('\n')).toLocal8Bit() + '\n');
    list.close();
    QProcess shell;
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("xargs cat < '%1' | LC_ALL=C tr -cs 'A-Za-z0-9' '\\n' | grep . "
                                                      "| LC_ALL=C sort | uniq -c")
                                           .arg(listFile)});
    shell.waitForFinished(-1);
    return shell.readAllStandardOutput();
}

void BM_MakeWordlist(benchmark::State &state)
{
    if (corpus().all.isEmpty()) {
        state.SkipWithError("no texts under /usr/share/doc");
        return;
    }
    for (auto _ : state) {
        auto doc = MadeList(corpus().all);
        if (!doc) {
            state.SkipWithError("the list was not made");
            return;
        }
        state.counters["types"] = doc->Words().Count();
        state.counters["running_words"] = doc->WordlistSettings.running_words;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * corpus().bytes);
}

void BM_MakeWordlist_tr_sort_uniq(benchmark::State &state)
{
    if (corpus().all.isEmpty()) {
        state.SkipWithError("no texts under /usr/share/doc");
        return;
    }
    const QString listFile = corpus().dir.filePath(QStringLiteral("all.list"));
    for (auto _ : state) {
        const QByteArray out = ShellCount(corpus().all, listFile);
        state.counters["types"] = out.count('\n');
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * corpus().bytes);
}

void BM_CountsAgree(benchmark::State &state)
{
    if (corpus().plain.isEmpty()) {
        state.SkipWithError("no plain ASCII texts");
        return;
    }
    for (auto _ : state) {
        auto doc = MadeList(corpus().plain);
        if (!doc) {
            state.SkipWithError("the list was not made");
            return;
        }
        QMap<QString, int32_t> shell;
        const QByteArray out = ShellCount(corpus().plain, corpus().dir.filePath(QStringLiteral("plain.list")));
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() == 2)
                shell.insert(QString::fromLatin1(parts[1]), parts[0].toInt());
        }
        QMap<QString, int32_t> made;
        for (int32_t i = 0; i < doc->Words().Count(); ++i)
            made.insert(doc->Words().WordlistEntry(i)->data.w.ToWideString(1252),
                        doc->Words().WordlistEntry(i)->data.f);
        int differing = 0;
        for (auto it = shell.constBegin(); it != shell.constEnd(); ++it)
            differing += made.value(it.key()) != it.value() ? 1 : 0;
        for (auto it = made.constBegin(); it != made.constEnd(); ++it)
            differing += shell.contains(it.key()) ? 0 : 1;
        state.counters["texts"] = corpus().plain.size();
        state.counters["types_made"] = made.size();
        state.counters["types_shell"] = shell.size();
        state.counters["words_differing"] = differing;
    }
}

}  // namespace

BENCHMARK(BM_MakeWordlist)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MakeWordlist_tr_sort_uniq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CountsAgree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    // The settings store and everything under the user's folders stay in a
    // private temporary folder.
    QTemporaryDir home;
    for (const char *sub : {"config", "data", "cache", "runtime"})
        QDir().mkpath(home.path() + u'/' + QLatin1String(sub));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QCoreApplication app(argc, argv);
    SetCurrentTool(WordlistTool);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
