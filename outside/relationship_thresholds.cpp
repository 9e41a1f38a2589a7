/*
 * Packs the minimums, the mode and the reserved bytes into one byte array for the settings store,
 * unpacks them again, and tests a set of scores against them. A read starts from the default
 * record, so an entry that is absent, of another type or of the wrong length gives the defaults. A
 * write replaces the whole entry.
 */
#include "outside/relationship_thresholds.h"

#include "outside/binary_stream.h"
#include "outside/tokvault_file.h"

#include <QBuffer>
#include <QVariant>

#include <limits>

namespace {

const QString StoreKey = QStringLiteral("ConcgramMutualChecks");

}  // namespace

QByteArray TConcgramMutualChecks::ToBytes() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TBinaryWriter out(buffer);
    for (float minimum : min_scores)
        out.f32(minimum);
    out.u8(threshold_mode);
    out.raw(reserved_25.data(), qint64(reserved_25.size()));
    return bytes;
}

bool TConcgramMutualChecks::FromBytes(const QByteArray &bytes)
{
    // Six floats of four bytes, the mode and three reserved bytes make 28; a shorter or longer
    // array is turned down before reading.
    if (bytes.size() != Size)
        return false;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TBinaryReader in(buffer);
    TConcgramMutualChecks read;
    for (float &minimum : read.min_scores)
        minimum = in.f32();
    read.threshold_mode = in.u8();
    for (uint8_t &b : read.reserved_25)
        b = in.u8();
    if (!in.ok())
        return false;
    *this = read;
    return true;
}

TConcgramMutualChecks DefaultConcgramMutualChecks()
{
    TConcgramMutualChecks checks;
    // lowest() is the most negative finite float; min() would be the smallest positive normal one
    // and would reject zero and negative scores.
    checks.min_scores.fill(std::numeric_limits<float>::lowest());
    return checks;
}

void GetConcgramMutualChecks(TConcgramMutualChecks &checks)
{
    TConcgramMutualChecks read = DefaultConcgramMutualChecks();
    const QVariant stored = Tokvault().value(StoreKey);
    if (stored.metaType().id() == QMetaType::QByteArray)
        read.FromBytes(stored.toByteArray());
    checks = read;
}

void SetConcgramMutualChecks(const TConcgramMutualChecks &checks)
{
    Tokvault().setValue(StoreKey, QVariant(checks.ToBytes()));
}

bool PassesRelationshipThresholdTests(const TConcgramMutualChecks &checks,
                                      const std::array<float, MutualInfoProcCount> &scores)
{
    int reached = 0;
    for (size_t k = 0; k < scores.size(); ++k)
        if (scores[k] >= checks.min_scores[k])
            ++reached;
    return checks.threshold_mode == 0 ? reached == MutualInfoProcCount : reached > 0;
}
