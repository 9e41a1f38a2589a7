// Zip archives as the text chooser lists them: the entries, their count and
// the archive's comment.
#include "fuzz_target.h"

#include "core/batch_procedures.h"
#include "outside/zip_utils.h"

#include <QDir>
#include <QFile>

bool FuzzRead(const QByteArray &input)
{
    const QString path = fuzzing::WriteInput(input, QStringLiteral(".zip"));
    QList<TZipEntryInfo> entries;
    fuzzing::Reaching("ListZipEntries");
    const bool ok = ListZipEntries(path, entries);
    // A central-directory entry takes at least 46 bytes.
    FUZZ_CHECK(qint64(entries.size()) * 46 <= input.size());
    // Asked of the file afresh, apart from the entries listed above, and held to the same bound:
    // 100 bytes of input allow two entries (92), not three (138).
    const int32_t count = ZipEntryCount(path);
    FUZZ_CHECK(qint64(count) * 46 <= input.size());
    FUZZ_CHECK(ZipArchiveComment(path).size() <= input.size());
    // The answer is not used: the call has only to come back, whatever the input.
    IsAZipFile(path);
    for (const TZipEntryInfo &e : entries)
        FUZZ_CHECK(e.name.size() <= input.size());
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QString base = fuzzing::WorkFolder() + QStringLiteral("/zipseed");
    QDir().mkpath(base + QStringLiteral("/sub"));
    const char *files[][2] = {{"/a.txt", "the quick fox"}, {"/sub/caf\xc3\xa9.txt", "ran off"}};
    for (const auto &f : files) {
        // Closed by its destructor at the end of each round, so the text is written out before the
        // folder is packed.
        QFile out(base + QString::fromUtf8(f[0]));
        if (out.open(QIODevice::WriteOnly))
            out.write(f[1]);
    }
    const QString archive = fuzzing::WorkFolder() + QStringLiteral("/seed.zip");
    QFile::remove(archive);
    // Any result but two packed files gives no seeds, which also covers a file that could not be
    // opened above.
    if (ZipFolderIntoArchive(archive, base, QByteArray("a comment"), nullptr, nullptr) != 2)
        return {};
    return {{QStringLiteral("two-entries"), fuzzing::ReadBack(archive)}};
}
