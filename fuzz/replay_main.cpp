// Replays a fuzz target over its stored corpus: every file of the folders
// given (seeds and inputs that once failed) and the target's own seeds. A
// crash or a failed check ends the program abnormally; a seed that does
// not read fails, and so does a folder with no input, so a lost corpus does
// not pass unnoticed.
#include "fuzz_target.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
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
    for (int a = 1; a < argc; ++a) {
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
    std::printf("%d inputs replayed\n", inputs);
    return 0;
}
