#include "file_chunker.h"

#include "file_checks.h"
#include "file_utils.h"
#include "myfilehandling.h"
#include "mykpsmall.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 128 KiB a block, as split and cp use: a block that stays in the
// processor's cache while it is read, checked and written copies markedly
// faster than a larger one.
constexpr qint64 kBlock = 1 << 17;
// Bytes a call of copy_file_range is asked for: large enough that the calls
// cost nothing beside the copy, small enough that the progress moves and the
// work yields every few milliseconds.
constexpr qint64 kKernelStep = 8 << 20;
// A manifest is a few lines; anything much larger is not one.
constexpr qint64 kMaxManifestBytes = 64 * 1024;
// Chunks written before the disk is waited for and they are named: few
// enough open files, and bytes the disk has mostly taken already as they
// were written.
constexpr int kChunksNamedTogether = 64;
constexpr qint64 kChunkBytesNamedTogether = qint64(1) << 30;
const QByteArray kManifestHeader = QByteArrayLiteral("Diskkit chunks 1");

// Why a run ends when a write to the file shown as `shown` failed.
QString CannotWrite(const QString &shown, const QFileDevice &out)
{
    return QStringLiteral("cannot write %1: %2").arg(shown, out.errorString());
}

QString InFolder(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + QLatin1Char('/') + name;
}

// Why a run ends when the system refused a write to the file shown as
// `shown` (errno says why).
QString CannotWriteHere(const QString &shown)
{
    return QStringLiteral("cannot write %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
}

// The file a save is writing, to hand to code that writes by its handle.
QFile &SavedFile(TAtomicSave &save) { return static_cast<QFile &>(save.device()); }

// Bytes written to a file are handed to the disk in windows of this size as
// the writing goes on, without waiting: the sync that must come before the
// file is named then waits for the last window only, and the disk works
// while the next bytes are read and checked.
constexpr int64_t kWriteBehindBytes = int64_t(8) << 20;

// Hands a file's bytes to the disk as they are written, from a thread of its
// own: handing them over is work (the system walks the pages and queues
// their writes, and waits where the queue is full) done beside the writing
// rather than in its way. The thread starts with the first window and is
// joined when the object ends, which must come before the file is closed.
class TWriteBehind {
public:
    TWriteBehind(int fd, int64_t from) : fd_(fd), posted_(from), handed_(from), upTo_(from) {}
    TWriteBehind(const TWriteBehind &) = delete;
    TWriteBehind &operator=(const TWriteBehind &) = delete;
    ~TWriteBehind()
    {
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    // The file holds its bytes up to `upTo`.
    void Wrote(int64_t upTo)
    {
        if (upTo - posted_ < kWriteBehindBytes)
            return;
        posted_ = upTo;
        {
            const std::lock_guard lock(mutex_);
            upTo_ = upTo;
        }
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { HandOver(); });
            } catch (const std::system_error &) {
                // No thread to be had: handed over here, as the writing goes.
                ::sync_file_range(fd_, off_t(handed_), off_t(upTo - handed_), SYNC_FILE_RANGE_WRITE);
                handed_ = upTo;
                return;
            }
        }
        wake_.notify_one();
    }

private:
    void HandOver()
    {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stop_ || upTo_ > handed_; });
            if (stop_)
                return;
            const int64_t from = handed_;
            handed_ = upTo_;
            const int64_t count = handed_ - from;
            lock.unlock();
            // Only a hint: where it is refused, the sync before the name
            // writes them all.
            ::sync_file_range(fd_, off_t(from), off_t(count), SYNC_FILE_RANGE_WRITE);
            lock.lock();
        }
    }

    int fd_;
    int64_t posted_;  // the writer's own: what it last handed to the thread
    std::mutex mutex_;
    std::condition_variable wake_;
    int64_t handed_;  // under mutex_ from here on
    int64_t upTo_;
    bool stop_ = false;
    std::thread thread_;
};

// Begins the save of a file that must be new: the name is never taken from
// a file that has it by the time the save is named. With the mode the
// file gets once it is whole.
bool BeginNewFile(TAtomicSave &save, const QString &fileName, mode_t mode, QString &why)
{
    struct stat st {};
    if (::lstat(NativeFileName(fileName).constData(), &st) == 0) {
        why = QStringLiteral("%1 already exists").arg(FileNameForDisplay(fileName));
        return false;
    }
    if (!save.begin(fileName, &why, &mode))
        return false;
    save.keepAnyFileThere();
    return true;
}

// The names given in folder reach the disk: a file that names others (the
// chunk list) is saved only once the files it names are there for good.
void SyncFolder(const QString &folder)
{
    const int fd = ::open(NativeFileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Bytes written to a save's file by its handle, outside its device (a copy
// inside the kernel), take the steps the device would have taken for them:
// one for each block of SaveStepBytes begun among them. False, with errno
// set, where the disk has no room for them.
bool TookSaveStepsFor(const QString &fileName, int64_t from, int64_t count)
{
    for (int64_t at = (from + SaveStepBytes - 1) / SaveStepBytes * SaveStepBytes; at < from + count;
         at += SaveStepBytes)
        if (!TakeSaveStep(fileName))
            return false;
    return true;
}

// Writes the bytes to a save's file by its handle at `at`, taking the save's
// steps for them as its device would; false, with errno set, where the disk
// has no room or the write fails.
bool WroteByHandle(const QString &fileName, int fd, int64_t at, const char *data, int64_t count)
{
    if (!TookSaveStepsFor(fileName, at, count))
        return false;
    while (count > 0) {
        const ssize_t wrote = ::pwrite(fd, data, size_t(count), off_t(at));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = ENOSPC;
            return false;
        }
        data += wrote;
        count -= wrote;
        at += wrote;
    }
    return true;
}

// A device that takes bytes only to compare them with a file's, in order:
// whether everything handed to it was the file's next bytes.
class TComparingDevice : public QIODevice {
public:
    explicit TComparingDevice(QFile &file) : file_(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool Same() const { return same_; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (same_ && (buffer_.size() < size))
            buffer_.resize(size);
        same_ = same_ && file_.read(buffer_.data(), size) == size && std::memcmp(buffer_.constData(), data, size_t(size)) == 0;
        return size;
    }

private:
    QFile &file_;
    QByteArray buffer_;
    bool same_ = true;
};

// Deflates into one gzip member, block by block.
class TGzipWriter {
public:
    explicit TGzipWriter(QIODevice &out) : out_(out)
    {
        ok_ = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~TGzipWriter() { deflateEnd(&z_); }
    bool Write(const char *bytes, qint64 count) { return Run(bytes, count, Z_NO_FLUSH); }
    bool Finish() { return Run(nullptr, 0, Z_FINISH); }

private:
    bool Run(const char *bytes, qint64 count, int flush)
    {
        if (!ok_)
            return false;
        z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes));
        z_.avail_in = uInt(count);
        char buffer[64 * 1024];
        int rc = Z_OK;
        do {
            z_.next_out = reinterpret_cast<Bytef *>(buffer);
            z_.avail_out = sizeof buffer;
            rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR)
                return ok_ = false;
            const qint64 n = qint64(sizeof buffer - z_.avail_out);
            if (n > 0 && out_.write(buffer, n) != n)
                return ok_ = false;
        } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        return true;
    }
    QIODevice &out_;
    z_stream z_{};
    bool ok_ = false;
};

// Reads one chunk's bytes, plain or from one gzip member, block by block.
class TChunkReader {
public:
    TChunkReader(QFile &in, bool compressed) : in_(in), compressed_(compressed)
    {
        if (compressed_)
            ok_ = inflateInit2(&z_, 15 + 16) == Z_OK;
    }
    ~TChunkReader()
    {
        if (compressed_)
            inflateEnd(&z_);
    }
    // Reads the next bytes, at most `most`, into `into`; how many, 0 at the
    // end; failed() on a read error or damaged data.
    qint64 Next(char *into, qint64 most)
    {
        if (!ok_ || most <= 0)
            return 0;
        if (!compressed_) {
            const qint64 got = in_.read(into, most);
            if (got < 0)
                ok_ = false;
            return std::max<qint64>(got, 0);
        }
        z_.next_out = reinterpret_cast<Bytef *>(into);
        z_.avail_out = uInt(most);
        while (z_.avail_out > 0 && !ended_) {
            if (z_.avail_in == 0) {
                input_ = in_.read(kBlock);
                if (input_.isEmpty()) {
                    ok_ = false;  // the member breaks off
                    break;
                }
                z_.next_in = reinterpret_cast<Bytef *>(input_.data());
                z_.avail_in = uInt(input_.size());
            }
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                ended_ = true;
            } else if (rc != Z_OK) {
                ok_ = false;
                break;
            }
        }
        return most - qint64(z_.avail_out);
    }
    // For a compressed chunk: the member ended and nothing follows it.
    bool EndedCleanly()
    {
        if (!compressed_)
            return in_.atEnd();
        // A member whose every byte was wanted may not have been read to its
        // trailer yet (an empty one never was): read on, taking no byte more.
        char beyond = 0;
        if (!ended_ && Next(&beyond, 1) != 0)
            return false;
        return ok_ && ended_ && z_.avail_in == 0 && in_.atEnd();
    }
    bool failed() const { return !ok_; }

private:
    QFile &in_;
    bool compressed_;
    z_stream z_{};
    QByteArray input_;
    bool ok_ = true;
    bool ended_ = false;
};

struct TManifest {
    QString name;  // as shown: valid UTF-8, any other byte as "\xNN"
    QByteArray bytes;  // the name's own bytes, kept only when they are not UTF-8
    int64_t size = -1;
    int32_t chunks = 0;
    int64_t chunkSize = 0;
    bool compressed = false;
    uint32_t crc = 0;
    qint64 modified = 0;
};

QByteArray ManifestText(const TManifest &m)
{
    QByteArray text = kManifestHeader + '\n';
    text += "name=" + m.name.toUtf8() + '\n';
    if (!m.bytes.isEmpty())
        text += "bytes=" + m.bytes.toHex() + '\n';
    text += "size=" + QByteArray::number(m.size) + '\n';
    text += "chunks=" + QByteArray::number(m.chunks) + '\n';
    text += "chunksize=" + QByteArray::number(m.chunkSize) + '\n';
    text += QByteArray("compressed=") + (m.compressed ? "1" : "0") + '\n';
    text += "crc32=" + QByteArray::number(m.crc, 16).rightJustified(8, '0') + '\n';
    text += "modified=" + QByteArray::number(m.modified) + '\n';
    return text;
}

// A name of one file in a folder: not empty, no "/", not "." or "..", no
// control characters. A backslash is a character of a name here; the chunk
// names spell a byte that is not UTF-8 with one.
bool IsOneFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/'))
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// A manifest whose values are all present and consistent: the chunk count
// follows from the size and the chunk size, so a damaged one cannot make the
// restore loop long or read past the chunks.
bool ParseManifest(const QByteArray &text, TManifest &m)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first() != kManifestHeader)
        return false;
    QHash<QByteArray, QByteArray> values;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf('=');
        if (eq > 0)
            values.insert(lines[i].left(eq), lines[i].mid(eq + 1));
    }
    bool ok1 = false, ok2 = false, ok3 = false, ok4 = false, ok5 = false;
    m.name = QString::fromUtf8(values.value("name"));
    m.size = values.value("size").toLongLong(&ok1);
    m.chunks = values.value("chunks").toInt(&ok2);
    m.chunkSize = values.value("chunksize").toLongLong(&ok3);
    m.crc = values.value("crc32").toUInt(&ok4, 16);
    m.modified = values.value("modified").toLongLong(&ok5);
    const QByteArray compressed = values.value("compressed");
    m.compressed = compressed == "1";
    if (!ok1 || !ok2 || !ok3 || !ok4 || !ok5 || (compressed != "0" && compressed != "1"))
        return false;
    if (!IsOneFileName(m.name) || m.size < 0 || m.chunkSize <= 0 || m.chunks < 1)
        return false;
    // The name's own bytes must be the name shown, so that a damaged line
    // cannot restore under another name (or a path).
    const QByteArray hex = values.value("bytes");
    if (!hex.isEmpty()) {
        if (hex.size() % 2 != 0 || !std::all_of(hex.cbegin(), hex.cend(), [](char c) { return std::isxdigit(uchar(c)); }))
            return false;
        m.bytes = QByteArray::fromHex(hex);
        if (FileNameForDisplay(DecodedFileName(m.bytes)) != m.name || !IsOneFileName(DecodedFileName(m.bytes)))
            return false;
    }
    const int64_t needed = m.size == 0 ? 1 : (m.size - 1) / m.chunkSize + 1;
    return needed == m.chunks;
}

int Digits(int32_t count)
{
    int digits = 1;
    for (int32_t n = count; n >= 10; n /= 10)
        ++digits;
    return std::max(3, digits);
}

#if defined(__x86_64__)
// CRC-32 by carry-less multiplication: four 128-bit lanes fold 64 bytes a
// step, are folded into one, and a Barrett reduction gives the 32 bits. The
// constants are powers of x modulo the bit-reflected gzip polynomial
// (x^(4*128+64) and x^(4*128) for the 64-byte fold, x^(128+64) and x^128 for
// the 16-byte fold, x^64 for the last fold, then the polynomial and its
// Barrett quotient). `state` and the result are the register itself, not
// its complement; `size` is at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Load16(const char *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// One lane folded 128 bits onward (by the constants k) onto the next block.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t FoldedCrc(uint32_t state, const char *data, qint64 size)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x1 = _mm_xor_si128(Load16(data), _mm_cvtsi32_si128(int(state)));
    __m128i x2 = Load16(data + 16);
    __m128i x3 = Load16(data + 32);
    __m128i x4 = Load16(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; data += 64, size -= 64) {
        x1 = Fold(x1, k1k2, Load16(data));
        x2 = Fold(x2, k1k2, Load16(data + 16));
        x3 = Fold(x3, k1k2, Load16(data + 32));
        x4 = Fold(x4, k1k2, Load16(data + 48));
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; size >= 16; data += 16, size -= 16)
        x1 = Fold(x1, k3k4, Load16(data));
    // 128 bits to 64, then to 32 (with the 32 zero bits a CRC appends).
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(k3k4, x1, 0x01), _mm_srli_si128(x1, 8));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), _mm_srli_si128(x1, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool HasCarryLessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

// zlib's CRC-32 of a few bytes, on the register rather than its complement.
uint32_t TableCrc(uint32_t state, const char *data, qint64 size)
{
    return ~uint32_t(crc32(~uLong(state) & 0xFFFFFFFFu, reinterpret_cast<const Bytef *>(data), uInt(size)));
}

}  // namespace

uint32_t Crc32(uint32_t crc, const char *data, int64_t size)
{
#if defined(__x86_64__)
    if (size >= 256 && HasCarryLessMultiply()) {
        const qint64 folded = size & ~qint64(15);
        uint32_t state = FoldedCrc(~crc, data, folded);
        state = TableCrc(state, data + folded, size - folded);
        return ~state;
    }
#endif
    while (size > 0) {
        // zlib counts in 32 bits.
        const qint64 step = std::min<qint64>(size, qint64(1) << 30);
        crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef *>(data), uInt(step)));
        data += step;
        size -= step;
    }
    return crc;
}

QString TFileChunker::ChunkName(const QString &baseName, int32_t number, int32_t count, bool compressed)
{
    QString name = baseName + QLatin1Char('.') + QString::number(number).rightJustified(Digits(count), u'0');
    if (compressed)
        name += QLatin1String(".gz");
    return name;
}

QString TFileChunker::ManifestName(const QString &baseName) { return baseName + QLatin1String(".chunks"); }

// What cutting a file makes, once the source and the names are checked.
struct TChunkPlan {
    QString fileName;
    QString chunkFolder;
    int64_t size = 0;
    int64_t chunkSize = 0;
    int32_t count = 0;
    bool compress = false;
    mode_t sourceMode = 0;
    qint64 modified = 0;   // the source's, ms since 1970
    QString base;          // the chunks' name: valid UTF-8, any other byte as \xNN
    QStringList targets;   // the chunks, then the manifest
    // The chunks an ended run of the same cut left whole, each with the
    // bytes it would be given: kept as they are, not written again.
    QList<bool> kept;
};

namespace {

// Whether the file `name` holds exactly the bytes chunk i (from 0) of the
// plan would be given: a chunk an ended run of this same cut named before
// it could name the list. Only a regular file (not a link) can be one.
bool HoldsChunk(const TChunkPlan &plan, int32_t i, const QString &name)
{
    struct stat st {};
    if (::lstat(NativeFileName(name).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int64_t offset = int64_t(i) * plan.chunkSize;
    const int64_t bytes = std::min(plan.chunkSize, plan.size - offset);
    if (!plan.compress && int64_t(st.st_size) != bytes)
        return false;
    QFile source, chunk;
    if (!OpenNamedFile(source, plan.fileName, QIODevice::ReadOnly) || !source.seek(offset)
        || !OpenNamedFile(chunk, name, QIODevice::ReadOnly))
        return false;
    TComparingDevice compared(chunk);
    TGzipWriter gzip(compared);
    QByteArray block(qsizetype(std::min<int64_t>(bytes, kBlock)), Qt::Uninitialized);
    for (int64_t left = bytes; left > 0 && compared.Same();) {
        const qint64 got = source.read(block.data(), std::min<int64_t>(left, kBlock));
        if (got <= 0)
            return false;
        if (plan.compress ? !gzip.Write(block.constData(), got) : compared.write(block.constData(), got) != got)
            return false;
        left -= got;
    }
    if (plan.compress && !gzip.Finish())
        return false;
    return compared.Same() && chunk.atEnd();
}

}  // namespace

bool TFileChunker::PlanChunks(const QString &fileName, int64_t chunkSize, const QString &chunkFolder, bool compress,
                              TChunkPlan &plan)
{
    // The source is found by its own bytes: a name that is not valid UTF-8
    // (as the folder walker gives it) is still the file.
    struct stat sourceStat {};
    if (::stat(NativeFileName(fileName).constData(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)) {
        ErrorText = QStringLiteral("%1 not found").arg(FileNameForDisplay(fileName));
        return false;
    }
    plan.fileName = fileName;
    plan.chunkFolder = chunkFolder;
    plan.size = int64_t(sourceStat.st_size);
    plan.chunkSize = chunkSize;
    plan.compress = compress;
    // The chunks are as open to others as the source is, no more and no
    // less; the restored file takes the same from its first chunk.
    plan.sourceMode = sourceStat.st_mode & 07777;
    plan.modified = qint64(sourceStat.st_mtim.tv_sec) * 1000 + sourceStat.st_mtim.tv_nsec / 1000000;
    if (chunkSize <= 0 || !DriveAndFolderExist(chunkFolder)) {
        ErrorText = QStringLiteral("%1 isn't a folder").arg(FileNameForDisplay(chunkFolder));
        return false;
    }
    const int64_t count64 = plan.size == 0 ? 1 : (plan.size - 1) / chunkSize + 1;
    if (count64 > 999999) {
        ErrorText = QStringLiteral("%1 would make too many chunks").arg(FileNameForDisplay(fileName));
        return false;
    }
    plan.count = int32_t(count64);
    plan.base = FileNameForDisplay(QFileInfo(fileName).fileName());
    for (int32_t i = 1; i <= plan.count; ++i)
        plan.targets.append(InFolder(chunkFolder, ChunkName(plan.base, i, plan.count, compress)));
    plan.targets.append(InFolder(chunkFolder, ManifestName(plan.base)));
    plan.kept = QList<bool>(plan.count, false);
    for (qsizetype i = 0; i < plan.targets.size(); ++i) {
        const QString &target = plan.targets[i];
        if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
            continue;
        // The list is written last and makes a set current: with no list
        // beside them, chunks holding this cut's very bytes are what an
        // ended run left, and are taken over as they are.
        if (i < plan.count && HoldsChunk(plan, int32_t(i), target)) {
            plan.kept[i] = true;
            continue;
        }
        ErrorText = QStringLiteral("%1 already exists").arg(target);
        return false;
    }
    return true;
}

QString TFileChunker::WriteChunk(const TChunkPlan &plan, int32_t i, QFile &in, QByteArray &block, uint32_t &crc,
                                 int64_t &done, TAtomicSave &save)
{
    const QString &target = plan.targets[i];
    int64_t left = std::min(plan.chunkSize, plan.size - int64_t(i) * plan.chunkSize);
    if (plan.kept[i]) {
        // Its bytes are read all the same: they go into the whole file's CRC.
        while (left > 0) {
            const qint64 got = in.read(block.data(), std::min<int64_t>(left, block.size()));
            if (got <= 0)
                return QStringLiteral("cannot read %1").arg(FileNameForDisplay(plan.fileName));
            crc = Crc32(crc, block.constData(), got);
            left -= got;
            done += got;
            Progress(done, plan.size, i + 1, plan.count);
        }
        return {};
    }
    QString why;
    if (!BeginNewFile(save, target, plan.sourceMode, why))
        return why;
    QFile &out = SavedFile(save);
    // A plain chunk is written by the file's handle in whole blocks, each
    // straight from the block read and checked; a compressed one through
    // the device, as the deflater hands it over.
    std::unique_ptr<TGzipWriter> gzip(plan.compress ? new TGzipWriter(out) : nullptr);
    TWriteBehind writeBehind(out.handle(), 0);
    int64_t at = 0;
    while (left > 0) {
        const qint64 got = in.read(block.data(), std::min<int64_t>(left, block.size()));
        if (got <= 0)
            return QStringLiteral("cannot read %1").arg(FileNameForDisplay(plan.fileName));
        crc = Crc32(crc, block.constData(), got);
        const bool written = gzip ? gzip->Write(block.constData(), got)
                                  : WroteByHandle(target, out.handle(), at, block.constData(), got);
        if (!written)
            return CannotWriteHere(target);
        at += got;
        writeBehind.Wrote(gzip ? out.pos() : at);
        left -= got;
        done += got;
        Progress(done, plan.size, i + 1, plan.count);
    }
    if (gzip && !gzip->Finish())
        return CannotWriteHere(target);
    return {};
}

namespace {

// Writes the manifest of the chunks made; empty, or why not.
QString WriteManifest(const TChunkPlan &plan, uint32_t crc)
{
    TManifest manifest;
    manifest.name = plan.base;
    const QString sourceName = QFileInfo(plan.fileName).fileName();
    if (plan.base != sourceName)
        manifest.bytes = NativeFileName(sourceName);
    manifest.size = plan.size;
    manifest.chunks = plan.count;
    manifest.chunkSize = plan.chunkSize;
    manifest.compressed = plan.compress;
    manifest.crc = crc;
    manifest.modified = plan.modified;
    // The chunks' names are on the disk before the list that names them.
    SyncFolder(plan.chunkFolder);
    const QByteArray text = ManifestText(manifest);
    TAtomicSave save;
    QString why;
    if (!BeginNewFile(save, plan.targets.last(), plan.sourceMode, why))
        return why;
    if (!WriteWhole(save.device(), text))
        return CannotWriteHere(plan.targets.last());
    if (!save.commit(&why))
        return why;
    SyncFolder(plan.chunkFolder);
    return {};
}

}  // namespace

int32_t TFileChunker::MakeChunkFiles(const QString &fileName, int64_t chunkSize, const QString &chunkFolder,
                                     bool compress)
{
    ErrorText.clear();
    FirstChunkName.clear();
    TChunkPlan plan;
    if (!PlanChunks(fileName, chunkSize, chunkFolder, compress, plan))
        return 0;
    // Unbuffered: the blocks go straight from the file into one reused
    // buffer, with no copy through the device's own buffer and no fresh
    // memory to fault in for every block.
    QFile in;
    if (!OpenNamedFile(in, fileName, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        ErrorText = QStringLiteral("cannot read %1").arg(FileNameForDisplay(fileName));
        return 0;
    }
    ::posix_fadvise(in.handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // The chunks are named together, a batch at a time: each one's bytes
    // are on the disk before its name, but the disk is waited for once for
    // the batch, not once for each chunk. A name taken meanwhile fails that
    // chunk's save, and nothing is replaced.
    TAtomicSaveBatch batch(kChunksNamedTogether, kChunkBytesNamedTogether);
    QList<bool> named(plan.count, false);
    QString namingFailed;
    // A failed run removes every chunk it named, once none is left waiting
    // for its name.
    const auto fail = [&](const QString &why) {
        batch.settle();
        for (int32_t i = 0; i < plan.count; ++i)
            if (named[i])
                RemoveNamedFile(plan.targets[i]);
        ErrorText = why;
        return 0;
    };
    uint32_t crc = 0;
    int64_t done = 0;
    QByteArray block(qsizetype(kBlock), Qt::Uninitialized);
    for (int32_t made = 0; made < plan.count; ++made) {
        TAtomicSave save;
        const QString why = WriteChunk(plan, made, in, block, crc, done, save);
        if (!why.isEmpty())
            return fail(why);
        if (save.isOpen())
            batch.add(save, [&named, &namingFailed, made](bool saved, const QString &error) {
                named[made] = saved;
                if (!saved && namingFailed.isEmpty())
                    namingFailed = error;
            });
        if (!namingFailed.isEmpty())
            return fail(namingFailed);
    }
    batch.settle();
    if (!namingFailed.isEmpty())
        return fail(namingFailed);
    const QString why = WriteManifest(plan, crc);
    if (!why.isEmpty())
        return fail(why);
    CreatingFolder = chunkFolder;
    FirstChunkName = plan.targets.first();
    return plan.count;
}

// What a restore reads and where it writes, once the manifest is read.
struct TRestorePlan {
    QString chunkFolder;
    QString base;  // the chunks' name before ".<digits>"
    QString manifestName;
    TManifest manifest;
    QString target;  // the restored file
    QString ChunkName(int64_t number) const
    {
        return InFolder(chunkFolder, TFileChunker::ChunkName(base, int32_t(number), manifest.chunks, manifest.compressed));
    }
};

namespace {

using TRestoreProgress = std::function<void(int64_t bytesDone, int64_t chunk)>;

// The bytes chunk `number` (from 1) must hold.
int64_t ChunkBytes(const TManifest &m, int64_t number)
{
    return std::min(m.chunkSize, m.size - (number - 1) * m.chunkSize);
}

// Opens a chunk to read it; empty, or why the run ends.
QString OpenChunk(QFile &in, const QString &name)
{
    if (OpenNamedFile(in, name, QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return NamedFileExists(name) ? QStringLiteral("%1 cannot be read: %2").arg(FileNameForDisplay(name), in.errorString())
                                 : QStringLiteral("%1 not found").arg(FileNameForDisplay(name));
}

QString Damaged(const QString &chunkName) { return QStringLiteral("%1 is damaged").arg(FileNameForDisplay(chunkName)); }

// Copies the bytes of one chunk, plain or compressed, to out, adding them to
// the CRC; empty, or why the run ends. A chunk longer than its share is as
// damaged as a short one.
QString CopyChunk(const TRestorePlan &plan, int64_t number, QFile &out, const QString &outShown, QByteArray &block,
                  uint32_t &crc, int64_t &total, const TRestoreProgress &progress, TWriteBehind &writeBehind)
{
    const QString name = plan.ChunkName(number);
    const TManifest &m = plan.manifest;
    const int64_t expected = ChunkBytes(m, number);
    QFile in;
    if (const QString why = OpenChunk(in, name); !why.isEmpty())
        return why;
    const auto written = [&](const char *bytes, qint64 count) {
        crc = Crc32(crc, bytes, count);
        if (!WroteByHandle(plan.target, out.handle(), total, bytes, count))
            return false;
        total += count;
        writeBehind.Wrote(total);
        progress(total, number);
        return true;
    };
    // Each block is checked and written from one buffer, while it is in
    // the processor's cache: the CRC covers the very bytes written.
    TChunkReader reader(in, m.compressed);
    int64_t got = 0;
    while (const qint64 read = reader.Next(block.data(), std::min<int64_t>(expected - got, block.size()))) {
        if (!written(block.constData(), read))
            return CannotWriteHere(outShown);
        got += read;
    }
    if (reader.failed() || got != expected || !(m.compressed ? reader.EndedCleanly() : in.atEnd()))
        return Damaged(name);
    return {};
}

// What fstat tells of an open chunk: the file itself and what any write to
// it changes. The same look before and after a copy means no write came
// between (the change time cannot be set back).
struct TChunkLook {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

bool LookAt(int fd, TChunkLook &look)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    look = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

bool SameFile(const TChunkLook &a, const TChunkLook &b) { return a.device == b.device && a.inode == b.inode; }

bool SameLook(const TChunkLook &a, const TChunkLook &b)
{
    const auto same = [](const timespec &x, const timespec &y) {
        return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
    };
    return SameFile(a, b) && a.size == b.size && same(a.modified, b.modified) && same(a.changed, b.changed);
}

// A descriptor closed with its owner.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The CRC-32 continued over the first `size` bytes of fd, read from its
// start in blocks; false when fewer are there or a read fails, or once stop
// is asked for.
bool CrcOfFile(int fd, int64_t size, uint32_t &crc, const std::stop_token &stop)
{
    QByteArray block(qsizetype(kBlock), Qt::Uninitialized);
    for (int64_t at = 0; at < size;) {
        if (stop.stop_requested())
            return false;
        const ssize_t got = ::pread(fd, block.data(), size_t(std::min<int64_t>(size - at, kBlock)), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        crc = Crc32(crc, block.constData(), got);
        at += got;
    }
    return true;
}

// Copies one plain chunk to out at its place inside the kernel, while a
// second thread reads the chunk through its own descriptor and continues the
// CRC over it; empty, or why the run ends; nothing when the kernel cannot
// copy here, out then as it was before the chunk, for the caller to take the
// chunk through memory. The chunk is looked at before the copy and after:
// had it changed, the bytes copied need not be the bytes checked, and it is
// as damaged as one whose bytes are wrong.
std::optional<QString> CopyChunkInKernel(const TRestorePlan &plan, int64_t number, QFile &out, const QString &outShown,
                                         uint32_t &crc, int64_t &total, const TRestoreProgress &progress,
                                         const std::function<void(int32_t)> &afterCopy, TWriteBehind &writeBehind)
{
    const QString name = plan.ChunkName(number);
    const int64_t expected = ChunkBytes(plan.manifest, number);
    QFile in;
    if (const QString why = OpenChunk(in, name); !why.isEmpty())
        return why;
    TChunkLook before, second;
    if (!LookAt(in.handle(), before) || before.size != expected)
        return Damaged(name);
    // Opened by name again: it must still be the file opened first.
    const TDescriptor checked(::open(NativeFileName(name).constData(), O_RDONLY | O_CLOEXEC));
    if (checked.get() < 0 || !LookAt(checked.get(), second) || !SameFile(before, second))
        return Damaged(name);
    if (!out.flush())
        return CannotWrite(outShown, out);
    const int64_t start = total;
    // The chunk's room taken at once, past the file's end: the copy then
    // fills blocks already allocated, markedly faster than growing the file
    // block by block. Only a help: where the call is refused the copy
    // allocates as it goes, and a full disk shows in the copy itself.
    ::fallocate(out.handle(), FALLOC_FL_KEEP_SIZE, off_t(start), off_t(expected));
    uint32_t checkedCrc = crc;
    bool checkedWhole = false;
    bool kernelCopies = true;
    {
        // The thread touches only these locals until it is joined, on every
        // path out of this block, an exception from the progress included.
        std::jthread checker([&checkedCrc, &checkedWhole, fd = checked.get(), expected](std::stop_token stop) {
            try {
                checkedWhole = CrcOfFile(fd, expected, checkedCrc, stop);
            } catch (...) {
                checkedWhole = false;
            }
        });
        off_t inAt = 0;
        off_t outAt = off_t(start);
        while (inAt < expected) {
            const int64_t step = std::min<int64_t>(expected - inAt, kKernelStep);
            if (!TookSaveStepsFor(plan.target, outAt, step)) {
                const int why = errno;
                checker.request_stop();
                checker.join();
                errno = why;
                return CannotWriteHere(outShown);
            }
            const ssize_t copied = ::copy_file_range(in.handle(), &inAt, out.handle(), &outAt,
                                                     size_t(step), 0);
            if (copied < 0 && errno == EINTR)
                continue;
            // The files' system or the kernel does not copy between these
            // two (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP), or a call gives no
            // byte: through memory, which also says what is wrong if
            // something is (a short chunk, a full disk).
            if (copied <= 0) {
                kernelCopies = false;
                checker.request_stop();
                break;
            }
            total += copied;
            writeBehind.Wrote(total);
            progress(total, number);
        }
        // Waits for the check to finish; leaving the block otherwise (an
        // exception) asks it to stop first.
        checker.join();
    }
    if (!kernelCopies) {
        total = start;
        if (::ftruncate(out.handle(), off_t(start)) != 0 || !out.seek(start))
            return CannotWrite(outShown, out);
        return std::nullopt;
    }
    if (afterCopy)
        afterCopy(int32_t(number));
    TChunkLook after;
    if (!checkedWhole || !LookAt(in.handle(), after) || !SameLook(before, after))
        return Damaged(name);
    crc = checkedCrc;
    // The copy wrote at its own offsets: the file's position follows.
    if (!out.seek(total))
        return CannotWrite(outShown, out);
    return QString();
}

}  // namespace

bool TFileChunker::PlanRestore(const QString &firstChunk, const QString &targetFolder, TRestorePlan &plan)
{
    const QFileInfo first(firstChunk);
    // "<name>.<digits>" or "<name>.<digits>.gz".
    static const QRegularExpression chunkPattern(QStringLiteral("^(.+)\\.\\d{3,}(\\.gz)?$"));
    const QRegularExpressionMatch match = chunkPattern.match(first.fileName());
    if (!DriveAndFileExist(firstChunk) || !match.hasMatch()) {
        ErrorText = QStringLiteral("%1 is no first chunk").arg(firstChunk);
        RestoredFileName = firstChunk;
        return false;
    }
    plan.chunkFolder = first.absolutePath();
    plan.base = match.captured(1);
    RestoredFileName = InFolder(targetFolder, plan.base);
    plan.manifestName = InFolder(plan.chunkFolder, ManifestName(plan.base));
    // The manifest is the chunk list to the user: missing, unreadable and
    // damaged are each said as such.
    QFile manifestFile;
    TManifest &manifest = plan.manifest;
    const QString listShown = FileNameForDisplay(plan.manifestName);
    if (!OpenNamedFile(manifestFile, plan.manifestName, QIODevice::ReadOnly)) {
        ErrorText = NamedFileExists(plan.manifestName)
                        ? QStringLiteral("the chunk list %1 cannot be read: %2").arg(listShown, manifestFile.errorString())
                        : QStringLiteral("the chunk list %1 not found").arg(listShown);
        return false;
    }
    if (manifestFile.size() > kMaxManifestBytes || !ParseManifest(manifestFile.readAll(), manifest)
        || manifest.name != plan.base) {
        ErrorText = QStringLiteral("the chunk list %1 is damaged").arg(listShown);
        return false;
    }
    // A name that was not UTF-8 is restored with its own bytes.
    RestoredFileName =
        InFolder(targetFolder, manifest.bytes.isEmpty() ? manifest.name : DecodedFileName(manifest.bytes));
    plan.target = RestoredFileName;
    if (NamedFileExists(RestoredFileName)) {
        ErrorText = QStringLiteral("%1 already exists").arg(FileNameForDisplay(RestoredFileName));
        return false;
    }
    const QString firstName = plan.ChunkName(1);
    if (firstName != first.absoluteFilePath() && firstName != firstChunk) {
        // Chunk 1 under other digits than the count makes: the list's count
        // is wrong, not the user's choice of chunk.
        static const QRegularExpression chunkOne(QStringLiteral("\\.0*1(\\.gz)?$"));
        ErrorText = chunkOne.match(first.fileName()).hasMatch()
                        ? QStringLiteral("the chunk list %1 is damaged").arg(listShown)
                        : QStringLiteral("%1 is not the first chunk %2")
                              .arg(FileNameForDisplay(firstChunk), FileNameForDisplay(firstName));
        return false;
    }
    return true;
}

bool TFileChunker::RestoreAllChunks(const QString &firstChunk, int64_t, const QString &targetFolder, bool deleteChunks)
{
    ErrorText.clear();
    RestoredFileName.clear();
    TRestorePlan plan;
    if (!PlanRestore(firstChunk, targetFolder, plan))
        return false;
    const TManifest &manifest = plan.manifest;
    // The restored file is as open to others as its first chunk, which has
    // the permissions of the file that was cut; it takes them, and its
    // name, only once it is whole and checked.
    struct stat firstStat {};
    const mode_t restoredMode = ::stat(NativeFileName(plan.ChunkName(1)).constData(), &firstStat) == 0
                                    ? (firstStat.st_mode & 07777)
                                    : mode_t(S_IRUSR | S_IWUSR);
    TAtomicSave save;
    if (!BeginNewFile(save, RestoredFileName, restoredMode, ErrorText))
        return false;
    QFile &out = SavedFile(save);
    // The chunks are named one at a time as they are read: a manifest may
    // declare any count, and a missing chunk ends the run at once, in
    // memory that does not grow with the count.
    uint32_t crc = 0;
    int64_t total = 0;
    QByteArray block(qsizetype(kBlock), Qt::Uninitialized);
    // Ended before the file is named, which closes it.
    std::optional<TWriteBehind> writeBehind(std::in_place, out.handle(), 0);
    const TRestoreProgress progress = [&](int64_t done, int64_t chunk) {
        Progress(done, manifest.size, chunk, manifest.chunks);
    };
    const QString outShown = FileNameForDisplay(RestoredFileName);
    // Once the kernel could not copy a chunk, the rest go through memory.
    bool inKernel = RestoreCopy == TChunkCopy::InKernel && !manifest.compressed;
    for (int64_t number = 1; number <= manifest.chunks; ++number) {
        std::optional<QString> why;
        if (inKernel) {
            why = CopyChunkInKernel(plan, number, out, outShown, crc, total, progress, OnChunkCopiedInKernel,
                                    *writeBehind);
            inKernel = why.has_value();
        }
        ErrorText = why ? *why : CopyChunk(plan, number, out, outShown, block, crc, total, progress, *writeBehind);
        if (!ErrorText.isEmpty())
            return false;
    }
    if (total != manifest.size || crc != manifest.crc) {
        ErrorText = QStringLiteral("the chunks of %1 do not make the file whole").arg(manifest.name);
        return false;
    }
    writeBehind.reset();
    if (!PutRestoredFileInPlace(save, plan))
        return false;
    // The restored file's name is on the disk before the run is over, and
    // so before any chunk it was made from is removed.
    SyncFolder(targetFolder);
    RestoringFolder = targetFolder;
    if (deleteChunks) {
        // The list first: a run ended part-way leaves chunks that no list
        // claims, never a list whose chunks are gone.
        RemoveNamedFile(plan.manifestName);
        for (int64_t number = 1; number <= manifest.chunks; ++number)
            RemoveNamedFile(plan.ChunkName(number));
    }
    return true;
}

bool TFileChunker::PutRestoredFileInPlace(TAtomicSave &save, const TRestorePlan &plan)
{
    // The time is set once every byte is in the file: no later write moves it.
    QFile &out = SavedFile(save);
    if (!out.flush()) {
        ErrorText = CannotWrite(FileNameForDisplay(RestoredFileName), out);
        return false;
    }
    out.setFileTime(QDateTime::fromMSecsSinceEpoch(plan.manifest.modified), QFileDevice::FileModificationTime);
    // Never over a name taken meanwhile.
    return save.commit(&ErrorText);
}

void TFileChunker::Progress(int64_t bytesDone, int64_t bytesTotal, int64_t chunk, int64_t chunks)
{
    if (OnProgress)
        OnProgress(bytesDone, bytesTotal, int32_t(chunk), int32_t(chunks));
    MyYieldProcess();
}
