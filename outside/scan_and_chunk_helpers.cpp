/*
 * Three independent helpers for searching limits, cutting text and tagging file names; they share
 * no state and leave their inputs unchanged.
 */
#include "outside/scan_and_chunk_helpers.h"

#include <algorithm>

int32_t ScanForIntBigger(std::span<const int32_t> values, int64_t value)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (int64_t(values[i]) > value)
            return int32_t(i);
    return -1;
}

QString StringInNCharacterChunks(QStringView text, int32_t n, QChar breakAt, QChar joiner)
{
    if (n < 1)
        return text.toString();
    QString result;
    result.reserve(text.size() + text.size() / n + 1);
    qsizetype start = 0;
    while (text.size() - start > n) {
        // The last break character within n + 1 places: one at position n
        // closes a chunk of exactly n characters.
        qsizetype cut = -1;
        // With the text ab,cd,ef and n = 5 the scan starts at position 5, a comma, so the chunk is
        // ab,cd and start becomes 6. The loop condition keeps start + n inside the text, and a cut
        // at start itself still moves on by one.
        for (qsizetype i = start + n; i >= start; --i)
            if (text[i] == breakAt) {
                cut = i;
                break;
            }
        if (cut >= 0) {
            result += text.mid(start, cut - start);
            start = cut + 1;
        } else {
            result += text.mid(start, n);
            start += n;
        }
        result += joiner;
    }
    result += text.mid(start);
    return result;
}

QString FilenameWithInsertion(const QString &fileName, const QString &insertion, bool beforeExtension)
{
    if (!beforeExtension)
        return fileName + insertion;
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // In a.b/c the dot is at 1 and the slash at 3, so the insertion goes at the end.
    if (dot < 0 || dot < slash)
        return fileName + insertion;
    QString result = fileName;
    result.insert(dot, insertion);
    return result;
}
