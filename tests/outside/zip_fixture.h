#pragma once
// Zip archives for the tests that read them.

#include "outside/myfilehandling.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <zip.h>

// Writes a zip archive with the named entries (each holding its own name)
// and the comment; the path.
inline QString WriteTestZip(const QString &path, const QStringList &entries, const QByteArray &comment)
{
    zipFile zip = zipOpen64(NativeFileName(path).constData(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const QString &entry : entries) {
        const QByteArray name = entry.toUtf8();
        EXPECT_EQ(zipOpenNewFileInZip64(zip, name.constData(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zip, name.constData(), unsigned(name.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, comment.isEmpty() ? nullptr : comment.constData());
    return path;
}
