/*
 * Checks the scrambled form of a text: a mark of fixed size, holding a seed, the text's length and
 * its checksum, followed by the text's units changed by a stream that the seed determines. The
 * tests go from the bytes of the mark to whole texts in memory, then to stretches unscrambled
 * separately, and last to files. Reading back takes the seed from the mark and accepts the result
 * when signature, version, length and checksum all fit.
 */
#include "outside/text_scrambling.h"

#include "testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

using testsupport::hexBytes;
using testsupport::ScratchDir;

namespace {

// Puts the low byte of each unit first whatever the host's own order, so U+4E2D gives 2d 4e. The
// expected bytes in these tests thus do not depend on the machine.
QByteArray unitsLE(QStringView text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

const QString kText = QStringLiteral("Der Text, \u00e9t\u00e9 \u03b1\u03b2\u03b3 \u4e2d\u6587\r\nline two\r\n");

}  // namespace

TEST(TextScrambling, TheMarkHasItsStatedLayout)
{
    const QString text = QStringLiteral("ab");
    const QByteArray mark = ScrambleMarkBytes(text, 0x1122334455667788ull);
    // 32 bytes of signature, 4 of version, 8 of seed, 8 of length, 4 of checksum and 46 zero bytes
    // make 102, which is 51 units.
    ASSERT_EQ(mark.size(), 102);
    QByteArray expected = unitsLE(u"MVscrambledText1");
    expected += hexBytes("01 00 00 00");                 // version 1, 0
    expected += hexBytes("88 77 66 55 44 33 22 11");     // seed
    expected += hexBytes("02 00 00 00 00 00 00 00");     // two units
    // CRC-32 of 61 00 62 00 (as zlib and every CRC-32 tool compute it).
    const QByteArray crc = hexBytes("5f 46 15 f5");
    expected += crc;
    expected += QByteArray(46, '\0');
    EXPECT_EQ(mark.toHex(' '), expected.toHex(' '));

    TScrambleMark read;
    ASSERT_TRUE(ReadScrambleMark(mark, read));
    EXPECT_EQ(read.seed, 0x1122334455667788ull);
    EXPECT_EQ(read.length, 2);
    // The checksum is stored low byte first, so 5f 46 15 f5 reads as F515465F.
    EXPECT_EQ(read.checksum, 0xF515465Fu);
}

TEST(TextScrambling, ScrambledFormRoundTripsAndHidesTheText)
{
    const QString scrambled = TextFileContentsEsculhambado(kText, u"my key");
    ASSERT_EQ(scrambled.size(), ScrambleMarkUnits + kText.size());
    EXPECT_FALSE(scrambled.contains(QStringLiteral("line two")));
    EXPECT_FALSE(scrambled.contains(QStringLiteral("Der Text")));
    // The same key gives the same form; another key another one.
    EXPECT_EQ(TextFileContentsEsculhambado(kText, u"my key"), scrambled);
    // Compared from behind the mark, so that a difference in the mark alone, such as its seed,
    // cannot satisfy the test.
    EXPECT_NE(TextFileContentsEsculhambado(kText, u"my kez").mid(ScrambleMarkUnits), scrambled.mid(ScrambleMarkUnits));

    QString back;
    ASSERT_TRUE(TextFileContentsUnscrambled(scrambled, back));
    EXPECT_EQ(back, kText);

    QString empty;
    // An empty text still has a form, the mark by itself. Success shows in the return value, since
    // the text that comes back is empty as after a refusal.
    ASSERT_TRUE(TextFileContentsUnscrambled(TextFileContentsEsculhambado(u"", u"k"), empty));
    EXPECT_TRUE(empty.isEmpty());
}

TEST(TextScrambling, AnyStretchUnscramblesByItsOffsetAlone)
{
    const QString scrambled = TextFileContentsEsculhambado(kText, u"key");
    TScrambleMark mark;
    ASSERT_TRUE(ReadScrambleMark(unitsLE(scrambled.left(ScrambleMarkUnits)), mark));
    const QByteArray body = unitsLE(scrambled.mid(ScrambleMarkUnits));
    const QByteArray plain = unitsLE(kText);
    // Cuts at every place, odd ones included, in three pieces.
    for (int cut1 = 0; cut1 <= body.size(); cut1 += 3) {
        // The second cut lies halfway between the first and the end. With the first at 3, the next
        // piece begins on the high byte of the second unit, so the stream has to be reckoned in
        // bytes and not in units.
        const int cut2 = (cut1 + body.size()) / 2;
        QByteArray joined;
        for (const auto &[from, to] : {std::pair{0, cut1}, std::pair{cut1, cut2}, std::pair{cut2, int(body.size())}}) {
            QByteArray piece = body.mid(from, to - from);
            // Seed and offset are all the call is given; a stream that carried state over from the
            // piece before would fail as soon as a cut moved.
            ScrambleBytesInPlace(mark.seed, from, piece.data(), piece.size());
            joined += piece;
        }
        ASSERT_EQ(joined, plain) << "cut at " << cut1;
    }
}

TEST(TextScrambling, DamagedFormsAreRefused)
{
    const QString good = TextFileContentsEsculhambado(kText, u"key");
    QString text = QStringLiteral("untouched");
    struct Case {
        const char *name;
        QString form;
    };
    QString badSignature = good;
    badSignature[0] = u'X';
    QString badVersion = good;
    // The signature fills units 0 to 15, so unit 16 is the first half of the version, which goes
    // from 1 to 2.
    badVersion[16] = QChar(2);
    QString changedUnit = good;
    // Flips the lowest bit of the fourth text unit. Mark and length still fit, so the checksum is
    // what has to notice it.
    changedUnit[ScrambleMarkUnits + 3] = QChar(changedUnit[ScrambleMarkUnits + 3].unicode() ^ 1);
    const Case cases[] = {
        {"empty", QString()},
        {"shorter than the mark", good.left(ScrambleMarkUnits - 1)},
        {"wrong signature", badSignature},
        {"wrong version", badVersion},
        {"cut short", good.left(good.size() - 1)},
        {"one unit more", good + QChar(u'x')},
        {"a changed unit", changedUnit},
        {"plain text", kText},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(TextFileContentsUnscrambled(c.form, text)) << c.name;
        // A refusal empties the output, so a caller that overlooks the result is not left with
        // text from an earlier call.
        EXPECT_TRUE(text.isEmpty()) << c.name;
    }
}

TEST(TextScrambling, SavedFileIsUtf16WithMarkAndReadsBack)
{
    ScratchDir dir;
    const QString name = dir.file(QStringLiteral("t.MVencrypted"));
    const QString scrambled = TextFileContentsEsculhambado(kText, u"key");
    ASSERT_TRUE(SavedTextAsStream(scrambled, name));
    const QByteArray bytes = ScratchDir::read(name);
    // Two bytes of UTF-16 mark, 102 of scramble mark, then two for each unit of the text.
    ASSERT_EQ(bytes.size(), 2 + 102 + 2 * kText.size());
    EXPECT_EQ(bytes.left(2), hexBytes("ff fe"));
    EXPECT_EQ(bytes.mid(2, 32), unitsLE(u"MVscrambledText1"));
    EXPECT_EQ(bytes.mid(2), unitsLE(scrambled));

    QString back;
    ASSERT_TRUE(LoadedScrambledTextFile(name, back));
    EXPECT_EQ(back, kText);
}

TEST(TextScrambling, SavingAndLoadingRefuseWhatIsNotScrambled)
{
    ScratchDir dir;
    const QString name = dir.file(QStringLiteral("old.MVencrypted"));
    const QByteArray old = hexBytes("ff fe 41 00");
    dir.write(QStringLiteral("old.MVencrypted"), old);
    QString error;
    EXPECT_FALSE(SavedTextAsStream(kText, name, &error));
    EXPECT_FALSE(error.isEmpty());
    // The refused save leaves the earlier file byte for byte as it was, so the text has to be
    // checked before the target is replaced.
    EXPECT_EQ(ScratchDir::read(name), old);

    QString text;
    EXPECT_FALSE(LoadedScrambledTextFile(name, text));
    EXPECT_FALSE(LoadedScrambledTextFile(dir.file(QStringLiteral("missing")), text));
    // Big-endian mark, odd length.
    const QByteArray body = unitsLE(TextFileContentsEsculhambado(kText, u"k"));
    dir.write(QStringLiteral("be"), hexBytes("fe ff") + body);
    EXPECT_FALSE(LoadedScrambledTextFile(dir.file(QStringLiteral("be")), text));
    // One byte more than whole units, behind a valid mark and form.
    dir.write(QStringLiteral("odd"), hexBytes("ff fe") + body + "x");
    EXPECT_FALSE(LoadedScrambledTextFile(dir.file(QStringLiteral("odd")), text));
    EXPECT_TRUE(text.isEmpty());
}
