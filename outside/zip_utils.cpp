#include "zip_utils.h"

#include "code_pages.h"
#include "mdef.h"
#include "my_string_functions.h"
#include "myfilehandling.h"

#include <QFile>

#include <unzip.h>

#include <limits>
#include <memory>

namespace {

struct TUnzCloser {
    void operator()(void *handle) const
    {
        if (handle)
            unzClose(static_cast<unzFile>(handle));
    }
};
using TUnzHandle = std::unique_ptr<void, TUnzCloser>;

// Opens only regular files: minizip would otherwise try whatever the name
// points at (a fifo blocks, a folder fails late). By the name's own bytes,
// so that an archive whose name is not UTF-8 opens too.
TUnzHandle OpenZip(const QString &fileName)
{
    if (fileName.isEmpty() || !NamedFileIsRegular(fileName))
        return TUnzHandle();
    return TUnzHandle(unzOpen64(NativeFileName(fileName).constData()));
}

// An archive without entries is its end record alone, at offset 0, where
// minizip does not look for it: 22 bytes with zero counts and sizes, then the
// comment, which must fill the rest of the file exactly.
bool ReadEmptyArchive(const QString &fileName, QByteArray *comment)
{
    constexpr qint64 kEndRecord = 22;
    int64_t size = 0;
    if (!NamedFileIsRegular(fileName, &size) || size < kEndRecord || size > kEndRecord + 0xFFFF)
        return false;
    QFile file;
    if (!OpenNamedFile(file, fileName, QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith(QByteArray("PK\x05\x06", 4)))
        return false;
    for (int at = 4; at < 20; ++at)
        if (bytes[at] != '\0')
            return false;
    const qsizetype commentLength = qsizetype(uint8_t(bytes[20])) | (qsizetype(uint8_t(bytes[21])) << 8);
    if (kEndRecord + commentLength != bytes.size())
        return false;
    if (comment)
        *comment = bytes.mid(kEndRecord);
    return true;
}

}  // namespace

bool IsAZipFile(const QString &fileName) { return ZipEntryCount(fileName) >= 0; }

int32_t ZipEntryCount(const QString &fileName)
{
    TUnzHandle zip = OpenZip(fileName);
    if (!zip)
        return ReadEmptyArchive(fileName, nullptr) ? 0 : -1;
    unz_global_info64 info {};
    if (unzGetGlobalInfo64(zip.get(), &info) != UNZ_OK)
        return -1;
    if (info.number_entry == 0)
        return 0;
    // The end record's count is only a claim: walk the central directory and
    // count the records that read.
    int32_t count = 0;
    int status = unzGoToFirstFile(zip.get());
    while (status == UNZ_OK && count < INT32_MAX) {
        ++count;
        status = unzGoToNextFile(zip.get());
    }
    // A directory that breaks off is a damaged archive, not a shorter one.
    if (status != UNZ_OK && status != UNZ_END_OF_LIST_OF_FILE)
        return -1;
    return count;
}

QByteArray ZipArchiveComment(const QString &fileName)
{
    TUnzHandle zip = OpenZip(fileName);
    if (!zip) {
        QByteArray comment;
        ReadEmptyArchive(fileName, &comment);
        return comment;
    }
    unz_global_info64 info {};
    if (unzGetGlobalInfo64(zip.get(), &info) != UNZ_OK || info.size_comment == 0)
        return {};
    // A zip comment is at most 65535 bytes by the format.
    QByteArray comment(int(qMin<uLong>(info.size_comment, 0xFFFF)) + 1, '\0');
    const int got = unzGetGlobalComment(zip.get(), comment.data(), uLong(comment.size()));
    if (got < 0)
        return {};
    comment.truncate(got);
    return comment;
}

QByteArray BatchZipComment(int listType)
{
    if (listType < 0 || listType > MaxListType)
        return {};
    return QByteArrayLiteral("Mvelin Batch file ") + DefaultExtFromListType(listType).toLatin1();
}

bool IsABatchZipFileForListType(const QString &fileName, int listType)
{
    const QByteArray wanted = BatchZipComment(listType);
    return !wanted.isEmpty() && IsAZipFile(fileName) && ZipArchiveComment(fileName) == wanted;
}

bool ListZipEntries(const QString &fileName, QList<TZipEntryInfo> &entries)
{
    entries.clear();
    TUnzHandle zip = OpenZip(fileName);
    if (!zip)
        return ReadEmptyArchive(fileName, nullptr);
    QList<TZipEntryInfo> found;
    int status = unzGoToFirstFile(zip.get());
    while (status == UNZ_OK && found.size() < INT32_MAX) {
        unz_file_info64 raw {};
        if (unzGetCurrentFileInfo64(zip.get(), &raw, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        QByteArray name(qsizetype(raw.size_filename), '\0');
        if (raw.size_filename > 0
            && unzGetCurrentFileInfo64(zip.get(), &raw, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        TZipEntryInfo entry;
        bool cutOff = false;
        entry.name = (raw.flag & (1u << 11)) != 0 || (CheckedUTF(name, cutOff) && !cutOff)
                         ? QString::fromUtf8(name)
                         : ConvertedToWideString(name, 437);
        entry.number = int32_t(found.size() + 1);
        entry.size = raw.uncompressed_size > uint64_t(std::numeric_limits<int64_t>::max())
                         ? std::numeric_limits<int64_t>::max()
                         : int64_t(raw.uncompressed_size);
        entry.isFolder = entry.name.endsWith(u'/') || entry.name.endsWith(u'\\');
        const tm_unz &t = raw.tmu_date;
        const QDate date(int(t.tm_year), int(t.tm_mon) + 1, int(t.tm_mday));
        const QTime time(int(t.tm_hour), int(t.tm_min), int(t.tm_sec));
        if (date.isValid())
            entry.lastWrite = QDateTime(date, time.isValid() ? time : QTime(0, 0));
        found.append(entry);
        status = unzGoToNextFile(zip.get());
    }
    if (status != UNZ_END_OF_LIST_OF_FILE)
        return false;
    entries = std::move(found);
    return true;
}
