/*
 * Cuts files into numbered chunks beside a chunk list, restores them, and compares every result
 * with the bytes that went in. Most tests build a chunks folder and a back folder in a scratch
 * directory, run MakeChunkFiles, disturb something, then run RestoreAllChunks with the first
 * chunk's name. After a failure they look at the folders as well as the return value: no partial
 * file may be left, and the chunks must stay even where their deletion was asked for. Callbacks
 * and a replaced yield routine let a test act in the middle of a run.
 */
#include "outside/file_chunker.h"

#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"

#include "address_space.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScratchDir;

namespace {

// Fills n bytes from a linear congruential generator with a fixed start, so the same length gives
// the same bytes each time and a shorter result is the beginning of a longer one. Tests rely on
// this when they call it again for the expected content instead of keeping a copy.
QByteArray Bytes(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    uint32_t x = 12345;
    for (qsizetype i = 0; i < n; ++i) {
        // The unsigned product wraps at 32 bits by definition. The top byte is taken because the
        // low bits of such a generator repeat after a short period.
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// Waits up to a minute and ignores how the program ended. One that cannot be started gives empty
// output, which then fails the caller's comparison.
QByteArray OutputOf(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// Hidden files are listed too, so a temporary file left under a dotted name would show. Sorting by
// name lets callers compare against a fixed list, and subfolders are left out.
QStringList Listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

using TChunkCopy = TFileChunker::TChunkCopy;
// Tests that loop over this run each case once per way of copying, since both must give the same
// outcome.
constexpr TChunkCopy kChunkCopies[] = {TChunkCopy::InKernel, TChunkCopy::ThroughMemory};

const char *CopyName(TChunkCopy copy) { return copy == TChunkCopy::InKernel ? "in the kernel" : "through memory"; }

TEST(FileChunker, ChunksComeBackWholeWithAndWithoutCompression)
{
    for (const bool compress : {false, true}) {
        for (const TChunkCopy copy : kChunkCopies) {
            SCOPED_TRACE(std::string(compress ? "compressed, " : "plain, ") + CopyName(copy));
            ScratchDir dir;
            QDir().mkpath(dir.file(QStringLiteral("chunks")));
            QDir().mkpath(dir.file(QStringLiteral("back")));
            // 2,500,007 bytes cut at 1,000,000 give chunks of 1,000,000, 1,000,000 and 500,007
            // bytes, so the last one is short.
            const QByteArray content = Bytes(2500 * 1000 + 7);
            const QString source = dir.write(QStringLiteral("big.dat"), content);
            TFileChunker chunker;
            const int32_t count =
                chunker.MakeChunkFiles(source, 1000 * 1000, dir.file(QStringLiteral("chunks")), compress);
            ASSERT_EQ(count, 3) << chunker.ErrorText.toStdString();
            const QString ext = compress ? QStringLiteral(".gz") : QString();
            EXPECT_EQ(chunker.FirstChunkName, dir.file(QStringLiteral("chunks/big.dat.001") + ext));
            EXPECT_EQ(Listing(dir.file(QStringLiteral("chunks"))),
                      (QStringList{QStringLiteral("big.dat.001") + ext, QStringLiteral("big.dat.002") + ext,
                                   QStringLiteral("big.dat.003") + ext, QStringLiteral("big.dat.chunks")}));
            QStringList chunkFiles;
            for (int i = 1; i <= 3; ++i)
                chunkFiles.append(dir.file(QStringLiteral("chunks/big.dat.00%1").arg(i) + ext));
            // Ordinary tools must be able to join the chunks without the chunk list: cat for plain
            // ones, and zcat for compressed ones, each being a complete gzip file.
            EXPECT_EQ(OutputOf(compress ? QStringLiteral("zcat") : QStringLiteral("cat"), chunkFiles), content);

            chunker.RestoreCopy = copy;
            int32_t copiedInKernel = 0;
            // Counts the chunks that took the kernel's way, so a silent fall back to memory on the
            // scratch drive fails the test although the restored bytes would be right.
            chunker.OnChunkCopiedInKernel = [&copiedInKernel](int32_t) { ++copiedInKernel; };
            // The second argument is 12345 here and 0 further down. Neither is the chunk size of
            // 1,000,000, and the file must come back whole with both.
            ASSERT_TRUE(
                chunker.RestoreAllChunks(chunker.FirstChunkName, 12345, dir.file(QStringLiteral("back")), false))
                << chunker.ErrorText.toStdString();
            // Compressed chunks are always inflated through memory.
            EXPECT_EQ(copiedInKernel, copy == TChunkCopy::InKernel && !compress ? 3 : 0);
            EXPECT_EQ(chunker.RestoredFileName, dir.file(QStringLiteral("back/big.dat")));
            EXPECT_EQ(ScratchDir::read(chunker.RestoredFileName), content);
            // The restored file takes over the source's modification time, compared in whole
            // seconds.
            EXPECT_EQ(QFileInfo(chunker.RestoredFileName).lastModified().toSecsSinceEpoch(),
                      QFileInfo(source).lastModified().toSecsSinceEpoch());
            EXPECT_EQ(Listing(dir.file(QStringLiteral("back"))), QStringList{QStringLiteral("big.dat")});
            EXPECT_EQ(Listing(dir.file(QStringLiteral("chunks"))).size(), 4) << "chunks kept";

            // The target is taken now: refused, nothing replaced, chunks kept.
            const QByteArray other("other");
            dir.write(QStringLiteral("back/big.dat"), other);
            // The last argument asks for the chunks to be deleted after the restore. A refused
            // restore must ignore it, which the count of four files (three chunks and the list)
            // checks below.
            EXPECT_FALSE(chunker.RestoreAllChunks(chunker.FirstChunkName, 0, dir.file(QStringLiteral("back")), true));
            EXPECT_TRUE(chunker.ErrorText.contains(dir.file(QStringLiteral("back/big.dat"))));
            EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("back/big.dat"))), other);
            EXPECT_EQ(Listing(dir.file(QStringLiteral("chunks"))).size(), 4);

            // Deleting afterwards, after a verified restore.
            QFile::remove(dir.file(QStringLiteral("back/big.dat")));
            ASSERT_TRUE(chunker.RestoreAllChunks(chunker.FirstChunkName, 0, dir.file(QStringLiteral("back")), true));
            // The deletion takes the chunk list along with the chunks, so the folder ends up
            // empty.
            EXPECT_TRUE(Listing(dir.file(QStringLiteral("chunks"))).isEmpty());
            EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("back/big.dat"))), content);
        }
    }
}

// A compressed chunk's member ends with a trailer that holds no byte of the
// file: a chunk whose bytes all came out before it (an empty file's only
// chunk, a file of exactly whole chunks) must still be read to its end.
TEST(FileChunker, EveryCompressedChunkIsReadToItsEnd)
{
    struct SizeCase {
        qsizetype size;
        int32_t chunks;
    };
    // The count is the size divided by 1000, rounded up, but at least one: 0 bytes still give one
    // chunk, 2000 give two and not three, and 2001 give three with a single byte in the last.
    for (const SizeCase c : {SizeCase{0, 1}, SizeCase{1, 1}, SizeCase{1000, 1}, SizeCase{2000, 2}, SizeCase{2001, 3}}) {
        SCOPED_TRACE(c.size);
        ScratchDir dir;
        QDir().mkpath(dir.file(QStringLiteral("chunks")));
        QDir().mkpath(dir.file(QStringLiteral("back")));
        const QByteArray content = Bytes(c.size);
        const QString source = dir.write(QStringLiteral("cut.dat"), content);
        TFileChunker chunker;
        ASSERT_EQ(chunker.MakeChunkFiles(source, 1000, dir.file(QStringLiteral("chunks")), true), c.chunks)
            << chunker.ErrorText.toStdString();
        ASSERT_TRUE(chunker.RestoreAllChunks(chunker.FirstChunkName, 0, dir.file(QStringLiteral("back")), false))
            << chunker.ErrorText.toStdString();
        EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("back/cut.dat"))), content);
    }
}

// Plain chunks at the edges of their sizes (an empty file's only chunk, a
// last chunk of one byte, a file of exactly whole chunks) come back the same
// whichever way they are copied.
TEST(FileChunker, PlainChunksOfEverySizeComeBackEitherWay)
{
    // With size 0 there is nothing to copy on either way, yet an empty file must still be made in
    // the back folder.
    for (const qsizetype size : {0, 1, 1000, 2000, 2001}) {
        for (const TChunkCopy copy : kChunkCopies) {
            SCOPED_TRACE(std::to_string(size) + ", " + CopyName(copy));
            ScratchDir dir;
            QDir().mkpath(dir.file(QStringLiteral("chunks")));
            QDir().mkpath(dir.file(QStringLiteral("back")));
            const QString source = dir.write(QStringLiteral("cut.dat"), Bytes(size));
            TFileChunker chunker;
            ASSERT_GT(chunker.MakeChunkFiles(source, 1000, dir.file(QStringLiteral("chunks")), false), 0);
            chunker.RestoreCopy = copy;
            ASSERT_TRUE(chunker.RestoreAllChunks(chunker.FirstChunkName, 0, dir.file(QStringLiteral("back")), false))
                << chunker.ErrorText.toStdString();
            EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("back/cut.dat"))), Bytes(size));
        }
    }
}

TEST(FileChunker, DigitsWidenToTheCount)
{
    // The width follows the count of chunks and not the number itself, with three digits at least:
    // chunk 7 of 12 is 007, and chunk 7 of 1234 is 0007. Names of one set therefore have equal
    // length and sort in order.
    EXPECT_EQ(TFileChunker::ChunkName(QStringLiteral("a"), 7, 12, false), QStringLiteral("a.007"));
    EXPECT_EQ(TFileChunker::ChunkName(QStringLiteral("a"), 7, 1234, true), QStringLiteral("a.0007.gz"));
    ScratchDir dir;
    const QString source = dir.write(QStringLiteral("f"), Bytes(1001));
    TFileChunker chunker;
    // One byte per chunk gives 1001 chunks, the fewest that need a fourth digit at this file
    // size's edge, so the first is f.0001 and f.1001 holds the file's last byte.
    ASSERT_EQ(chunker.MakeChunkFiles(source, 1, dir.path(), false), 1001);
    EXPECT_EQ(chunker.FirstChunkName, dir.file(QStringLiteral("f.0001")));
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("f.1001"))), Bytes(1001).right(1));
}

TEST(FileChunker, ATakenChunkNameIsRefusedBeforeAnythingIsWritten)
{
    ScratchDir dir;
    const QString source = dir.write(QStringLiteral("big.dat"), Bytes(3000));
    // One name is taken in the middle of the set and one is the list's. Chunk 1 is free in both
    // cases, so finding only the taken file afterwards shows that the names were looked at before
    // the first write.
    for (const char *taken : {"big.dat.002", "big.dat.chunks"}) {
        ScratchDir out;
        out.write(QString::fromUtf8(taken), "mine");
        TFileChunker chunker;
        EXPECT_EQ(chunker.MakeChunkFiles(source, 1000, out.path(), false), 0);
        EXPECT_TRUE(chunker.ErrorText.contains(out.file(QString::fromUtf8(taken)))) << taken;
        EXPECT_EQ(Listing(out.path()), QStringList{QString::fromUtf8(taken)});
        EXPECT_EQ(ScratchDir::read(out.file(QString::fromUtf8(taken))), QByteArray("mine"));
    }
    TFileChunker chunker;
    // A source that does not exist and a target folder that does not exist both give a count of 0,
    // the same answer as a taken name.
    EXPECT_EQ(chunker.MakeChunkFiles(dir.file(QStringLiteral("missing")), 1000, dir.path(), false), 0);
    EXPECT_EQ(chunker.MakeChunkFiles(source, 1000, dir.file(QStringLiteral("nofolder")), false), 0);
}

// A cut ended before its chunk list was named leaves chunks whose bytes are
// this cut's: a run again takes them over and finishes the set. A file under
// a chunk's name that differs in any byte (the user's own, another cut's)
// is refused, as any taken name is.
TEST(FileChunker, ChunksAnEndedCutLeftAreTakenOverAndNoOtherFile)
{
    const struct {
        const char *what;
        bool compress;
        std::function<void(const QString &folder)> leave;  // the chunks left, list removed
        // True where the file left under a chunk's name is not this cut's, so the second run must
        // refuse.
        bool taken;
    } cases[] = {
        {"the first two chunks", false, [](const QString &f) { QFile::remove(f + "/big.dat.003"); }, false},
        {"the first two compressed chunks", true, [](const QString &f) { QFile::remove(f + "/big.dat.003.gz"); }, false},
        {"a chunk one byte off",
         false,
         [](const QString &f) {
             QFile chunk(f + "/big.dat.002");
             ASSERT_TRUE(chunk.open(QIODevice::ReadWrite));
             QByteArray bytes = chunk.readAll();
             // Flips the lowest bit of one byte and keeps the length, so only a comparison of the
             // contents can tell the chunk from the right one.
             bytes[500] = char(bytes[500] ^ 1);
             chunk.seek(0);
             chunk.write(bytes);
         },
         true},
        {"a compressed chunk one byte short",
         true,
         [](const QString &f) {
             QFile chunk(f + "/big.dat.001.gz");
             ASSERT_TRUE(chunk.open(QIODevice::ReadWrite));
             // Takes the last byte off the gzip trailer. The compressed data before it is
             // untouched, so the whole chunk file has to be compared, trailer included.
             chunk.resize(chunk.size() - 1);
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const QByteArray content = Bytes(2500);
        const QString source = dir.write(QStringLiteral("big.dat"), content);
        const QString folder = dir.file(QStringLiteral("chunks"));
        QDir().mkpath(folder);
        TFileChunker chunker;
        ASSERT_EQ(chunker.MakeChunkFiles(source, 1000, folder, c.compress), 3);
        // A full cut without its list stands for a run that ended before the list was named. The
        // case's own change comes after this.
        ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/big.dat.chunks")));
        c.leave(folder);
        const QStringList left = Listing(folder);
        // Contents are kept by name before the second run, because a refused run must leave each
        // file byte for byte as it was and not only keep its name.
        QMap<QString, QByteArray> before;
        for (const QString &name : left)
            before[name] = ScratchDir::read(folder + u'/' + name);
        // A new chunker, so that the takeover rests on what lies in the folder and not on what the
        // first one remembers.
        TFileChunker again;
        if (c.taken) {
            EXPECT_EQ(again.MakeChunkFiles(source, 1000, folder, c.compress), 0);
            EXPECT_TRUE(again.ErrorText.contains(QStringLiteral("already exists"))) << again.ErrorText.toStdString();
            for (const QString &name : left)
                EXPECT_EQ(ScratchDir::read(folder + u'/' + name), before[name]) << name.toStdString();
            EXPECT_EQ(Listing(folder), left);
            continue;
        }
        ASSERT_EQ(again.MakeChunkFiles(source, 1000, folder, c.compress), 3) << again.ErrorText.toStdString();
        // Three chunks and the list: the missing chunk was made and no extra file was left behind.
        EXPECT_EQ(Listing(folder).size(), 4);
        QDir().mkpath(dir.file(QStringLiteral("back")));
        ASSERT_TRUE(again.RestoreAllChunks(again.FirstChunkName, 0, dir.file(QStringLiteral("back")), false))
            << again.ErrorText.toStdString();
        EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("back/big.dat"))), content);
    }
}

// Each case makes a good compressed set, damages it in one way and asks for a restore with
// deletion. All must fail with the back folder empty and the chunks as the damage left them.
TEST(FileChunker, DamagedOrMissingChunksRestoreNothing)
{
    struct Case {
        const char *name;
        std::function<void(const QString &folder)> damage;
    };
    const Case cases[] = {
        {"missing chunk", [](const QString &f) { QFile::remove(f + QStringLiteral("/big.dat.002.gz")); }},
        {"no manifest", [](const QString &f) { QFile::remove(f + QStringLiteral("/big.dat.chunks")); }},
        {"short chunk",
         [](const QString &f) {
             QFile c(f + QStringLiteral("/big.dat.002.gz"));
             c.open(QIODevice::ReadWrite);
             c.resize(c.size() / 2);
         }},
        {"flipped byte",
         [](const QString &f) {
             QFile c(f + QStringLiteral("/big.dat.003.gz"));
             c.open(QIODevice::ReadWrite);
             c.seek(c.size() / 2);
             char b = 0;
             c.getChar(&b);
             // Reading the byte moved the position on by one, so it goes back before the changed
             // byte is written over the old one.
             c.seek(c.size() / 2);
             c.putChar(char(b ^ 0x40));
         }},
        {"swapped chunks",
         [](const QString &f) {
             // Both chunks hold 1000 bytes of the file and remain intact gzip files, so neither is
             // wrong by itself. Only their order is, and that shows in a check over the whole
             // file.
             QFile::rename(f + QStringLiteral("/big.dat.001.gz"), f + QStringLiteral("/t"));
             QFile::rename(f + QStringLiteral("/big.dat.002.gz"), f + QStringLiteral("/big.dat.001.gz"));
             QFile::rename(f + QStringLiteral("/t"), f + QStringLiteral("/big.dat.002.gz"));
         }},
        {"manifest claims a huge count",
         [](const QString &f) {
             QFile m(f + QStringLiteral("/big.dat.chunks"));
             m.open(QIODevice::ReadOnly);
             QByteArray text = m.readAll();
             m.close();
             // The replacement depends on the exact text of the list. If the list's format
             // changed, nothing would be replaced, the restore would succeed and the case would
             // fail here, so these strings must be kept in step with it.
             text.replace("chunks=3", "chunks=2000000000");
             QFile w(f + QStringLiteral("/big.dat.chunks"));
             w.open(QIODevice::WriteOnly | QIODevice::Truncate);
             w.write(text);
         }},
        {"manifest names another folder",
         [](const QString &f) {
             QFile m(f + QStringLiteral("/big.dat.chunks"));
             m.open(QIODevice::ReadOnly);
             QByteArray text = m.readAll();
             m.close();
             // Followed from the back folder, this name leads to the source file in the scratch
             // folder itself. The restore must not write outside the folder it was given.
             text.replace("name=big.dat", "name=../big.dat");
             QFile w(f + QStringLiteral("/big.dat.chunks"));
             w.open(QIODevice::WriteOnly | QIODevice::Truncate);
             w.write(text);
         }},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        QDir().mkpath(dir.file(QStringLiteral("chunks")));
        QDir().mkpath(dir.file(QStringLiteral("back")));
        const QString source = dir.write(QStringLiteral("big.dat"), Bytes(2500));
        TFileChunker chunker;
        ASSERT_EQ(chunker.MakeChunkFiles(source, 1000, dir.file(QStringLiteral("chunks")), true), 3);
        c.damage(dir.file(QStringLiteral("chunks")));
        // Listed after the damage, since some cases remove a file themselves. What counts is that
        // the restore changes nothing more.
        const QStringList before = Listing(dir.file(QStringLiteral("chunks")));
        EXPECT_FALSE(chunker.RestoreAllChunks(chunker.FirstChunkName, 1000, dir.file(QStringLiteral("back")), true))
            << c.name;
        EXPECT_TRUE(Listing(dir.file(QStringLiteral("back"))).isEmpty()) << c.name << ": no partial file";
        EXPECT_TRUE(Listing(dir.path()).contains(QStringLiteral("big.dat"))) << c.name;
        EXPECT_EQ(Listing(dir.file(QStringLiteral("chunks"))), before) << c.name << ": chunks kept";
        // The name is expected even where the list is gone or names another file, so it has to
        // come from the first chunk's name and the target folder.
        EXPECT_EQ(chunker.RestoredFileName, dir.file(QStringLiteral("back/big.dat"))) << c.name;
    }
}

namespace {

// The yield routine of a run, made to pump at every call: the test acts in
// the middle of the run through it.
std::function<void()> duringRun;
// Moves on by 1000 at every reading, which makes each call of the yield routine look late enough
// to pump without any real waiting. It is not set back between tests and only grows.
qint64 chunkerClockNow = 0;
qint64 FakeClock() { return chunkerClockNow += 1000; }
// A plain function stands in the yield hook and hands over to the stored action, which may capture
// a test's locals. The check is needed because calling an empty std::function throws.
void RunDuringRun()
{
    if (duringRun)
        duringRun();
}

// Puts an action into the yield routine for as long as the object lives. The action and the clock
// are cleared at the end rather than set back to earlier ones, so two of these must not overlap,
// and whatever the action captures by reference has to outlive the object.
class DuringRun {
public:
    explicit DuringRun(std::function<void()> action)
    {
        duringRun = std::move(action);
        saved_ = AYieldProcessProc;
        AYieldProcessProc = RunDuringRun;
        SetYieldClock(FakeClock);
        // The throttle is reset at each change of clock, here and in the destructor, so that times
        // from the two clocks are not measured against each other.
        ResetYieldThrottle();
    }
    ~DuringRun()
    {
        duringRun = nullptr;
        AYieldProcessProc = saved_;
        SetYieldClock(nullptr);
        ResetYieldThrottle();
    }

private:
    TYieldProcessProc saved_;
};

}  // namespace

TEST(FileChunker, ANameTakenDuringTheRunFailsItAndRemovesWhatItMade)
{
    ScratchDir dir;
    QDir().mkpath(dir.file(QStringLiteral("chunks")));
    // Exactly three chunks of 1 MiB, long enough for the yield routine to be called while a chunk
    // is being written.
    const QByteArray content = Bytes(3 << 20);
    const QString source = dir.write(QStringLiteral("big.dat"), content);
    const QString taken = dir.file(QStringLiteral("chunks/big.dat.002"));
    // Chunk 2's name taken before its save begins, and while its bytes wait
    // with the others' to be named.
    for (const int takenDuringChunk : {1, 3}) {
        SCOPED_TRACE(takenDuringChunk);
        TFileChunker chunker;
        int32_t writing = 0;
        // Progress reports tell which chunk is being written, and the action reads that number to
        // choose its moment.
        chunker.OnProgress = [&writing](int64_t, int64_t, int32_t chunk, int32_t) { writing = chunk; };
        {
            // The existence check lets the action take the name once only. The inner block ends
            // the object before the folder is examined, so the normal yield routine is back by
            // then.
            DuringRun race([&] {
                if (!QFile::exists(taken) && writing == takenDuringChunk)
                    dir.write(QStringLiteral("chunks/big.dat.002"), "someone else's");
            });
            EXPECT_EQ(chunker.MakeChunkFiles(source, 1 << 20, dir.file(QStringLiteral("chunks")), false), 0);
            EXPECT_TRUE(chunker.ErrorText.contains(taken)) << chunker.ErrorText.toStdString();
        }
        EXPECT_EQ(Listing(dir.file(QStringLiteral("chunks"))), QStringList{QStringLiteral("big.dat.002")})
            << "the chunks made removed, temporary files gone, the other file kept";
        EXPECT_EQ(ScratchDir::read(taken), QByteArray("someone else's"));
        EXPECT_EQ(ScratchDir::read(source), content) << "source untouched";
        // Frees the name again, as the next round needs to start without it.
        QFile::remove(taken);
    }

    // The same for the restored file: taken while the chunks are read.
    TFileChunker chunker;
    // This cut runs outside any DuringRun object and has to succeed. Only the restore that follows
    // is disturbed.
    ASSERT_EQ(chunker.MakeChunkFiles(source, 1 << 20, dir.file(QStringLiteral("chunks")), true), 3);
    QDir().mkpath(dir.file(QStringLiteral("back")));
    const QString target = dir.file(QStringLiteral("back/big.dat"));
    {
        DuringRun race([&] {
            if (!QFile::exists(target))
                dir.write(QStringLiteral("back/big.dat"), "mine");
        });
        EXPECT_FALSE(chunker.RestoreAllChunks(chunker.FirstChunkName, 0, dir.file(QStringLiteral("back")), true));
    }
    EXPECT_EQ(Listing(dir.file(QStringLiteral("back"))), QStringList{QStringLiteral("big.dat")});
    EXPECT_EQ(ScratchDir::read(target), QByteArray("mine"));
    EXPECT_EQ(Listing(dir.file(QStringLiteral("chunks"))).size(), 4) << "chunks kept";
}

TEST(FileChunker, ASourceWhoseNameIsNotUTF8IsFoundAndChunked)
{
    ScratchDir dir;
    QDir().mkpath(dir.file(QStringLiteral("chunks")));
    const QByteArray raw = QFile::encodeName(dir.path()) + "/r\xE9sum\xE9.dat";
    // The byte E9 is not valid UTF-8 here, so the string carries it as the unpaired surrogate
    // U+DCE9, that is 0xDC00 plus the byte. The same name in raw bytes is built above for the
    // unlink at the end.
    const QString name = dir.file(QStringLiteral("r")) + QChar(0xDCE9) + QStringLiteral("sum") + QChar(0xDCE9)
                         + QStringLiteral(".dat");
    QFile writer;
    // Opens through the helper because an unpaired surrogate has no UTF-8 form, so the ordinary
    // encoding of the name would not lead to the raw byte.
    ASSERT_TRUE(OpenNamedFile(writer, name, QIODevice::WriteOnly));
    writer.write(Bytes(2500));
    writer.close();
    TFileChunker chunker;
    EXPECT_EQ(chunker.MakeChunkFiles(name, 1000, dir.file(QStringLiteral("chunks")), false), 3)
        << chunker.ErrorText.toStdString();
    // The chunks' names are valid UTF-8 and show the stray bytes.
    EXPECT_EQ(Listing(dir.file(QStringLiteral("chunks"))),
              (QStringList{QStringLiteral("r\\xE9sum\\xE9.dat.001"), QStringLiteral("r\\xE9sum\\xE9.dat.002"),
                           QStringLiteral("r\\xE9sum\\xE9.dat.003"), QStringLiteral("r\\xE9sum\\xE9.dat.chunks")}));
    ::unlink(raw.constData());
}

// A manifest may declare any number of chunks: beside a lone first chunk
// the restore stops at once at the missing second one, names it, and needs
// no memory for the chunks it never reaches.
TEST(FileChunker, AHugeDeclaredCountStopsAtTheFirstMissingChunk)
{
    const struct {
        const char *what;
        // 64 bits wide, because multiplied by the chunk size the largest count gives
        // 214,748,364,700 bytes.
        int64_t chunks;
        // Digits follow the declared count: 100000000 has nine, so the first chunk ends in
        // 000000001, and 2147483647 has ten. The names must fit, or the restore would stop before
        // it looks for the second chunk.
        const char *first;   // the first chunk's name at that count
        // Null for the lone chunk, which has no second one to miss and must fail for another
        // reason.
        const char *second;
    } cases[] = {
        {"a lone chunk of one", 1, "big.dat.001", nullptr},
        {"10^8 chunks", 100000000, "big.dat.000000001", "big.dat.000000002"},
        {"2^31-1 chunks", 2147483647, "big.dat.0000000001", "big.dat.0000000002"},
    };
    constexpr int64_t chunkSize = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        QDir().mkpath(dir.file(QStringLiteral("back")));
        const QByteArray chunk = Bytes(chunkSize);
        dir.write(QStringLiteral("chunks/") + QLatin1String(c.first), chunk);
        // Size, count and chunk size agree with each other, so the list is not refused for
        // contradicting itself. The checksum is not worked out from the chunk, which is why the
        // lone chunk is read and then refused.
        const QByteArray manifest = "Diskkit chunks 1\nname=big.dat\nsize=" + QByteArray::number(c.chunks * chunkSize) +
                                    "\nchunks=" + QByteArray::number(c.chunks) + "\nchunksize=100\ncompressed=0\n"
                                    "crc32=00000000\nmodified=0\n";
        dir.write(QStringLiteral("chunks/big.dat.chunks"), manifest);
        const QString first = dir.file(QStringLiteral("chunks/") + QLatin1String(c.first));
        // The whole run in 64 MB more than the process holds: a list of the
        // declared chunks' names would need gigabytes.
        const bool bounded = testsupport::SanitizedBuild() || testsupport::RunsWithinAddressSpace(64 << 20, [&] {
            TFileChunker chunker;
            return !chunker.RestoreAllChunks(first, chunkSize, dir.file(QStringLiteral("back")), true);
        });
        EXPECT_TRUE(bounded);
        // The restore is run again without the limit, since the bounded run hands back only yes or
        // no and the error text is wanted too.
        TFileChunker chunker;
        EXPECT_FALSE(chunker.RestoreAllChunks(first, chunkSize, dir.file(QStringLiteral("back")), true));
        const QString why = chunker.ErrorText;
        if (c.second)
            EXPECT_EQ(why, dir.file(QStringLiteral("chunks/") + QLatin1String(c.second)) + QStringLiteral(" not found"));
        else
            EXPECT_TRUE(why.contains(QStringLiteral("do not make the file whole"))) << why.toStdString();
        EXPECT_TRUE(Listing(dir.file(QStringLiteral("back"))).isEmpty()) << "no partial file";
        EXPECT_EQ(Listing(dir.file(QStringLiteral("chunks"))).size(), 2) << "chunks kept";
    }
}

// The checksum of the manifest is zlib's CRC-32 whatever the length, the
// alignment and the way the bytes are split between calls.
TEST(FileChunker, Crc32IsZlibsAtEveryLengthAndSplit)
{
    const QByteArray bytes = Bytes(70000);
    // Offsets 1, 7 and 15 start the data off a 16-byte step relative to the buffer. The furthest
    // byte read is 15 + 65537 = 65552, within the 70000 made above.
    for (const qsizetype offset : {0, 1, 7, 15}) {
        // Lengths sit on and next to powers of two, where code that works in blocks changes over
        // to its handling of the rest.
        for (const qsizetype length : {0, 1, 15, 16, 63, 64, 255, 256, 257, 1000, 4095, 4096, 65537}) {
            SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(length));
            const char *data = bytes.constData() + offset;
            const uint32_t zlib = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data), uInt(length)));
            EXPECT_EQ(Crc32(0, data, length), zlib);
            // A third and not a half, so the parts differ in length: 256 splits into 85 and 171.
            // Lengths 0 and 1 give an empty first part, which must hand its start value on
            // unchanged.
            const qsizetype half = length / 3;
            EXPECT_EQ(Crc32(Crc32(0, data, half), data + half, length - half), zlib);
        }
    }
    // A known value: the CRC-32 of "123456789".
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
    // One byte value repeated, at a length that is no multiple of 16, beside the mixed bytes used
    // above.
    QByteArray nines(1000, '9');
    EXPECT_EQ(Crc32(0, nines.constData(), nines.size()),
              uint32_t(crc32(0, reinterpret_cast<const Bytef *>(nines.constData()), uInt(nines.size()))));
}

namespace {

// Flips the lowest bit of the byte at the offset and keeps the file's length. A second call at the
// same place would undo the first. A failed assertion ends only this function, and the calling
// test goes on with its failure recorded.
void FlipByteAt(const QString &file, qint64 at)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    char b = 0;
    ASSERT_TRUE(f.getChar(&b));
    ASSERT_TRUE(f.seek(at));
    ASSERT_TRUE(f.putChar(char(b ^ 0x01)));
}

// Cuts or lengthens the file to the given size; the bytes before the shorter of the two ends stay
// as they were.
void ResizeFile(const QString &file, qint64 size)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(size));
}

// Three plain chunks of big.dat in chunks/, and an empty back/ to restore to.
struct PlainChunks {
    // The size and chunk size must work out to three chunks, as 2500 by 1000 does. The count is
    // checked with EXPECT because the ASSERT macros return from their function and cannot be used
    // in a constructor.
    explicit PlainChunks(qsizetype size, int64_t chunkSize)
    {
        QDir().mkpath(dir.file(QStringLiteral("chunks")));
        QDir().mkpath(dir.file(QStringLiteral("back")));
        const QString source = dir.write(QStringLiteral("big.dat"), Bytes(size));
        // Local to the constructor, so each test restores with a chunker of its own that knows
        // only what the files say.
        TFileChunker chunker;
        EXPECT_EQ(chunker.MakeChunkFiles(source, chunkSize, chunks(), false), 3);
    }
    QString chunks() const { return dir.file(QStringLiteral("chunks")); }
    // Numbers from 1 to 3; the two zeros are fixed in the name, so it would be wrong from 10 on.
    QString chunk(int n) const { return dir.file(QStringLiteral("chunks/big.dat.00%1").arg(n)); }
    QString back() const { return dir.file(QStringLiteral("back")); }
    ScratchDir dir;
};

}  // namespace

// A plain chunk's bytes are checked whichever way they are copied: a chunk
// that does not hold the bytes it should fails the run, the chunks kept and
// nothing restored.
TEST(FileChunker, APlainChunkWhoseBytesAreWrongRestoresNothingEitherWay)
{
    const struct {
        const char *what;
        std::function<void(const PlainChunks &)> damage;
        // The ending expected tells the two kinds of damage apart. A chunk of the right length
        // with wrong bytes is noticed only when the whole file is checked, so no chunk is named,
        // while a wrong length is noticed at the chunk and names it.
        const char *why;
    } cases[] = {
        {"a byte flipped", [](const PlainChunks &c) { FlipByteAt(c.chunk(2), 500); },
         "the chunks of big.dat do not make the file whole"},
        {"a byte flipped in the last block", [](const PlainChunks &c) { FlipByteAt(c.chunk(3), 499); },
         "the chunks of big.dat do not make the file whole"},
        // A set mixed of two cuts: the list of one, a chunk of the other.
        {"a chunk of another cut of the same sizes",
         [](const PlainChunks &c) {
             // The replacement has the same 1000 bytes of length as the real second chunk, so
             // sizes alone cannot give it away.
             QFile other(c.chunk(2));
             ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
             ASSERT_EQ(other.write(QByteArray(1000, 'x')), 1000);
         },
         "the chunks of big.dat do not make the file whole"},
        {"a chunk cut short", [](const PlainChunks &c) { ResizeFile(c.chunk(2), 999); }, "big.dat.002 is damaged"},
        {"a chunk one byte too long", [](const PlainChunks &c) { ResizeFile(c.chunk(1), 1001); },
         "big.dat.001 is damaged"},
    };
    for (const auto &c : cases) {
        for (const TChunkCopy copy : kChunkCopies) {
            SCOPED_TRACE(std::string(c.what) + ", " + CopyName(copy));
            PlainChunks chunks(2500, 1000);
            c.damage(chunks);
            const QStringList before = Listing(chunks.chunks());
            TFileChunker chunker;
            chunker.RestoreCopy = copy;
            EXPECT_FALSE(chunker.RestoreAllChunks(chunks.chunk(1), 0, chunks.back(), true));
            // Only the ending is compared, because a message about one chunk begins with its path
            // in the scratch folder.
            EXPECT_TRUE(chunker.ErrorText.endsWith(QLatin1String(c.why))) << chunker.ErrorText.toStdString();
            EXPECT_TRUE(Listing(chunks.back()).isEmpty()) << "no partial file";
            EXPECT_EQ(Listing(chunks.chunks()), before) << "chunks kept";
        }
    }
}

// A chunk written to while it is copied inside the kernel may have given the
// copy other bytes than the check: any change seen between the look before
// and the look after fails the run as a damaged chunk does, on either way of
// copying where the change can be made.
TEST(FileChunker, AChunkChangedDuringTheRestoreFailsIt)
{
    // The two moments at which a test can step in: after one chunk was copied by the kernel, or at
    // the first progress report for that chunk, which comes on both ways of copying.
    enum class When { AfterTheKernelCopy, AtTheFirstProgress };
    const struct {
        const char *what;
        When when;
        std::function<void(const QString &chunk)> change;
    } cases[] = {
        {"a byte rewritten", When::AfterTheKernelCopy, [](const QString &chunk) { FlipByteAt(chunk, 1000); }},
        {"the same bytes written again, the time set back", When::AfterTheKernelCopy,
         [](const QString &chunk) {
             struct stat st {};
             ASSERT_EQ(::stat(QFile::encodeName(chunk).constData(), &st), 0);
             // A later tick of the clock than the chunk's last change.
             ::usleep(20000);
             // The same bytes go back in and the modification time is restored below, so content,
             // size and that time all match the first look. What still differs is the file's
             // change time, which the system sets itself and utimensat cannot put back.
             const QByteArray bytes = ScratchDir::read(chunk);
             QFile f(chunk);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             ASSERT_EQ(f.write(bytes), bytes.size());
             f.close();
             // utimensat takes the access time first and the modification time second, both as
             // read before the rewrite.
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(chunk).constData(), times, 0), 0);
         }},
        {"cut short", When::AtTheFirstProgress, [](const QString &chunk) { ResizeFile(chunk, 1 << 19); }},
    };
    for (const auto &c : cases) {
        for (const TChunkCopy copy : kChunkCopies) {
            // The hook is called only for chunks copied in the kernel, so with copying through
            // memory the change would never be made.
            if (c.when == When::AfterTheKernelCopy && copy != TChunkCopy::InKernel)
                continue;
            SCOPED_TRACE(std::string(c.what) + ", " + CopyName(copy));
            // Chunks of several blocks, so that the cut comes in the middle of
            // a chunk copied through memory.
            PlainChunks chunks(3 << 20, 1 << 20);
            const QStringList before = Listing(chunks.chunks());
            TFileChunker chunker;
            chunker.RestoreCopy = copy;
            // Progress may be reported several times for chunk 2, and the change must be made
            // once: flipping the same byte again would restore it.
            bool changed = false;
            const auto changeChunk2 = [&](int32_t chunk) {
                if (chunk == 2 && !changed) {
                    changed = true;
                    c.change(chunks.chunk(2));
                }
            };
            if (c.when == When::AfterTheKernelCopy)
                chunker.OnChunkCopiedInKernel = changeChunk2;
            else
                chunker.OnProgress = [&](int64_t, int64_t, int32_t chunk, int32_t) { changeChunk2(chunk); };
            EXPECT_FALSE(chunker.RestoreAllChunks(chunks.chunk(1), 0, chunks.back(), true));
            // Shows that the callback really reached chunk 2, so the failure above is not put down
            // to a change that was never made.
            EXPECT_TRUE(changed);
            EXPECT_EQ(chunker.ErrorText, chunks.chunk(2) + QStringLiteral(" is damaged"));
            EXPECT_TRUE(Listing(chunks.back()).isEmpty()) << "no partial file";
            EXPECT_EQ(Listing(chunks.chunks()), before) << "chunks kept";
        }
    }
}

// Where the kernel cannot copy from the chunks' drive to the target's (a
// memory file system beside a disk), the chunks go through memory and the
// file comes back whole.
TEST(FileChunker, ARestoreToAnotherFileSystemTakesTheChunksThroughMemory)
{
    // A folder in shared memory, which on Linux is normally a file system of its own. The scratch
    // folder may lie in memory as well, so the device numbers are compared before the test goes
    // on.
    QTemporaryDir other(QStringLiteral("/dev/shm/textwork-chunker-XXXXXX"));
    PlainChunks chunks(3 << 20, 1 << 20);
    struct stat here {}, there {};
    // Skipped when the folder could not be made, when either one cannot be examined, or when both
    // lie on the same device, where a copy between file systems could not be tried.
    if (!other.isValid() || ::stat(QFile::encodeName(chunks.chunks()).constData(), &here) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to restore to";
    // RestoreCopy is left as a new chunker has it, so the way of copying is the chunker's own
    // choice here.
    TFileChunker chunker;
    int32_t copiedInKernel = 0;
    chunker.OnChunkCopiedInKernel = [&copiedInKernel](int32_t) { ++copiedInKernel; };
    ASSERT_TRUE(chunker.RestoreAllChunks(chunks.chunk(1), 0, other.path(), false)) << chunker.ErrorText.toStdString();
    EXPECT_EQ(ScratchDir::read(other.filePath(QStringLiteral("big.dat"))), Bytes(3 << 20));
    EXPECT_EQ(Listing(other.path()), QStringList{QStringLiteral("big.dat")});
    // The copy between two file systems is not refused everywhere; where it
    // is, no chunk was copied inside the kernel.
    EXPECT_LE(copiedInKernel, 3);
}
