// Word-list indexes opened read-only as the word-list program opens them:
// the four files of an index (mark-up starts, statistics, tokens, types),
// packed into one input as a uint32 length and the bytes of each in turn.
#include "fuzz_target.h"
#include "index_seed.h"

bool FuzzRead(const QByteArray &input)
{
    const QString name = fuzzing::WorkFolder() + QStringLiteral("/fuzzed.tokens");
    const QList<QByteArray> files = fuzzing::Unpacked(input, 4);
    fuzzseeds::WriteIndexFiles(name, input);
    TIndexHandler index(nullptr, nullptr, name, imReadOnly, wordlist_settings_rec{});
    index.SetShuffleSeed(1);
    if (!index.LoadedTheFiles())
        return false;
    const int32_t tokens = index.CurrentTokenIndexSize();
    FUZZ_CHECK(qint64(tokens) * 16 <= files[2].size());
    for (int32_t n : {0, 1, tokens - 1, tokens}) {
        try {
            index.IndexTokenRecFromN(n);
        } catch (const EIndexSeekError &) {
        }
    }
    index.ReadAllTypesAgain();
    return true;
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QByteArray index = fuzzseeds::PackedIndex();
    return index.isEmpty() ? QList<TFuzzSeed>{} : QList<TFuzzSeed>{{QStringLiteral("two-texts"), index}};
}
