#pragma once
// Zip archives as the suite's file tests see them: is a file a readable zip
// archive, how many entries does it hold, and is it a batch archive of saved
// results of one list kind.
//
// A batch archive carries the comment "Mvelin Batch file " followed by the
// default extension of the list kind it holds (".lst" for word lists), as
// 8-bit text; the batch writer sets it and these tests read it back. Nothing
// here extracts or creates a file.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

// True when the file opens as a zip archive (its end record and central
// directory read soundly). A damaged or short file, a folder or a missing
// file is no zip.
bool IsAZipFile(const QString &fileName);
// The number of entries whose central-directory records read soundly; -1
// when the file is no zip.
int32_t ZipEntryCount(const QString &fileName);
// The archive comment as stored; empty for no comment or no zip.
QByteArray ZipArchiveComment(const QString &fileName);

// The comment of a batch archive of that list kind; empty for a kind outside
// 0..42.
QByteArray BatchZipComment(int listType);
// True when the file is a zip archive whose comment is BatchZipComment(listType).
bool IsABatchZipFileForListType(const QString &fileName, int listType);

// One entry of an archive's central directory.
struct TZipEntryInfo {
    QString name;        // as stored (UTF-8 when flagged or valid, else code page 437), "/" between folders
    int32_t number = 0;  // 1-based place in the central directory
    int64_t size = 0;    // uncompressed bytes, as the archive claims
    QDateTime lastWrite; // invalid when the stored date is none
    bool isFolder = false;
};
// Every entry, folders included, in central-directory order. False (and no
// entries) for a file that is no readable zip archive or whose directory
// breaks off; an archive without entries gives true and none.
bool ListZipEntries(const QString &fileName, QList<TZipEntryInfo> &entries);
