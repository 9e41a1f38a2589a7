#pragma once
// Cuts a large file into chunks and puts it together again.
//
// Chunk n of "big.dat" is "big.dat.001" (the digits widened to the count:
// at least three), each the next chunk-size slice of the file; compressed,
// each chunk is one gzip member named "big.dat.001.gz", so that cat of the
// plain chunks or zcat of the compressed ones gives the file back. Beside
// them lies the manifest "big.dat.chunks", UTF-8 text of key=value lines:
//
//     Diskkit chunks 1
//     name=big.dat
//     bytes=<the name's bytes in hex, only for a name that is not UTF-8>
//     size=<bytes>
//     chunks=<count>
//     chunksize=<bytes>
//     compressed=0|1
//     crc32=<CRC-32 of the whole file, 8 hex digits>
//     modified=<modification time, ms since 1970>
//
// A name that is not UTF-8 gives chunks and a manifest named with its
// other bytes spelt "\xNN"; the restored file has the name's own bytes.
// Restoring reads the manifest, writes the file to a temporary file beside
// its target and renames it into place only once every chunk had its size
// and the whole its size and CRC-32. A plain chunk is copied inside the
// kernel (copy_file_range) while a second thread reads it through its own
// descriptor for the CRC-32; the chunk must look the same (file, size,
// modification and change times) before and after, or it counts as damaged:
// the bytes copied are then the bytes checked. Where the kernel cannot copy
// between the two files, and for compressed chunks, each block is read,
// checked and written through the program's memory. Every file is written
// through the shared whole-or-nothing save, named only once its bytes are on
// the disk, and the manifest last, once the chunks' names are too; the
// restored file's name is on the disk before the run ends. The bytes are
// handed to the disk as they are written, a few MiB at a time, and the
// chunks are named a batch at a time, so that the disk is waited for once a
// batch rather than once a chunk. Nothing is
// ever replaced: a taken chunk name, manifest or target is refused, naming
// it; only a chunk that holds the very bytes it would be given, with no
// manifest beside it, is taken as what an ended run of the same cut left,
// and kept as it is. The chunks are named and
// checked one at a time as they are read, so a manifest declaring any count
// costs no more than the chunks that are there: the first missing one ends
// the run, named. A failed run removes what
// it wrote and leaves the source (or the chunks) as they were. The chunks
// and the manifest get the source's permissions, the restored file those of
// its first chunk: cutting and restoring opens a file to no one new. Files and
// chunk sizes are 64-bit; everything is streamed in blocks and the work
// yields between blocks.

#include <QString>

#include <cstdint>
#include <functional>

// The CRC-32 of gzip and zlib, continued from crc (0 to begin) over size
// bytes; the same value as zlib's crc32, at the speed of the processor's
// carry-less multiply where it has one.
uint32_t Crc32(uint32_t crc, const char *data, int64_t size);

struct TChunkPlan;
struct TRestorePlan;
class QByteArray;
class QFile;
class TAtomicSave;

class TFileChunker {
public:
    // Folders of the last run, cleared by the window at start.
    QString CreatingFolder;
    QString RestoringFolder;
    // A spare folder on the drive with most room; nothing is written there.
    QString WorkingFolder;

    // Cuts fileName into chunks of chunkSize bytes in chunkFolder. The number
    // of chunks, or 0 on failure (ErrorText says why). FirstChunkName is the
    // full name of the first chunk made.
    int32_t MakeChunkFiles(const QString &fileName, int64_t chunkSize, const QString &chunkFolder, bool compress);
    QString FirstChunkName;

    // Restores the file the chunks of firstChunk belong to into
    // targetFolder, under its own name; the chunk size comes from the
    // manifest (chunkSize is not used). With deleteChunks the chunks and the
    // manifest are removed, only after a verified restore. False on failure
    // (ErrorText says why); no partial file remains then and the chunks are
    // kept. RestoredFileName is the file's full name (also on failure).
    bool RestoreAllChunks(const QString &firstChunk, int64_t chunkSize, const QString &targetFolder, bool deleteChunks);
    QString RestoredFileName;

    // How RestoreAllChunks copies plain chunks: inside the kernel, falling
    // back to through memory where the kernel cannot, or through memory
    // throughout. Compressed chunks always go through memory.
    enum class TChunkCopy { InKernel, ThroughMemory };
    TChunkCopy RestoreCopy = TChunkCopy::InKernel;
    // Called, when set, once a chunk (from 1) was copied inside the kernel
    // and checked, before it is looked at again: what happens to the chunk
    // here is what a change during the copy would do.
    std::function<void(int32_t chunk)> OnChunkCopiedInKernel;

    QString ErrorText;

    // Called as the work goes on (every block, so at least once per chunk)
    // with the bytes done and in all, and the chunk being written or read
    // (from 1) of how many; the work yields after each call.
    std::function<void(int64_t bytesDone, int64_t bytesTotal, int32_t chunk, int32_t chunks)> OnProgress;

    // The name of chunk `number` (from 1) of `count` for the file's name.
    static QString ChunkName(const QString &baseName, int32_t number, int32_t count, bool compressed);
    static QString ManifestName(const QString &baseName);

private:
    void Progress(int64_t bytesDone, int64_t bytesTotal, int64_t chunk, int64_t chunks);
    // MakeChunkFiles' steps: the source and the chunks' names checked, and
    // one chunk written (empty, or why not).
    bool PlanChunks(const QString &fileName, int64_t chunkSize, const QString &chunkFolder, bool compress,
                    TChunkPlan &plan);
    // A chunk written is left in `save`, every byte handed over, for the
    // caller to name; a chunk kept from an ended run leaves it closed.
    QString WriteChunk(const TChunkPlan &plan, int32_t i, QFile &in, QByteArray &block, uint32_t &crc, int64_t &done,
                       TAtomicSave &save);
    // RestoreAllChunks' steps: the chunks and the target named and checked
    // from the manifest, and the verified file given its permissions, its
    // time and its name.
    bool PlanRestore(const QString &firstChunk, const QString &targetFolder, TRestorePlan &plan);
    bool PutRestoredFileInPlace(TAtomicSave &save, const TRestorePlan &plan);
};
