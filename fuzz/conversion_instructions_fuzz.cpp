// Conversion instruction files as the batch converter reads them, each
// parsed line then made into a search item.
#include "fuzz_target.h"

#include "programs/formatmill/formatmillsearchengine.h"

#include <QBuffer>

// Loads the instructions, then turns each into a search item, even when loading failed part of the
// way. An input counts as read only if loading succeeded and gave at least one instruction.
bool FuzzRead(const QByteArray &input)
{
    QByteArray bytes = input;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TFormatmillTranslationList list;
    list.mode = TC_multiple_changes;
    fuzzing::Reaching("TFormatmillTranslationList::LoadFromStream");
    const bool ok = list.LoadFromStream(buffer);
    FUZZ_CHECK(list.Count() <= input.size());
    TTextConvertSWItems items(1033, false);
    for (int i = 0; i < list.Count(); ++i)
        items.AddASearchWord(list.Item(i));
    // A line may yield no item, but never more than one.
    FUZZ_CHECK(items.arr.size() <= size_t(list.Count()));
    return ok && list.Count() > 0;
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QString lines = QStringLiteral(
        "\"colour\" -> \"color\"\r\n/I \"THE\" -> \"the\"\r\n/L \"a*b\" -> \"ab\"\r\n\"<*>\" -> \"\"\r\n"
        "/A \"START\" -> \"> \"\r\n\"caf\u00e9\" -> \"cafe\"\r\n\"{CHR(42)}\" -> \"star\"\r\n");
    // The length is given because these two bytes are the little-endian byte order mark, not text.
    // The units after it are copied as they lie in memory, two bytes each.
    QByteArray utf16("\xff\xfe", 2);
    utf16.append(reinterpret_cast<const char *>(lines.utf16()), lines.size() * 2);
    return {{QStringLiteral("utf8"), lines.toUtf8()}, {QStringLiteral("utf16"), utf16}};
}
