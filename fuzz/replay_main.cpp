// Replays a fuzz target over its stored corpus: every file of the folders
// given (seeds and inputs that once failed) and the target's own seeds. A
// crash or a failed check ends the program abnormally; a seed that does
// not read fails, and so does a folder with no input, so a lost corpus does
// not pass unnoticed. With "--readers LIST TARGET" first, every reader that
// the list (lines of "TARGET READER", "#" comments) gives to the target must
// have been called over the corpus, and every reader the target calls must
// be listed, so the list of fuzzed readers stays true.
#include "fuzz_target.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cstdio>

namespace {

// The readers the list gives to the target; false when it cannot be read.
bool ListedReaders(const QString &listName, const QByteArray &target, QSet<QByteArray> &readers)
{
    QFile list(listName);
    if (!list.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        const qsizetype gap = trimmed.indexOf(' ');
        if (gap > 0 && trimmed.left(gap) == target)
            readers.insert(trimmed.mid(gap + 1).trimmed());
    }
    return true;
}

// Compares the readers called with those listed; false (each named) when
// they differ.
bool ReadersAsListed(const QSet<QByteArray> &listed)
{
    bool same = true;
    const QList<QByteArray> reachedList = fuzzing::ReadersReached();
    const QSet<QByteArray> reached(reachedList.cbegin(), reachedList.cend());
    for (const QByteArray &reader : listed)
        if (!reached.contains(reader)) {
            std::fprintf(stderr, "the listed reader %s was not reached\n", reader.constData());
            same = false;
        }
    for (const QByteArray &reader : reached)
        if (!listed.contains(reader)) {
            std::fprintf(stderr, "the reader %s is reached but not listed\n", reader.constData());
            same = false;
        }
    return same;
}

}  // namespace

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int first = 1;
    bool checkReaders = false;
    QSet<QByteArray> listed;
    if (argc >= 4 && QByteArray(argv[1]) == "--readers") {
        checkReaders = true;
        if (!ListedReaders(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]), listed)) {
            std::fprintf(stderr, "cannot read the list of readers %s\n", argv[2]);
            return 1;
        }
        first = 4;
    }
    int inputs = 0;
    // The seeds as the writers make them today must read: a writer and its
    // reader that drift apart fail here.
    for (const TFuzzSeed &seed : FuzzSeeds()) {
        if (!FuzzRead(seed.bytes)) {
            std::fprintf(stderr, "the seed %s does not read\n", qPrintable(seed.name));
            return 1;
        }
        ++inputs;
    }
    for (int a = first; a < argc; ++a) {
        const QDir folder(QString::fromLocal8Bit(argv[a]));
        const QStringList names = folder.entryList(QDir::Files, QDir::Name);
        if (names.isEmpty()) {
            std::fprintf(stderr, "no corpus in %s\n", argv[a]);
            return 1;
        }
        for (const QString &name : names) {
            QFile in(folder.filePath(name));
            // A merge may take an input away between the listing and the
            // read: it is gone, not broken.
            if (!in.open(QIODevice::ReadOnly) && !in.exists())
                continue;
            if (!in.isOpen()) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(in.fileName()));
                return 1;
            }
            const QByteArray bytes = in.readAll();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
            ++inputs;
        }
    }
    if (checkReaders && !ReadersAsListed(listed))
        return 1;
    std::printf("%d inputs replayed\n", inputs);
    return 0;
}
