#pragma once
// Fixture files whose names are raw bytes, which Qt cannot spell where they
// are not UTF-8. Each is made and looked at by its bytes, and removed again
// by them, as the scratch folder's own clean-up cannot.

#include "outside/myfilehandling.h"
#include "testsupport.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class RawFiles {
public:
    explicit RawFiles(const testsupport::ScratchDir &dir) : base_(QFile::encodeName(dir.path()) + '/') {}
    RawFiles(const RawFiles &) = delete;
    RawFiles &operator=(const RawFiles &) = delete;
    ~RawFiles() { RemoveBelow(base_); }

    // Writes the file (its folders must be there); its full name as the
    // folder walker holds it.
    QString write(const QByteArray &name, const QByteArray &bytes) const
    {
        const QByteArray full = path(name);
        const int fd = ::open(full.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        EXPECT_GE(fd, 0) << full.toStdString();
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
            ::close(fd);
        }
        return held(name);
    }
    void mkdir(const QByteArray &name) const { EXPECT_EQ(::mkdir(path(name).constData(), 0700), 0) << name.toStdString(); }
    // The full name of a (maybe future) entry as the folder walker holds it.
    QString held(const QByteArray &name) const { return DecodedFileName(path(name)); }
    QByteArray path(const QByteArray &name) const { return base_ + name; }
    // The contents, or "<none>" when no file has the name.
    QByteArray read(const QByteArray &name) const
    {
        const int fd = ::open(path(name).constData(), O_RDONLY);
        if (fd < 0)
            return "<none>";
        QByteArray bytes;
        char buffer[256];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        ::close(fd);
        return bytes;
    }
    // The names in a folder (empty for the scratch folder), sorted by bytes.
    QByteArrayList list(const QByteArray &folder = {}) const
    {
        QByteArrayList names;
        if (DIR *d = ::opendir(folder.isEmpty() ? base_.constData() : path(folder).constData())) {
            while (const dirent *e = ::readdir(d))
                if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                    names.append(QByteArray(e->d_name));
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    qint64 modified(const QByteArray &name) const
    {
        struct stat st {};
        return ::stat(path(name).constData(), &st) == 0 ? qint64(st.st_mtim.tv_sec) : -1;
    }

private:
    static void RemoveBelow(const QByteArray &folder)
    {
        DIR *d = ::opendir(folder.constData());
        if (!d)
            return;
        QByteArrayList entries;
        while (const dirent *e = ::readdir(d))
            if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                entries.append(folder + e->d_name);
        ::closedir(d);
        for (const QByteArray &entry : entries) {
            struct stat st {};
            if (::lstat(entry.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
                RemoveBelow(entry + '/');
                ::rmdir(entry.constData());
            } else {
                ::unlink(entry.constData());
            }
        }
    }

    QByteArray base_;
};
