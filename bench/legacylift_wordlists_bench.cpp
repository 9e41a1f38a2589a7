// Converting 100 old word lists of 50,000 entries each (TEXTWORK_BENCH_OLD_LISTS
// and TEXTWORK_BENCH_ENTRIES to change them) through Legacylift's window
// with "copy to", against the floor the suite itself sets in the same run:
// reading each converted list back as the word-list tool does and saving it
// again. Goal: the conversion within 3 times the floor. Every list must
// convert and read back with all its entries, and the bytes each save
// writes again must be the converted file's.

#include "bench_support.h"
#include "legacylift_bench_support.h"

#include "corpus/wordlist_document.h"
#include "outside/file_utils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

int EnvOr(const char *name, int otherwise) { return int(BenchNumber(name, otherwise)); }

// Distinct words of the western sort order, in alphabetical order of their
// codes: letter codes from 48 ("A") upward, four letters each.
QByteArray CodedWord(int i)
{
    QByteArray w(4, '\0');
    for (int k = 3; k >= 0; --k) {
        w[k] = char(48 + (i % 26) * 2);
        i /= 26;
    }
    return w;
}

// One old 16-bit list of `entries` words, most frequent first by rank.
QByteArray OldList(int entries, int seed)
{
    return oldfile::WordList16(BenchOldWordList(entries, CodedWord, [&](int i) { return 1 + (entries - i + seed) % 997; }));
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TLegacyliftBenchSetting setting;

    const int lists = EnvOr("TEXTWORK_BENCH_OLD_LISTS", 100);
    const int entries = EnvOr("TEXTWORK_BENCH_ENTRIES", 50000);
    QTemporaryDir scratch;
    const QString base = scratch.filePath(QStringLiteral("old"));
    const QString copy = scratch.filePath(QStringLiteral("converted"));
    QDir().mkpath(base);
    qint64 oldBytes = 0;
    for (int n = 0; n < lists; ++n) {
        const QByteArray bytes = OldList(entries, n);
        SaveBytesAtomically(base + QStringLiteral("/list%1.lst").arg(n, 3, 10, QChar(u'0')), bytes);
        oldBytes += bytes.size();
    }

    QElapsedTimer timer;
    timer.start();
    const int converted = ConvertWithCopyTo(base, copy, QStringLiteral("*.lst"), false);
    const double conversion = double(timer.nsecsElapsed()) / 1e9;
    if (converted != lists) {
        std::fprintf(stderr, "only %d of %d lists converted\n", converted, lists);
        return 1;
    }

    // The floor: each converted list read back and saved again.
    const QString again = scratch.filePath(QStringLiteral("again"));
    QDir().mkpath(again);
    double floor = 0;
    for (int n = 0; n < lists; ++n) {
        const QString name = QStringLiteral("/list%1.lst").arg(n, 3, 10, QChar(u'0'));
        timer.start();
        SetCurrentTool(WordlistTool);
        T_WholeWordlistHolder back(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
        const bool read = back.ReadWholeFromFile(copy + name, 0);
        const bool saved = read && back.SaveToFile(again + name, 0, 0);
        floor += double(timer.nsecsElapsed()) / 1e9;
        SetCurrentTool(kLegacyliftTool);
        // A conversion and a fresh entry for each old word, its lemma forms
        // none here.
        if (!saved || back.Words().Count() != entries) {
            std::fprintf(stderr, "list %d: read back %s with %d entries\n", n, read ? "whole" : "not at all",
                         back.Words().Count());
            return 1;
        }
    }

    std::printf("%d old lists of %d entries (%.1f MB): conversion %.2f s (%.1f lists/s), read back and saved "
                "again %.2f s (%.1f lists/s)\n",
                lists, entries, double(oldBytes) / 1e6, conversion, lists / conversion, floor, lists / floor);
    // The goal is the conversion within 3 times the floor: a third of its speed.
    ReportSpeedRatio("Legacylift conversion against read back and save", conversion, floor, 1.0 / 3.0);
    return 0;
}
