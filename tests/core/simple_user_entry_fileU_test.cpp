/*
 * Checks how a text of user entries is cut into items and handed on one by one. A test subclass of
 * the reader records what arrives through its AddIfFormatOK callback, so most tests feed bytes
 * through an in-memory buffer and compare the recorded list. Byte-order marks select UTF-16; other
 * bytes are read as Windows-1252, and the two kinds differ in which characters end a line. The
 * remaining tests cover streams too short to read, the starting position, errors thrown on the way
 * and paths that cannot be opened.
 */
#include "core/simple_user_entry_fileU.h"
#include "core/html_utils.h"
#include "outside/rtl_exceptions.h"
#include "testsupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Keeps every item it is handed, in order.
class TItemRecorder : public TSimpleUserTextFileReader {
public:
    QStringList items;
    // Makes the callback fail in the middle of a load, to show what the reader does with an
    // exception from a subclass.
    bool throwOnItem = false;

protected:
    void AddIfFormatOK(const QString &item) override
    {
        if (throwOnItem)
            throw Exception(QStringLiteral("refused"));
        items << item;
    }
};

// The bytes are taken by value because QBuffer works on the array it is pointed to, which has to
// live until the load is done.
bool LoadedFrom(TSimpleUserTextFileReader &reader, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return reader.LoadedFromStream(buffer);
}

QStringList ItemsOf(const QByteArray &bytes, bool *result = nullptr)
{
    TItemRecorder reader;
    const bool loaded = LoadedFrom(reader, bytes);
    if (result)
        *result = loaded;
    return reader.items;
}

// The text with its byte-order mark.
QByteArray Utf16(const QString &text, bool bigEndian)
{
    // The mark and the text must agree in byte order. The helper's second argument asks for
    // little-endian, hence the negation.
    return (bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2)) + testsupport::Utf16(text, !bigEndian);
}

}  // namespace

TEST(SimpleUserTextFile, EightBitTextIsCutIntoTrimmedItems)
{
    struct Case {
        const char *name;
        // The NUL row gives its length of 6 because the literal contains zeros. Its NUL between
        // "a" and "b" stays, but the line holding only a NUL is trimmed to nothing and skipped.
        QByteArray bytes;
        QStringList items;
    } cases[] = {
        {"lines and commas", QByteArray("one\r\ntwo, three\nfour"), {"one", "two", "three", "four"}},
        {"form feed and lone CR", QByteArray("a\fb\rc"), {"a", "b", "c"}},
        {"blank items skipped", QByteArray("\r\n\r\n , ,x,\n"), {"x"}},
        {"controls trimmed", QByteArray("\t  word \t\n", 10), {"word"}},
        {"comment hides its commas", QByteArray("; a, b, c\nkept"), {"kept"}},
        {"comment after an item", QByteArray("item, ;note, more\nnext"), {"item", "next"}},
        {"comment ending at CR keeps the next line", QByteArray(";c\r\nnext"), {"next"}},
        {"8-bit text is Windows-1252", QByteArray("caf\xE9,\x80"), {QString::fromUtf8("café"), QString(QChar(0x20AC))}},
        {"UTF-8 signature read as 8-bit", QByteArray("\xEF\xBB\xBFx"), {QString::fromUtf8("ï»¿x")}},
        {"vertical tab does not cut 8-bit text", QByteArray("a\vb"), {"a\vb"}},
        {"NUL inside an item stays", QByteArray("a\0b\n\0\n", 6), {QString("a") + QChar(0) + "b"}},
        {"two bytes", QByteArray("ab"), {"ab"}},
    };
    for (const Case &c : cases) {
        bool loaded = false;
        EXPECT_EQ(ItemsOf(c.bytes, &loaded), c.items) << c.name;
        EXPECT_TRUE(loaded) << c.name;
    }
}

TEST(SimpleUserTextFile, Utf16EitherByteOrder)
{
    // U+2028, U+2029 and the vertical tab each cut UTF-16 text here, though a vertical tab does
    // not cut 8-bit text. The "; x, y" line is a comment and gives no item.
    const QString text = QString::fromUtf8("&gt; 62\r\n; x, y\r\nα\u2028β\u2029γ\vδ");
    const QStringList expected = {"&gt; 62", QString::fromUtf8("α"), QString::fromUtf8("β"), QString::fromUtf8("γ"),
                                  QString::fromUtf8("δ")};
    EXPECT_EQ(ItemsOf(Utf16(text, false)), expected);
    EXPECT_EQ(ItemsOf(Utf16(text, true)), expected);
    // U+2029 ends a comment's line in UTF-16 text; U+2028 does not.
    EXPECT_EQ(ItemsOf(Utf16(QString::fromUtf8(";c,d\u2029e"), false)), QStringList{"e"});
    EXPECT_EQ(ItemsOf(Utf16(QString::fromUtf8(";c,d\u2028e\nf"), false)), QStringList{"f"});
    // An odd final byte is no code unit.
    EXPECT_EQ(ItemsOf(Utf16(QStringLiteral("ab"), false) + 'c'), QStringList{"ab"});
    EXPECT_EQ(ItemsOf(QByteArray("\xFF\xFE", 2)), QStringList{});
}

TEST(SimpleUserTextFile, TrimmingTakesOnlyBlanksAndControlCharacters)
{
    // Codes up to 32 go from both ends; the no-break space and the other
    // spaces above ASCII are characters of the item: an entity line maps
    // &nbsp; to the no-break space after its tab.
    const QChar nbsp(0x00A0);
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList items;
    } cases[] = {
        {"8-bit no-break spaces kept", QByteArray("\xA0word\xA0\n"), {nbsp + QStringLiteral("word") + nbsp}},
        {"entity line keeps its character", QByteArray(" &nbsp;\t\xA0\r\n"), {QStringLiteral("&nbsp;\t") + nbsp}},
        {"blanks around a no-break space", QByteArray("\x01 \xA0 \x1F"), {QString(nbsp)}},
        {"UTF-16 spaces above ASCII kept",
         Utf16(QString::fromUtf8("\u2000out \u3000,\u2007\u202F\t"), false),
         {QString::fromUtf8("\u2000out \u3000"), QString::fromUtf8("\u2007\u202F")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ItemsOf(c.bytes), c.items) << c.name;

    // The entity list reads that line as &nbsp; for U+00A0.
    TEntityRecList entities;
    ASSERT_TRUE(LoadedFrom(entities, QByteArray(" &nbsp;\t\xA0\r\n")));
    ASSERT_EQ(entities.Count(), 1);
    // The tab separates the entity from its character. Had trimming taken the no-break space,
    // nothing would be left after the tab to give 0xA0.
    EXPECT_EQ(entities.Items(0)->data.human, QStringLiteral("&nbsp;"));
    EXPECT_EQ(entities.Items(0)->data.char_num, 0xA0);
}

TEST(SimpleUserTextFile, ShortStreamGivesFalse)
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray("x")}) {
        // Starts as true so that the false below can only come from the call. Two bytes are the
        // least that loads.
        bool loaded = true;
        EXPECT_TRUE(ItemsOf(bytes, &loaded).isEmpty());
        EXPECT_FALSE(loaded);
    }
}

TEST(SimpleUserTextFile, StreamIsReadFromItsStart)
{
    QByteArray bytes("first,second");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Position 6 is just after "first,". A reader that did not go back to the start would deliver
    // "second" alone.
    buffer.seek(6);
    TItemRecorder reader;
    EXPECT_TRUE(reader.LoadedFromStream(buffer));
    EXPECT_EQ(reader.items, (QStringList{"first", "second"}));
}

TEST(SimpleUserTextFile, FailuresBecomeTheReaderException)
{
    QByteArray bytes("one");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TItemRecorder reader;
    reader.throwOnItem = true;
    try {
        reader.LoadedFromStream(buffer);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        // The message names the reader's method; the "refused" thrown by the callback is not what
        // the caller sees.
        EXPECT_EQ(e.Message(), QStringLiteral("TSimpleUserTextFileReader.LoadedFromStream"));
    }

    // A device that was never opened gives an exception, not the false of a stream that is too
    // short.
    QBuffer unopened(&bytes);
    EXPECT_THROW(reader.LoadedFromStream(unopened), Exception);
}

TEST(SimpleUserTextFile, FilesThatDoNotExistGiveFalse)
{
    testsupport::ScratchDir dir;
    TItemRecorder reader;
    EXPECT_FALSE(reader.LoadedFromFile(dir.file(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(reader.LoadedFromFile(QString()));
    EXPECT_FALSE(reader.LoadedFromFile(QStringLiteral("C:\\Users\\x\\html_entities.txt")));
    // A directory exists but is no file to read, so it gives false as well.
    EXPECT_FALSE(reader.LoadedFromFile(dir.path()));
    EXPECT_TRUE(reader.LoadedFromFile(dir.write(QStringLiteral("list.txt"), "a,b")));
    // The same reader was used for the failed loads, so exactly two items show that those
    // delivered nothing.
    EXPECT_EQ(reader.items, (QStringList{"a", "b"}));
}
