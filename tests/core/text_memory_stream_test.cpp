/*
 * Tests TMyMemoryStream, which reads a text from a plain file, a zip member or a scrambled file
 * and prepares it as 8-bit or UTF-16 text. A whole text is measured first, then loaded and
 * prepared chunk by chunk, each chunk starting where the stream says the last one ended. A window
 * read takes its start from a variable the stream points to and needs no measuring. The chunk
 * owner carries settings from one text to the next, so cases that must not affect each other take
 * a fresh one. Expected texts come from literals, Qt's decoders, the code page conversion or the
 * iconv program.
 */
#include "core/text_memory_stream.h"

#include "outside/code_pages.h"
#include "outside/text_scrambling.h"
#include "outside/tokvault.h"
#include "outside/notifier.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <gtest/gtest.h>

#include <zip.h>

using testsupport::hexBytes;
using testsupport::ScratchDir;

namespace {

// Splits at the last slash and drops it. For a zip member the archive counts as the folder:
// "t.zip/two.txt" gives the folder "t.zip" and the name "two.txt", and zipEntry is the member's
// number, counted from 1, with 0 for a plain file. The name has to hold a slash, since left(-1)
// would return the whole string as the folder.
TChosenFileDetailsFullRec chosen(const QString &fullName, int32_t zipEntry = 0)
{
    TChosenFileDetailsFullRec d;
    const qsizetype slash = fullName.lastIndexOf(u'/');
    d.folder = fullName.left(slash);
    d.base.file_name = fullName.mid(slash + 1);
    d.base.zip_entry = zipEntry;
    return d;
}

// After a failed measuring or load, ok is false and error holds the stream's LastError, while text
// and chunks keep what was read before it. chunks counts the loads that succeeded, one that read
// nothing included, so it can be higher than the number of chunks that gave text.
struct TReadResult {
    bool ok = true;
    QString text;  // the chunks joined, each without its closing space
    int chunks = 0;
    bool unicode = false;
    TFileHandledRec rec;
    QString error;
};

// Reads a text chunk by chunk as the buffer processor does.
TReadResult ReadInChunks(const TChosenFileDetailsFullRec &d, TPlainTextChunkOwner &owner)
{
    TReadResult result;
    uint32_t startFrom = 0;
    // The second flag, true here, asks for a read in chunks; with false the stream reads one
    // window. The 10000 is the room for such a window and does not bound a chunk, which can take
    // TextChunkSize bytes.
    TMyMemoryStream stream(&owner, false, true, &startFrom, 10000);
    if (!stream.MeasureTheFile(d)) {
        result.ok = false;
        result.error = stream.LastError();
        return result;
    }
    uint32_t from = 0;
    for (int chunk = 0; chunk < 10000; ++chunk) {
        // A negative result is a failure, but 0 is not: it is a load that found no more bytes, and
        // PrepareChunk then returns false without an error.
        const int32_t got = stream.LoadFromAFile(chunk, d, from);
        if (got < 0) {
            result.ok = false;
            result.error = stream.LastError();
            return result;
        }
        EXPECT_EQ(stream.Size(), int64_t(got) + 8);
        ++result.chunks;
        if (stream.PrepareChunk(chunk, result.rec)) {
            result.unicode = stream.TextIsUnicode();
            // Count() includes the closing space and is in UTF-16 units or in bytes, depending on
            // TextIsUnicode(). Bytes are taken as Latin-1, so each becomes the character of the
            // same number: a windows-1252 euro sign, 0x80, arrives as U+0080, and a caller that
            // compares it has to convert it.
            const QString text = stream.TextIsUnicode()
                                     ? QString::fromUtf16(stream.TextW(), stream.Count())
                                     : QString::fromLatin1(stream.TextA(), stream.Count());
            EXPECT_TRUE(text.endsWith(u' '));
            result.text += text.chopped(1);
        }
        // The next start is asked of the stream after PrepareChunk and is not the sum of the bytes
        // got. A chunk can end before the last byte loaded, for example after a space, and the
        // rest is then read again as the beginning of the next chunk.
        from = stream.Last_chunk_ended_at;
        if (!stream.MoreToRead())
            break;
    }
    return result;
}

// Qt's decoding of UTF-8, a U+FEFF at the start kept as a character.
QString qtUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Copies the units as they lie in memory, so on a little-endian machine the low byte comes first,
// as the mark FF FE says.
QByteArray utf16LE(const QString &s, bool mark)
{
    QByteArray b = mark ? hexBytes("ff fe") : QByteArray();
    b.append(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    return b;
}

// Turns UTF-16LE into UTF-16BE with its mark, FF FE becoming FE FF. The loop stops before an odd
// last byte, which stays as it is.
QByteArray swapped(QByteArray b)
{
    for (qsizetype i = 0; i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
    return b;
}

// What iconv makes of a file, as UTF-16LE.
QString Iconv(const QString &file, const char *from)
{
    QProcess p;
    // Naming the byte order in the target makes iconv write no mark of its own. If the program
    // cannot be started or fails early, the output is empty or short and the caller's comparison
    // of sizes reports it.
    p.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QString::fromLatin1(from), QStringLiteral("-t"),
                                      QStringLiteral("UTF-16LE"), file});
    p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(out.constData()), out.size() / 2);
}

// The members are written in the order of the list, and that order gives the numbers by which the
// tests ask for them: the first is 1.
QString WriteZip(const QString &path, const QList<QPair<QString, QByteArray>> &members)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const auto &[name, bytes] : members) {
        EXPECT_EQ(zipOpenNewFileInZip64(zip, name.toUtf8().constData(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1),
                  ZIP_OK);
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return path;
}

// Lines of the given text until the bytes reach size.
QString LinesOf(const QString &line, qsizetype units)
{
    QString text;
    text.reserve(units + line.size());
    int n = 0;
    // The length is counted in UTF-16 units, so a text with Greek letters takes more bytes than
    // that in UTF-8. Each line begins with its own running number, so a piece lost, doubled or
    // moved at the edge of a chunk changes the text and is noticed.
    while (text.size() < units)
        text += QString::number(n++) + line;
    return text;
}

// A stream of a chunk owner of its own, for a text read whole in one chunk.
struct TFreshStream {
    // The stream is built with the addresses of startFrom and owner, so both are declared before
    // it. A copy of this struct would hold a stream still pointing into the first one.
    uint32_t startFrom = 0;
    TPlainTextChunkOwner owner;
    TMyMemoryStream stream{&owner, false, true, &startFrom, 10000};

    // Measured, loaded and its first chunk prepared.
    ::testing::AssertionResult PreparedWhole(const TChosenFileDetailsFullRec &file)
    {
        if (!stream.MeasureTheFile(file))
            return ::testing::AssertionFailure() << "not measured";
        // Zero counts as a failure here, although LoadFromAFile also returns it when there is
        // nothing to read, so this helper suits only texts that have bytes.
        if (stream.LoadFromAFile(0, file, 0) <= 0)
            return ::testing::AssertionFailure() << "not loaded";
        TFileHandledRec rec;
        if (!stream.PrepareChunk(0, rec))
            return ::testing::AssertionFailure() << "not prepared";
        return ::testing::AssertionSuccess();
    }
};

class TextStreamTest : public ::testing::Test {
protected:
    ScratchDir dir;
    TPlainTextChunkOwner owner;
    // Answers Yes unless a test calls setAnswer, and keeps the notices for tests that look at
    // them. scope is declared after it and therefore destroyed first, while the notifier it refers
    // to still exists.
    TRecordingNotifier notices{nbYes};
    TScopedNotifier scope{notices};
};

}  // namespace

TEST_F(TextStreamTest, MemoryHoldsTheBytesThenASpaceAndTerminator)
{
    const QString name = dir.write(QStringLiteral("a.txt"), "abc");
    uint32_t startFrom = 0;
    TMyMemoryStream stream(&owner, false, true, &startFrom, 10000);
    ASSERT_TRUE(stream.MeasureTheFile(chosen(name)));
    EXPECT_EQ(stream.fcomplete_file_size, 3u);
    // One chunk is loaded all the same, so this count, 0 for a text of three bytes, is not the
    // number of loads a caller has to make.
    EXPECT_EQ(stream.fchunks_altogether, 0);
    ASSERT_EQ(stream.LoadFromAFile(0, chosen(name), 0), 3);
    // The three bytes read are followed by the space 20 and seven zero bytes, eleven in all. That
    // is the "got + 8" which ReadInChunks expects of Size().
    EXPECT_EQ(stream.Memory().toHex(' '), hexBytes("61 62 63 20 00 00 00 00 00 00 00").toHex(' '));
    EXPECT_EQ(stream.fMemSize, 11u);
    EXPECT_FALSE(stream.MoreToRead());
}

TEST_F(TextStreamTest, WindowReadsStartOnMultiplesOf256AndTakeAtMost9998Bytes)
{
    QByteArray bytes(30000, 'x');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 26);
    const QString name = dir.write(QStringLiteral("w.txt"), bytes);
    // The load rounds the start down and writes it back through the pointer, so the caller learns
    // where the window really begins: 1000 becomes 3 * 256 = 768. Of the room of 10000, two bytes
    // are not available for text.
    uint32_t startFrom = 1000;
    TMyMemoryStream stream(&owner, false, false, &startFrom, 10000);
    ASSERT_EQ(stream.LoadFromAFile(0, chosen(name), 0), 9998);
    EXPECT_EQ(startFrom, 768u);
    EXPECT_EQ(stream.Memory().left(9998), bytes.mid(768, 9998));
    // 29999 goes down to 117 * 256 = 29952, and from there only 48 bytes are left, so a window
    // near the end of the file is simply shorter.
    startFrom = 29999;
    ASSERT_EQ(stream.LoadFromAFile(0, chosen(name), 0), 30000 - 29952);
    EXPECT_EQ(startFrom, 29952u);
}

TEST_F(TextStreamTest, ExactlyTwoMebibytesReadsInTwoChunks)
{
    QByteArray bytes;
    while (bytes.size() < int(TextChunkSize))
        bytes += "line of text\r\n";
    // Seven bytes are left free for "tail", its two-byte line break and the final Z, which bring
    // the text to TextChunkSize again.
    bytes.truncate(TextChunkSize - 7);
    bytes += "tail\r\n";
    bytes += 'Z';  // 2 MiB exactly, the last line without a break
    ASSERT_EQ(bytes.size(), int(TextChunkSize));
    const QString name = dir.write(QStringLiteral("two.txt"), bytes);
    const TReadResult r = ReadInChunks(chosen(name), owner);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.chunks, 2);
    EXPECT_EQ(r.text, QString::fromLatin1(bytes));

    // Ending with a line break, the second chunk reads nothing.
    bytes.back() = '\n';
    dir.write(QStringLiteral("two.txt"), bytes);
    uint32_t startFrom = 0;
    TMyMemoryStream stream(&owner, false, true, &startFrom, 10000);
    ASSERT_TRUE(stream.MeasureTheFile(chosen(name)));
    ASSERT_EQ(stream.LoadFromAFile(0, chosen(name), 0), int(TextChunkSize));
    TFileHandledRec rec;
    ASSERT_TRUE(stream.PrepareChunk(0, rec));
    EXPECT_EQ(stream.Last_chunk_ended_at, TextChunkSize);
    // The load starts exactly at the end of the file and returns 0, not -1. A caller has to tell
    // this from a failure and must not take text from the stream, since PrepareChunk gives none.
    ASSERT_EQ(stream.LoadFromAFile(1, chosen(name), stream.Last_chunk_ended_at), 0);
    EXPECT_FALSE(stream.PrepareChunk(1, rec));
}

TEST_F(TextStreamTest, EncodingsAreDetected)
{
    const QString english = QStringLiteral("The cat sat on the mat.\r\nAnd then it left.\r\n");
    const QString greek = QStringLiteral("\u0397 \u03b3\u03ac\u03c4\u03b1 \u03ba\u03ac\u03b8\u03b5\u03c4\u03b1\u03b9.\r\n");
    const QString chinese = QStringLiteral("\u732b\u5750\u5728\u57ab\u5b50\u4e0a\u3002\u7136\u540e\u5b83\u8d70\u4e86\u3002");
    // Two of the cases show what keeps a text 8-bit. In windows-1252, the E9 of the first word is
    // followed by a space, where UTF-8 would need a continuation byte. In the last one, a single
    // NUL among 26 bytes is not enough to make the text look like UTF-16; it is read as a space.
    const struct {
        const char *name;
        QByteArray bytes;
        bool unicode;
        QString text;
    } cases[] = {
        {"FF FE", utf16LE(english, true), true, english},
        {"FE FF", swapped(utf16LE(greek, true)), true, greek},
        {"English UTF-16 without mark", utf16LE(english, false), true, english},
        {"Greek UTF-16 without mark", utf16LE(greek, false), true, greek},
        {"Chinese UTF-16 without mark", utf16LE(chinese, false), true, chinese},
        {"ASCII", english.toLatin1(), false, english},
        {"Greek UTF-8 without mark", greek.toUtf8(), true, greek},
        {"French UTF-8 without mark", QStringLiteral("\u00e9l\u00e8ve \u00e0 Besan\u00e7on\r\n").toUtf8(), true,
         QStringLiteral("\u00e9l\u00e8ve \u00e0 Besan\u00e7on\r\n")},
        {"UTF-8 mark", QByteArray("\xef\xbb\xbf") + greek.toUtf8(), true, greek},
        {"windows-1252", QByteArray("caf\xe9 cr\xe8me\r\n"), false, QStringLiteral("caf\u00e9 cr\u00e8me\r\n")},
        {"NULs", QByteArray("plain text\0with one hole\r\n", 26), false, QStringLiteral("plain text with one hole\r\n")},
    };
    for (const auto &c : cases) {
        const QString name = dir.write(QStringLiteral("e.txt"), c.bytes);
        // A UTF-8 text leaves must_use_unicode set in its owner. With a shared owner the
        // windows-1252 case, which follows two UTF-8 ones, would come out as UTF-16 and fail.
        TPlainTextChunkOwner fresh;
        const TReadResult r = ReadInChunks(chosen(name), fresh);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.unicode, c.unicode) << c.name;
        EXPECT_EQ(r.rec.is_unicode || r.rec.converted_to_unicode, c.unicode) << c.name;
        EXPECT_EQ(fresh.use_unicode, c.unicode) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
    }
}

TEST_F(TextStreamTest, Utf8SignatureFollowsTheConversionOptions)
{
    const QString name = dir.write(QStringLiteral("s.txt"), "\xef\xbb\xbf\xce\xb1\xce\xb2 ok\r\n");
    {
        TPlainTextChunkOwner fresh;
        const TReadResult r = ReadInChunks(chosen(name), fresh);
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(fresh.must_use_unicode);
        EXPECT_EQ(r.rec.utf8_signature, 1);
        EXPECT_EQ(r.rec.converted_to_unicode, 1);
        EXPECT_EQ(r.text, QStringLiteral("\u03b1\u03b2 ok\r\n"));  // the signature is no character of the text
    }
    // With this value the stream does not prepare a text that has the signature. PrepareChunk
    // returns false, and PleaseConvertTheFileToUnicode tells the caller why, so a false result
    // alone does not mean that the text was empty. The owner's settings are left untouched.
    SetTokvaultValue(-1, QStringLiteral("ConvertTextFileOptions"), 0x14);
    {
        uint32_t startFrom = 0;
        TPlainTextChunkOwner fresh;
        TMyMemoryStream stream(&fresh, false, true, &startFrom, 10000);
        ASSERT_GT(stream.LoadFromAFile(0, chosen(name), 0), 0);
        TFileHandledRec rec;
        EXPECT_FALSE(stream.PrepareChunk(0, rec));
        EXPECT_TRUE(stream.PleaseConvertTheFileToUnicode);
        EXPECT_FALSE(fresh.must_use_unicode);
    }
    // With this value the answer given to the notifier decides. Yes makes PrepareChunk return
    // false and asks for the file to be converted; No lets the text be read as it is.
    SetTokvaultValue(-1, QStringLiteral("ConvertTextFileOptions"), 0x18);
    for (const bool agree : {true, false}) {
        notices.setAnswer(agree ? nbYes : nbNo);
        uint32_t startFrom = 0;
        TPlainTextChunkOwner fresh;
        TMyMemoryStream stream(&fresh, false, true, &startFrom, 10000);
        ASSERT_GT(stream.LoadFromAFile(0, chosen(name), 0), 0);
        TFileHandledRec rec;
        EXPECT_EQ(stream.PrepareChunk(0, rec), !agree);
        EXPECT_EQ(stream.PleaseConvertTheFileToUnicode, agree);
    }
    // The option is stored outside the fixture and would outlive this test. Left as it was, later
    // texts with a UTF-8 signature might not be prepared.
    SetTokvaultValue(-1, QStringLiteral("ConvertTextFileOptions"), 0);
}

TEST_F(TextStreamTest, UnicodeSettingsConvertEightBitTextFromTheCodePageWhenNotUtf8)
{
    // Bytes that are not valid UTF-8 are converted from the owner's code page: E1 E2 E3 are alpha,
    // beta and gamma in 1253. The second text begins with CE B1, a valid UTF-8 sequence, so it
    // reads as one alpha and not as the two characters that page 1253 has for these bytes.
    owner.must_use_unicode = true;
    owner.code_page = 1253;  // Greek
    const TReadResult greek = ReadInChunks(chosen(dir.write(QStringLiteral("g.txt"), "\xe1\xe2\xe3\r\n")), owner);
    ASSERT_TRUE(greek.ok);
    EXPECT_TRUE(greek.unicode);
    EXPECT_EQ(greek.rec.converted_to_unicode, 1);
    EXPECT_EQ(greek.text, QStringLiteral("\u03b1\u03b2\u03b3\r\n"));
    const TReadResult utf8 = ReadInChunks(chosen(dir.write(QStringLiteral("u.txt"), "\xce\xb1 x")), owner);
    EXPECT_EQ(utf8.text, QStringLiteral("\u03b1 x"));
}

// 8-bit text read as UTF-16, in single-byte pages (widened straight into the
// reader's buffer) and a double-byte one (converted apart), is what the code
// page conversion gives, every NUL a space; so is UTF-8 with and without NULs,
// whose NULs are found among its bytes.
TEST_F(TextStreamTest, TextsWidenedIntoTheReadersBufferAreTheConversionsText)
{
    // The lengths 8 and 14 are given because a plain literal would end at its first NUL. Between
    // the two pieces stands every byte from 0x80 to 0xFF, so the whole upper half of each code
    // page is converted.
    QByteArray eightBit("one\0two ", 8);
    for (int b = 0x80; b < 0x100; ++b)
        eightBit += char(b);
    eightBit += QByteArray("\r\nlast\0 line\r\n", 14);
    owner.must_use_unicode = true;
    // In 932 a lead byte takes the byte after it along, so the text can have fewer characters than
    // bytes. In the single-byte pages the two numbers are the same.
    for (const uint32_t cp : {1252u, 1251u, 437u, 932u}) {
        owner.code_page = cp;
        const TReadResult r = ReadInChunks(chosen(dir.write(QStringLiteral("e%1.txt").arg(cp), eightBit)), owner);
        ASSERT_TRUE(r.ok) << cp;
        EXPECT_EQ(r.rec.converted_to_unicode, 1) << cp;
        EXPECT_EQ(r.text, MultiByteToWideChar(cp, 0, eightBit).replace(QChar(u'\0'), QChar(u' '))) << cp;
    }
    owner.code_page = 1252;
    const QString accented = QStringLiteral("caf\u00e9 na\u00efve \u03b1\u03b2\r\n");
    // The NUL stands between two accented lines, so multi-byte sequences lie on both sides of it
    // and the units after it must still be in the right place.
    for (const bool nul : {false, true}) {
        const QString text = nul ? accented + QChar(u'\0') + accented : accented + accented;
        const TReadResult r = ReadInChunks(chosen(dir.write(QStringLiteral("u%1.txt").arg(nul), text.toUtf8())), owner);
        ASSERT_TRUE(r.ok) << nul;
        EXPECT_EQ(r.text, QString(text).replace(QChar(u'\0'), QChar(u' '))) << nul;
    }
}

// An HTML text is taken as an HTML parser takes it: comments, scripts and
// styles whole, then the tags, and the references only after them, so that
// an escaped "<" is text and is never read as a tag.
TEST_F(TextStreamTest, HtmlInEitherEncodingKeepsItsEscapedText)
{
    // The end of a paragraph or of the body, and a br or hr tag, each give a line break. A
    // less-than sign before a space is text, and a greater-than sign inside a quoted attribute
    // does not close its tag. A reference is resolved once: an escaped ampersand followed by "lt;"
    // stays the text "&lt;". References that are unknown, empty or for character 0 are kept as
    // written.
    const struct {
        const char *html, *text;
    } cases[] = {
        {"<HtMl><body>a &gt; b &#233;</body>", "a > b \u00e9\r\n"},
        {"<html><p>alpha &lt;yes|no&gt; beta</p>", "alpha <yes|no> beta\r\n"},
        {"<html>&amp;lt; &amp;amp;", "&lt; &amp;"},
        {"<html>x<b>y</b>z &#60;i&#62; &copy 2024 &#x3C;/i&#x3e;", "xyz <i> \u00a9 2024 </i>"},
        {"<html><!-- &lt;c&gt; --><script>s = \"<b>w</b>\";</script><style>p{}</style>d&eacute;j&agrave;",
         "d\u00e9j\u00e0"},
        {"<html>a<br>b<hr/>c", "a\r\nb\r\nc"},
        {"<html>1 < 2 &amp;&amp; 3 > 2", "1 < 2 && 3 > 2"},
        {"<html><a title=\"x>y\">link</a> &lt;!-- kept --&gt;", "link <!-- kept -->"},
        {"<html>&unknown; &#0; &#; &lt", "&unknown; &#0; &#; <"},
    };
    for (const auto &c : cases) {
        const QString html = QString::fromUtf8(c.html);
        // The markup is plain ASCII in every case, so toLatin1 loses nothing and both encodings
        // must give the same text. Accented letters and signs come only from the references.
        for (const QByteArray &bytes : {html.toLatin1(), utf16LE(html, true)}) {
            SCOPED_TRACE(std::string(c.html) + (bytes.startsWith("\xff\xfe") ? " UTF-16" : " 8-bit"));
            TPlainTextChunkOwner fresh;
            const TReadResult r = ReadInChunks(chosen(dir.write(QStringLiteral("h.htm"), bytes)), fresh);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.rec.is_html, 1);
            // HTML comes out as UTF-16 even when its file is 8-bit, and the owner keeps that
            // setting for the texts after it.
            EXPECT_TRUE(r.unicode);
            EXPECT_TRUE(fresh.must_use_unicode);
            EXPECT_EQ(r.text, QString::fromUtf8(c.text));
        }
    }
}

TEST_F(TextStreamTest, FiveMebibytesInChunksEqualsIconvOfTheWholeFile)
{
    // LinesOf counts units, while a Greek letter takes two bytes in UTF-8. A line of about 32
    // units is about 51 bytes, so two thirds of 5 Mi units already give more than 5 MiB.
    const QString greekLines = LinesOf(QStringLiteral(" \u0397 \u03b3\u03ac\u03c4\u03b1 \u03ba\u03ac\u03b8\u03b5\u03c4\u03b1\u03b9 "
                                                      "\u03c3\u03c4\u03bf \u03c7\u03b1\u03bb\u03af.\r\n"),
                                       5 * 1024 * 1024 * 2 / 3);
    const QString latinLines = LinesOf(QStringLiteral(" caf\u00e9 cr\u00e8me br\u00fbl\u00e9e, na\u00efve \u20ac\n"),
                                       5 * 1024 * 1024);
    const struct {
        const char *name;
        QByteArray bytes;
        const char *iconvName;
        bool mustUseUnicode;
    } cases[] = {
        {"UTF-8 Greek", greekLines.toUtf8(), "UTF-8", true},
        {"windows-1252", QByteArray(), "WINDOWS-1252", false},
        {"UTF-16", utf16LE(greekLines, true), "UTF-16", false},
    };
    for (const auto &c : cases) {
        // Empty bytes mark the windows-1252 case, whose bytes are made here one by one: the euro
        // sign becomes 0x80, and the other characters keep their number, which is the same in
        // Latin-1 and windows-1252.
        QByteArray bytes = c.bytes;
        if (bytes.isEmpty()) {
            // Every character of these lines is in windows-1252.
            for (const QChar ch : latinLines)
                bytes += ch == u'\u20ac' ? '\x80' : char(ch.unicode());
        }
        ASSERT_GT(bytes.size(), 5 * 1024 * 1024 - 100) << c.name;
        const QString name = dir.write(QStringLiteral("big.txt"), bytes);
        TPlainTextChunkOwner fresh;
        fresh.must_use_unicode = c.mustUseUnicode;
        const TReadResult r = ReadInChunks(chosen(name), fresh);
        ASSERT_TRUE(r.ok) << c.name;
        // A chunk takes at most 2 MiB, so 5 MiB need three or more. Fewer would mean that no cut
        // between chunks had been tested twice.
        EXPECT_GE(r.chunks, 3) << c.name;
        QString expected = Iconv(name, c.iconvName);
        if (expected.startsWith(u'\ufeff'))
            expected.remove(0, 1);
        QString got = r.text;
        if (!r.unicode) {
            // 8-bit chunks were collected byte for byte; these lines hold
            // Latin-1 letters and the euro sign (0x80) only.
            got.replace(QChar(0x80), QChar(0x20AC));
        }
        // The sizes are compared first and the texts as a plain truth value, so a failure does not
        // print two strings of several million characters.
        ASSERT_EQ(got.size(), expected.size()) << c.name;
        EXPECT_TRUE(got == expected) << c.name;
    }
}

TEST_F(TextStreamTest, ZipMembersAreReadByNumberAndExtractedOnce)
{
    const QByteArray small = "second member\r\n";
    QByteArray big;
    while (big.size() < 5 * 1024 * 1024)
        big += "a line in a large member " + QByteArray::number(big.size()) + "\r\n";
    const QString archive = WriteZip(dir.file(QStringLiteral("t.zip")),
                                     {{QStringLiteral("one.txt"), "first"}, {QStringLiteral("two.txt"), small},
                                      {QStringLiteral("big.txt"), big}});
    const TReadResult second = ReadInChunks(chosen(archive + QStringLiteral("/two.txt"), 2), owner);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_EQ(second.text, QString::fromLatin1(small));

    const TReadResult whole = ReadInChunks(chosen(archive + QStringLiteral("/big.txt"), 3), owner);
    ASSERT_TRUE(whole.ok);
    EXPECT_GE(whole.chunks, 3);
    EXPECT_EQ(whole.text.size(), big.size());
    EXPECT_TRUE(whole.text == QString::fromLatin1(big));

    // A window of the member is the window of the plain file.
    const QString plain = dir.write(QStringLiteral("big.txt"), big);
    // Each stream needs a start of its own, because the load writes the rounded value back:
    // 1234567 becomes 4822 * 256 = 1234432 in both. Equal memory then means that the same stretch
    // of text was read from the archive and from the file.
    uint32_t zipStart = 1234567, plainStart = 1234567;
    TMyMemoryStream fromZip(&owner, false, false, &zipStart, 10000);
    TMyMemoryStream fromFile(&owner, false, false, &plainStart, 10000);
    ASSERT_EQ(fromZip.LoadFromAFile(0, chosen(archive + QStringLiteral("/big.txt"), 3), 0), 9998);
    ASSERT_EQ(fromFile.LoadFromAFile(0, chosen(plain), 0), 9998);
    EXPECT_EQ(fromZip.Memory(), fromFile.Memory());

    // A member that is not there, and a damaged archive.
    EXPECT_FALSE(ReadInChunks(chosen(archive + QStringLiteral("/x.txt"), 9), owner).ok);
    // The bytes from 200 to 399 are inverted. The directory at the end of the archive stays as it
    // was, so the member can still be looked up there although the data before it is spoilt.
    QByteArray damaged = ScratchDir::read(archive);
    for (qsizetype i = 200; i < 400; ++i)
        damaged[i] = char(~damaged[i]);
    const QString broken = dir.write(QStringLiteral("broken.zip"), damaged);
    const TReadResult r = ReadInChunks(chosen(broken + QStringLiteral("/big.txt"), 3), owner);
    EXPECT_FALSE(r.ok);
    // A file that is no archive must also leave a message in LastError, not only a failed result.
    EXPECT_TRUE(ReadInChunks(chosen(dir.write(QStringLiteral("junk.zip"), "PK junk"), 1), owner).error.size() > 0);
}

TEST_F(TextStreamTest, ZipMemberWithAFalseSizeOrPasswordIsRefused)
{
    const QString archive = WriteZip(dir.file(QStringLiteral("s.zip")), {{QStringLiteral("a.txt"), "hello world"}});
    QByteArray bytes = ScratchDir::read(archive);
    // Raise the stated size (local header @22, central directory entry @24).
    const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    // Without this check a missing directory entry, -1, would send the write below to byte 23 of
    // the local header.
    ASSERT_GT(central, 0);
    // The member still unpacks to the 11 bytes of "hello world" while it is said to have 50. The
    // read has to fail on the difference and not return a text filled up to the stated size.
    bytes[22] = 50;
    bytes[central + 24] = 50;
    const QString falseSize = dir.write(QStringLiteral("false.zip"), bytes);
    EXPECT_FALSE(ReadInChunks(chosen(falseSize + QStringLiteral("/a.txt"), 1), owner).ok);

    // GTEST_SKIP leaves the test at once, so the check of the false size, which needs no tool,
    // stands before it.
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty())
        GTEST_SKIP() << "no zip tool";
    dir.write(QStringLiteral("p.txt"), "secret text\n");
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"),
                                      QStringLiteral("p.zip"), QStringLiteral("p.txt")});
    ASSERT_TRUE(zip.waitForFinished(30000));
    const TReadResult r = ReadInChunks(chosen(dir.file(QStringLiteral("p.zip/p.txt")), 1), owner);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("encrypted")));
}

TEST_F(TextStreamTest, ScrambledTextReadsBackAsTheOriginal)
{
    // Three Mi units take 6 MiB as UTF-16, enough for three chunks, so the text is also
    // unscrambled correctly across the places where chunks meet.
    const QString original = LinesOf(QStringLiteral(" hidden \u00e9 text\r\n"), 3 * 1024 * 1024);
    const QString name = dir.file(QStringLiteral("s.MVencrypted"));
    ASSERT_TRUE(SavedTextAsStream(TextFileContentsEsculhambado(original, u"key"), name));
    const TReadResult r = ReadInChunks(chosen(name), owner);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.unicode);
    EXPECT_GE(r.chunks, 3);
    EXPECT_TRUE(r.text == original);

    // A flagged text without a sound mark fails clearly.
    TChosenFileDetailsFullRec flagged = chosen(dir.write(QStringLiteral("f.MVencrypted"), utf16LE(original.left(9), true)));
    // The extension is what makes the stream expect scrambled text. These are nine plain UTF-16
    // characters with a proper mark, which would read well under another name; here they must give
    // an error and not garbled text.
    const TReadResult bad = ReadInChunks(flagged, owner);
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.error.contains(QStringLiteral("no scrambled text")));
}

TEST_F(TextStreamTest, FilesOf2GiBOrMoreAreRefused)
{
    // 2^31 is the first size that a signed 32-bit number cannot hold. 2^32 + 10 would look like 10
    // bytes if the size were cut to 32 bits, so it shows that the full size is tested.
    for (const qint64 size : {qint64(1) << 31, (qint64(1) << 32) + 10}) {
        const QString name = dir.file(QStringLiteral("huge.txt"));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing writes no data, so the file takes little room where sparse files exist; a file
        // system that refuses the size ends the test here.
        if (!file.resize(size))
            GTEST_SKIP() << "no sparse files here";
        file.close();
        uint32_t startFrom = 0;
        TMyMemoryStream stream(&owner, false, true, &startFrom, 10000);
        EXPECT_FALSE(stream.MeasureTheFile(chosen(name)));
        EXPECT_TRUE(stream.LastError().contains(QStringLiteral("2 GiB")));
        // Loading is refused on its own account too, with -1, even if a caller goes on after the
        // failed measuring.
        EXPECT_EQ(stream.LoadFromAFile(0, chosen(name), 0), -1);
        QFile::remove(name);
    }
    EXPECT_FALSE(notices.notices.isEmpty());
}

TEST_F(TextStreamTest, OddTextsFailCleanlyOrReadCorrectly)
{
    // None of these is an error. The bare mark and the ten NULs leave nothing but white space,
    // which the trimmed() below removes. In the odd UTF-16 text the last byte, 42, has no partner
    // and is dropped, so only the A remains.
    const struct {
        const char *name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"empty", QByteArray(), QString()},
        {"only a mark", hexBytes("ff fe"), QString()},
        {"odd UTF-16", hexBytes("ff fe 41 00 42"), QStringLiteral("A")},
        {"all NULs", QByteArray(10, '\0'), QString()},
    };
    for (const auto &c : cases) {
        const TReadResult r = ReadInChunks(chosen(dir.write(QStringLiteral("odd.txt"), c.bytes)), owner);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.text.trimmed(), c.text) << c.name;
    }

    // No line breaks at all: the cut keeps every UTF-8 sequence whole.
    QByteArray noBreaks;
    while (noBreaks.size() < 3 * 1024 * 1024)
        noBreaks += "\xce\xb1\xce\xb2\xce\xb3 ";
    noBreaks.prepend('x');  // so that 2 MiB falls inside a sequence
    TPlainTextChunkOwner unicode;
    unicode.must_use_unicode = true;
    const TReadResult r = ReadInChunks(chosen(dir.write(QStringLiteral("nb.txt"), noBreaks)), unicode);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.chunks, 2);
    EXPECT_TRUE(r.text == QString::fromUtf8(noBreaks));

    // A file that vanishes after measuring.
    const QString gone = dir.write(QStringLiteral("gone.txt"), "text");
    uint32_t startFrom = 0;
    TMyMemoryStream stream(&owner, false, true, &startFrom, 10000);
    ASSERT_TRUE(stream.MeasureTheFile(chosen(gone)));
    QFile::remove(gone);
    // A file that cannot be opened at this point raises an exception and does not return -1, so a
    // caller that loads after measuring has to be ready for both.
    EXPECT_THROW(stream.LoadFromAFile(0, chosen(gone), 0), EFOpenError);
}

TEST_F(TextStreamTest, APreparsedCopyIsUsedInsteadOfTheText)
{
    const QString name = dir.write(QStringLiteral("p.txt"), "text\r\n");
    uint32_t startFrom = 0;
    TMyMemoryStream stream(&owner, true, true, &startFrom, 10000);
    // There is no copy yet, so the six bytes of the text are read, but bufferFilename already
    // holds the name under which the copy is looked for.
    EXPECT_EQ(stream.LoadFromAFile(0, chosen(name), 0), 6);
    EXPECT_EQ(stream.bufferFilename, name + QStringLiteral(".MVpreparsed"));
    dir.write(QStringLiteral("p.txt.MVpreparsed"), "x");
    // The same stream finds the copy that has been written since, so it looks again at each load
    // of chunk 0. The result is then a special value and not a number of bytes.
    EXPECT_EQ(stream.LoadFromAFile(0, chosen(name), 0), PreparsedFileResult);
    EXPECT_TRUE(stream.has_MVBufferFile);
    // Only chunk 0 reports the copy. Asked for chunk 1, the stream reads the text itself, here
    // again six bytes from position 0.
    EXPECT_EQ(stream.LoadFromAFile(1, chosen(name), 0), 6);
}

TEST_F(TextStreamTest, MemberTwoOfAnArchiveMadeByTheZipTool)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty())
        GTEST_SKIP() << "no zip tool";
    dir.write(QStringLiteral("first.txt"), "first text\n");
    dir.write(QStringLiteral("second.txt"), "second text\r\nwith two lines\r\n");
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("made.zip"), QStringLiteral("first.txt"),
                                      QStringLiteral("second.txt")});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);
    const TChosenFileDetailsFullRec d = chosen(dir.file(QStringLiteral("made.zip/second.txt")), 2);
    uint32_t startFrom = 0;
    TMyMemoryStream stream(&owner, false, true, &startFrom, 10000);
    ASSERT_TRUE(stream.MeasureTheFile(d));
    // The measured size is that of the unpacked member: 13 bytes for the first line and 16 for the
    // second, each with its two-byte break.
    EXPECT_EQ(stream.fcomplete_file_size, 29u);
    const TReadResult r = ReadInChunks(d, owner);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, QStringLiteral("second text\r\nwith two lines\r\n"));
}

TEST_F(TextStreamTest, EachTextIsDecidedOnItsOwn)
{
    // Whatever the texts before it left in the settings, a text is read as
    // the same characters: an 8-bit text from the code page, a UTF-8 text as
    // UTF-8.
    const QString french = QStringLiteral("\u00e9l\u00e8ve caf\u00e9\r\n");
    const QString cp1252 = dir.write(QStringLiteral("w.txt"), QByteArray("\xe9l\xe8ve caf\xe9\r\n"));
    const QString utf8 = dir.write(QStringLiteral("u.txt"), french.toUtf8());
    for (const bool before : {false, true}) {
        TPlainTextChunkOwner fresh;
        fresh.must_use_unicode = before;
        const TReadResult eightBit = ReadInChunks(chosen(cp1252), fresh);
        EXPECT_EQ(eightBit.unicode, before);
        // The 8-bit text is UTF-16 only when the setting was on before. Either way it can be
        // compared with the same string, because E9 and E8 have the same number in windows-1252,
        // Latin-1 and Unicode.
        EXPECT_EQ(eightBit.unicode ? eightBit.text : QString::fromLatin1(eightBit.text.toLatin1()), french) << before;
        const TReadResult unicode = ReadInChunks(chosen(utf8), fresh);
        EXPECT_TRUE(unicode.unicode);
        EXPECT_EQ(unicode.text, french) << before;
        EXPECT_TRUE(fresh.must_use_unicode) << "the document now holds its results in UTF-16";
    }
}

// An owner whose texts are read in a run of its own.
class TOwnerInRun : public TPlainTextChunkOwner {
public:
    // Keeps a reference, so the run has to outlive the owner. Owners made one after another for
    // the same run share what that run remembers.
    explicit TOwnerInRun(TRunContext &run) : run_(run) {}
    TRunContext &RunContext() const override { return run_; }

private:
    TRunContext &run_;
};

// The decision on a text read again for a window is remembered by the run
// that made it: a text changed behind the stamp (same size, same time) is
// still read as the run first decided, while another run decides it anew.
TEST_F(TextStreamTest, EachRunRemembersTheEncodingsItDecided)
{
    QByteArray utf8;
    while (utf8.size() < 20000)
        utf8 += QStringLiteral("\u03ba\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 ").toUtf8();
    const QString name = dir.write(QStringLiteral("w.txt"), utf8);
    const QDateTime written = QFileInfo(name).lastModified();
    // Owner and stream are new in every call, so only the run can carry a decision from one call
    // to the next.
    const auto windowEncoding = [&](TRunContext &run) {
        TOwnerInRun owner(run);
        uint32_t startFrom = 256 * 17;
        // The word is eight Greek letters of two bytes and a space, 17 bytes. The window takes 94
        // of them, 1598 bytes, and the two bytes added are the part of the room that holds no
        // text.
        TMyMemoryStream stream(&owner, false, false, &startFrom, 17 * 94 + 2);
        EXPECT_EQ(stream.LoadFromAFile(0, chosen(name), 0), 17 * 94);
        TFileHandledRec rec;
        EXPECT_TRUE(stream.PrepareChunk(0, rec));
        return stream.Encoding().kind;
    };
    TRunContext first;
    EXPECT_EQ(windowEncoding(first), TTextFileEncodingKind::UTF8);
    // A row of E9 bytes is not valid UTF-8, so whoever decides anew must say EightBit. The length
    // is kept, and the time read before the change is set again below, so size and time no longer
    // show that the text is another one.
    dir.write(QStringLiteral("w.txt"), QByteArray(utf8.size(), '\xe9'));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(written, QFileDevice::FileModificationTime));
    file.close();
    TRunContext second;
    EXPECT_EQ(windowEncoding(first), TTextFileEncodingKind::UTF8);
    EXPECT_EQ(windowEncoding(second), TTextFileEncodingKind::EightBit);
    EXPECT_EQ(windowEncoding(ProcessRunContext()), TTextFileEncodingKind::EightBit);
}

TEST_F(TextStreamTest, AWindowOfAnUnmarkedUtf8TextIsUtf8)
{
    QByteArray bytes;
    while (bytes.size() < 20000)
        bytes += QStringLiteral("\u03ba\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 ").toUtf8();
    const QString name = dir.write(QStringLiteral("w.txt"), bytes);
    // A multiple of 256 and of the 17 bytes of a word, and whole words.
    uint32_t startFrom = 256 * 17;
    TMyMemoryStream stream(&owner, false, false, &startFrom, 17 * 94 + 2);
    ASSERT_EQ(stream.LoadFromAFile(0, chosen(name), 0), 17 * 94);
    TFileHandledRec rec;
    ASSERT_TRUE(stream.PrepareChunk(0, rec));
    ASSERT_TRUE(stream.TextIsUnicode());
    // The closing space is left out of the comparison. The start is a multiple of 17, so the bytes
    // cut from the file begin and end with whole words and can be decoded on their own.
    EXPECT_EQ(QString::fromUtf16(stream.TextW(), stream.Count() - 1), QString::fromUtf8(bytes.mid(256 * 17, 17 * 94)));

    // The text changed since: it is decided anew.
    dir.write(QStringLiteral("w.txt"), QByteArray(30000, '\xe9'));
    startFrom = 256 * 17;
    TPlainTextChunkOwner fresh;
    TMyMemoryStream again(&fresh, false, false, &startFrom, 17 * 94 + 2);
    ASSERT_EQ(again.LoadFromAFile(0, chosen(name), 0), 17 * 94);
    ASSERT_TRUE(again.PrepareChunk(0, rec));
    // The file has grown from 20009 to 30000 bytes, so the decision remembered for the old text
    // must not be used, unlike in the test above, where size and time were kept the same.
    EXPECT_EQ(again.Encoding().kind, TTextFileEncodingKind::EightBit);
    EXPECT_FALSE(again.TextIsUnicode());
}

namespace {

// Where each chunk of a text ended, and the text the chunks give.
struct TCuts {
    // Byte offsets in the file, its mark included, so a test can look at the bytes on both sides
    // of a cut. The end of the last chunk is not kept, as nothing is cut there.
    QList<uint32_t> ends;
    QString text;
};

TCuts CutsOf(const QString &name, TPlainTextChunkOwner &owner)
{
    TCuts cuts;
    uint32_t startFrom = 0;
    TMyMemoryStream stream(&owner, false, true, &startFrom, 10000);
    EXPECT_TRUE(stream.MeasureTheFile(chosen(name)));
    uint32_t from = 0;
    for (int chunk = 0; chunk < 100; ++chunk) {
        EXPECT_GE(stream.LoadFromAFile(chunk, chosen(name), from), 0);
        TFileHandledRec rec;
        if (stream.PrepareChunk(chunk, rec)) {
            const QString text = stream.TextIsUnicode() ? QString::fromUtf16(stream.TextW(), stream.Count())
                                                        : QString::fromLatin1(stream.TextA(), stream.Count());
            cuts.text += text.chopped(1);
        }
        // The end is noted even when a chunk gave no text, so the list has one entry for each load
        // until the last is removed.
        from = stream.Last_chunk_ended_at;
        cuts.ends << from;
        if (!stream.MoreToRead())
            break;
    }
    cuts.ends.removeLast();  // the end of the file
    return cuts;
}

QByteArray RepeatedTo(const QByteArray &piece, qsizetype size, const QByteArray &lead = QByteArray())
{
    QByteArray bytes = lead;
    while (bytes.size() < size)
        bytes += piece;
    return bytes;
}

}  // namespace

TEST_F(TextStreamTest, AChunkWithoutALineBreakEndsAfterACharacterNoWordHolds)
{
    const qsizetype size = 5 * 1024 * 1024;
    const QString greekWord = QStringLiteral("\u039a\u0391\u039b\u0397\u039c\u0388\u03a1\u0391");
    const struct {
        const char *name;
        QString text;  // repeated to 5 MiB after an "x" that moves the cuts
        bool utf16;
        QString keptInWords;
        // The text before each cut ends with one of these; empty: anywhere.
        QString endsWith;
    } cases[] = {
        {"ASCII words", QStringLiteral("iniquity and "), false, QString(), QStringLiteral(" ")},
        {"UTF-8 words", QStringLiteral("Besan\u00e7on l'\u00e9t\u00e9 "), false, QString(), QStringLiteral(" ")},
        {"UTF-8 Greek words", greekWord + u' ', false, QString(), QStringLiteral(" ")},
        {"UTF-16 words", QStringLiteral("\u00e9t\u00e9 \u03b1\u03b2 "), true, QString(), QStringLiteral(" ")},
        {"punctuation, no space", QStringLiteral("alpha,beta;"), false, QString(), QStringLiteral(",;")},
        {"an allowed character is passed over", QStringLiteral("don't;"), false, QStringLiteral("'"),
         QStringLiteral(";")},
        {"one word", greekWord, false, QString(), QString()},
    };
    for (const auto &c : cases) {
        QString whole = QStringLiteral("x");
        // Counts one byte for each unit of the UTF-8 texts, so those with accented or Greek
        // letters become larger than 5 MiB: the one of Greek capitals alone comes to about 10 MiB.
        while (whole.size() * (c.utf16 ? 2 : 1) < size)
            whole += c.text;
        const QByteArray bytes = c.utf16 ? hexBytes("ff fe") + testsupport::Utf16(whole, true) : whole.toUtf8();
        const QString name = dir.write(QStringLiteral("nb.txt"), bytes);
        TPlainTextChunkOwner fresh;
        // These characters count as parts of a word. With the apostrophe among them, a cut inside
        // "don't" is wrong, and the semicolon is the only place left.
        fresh.kept_in_words = c.keptInWords;
        const TCuts cuts = CutsOf(name, fresh);
        EXPECT_GE(cuts.ends.size(), 2) << c.name;
        EXPECT_TRUE(cuts.text == whole) << c.name;
        for (const uint32_t end : cuts.ends) {
            // One endless word offers no place to cut, so the cut only has to fall between
            // characters. In UTF-8 a continuation byte has the bits 10 at its top, so the byte
            // after the cut, masked with C0, must not be 80.
            if (c.endsWith.isEmpty()) {
                // Whole characters even so.
                EXPECT_NE(uint8_t(bytes[end]) & 0xC0, 0x80) << c.name << " at " << end;
                continue;
            }
            // For UTF-16 the two bytes before the cut are joined, low byte first. For UTF-8 the
            // last byte is enough, because the characters allowed there are ASCII; a byte from
            // inside a longer sequence is 80 or more and matches none of them.
            const QChar before = c.utf16 ? QChar(char16_t(uint8_t(bytes[end - 2]) | (uint8_t(bytes[end - 1]) << 8)))
                                         : QChar(uchar(bytes[end - 1]));
            EXPECT_TRUE(c.endsWith.contains(before)) << c.name << " cut at " << end << " after U+"
                                                     << std::hex << int(before.unicode());
        }
    }
}

// The prepared text, however it was made, has every NUL turned into a space
// (wherever it lies, near or far from the start), a closing space and four
// zero bytes after it; handed over it is the same bytes, and the stream holds
// no text until its next chunk.
TEST_F(TextStreamTest, PreparedTextHasItsNulsBlankedAndZerosAfterAndIsHandedOverWhole)
{
    QString longUnits;
    for (int i = 0; i < 40; ++i)
        longUnits += QChar(u'a' + i % 26);
    QString withNuls = longUnits;
    // Forty units are two blocks of 16 and a rest of eight. The NULs lie at both ends, on either
    // side within the blocks, next to each other at 16 and 17, and in the rest, so a search that
    // goes by blocks is tested in each part.
    for (const int at : {0, 7, 16, 17, 33, 39})
        withNuls[at] = QChar(u'\0');
    QString blanked = withNuls;
    blanked.replace(QChar(u'\0'), QChar(u' '));
    // Texts that are not UTF-16 hold fewer NULs, or they would take its look.
    QString oneNul = longUnits;
    oneNul[17] = QChar(u'\0');
    QString oneBlanked = oneNul;
    oneBlanked[17] = QChar(u' ');
    const QString greekTail = QStringLiteral("\u03b1\u03b2");
    const struct {
        const char *name;
        QByteArray bytes;
        bool unicode;
        QString text;
    } cases[] = {
        {"UTF-16 with its mark", utf16LE(withNuls, true), true, blanked},
        {"UTF-8", (oneNul + greekTail).toUtf8(), true, oneBlanked + greekTail},
        {"8-bit", oneNul.toLatin1(), false, oneBlanked},
    };
    for (const auto &c : cases) {
        const QString name = dir.write(QStringLiteral("n.txt"), c.bytes);
        TFreshStream fresh;
        TMyMemoryStream &stream = fresh.stream;
        ASSERT_TRUE(fresh.PreparedWhole(chosen(name))) << c.name;
        ASSERT_EQ(stream.TextIsUnicode(), c.unicode) << c.name;
        const int32_t count = stream.Count();
        ASSERT_EQ(count, c.text.size() + 1) << c.name;
        const qsizetype unitBytes = c.unicode ? 2 : 1;
        // For the UTF-16 case this makes 80 bytes of text, two for the space and four zeros, 86 in
        // all. The 8-bit case has 40 + 1 + 4 = 45. The zeros are counted in bytes, so their number
        // does not depend on the width of a unit.
        const QByteArray expected =
            (c.unicode ? QByteArray(reinterpret_cast<const char *>(c.text.utf16()), c.text.size() * 2)
                       : c.text.toLatin1()) +
            (c.unicode ? QByteArray(" \0", 2) : QByteArray(" ")) + QByteArray(PreparedTextTerminatorBytes, '\0');
        const char *prepared = c.unicode ? reinterpret_cast<const char *>(stream.TextW()) : stream.TextA();
        EXPECT_EQ(QByteArray(prepared, count * unitBytes + PreparedTextTerminatorBytes), expected) << c.name;
        // The array already holds something, so the text must replace its contents and not be
        // added to them. The look through the prepared pointer comes before this call, since the
        // stream gives its text away here.
        QByteArray handed("room of the one it goes to");
        stream.HandOverText(handed);
        EXPECT_EQ(handed, expected) << c.name;
        EXPECT_EQ(stream.Count(), 0) << c.name;
    }
}

// A text read whole in one chunk is decided as DecideTextFileEncoding decides
// its bytes, whether the UTF-8 test is passed on the way by decoding it or
// checked on its own; a text decided UTF-8 reads as Qt's decoder gives it
// (NULs blanked), and its byte marks count the UTF-8 of the units before them.
TEST_F(TextStreamTest, WholeTextsAreDecidedAsTheirBytesAndReadAsQtDecodesThem)
{
    // About 20 KB, far less than one chunk. Every ninth line has characters of two, three and four
    // bytes in UTF-8; the last of them takes two UTF-16 units, so units and bytes drift apart in
    // different ways.
    QByteArray words;
    for (int i = 0; i < 2000; ++i)
        words += "word " + QByteArray::number(i) + (i % 9 == 0 ? " \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n" : "\n");
    // Two of the texts go wrong only after 2000 good lines, so a decision made from the first
    // part, or a decoding already under way, would not be enough. Which of the cases still count
    // as UTF-8 is not written here but asked of DecideTextFileEncoding below.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", words},
        {"UTF-8 with its mark", "\xef\xbb\xbf" + words},
        {"UTF-8 with a NUL", words + QByteArray("a\0b", 3)},
        {"UTF-8 with a noncharacter", words + "\xef\xbf\xbe" + words},
        {"UTF-8 with a wrong byte near its end", words + "\xff" + "end"},
        {"UTF-8 cut off at its end", words + "\xe2\x82"},
        {"a mark and ASCII", "\xef\xbb\xbf" "plain words\n"},
        {"ASCII", "plain words\n"},
        {"windows-1252", "caf\xe9 " + words},
        {"UTF-16 with its mark", utf16LE(QString::fromUtf8(words), true)},
    };
    for (const auto &c : cases) {
        const QString name = dir.write(QStringLiteral("w.txt"), c.bytes);
        TFreshStream fresh;
        TMyMemoryStream &stream = fresh.stream;
        ASSERT_TRUE(fresh.PreparedWhole(chosen(name))) << c.name;
        const TTextFileEncoding want = DecideTextFileEncoding(c.bytes, fresh.owner.code_page);
        EXPECT_EQ(stream.Encoding(), want) << c.name;
        std::vector<TUtf8Mark> marks;
        const bool marked = stream.HandOverUtf8Marks(marks);
        EXPECT_EQ(marked, want.kind == TTextFileEncodingKind::UTF8) << c.name;
        if (want.kind != TTextFileEncodingKind::UTF8)
            continue;
        // The mark is cut off before decoding, because qtUtf8 would keep it as a character, while
        // the stream does not count it to the text.
        QString text = qtUtf8(c.bytes.sliced(want.markBytes()));
        text.replace(QChar(u'\0'), QChar(u' '));
        ASSERT_EQ(stream.Count(), text.size() + 1) << c.name;
        EXPECT_EQ(QStringView(stream.TextW(), text.size()), text) << c.name;
        // A text of fewer than 1024 units has no marks at all, as with the short one of a mark and
        // ASCII. A user of the marks has to cope with an empty list and count from the start.
        EXPECT_EQ(marks.empty(), text.size() < 1024) << c.name;
        // Each mark pairs an index in UTF-16 units with the UTF-8 bytes before it: an accented e
        // adds one unit and two bytes, the euro sign one and three, the emoji two and four. The
        // file's own mark is not counted. A NUL turned into a space changes nothing, since both
        // are one byte.
        for (const TUtf8Mark &m : marks)
            ASSERT_EQ(m.bytes, text.first(m.index).toUtf8().size()) << c.name << " at " << m.index;
    }
}
