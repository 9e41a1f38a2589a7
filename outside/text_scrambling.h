#pragma once
// Scrambled texts (".MVencrypted"): both directions of the one scrambled
// form of the suite. The batch converter scrambles a text and saves it; the
// text reader unscrambles it again, with no key given.
//
// The form hides a text from a casual look; it is no encryption. Everything
// needed to unscramble lies in the file itself (the seed in the mark), so
// anybody who knows this form can read the text back.
//
// A scrambled file, byte by byte:
//   0     FF FE                the UTF-16 little-endian byte-order mark
//   2     the 102-byte mark    (below)
//   104   the scrambled text   UTF-16LE units, each XOR-ed with the key stream
//
// The mark (ScrambleMarkSize bytes, little-endian fields):
//   0    32 bytes  "MVscrambledText1" in UTF-16LE (ScrambleSignature)
//   32   uint16    version, 1
//   34   uint16    0
//   36   uint64    seed of the key stream (made from the key text)
//   44   int64     length of the text in UTF-16 units
//   52   uint32    CRC-32 of the text's UTF-16LE bytes
//   56   46 bytes  0
//
// The key stream is a function of the seed and the byte's place in the text
// alone (byte j of the text, counted from the end of the mark, is XOR-ed with
// byte j mod 8 of a 64-bit mix of the seed and j div 8), so any stretch of a
// scrambled file can be unscrambled on its own: a reader that takes a file in
// chunks unscrambles each chunk by its offset.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>

constexpr int ScrambleMarkSize = 102;
// The mark as UTF-16 units (the scrambled string carries it in front).
constexpr int ScrambleMarkUnits = ScrambleMarkSize / 2;
// Where the scrambled text starts in a scrambled file: the byte-order mark
// and the mark.
constexpr int ScrambledTextStart = 2 + ScrambleMarkSize;
constexpr char16_t ScrambleSignature[] = u"MVscrambledText1";
constexpr uint16_t ScrambleVersion = 1;
// The extension under which scrambled texts are saved.
constexpr char16_t ScrambledTextExtension[] = u".MVencrypted";

// What the mark of a scrambled text says.
struct TScrambleMark {
    uint64_t seed = 0;
    int64_t length = 0;  // UTF-16 units of the text
    uint32_t checksum = 0;
};

// The seed that a key text gives (the same key, the same seed).
uint64_t ScrambleSeedOfKey(QStringView key);

// The scrambled form of text under key: the mark (51 units), then the text's
// units scrambled. This is what the batch converter holds and saves.
QString TextFileContentsEsculhambado(QStringView text, QStringView key);

// The text back from its scrambled form. False (text empty) when the form
// does not begin with a sound mark, is shorter or longer than the mark says,
// or its checksum does not fit.
bool TextFileContentsUnscrambled(QStringView scrambled, QString &text);

// Writes the scrambled form as a scrambled file (the byte-order mark, then
// the units little-endian), atomically: a failed save leaves an old file
// whole. False when the form does not begin with a sound mark, or the save
// fails (error says why).
bool SavedTextAsStream(QStringView scrambled, const QString &fileName, QString *error = nullptr);

// The mark that begins the scrambled form of text under key (the first
// ScrambleMarkUnits units TextFileContentsEsculhambado gives).
QString ScrambleMarkOf(QStringView text, QStringView key);

// Writes the scrambled file of a text not yet scrambled, a stretch at a time,
// so that the text and its scrambled form are never both held: mark is the
// text's ScrambleMarkOf, and as many units of text as the mark counts are
// scrambled (the text may go on past them). The file is the one
// SavedTextAsStream saves for TextFileContentsEsculhambado's form. False when
// the mark is not sound, the text is shorter than it says or its checksum
// does not fit (no file is then replaced), or the save fails.
bool SavedTextScrambledAsStream(QStringView mark, QStringView text, const QString &fileName,
                                QString *error = nullptr);

// Reads a whole scrambled file back: false (text empty, error set) when the
// file cannot be read, lacks the byte-order mark or the mark, or is damaged.
bool LoadedScrambledTextFile(const QString &fileName, QString &text, QString *error = nullptr);

// The 102 mark bytes for a text (its units) and seed.
QByteArray ScrambleMarkBytes(QStringView text, uint64_t seed);
// Reads the 102 bytes of a mark; false when they are not a mark of this form
// (wrong signature or version, a negative length).
bool ReadScrambleMark(QByteArrayView markBytes, TScrambleMark &mark);

// XORs count bytes that lie textByteOffset bytes after the end of the mark
// with the key stream of seed. Scrambling and unscrambling are the same
// operation. A negative offset is taken as 0.
void ScrambleBytesInPlace(uint64_t seed, int64_t textByteOffset, char *data, int64_t count);
