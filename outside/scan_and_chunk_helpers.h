#pragma once
// Small runtime helpers of the results tools: finding the slot of a value
// among ascending limits, cutting a long comma-separated text into
// printable chunks, putting a tag into a file name before its extension,
// and comparing the primary languages of two locale identifiers.

#include <QChar>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <span>

// The index of the first element greater than value, scanning from the
// start; -1 when there is none. With ascending section starts closed by
// 2147483647, the answer p names the section holding value as p - 1 (0: no
// section has begun yet).
int32_t ScanForIntBigger(std::span<const int32_t> values, int64_t value);

// text cut into chunks of at most n characters, joined by joiner. A chunk
// ends at the last breakAt character that keeps it within n (that character
// is dropped, the joiner stands in its place); a run of more than n
// characters without one is cut at n. n below 1 gives the text unchanged.
QString StringInNCharacterChunks(QStringView text, int32_t n, QChar breakAt = QLatin1Char(','),
                                 QChar joiner = QLatin1Char('\t'));

// fileName with insertion put in: before the extension of the file-name
// part when beforeExtension (at the end when the name has no extension),
// else at the very end. A dot inside a folder name is no extension.
QString FilenameWithInsertion(const QString &fileName, const QString &insertion, bool beforeExtension);

// Whether two LCIDs share their primary language (the low ten bits).
inline bool SamePrimaryLanguage(uint32_t a, uint32_t b) { return (a & 0x3FF) == (b & 0x3FF); }
