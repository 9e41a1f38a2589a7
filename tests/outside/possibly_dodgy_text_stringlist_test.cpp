/*
 * Follows text from bytes to lines and back: encoding detection, line splitting, loading and
 * saving. Decoding reports the encoding it settled on, and saving without an explicit encoding
 * writes the one found at loading, so a file can make the round trip byte for byte. The file tests
 * work in a scratch folder and compare raw bytes, not only text. Failures and a file name that is
 * not valid UTF-8 are covered too.
 */
#include "outside/possibly_dodgy_text_stringlist.h"

#include "outside/myfilehandling.h"
#include "testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using testsupport::hexBytes;
using testsupport::ScratchDir;

TEST(PossiblyDodgyTextStringlist, EveryLineEndsWithCRLF)
{
    TPossiblyDodgyTextStringlist list;
    // The last line has no line end here, yet the text read back gives it one.
    list.SetText(QStringLiteral("one\ntwo"));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Text(), QStringLiteral("one\r\ntwo\r\n"));
    // A lone CR ends a line, while CR LF counts once: a ends at the first CR, the second CR closes
    // an empty line, b ends at CR LF, and the final CR LF closes another empty line. Nothing
    // follows it, so there is no fifth line.
    list.SetText(QStringLiteral("a\r\rb\r\n\r\n"));
    EXPECT_EQ(list.Lines(), QStringList({"a", "", "b", ""}));
    list.SetText(QString());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Text(), QString());
}

TEST(PossiblyDodgyTextStringlist, EncodingsAreFound)
{
    struct Case {
        const char *name;
        const char *bytes;
        TTextFileEncodingKind kind;
        bool mark;
        QString text;
    };
    // A mark decides first, then valid UTF-8 with non-ASCII characters, then eight-bit. Plain
    // ASCII is reported as EightBit, though it would be valid UTF-8 as well. In the last case C3
    // needs a continuation byte, but 28 is an ordinary bracket, so each byte is read by itself.
    const Case cases[] = {
        {"UTF-16LE mark", "ff fe 41 00 e9 00", TTextFileEncodingKind::UTF16LE, true, QStringLiteral("A\u00e9")},
        {"UTF-16BE mark", "fe ff 00 41 04 10", TTextFileEncodingKind::UTF16BE, true, QStringLiteral("A\u0410")},
        {"UTF-8 mark", "ef bb bf 41 c3 a9", TTextFileEncodingKind::UTF8, true, QStringLiteral("A\u00e9")},
        {"UTF-8", "41 c3 a9", TTextFileEncodingKind::UTF8, false, QStringLiteral("A\u00e9")},
        {"ASCII", "41 42", TTextFileEncodingKind::EightBit, false, QStringLiteral("AB")},
        {"windows-1252", "41 e9 80", TTextFileEncodingKind::EightBit, false, QStringLiteral("A\u00e9\u20ac")},
        // An odd length cannot be UTF-16: read byte for byte.
        {"odd FF FE", "ff fe 41", TTextFileEncodingKind::EightBit, false, QStringLiteral("\u00ff\u00feA")},
        {"broken UTF-8", "41 c3 28", TTextFileEncodingKind::EightBit, false, QStringLiteral("A\u00c3(")},
    };
    for (const Case &c : cases) {
        TTextFileEncoding found;
        EXPECT_EQ(TPossiblyDodgyTextStringlist::DecodedText(hexBytes(c.bytes), found), c.text) << c.name;
        EXPECT_EQ(found.kind, c.kind) << c.name;
        EXPECT_EQ(found.byteOrderMark, c.mark) << c.name;
    }
}

TEST(PossiblyDodgyTextStringlist, BinaryBytesComeBackWhole)
{
    ScratchDir dir;
    QByteArray bytes;
    // CR and LF are left out because they would be taken as line ends and written back as CR LF.
    // The other 254 values include 80 straight after 7F, which is not valid UTF-8, so the content
    // is read as eight-bit.
    for (int i = 0; i < 256; ++i)
        if (i != '\r' && i != '\n')
            bytes.append(char(i));
    // Saving ends the last line with CR LF, so the original must end that way to compare equal.
    bytes.append("\r\n");
    const QString path = dir.write("binary.bin", bytes);
    TPossiblyDodgyTextStringlist list;
    ASSERT_TRUE(list.LoadFromFile(path));
    ASSERT_TRUE(list.SaveToFile(path));
    EXPECT_EQ(ScratchDir::read(path), bytes);
}

TEST(PossiblyDodgyTextStringlist, SavesInTheEncodingItWasReadIn)
{
    ScratchDir dir;
    // The FF FE mark, then a, CR, LF, b, CR, LF as two bytes each, low byte first.
    const QByteArray utf16 = hexBytes("ff fe 61 00 0d 00 0a 00 62 00 0d 00 0a 00");
    const QString path = dir.write("u.txt", utf16);
    TPossiblyDodgyTextStringlist list;
    ASSERT_TRUE(list.LoadFromFile(path));
    EXPECT_EQ(list.Text(), QStringLiteral("a\r\nb\r\n"));
    ASSERT_TRUE(list.SaveToFile(path));
    EXPECT_EQ(ScratchDir::read(path), utf16);
    // An encoding passed in overrides the remembered one: the same lines now come out as UTF-8
    // with its three-byte mark.
    ASSERT_TRUE(list.SaveToFile(path, {TTextFileEncodingKind::UTF8, 0, true}));
    EXPECT_EQ(ScratchDir::read(path), hexBytes("ef bb bf 61 0d 0a 62 0d 0a"));
}

TEST(PossiblyDodgyTextStringlist, MissingFileAndFailedSave)
{
    ScratchDir dir;
    TPossiblyDodgyTextStringlist list;
    QString error;
    EXPECT_FALSE(list.LoadFromFile(dir.file("none.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(list.Count(), 0);
    list.SetText(QStringLiteral("x"));
    // The parent folders do not exist, so the save has to report failure. The error argument may
    // be left out.
    EXPECT_FALSE(list.SaveToFile(dir.file("no/such/folder/x.txt")));
}

TEST(PossiblyDodgyTextStringlist, TheEightBitFallbackTakesTheCodePageGiven)
{
    // Reused by the three calls, so each must overwrite the previous result: page 1251, then the
    // system page, then UTF-8.
    TTextFileEncoding found;
    // Not UTF-8: the page given reads it, and the encoding names that page.
    EXPECT_EQ(TPossiblyDodgyTextStringlist::DecodedText(QByteArray("\xEC\xE8\xF0"), found, 1251),
              QStringLiteral("\u043c\u0438\u0440"));
    EXPECT_EQ(found.kind, TTextFileEncodingKind::EightBit);
    EXPECT_EQ(found.codePage, 1251u);
    EXPECT_EQ(TPossiblyDodgyTextStringlist::DecodedText(QByteArray("\xEC\xE8\xF0"), found, 0),
              QStringLiteral("\u00ec\u00e8\u00f0"));
    EXPECT_TRUE(found.isSystemEightBit());
    // Valid UTF-8 that is not plain ASCII is UTF-8 whatever page is given.
    EXPECT_EQ(TPossiblyDodgyTextStringlist::DecodedText(QByteArray("caf\xC3\xA9"), found, 1251), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(found.kind, TTextFileEncodingKind::UTF8);
}

TEST(PossiblyDodgyTextStringlist, ReadsAFileWhoseNameIsNotUTF8)
{
    ScratchDir dir;
    // The byte E9 followed by a full stop is not a valid UTF-8 sequence, so this name has to be
    // built as bytes.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/old\xE9.txt";
    QFile writer;
    // The walker's form of the name: the stray byte as U+DCE9.
    const QString name = dir.file(QStringLiteral("old")) + QChar(0xDCE9) + QStringLiteral(".txt");
    // Checked before the file is created: with another mapping the file would get a different
    // name, and the unlink below would miss it.
    ASSERT_EQ(NativeFileName(name), raw);
    ASSERT_TRUE(OpenNamedFile(writer, name, QIODevice::WriteOnly));
    writer.write("one\r\ntwo\r\n");
    writer.close();
    TPossiblyDodgyTextStringlist list;
    QString error;
    EXPECT_TRUE(list.LoadFromFile(name, &error)) << error.toStdString();
    EXPECT_EQ(list.Lines(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    ::unlink(raw.constData());
}
