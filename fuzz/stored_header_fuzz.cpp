// The 57-byte header every results file starts with, read from the file as
// the programs read it to learn a file's tool and list kind.
#include "fuzz_target.h"

#include "outside/mdef.h"

bool FuzzRead(const QByteArray &input)
{
    TCheckSignature check;
    fuzzing::Reaching("ReadStoredFileHeader");
    const bool ok = ReadStoredFileHeader(fuzzing::WriteInput(input, QStringLiteral(".lst")), check);
    FUZZ_CHECK(check.SignatureText().size() <= TCheckSignature::MaxSignatureLength);
    if (ok)
        FUZZ_CHECK(input.size() >= 57);
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    QList<TFuzzSeed> seeds;
    for (int tool : {1, 3, 5}) {
        const TCheckSignature check = MakeCheckSignature(tool, 1);
        seeds.append({QStringLiteral("tool-%1").arg(tool), check.ToBytes().left(57)});
    }
    return seeds;
}
