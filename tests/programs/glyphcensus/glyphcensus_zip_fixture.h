/*
 * Creates the archive at the given path, writes the members in list order, each opened, filled and
 * closed before the next, and closes the archive last.
 */
#pragma once
// Zip archives made in a test, with minizip: each member deflated, or
// encrypted when a password is given.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

namespace glyphzip {

using Members = QList<QPair<QString, QByteArray>>;

inline void WriteZip(const QString &path, const Members &members, const char *password = nullptr)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    // A fatal assertion returns from this function only, so a calling test runs on after it.
    ASSERT_NE(zip, nullptr);
    for (const auto &[name, bytes] : members) {
        // The sum is taken before the member is opened because minizip needs it for the encryption
        // header; with a null password it goes unused.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
        ASSERT_EQ(zipOpenNewFileInZip3_64(zip, name.toUtf8().constData(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                          Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                          Z_DEFAULT_STRATEGY, password, crc, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

}  // namespace glyphzip
