// Compound documents: writing, reading back (ours and python3-olefile),
// documents of other writers, failures and bad input.

#include "spreadsheet/CFile.h"

#include "outside/rtl_exceptions.h"
#include "spreadsheet/XLSError.h"
#include "testsupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace {

using testsupport::ScratchDir;

// ---- helpers ---------------------------------------------------------------

QByteArray patternBytes(int size, int seed)
{
    // The same size and seed give the same bytes, so a test can compute its expected data again
    // instead of keeping it. A byte depends only on the seed and its index, which makes a shorter
    // array the beginning of a longer one.
    QByteArray bytes(size, '\0');
    uint32_t x = 0x12345678u + static_cast<uint32_t>(seed);
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Uses bits 16 to 23, because the lowest bits of such a generator repeat after very few
        // steps. Zero bytes can occur here.
        bytes[i] = static_cast<char>(x >> 16);
    }
    return bytes;
}

void writeStream(TCFileStorage &storage, const QByteArray &name, const QByteArray &data)
{
    TCFileStream *stream = storage.AddNewStream(name);
    // The result of writing no bytes is left open, so empty data passes either way. A failed
    // ASSERT ends only this helper, and the calling test goes on.
    ASSERT_TRUE(stream->WriteBytes(data.constData(), static_cast<uint32_t>(data.size())) || data.isEmpty());
}

// The document made by Build, as bytes.
QByteArray documentBytes(const std::function<void(TCFileStorage &)> &Build)
{
    TCFile document(cfCreateNewInMemory, QString());
    Build(*document.Root());
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // No Commit() is needed before this: saving an in-memory document gives the finished file
    // image.
    document.SaveLockBytesToStream(out);
    return out.data();
}

// Every stream of an opened storage, by path, with its bytes.
void collectStreams(TCFileStorage &storage, const QByteArray &prefix, std::map<QByteArray, QByteArray> &out)
{
    // Goes down into storages and joins the names with '/', which cannot be part of a name, so two
    // elements cannot end up under one path. A storage without streams leaves no trace in the map
    // and has to be checked separately.
    for (int i = 0; i < storage.Count(); ++i) {
        TCFileItem *item = storage.Items(i);
        const QByteArray path = prefix + item->Name();
        if (auto *sub = dynamic_cast<TCFileStorage *>(item)) {
            collectStreams(*sub, path + '/', out);
        } else {
            auto *stream = dynamic_cast<TCFileStream *>(item);
            QByteArray data(static_cast<int>(stream->Size()), '\0');
            // The position may be anywhere if the stream was used before, and the size is that of
            // the whole stream.
            stream->SetPosition(0);
            // An empty stream skips the read but still gets its entry, so a lost empty stream
            // shows up as a missing key.
            if (!data.isEmpty()) {
                EXPECT_EQ(stream->Read(data.data(), data.size()), data.size());
            }
            out[path] = data;
        }
    }
}

// Returns copies, so the document is closed again before the caller looks at the result, and the
// file can be opened or replaced afterwards.
std::map<QByteArray, QByteArray> streamsOfFile(const QString &path)
{
    TCFile document(cfCreateFromFile, path);
    std::map<QByteArray, QByteArray> streams;
    collectStreams(*document.Root(), {}, streams);
    return streams;
}

// Returns -1 when nothing was raised, because 0 is one of the codes the tests expect. Only
// ECFileError is caught; another exception passes through and fails the test.
int cfileErrorCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ECFileError &e) {
        return e.ErrorCode();
    }
    return -1;
}

// ---- python3-olefile as an outside reader ------------------------------------

QString pythonWithOlefile()
{
    // The search runs once, at the first call, and its result is kept for the whole test program.
    // An interpreter counts only if it can import olefile; an empty string means that none could.
    static const QString found = [] {
        for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess p;
            p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import olefile")});
            // The exit code has a meaning only after a normal exit, so the exit status is checked
            // before it.
            if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

// The exit code stays -1 if the script does not start or does not finish in time, which a check
// for 0 then reports.
struct PythonRun {
    int exitCode = -1;
    QString out;
    QString err;
};

PythonRun runPython(const QString &script, const QStringList &args)
{
    PythonRun run;
    QProcess p;
    // With -c the arguments begin at sys.argv[1], where the scripts expect the path. Callers must
    // have ruled out an empty interpreter name before, usually with SKIP_WITHOUT_OLEFILE().
    p.start(pythonWithOlefile(), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(120000))
        return run;
    run.exitCode = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// olefile raises on every defect it can see, even the doubtful ones; each
// stream is listed with its size and MD5.
const char *const OlefileListing = R"PY(
import sys, hashlib, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_UNSURE)
for path in sorted(ole.listdir(streams=True, storages=False)):
    data = ole.openstream(path).read()
    print('/'.join(path), len(data), hashlib.md5(data).hexdigest())
print('issues', len(ole.parsing_issues))
)PY";

// Checks every storage's tree: names in the format's order, root of each
// tree black, no red node with a red child, one black height.
const char *const OlefileTreeCheck = R"PY(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_UNSURE)
E = ole.direntries
def key(n): return (len(n), n.upper())
def check(sid, lo, hi):
    if sid == olefile.NOSTREAM: return 1
    e = E[sid]
    k = key(e.name)
    assert (lo is None or lo < k) and (hi is None or k < hi), 'order'
    if e.color == 0:
        for c in (e.sid_left, e.sid_right):
            assert c == olefile.NOSTREAM or E[c].color == 1, 'red child of red'
    a = check(e.sid_left, lo, k)
    b = check(e.sid_right, k, hi)
    assert a == b, 'black height'
    return a + e.color
def storage(sid):
    e = E[sid]
    if e.sid_child != olefile.NOSTREAM:
        assert E[e.sid_child].color == 1, 'red root'
        check(e.sid_child, None, None)
    for k in e.kids:
        if k.entry_type == olefile.STGTY_STORAGE: storage(k.sid)
storage(0)
print('ok')
)PY";

// Builds the exact text that the listing script prints: path, size and MD5 on a line, then the
// number of issues, which must be 0. The two have to be changed together.
QString expectedListing(const std::map<QByteArray, QByteArray> &streams)
{
    QStringList lines;
    for (const auto &[path, data] : streams)
        lines << QStringLiteral("%1 %2 %3")
                     .arg(QString::fromLatin1(path))
                     .arg(data.size())
                     .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
    // The script sorts names, this sorts whole lines. The orders agree for names such as stream1
    // and stream10, because the space after the shorter name sorts before a digit.
    lines.sort();
    return lines.join(u'\n') + QStringLiteral("\nissues 0\n");
}

// A macro and not a function, because GTEST_SKIP() returns from the function it stands in. Placed
// behind a test's own checks it skips only the comparison with olefile; placed first it skips the
// whole test.
#define SKIP_WITHOUT_OLEFILE()                                                                 \
    if (pythonWithOlefile().isEmpty())                                                         \
    GTEST_SKIP() << "python3 with olefile is not installed"

// ---- writing and reading back ------------------------------------------------

TEST(CFileRoundTrip, SmallAndLargeStreamsReadBackByteForByte)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("two.xls"));
    const QByteArray small = patternBytes(100, 1);
    const QByteArray large = patternBytes(100000, 2);
    {
        // The inner scope closes the document before the file is read, so the test sees what is on
        // disk and not what the object still holds.
        TCFile document(cfCreateNew, path);
        writeStream(*document.Root(), "Workbook", small);
        writeStream(*document.Root(), "Large", large);
        // Only the commit puts the file under its name; leaving the scope without it would write
        // nothing there.
        document.Root()->Commit();
    }
    const auto streams = streamsOfFile(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams.at("Workbook"), small);
    EXPECT_EQ(streams.at("Large"), large);

    // The 100-byte stream lives in the mini stream: the root entry holds it
    // and the mini FAT is there.
    const QByteArray bytes = ScratchDir::read(path);
    EXPECT_EQ(bytes.left(8), testsupport::hexBytes("d0cf11e0a1b11ae1"));
    EXPECT_EQ(bytes.size() % 512, 0);
    // Offset 0x3C holds the first mini FAT sector, where feffffff would mean that there is none.
    // Offset 0x40 holds the number of mini FAT sectors, here one.
    EXPECT_NE(bytes.mid(0x3C, 4), testsupport::hexBytes("feffffff"));
    EXPECT_EQ(bytes.mid(0x40, 4), testsupport::hexBytes("01000000"));

    SKIP_WITHOUT_OLEFILE();
    const PythonRun run = runPython(QString::fromLatin1(OlefileListing), {path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, expectedListing(streams));
}

TEST(CFileRoundTrip, StreamSizesAroundTheMiniStreamCutoff)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("sizes.cfb"));
    // The sizes lie on both sides of the format's limits: 64 is a mini sector, 512 a sector, and
    // 4096 the cutoff. 4095 bytes still go to the mini stream, in 64 mini sectors, while 4096
    // bytes take 8 ordinary sectors. 0 is a stream without a sector.
    const std::vector<int> sizes = {0, 1, 63, 64, 65, 4095, 4096, 4097, 512, 513};
    std::map<QByteArray, QByteArray> written;
    {
        TCFile document(cfCreateNew, path);
        for (size_t i = 0; i < sizes.size(); ++i) {
            const QByteArray name = "S" + QByteArray::number(sizes[i]);
            written[name] = patternBytes(sizes[i], static_cast<int>(i));
            writeStream(*document.Root(), name, written[name]);
        }
        document.Root()->Commit();
    }
    EXPECT_EQ(streamsOfFile(path), written);

    SKIP_WITHOUT_OLEFILE();
    const PythonRun run = runPython(QString::fromLatin1(OlefileListing), {path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, expectedListing(written));
}

TEST(CFileRoundTrip, DocumentOverEightMegabytesUsesTheDifat)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("big.cfb"));
    // 9 MiB are 18432 sectors of 512 bytes. A FAT sector describes 128 of them, so the data alone
    // needs 144 FAT sectors, more than the 109 whose numbers fit into the header.
    const QByteArray big = patternBytes(9 * 1024 * 1024, 7);
    {
        TCFile document(cfCreateNew, path);
        writeStream(*document.Root(), "Workbook", big);
        writeStream(*document.Root(), "Tiny", "abc");
        document.Root()->Commit();
    }
    const QByteArray bytes = ScratchDir::read(path);
    // More than 109 FAT sectors: the DIFAT has a sector of its own.
    const QByteArray header = bytes.left(0x4C);
    // Reads the low 16 bits of the FAT sector count, low byte first, which is enough for a
    // document of this size.
    EXPECT_GT(static_cast<uint8_t>(header[0x2C]) | (static_cast<uint8_t>(header[0x2D]) << 8), 109);
    // Offset 0x44 holds the first DIFAT sector and 0x48 their number. One is enough here, as it
    // has room for 127 further FAT sector numbers.
    EXPECT_NE(header.mid(0x44, 4), testsupport::hexBytes("feffffff"));
    EXPECT_EQ(header.mid(0x48, 4), testsupport::hexBytes("01000000"));

    const auto streams = streamsOfFile(path);
    // Compared inside EXPECT_TRUE so that a mismatch does not print nine megabytes.
    EXPECT_TRUE(streams.at("Workbook") == big);
    EXPECT_EQ(streams.at("Tiny"), QByteArray("abc"));

    SKIP_WITHOUT_OLEFILE();
    const PythonRun run = runPython(QString::fromLatin1(OlefileListing), {path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, expectedListing(streams));
}

TEST(CFileRoundTrip, NestedStoragesAndManyElementsKeepAValidTree)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("tree.cfb"));
    std::map<QByteArray, QByteArray> written;
    {
        TCFile document(cfCreateNew, path);
        TCFileStorage &root = *document.Root();
        for (int i = 0; i < 40; ++i) {
            // 101 is prime, so the 40 names differ. They arrive unsorted (0, 37, 74, 10 and so on)
            // and with one to three digits, which tests both parts of the order: length first,
            // then letters.
            const QByteArray name = "stream" + QByteArray::number(i * 37 % 101);
            // The sizes run from 0 to 1950 in steps of 50, so the first stream is empty and the
            // others share the mini stream.
            written[name] = patternBytes(i * 50, i);
            writeStream(root, name, written[name]);
        }
        TCFileStorage *objects = root.AddNewStorage("ObjectPool");
        TCFileStorage *inner = objects->AddNewStorage("_1234");
        writeStream(*inner, "\x01" "Ole", "inner data");
        written["ObjectPool/_1234/\x01Ole"] = "inner data";
        writeStream(*objects, "b", "B");
        // Added after "b" on purpose of order: "A" has to come first in the tree although it was
        // created later and differs in case.
        writeStream(*objects, "A", "a");
        written["ObjectPool/b"] = "B";
        written["ObjectPool/A"] = "a";
        // Does not appear in the map of streams, so it is looked up by name after reopening.
        root.AddNewStorage("Empty");
        document.Root()->Commit();
    }
    EXPECT_EQ(streamsOfFile(path), written);
    {
        TCFile document(cfCreateFromFile, path);
        auto *objects = dynamic_cast<TCFileStorage *>(document.Root()->FindItem("objectpool"));
        ASSERT_NE(objects, nullptr);
        // Counts only the direct children: the storage _1234 and the streams b and A, not the
        // stream inside _1234.
        EXPECT_EQ(objects->Count(), 3);
        auto *empty = dynamic_cast<TCFileStorage *>(document.Root()->FindItem("Empty"));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->Count(), 0);
    }

    SKIP_WITHOUT_OLEFILE();
    // The listing alone would not notice a badly balanced or wrongly coloured tree, so the tree
    // rules have a script of their own.
    const PythonRun tree = runPython(QString::fromLatin1(OlefileTreeCheck), {path});
    EXPECT_EQ(tree.exitCode, 0) << tree.err.toStdString();
    EXPECT_EQ(tree.out, QStringLiteral("ok\n"));
    const PythonRun listing = runPython(QString::fromLatin1(OlefileListing), {path});
    ASSERT_EQ(listing.exitCode, 0) << listing.err.toStdString();
    EXPECT_EQ(listing.out, expectedListing(written));
}

TEST(CFileRoundTrip, TreesOfEverySizeUpToFortyAreValid)
{
    SKIP_WITHOUT_OLEFILE();
    ScratchDir dir;
    // Around 7, 15 and 31 elements a binary tree is full and the next element opens a new level,
    // which is where colours and black heights change. With 0 the root has no child at all.
    for (int count : {0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 31, 33}) {
        const QString path = dir.file(QStringLiteral("t%1.cfb").arg(count));
        {
            TCFile document(cfCreateNew, path);
            for (int i = 0; i < count; ++i)
                writeStream(*document.Root(), "n" + QByteArray::number(i), "x");
            document.Root()->Commit();
        }
        const PythonRun tree = runPython(QString::fromLatin1(OlefileTreeCheck), {path});
        EXPECT_EQ(tree.exitCode, 0) << count << ": " << tree.err.toStdString();
    }
}

// ---- documents of other writers -----------------------------------------------

void expectSameAsOlefile(const QString &path)
{
    // Compares our reading with olefile's. Without olefile it still requires that the document
    // opens and yields at least one stream.
    const auto streams = streamsOfFile(path);
    EXPECT_FALSE(streams.empty());
    if (pythonWithOlefile().isEmpty())
        return;
    const PythonRun run = runPython(QString::fromLatin1(OlefileListing), {path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, expectedListing(streams));
}

TEST(CFileOthers, LibreOfficeWorkbookListsItsElements)
{
    const QString path = testsupport::dataFile(QStringLiteral("cfile_libreoffice.xls"));
    TCFile document(cfCreateFromFile, path);
    QByteArrayList names;
    for (int i = 0; i < document.Root()->Count(); ++i)
        names << document.Root()->Items(i)->Name();
    // The order is that of the directory tree, shorter names first and equal lengths by upper-case
    // letters: 4, 8, 8, 19 and 27 characters. The prefixes before CompObj and
    // DocumentSummaryInformation stand apart because C and D are hex digits and would be taken
    // into the escape.
    EXPECT_EQ(names, (QByteArrayList{"\x01Ole", "\x01" "CompObj", "Workbook", "\x05SummaryInformation",
                                     "\x05" "DocumentSummaryInformation"}));
    for (const QByteArray &spelling : {QByteArray("Workbook"), QByteArray("WORKBOOK"), QByteArray("workbook")}) {
        TCFileItem *item = document.Root()->FindItem(spelling);
        ASSERT_NE(item, nullptr) << spelling.constData();
        // The lookup ignores case, but the element keeps the spelling stored in the file.
        EXPECT_EQ(item->Name(), QByteArray("Workbook"));
        EXPECT_EQ(dynamic_cast<TCFileStream *>(item)->Size(), 1811u);
    }
    // An absent name gives a null pointer and no exception, which callers rely on when they try
    // several names.
    EXPECT_EQ(document.Root()->FindItem("Book"), nullptr);
    expectSameAsOlefile(path);
}

TEST(CFileOthers, LibreOfficeWordDocumentListsItsElements)
{
    const QString path = testsupport::dataFile(QStringLiteral("cfile_libreoffice.doc"));
    TCFile document(cfCreateFromFile, path);
    auto *word = dynamic_cast<TCFileStream *>(document.Root()->FindItem("WordDocument"));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->Size(), 3631u);
    EXPECT_NE(document.Root()->FindItem("1Table"), nullptr);
    expectSameAsOlefile(path);
}

TEST(CFileOthers, XlwtWorkbookListsItsElements)
{
    SKIP_WITHOUT_OLEFILE();
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("xlwt.xls"));
    const PythonRun made = runPython(QStringLiteral("import sys, xlwt\n"
                                                    "wb = xlwt.Workbook()\n"
                                                    "ws = wb.add_sheet('Words')\n"
                                                    "for r in range(300): ws.write(r, 0, 'word %d' % r)\n"
                                                    "wb.save(sys.argv[1])\n"),
                                     {path});
    // The check at the top only proves olefile, so a failure of this script is what shows that
    // xlwt is absent.
    if (made.exitCode != 0)
        GTEST_SKIP() << "python3-xlwt is not installed: " << made.err.toStdString();
    TCFile document(cfCreateFromFile, path);
    EXPECT_NE(document.Root()->FindItem("workbook"), nullptr);
    expectSameAsOlefile(path);
}

// A version-4 document written out by hand: 4096-byte sectors, the header
// sector padded, FAT in sector 0, directory in 1, mini FAT in 2, mini stream
// in 3 and a 5000-byte stream in sectors 4 and 5.
QByteArray version4Document(const QByteArray &small, const QByteArray &large)
{
    // The layout is fixed: small must take two mini sectors, 65 to 128 bytes, and large two
    // sectors, 4097 to 8192 bytes. Other sizes would not match the chains written below.
    const int ss = 4096;
    QByteArray doc(ss * 7, '\0');
    auto u16 = [&doc](int at, uint16_t v) {
        doc[at] = static_cast<char>(v & 0xFF);
        doc[at + 1] = static_cast<char>(v >> 8);
    };
    auto u32 = [&](int at, uint32_t v) {
        u16(at, static_cast<uint16_t>(v & 0xFFFF));
        u16(at + 2, static_cast<uint16_t>(v >> 16));
    };
    // The header fills one whole sector in front, so sector 0 starts at 4096 and sector 5, the
    // last, at 24576. That makes the seven sectors of doc.
    auto sector = [ss](int s) { return (s + 1) * ss; };
    doc.replace(0, 8, testsupport::hexBytes("d0cf11e0a1b11ae1"));
    u16(0x18, 0x3E);
    u16(0x1A, 4);
    u16(0x1C, 0xFFFE);
    // Sector sizes are stored as powers of two: 12 gives 4096 bytes, and the 6 below gives mini
    // sectors of 64 bytes.
    u16(0x1E, 12);
    u16(0x20, 6);
    u32(0x28, 1);  // directory sectors
    u32(0x2C, 1);  // FAT sectors
    u32(0x30, 1);  // first directory sector
    u32(0x38, 4096);
    u32(0x3C, 2);  // first mini FAT sector
    u32(0x40, 1);
    u32(0x44, 0xFFFFFFFE);
    // The first FAT sector number is 0. The other 108 places in the header are marked free,
    // because zeros there would name sector 0 again.
    u32(0x4C, 0);
    for (int i = 1; i < 109; ++i)
        u32(0x4C + 4 * i, 0xFFFFFFFF);
    // FAT
    for (int i = 0; i < ss / 4; ++i)
        u32(sector(0) + 4 * i, 0xFFFFFFFF);
    // Sector 0 is marked as holding the FAT itself. Sectors 1 to 3 are chains of one sector, and
    // sector 4 leads to 5, where the large stream ends.
    u32(sector(0) + 0, 0xFFFFFFFD);
    u32(sector(0) + 4, 0xFFFFFFFE);
    u32(sector(0) + 8, 0xFFFFFFFE);
    u32(sector(0) + 12, 0xFFFFFFFE);
    u32(sector(0) + 16, 5);
    u32(sector(0) + 20, 0xFFFFFFFE);
    // mini FAT: the small stream in mini sectors 0 and 1
    for (int i = 0; i < ss / 4; ++i)
        u32(sector(2) + 4 * i, 0xFFFFFFFF);
    u32(sector(2) + 0, 1);
    u32(sector(2) + 4, 0xFFFFFFFE);
    // The replaced range is as long as the data, so doc keeps its size and the offsets worked out
    // above stay right. The rest of the sector remains zero.
    doc.replace(sector(3), small.size(), small);
    doc.replace(sector(4), large.size(), large);
    auto entry = [&](int id, const QString &name, uint8_t type, uint8_t color, uint32_t left, uint32_t right,
                     uint32_t child, uint32_t start, uint32_t size) {
        const int at = sector(1) + id * 128;
        for (int i = 0; i < name.size(); ++i)
            u16(at + 2 * i, name[i].unicode());
        // The stored length is in bytes and includes the terminating zero: "Big" gives (3 + 1) * 2
        // = 8.
        u16(at + 0x40, static_cast<uint16_t>((name.size() + 1) * 2));
        doc[at + 0x42] = static_cast<char>(type);
        doc[at + 0x43] = static_cast<char>(color);
        u32(at + 0x44, left);
        u32(at + 0x48, right);
        u32(at + 0x4C, child);
        u32(at + 0x74, start);
        u32(at + 0x78, size);
    };
    const uint32_t none = 0xFFFFFFFF;
    // The root entry describes the mini stream: it starts in sector 3 and has 128 bytes, the two
    // mini sectors of the small stream. Its child, entry 1, is the top of the tree.
    entry(0, QStringLiteral("Root Entry"), 5, 1, none, none, 1, 3, 128);
    // Entry 2, "Big", is the left sibling because the shorter name sorts first. The top is black
    // and the one below it red, as the tree rules ask.
    entry(1, QStringLiteral("Workbook"), 2, 1, 2, none, none, 0, static_cast<uint32_t>(small.size()));
    entry(2, QStringLiteral("Big"), 2, 0, none, none, none, 4, static_cast<uint32_t>(large.size()));
    // A directory sector holds 4096 / 128 = 32 entries. The unused ones need their links set to
    // none, since a zero would point to the root entry.
    for (int id = 3; id < 32; ++id) {
        const int at = sector(1) + id * 128;
        u32(at + 0x44, none);
        u32(at + 0x48, none);
        u32(at + 0x4C, none);
    }
    return doc;
}

TEST(CFileOthers, VersionFourDocumentWithLargeSectorsReads)
{
    const QByteArray small = patternBytes(100, 3);
    const QByteArray large = patternBytes(5000, 4);
    ScratchDir dir;
    const QString path = dir.write(QStringLiteral("v4.cfb"), version4Document(small, large));
    const auto streams = streamsOfFile(path);
    // The 5000 bytes are 4096 from sector 4 and 904 from sector 5, so a reader that assumed
    // 512-byte sectors would get them wrong.
    EXPECT_EQ(streams, (std::map<QByteArray, QByteArray>{{"Workbook", small}, {"Big", large}}));

    SKIP_WITHOUT_OLEFILE();
    const PythonRun run = runPython(QString::fromLatin1(OlefileListing), {path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, expectedListing(streams));
}

// ---- creating and opening: failures -------------------------------------------------

TEST(CFileErrors, PlainTextFileAndEmptyStreamAreRefused)
{
    ScratchDir dir;
    // 40 times 19 bytes make 760, more than a header of 512 bytes, so the file is not refused
    // merely for being short.
    const QString text = dir.write(QStringLiteral("plain.xls"), QByteArray("word\tcount\nalpha\t3\n").repeated(40));
    try {
        TCFile document(cfCreateFromFile, text);
        FAIL() << "opened a text file";
    } catch (const ECFileError &e) {
        EXPECT_EQ(e.ErrorCode(), ECFILE_OPEN_DOCFILE);
        EXPECT_EQ(e.Message(), QStringLiteral("Can not open a file (probably it is already opened or does not exist)"));
    }
    EXPECT_EQ(cfileErrorCode([&] { TCFile document(cfCreateFromFile, dir.file(QStringLiteral("missing.xls"))); }),
              ECFILE_OPEN_DOCFILE);
    // A folder is refused with the same code as a missing file, so callers need only one case for
    // a path that cannot be opened.
    EXPECT_EQ(cfileErrorCode([&] { TCFile document(cfCreateFromFile, dir.path()); }), ECFILE_OPEN_DOCFILE);

    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    try {
        // The same kind of bad content gets another code here: a document made from a stream
        // reports that it could not be created, one from a path that it could not be opened.
        TCFile::CreateFromStream(empty);
        FAIL() << "opened an empty stream";
    } catch (const ECFileError &e) {
        EXPECT_EQ(e.ErrorCode(), ECFILE_CREATE_DOCFILE);
        EXPECT_EQ(e.Message(), QStringLiteral("Can not create a file"));
    }
}

TEST(CFileErrors, NewElementsNeedAFreshValidName)
{
    TCFile document(cfCreateNewInMemory, QString());
    TCFileStorage &root = *document.Root();
    TCFileStream *workbook = root.AddNewStream("Workbook");
    ASSERT_NE(workbook, nullptr);
    // A stream just created does not report the name it was given. Only elements found in an
    // opened document do.
    EXPECT_TRUE(workbook->Name().isEmpty());
    try {
        root.AddNewStream("Workbook");
        FAIL() << "second stream of the same name";
    } catch (const ECFileError &e) {
        EXPECT_EQ(e.ErrorCode(), ECFILE_CREATE_STREAM);
        EXPECT_EQ(e.Message(), QStringLiteral("Can not create a stream"));
    }
    // Names are compared without regard to case, across both kinds.
    EXPECT_EQ(cfileErrorCode([&] { root.AddNewStream("WORKBOOK"); }), ECFILE_CREATE_STREAM);
    EXPECT_EQ(cfileErrorCode([&] { root.AddNewStorage("workbook"); }), ECFILE_CREATE_STORAGE);

    // The name field has room for 32 characters, and one is taken by the terminating zero. So 31
    // is the longest name, and 32 heads the list of refused ones.
    const QByteArray longest(31, 'n');
    EXPECT_NO_THROW(root.AddNewStream(longest));
    EXPECT_NO_THROW(root.AddNewStorage(QByteArray(31, 's')));
    const struct {
        QByteArray name;
    } refused[] = {{QByteArray(32, 'n')}, {QByteArray(99, 'n')}, {QByteArray()}, {"a/b"}, {"a\\b"}, {"a:b"}, {"a!b"}};
    for (const auto &r : refused) {
        EXPECT_EQ(cfileErrorCode([&] { root.AddNewStream(r.name); }), ECFILE_CREATE_STREAM) << r.name.constData();
        EXPECT_EQ(cfileErrorCode([&] { root.AddNewStorage(r.name); }), ECFILE_CREATE_STORAGE) << r.name.constData();
    }
    // Workbook and the two longest names. The refused calls must have left nothing behind, and
    // index 3 is the first one out of range.
    EXPECT_EQ(root.Count(), 3);
    EXPECT_THROW(root.Items(3), EListError);
}

TEST(CFileErrors, OpenedDocumentsAreReadOnly)
{
    const QByteArray bytes = documentBytes([](TCFileStorage &root) { writeStream(root, "Workbook", "abcdef"); });
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    // The document has its own copy of the bytes, so the tests below concern only its state as an
    // opened document.
    auto document = TCFile::CreateFromStream(in);
    EXPECT_EQ(cfileErrorCode([&] { document->Root()->AddNewStream("Other"); }), ECFILE_CREATE_STREAM);
    EXPECT_EQ(cfileErrorCode([&] { document->Root()->AddNewStorage("Other"); }), ECFILE_CREATE_STORAGE);
    auto *stream = dynamic_cast<TCFileStream *>(document->Root()->FindItem("Workbook"));
    ASSERT_NE(stream, nullptr);
    // A refused write is reported by the return value, unlike a refused new element, which raises.
    // The size must stay at the six bytes read.
    EXPECT_FALSE(stream->WriteByte(1));
    EXPECT_EQ(stream->Size(), 6u);
    // There is nothing to write, but callers may commit without asking first how the document was
    // opened.
    EXPECT_NO_THROW(document->Root()->Commit());
}

TEST(CFileErrors, PathOfThreeHundredCharactersIsUsedWhole)
{
    ScratchDir dir;
    // The folder takes up 150 characters because file systems commonly limit a single name to 255,
    // so a long path has to be spread over several names.
    const QString base = dir.path() + QLatin1Char('/') + QString(150, QChar(u'd'));
    ASSERT_TRUE(QDir().mkpath(base));
    // What is left for the file name, without the slash. With a base of 171 characters that is
    // 128: 124 times f and ".xls". The check below fails if the scratch folder's own path leaves
    // too little.
    const int fileLength = 300 - static_cast<int>(base.size()) - 1;
    ASSERT_GT(fileLength, 4);
    const QString path = base + QLatin1Char('/') + QString(fileLength - 4, QChar(u'f')) + QStringLiteral(".xls");
    ASSERT_EQ(path.size(), 300);
    // A file whose name is the path cut to 259 characters must not be touched.
    const QString cut = path.left(259);
    {
        TCFile document(cfCreateNew, path);
        writeStream(*document.Root(), "Workbook", "long path");
        document.Root()->Commit();
    }
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(cut));
    EXPECT_EQ(streamsOfFile(path).at("Workbook"), QByteArray("long path"));
    // The name must come back whole, not only be used whole.
    EXPECT_EQ(TCFile(cfCreateFromFile, path).Name(), path);
}

// ---- saving over an old file --------------------------------------------------

QStringList folderEntries(const QString &path)
{
    // Hidden and system entries are included so that a leftover temporary file shows up whatever
    // its name is.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(CFileSave, OldFileStaysWholeUntilTheCommitAndReplacesItThen)
{
    ScratchDir dir;
    const QString path = dir.write(QStringLiteral("book.xls"), "the old file");
    {
        // A save that fails before its commit (the document is destroyed).
        TCFile document(cfCreateNew, path);
        writeStream(*document.Root(), "Workbook", "half written");
        // Read while the document is still open: new content must not reach the old file before
        // the commit.
        EXPECT_EQ(ScratchDir::read(path), QByteArray("the old file"));
    }
    EXPECT_EQ(ScratchDir::read(path), QByteArray("the old file"));
    // Destroying the document without a commit must also remove what it wrote beside the old file.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("book.xls")});

    {
        TCFile document(cfCreateNew, path);
        writeStream(*document.Root(), "Workbook", "new content");
        document.Root()->Commit();
    }
    EXPECT_EQ(streamsOfFile(path).at("Workbook"), QByteArray("new content"));
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("book.xls")});
}

// A document committed to a file has the bytes of the same document held in
// memory, with large streams that fill their last sector, end inside it, or
// sit between small ones.
TEST(CFileSave, FileAndMemoryCommitsWriteTheSameBytes)
{
    // Whole has exactly 4096 bytes, so it is just large enough for ordinary sectors and fills
    // eight. Ragged uses nine sectors and 392 bytes of a tenth, Large 136 and 368 bytes. Small and
    // Tiny go to the mini stream between them.
    const auto build = [](TCFileStorage &root) {
        writeStream(root, "Whole", patternBytes(8 * 512, 1));
        writeStream(root, "Small", patternBytes(100, 2));
        writeStream(root, "Ragged", patternBytes(5000, 3));
        TCFileStorage *sub = root.AddNewStorage("Sub");
        writeStream(*sub, "Large", patternBytes(70000, 4));
        writeStream(*sub, "Tiny", patternBytes(3, 5));
    };
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("doc.cfb"));
    {
        TCFile document(cfCreateNew, path);
        build(*document.Root());
        document.Root()->Commit();
    }
    // The same function builds both documents, so a difference can only come from the way they are
    // written out.
    const QByteArray inMemory = documentBytes(build);
    EXPECT_EQ(ScratchDir::read(path), inMemory);
    EXPECT_EQ(inMemory.size() % 512, 0);
    const auto streams = streamsOfFile(path);
    EXPECT_EQ(streams.at("Ragged"), patternBytes(5000, 3));
    EXPECT_EQ(streams.at("Sub/Large"), patternBytes(70000, 4));
}

// A stream takes a whole byte array over only while it is new and writable.
TEST(CFileStreamIO, WriteAllBytesTakesOnlyAnEmptyWritableStream)
{
    TCFile document(cfCreateNewInMemory, QString());
    TCFileStream *fresh = document.Root()->AddNewStream("Fresh");
    ASSERT_TRUE(fresh->WriteAllBytes(patternBytes(6000, 7)));
    EXPECT_EQ(fresh->Size(), 6000u);
    // The position moves to the end, as after an ordinary write, so further writes would append.
    EXPECT_EQ(fresh->Position(), 6000u);
    // Not empty any more: refused, nothing changed.
    EXPECT_FALSE(fresh->WriteAllBytes(QByteArray("more")));
    EXPECT_EQ(fresh->Size(), 6000u);
    TCFileStream *written = document.Root()->AddNewStream("Written");
    ASSERT_TRUE(written->WriteByte(1));
    // A single byte is enough to refuse the array. If it were taken, that byte would be lost.
    EXPECT_FALSE(written->WriteAllBytes(QByteArray("more")));
    EXPECT_EQ(written->Size(), 1u);
    // A stream object that belongs to no document refuses by its return value and does not raise.
    TCFileStream unattached;
    EXPECT_FALSE(unattached.WriteAllBytes(QByteArray("more")));

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    document.SaveLockBytesToStream(out);
    QBuffer in;
    in.setData(out.data());
    in.open(QIODevice::ReadOnly);
    auto opened = TCFile::CreateFromStream(in);
    std::map<QByteArray, QByteArray> streams;
    collectStreams(*opened->Root(), {}, streams);
    EXPECT_EQ(streams.at("Fresh"), patternBytes(6000, 7));
    // An opened document's streams take nothing.
    auto *read = dynamic_cast<TCFileStream *>(opened->Root()->FindItem("Fresh"));
    ASSERT_TRUE(read);
    // Refused even though there is no byte to write, so a result of true means that the stream
    // accepted the array.
    EXPECT_FALSE(read->WriteAllBytes(QByteArray()));
}

TEST(CFileSave, FailedCommitIsReportedAndLeavesNoTemporaryFile)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("book.xls"));
    TCFile document(cfCreateNew, path);
    writeStream(*document.Root(), "Workbook", "content");
    // Something else takes the name before the document is finished.
    ASSERT_TRUE(QDir().mkdir(path));
    // The folder now standing under the name cannot be replaced by a file, so the failure comes at
    // the last step, after the content has been prepared.
    EXPECT_EQ(cfileErrorCode([&] { document.Root()->Commit(); }), ECFILE_COMMIT_STORAGE);
    EXPECT_TRUE(QFileInfo(path).isDir());
    // The document still exists at this point, so the failed commit itself must have removed the
    // temporary file, not the destructor.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("book.xls")});
}

TEST(CFileSave, FolderThatCannotTakeAFileFailsAtCreation)
{
    ScratchDir dir;
    // Reported when the document is created and not at the commit, so a caller learns of a bad
    // folder before building the content.
    EXPECT_EQ(cfileErrorCode([&] { TCFile document(cfCreateNew, dir.file(QStringLiteral("no/such/folder/a.xls"))); }),
              ECFILE_CREATE_DOCFILE);
    EXPECT_EQ(cfileErrorCode([&] { TCFile document(cfCreateNew, QString()); }), ECFILE_CREATE_DOCFILE);
}

// ---- in-memory documents and the caller's streams -----------------------------

// Records the byte counts of every read and write that reaches the device.
class TRecordingBuffer : public QBuffer {
public:
    std::vector<qint64> reads;
    std::vector<qint64> writes;
    // When set, a write returns -1, the way a QIODevice reports an error, and is not recorded.
    bool refuseWrites = false;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Records what was really delivered, not what was asked for, so a read at the end counts
        // as 0.
        const qint64 got = QBuffer::readData(data, maxSize);
        reads.push_back(got);
        return got;
    }
    qint64 writeData(const char *data, qint64 len) override
    {
        if (refuseWrites)
            return -1;
        writes.push_back(len);
        return QBuffer::writeData(data, len);
    }
};

TEST(CFileMemory, CreateFromStreamCopiesInChunksOfAHundredThousandBytes)
{
    QByteArray bytes = documentBytes([](TCFileStorage &root) { writeStream(root, "Workbook", patternBytes(9000, 5)); });
    ASSERT_LT(bytes.size(), 250000);
    // Zeros behind the last sector do not keep the document from opening. They bring it to 250000
    // bytes, which must arrive as 100000, 100000 and 50000.
    bytes.append(250000 - bytes.size(), '\0');
    TRecordingBuffer in;
    in.setData(bytes);
    // Without Unbuffered, QIODevice would read ahead into its own buffer and the recorded sizes
    // would be its own.
    in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // The document is taken from the beginning whatever the position is. A copy that started at
    // 1234 would differ from bytes below.
    in.seek(1234);
    auto document = TCFile::CreateFromStream(in);
    ASSERT_GE(in.reads.size(), 3u);
    EXPECT_EQ(in.reads[0], 100000);
    EXPECT_EQ(in.reads[1], 100000);
    EXPECT_EQ(in.reads[2], 50000);
    // Further attempts at the end are allowed as long as they bring nothing.
    for (size_t i = 3; i < in.reads.size(); ++i)
        EXPECT_EQ(in.reads[i], 0);
    ASSERT_NE(document->LockBytes(), nullptr);
    EXPECT_EQ(*document->LockBytes(), bytes);
    auto *stream = dynamic_cast<TCFileStream *>(document->Root()->FindItem("WORKBOOK"));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Size(), 9000u);
}

TEST(CFileMemory, SaveLockBytesToStreamAppendsExactlyTheDocument)
{
    TCFile document(cfCreateNewInMemory, QStringLiteral("unused.xls"));
    writeStream(*document.Root(), "Workbook", patternBytes(240000, 6));
    TRecordingBuffer out;
    out.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    // Six bytes in front show that saving starts at the current position and leaves earlier data
    // alone. The record is then cleared so that it counts only the writes of the save.
    out.write("prefix");
    out.writes.clear();
    document.SaveLockBytesToStream(out);
    ASSERT_NE(document.LockBytes(), nullptr);
    // A reference into the document, valid only while the document lives.
    const QByteArray &lock = *document.LockBytes();
    EXPECT_EQ(out.data().size(), 6 + lock.size());
    EXPECT_EQ(out.data().mid(6), lock);
    // Rounds up: a document of 200001 to 300000 bytes takes 3 writes, the last one short.
    ASSERT_EQ(out.writes.size(), static_cast<size_t>((lock.size() + 99999) / 100000));
    for (size_t i = 0; i + 1 < out.writes.size(); ++i)
        EXPECT_EQ(out.writes[i], 100000);
    // The remainder is the size of the last write unless the length is a multiple of 100000. A
    // length in whole 512-byte sectors reaches such a multiple only at 1600000 bytes, far beyond
    // this document.
    EXPECT_EQ(out.writes.back(), lock.size() % 100000);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("unused.xls")));

    QBuffer copy;
    copy.setData(out.data().mid(6));
    copy.open(QIODevice::ReadOnly);
    auto reread = TCFile::CreateFromStream(copy);
    std::map<QByteArray, QByteArray> streams;
    collectStreams(*reread->Root(), {}, streams);
    EXPECT_EQ(streams.at("Workbook"), patternBytes(240000, 6));

    // A disk document has no byte array: nothing happens.
    ScratchDir dir;
    TCFile onDisk(cfCreateNew, dir.file(QStringLiteral("d.xls")));
    QBuffer untouched;
    untouched.open(QIODevice::WriteOnly);
    onDisk.SaveLockBytesToStream(untouched);
    EXPECT_TRUE(untouched.data().isEmpty());
    // A null result is how a caller tells a document on disk from one held in memory.
    EXPECT_EQ(onDisk.LockBytes(), nullptr);
}

TEST(CFileMemory, StreamThatRefusesTheBytesRaisesAWriteError)
{
    TCFile document(cfCreateNewInMemory, QString());
    writeStream(*document.Root(), "Workbook", "x");
    TRecordingBuffer out;
    out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    out.refuseWrites = true;
    try {
        document.SaveLockBytesToStream(out);
        FAIL() << "no error";
    } catch (const ECFileError &) {
        // This handler stands first, so the next one sees only errors that are not an ECFileError.
        // The test wants the general stream error, since the failing device is the caller's.
        FAIL() << "wrong kind of error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream write error"));
    }
}

// ---- the stream object --------------------------------------------------------------

TEST(CFileStreamIO, TypedWritesAreLittleEndianAndReadsReportShortness)
{
    TCFile document(cfCreateNewInMemory, QString());
    TCFileStream &s = *document.Root()->AddNewStream("Workbook");
    // The values are chosen so that the stream must become 01 to 0a in order. The word 0x0302
    // gives 02 03 only if its low byte is written first.
    EXPECT_TRUE(s.WriteByte(0x01));
    EXPECT_TRUE(s.WriteWord(0x0302));
    EXPECT_TRUE(s.WriteDWord(0x07060504));
    EXPECT_TRUE(s.WriteBytes("\x08\x09\x0a", 3));
    EXPECT_FALSE(s.WriteBytes(nullptr, 3));
    EXPECT_EQ(s.Size(), 10u);
    EXPECT_EQ(s.Position(), 10u);

    s.SetPosition(0);
    uint8_t buffer[1024];
    std::memset(buffer, 0xAA, sizeof buffer);
    // A short read counts as success: 10 of the 1024 bytes are there. Only a read that gets
    // nothing at all fails, as the one at the end below.
    EXPECT_TRUE(s.ReadBytes(buffer, 1024));
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buffer), 10), testsupport::hexBytes("01 02 03 04 05 06 07 08 09 0a"));
    // The caller's bytes behind the 10 that were read must keep their 0xAA, so a reader can clear
    // the rest of a block itself beforehand.
    bool restUntouched = true;
    for (int i = 10; i < 1024; ++i)
        restUntouched = restUntouched && buffer[i] == 0xAA;
    EXPECT_TRUE(restUntouched);
    EXPECT_FALSE(s.ReadBytes(buffer, 1));
    EXPECT_FALSE(s.ReadBytes(nullptr, 1));

    uint16_t w = 0;
    uint32_t d = 0;
    s.SetPosition(1);
    EXPECT_TRUE(s.ReadWord(&w));
    EXPECT_EQ(w, 0x0302);
    EXPECT_TRUE(s.ReadDWord(&d));
    EXPECT_EQ(d, 0x07060504u);
    s.SetPosition(9);
    // One byte is left at position 9, and three at position 7. Unlike ReadBytes(), the typed reads
    // fail if their value is not complete.
    EXPECT_FALSE(s.ReadWord(&w));
    s.SetPosition(7);
    EXPECT_FALSE(s.ReadDWord(&d));
    EXPECT_FALSE(s.ReadWord(nullptr));

    // Writing inside the stream overwrites, past the end it grows.
    s.SetPosition(8);
    // The word replaces the bytes at 8 and 9, and the byte after it lands at 10, the old end, so
    // the size grows from 10 to 11.
    EXPECT_TRUE(s.WriteWord(0xBBAA));
    EXPECT_TRUE(s.WriteByte(0xCC));
    EXPECT_EQ(s.Size(), 11u);
}

TEST(CFileStreamIO, SeekStaysInsideTheStreamAndPositionPastTheEndRaises)
{
    TCFile document(cfCreateNewInMemory, QString());
    TCFileStream &s = *document.Root()->AddNewStream("Workbook");
    s.WriteBytes("0123456789", 10);
    // The origin is 0 for the start, 1 for the current position and 2 for the end of the ten
    // bytes. -4 from the end gives 6. A target outside 0 to 10, such as 5 - 6 = -1, or the unknown
    // origin 3 leaves the position at from and returns it.
    const struct {
        int32_t offset;
        uint16_t origin;
        uint32_t from;
        uint32_t result;
    } cases[] = {
        {3, 0, 0, 3}, {10, 0, 0, 10}, {11, 0, 5, 5}, {-1, 0, 5, 5}, {2, 1, 5, 7}, {-5, 1, 5, 0},
        {-6, 1, 5, 5}, {0, 2, 5, 10}, {-4, 2, 5, 6}, {1, 2, 5, 5}, {0, 3, 5, 5},
    };
    for (const auto &c : cases) {
        s.SetPosition(c.from);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.result) << c.offset << " from origin " << c.origin;
        EXPECT_EQ(s.Position(), c.result);
    }
    // The position directly behind the last byte is allowed, since that is where appending starts.
    // One further raises, and the old position is kept.
    s.SetPosition(10);
    try {
        s.SetPosition(11);
        FAIL() << "position past the end";
    } catch (const ECFileError &e) {
        EXPECT_EQ(e.ErrorCode(), ECFILE_STREAM_SETPOSITION);
        EXPECT_EQ(e.Message(), QStringLiteral("Can not set stream position"));
    }
    EXPECT_EQ(s.Position(), 10u);

    TCFileStream detached;
    uint8_t b = 0;
    // Reads and writes of a detached stream just move 0 bytes, while setting its position raises
    // even for 0.
    EXPECT_EQ(detached.Read(&b, 1), 0);
    EXPECT_EQ(detached.Write(&b, 1), 0);
    EXPECT_EQ(cfileErrorCode([&] { detached.SetPosition(0); }), ECFILE_STREAM_SETPOSITION);
}

// ---- bad input ------------------------------------------------------------------

// A document with a small stream, a large one and a storage with a stream,
// and the positions of its parts, read from its header and FAT.
struct Sample {
    QByteArray bytes;
    // The number of the first FAT sector only, which is what limits fatEntry().
    uint32_t fatSector = 0;
    uint32_t dirSector = 0;
    uint32_t miniFatSector = 0;

    // The sector numbers come from the finished header, so the damage functions do not depend on
    // the order in which the writer lays out its parts.
    static Sample Make(int largeSize = 20000)
    {
        Sample s;
        s.bytes = documentBytes([largeSize](TCFileStorage &root) {
            writeStream(root, "Workbook", patternBytes(100, 1));
            writeStream(root, "Large", patternBytes(largeSize, 2));
            TCFileStorage *sub = root.AddNewStorage("Sub");
            writeStream(*sub, "Inner", patternBytes(10, 3));
        });
        s.fatSector = s.u32(0x4C);
        s.dirSector = s.u32(0x30);
        s.miniFatSector = s.u32(0x3C);
        return s;
    }
    uint32_t u32(int at) const
    {
        // Goes from the highest byte down, because the lowest one is stored first.
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
        return v;
    }
    void put32(qint64 at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void put16(qint64 at, uint16_t v)
    {
        bytes[at] = static_cast<char>(v & 0xFF);
        bytes[at + 1] = static_cast<char>(v >> 8);
    }
    // The header takes the first 512 bytes, so sector 0 starts at 512 and sector 2 at 1536.
    static qint64 sectorOffset(uint32_t s) { return (static_cast<qint64>(s) + 1) * 512; }
    // Works for sectors 0 to 127, the 128 entries of one FAT sector. The default sample stays
    // below that.
    qint64 fatEntry(uint32_t s) const { return sectorOffset(fatSector) + 4 * s; }
    // The directory entry whose name is name (the directory is one run of
    // sectors in our own documents).
    qint64 entry(const QString &name) const
    {
        // Steps through the 128-byte entries and compares their names, so a name has to be looked
        // up before it is damaged. The result is an offset in the file, not an entry number. If
        // nothing is found the test is marked as failed and 0 returned, which points at the
        // header.
        for (qint64 at = sectorOffset(dirSector); at + 128 <= bytes.size(); at += 128) {
            QString n;
            for (int i = 0; i < 31; ++i) {
                const uint16_t u = static_cast<uint16_t>(static_cast<uint8_t>(bytes[at + 2 * i])
                                                         | (static_cast<uint8_t>(bytes[at + 2 * i + 1]) << 8));
                if (!u)
                    break;
                n += QChar(u);
            }
            if (n == name)
                return at;
        }
        ADD_FAILURE() << "no entry " << name.toStdString();
        return 0;
    }
};

TEST(CFileBadInput, DamagedDocumentsFailCleanlyWithTheirCodes)
{
    const Sample good = Sample::Make();
    // The first sector of the stream Large, taken from the sound sample so that the damage
    // functions can change its chain in the FAT.
    const uint32_t large = good.u32(static_cast<int>(good.entry(QStringLiteral("Large")) + 0x74));
    // The two numbers are the error codes for opening from a file and from a stream, -1 meaning
    // that it opens. Damage to the document as a whole gives 3 or 0 depending on the source.
    // Damage to a single stream gives 4 and to a storage 5 from either source. The small stream's
    // wrong size of 4000 stays below 4096 so that it is still looked up in the mini FAT, and 30000
    // exceeds the 40 sectors, or 20480 bytes, of the large one.
    const struct {
        const char *what;
        std::function<void(Sample &)> damage;
        int fromFile;
        int fromStream;
    } cases[] = {
        {"sound", [](Sample &) {}, -1, -1},
        {"wrong signature", [](Sample &s) { s.bytes[0] = 'P'; }, 3, 0},
        {"wrong byte order", [](Sample &s) { s.put16(0x1C, 0xFEFF); }, 3, 0},
        {"wrong sector size", [](Sample &s) { s.put16(0x1E, 10); }, 3, 0},
        {"version 4 with small sectors", [](Sample &s) { s.put16(0x1A, 4); }, 3, 0},
        {"wrong mini sector size", [](Sample &s) { s.put16(0x20, 7); }, 3, 0},
        {"cut to the header", [](Sample &s) { s.bytes.truncate(512); }, 3, 0},
        {"cut inside the header", [](Sample &s) { s.bytes.truncate(300); }, 3, 0},
        {"no FAT sector", [](Sample &s) { s.put32(0x2C, 0); }, 3, 0},
        {"more FAT sectors than the file", [](Sample &s) { s.put32(0x2C, 0xFFFFFFF0); }, 3, 0},
        {"FAT sector outside the file", [](Sample &s) { s.put32(0x4C, 0x00FFFFFF); }, 3, 0},
        {"directory chain loops", [](Sample &s) { s.put32(s.fatEntry(s.dirSector), s.dirSector); }, 3, 0},
        {"directory chain leaves the file", [](Sample &s) { s.put32(s.fatEntry(s.dirSector), 0x00100000); }, 3, 0},
        {"directory starts outside the file", [](Sample &s) { s.put32(0x30, 0x7FFFFFF0); }, 3, 0},
        {"mini FAT chain loops", [](Sample &s) { s.put32(s.fatEntry(s.miniFatSector), s.miniFatSector); }, 3, 0},
        {"mini stream larger than its chain",
         [](Sample &s) { s.put32(s.entry(QStringLiteral("Root Entry")) + 0x78, 0x00100000); }, 3, 0},
        {"first entry is no root", [](Sample &s) { s.bytes[s.entry(QStringLiteral("Root Entry")) + 0x42] = 1; }, 3,
         0},
        {"sibling is itself",
         [](Sample &s) {
             const qint64 e = s.entry(QStringLiteral("Workbook"));
             // Turns the file offset into an entry number, as links hold numbers: an entry 256
             // bytes into the directory is number 2. The entry then names itself as its left
             // sibling.
             s.put32(e + 0x44, static_cast<uint32_t>((e - Sample::sectorOffset(s.dirSector)) / 128));
         },
         3, 0},
        {"sibling leads back to the root", [](Sample &s) { s.put32(s.entry(QStringLiteral("Large")) + 0x48, 0); }, 3,
         0},
        {"child out of range", [](Sample &s) { s.put32(s.entry(QStringLiteral("Root Entry")) + 0x4C, 1000); }, 3, 0},
        {"sibling out of range", [](Sample &s) { s.put32(s.entry(QStringLiteral("Inner")) + 0x44, 0x7FFFFFFE); }, 3,
         0},
        {"stream name without terminator",
         [](Sample &s) {
             // The offset is taken first, since the entry can no longer be found by name once its
             // 32 characters are overwritten. The length of 64 bytes then claims a terminator in
             // the last place, where an L stands.
             const qint64 e = s.entry(QStringLiteral("Large"));
             for (int i = 0; i < 32; ++i)
                 s.put16(e + 2 * i, 'L');
             s.put16(e + 0x40, 64);
         },
         4, 4},
        {"stream name over 32 units", [](Sample &s) { s.put16(s.entry(QStringLiteral("Large")) + 0x40, 66); }, 4, 4},
        {"storage name without terminator",
         [](Sample &s) {
             const qint64 e = s.entry(QStringLiteral("Sub"));
             // Offset 6 is the fourth character, the terminator behind "Sub". The length of 4
             // bytes then says one letter and a terminator, but the second character is u.
             s.put16(e + 6, 'x');
             s.put16(e + 0x40, 4);
         },
         5, 5},
        {"stream size beyond the file", [](Sample &s) { s.put32(s.entry(QStringLiteral("Large")) + 0x78, 0x7FFF0000); },
         4, 4},
        {"stream longer than its chain", [](Sample &s) { s.put32(s.entry(QStringLiteral("Large")) + 0x78, 30000); }, 4,
         4},
        {"small stream longer than its mini chain",
         [](Sample &s) { s.put32(s.entry(QStringLiteral("Workbook")) + 0x78, 4000); }, 4, 4},
        {"stream chain loops", [large](Sample &s) { s.put32(s.fatEntry(large + 1), large); }, 4, 4},
        {"stream chain leaves the file", [large](Sample &s) { s.put32(s.fatEntry(large), 0x00FFFFFF); }, 4, 4},
        {"stream chain ends on a free sector", [large](Sample &s) { s.put32(s.fatEntry(large), 0xFFFFFFFF); }, 4, 4},
        {"mini chain loops",
         [](Sample &s) {
             const uint32_t start = s.u32(static_cast<int>(s.entry(QStringLiteral("Workbook")) + 0x74));
             // The mini FAT entry of the stream's first mini sector is made to name that sector
             // itself. The stream needs two, so following the chain does not reach its end.
             s.put32(Sample::sectorOffset(s.miniFatSector) + 4 * start, start);
         },
         4, 4},
        {"two streams share a chain",
         [](Sample &s) {
             // Both streams now start at the same mini sector, although each chain is sound when
             // looked at alone.
             s.put32(s.entry(QStringLiteral("Inner")) + 0x74,
                     s.u32(static_cast<int>(s.entry(QStringLiteral("Workbook")) + 0x74)));
         },
         4, 4},
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        // Starts from a fresh copy, so the damage of one case does not carry over to the next.
        Sample damaged = good;
        c.damage(damaged);
        const QString path = dir.write(QStringLiteral("damaged.cfb"), damaged.bytes);
        // The constructor itself must fail. Damage in a stream's chain is thus found on opening,
        // not at the first read.
        EXPECT_EQ(cfileErrorCode([&] { TCFile document(cfCreateFromFile, path); }), c.fromFile) << c.what;
        QBuffer in;
        in.setData(damaged.bytes);
        in.open(QIODevice::ReadOnly);
        EXPECT_EQ(cfileErrorCode([&] { TCFile::CreateFromStream(in); }), c.fromStream) << c.what;
    }
}

TEST(CFileBadInput, DifatThatLoopsOrLeavesTheFileFailsCleanly)
{
    // A document of more than 110 sectors, said to have 130 FAT sectors, so
    // that 21 of their numbers come from the DIFAT chain.
    const Sample good = Sample::Make(70000);
    // The header is not a sector of its own count, hence the - 1.
    const auto sectors = static_cast<uint32_t>(good.bytes.size() / 512 - 1);
    // A FAT sector count larger than the file would be refused for that reason alone. With more
    // than 130 sectors the claim of 130 is possible, and the DIFAT has to be followed.
    ASSERT_GT(sectors, 130u);
    const uint32_t loop = sectors - 1;
    const struct {
        const char *what;
        std::function<void(Sample &)> damage;
    } cases[] = {
        {"DIFAT chain leaves the file", [](Sample &s) { s.put32(0x44, 0x7FFFFFFF); }},
        {"DIFAT chain ends early", [](Sample &s) { s.put32(0x44, 0xFFFFFFFE); }},
        // Every FAT sector number, and the DIFAT's own link, point at one
        // sector full of its own number: every chain runs in a circle.
        {"DIFAT chain loops",
         [loop](Sample &s) {
             // The sector loop is filled with its own number, so as a DIFAT sector it names itself
             // as the next one, and as a FAT sector it sends a chain back to itself. The directory
             // start is pointed there as well.
             s.put32(0x44, loop);
             for (int i = 0; i < 109; ++i)
                 s.put32(0x4C + 4 * i, loop);
             for (int i = 0; i < 128; ++i)
                 s.put32(Sample::sectorOffset(loop) + 4 * i, loop);
             s.put32(0x30, loop);
         }},
    };
    for (const auto &c : cases) {
        Sample damaged = good;
        // Done before the case's own change: 130 - 109 = 21 numbers are now expected from the
        // chain that the case damages.
        damaged.put32(0x2C, 130);
        c.damage(damaged);
        QBuffer in;
        in.setData(damaged.bytes);
        in.open(QIODevice::ReadOnly);
        EXPECT_EQ(cfileErrorCode([&] { TCFile::CreateFromStream(in); }), ECFILE_CREATE_DOCFILE) << c.what;
    }
}

TEST(CFileBadInput, ShortLastSectorAndTrailingBytesStillRead)
{
    const Sample good = Sample::Make();
    // 700 bytes are one whole sector and 188 bytes of another, so the file no longer ends on a
    // sector boundary.
    QByteArray padded = good.bytes + QByteArray(700, '\0');
    QBuffer in;
    in.setData(padded);
    in.open(QIODevice::ReadOnly);
    auto document = TCFile::CreateFromStream(in);
    std::map<QByteArray, QByteArray> streams;
    collectStreams(*document->Root(), {}, streams);
    EXPECT_EQ(streams.at("Large"), patternBytes(20000, 2));
    EXPECT_EQ(streams.at("Sub/Inner"), patternBytes(10, 3));
}

// A large stream is read in place when its sectors follow one another in
// the file, and copied piece by piece otherwise; either way, and with the
// file ending inside its last sector, it reads the same bytes.
TEST(CFileBadInput, LargeStreamsInOneRunInPiecesOrCutShortReadTheirBytes)
{
    const int largeSize = 20000;
    const QByteArray large = patternBytes(largeSize, 2);
    struct TCase {
        const char *name;
        std::function<void(Sample &)> change;
        QByteArray expected;
    };
    // The stream's first two sectors change places in the file and in its
    // chain: three runs of sectors.
    const auto swapFirstTwo = [](Sample &s) {
        const qint64 at = s.entry(QStringLiteral("Large"));
        const uint32_t first = s.u32(int(at) + 0x74);
        // Both sectors are copied out before either is written back, since the first replacement
        // destroys the old content.
        const QByteArray a = s.bytes.mid(Sample::sectorOffset(first), 512);
        const QByteArray b = s.bytes.mid(Sample::sectorOffset(first + 1), 512);
        s.bytes.replace(Sample::sectorOffset(first), 512, b);
        s.bytes.replace(Sample::sectorOffset(first + 1), 512, a);
        // The chain now runs first + 1, first, first + 2 and onwards. The data has moved with it,
        // so the stream reads the same bytes, but they no longer lie in order in the file.
        s.put32(at + 0x74, first + 1);
        s.put32(s.fatEntry(first + 1), first);
        s.put32(s.fatEntry(first), first + 2);
    };
    // The stream's sectors are the last of the file: cutting 500 bytes
    // leaves 12 of the last sector's 32 bytes of data.
    const int lastSectorData = largeSize % 512;
    QByteArray cut = large;
    // The 20 bytes from 19980 on are expected as zeros, so the stream keeps its full size of 20000
    // and the missing part does not show old memory.
    cut.replace(largeSize - (lastSectorData - 12), lastSectorData - 12, QByteArray(lastSectorData - 12, '\0'));
    const TCase cases[] = {
        {"one run", [](Sample &) {}, large},
        // Bytes after the last sector leave room for a wrong view to fit.
        {"in pieces",
         [&](Sample &s) {
             swapFirstTwo(s);
             s.bytes.append(1024, '\0');
         },
         large},
        {"cut short", [](Sample &s) { s.bytes.chop(500); }, cut},
        {"in pieces and cut short",
         [&](Sample &s) {
             swapFirstTwo(s);
             // The swap touches only the first two sectors, so the cut still falls into the
             // stream's last one and the expected bytes are the same as without the swap.
             s.bytes.chop(500);
         },
         cut},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the changes are made in place.
        Sample sample = Sample::Make(largeSize);
        c.change(sample);
        ScratchDir dir;
        const auto streams = streamsOfFile(dir.write(QStringLiteral("doc.cfb"), sample.bytes));
        EXPECT_EQ(streams.at("Large"), c.expected);
        // The small streams must be unaffected by how the large one is read.
        EXPECT_EQ(streams.at("Workbook"), patternBytes(100, 1));
        EXPECT_EQ(streams.at("Sub/Inner"), patternBytes(10, 3));
        // The same from a document held in memory.
        QBuffer in;
        in.setData(sample.bytes);
        in.open(QIODevice::ReadOnly);
        auto document = TCFile::CreateFromStream(in);
        std::map<QByteArray, QByteArray> fromMemory;
        collectStreams(*document->Root(), {}, fromMemory);
        EXPECT_EQ(fromMemory.at("Large"), c.expected);
    }
}

}  // namespace
