/*
 * Checks the tables that describe the list kinds and the 57-byte header at the start of stored
 * files. Kinds run from 0 to 42, each with a signature text, a name, an extension and an owning
 * tool; 43 stands for no known kind. The header tests build headers with MakeCheckSignature or
 * HeaderBytes, put them in scratch files or a buffer, and see whether the readers recognise them
 * and report the right kind. Reading relies on the signature texts being distinct, which the first
 * test makes sure of.
 */
#include "outside/mdef.h"
#include "outside/my_types.h"
#include "outside/myfilehandling.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Gives a header with chosen fields, so that wrong ones can be made too, followed by filler bytes
// standing for a file's contents. Pass extra as 0 for a file that ends with its header.
QByteArray HeaderBytes(int32_t toolSignature, int32_t length, const QByteArray &text, int extra = 10)
{
    TCheckSignature c;
    c.tool_signature = toolSignature;
    c.header_length = length;
    c.SetSignatureText(text);
    return c.ToBytes() + QByteArray(extra, 'x');
}

}  // namespace

TEST(ListKinds, EveryKindHasADistinctShortSignatureANameAndAnExtension)
{
    QSet<QByteArray> signatures;
    for (int list = 0; list <= 42; ++list) {
        const QByteArray sig(list_signature32[size_t(list)]);
        EXPECT_GT(sig.size(), 0) << list;
        // The text has to fit the header's field of 40 bytes.
        EXPECT_LT(sig.size(), 40) << list;
        EXPECT_EQ(ListSignature(list), QString::fromLatin1(sig));
        signatures.insert(sig);
        EXPECT_GT(qstrlen(list_type_as_string[size_t(list)]), 0u) << list;
        const QString ext = DefaultExtFromListType(list);
        EXPECT_TRUE(ext.startsWith(QLatin1Char('.')) && ext.size() > 1) << list;
        EXPECT_LE(ToolTypeFromListType(list), 21) << list;
    }
    // The set drops duplicates, so 43 entries mean that no two kinds share a text and a file's
    // kind can be told from it.
    EXPECT_EQ(signatures.size(), 43);
    // Numbers outside 0 to 42 get empty texts and tool 21, without reading beyond the tables.
    for (int list : {-1, 43, 200}) {
        EXPECT_TRUE(ListSignature(list).isEmpty());
        EXPECT_TRUE(DefaultExtFromListType(list).isEmpty());
        EXPECT_EQ(ToolTypeFromListType(list), 21);
        EXPECT_FALSE(IsLikeWordList(list));
    }
}

TEST(ListKinds, OwningToolsAndWordListLikeKinds)
{
    EXPECT_EQ(ToolTypeFromListType(0), 0);   // word list
    EXPECT_EQ(ToolTypeFromListType(1), 2);   // key words
    EXPECT_EQ(ToolTypeFromListType(10), 1);  // concordance
    EXPECT_EQ(ToolTypeFromListType(19), 0);  // statistics
    EXPECT_EQ(ToolTypeFromListType(23), 0);  // index
    EXPECT_TRUE(IsLikeWordList(0));
    // Kinds with heading tables of their own are never word-list-like.
    for (int list : {1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 24, 28, 33})
        EXPECT_FALSE(IsLikeWordList(list)) << list;
    EXPECT_EQ(DefaultExtFromListType(19), QStringLiteral(".stats"));
}

TEST(ListKinds, WinCodepagesFollowTheCodePageChoices)
{
    const std::array<uint16_t, 15> expected = {0, 1250, 1251, 1252, 1253, 1254, 1255, 1256,
                                               1257, 1258, 874, 932, 936, 949, 950};
    EXPECT_EQ(win_codepages, expected);
}

TEST(ListKinds, MyWordLengthCountsWhatTheReaderSees)
{
    struct Case {
        const char *utf8;
        int length;
    };
    // Some literals are split, as in "\x80" "b", because b is a hex digit and would be taken into
    // the escape. The cases show that the length is neither bytes nor UTF-16 units: the non-BMP
    // letter takes two units but counts once, while a combining accent or joiner adds nothing.
    const Case cases[] = {
        {"", 0},
        {"word", 4},
        {"caf\xC3\xA9", 4},               // precomposed e acute
        {"cafe\xCC\x81", 4},              // e + combining acute
        {"\xF0\x9D\x90\x80" "b", 2},     // a non-BMP letter counts once
        {"a\xE2\x80\x8D" "b", 2},         // zero-width joiner
        {"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A", 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MyWordLength(QString::fromUtf8(c.utf8)), c.length) << c.utf8;
    // A lone surrogate still counts as one character.
    EXPECT_EQ(MyWordLength(QString(QChar(0xD800))), 1);
}

TEST(StoredFileHeader, DiskFileTypeFindsEveryKind)
{
    // A round trip: each kind is written into a header and must be read back as the same number.
    for (int list = 0; list <= 42; ++list)
        EXPECT_EQ(DiskFileType(MakeCheckSignature(0, list)), list);
    TCheckSignature c = MakeCheckSignature(0, 5);
    c.SetBlockMarker(9);  // the marker lies after the text
    EXPECT_EQ(DiskFileType(c), 5);
    c.SetSignatureText("SOMETHING_ELSE");
    EXPECT_EQ(DiskFileType(c), 43);
    // One more than the text field can hold; such a length must not lead to a kind.
    c.signature_length = 41;
    EXPECT_EQ(DiskFileType(c), 43);
}

TEST(StoredFileHeader, MakeCheckSignatureFillsTheHeader)
{
    const QByteArray b = MakeCheckSignature(1, 10, 3, -4).ToBytes();
    const QByteArray sig(list_signature32[10]);
    QByteArray expected;
    QBuffer buf(&expected);
    buf.open(QIODevice::WriteOnly);
    // The expected bytes are written field by field to pin the layout: four 32-bit integers, one
    // length byte and 40 bytes of text padded with zeros, 16 + 1 + 40 = 57.
    TBinaryWriter w(buf);
    w.i32(CurrentSignature[1]);
    w.i32(57);
    w.i32(3);
    w.i32(-4);
    w.u8(uint8_t(sig.size()));
    w.bytes(sig);
    w.zeros(40 - sig.size());
    // Compared as hex so that a failure prints readable bytes.
    EXPECT_EQ(b.toHex().toStdString(), expected.toHex().toStdString());
}

TEST(StoredFileHeader, CurrentAndEarlierFilesAreTold)
{
    testsupport::ScratchDir dir;
    const int32_t shell = CurrentSignature[4];
    // A file is current when tool signature, header length and kind text are all known. It is
    // earlier when the first two fit and the text is printable but names no present kind. Other
    // files are neither, including one a single byte short of a header.
    struct Case {
        const char *name;
        QByteArray bytes;
        bool current;
        bool earlier;
        int list;
    };
    const Case cases[] = {
        {"current", HeaderBytes(CurrentSignature[0], 57, list_signature32[0]), true, false, 0},
        {"current, header only", HeaderBytes(CurrentSignature[1], 57, list_signature32[10], 0), true, false, 10},
        {"current with marker", [] {
             TCheckSignature c = MakeCheckSignature(2, 1);
             c.SetBlockMarker(9);
             return c.ToBytes() + QByteArray(20, '\0');
         }(), true, false, 1},
        {"earlier kind text", HeaderBytes(shell, 57, "MV_OLD_WORDLIST"), false, true, 43},
        {"foreign tool signature", HeaderBytes(0x12345678, 57, list_signature32[0]), false, false, 43},
        {"wrong header length", HeaderBytes(CurrentSignature[0], 56, list_signature32[0]), false, false, 43},
        {"empty kind text", HeaderBytes(shell, 57, ""), false, false, 43},
        {"unprintable kind text", HeaderBytes(shell, 57, QByteArray("AB\x01" "C")), false, false, 43},
        {"56 bytes", HeaderBytes(CurrentSignature[0], 57, list_signature32[0], 0).left(56), false, false, 43},
        {"empty file", QByteArray(), false, false, 43},
        {"text file", QByteArray("Just some plain text that is long enough to hold a header of 57 bytes."), false,
         false, 43},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QString::fromLatin1(c.name) + QStringLiteral(".dat"), c.bytes);
        // The list starts at a value that the expected result differs from, 43 here and 0 below,
        // so a reader that recognises the file but does not set the kind is noticed.
        TMVStored_File_rec isRec{path, 43};
        EXPECT_EQ(IsAMorvelin32BitFile(isRec), c.current);
        TMVStored_File_rec wasRec{path, 0};
        EXPECT_EQ(WasAMorvelin32BitFile(wasRec), c.earlier);
        if (c.current)
            EXPECT_EQ(isRec.list, c.list);
        if (c.earlier)
            EXPECT_EQ(wasRec.list, 43);
        EXPECT_EQ(testsupport::ScratchDir::read(path), c.bytes);  // only read
    }
    TMVStored_File_rec missing{dir.file(QStringLiteral("missing.lst")), 43};
    EXPECT_FALSE(IsAMorvelin32BitFile(missing));
    EXPECT_FALSE(WasAMorvelin32BitFile(missing));

    // A name that is not UTF-8, as a folder walk hands it.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xE9.lst";
    QFile out;
    // QFile would encode a QString name as UTF-8, which cannot produce the lone byte E9, so the
    // file is opened through the system call and handed over. AutoCloseHandle makes close()
    // release the handle.
    ASSERT_TRUE(out.open(::fdopen(::open(raw.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600), "wb"),
                         QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    out.write(HeaderBytes(CurrentSignature[0], 57, list_signature32[0]));
    // Must come before the check below, since the written bytes may still be buffered.
    out.close();
    // The decoded name must lead back to the same raw bytes, or the file would not be found.
    TMVStored_File_rec rawRec{DecodedFileName(raw), 43};
    EXPECT_TRUE(IsAMorvelin32BitFile(rawRec));
    EXPECT_EQ(rawRec.list, 0);
    // The scratch folder's clean-up cannot name it.
    ::unlink(raw.constData());
}

TEST(StoredFileHeader, DiskSignatureISOKForToolAndListWritesAndChecks)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadWrite);
    // With true as the last argument the header is written at the current position; with false it
    // is read from there and compared.
    ASSERT_TRUE(DiskSignatureISOKForToolAndList(buf, 0, 19, true));
    EXPECT_EQ(bytes.size(), 57);
    EXPECT_EQ(bytes, MakeCheckSignature(0, 19).ToBytes());
    // Reading and writing move the buffer's position, so each check starts by going back.
    buf.seek(0);
    EXPECT_TRUE(DiskSignatureISOKForToolAndList(buf, 0, 19, false));
    buf.seek(0);
    EXPECT_FALSE(DiskSignatureISOKForToolAndList(buf, 1, 19, false));
    buf.seek(0);
    // Kinds 19 and 23 belong to the same tool, so only the kind text can tell them apart here.
    EXPECT_FALSE(DiskSignatureISOKForToolAndList(buf, 0, 23, false));
    buf.seek(1);
    EXPECT_FALSE(DiskSignatureISOKForToolAndList(buf, 0, 19, false));  // 56 bytes left
    // Kind 43 and tool 22 are each one past the last number in use, so the request to write is
    // refused.
    EXPECT_FALSE(DiskSignatureISOKForToolAndList(buf, 0, 43, true));
    EXPECT_FALSE(DiskSignatureISOKForToolAndList(buf, 22, 0, true));
}
