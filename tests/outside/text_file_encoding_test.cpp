// The one decision on a text file's encoding, for bytes in memory and for a
// device read through, which must always agree.
#include "outside/text_file_encoding.h"

#include "outside/code_pages.h"

#include "testsupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

using testsupport::hexBytes;

namespace {

// Starts the device halfway through the bytes, so an answer equal to the in-memory one shows that
// the decision counts from the start of the device and not from its current position. For an empty
// array the halfway point is 0.
TTextFileEncoding fromDevice(const QByteArray &bytes, uint32_t codePage, TTextFileUse use)
{
    // QBuffer works on the array behind the pointer, so it needs a changeable one that outlives
    // it. The copy is declared first and therefore destroyed last.
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    device.seek(bytes.size() / 2);
    const TTextFileEncoding found = DecideTextFileEncoding(device, codePage, use);
    EXPECT_EQ(device.pos(), bytes.size() / 2) << "the device is left where it was";
    return found;
}

// A bigger text of ASCII lines with `tail` at its end.
QByteArray asciiThen(const QByteArray &tail, qsizetype size)
{
    QByteArray bytes;
    // Whole lines of 37 bytes are added, so the ASCII part can run up to 36 bytes past `size`: a
    // size of 100 gives three lines, 111 bytes. The tail thus begins at or after `size`, never
    // before it.
    while (bytes.size() < size)
        bytes += "an ordinary line of plain ASCII text\n";
    return bytes + tail;
}

}  // namespace

TEST(TextFileEncoding, EachRuleInItsOrderForMemoryAndDevice)
{
    using K = TTextFileEncodingKind;
    // A mark does not settle UTF-8 by itself: in the row "broken after", e9 opens a three-byte
    // sequence that 42 cannot continue, so the text falls back to 8-bit and the mark is no longer
    // reported. A UTF-16 mark is believed even with nothing after it.
    const struct {
        const char *name;
        QByteArray bytes;
        TTextFileEncodingKind kind;
        bool mark;
    } cases[] = {
        {"UTF-16LE mark", hexBytes("ff fe 41 00 e9 00"), K::UTF16LE, true},
        {"UTF-16BE mark", hexBytes("fe ff 00 41 04 10"), K::UTF16BE, true},
        {"only a mark", hexBytes("ff fe"), K::UTF16LE, true},
        {"UTF-8 mark", hexBytes("ef bb bf 41 c3 a9"), K::UTF8, true},
        {"UTF-8 mark, ASCII after", hexBytes("ef bb bf 41 42"), K::UTF8, true},
        {"UTF-8 mark, broken after", hexBytes("ef bb bf 41 e9 42"), K::EightBit, false},
        {"UTF-16LE by its look", hexBytes("48 00 65 00 6c 00 6c 00 6f 00 20 00 e9 00"), K::UTF16LE, false},
        {"UTF-16BE by its look", hexBytes("00 48 00 65 00 6c 00 6c 00 6f 00 20 00 e9"), K::UTF16BE, false},
        {"UTF-8 without mark", hexBytes("c3 a9 6c c3 a8 76 65"), K::UTF8, false},
        {"Greek UTF-8", QStringLiteral("\u039a\u0391\u039b\u0397").toUtf8(), K::UTF8, false},
        {"ASCII", QByteArray("plain words"), K::EightBit, false},
        {"windows-1252", hexBytes("e9 6c e8 76 65"), K::EightBit, false},
        {"UTF-8 cut off at the end", hexBytes("41 c3 a9 ce"), K::EightBit, false},
        {"overlong UTF-8", hexBytes("41 c0 af"), K::EightBit, false},
        {"empty", QByteArray(), K::EightBit, false},
        {"ASCII, then one 1252 byte past the look",
         asciiThen(QByteArray("caf\xe9\n"), EncodingLookBytes + 100), K::EightBit, false},
        {"ASCII, then UTF-8 past the look",
         asciiThen(QByteArray("caf\xc3\xa9\n"), EncodingLookBytes + 100), K::UTF8, false},
        {"UTF-8, then one 1252 byte past the look",
         asciiThen(QByteArray("\xc3\xa9 caf\xe9\n"), EncodingLookBytes * 3 / 2).prepend("\xce\xb1 "), K::EightBit,
         false},
    };
    for (const auto &c : cases) {
        // Both uses must agree on every row here, because each text told as UTF-16 has an even
        // number of bytes. The odd length, where the uses part, has a test of its own below.
        for (const TTextFileUse use : {TTextFileUse::Reading, TTextFileUse::RoundTrip}) {
            const TTextFileEncoding inMemory = DecideTextFileEncoding(c.bytes, 1252, use);
            EXPECT_EQ(inMemory.kind, c.kind) << c.name;
            EXPECT_EQ(inMemory.byteOrderMark, c.mark) << c.name;
            // The caller's code page is carried into the answer for 8-bit text alone; for the
            // Unicode kinds it is 0, whatever was passed in.
            EXPECT_EQ(inMemory.codePage, c.kind == K::EightBit ? 1252u : 0u) << c.name;
            EXPECT_EQ(fromDevice(c.bytes, 1252, use), inMemory) << c.name;
            // The fourth argument lets a caller supply the UTF-8 check, for instance one it has
            // already made. It must change nothing in the answer, and it may be called once at
            // most, since checking a large text is costly.
            int asked = 0;
            const TTextFileEncoding judged = DecideTextFileEncoding(c.bytes, 1252, use, [&] {
                ++asked;
                return CheckUTF8(c.bytes);
            });
            EXPECT_EQ(judged, inMemory) << c.name;
            EXPECT_LE(asked, 1) << c.name;
            // A UTF-16 mark is decided before the UTF-8 question comes up, so the check is not
            // called at all.
            if (c.mark && c.kind != K::UTF8)
                EXPECT_EQ(asked, 0) << c.name;
        }
    }
}

// Unmarked UTF-16 of every script the look knows is read in the order it is
// in: its bytes as written, and the same text with each unit's bytes
// swapped.
TEST(TextFileEncoding, UnmarkedUtf16IsToldInBothOrders)
{
    using K = TTextFileEncodingKind;
    // The rows differ in how many units have a zero high byte: nearly all in English, just the
    // spaces and line end in Russian, none in the Chinese row. A rule that merely counted zero
    // bytes would fail on the later rows.
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"English", QStringLiteral("In the beginning was the word\r\n")},
        {"French with its accents", QStringLiteral("l'\u00e9l\u00e8ve na\u00eff \u00e0 la fa\u00e7ade\n")},
        {"Russian between spaces", QStringLiteral("\u043c\u0438\u0440 \u0438 \u043f\u0430\u043f\u0430\n")},
        {"Greek", QStringLiteral("\u039a\u0391\u039b\u0397 \u03bc\u03ad\u03c1\u03b1\n")},
        {"Chinese with its full stop", QStringLiteral("\u4e2d\u6587\u3002\u6f22\u5b57\u3002")},
        {"a letter beyond the first plane", QStringLiteral("\U00020000\u5b57 and more words\n")},
        {"one letter and a line end", QStringLiteral("a\n")},
    };
    for (const auto &c : cases) {
        // A QString holds its units in the host's byte order, so these bytes are little-endian on
        // a little-endian host. The size counts units and not letters: the letter beyond the first
        // plane is two units and gives four bytes.
        QByteArray little(reinterpret_cast<const char *>(c.text.utf16()), c.text.size() * 2);
        QByteArray big = little;
        // Exchanges the two bytes of each unit, so 61 00 0a 00 becomes 00 61 00 0a.
        for (qsizetype i = 0; i + 1 < big.size(); i += 2)
            std::swap(big[i], big[i + 1]);
        for (const auto &[bytes, kind] : {std::pair{little, K::UTF16LE}, std::pair{big, K::UTF16BE}}) {
            for (const TTextFileUse use : {TTextFileUse::Reading, TTextFileUse::RoundTrip}) {
                const TTextFileEncoding found = DecideTextFileEncoding(bytes, 1252, use);
                EXPECT_EQ(found.kind, kind) << c.name << " " << bytes.left(8).toHex(' ').constData();
                EXPECT_FALSE(found.byteOrderMark) << c.name;
                // With no mark there is nothing to skip, so a reader that steps over markBytes()
                // keeps the first letter.
                EXPECT_EQ(found.markBytes(), 0) << c.name;
                EXPECT_EQ(fromDevice(bytes, 1252, use), found) << c.name;
            }
        }
    }
}

TEST(TextFileEncoding, AUtf8SequenceAcrossTheDevicesBlocksIsWhole)
{
    // Multi-byte letters at every offset around the 1 MiB blocks the device
    // is read in, and at the end of the look.
    for (const qsizetype at : {EncodingLookBytes - 1, EncodingLookBytes - 2, EncodingLookBytes + (1 << 20) - 1,
                               EncodingLookBytes + (1 << 20) - 3}) {
        // The four-byte letter starts exactly at `at`. One byte before a boundary leaves one of
        // its bytes on the near side and three beyond; three bytes before leaves three and one. A
        // check that started afresh with each block would call these halves broken and answer
        // 8-bit.
        QByteArray bytes(at, 'a');
        bytes += "\xf0\x9f\x98\x80 \xce\xb1";
        // Enough text follows for the device to be read on past the letter, so that it is not
        // simply cut off by the end of the file.
        bytes += QByteArray(1 << 20, 'b');
        const TTextFileEncoding found = fromDevice(bytes, 0, TTextFileUse::Reading);
        EXPECT_EQ(found.kind, TTextFileEncodingKind::UTF8) << at;
        EXPECT_EQ(found, DecideTextFileEncoding(bytes, 0)) << at;
    }
}

TEST(TextFileEncoding, AnOddLengthIsUtf16ForReadingButNotForWritingBack)
{
    // A mark, one whole unit and half of another. The lone 42 has no place in a string of 16-bit
    // units, so a text that must be written back byte for byte is taken as 8-bit instead, while
    // reading accepts it as UTF-16.
    const QByteArray marked = hexBytes("ff fe 41 00 42");
    EXPECT_EQ(DecideTextFileEncoding(marked, 0, TTextFileUse::Reading).kind, TTextFileEncodingKind::UTF16LE);
    EXPECT_EQ(DecideTextFileEncoding(marked, 0, TTextFileUse::RoundTrip).kind, TTextFileEncodingKind::EightBit);
    EXPECT_EQ(DecideTextFileEncoding(marked, 0).markBytes(), 2);
    EXPECT_EQ(DecideTextFileEncoding(hexBytes("ef bb bf 41"), 0).markBytes(), 3);
    EXPECT_EQ(DecideTextFileEncoding(hexBytes("41"), 0).markBytes(), 0);
}

// A whole text without a NUL that is valid UTF-8 is decided without its
// UTF-16 look; the look still decides every text that holds a NUL, however
// valid its UTF-8, and a text beyond the look's reach.
TEST(TextFileEncoding, TheUtf16LookIsSkippedOnlyWhereItCannotHold)
{
    using K = TTextFileEncodingKind;
    // The first row has eight bytes, which could also be split into the units B8E4 01AD 96E6 0287,
    // so its length alone does not rule UTF-16 out. In the fourth row each byte is below 80 and a
    // NUL is valid UTF-8, so there the look has to decide before UTF-8 validity does.
    const struct {
        const char *name;
        QByteArray bytes;
        TTextFileEncodingKind kind;
    } cases[] = {
        {"UTF-8 of even length with a control", QByteArray("\xe4\xb8\xad\x01\xe6\x96\x87\x02"), K::UTF8},
        {"UTF-8 of odd length with a control", QByteArray("\xe4\xb8\xad\x01\xe6\x96\x87"), K::UTF8},
        {"ASCII with controls", QByteArray("ab\x01\x02"), K::EightBit},
        {"UTF-16 look, valid UTF-8 too", hexBytes("41 00 42 00 43 00 0a 00"), K::UTF16LE},
        {"UTF-16 look with a NUL last", hexBytes("e9 00 74 00 e9 00 0a 00"), K::UTF16LE},
        {"UTF-8 beyond the look's reach", asciiThen(QByteArray("caf\xc3\xa9\x01\n"), EncodingLookBytes + 100),
         K::UTF8},
    };
    for (const auto &c : cases) {
        const TTextFileEncoding inMemory = DecideTextFileEncoding(c.bytes, 1252, TTextFileUse::Reading);
        EXPECT_EQ(inMemory.kind, c.kind) << c.name;
        EXPECT_EQ(fromDevice(c.bytes, 1252, TTextFileUse::Reading), inMemory) << c.name;
        // The look, asked itself, agrees with the decision taken without it.
        EXPECT_EQ(IsTextUnicode(c.bytes), c.kind == K::UTF16LE) << c.name;
    }
}
