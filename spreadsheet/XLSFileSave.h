#pragma once
// Files and streams of the library's exports (sheet text and HTML, picture
// files): the file rule every export follows and the failures it raises.
//
// A file is never overwritten in place: the bytes go to a temporary file in
// the target's folder, which replaces an existing file of that name only
// once every byte was written. A failure leaves the old file whole.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

// Fills the file through AWrite. A file that cannot be created or completed
// raises Exception "Cannot create file "NAME". REASON"; an exception of
// AWrite passes through. Either way the old file stays as it was.
void SaveXLSExportFile(const QString &AFileName, const std::function<void(QIODevice &)> &AWrite);

// The whole file; one that cannot be read raises Exception
// "Cannot open file "NAME". REASON".
QByteArray ReadXLSFileBytes(const QString &AFileName);
// The first ACount bytes of the file (fewer when it is shorter), with the
// same error.
QByteArray ReadXLSFileHead(const QString &AFileName, qint64 ACount);

// Writes every byte or raises Exception "Stream write error".
void WriteXLSBytes(QIODevice &AStream, const QByteArray &ABytes);
