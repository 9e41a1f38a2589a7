/*
 * Builds hyperlink objects from addresses and parses whole records back. The address decides the
 * kind, the kind decides the flags, and the flags say which parts follow: a moniker for a URL or
 * file, or a counted string for a network path or a place in the workbook. In a record, eight
 * bytes of cell range come before the object. Lengths have to be checked against the bytes that
 * are left, because a cut record or a false count must end in EXLSError.
 */
#include "spreadsheet/XLSHyperlink.h"
#include "spreadsheet/Streams.h"
#include "spreadsheet/XLSError.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using testsupport::hexBytes;

namespace {

// Class ids as they lie in the record, 16 bytes each. This one opens the object; one of the other
// two comes after the flags and any names when a moniker is present.
const char *const kStdLink = "D0C9EA79 F9BA CE11 8C82 00AA004BA90B";
const char *const kUrlMoniker = "E0C9EA79 F9BA CE11 8C82 00AA004BA90B";
const char *const kFileMoniker = "03030000 0000 0000 C000 000000000046";

// An HLINK body as the writer writes it: the cell twice, then the object.
QByteArray hlinkBody(uint16_t row, uint16_t column, const QString &address, TCellHyperlinkType type)
{
    QByteArray object;
    BuildHyperlinkObject(address, type, object);
    TEasyStream body;
    // Both rows come before both columns, and the object starts at offset 8.
    body.WriteWord(row);
    body.WriteWord(row);
    body.WriteWord(column);
    body.WriteWord(column);
    body.WriteBytes(object);
    return body.Bytes();
}

uint32_t flagsOf(const QByteArray &object)
{
    TEasyStream in(object);
    // Skips the 16-byte class id and the dword after it to reach the flags.
    in.SetPosition(20);
    uint32_t flags = 0;
    in.ReadDWord(flags);
    return flags;
}

QByteArray dword(uint32_t v)
{
    TEasyStream s;
    s.WriteDWord(v);
    return s.Bytes();
}

// Expects the body to be refused with the hyperlink error, both code and message. ADD_FAILURE is
// reached only if the parser returns normally.
void expectHyperlinkError(const QByteArray &body, const char *what)
{
    TCellHyperlinkType type = hltAuto;
    uint16_t r1 = 0, r2 = 0, c1 = 0, c2 = 0;
    QString address;
    try {
        ParseHyperlinkRecord(body, type, r1, r2, c1, c2, address);
        ADD_FAILURE() << "no error for " << what;
    } catch (const EXLSError &e) {
        EXPECT_EQ(e.ErrorCode(), EXLS_INVALIDHLINK) << what;
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid data. Error in hyperlink.")) << what;
    }
}

}  // namespace

TEST(HyperlinkKind, AutomaticKindFromTheAddress)
{
    struct Case {
        const char *address;
        TCellHyperlinkType kind;
    };
    // Some addresses fit more than one rule: \\srv\x also holds a backslash but must be a network
    // path, and c:\dir has a colon but no known scheme. A word with nothing to go by is taken as a
    // URL.
    const Case cases[] = {
        {"http://example.org", hltURL},
        {"HTTP://EXAMPLE.ORG", hltURL},
        {"Https://example.org/a!b", hltURL},  // a scheme wins over "!"
        {"ftp://host/file.txt", hltURL},
        {"file://server/share/x.txt", hltURL},
        {"mailto:someone", hltURL},           // without "@"
        {"someone@example.org", hltURL},
        {"Sheet1!A1", hltCurrentWorkbook},
        {"\\\\srv\\x", hltUNC},
        {"c:\\dir\\file.txt", hltFile},
        {"dir\\file", hltFile},
        {"word", hltURL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HyperlinkKindOf(QString::fromLatin1(c.address), hltAuto), c.kind) << c.address;
    // A kind given by the caller wins even when the address plainly says otherwise.
    EXPECT_EQ(HyperlinkKindOf(QStringLiteral("http://x"), hltFile), hltFile);
}

TEST(HyperlinkObject, UrlObjectBytes)
{
    QByteArray object;
    BuildHyperlinkObject(QStringLiteral("abcde"), hltURL, object);
    const QByteArray expected = hexBytes(kStdLink) + hexBytes("02000000 03000000") + hexBytes(kUrlMoniker)
                                + hexBytes("0C000000 6100 6200 6300 6400 6500 0000");
    // 16 + 4 + 4 + 16 + 4 + 12 is 56. The URL's length, 0C, counts bytes: five characters and the
    // closing zero at two bytes each.
    EXPECT_EQ(object.size(), 56);
    EXPECT_EQ(object, expected);
}

TEST(HyperlinkObject, FileUncAndLocationBytes)
{
    QByteArray object;
    BuildHyperlinkObject(QStringLiteral("d\\f"), hltAuto, object);
    // The path goes only into the 16-bit part; the one-byte path is a lone zero with length 1. The
    // size 0C covers the 4-byte count, the 2-byte value 3 and 6 bytes of text, which has no
    // closing zero.
    EXPECT_EQ(object, hexBytes(kStdLink) + hexBytes("02000000 01000000") + hexBytes(kFileMoniker)
                          + hexBytes("0000 01000000 00 FFFFADDE 0000000000000000000000000000000000000000")
                          + hexBytes("0C000000 06000000 0300 6400 5C00 6600"));

    BuildHyperlinkObject(QStringLiteral("\\\\s"), hltAuto, object);
    // Unlike the URL, a network path is counted in characters: three and the closing zero make 4.
    // The array still held the previous object, so the builder must replace its contents, not
    // append to them.
    EXPECT_EQ(object, hexBytes(kStdLink) + hexBytes("02000000 03010000") + hexBytes("04000000 5C00 5C00 7300 0000"));

    BuildHyperlinkObject(QStringLiteral("S!A1"), hltAuto, object);
    // A place in the workbook has no moniker, so flag 8 stands alone and the string follows at
    // once. Its count of 5 includes the closing zero.
    EXPECT_EQ(object, hexBytes(kStdLink) + hexBytes("02000000 08000000")
                          + hexBytes("05000000 5300 2100 4100 3100 0000"));
}

TEST(HyperlinkObject, FlagsByKind)
{
    // Bit 1 separates an absolute target from a relative one, so c:\d\f.txt has 3 and dir\file has
    // 1. A network path adds 0x100 to 3 and is stored as a plain string although bit 0 is set.
    const std::pair<const char *, uint32_t> cases[] = {
        {"Sheet1!A1", 0x8}, {"\\\\srv\\x", 0x103}, {"dir\\file", 0x1}, {"c:\\d\\f.txt", 0x3}, {"http://x", 0x3},
    };
    for (const auto &[address, flags] : cases) {
        QByteArray object;
        BuildHyperlinkObject(QString::fromLatin1(address), hltAuto, object);
        EXPECT_EQ(flagsOf(object), flags) << address;
    }
}

TEST(HyperlinkRecord, RoundTripsEveryKind)
{
    struct Case {
        const char *address;
        TCellHyperlinkType kind;
    };
    const Case cases[] = {
        {"http://example.org/x?y=1", hltURL}, {"dir\\file.txt", hltFile}, {"c:\\dir\\file.txt", hltFile},
        {"\\\\server\\share\\a.doc", hltUNC}, {"Sheet2!B7", hltCurrentWorkbook},
    };
    for (const Case &c : cases) {
        const QString address = QString::fromLatin1(c.address);
        TCellHyperlinkType type = hltAuto;
        // None of these starting values is a right answer, so an output that the parser failed to
        // set would be noticed.
        uint16_t r1 = 9, r2 = 9, c1 = 9, c2 = 9;
        QString read;
        ParseHyperlinkRecord(hlinkBody(3, 4, address, hltAuto), type, r1, r2, c1, c2, read);
        EXPECT_EQ(type, c.kind) << c.address;
        EXPECT_EQ(read, address) << c.address;
        EXPECT_EQ(r1, 3);
        EXPECT_EQ(r2, 3);
        EXPECT_EQ(c1, 4);
        EXPECT_EQ(c2, 4);
    }
}

TEST(HyperlinkRecord, DisplayAndFrameNamesAreSkipped)
{
    // Flags: moniker, absolute, display name (bits 2 and 4), frame name.
    const QByteArray body = hexBytes("0100 0200 0300 0400") + hexBytes(kStdLink) + hexBytes("02000000 97000000")
                            + hexBytes("03000000 4100 4200 0000")       // display name "AB"
                            + hexBytes("02000000 5F00 0000")            // frame "_"
                            + hexBytes(kUrlMoniker) + hexBytes("08000000 7800 7900 0000 7A00");
    TCellHyperlinkType type = hltAuto;
    uint16_t r1 = 0, r2 = 0, c1 = 0, c2 = 0;
    QString address;
    // The flags 0x97 are 0x80 + 0x10 + 0x04 + 0x02 + 0x01. Both names must be stepped over by
    // their character counts, 3 and 2 with the closing zeros, or the moniker id would be read from
    // the wrong place.
    ParseHyperlinkRecord(body, type, r1, r2, c1, c2, address);
    EXPECT_EQ(type, hltURL);
    EXPECT_EQ(address, QStringLiteral("xy"));  // cut at the first zero character
    // The four position words are 1, 2, 3 and 4, so a mix-up of first with last or of rows with
    // columns would show.
    EXPECT_EQ(r2, 2);
    EXPECT_EQ(c2, 4);
}

TEST(HyperlinkRecord, FileMonikerTakesTheLongerPath)
{
    // Puts 24 zero bytes between the one-byte path and the size of the 16-bit part. The builder
    // starts that stretch with FFFFADDE, so the parser must not insist on either content.
    auto fileBody = [](const QByteArray &ansiPath, const QByteArray &unicodePart) {
        return hexBytes("0000 0000 0000 0000") + hexBytes(kStdLink) + hexBytes("02000000 01000000")
               + hexBytes(kFileMoniker) + hexBytes("0000") + dword(uint32_t(ansiPath.size())) + ansiPath
               + QByteArray(24, '\0') + unicodePart;
    };
    TCellHyperlinkType type = hltAuto;
    uint16_t r1, r2, c1, c2;
    QString address;
    // The explicit length 4 keeps the closing zero in the array. A size of 0 means that no 16-bit
    // path follows, which leaves the one-byte path as the answer.
    ParseHyperlinkRecord(fileBody(QByteArray("abc\0", 4), dword(0)), type, r1, r2, c1, c2, address);
    EXPECT_EQ(type, hltFile);
    EXPECT_EQ(address, QStringLiteral("abc"));

    // The size 8 is the 4-byte count, the 2-byte value 3 and one character of 2 bytes. That single
    // character is shorter than "abc" and loses.
    const QByteArray shortUnicode = dword(8) + dword(2) + hexBytes("0300 7800");
    ParseHyperlinkRecord(fileBody(QByteArray("abc\0", 4), shortUnicode), type, r1, r2, c1, c2, address);
    EXPECT_EQ(address, QStringLiteral("abc"));

    // 4 + 2 + 8 gives the size 14, and 8 bytes of text are four characters, one more than "abc"
    // has.
    const QByteArray longUnicode = dword(14) + dword(8) + hexBytes("0300 7700 7800 7900 7A00");
    ParseHyperlinkRecord(fileBody(QByteArray("abc\0", 4), longUnicode), type, r1, r2, c1, c2, address);
    EXPECT_EQ(address, QStringLiteral("wxyz"));
}

TEST(HyperlinkRecord, ShortOrDamagedBodiesRaiseCode16)
{
    // Eight bytes of range, 16 of class id and two dwords make 32, so this is one byte short. The
    // loop below starts at 32, where the flags are complete but the parts they promise are
    // missing.
    expectHyperlinkError(QByteArray(31, '\0'), "31 bytes");

    // Every cut of valid bodies fails cleanly.
    for (const char *address : {"http://example.org", "dir\\file.txt", "\\\\srv\\x", "Sheet1!A1"}) {
        const QByteArray body = hlinkBody(0, 0, QString::fromLatin1(address), hltAuto);
        for (qsizetype cut = 32; cut < body.size(); ++cut) {
            TCellHyperlinkType type = hltAuto;
            uint16_t r1, r2, c1, c2;
            QString read;
            try {
                ParseHyperlinkRecord(body.left(cut), type, r1, r2, c1, c2, read);
                ADD_FAILURE() << address << " cut at " << cut;
            } catch (const EXLSError &e) {
                EXPECT_EQ(e.ErrorCode(), EXLS_INVALIDHLINK);
            }
        }
    }

    const QByteArray head = hexBytes("0000 0000 0000 0000") + hexBytes(kStdLink) + hexBytes("02000000");
    // A character count that doubles past 32 bits.
    expectHyperlinkError(head + hexBytes("08000000") + hexBytes("FFFFFFFF 4100"), "huge location");
    expectHyperlinkError(head + hexBytes("03000000") + hexBytes(kUrlMoniker) + hexBytes("FFFFFFFF"), "huge url");
    // The id is complete but belongs to neither moniker, and a well-formed string follows it, so
    // the id alone must cause the error.
    expectHyperlinkError(head + hexBytes("03000000") + hexBytes(kStdLink) + hexBytes("02000000 0000"),
                         "unknown moniker");
    // Just four of the 16 bytes of the moniker id are present.
    expectHyperlinkError(head + hexBytes("03000000") + hexBytes("E0C9EA79"), "cut class id");
}

TEST(HyperlinkString, LengthsSkipsAndCuts)
{
    TEasyStream in(dword(3) + hexBytes("AAAA") + hexBytes("6100 0000 6200"));
    // The count of 3 is in characters, so 6 bytes are read after the 2 that are skipped. The
    // stream ends up empty although the result stops at the zero character, so the cut must not
    // shorten the read.
    EXPECT_EQ(ReadHyperlinkString(in, 2, true, true, true), hexBytes("6100"));
    EXPECT_EQ(in.ReadableSize(), 0);

    TEasyStream bytes(dword(4) + QByteArray("ab\0c", 4));
    // With the switches off the count is in bytes, and the zero in the middle is kept.
    EXPECT_EQ(ReadHyperlinkString(bytes, 0, false, false, false), QByteArray("ab\0c", 4));

    TEasyStream shortSkip(dword(0) + hexBytes("00"));
    // The count is 0, so the skip alone causes the failure: it wants two bytes and finds one.
    EXPECT_THROW(ReadHyperlinkString(shortSkip, 2, false, false, false), EXLSError);
    TEasyStream noLength(hexBytes("0100 00"));
    // Three bytes cannot hold the four-byte count.
    EXPECT_THROW(ReadHyperlinkString(noLength, 0, false, false, false), EXLSError);
}
