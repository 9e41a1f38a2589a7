// The column-heading block of a saved list and of a customised layout file.
#include "fuzz_target.h"

#include "core/headingsU.h"
#include "outside/mdef.h"

#include <QBuffer>

#include <algorithm>

static int LargestStandardSet()
{
    static const int largest = [] {
        int most = 0;
        for (int kind = 0; kind <= MaxListType; ++kind)
            most = std::max(most, int(StandardGridHeadingsForListType(kind).size()));
        return most;
    }();
    return largest;
}

bool FuzzRead(const QByteArray &input)
{
    QByteArray bytes = input;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TGridHeaderList list(0);
    fuzzing::Reaching("TGridHeaderList::ReadFromStream");
    const bool ok = list.ReadFromStream(buffer);
    // A block that cannot be read leaves the standard set of the kind it
    // names, which for the statistics list is longer than the block itself.
    FUZZ_CHECK(list.Count() <= input.size() + LargestStandardSet());
    for (int i = 0; i < list.Count(); ++i)
        list.ColumnTotalData(i);
    list.ToHeaderArray(10);
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    QList<TFuzzSeed> seeds;
    const TListKind kinds[] = {TListKind::WordList, TListKind::KeyWords, TListKind::Concordance,
                               TListKind::DetailedConsistency};
    for (TListKind kind : kinds) {
        TGridHeaderList list(ListTypeOf(kind));
        list.LoadStandardSet(ListTypeOf(kind));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (list.SaveToStream(buffer))
            seeds.append({QStringLiteral("kind-%1").arg(int(ListTypeOf(kind))), bytes});
    }
    return seeds;
}
