#pragma once
// Files whose names are not valid UTF-8, made and looked at by the names'
// own bytes: Qt's file classes cannot spell such a name, so a test that made
// them through QFile would not make the file it meant.

#include "outside/myfilehandling.h"
#include "testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// A scratch folder that may hold names Qt cannot spell: its contents are
// removed by their own bytes before the folder itself goes.
class RawScratchDir : public ScratchDir {
public:
    ~RawScratchDir()
    {
        const QByteArray top = NativeFileName(path());
        ::nftw(
            top.constData(),
            [](const char *name, const struct stat *, int kind, struct FTW *at) {
                if (at->level > 0) {
                    // Back to writable first: a test may have made an entry read-only.
                    ::chmod(name, kind == FTW_DP ? 0700 : 0600);
                    ::remove(name);
                }
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
};

// "caf" + the byte 0xE9 (a Latin-1 "é", which is no UTF-8) + the suffix.
inline QByteArray LatinCafe(const char *suffix) { return QByteArray("caf\xE9") + suffix; }

// The folder and a name inside it, in bytes.
inline QByteArray RawPath(const QString &folder, const QByteArray &rawName)
{
    return NativeFileName(folder) + '/' + rawName;
}

// Writes the bytes to folder/rawName; the name as the folder walker holds it.
inline QString WriteRawNamed(const QString &folder, const QByteArray &rawName, const QByteArray &bytes)
{
    const QByteArray path = RawPath(folder, rawName);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    if (fd >= 0)
        written = ::close(fd) == 0 && written;
    return written ? DecodedFileName(path) : QString();
}

// Makes the folder folder/rawName; the name as the walker holds it.
inline QString MakeRawNamedFolder(const QString &folder, const QByteArray &rawName)
{
    const QByteArray path = RawPath(folder, rawName);
    return ::mkdir(path.constData(), 0755) == 0 ? DecodedFileName(path) : QString();
}

// Gives a file made under a plain name the name rawName in its folder; the
// new name as the walker holds it.
inline QString MoveToRawName(const QString &path, const QByteArray &rawName)
{
    const QByteArray from = NativeFileName(path);
    const QByteArray to = from.left(from.lastIndexOf('/') + 1) + rawName;
    return ::rename(from.constData(), to.constData()) == 0 ? DecodedFileName(to) : QString();
}

// The whole file at the path given in bytes; empty when it cannot be read.
inline QByteArray ReadRawPath(const QByteArray &path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

}  // namespace testsupport
