// The settings store's file as every program re-reads it, and a value set
// over what was read (a damaged file gives way to a sound one).
#include "fuzz_target.h"

#include "outside/tokvault_file.h"

#include <QFile>

bool FuzzRead(const QByteArray &input)
{
    const QString path = fuzzing::WriteInput(input, QStringLiteral(".vault"));
    QFile::remove(path + QStringLiteral(".damaged"));
    QHash<QString, QVariant> direct;
    const bool sound = TTokvaultFile::Deserialise(input, direct);
    FUZZ_CHECK(direct.size() <= input.size());
    TTokvaultFile store(path);
    const QHash<QString, QVariant> values = store.values();
    FUZZ_CHECK(values.size() <= input.size());
    FUZZ_CHECK(store.lastReadDamaged() == !sound);
    if (sound) {
        // A sound file reads the same through the file as from its bytes, and
        // takes a change.
        FUZZ_CHECK(values.size() == direct.size());
        FUZZ_CHECK(store.setValue(QStringLiteral("fuzz/touched"), 1));
        QHash<QString, QVariant> after;
        FUZZ_CHECK(TTokvaultFile::Deserialise(fuzzing::ReadBack(path), after));
        FUZZ_CHECK(after.size() == direct.size() + (direct.contains(QStringLiteral("fuzz/touched")) ? 0 : 1));
    }
    return sound;
}

QList<TFuzzSeed> FuzzSeeds()
{
    QHash<QString, QVariant> values;
    values.insert(QStringLiteral("tool/3/handle"), 77);
    values.insert(QStringLiteral("flag"), true);
    values.insert(QStringLiteral("big"), qint64(1) << 40);
    values.insert(QStringLiteral("ratio"), 0.25);
    values.insert(QStringLiteral("folder"), QStringLiteral("/home/caf\u00e9"));
    values.insert(QStringLiteral("blob"), QByteArray("\x00\x01\x02", 3));
    return {{QStringLiteral("six-kinds"), TTokvaultFile::Serialise(values)},
            {QStringLiteral("empty"), TTokvaultFile::Serialise({})}};
}
