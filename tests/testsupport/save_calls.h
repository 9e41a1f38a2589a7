#pragma once
// What a save asks of the system, recorded as it asks it, for the order a
// save promises that no kill can show: only a power cut loses what was never
// synced. While recording, this process's calls that write a file's bytes
// (write, pwrite, writev, copy_file_range, a truncation), sync them (fsync,
// fdatasync), sync a folder (fsync of the folder), and give or take names
// (rename, link, unlink) are noted in the order they were made, each file by
// its identity on the disk. The calls are taken where the code makes them:
// this unit stands in for the C library's functions in every test program
// that uses it (through the crash table), and passes each call on.
//
// A rename that makes a file current must come after every byte of that file
// is synced (fsync or fdatasync), and the folder it names the file in must
// be synced after the last such rename, before the save says it is done.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include <sys/types.h>

namespace testsupport {

enum class TSaveCallKind { Write, Sync, FolderSync, Rename, Link, Unlink };

struct TSaveCall {
    TSaveCallKind kind = TSaveCallKind::Write;
    // The file written, synced, renamed or linked, or the folder synced.
    dev_t device = 0;
    ino_t inode = 0;
    // Of a rename or link: the names; of an unlink: the name.
    QByteArray from;
    QByteArray to;
    // Of a rename or link: the folder the new name lies in.
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
};

// Starts a record afresh; the calls made until StopRecordingSaveCalls.
void StartRecordingSaveCalls();
std::vector<TSaveCall> StopRecordingSaveCalls();

// What breaks the promised order among the calls, for renames onto names
// below folder: a file renamed with bytes written since its last sync, a
// folder not synced after the last rename into it. Empty when none.
QStringList SaveCallOrderFaults(const std::vector<TSaveCall> &calls, const QString &folder);
// The record as lines, for a failure's message.
QString SaveCallsListed(const std::vector<TSaveCall> &calls);

}  // namespace testsupport
