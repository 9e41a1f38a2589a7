#include "file_chunker.h"

#include "file_utils.h"
#include "myfilehandling.h"
#include "mykpsmall.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr qint64 kBlock = 1 << 20;
// A manifest is a few lines; anything much larger is not one.
constexpr qint64 kMaxManifestBytes = 64 * 1024;
const QByteArray kManifestHeader = QByteArrayLiteral("Diskkit chunks 1");

QString InFolder(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + QLatin1Char('/') + name;
}

// Deflates into one gzip member, block by block.
class TGzipWriter {
public:
    explicit TGzipWriter(QIODevice &out) : out_(out)
    {
        ok_ = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~TGzipWriter() { deflateEnd(&z_); }
    bool Write(const QByteArray &bytes) { return Run(bytes, Z_NO_FLUSH); }
    bool Finish() { return Run(QByteArray(), Z_FINISH); }

private:
    bool Run(const QByteArray &bytes, int flush)
    {
        if (!ok_)
            return false;
        z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
        z_.avail_in = uInt(bytes.size());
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
    // The next bytes, at most `most`; empty at the end; failed() on a
    // read error or damaged data.
    QByteArray Next(qint64 most)
    {
        if (!ok_ || most <= 0)
            return {};
        if (!compressed_) {
            QByteArray bytes = in_.read(std::min(most, kBlock));
            if (bytes.isEmpty() && in_.error() != QFileDevice::NoError)
                ok_ = false;
            return bytes;
        }
        QByteArray out(qsizetype(std::min(most, kBlock)), Qt::Uninitialized);
        z_.next_out = reinterpret_cast<Bytef *>(out.data());
        z_.avail_out = uInt(out.size());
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
        out.truncate(out.size() - qsizetype(z_.avail_out));
        return out;
    }
    // For a compressed chunk: the member ended and nothing follows it.
    bool EndedCleanly()
    {
        if (!compressed_)
            return in_.atEnd();
        return ended_ && z_.avail_in == 0 && in_.atEnd();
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

}  // namespace

QString TFileChunker::ChunkName(const QString &baseName, int32_t number, int32_t count, bool compressed)
{
    QString name = baseName + QLatin1Char('.') + QString::number(number).rightJustified(Digits(count), u'0');
    if (compressed)
        name += QLatin1String(".gz");
    return name;
}

QString TFileChunker::ManifestName(const QString &baseName) { return baseName + QLatin1String(".chunks"); }

int32_t TFileChunker::MakeChunkFiles(const QString &fileName, int64_t chunkSize, const QString &chunkFolder,
                                     bool compress)
{
    ErrorText.clear();
    FirstChunkName.clear();
    // The source is found by its own bytes: a name that is not valid UTF-8
    // (as the folder walker gives it) is still the file.
    const QFileInfo source(fileName);
    struct stat sourceStat {};
    if (::stat(NativeFileName(fileName).constData(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)) {
        ErrorText = QStringLiteral("%1 not found").arg(FileNameForDisplay(fileName));
        return 0;
    }
    const int64_t size = int64_t(sourceStat.st_size);
    // The chunks are as open to others as the source is, no more and no
    // less; the restored file takes the same from its first chunk.
    const mode_t sourceMode = sourceStat.st_mode & 07777;
    if (chunkSize <= 0 || !DriveAndFolderExist(chunkFolder)) {
        ErrorText = QStringLiteral("%1 isn't a folder").arg(FileNameForDisplay(chunkFolder));
        return 0;
    }
    const int64_t count64 = size == 0 ? 1 : (size - 1) / chunkSize + 1;
    if (count64 > 999999) {
        ErrorText = QStringLiteral("%1 would make too many chunks").arg(FileNameForDisplay(fileName));
        return 0;
    }
    const int32_t count = int32_t(count64);
    // The chunks' own names are valid UTF-8, with any other byte shown as \xNN.
    const QString base = FileNameForDisplay(source.fileName());
    QStringList targets;
    for (int32_t i = 1; i <= count; ++i)
        targets.append(InFolder(chunkFolder, ChunkName(base, i, count, compress)));
    targets.append(InFolder(chunkFolder, ManifestName(base)));
    for (const QString &target : std::as_const(targets)) {
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            ErrorText = QStringLiteral("%1 already exists").arg(target);
            return 0;
        }
    }

    QFile in;
    if (!OpenNamedFile(in, fileName, QIODevice::ReadOnly)) {
        ErrorText = QStringLiteral("cannot read %1").arg(FileNameForDisplay(fileName));
        return 0;
    }
    QStringList made;
    const auto fail = [&](const QString &why) {
        for (const QString &name : std::as_const(made))
            QFile::remove(name);
        ErrorText = why;
        return 0;
    };
    uLong crc = crc32(0L, Z_NULL, 0);
    int64_t done = 0;
    for (int32_t i = 0; i < count; ++i) {
        QTemporaryFile out(InFolder(chunkFolder, QStringLiteral(".chunk-XXXXXX.part")));
        if (!out.open())
            return fail(QStringLiteral("cannot write in %1").arg(chunkFolder));
        std::unique_ptr<TGzipWriter> gzip(compress ? new TGzipWriter(out) : nullptr);
        int64_t left = std::min(chunkSize, size - int64_t(i) * chunkSize);
        while (left > 0) {
            const QByteArray block = in.read(std::min<int64_t>(left, kBlock));
            if (block.isEmpty())
                return fail(QStringLiteral("cannot read %1").arg(FileNameForDisplay(fileName)));
            crc = crc32(crc, reinterpret_cast<const Bytef *>(block.constData()), uInt(block.size()));
            const bool written = gzip ? gzip->Write(block) : out.write(block) == block.size();
            if (!written)
                return fail(QStringLiteral("cannot write %1: %2").arg(targets[i], out.errorString()));
            left -= block.size();
            done += block.size();
            Progress(done, size, i + 1, count);
        }
        if ((gzip && !gzip->Finish()) || !out.flush() || ::fchmod(out.handle(), sourceMode) != 0)
            return fail(QStringLiteral("cannot write %1: %2").arg(targets[i], out.errorString()));
        // rename refuses a name taken meanwhile, so nothing is replaced.
        if (!out.rename(targets[i]))
            return fail(QStringLiteral("cannot make %1").arg(targets[i]));
        out.setAutoRemove(false);
        made.append(targets[i]);
    }
    TManifest manifest;
    manifest.name = base;
    if (base != source.fileName())
        manifest.bytes = NativeFileName(source.fileName());
    manifest.size = size;
    manifest.chunks = count;
    manifest.chunkSize = chunkSize;
    manifest.compressed = compress;
    manifest.crc = uint32_t(crc);
    manifest.modified = qint64(sourceStat.st_mtim.tv_sec) * 1000 + sourceStat.st_mtim.tv_nsec / 1000000;
    QTemporaryFile out(InFolder(chunkFolder, QStringLiteral(".chunks-XXXXXX.part")));
    const QByteArray text = ManifestText(manifest);
    if (!out.open() || out.write(text) != text.size() || !out.flush() || ::fchmod(out.handle(), sourceMode) != 0
        || !out.rename(targets.last()))
        return fail(QStringLiteral("cannot make %1").arg(targets.last()));
    out.setAutoRemove(false);
    CreatingFolder = chunkFolder;
    FirstChunkName = targets.first();
    return count;
}

bool TFileChunker::RestoreAllChunks(const QString &firstChunk, int64_t, const QString &targetFolder, bool deleteChunks)
{
    ErrorText.clear();
    RestoredFileName.clear();
    const QFileInfo first(firstChunk);
    // "<name>.<digits>" or "<name>.<digits>.gz".
    static const QRegularExpression chunkPattern(QStringLiteral("^(.+)\\.\\d{3,}(\\.gz)?$"));
    const QRegularExpressionMatch match = chunkPattern.match(first.fileName());
    if (!DriveAndFileExist(firstChunk) || !match.hasMatch()) {
        ErrorText = QStringLiteral("%1 is no first chunk").arg(firstChunk);
        RestoredFileName = firstChunk;
        return false;
    }
    const QString chunkFolder = first.absolutePath();
    const QString base = match.captured(1);
    RestoredFileName = InFolder(targetFolder, base);
    const QString manifestName = InFolder(chunkFolder, ManifestName(base));
    QFile manifestFile;
    TManifest manifest;
    if (!OpenNamedFile(manifestFile, manifestName, QIODevice::ReadOnly) || manifestFile.size() > kMaxManifestBytes
        || !ParseManifest(manifestFile.readAll(), manifest) || manifest.name != base) {
        ErrorText = QStringLiteral("no sound manifest %1").arg(FileNameForDisplay(manifestName));
        return false;
    }
    // A name that was not UTF-8 is restored with its own bytes.
    RestoredFileName =
        InFolder(targetFolder, manifest.bytes.isEmpty() ? manifest.name : DecodedFileName(manifest.bytes));
    if (NamedFileExists(RestoredFileName)) {
        ErrorText = QStringLiteral("%1 already exists").arg(FileNameForDisplay(RestoredFileName));
        return false;
    }
    // The chunks are named one at a time as they are read: a manifest may
    // declare any count, and a missing chunk ends the run at once, in
    // memory that does not grow with the count.
    const auto chunkName = [&](int64_t number) {
        return InFolder(chunkFolder, ChunkName(base, int32_t(number), manifest.chunks, manifest.compressed));
    };
    const QString firstName = chunkName(1);
    if (firstName != first.absoluteFilePath() && firstName != firstChunk) {
        ErrorText = QStringLiteral("%1 is not the first chunk %2").arg(firstChunk, firstName);
        return false;
    }

    QTemporaryFile out(InFolder(targetFolder, QStringLiteral(".restore-XXXXXX.part")));
    if (!out.open()) {
        ErrorText = QStringLiteral("cannot write in %1").arg(targetFolder);
        return false;
    }
    uLong crc = crc32(0L, Z_NULL, 0);
    int64_t total = 0;
    for (int64_t number = 1; number <= manifest.chunks; ++number) {
        const QString name = chunkName(number);
        const int64_t expected = std::min(manifest.chunkSize, manifest.size - (number - 1) * manifest.chunkSize);
        QFile in;
        if (!OpenNamedFile(in, name, QIODevice::ReadOnly)) {
            ErrorText = NamedFileExists(name)
                            ? QStringLiteral("%1 cannot be read: %2").arg(FileNameForDisplay(name), in.errorString())
                            : QStringLiteral("%1 not found").arg(FileNameForDisplay(name));
            return false;
        }
        TChunkReader reader(in, manifest.compressed);
        int64_t got = 0;
        for (;;) {
            const QByteArray block = reader.Next(expected - got);
            if (block.isEmpty())
                break;
            crc = crc32(crc, reinterpret_cast<const Bytef *>(block.constData()), uInt(block.size()));
            if (out.write(block) != block.size()) {
                ErrorText = QStringLiteral("cannot write %1: %2").arg(FileNameForDisplay(RestoredFileName), out.errorString());
                return false;
            }
            got += block.size();
            Progress(total + got, manifest.size, number, manifest.chunks);
        }
        // A chunk longer than its share is as damaged as a short one.
        if (reader.failed() || got != expected || !(manifest.compressed ? reader.EndedCleanly() : in.atEnd())) {
            ErrorText = QStringLiteral("%1 is damaged").arg(FileNameForDisplay(name));
            return false;
        }
        total += got;
    }
    if (total != manifest.size || uint32_t(crc) != manifest.crc) {
        ErrorText = QStringLiteral("the chunks of %1 do not make the file whole").arg(manifest.name);
        return false;
    }
    // The restored file is as open to others as its first chunk, which has
    // the permissions of the file that was cut.
    struct stat firstStat {};
    const mode_t restoredMode = ::stat(NativeFileName(firstName).constData(), &firstStat) == 0
                                    ? (firstStat.st_mode & 07777)
                                    : mode_t(S_IRUSR | S_IWUSR);
    if (!out.flush() || ::fchmod(out.handle(), restoredMode) != 0) {
        ErrorText = QStringLiteral("cannot write %1: %2").arg(FileNameForDisplay(RestoredFileName), out.errorString());
        return false;
    }
    out.setFileTime(QDateTime::fromMSecsSinceEpoch(manifest.modified), QFileDevice::FileModificationTime);
    // By the names' own bytes, never over a name taken meanwhile.
    out.close();
    if (!RenameNamedFile(out.fileName(), RestoredFileName)) {
        ErrorText = QStringLiteral("cannot make %1").arg(FileNameForDisplay(RestoredFileName));
        return false;
    }
    out.setAutoRemove(false);
    RestoringFolder = targetFolder;
    if (deleteChunks) {
        for (int64_t number = 1; number <= manifest.chunks; ++number)
            RemoveNamedFile(chunkName(number));
        RemoveNamedFile(manifestName);
    }
    return true;
}

void TFileChunker::Progress(int64_t bytesDone, int64_t bytesTotal, int64_t chunk, int64_t chunks)
{
    if (OnProgress)
        OnProgress(bytesDone, bytesTotal, int32_t(chunk), int32_t(chunks));
    MyYieldProcess();
}
