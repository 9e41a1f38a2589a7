#include "programs/formatmill/plaintextreader_unit.h"

#include "outside/character_kinds.h"
#include "outside/text_scrambling.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using testsupport::ScratchDir;

TEST(PlainTextReader, LinesReadBackEachWithCRLF)
{
    TPlainTextReaderCType1 reader;
    reader.SetText(QStringLiteral("first\nsecond"));
    EXPECT_EQ(reader.Text(), QStringLiteral("first\r\nsecond\r\n"));
    // The kinds: one per character of the text, and two more.
    ASSERT_EQ(reader.Wchar_kinds_start().size(), size_t(reader.Text().size()) + 2);
    EXPECT_NE(reader.Wchar_kinds_start()[0], 0);
    EXPECT_EQ(reader.Wchar_kinds_start().back(), 0);
}

TEST(PlainTextReader, TheKindsAreThoseOfTheWholeText)
{
    TPlainTextReaderCType1 reader;
    reader.SetText(QString::fromUtf16(u"Ab 1\r\n\r\n\u0416\u0301\U0001F600\t.\nlast \u00a0"));
    const QString text = reader.Text();
    std::vector<uint16_t> whole(size_t(text.size()) + 2, 0);
    ASSERT_TRUE(GetStringTypeExNT2000(true, 0, CT_CTYPE1, text.utf16(), int32_t(text.size()), whole.data()));
    EXPECT_EQ(reader.Wchar_kinds_start(), whole);
    // A step's result stored since leaves them the kinds of the text set.
    reader.StoreTextDirect(QStringLiteral("1"));
    EXPECT_EQ(reader.Wchar_kinds_start(), whole);
    reader.SetText(QStringLiteral("1"));
    EXPECT_EQ(reader.Wchar_kinds_start().size(), size_t(3 + 2));
}

TEST(PlainTextReader, UTF8ReadAs8BitIsRepaired)
{
    ScratchDir dir;
    TPlainTextReaderCType1 reader;
    ASSERT_TRUE(reader.LoadFromFile(dir.write("utf8.txt", "caf\xC3\xA9\r\n")));
    EXPECT_EQ(reader.Text(), QString::fromUtf16(u"caf\u00e9\r\n"));

    // The same bytes taken as 8-bit characters and set as text.
    reader.SetEncoding(TTextFileEncoding::SystemEightBit());
    reader.SetText(QString::fromUtf16(u"caf\u00c3\u00a9"));
    EXPECT_EQ(reader.Text(), QString::fromUtf16(u"caf\u00e9\r\n"));
    EXPECT_EQ(reader.Encoding().kind, TTextFileEncodingKind::UTF8);

    // The direct store repairs nothing; 8-bit text that is no UTF-8 stays.
    reader.SetEncoding(TTextFileEncoding::SystemEightBit());
    reader.StoreTextDirect(QString::fromUtf16(u"caf\u00c3\u00a9"));
    EXPECT_EQ(reader.Text(), QString::fromUtf16(u"caf\u00c3\u00a9\r\n"));
    reader.SetText(QString::fromUtf16(u"na\u00efve"));
    EXPECT_EQ(reader.Text(), QString::fromUtf16(u"na\u00efve\r\n"));
    EXPECT_TRUE(reader.Encoding().isSystemEightBit());
}

TEST(PlainTextReader, EncryptedSaveWritesTheScrambledForm)
{
    ScratchDir dir;
    TPlainTextReaderCType1 reader;
    reader.SetText(QStringLiteral("the lines"));
    reader.SetEncryptedString(TextFileContentsEsculhambado(u"hidden text", u"key"));
    reader.Encrypted = true;
    const QString path = dir.file("x.MVencrypted");
    ASSERT_TRUE(reader.SaveToFile(path));
    QString back;
    ASSERT_TRUE(LoadedScrambledTextFile(path, back));
    EXPECT_EQ(back, QStringLiteral("hidden text"));

    // A string that is no scrambled form is not saved.
    reader.SetEncryptedString(QStringLiteral("plain"));
    EXPECT_FALSE(reader.SaveToFile(dir.file("y.MVencrypted")));
    EXPECT_FALSE(QFile::exists(dir.file("y.MVencrypted")));
}

// Given the mark alone, the save scrambles the lines as it writes them: the
// file is the one the whole scrambled form gives, for texts outside ASCII
// and longer than a stretch, and only as many units as the mark counts go in.
TEST(PlainTextReader, EncryptedSaveOfTheMarkAloneScramblesTheTextAsItWrites)
{
    ScratchDir dir;
    const QString texts[] = {
        QString::fromUtf16(u"caf\u00e9 na\u00efve \u00c5ngstr\u00f6m \u2014 \U0001F600"),
        QString::fromUtf16(u"<p>\u201cquoted\u201d &amp; \u20ac5</p>").repeated(5000),
        QString(),
    };
    for (const QString &text : texts) {
        TPlainTextReaderCType1 reader;
        reader.Encrypted = true;
        reader.StoreTextDirect(text + QStringLiteral("\r\n"));
        reader.SetEncryptedString(TextFileContentsEsculhambado(text, u"key"));
        const QString whole = dir.file("whole.MVencrypted");
        ASSERT_TRUE(reader.SaveToFile(whole));
        reader.SetEncryptedString(ScrambleMarkOf(text, u"key"));
        const QString marked = dir.file("mark.MVencrypted");
        ASSERT_TRUE(reader.SaveToFile(marked));
        QFile a(whole), b(marked);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << text.size();
        QString back;
        ASSERT_TRUE(LoadedScrambledTextFile(marked, back));
        EXPECT_EQ(back, text);
    }

    // Lines that are not the text the mark was made of are not saved, and
    // leave no file.
    TPlainTextReaderCType1 reader;
    reader.Encrypted = true;
    reader.StoreTextDirect(QStringLiteral("other text\r\n"));
    reader.SetEncryptedString(ScrambleMarkOf(u"the text", u"key"));
    QString error;
    EXPECT_FALSE(reader.SaveToFile(dir.file("z.MVencrypted"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.file("z.MVencrypted")));
}
