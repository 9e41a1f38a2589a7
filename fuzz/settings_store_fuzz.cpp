// The settings store's file as every program re-reads it, and a value set
// over what was read (a damaged file gives way to a sound one).
#include "fuzz_target.h"

#include "outside/tokvault_file.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

namespace {

// The file ends in a CRC-32 of what comes before it, which a changed byte
// almost always breaks; the same bytes with the sum made right reach the
// entries' reader.
QByteArray WithSoundSum(const QByteArray &input)
{
    if (input.size() < 4)
        return input;
    QByteArray fixed = input.left(input.size() - 4);
    const uLong sum = crc32(0L, reinterpret_cast<const Bytef *>(fixed.constData()), uInt(fixed.size()));
    char tail[4];
    qToLittleEndian<quint32>(quint32(sum), tail);
    return fixed.append(tail, 4);
}

bool ReadStore(const QByteArray &input)
{
    const QString path = fuzzing::WriteInput(input, QStringLiteral(".vault"));
    QFile::remove(path + QStringLiteral(".damaged"));
    QHash<QString, QVariant> direct;
    fuzzing::Reaching("TTokvaultFile::Deserialise");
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

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    const bool asGiven = ReadStore(input);
    const QByteArray fixed = WithSoundSum(input);
    return fixed == input ? asGiven : (ReadStore(fixed) || asGiven);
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
