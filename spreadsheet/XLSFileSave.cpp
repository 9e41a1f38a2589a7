/*
 * Writes export files through an atomic save and reads whole files or their first bytes, turning
 * failures into Exception texts that name the file. The caller supplies a function that fills the
 * device, and its errors are sorted into disk failures and errors of its own.
 */
#include "spreadsheet/XLSFileSave.h"

#include "outside/file_utils.h"
#include "outside/rtl_exceptions.h"

#include <QFile>

#include <cerrno>

namespace {

[[noreturn]] void raiseCannotOpen(const QString &AFileName, const QString &AReason)
{
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, AReason));
}

QByteArray readHead(const QString &AFileName, qint64 ACount)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        raiseCannotOpen(AFileName, file.errorString());
    // A negative count asks for the whole file.
    QByteArray bytes = ACount < 0 ? file.readAll() : file.read(ACount);
    // A failed read shows only as missing data, so the error state is checked before the bytes are
    // returned.
    if (file.error() != QFileDevice::NoError)
        raiseCannotOpen(AFileName, file.errorString());
    return bytes;
}

}  // namespace

void SaveXLSExportFile(const QString &AFileName, const std::function<void(QIODevice &)> &AWrite)
{
    QString error;
    const bool saved = SaveFileAtomically(
        AFileName,
        [&AWrite](QIODevice &device) {
            // errno keeps the value of an earlier failed call, so it is cleared for the handler
            // below to see only what happened during AWrite.
            errno = 0;
            try {
                AWrite(device);
            } catch (const Exception &) {
                // A writer stopped by a write the disk refused raises an
                // error that does not name the file: the save's own does,
                // with the system's reason. Any other error is the writer's.
                const bool refused = static_cast<const QFile &>(device).error() != QFileDevice::NoError ||
                                     errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO;
                if (!refused)
                    throw;
                // Drops the writer's exception and reports failure to the atomic save, whose error
                // text goes into the exception raised below.
                return false;
            }
            return true;
        },
        &error);
    if (!saved)
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, error));
}

QByteArray ReadXLSFileBytes(const QString &AFileName) { return readHead(AFileName, -1); }

// Clamping to 0 keeps a negative count from being taken as a request for the whole file.
QByteArray ReadXLSFileHead(const QString &AFileName, qint64 ACount) { return readHead(AFileName, qMax<qint64>(0, ACount)); }

void WriteXLSBytes(QIODevice &AStream, const QByteArray &ABytes)
{
    if (!WriteWhole(AStream, ABytes))
        throw Exception(QStringLiteral("Stream write error"));
}
