// The BIFF8 record stream: blocks, clean and cut-short ends, and which bytes
// are enciphered.

#include "spreadsheet/BiffStream.h"

#include "spreadsheet/CFile.h"
#include "testsupport.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using testsupport::ScratchDir;

// Bytes of a fixed pattern of the seed, none of them zero.
QByteArray nonZeroPatternBytes(int size, int seed)
{
    QByteArray bytes(size, '\0');
    uint32_t x = 0x9E3779B9u + static_cast<uint32_t>(seed);
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // Taking the top eight bits uses the best mixed part of the generator. The | 1 then sets
        // the lowest bit, so a body holds no zero byte that could pass for padding or for the zero
        // type that ends the records.
        bytes[i] = static_cast<char>((x >> 24) | 1);
    }
    return bytes;
}

// No length is kept here: recordBytes() takes it from the body's size, so the two cannot disagree.
struct Rec {
    uint16_t type;
    QByteArray body;
};

// The header is four bytes, type then length, low byte first. Type 0x0809 with a 16-byte body
// gives 09 08 10 00 and then the body, 20 bytes in total. Only 16 bits of the length are written,
// so a body must stay below 65536 bytes.
QByteArray recordBytes(const Rec &r)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(r.type & 0xFF));
    bytes.append(static_cast<char>(r.type >> 8));
    bytes.append(static_cast<char>(r.body.size() & 0xFF));
    bytes.append(static_cast<char>(r.body.size() >> 8));
    return bytes + r.body;
}

// Records follow one another with no gap and no padding to a block, so a test can work out where a
// header falls by adding 4 plus the body size for each record.
QByteArray recordsBytes(const std::vector<Rec> &records)
{
    QByteArray bytes;
    for (const Rec &r : records)
        bytes += recordBytes(r);
    return bytes;
}

// A stream "Workbook" in a document held in memory.
class WorkbookStream {
public:
    explicit WorkbookStream(const QByteArray &bytes = {}) : document_(cfCreateNewInMemory, QString())
    {
        stream_ = document_.Root()->AddNewStream("Workbook");
        if (!bytes.isEmpty())
            stream_->WriteBytes(bytes.constData(), static_cast<uint32_t>(bytes.size()));
        // Writing leaves the position at the end. Without this step a reader given the stream
        // would start behind the records.
        stream_->SetPosition(0);
    }
    TCFileStream *stream() { return stream_; }
    // Puts the position back after reading, so a test may look at the bytes while a TBIFFStream is
    // still working on the same stream.
    QByteArray bytes()
    {
        QByteArray all(static_cast<int>(stream_->Size()), '\0');
        const uint32_t here = stream_->Position();
        stream_->SetPosition(0);
        stream_->Read(all.data(), all.size());
        stream_->SetPosition(here);
        return all;
    }

private:
    TCFile document_;
    // Taken from the root storage of document_ and not deleted here, so it must not be used after
    // this object is gone.
    TCFileStream *stream_;
};

// Reads until ReadBIFFRecord() says no, and checks on the way that a record's data starts at
// position 0 and is as long as its header says. The cut-short flag is asked for after the loop,
// because it describes how the reading ended.
std::vector<Rec> readAll(TBIFFStream &biff, bool *cutShort = nullptr)
{
    std::vector<Rec> records;
    while (biff.ReadBIFFRecord()) {
        TBIFFRecord &r = *biff.BIFFRecord();
        EXPECT_EQ(r.Data().Position(), 0);
        EXPECT_EQ(r.Data().Size(), static_cast<qint64>(r.Size));
        records.push_back({static_cast<uint16_t>(r.RecNum), r.Data().Bytes()});
    }
    if (cutShort)
        *cutShort = biff.RecordsCutShort();
    return records;
}

// The sizes are compared first, so the loop can index both vectors with the same i.
bool sameRecords(const std::vector<Rec> &a, const std::vector<Rec> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].body != b[i].body)
            return false;
    return true;
}

// ---- reading ----------------------------------------------------------------------

TEST(BIFFRead, ThreeThousandBytesAreReadAsThreeBlocks)
{
    // A record takes 4 + 996 = 1000 bytes, so the three fill 3000 bytes. That is two blocks of
    // 1024 and a last one of 952, and the second and third records both run across a block
    // boundary.
    const std::vector<Rec> records = {{0x0809, nonZeroPatternBytes(996, 1)}, {0x0031, nonZeroPatternBytes(996, 2)},
                                      {0x000A, nonZeroPatternBytes(996, 3)}};
    WorkbookStream ws(recordsBytes(records));
    ASSERT_EQ(ws.stream()->Size(), 3000u);
    TBIFFStream biff(ws.stream());
    biff.Reset();
    // Position() counts what has been loaded, not what has been handed out. The first record ends
    // at 1000 but a whole block is loaded, hence 1024; the second ends at 2000, hence 2048; the
    // last block is short, so the third gives 3000.
    const uint32_t afterEach[] = {1024, 2048, 3000};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(biff.ReadBIFFRecord());
        EXPECT_EQ(biff.BIFFRecord()->RecNum, records[i].type);
        EXPECT_EQ(biff.BIFFRecord()->Data().Bytes(), records[i].body);
        EXPECT_EQ(biff.Position(), afterEach[i]);
    }
    // The type comes from the zeros after the stream's end: a clean end.
    EXPECT_FALSE(biff.ReadBIFFRecord());
    EXPECT_FALSE(biff.RecordsCutShort());
}

TEST(BIFFRead, ZeroTypeInTheDataEndsTheRecords)
{
    // 2928 bytes of records and 72 zero bytes: a stream of 3000 bytes.
    const std::vector<Rec> records = {{0x0809, nonZeroPatternBytes(1020, 1)}, {0x0031, nonZeroPatternBytes(1020, 2)},
                                      {0x000A, nonZeroPatternBytes(876, 3)}};
    QByteArray bytes = recordsBytes(records);
    ASSERT_EQ(bytes.size(), 2928);
    bytes.append(72, '\0');
    // A complete record behind the zeros. A reader that skipped a zero type and went on would
    // return it and make the comparison fail.
    bytes += recordBytes({0x0203, "never read"});
    WorkbookStream ws(bytes);
    TBIFFStream biff(ws.stream());
    biff.Reset();
    // Starts with the wrong answer, so the check below passes only if readAll() really set the
    // flag.
    bool cutShort = true;
    EXPECT_TRUE(sameRecords(readAll(biff, &cutShort), records));
    EXPECT_FALSE(cutShort);
}

TEST(BIFFRead, HeaderAtBlockOffset1022IsReadWhole)
{
    // The first record takes 4 + 1018 = 1022 bytes. The next header covers bytes 1022 to 1025, so
    // its type ends the first block and its length begins the second.
    const std::vector<Rec> records = {{0x0809, nonZeroPatternBytes(1018, 1)}, {0x1234, nonZeroPatternBytes(30, 2)},
                                      {0x000A, QByteArray()}};
    WorkbookStream ws(recordsBytes(records));
    TBIFFStream biff(ws.stream());
    biff.Reset();
    ASSERT_TRUE(biff.ReadBIFFRecord());
    // The second block is not loaded until something from it is needed, although only two bytes of
    // the first one are left.
    EXPECT_EQ(biff.Position(), 1024u);
    ASSERT_TRUE(biff.ReadBIFFRecord());
    EXPECT_EQ(biff.BIFFRecord()->RecNum, 0x1234u);
    EXPECT_EQ(biff.BIFFRecord()->Size, 30u);
    EXPECT_EQ(biff.BIFFRecord()->Data().Bytes(), records[1].body);
    // A zero-length body comes back empty, also after a longer one.
    ASSERT_TRUE(biff.ReadBIFFRecord());
    EXPECT_EQ(biff.BIFFRecord()->RecNum, 0x000Au);
    EXPECT_EQ(biff.BIFFRecord()->Size, 0u);
    EXPECT_EQ(biff.BIFFRecord()->Data().Size(), 0);
    EXPECT_FALSE(biff.ReadBIFFRecord());
    EXPECT_FALSE(biff.RecordsCutShort());
}

TEST(BIFFRead, StreamEndingInsideARecordIsCutShortAndACleanEndIsNot)
{
    const QByteArray first = recordBytes({0x0809, nonZeroPatternBytes(16, 1)});
    const QByteArray longOne = recordBytes({0x00FC, nonZeroPatternBytes(1500, 2)});
    // Here records counts the whole records before the end. One trailing zero byte is still a
    // clean end, one trailing 0x0a is a started type and so a cut. The last case makes the stream
    // exactly 20 + 1004 = 1024 bytes, so the missing rest would lie in a block that does not
    // exist. Literals with zero bytes need their explicit length, and "abc" stands apart because
    // its letters would otherwise join the hex escape before them.
    const struct {
        const char *what;
        QByteArray bytes;
        size_t records;
        bool cutShort;
    } cases[] = {
        {"empty stream", QByteArray(), 0, false},
        {"ends after a record", first, 1, false},
        {"ends after one zero byte", first + QByteArray(1, '\0'), 1, false},
        {"ends after one byte of a type", first + QByteArray(1, '\x0a'), 1, true},
        {"ends after the type", first + QByteArray("\x0a\x00", 2), 1, true},
        {"ends inside the length", first + QByteArray("\x0a\x00\x05", 3), 1, true},
        {"body longer than the short last block", first + QByteArray("\x31\x00\x0a\x00" "abc", 7), 1, true},
        {"body longer than the stream, across blocks", first + longOne.left(1200), 1, true},
        {"body ends at the stream's end", first + longOne, 2, false},
        {"length past the end of a full block", first + longOne.left(1024 - first.size()), 1, true},
    };
    for (const auto &c : cases) {
        WorkbookStream ws(c.bytes);
        TBIFFStream biff(ws.stream());
        biff.Reset();
        // Set to the opposite of the expected value, so a flag left unset fails the case.
        bool cutShort = !c.cutShort;
        EXPECT_EQ(readAll(biff, &cutShort).size(), c.records) << c.what;
        EXPECT_EQ(cutShort, c.cutShort) << c.what;
        // Asking once more after the end must give the same answer and not start on leftover
        // bytes.
        EXPECT_FALSE(biff.ReadBIFFRecord()) << c.what;
    }
}

// ---- encryption -----------------------------------------------------------------

// A workbook's records around a FILEPASS, and the stream as the format stores
// it encrypted, built block by block from the plain stream: every byte
// enciphered with its block's key stream except the headers, the bodies of
// BOF, FILEPASS and INTERFACEHDR, and the first 4 bytes of BOUNDSHEET.
struct EncryptedSample {
    std::vector<Rec> records;
    QByteArray plain;
    QByteArray stored;
    // One flag for a byte of plain, true where stored must hold the same value. The padding has no
    // flags, so an index must be checked against plain.size() first.
    std::vector<bool> keptPlain;
    // Reader and writer tests must use this same digest, since stored was enciphered with it.
    TMD5Digest digest;

    EncryptedSample()
    {
        QByteArray salt, verifier, verifierHash;
        CreateBIFF8PasswordData(QStringLiteral("secret"), salt, verifier, digest, verifierHash);
        QByteArray filePass = testsupport::hexBytes("0100 0100 0100") + salt + verifier + verifierHash;
        records = {
            {0x0809, nonZeroPatternBytes(16, 1)},   // BOF
            {0x002F, filePass},              // FILEPASS, ends in mid-block
            {0x00E1, nonZeroPatternBytes(2, 2)},    // INTERFACEHDR
            {0x00C1, nonZeroPatternBytes(2, 3)},    // MMS
            {0x0031, nonZeroPatternBytes(1500, 4)}, // FONT, across a block boundary
            {0x0085, nonZeroPatternBytes(12, 5)},   // BOUNDSHEET
            {0x00FC, nonZeroPatternBytes(2100, 6)}, // SST
            {0x000A, QByteArray()},          // EOF
            {0x0809, nonZeroPatternBytes(16, 7)},   // BOF of the sheet
            {0x0208, nonZeroPatternBytes(16, 8)},   // ROW
            {0x000A, QByteArray()},          // EOF
        };
        // Switched on only after the FILEPASS record has been laid out, so that record and those
        // before it stay plain, as a reader needs them to derive the key.
        bool encrypting = false;
        for (const Rec &r : records) {
            const QByteArray bytes = recordBytes(r);
            plain += bytes;
            // Counts the body bytes, from the front, that stay plain. BOUNDSHEET with its 12-byte
            // body keeps 4 of them, so with the header 8 bytes are plain and 8 enciphered; ROW
            // keeps only its 4 header bytes.
            int plainBody = 0;
            if (!encrypting || r.type == 0x0809 || r.type == 0x002F || r.type == 0x00E1)
                plainBody = static_cast<int>(r.body.size());
            else if (r.type == 0x0085)
                plainBody = 4;
            for (int i = 0; i < bytes.size(); ++i)
                keptPlain.push_back(i < 4 + plainBody);
            if (r.type == 0x002F)
                encrypting = true;
        }
        QByteArray padded = plain;
        // The outer remainder matters when the size is already a multiple of 1024: it turns 1024
        // into 0 and so avoids a whole extra block of zeros.
        padded.append((1024 - padded.size() % 1024) % 1024, '\0');
        // Begins as the plain bytes, and only flagged positions are replaced below. That is how
        // the headers and the zero padding come to be plain.
        stored = padded;
        TRC4Key key;
        for (int block = 0; block * 1024 < padded.size(); ++block) {
            uint8_t out[1024];
            // The whole block is enciphered, plain parts included, because the key stream moves on
            // over them too. A byte's place in the key stream is its offset in the block, so
            // skipping the plain bytes would shift whatever comes after them.
            CryptBIFF8Block(reinterpret_cast<const uint8_t *>(padded.constData()) + block * 1024, out,
                            static_cast<uint32_t>(block), digest, key);
            for (int i = 0; i < 1024; ++i) {
                const int at = block * 1024 + i;
                if (at < plain.size() && !keptPlain[static_cast<size_t>(at)])
                    stored[at] = static_cast<char>(out[i]);
            }
        }
    }
};

TEST(BIFFEncryption, ReaderDeciphersBodiesAfterAFilePassInMidBlock)
{
    const EncryptedSample sample;
    WorkbookStream ws(sample.stored);
    TBIFFStream biff(ws.stream());
    biff.Reset();
    std::vector<Rec> read;
    while (biff.ReadBIFFRecord()) {
        const TBIFFRecord &r = *biff.BIFFRecord();
        read.push_back({static_cast<uint16_t>(r.RecNum), const_cast<TBIFFRecord &>(r).Data().Bytes()});
        if (r.RecNum == 0x002F) {
            // Still inside the first block, which was loaded before this.
            EXPECT_LT(biff.Position(), 2048u);
            // Has to be called before the next record is read. The records that follow in the
            // block already loaded must be deciphered as well, not just those of later blocks.
            biff.SetBIFF8Encryption(sample.digest);
        }
    }
    EXPECT_FALSE(biff.RecordsCutShort());
    ASSERT_EQ(read.size(), sample.records.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].type, sample.records[i].type) << i;
        EXPECT_EQ(read[i].body, sample.records[i].body) << "record " << i;
    }
}

TEST(BIFFEncryption, WriterEnciphersExactlyTheBytesTheFormatEnciphers)
{
    const EncryptedSample sample;
    WorkbookStream ws;
    TBIFFStream biff(ws.stream());
    uint16_t previous = 0;
    for (const Rec &r : sample.records) {
        TBIFFRecord &record = *biff.BIFFRecord();
        record.RecNum = r.type;
        // Removes the body of the record before. The test sets only type and data, so the length
        // in the written header has to come from the data.
        record.Data().Clear();
        record.Data().WriteBytes(r.body);
        biff.WriteBIFFRecord();
        // As the workbook writer does: on after the record that follows the FILEPASS.
        if (previous == 0x002F)
            biff.SetBIFF8EncryptionForWrite(sample.digest);
        // Updated after the check, so encryption starts once INTERFACEHDR, the record behind
        // FILEPASS, has been written. Its body stays plain in any case, so the later start changes
        // no byte.
        previous = r.type;
    }
    // Writes out the last, partly filled block. Without it the records since the last full block
    // would be missing from the stream.
    biff.WriteBIFFRecordFinal();
    const QByteArray written = ws.bytes();

    ASSERT_EQ(written.size() % 1024, 0);
    ASSERT_EQ(written.size(), sample.stored.size());
    EXPECT_TRUE(written == sample.stored);
    int enciphered = 0;
    for (int i = 0; i < sample.plain.size(); ++i) {
        if (sample.keptPlain[static_cast<size_t>(i)]) {
            EXPECT_EQ(written[i], sample.plain[i]) << "plain byte " << i;
        } else {
            // Only counted, not required byte by byte: a key stream byte of zero leaves the plain
            // value as it was.
            enciphered += written[i] != sample.plain[i];
        }
    }
    // The sample has 2 + 1500 + 8 + 2100 + 16 = 3626 enciphered bytes. The lower limit leaves room
    // for those that happen to keep their value.
    EXPECT_GT(enciphered, 3500);
    // After the last record: plain zeros, which a reader takes as the end.
    EXPECT_EQ(written.mid(sample.plain.size()), QByteArray(written.size() - sample.plain.size(), '\0'));

    // The written bytes are also read back, to show that the reader's and the writer's switching
    // points fit together.
    WorkbookStream again(written);
    TBIFFStream reader(again.stream());
    reader.Reset();
    size_t count = 0;
    while (reader.ReadBIFFRecord()) {
        if (reader.BIFFRecord()->RecNum == 0x002F)
            reader.SetBIFF8Encryption(sample.digest);
        ++count;
    }
    EXPECT_EQ(count, sample.records.size());
    EXPECT_FALSE(reader.RecordsCutShort());
}

TEST(BIFFWrite, WithoutEncryptionTheRecordsArePlainAndPaddedToABlock)
{
    const std::vector<Rec> records = {{0x0809, nonZeroPatternBytes(16, 1)}, {0x0204, nonZeroPatternBytes(40, 2)},
                                      {0x000A, QByteArray()}};
    WorkbookStream ws;
    TBIFFStream biff(ws.stream());
    for (const Rec &r : records) {
        biff.BIFFRecord()->RecNum = r.type;
        biff.BIFFRecord()->Data().Clear();
        biff.BIFFRecord()->Data().WriteBytes(r.body);
        biff.WriteBIFFRecord();
    }
    // Nothing reaches the stream before a block is full.
    EXPECT_EQ(ws.stream()->Size(), 0u);
    biff.WriteBIFFRecordFinal();
    QByteArray expected = recordsBytes(records);
    // The records take 20 + 44 + 4 = 68 bytes, so 956 zeros follow. This holds only while they fit
    // into one block.
    expected.append(1024 - expected.size(), '\0');
    EXPECT_EQ(ws.bytes(), expected);
    // A final call on an empty block writes nothing more.
    biff.WriteBIFFRecordFinal();
    EXPECT_EQ(ws.stream()->Size(), 1024u);
}

// ---- a workbook of another writer -------------------------------------------------------

TEST(BIFFRead, XlwtWorkbookReadsToItsLastEofWithTheSheetPasswordHash)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("xlwt.xls"));
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import sys, xlwt\n"
                                                  "wb = xlwt.Workbook()\n"
                                                  "ws = wb.add_sheet('Words')\n"
                                                  "for r in range(500): ws.write(r, 0, 'word %d' % r)\n"
                                                  "ws.protect = True\n"
                                                  "ws.password = 'abc'\n"
                                                  "wb.save(sys.argv[1])\n"),
             path});
    // A missing interpreter makes waitForFinished() return false, and a missing module gives a
    // nonzero exit code. Both skip the test.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        GTEST_SKIP() << "python3-xlwt is not installed";
    TCFile document(cfCreateFromFile, path);
    auto *workbook = dynamic_cast<TCFileStream *>(document.Root()->FindItem("Workbook"));
    ASSERT_NE(workbook, nullptr);
    TBIFFStream biff(workbook);
    biff.Reset();
    bool cutShort = true;
    const std::vector<Rec> records = readAll(biff, &cutShort);
    EXPECT_FALSE(cutShort);
    // The 500 cells take at least a record each, and the workbook and sheet add their own.
    ASSERT_GT(records.size(), 500u);
    EXPECT_EQ(records.front().type, 0x0809);
    EXPECT_EQ(records.back().type, 0x000A);
    std::vector<uint16_t> hashes;
    // The hash is stored low byte first, so 34 12 gives 0x1234. The casts to uint8_t keep a byte
    // above 0x7F from being extended with its sign.
    for (const Rec &r : records)
        if (r.type == 0x0013 && r.body.size() == 2)
            hashes.push_back(static_cast<uint16_t>(static_cast<uint8_t>(r.body[0]) | (static_cast<uint8_t>(r.body[1]) << 8)));
    // Several records of this type may be present with other values, so one match is enough.
    EXPECT_NE(std::find(hashes.begin(), hashes.end(), SheetPasswordHash(QByteArray("abc"))), hashes.end());
}

}  // namespace
