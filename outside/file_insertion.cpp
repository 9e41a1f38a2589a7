#include "outside/file_insertion.h"

#include "outside/file_utils.h"
#include "outside/myfilehandling.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// Files larger than this are not loaded whole to insert a few characters:
// the largest text the suite reads, just under 2 GiB.
constexpr qint64 MaxInsertFileSize = (qint64(1) << 31) - 1;

bool ReadWholeFile(const QString &fileName, QByteArray &bytes)
{
    if (!FileMayBeChanged(fileName))
        return false;
    // By the name's own bytes, as the folder walker names the text.
    QFile file;
    if (!OpenNamedFile(file, fileName, QIODevice::ReadOnly) || file.size() > MaxInsertFileSize)
        return false;
    bytes = file.read(file.size());  // read(n) reserves n bytes: ask for the size
    return bytes.size() == file.size();
}

}  // namespace

bool FileMayBeChanged(const QString &fileName)
{
    // By the name's own bytes: a text whose name is not UTF-8 may be changed too.
    struct stat st {};
    return !fileName.isEmpty() && ::stat(NativeFileName(fileName).constData(), &st) == 0 && S_ISREG(st.st_mode)
           && (st.st_mode & S_IWUSR) != 0;
}

bool InsertIntoFileW(const QString &fileName, const QString &text, bool, int64_t position)
{
    QByteArray bytes;
    if (!ReadWholeFile(fileName, bytes) || bytes.size() % 2 != 0)
        return false;
    if (position < 0 || position > bytes.size() / 2)
        return false;
    const bool bigEndian = bytes.startsWith("\xFE\xFF");
    QByteArray inserted;
    inserted.reserve(text.size() * 2);
    for (const QChar c : text) {
        const uint16_t unit = c.unicode();
        const char low = char(unit & 0xFF), high = char(unit >> 8);
        inserted.append(bigEndian ? high : low);
        inserted.append(bigEndian ? low : high);
    }
    bytes.insert(qsizetype(position * 2), inserted);
    return SaveBytesAtomically(fileName, bytes);
}

bool InsertIntoFileA(const QString &fileName, const QByteArray &inserted, bool, int64_t position)
{
    QByteArray bytes;
    if (!ReadWholeFile(fileName, bytes))
        return false;
    if (position < 0 || position > bytes.size())
        return false;
    bytes.insert(qsizetype(position), inserted);
    return SaveBytesAtomically(fileName, bytes);
}
