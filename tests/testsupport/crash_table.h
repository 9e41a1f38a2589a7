#pragma once
// The table every save runs through: the saving process ended at each step
// of its save in turn, and the disk found full at each step in turn.
//
// A row lays out the old files in a folder of its own and saves over them.
// Its save is first made whole, to learn its steps (the shared save counts
// them: outside/file_utils.h) and what the new files hold. Then, for every
// step k, a child process makes the same save and is ended at its k-th step;
// afterwards the row's files open as the old ones or as the new ones, all of
// them together, and the next save, made whole, leaves nothing beside them
// that the whole save did not. Then, for every step k, the save is made with
// no room on the disk from step k on: it fails with a message naming its
// file, and the folder stays as it was, byte for byte.
//
// Then, for every step k, the save's device takes only half of the block
// that starts at step k (and every other write whole): the save is made
// whole, or fails as a save out of disk does.
//
// What the save made whole asked of the system is recorded (save_calls.h):
// every file it renames into the row's folder has all its bytes synced
// before the rename, and the folder is synced after the last rename into it.
//
// A save that goes around the shared save takes no steps there, and its row
// fails for that alone. Only the saves of files in the row's folder count.

#include "file_tree_check.h"
#include "fork_ready.h"
#include "save_calls.h"
#include "testsupport.h"

#include "outside/file_utils.h"
#include "outside/myfilehandling.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QString>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

struct TCrashRow {
    const char *what;
    // Lays out what the save reads and replaces, in a new folder.
    std::function<void(const QString &folder)> prepare;
    // Makes the save in that folder: false, with message, when it failed.
    std::function<bool(const QString &folder, QString &message)> save;
    // The files the save makes or replaces, relative to the folder.
    QByteArrayList files;
    // What the files open as, when their bytes alone cannot tell (a set that
    // a reader checks, bytes that hold the time of the save): a text that
    // is the same for the same content, or "" when they do not open.
    // Without it, the files' bytes.
    std::function<QByteArray(const QString &folder)> opened = nullptr;
    // Whether the files belong together (an old and a new one side by side
    // is a fault) or each is saved on its own.
    bool oneSet = true;
    // Whether the save never replaces a file but takes the next free name
    // (a page saved, a copy into a folder): a save after an ended one then
    // keeps what the ended one saved whole and saves those files again
    // under new numbers, so every name it adds must hold the whole content
    // of one of the row's files.
    bool numbersAnew = false;
    // Whether the save waits for the disk, so that a power cut after it
    // keeps what it saved: every file it renames has its bytes synced
    // first, and the folder is synced after. A save of figures worth
    // nothing after a restart (the passing settings store) does not.
    bool waitsForDisk = true;
    // Of files saved each on their own: whether a failed save may keep
    // those it saved whole where the disk still held them. A save whose
    // files serve one another (an export and the backup it makes of the
    // file it replaces) keeps none: a failure leaves the folder as it was.
    bool failureKeepsWhatItSaved = true;
};

namespace crash_table {

inline QByteArray Absent() { return QByteArrayLiteral("<absent>"); }

// The row's folders, each for one run of its save, all names of one length:
// a document may hold the folder's name behind its length.
inline QString RunFolder(const char *run, int k)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(run)).arg(k, 4, 10, QLatin1Char('0'));
}

inline QByteArray RawRead(const QByteArray &path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return Absent();
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return QByteArrayLiteral("<unreadable>");
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// A file's bytes with the folder's name (in UTF-8 or UTF-16) taken out: a
// saved list may name the folder it lies in, which differs from row to row.
inline QByteArray WithoutFolder(QByteArray bytes, const QString &folder)
{
    const QByteArray utf16(reinterpret_cast<const char *>(folder.utf16()), folder.size() * 2);
    return bytes.replace(QFile::encodeName(folder), "<folder>").replace(utf16, "<folder>");
}

// What each file of the row holds now, or what the set opens as.
inline QByteArrayList Held(const TCrashRow &row, const QString &folder)
{
    if (row.opened)
        return {row.opened(folder)};
    QByteArrayList held;
    for (const QByteArray &file : row.files)
        held << WithoutFolder(RawRead(QFile::encodeName(folder) + '/' + file), folder);
    return held;
}

inline std::set<QByteArray> Names(const TreeSnapshot &snapshot)
{
    std::set<QByteArray> names;
    for (const auto &entry : snapshot)
        names.insert(entry.first);
    return names;
}

inline QByteArray Listed(const std::set<QByteArray> &names)
{
    QByteArray list;
    for (const QByteArray &name : names)
        list += (list.isEmpty() ? "" : ", ") + name;
    return list;
}

// Ends a child that hangs (a save waiting for a thread the fork left
// behind): a guard, not a measure of speed.
constexpr unsigned ChildGuardSeconds = 60;

}  // namespace crash_table

// The row's save made whole in folder: the steps its saves of files in the
// folder took (saves elsewhere, of a program's own settings, are not its).
// What it asked of the system keeps the order a save promises.
inline int WholeSave(const TCrashRow &row, const QString &folder, QString &message)
{
    SetSaveFault(TSaveFault::None, 0, folder);
    StartRecordingSaveCalls();
    const bool saved = row.save(folder, message);
    const std::vector<TSaveCall> calls = StopRecordingSaveCalls();
    const int steps = SaveStepsTaken();
    EXPECT_TRUE(saved) << "the save made whole failed: " << message.toStdString();
    const QStringList faults = row.waitsForDisk ? SaveCallOrderFaults(calls, folder) : QStringList();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString() << "\nthe calls made:\n"
                                  << SaveCallsListed(calls).toStdString();
    return steps;
}

// The row's save made whole once in a folder of the scratch folder: the
// files before and after it, the names it left and the steps it took, which
// each half of the table then ends, starves or cuts in turn.
struct TReferenceSave {
    QByteArrayList old;
    QByteArrayList made;
    std::set<QByteArray> namesMade;
    int steps = 0;
};
inline TReferenceSave MadeWhole(const TCrashRow &row, const ScratchDir &scratch)
{
    using namespace crash_table;
    TReferenceSave reference;
    const QString folder = scratch.file(RunFolder("whole", 0));
    QDir().mkpath(folder);
    row.prepare(folder);
    reference.old = Held(row, folder);
    QString message;
    reference.steps = WholeSave(row, folder, message);
    reference.made = Held(row, folder);
    reference.namesMade = Names(SnapshotTree(QFile::encodeName(folder)));
    return reference;
}

// The kill half of the table, for one row.
inline void ExpectEveryEndedSaveLeavesOldOrNew(const TCrashRow &row)
{
    using namespace crash_table;
    SCOPED_TRACE(std::string(row.what) + ", ended at each step");
    ScratchDir scratch;
    const auto [old, made, namesMade, steps] = MadeWhole(row, scratch);
    ASSERT_GT(steps, 0) << "the save took no step of the shared save: it writes its files some other way";
    EXPECT_NE(old, made) << "the save changed nothing";

    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE("ended at step " + std::to_string(k) + " of " + std::to_string(steps));
        const QString folder = scratch.file(RunFolder("ended", k));
        QDir().mkpath(folder);
        row.prepare(folder);
        std::fflush(nullptr);
        ReadyForFork();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(ChildGuardSeconds);
            SetSaveFault(TSaveFault::EndProcess, k, folder);
            QString ignored;
            row.save(folder, ignored);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the saving child did not end by itself (signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
        EXPECT_EQ(WEXITSTATUS(status), SaveFaultExitCode) << "the save took fewer steps than when made whole";

        const QByteArrayList now = Held(row, folder);
        if (row.oneSet) {
            EXPECT_TRUE(now == old || now == made) << "the files open as neither the old nor the new ones: "
                                                   << now.join(" | ").left(300).toStdString();
        } else {
            for (qsizetype i = 0; i < now.size(); ++i)
                EXPECT_TRUE(now[i] == old[i] || now[i] == made[i])
                    << row.files.value(i).toStdString() << " is neither old nor new";
        }
        // The next save takes over what the ended one left.
        QString again;
        EXPECT_TRUE(row.save(folder, again)) << again.toStdString();
        EXPECT_EQ(Held(row, folder), made) << "the save after the ended one did not make the new files";
        const std::set<QByteArray> names = Names(SnapshotTree(QFile::encodeName(folder)));
        if (row.numbersAnew) {
            const std::set<QByteArray> wholeFiles(made.begin(), made.end());
            for (const QByteArray &name : names)
                if (!namesMade.count(name))
                    EXPECT_TRUE(wholeFiles.count(WithoutFolder(RawRead(QFile::encodeName(folder) + '/' + name), folder)))
                        << "left beside the files: " << name.toStdString() << ", no whole file of the save";
            for (const QByteArray &name : namesMade)
                EXPECT_TRUE(names.count(name)) << name.toStdString() << " is gone";
        } else {
            EXPECT_TRUE(names == namesMade) << "left beside the files: " << Listed(names).toStdString()
                                            << "\nwanted: " << Listed(namesMade).toStdString();
        }
    }
}

// A failed save of the row in folder: the message names the file, and the
// folder is as it was before (files saved each on their own may be new).
inline void ExpectFailedSaveLeftTheFolder(const TCrashRow &row, const QString &folder, const QString &why,
                                          const TreeSnapshot &before, const QByteArrayList &old,
                                          const QByteArrayList &made)
{
    using namespace crash_table;
    // A set of files may be named by the name its members share
    // ("corpus" for corpus.types, corpus.tokens, ...).
    QByteArrayList names;
    for (const QByteArray &file : row.files)
        names << file.mid(file.lastIndexOf('/') + 1);
    if (row.oneSet && names.size() > 1) {
        QByteArray shared = names.first().left(names.first().lastIndexOf('.'));
        for (const QByteArray &name : names)
            if (!name.startsWith(shared + '.'))
                shared.clear();
        if (!shared.isEmpty())
            names << shared;
    }
    bool named = false;
    for (const QByteArray &name : names)
        named = named || why.contains(DecodedFileName(name));
    EXPECT_TRUE(named) << "the message does not name the file: " << why.toStdString();
    // Files saved each on their own may be new where the disk still
    // held them, but each is whole; nothing else changes.
    const QList<TreeChange> changes = TreeChanges(before, SnapshotTree(QFile::encodeName(folder)));
    TreeAllowance savedOnTheirOwn;
    if (!row.oneSet && row.failureKeepsWhatItSaved) {
        const QByteArrayList now = Held(row, folder);
        for (qsizetype i = 0; i < now.size(); ++i) {
            EXPECT_TRUE(now[i] == old[i] || now[i] == made[i]) << row.files[i].toStdString() << " is torn";
            savedOnTheirOwn.mayCreate << row.files[i];
            savedOnTheirOwn.mayChange << row.files[i];
            // A file the save takes away (a text moved) may be gone
            // where its part of the save came through.
            if (made[i] == Absent())
                savedOnTheirOwn.mayRemove << row.files[i];
            // A file saved whole in a folder the save made needs the folder.
            for (qsizetype slash = row.files[i].lastIndexOf('/'); slash > 0;
                 slash = row.files[i].lastIndexOf('/', slash - 1))
                savedOnTheirOwn.mayCreate << row.files[i].left(slash);
        }
    }
    const QStringList changed = UnallowedChanges(changes, savedOnTheirOwn);
    EXPECT_TRUE(changed.isEmpty()) << changed.join(u'\n').toStdString();
}

// The disk-full half of the table, for one row.
inline void ExpectEveryStarvedSaveKeepsTheOldFiles(const TCrashRow &row)
{
    using namespace crash_table;
    SCOPED_TRACE(std::string(row.what) + ", out of disk at each step");
    ScratchDir scratch;
    const auto [old, made, namesMade, steps] = MadeWhole(row, scratch);
    ASSERT_GT(steps, 0) << "the save took no step of the shared save: it writes its files some other way";

    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE("no room from step " + std::to_string(k) + " of " + std::to_string(steps));
        const QString folder = scratch.file(RunFolder("nroom", k));
        QDir().mkpath(folder);
        row.prepare(folder);
        const TreeSnapshot before = SnapshotTree(QFile::encodeName(folder));
        SetSaveFault(TSaveFault::NoSpace, k, folder);
        QString why;
        const bool saved = row.save(folder, why);
        SetSaveFault(TSaveFault::None);
        EXPECT_FALSE(saved) << "a save the disk could not hold said it was saved";
        ExpectFailedSaveLeftTheFolder(row, folder, why, before, old, made);
    }
}

// The short-write half of the table, for one row: a device may take part of
// a write without failing, and a writer that counts the rest as written
// saves a file with a hole where it should have written again.
inline void ExpectEveryShortWriteSavesWholeOrFails(const TCrashRow &row)
{
    using namespace crash_table;
    SCOPED_TRACE(std::string(row.what) + ", a write taken in part at each step");
    ScratchDir scratch;
    const auto [old, made, namesMade, steps] = MadeWhole(row, scratch);
    ASSERT_GT(steps, 0) << "the save took no step of the shared save: it writes its files some other way";

    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE("a write taken in part at step " + std::to_string(k) + " of " + std::to_string(steps));
        const QString folder = scratch.file(RunFolder("short", k));
        QDir().mkpath(folder);
        row.prepare(folder);
        const TreeSnapshot before = SnapshotTree(QFile::encodeName(folder));
        SetSaveFault(TSaveFault::ShortWrite, k, folder);
        QString why;
        const bool saved = row.save(folder, why);
        SetSaveFault(TSaveFault::None);
        // A row whose save runs its operation twice (a text read twice,
        // which saves its copy on the first read it can) may fail once and
        // save whole the next time: its files are then the new ones.
        if (!saved && Held(row, folder) != made) {
            ExpectFailedSaveLeftTheFolder(row, folder, why, before, old, made);
            continue;
        }
        EXPECT_EQ(Held(row, folder), made) << "a save whose write was taken in part said it was saved, but its "
                                              "files are not the new ones";
        if (!row.numbersAnew) {
            EXPECT_TRUE(Names(SnapshotTree(QFile::encodeName(folder))) == namesMade)
                << "the save left other names than the save made whole";
        }
    }
}

// The three halves.
inline void ExpectSaveSurvivesEndsAndFullDisks(const TCrashRow &row)
{
    ExpectEveryEndedSaveLeavesOldOrNew(row);
    ExpectEveryStarvedSaveKeepsTheOldFiles(row);
    ExpectEveryShortWriteSavesWholeOrFails(row);
}

// The table over a save to a name the caller gives, which says only
// whether it saved (the caller's message names the file it asked for):
// over the user's own file of that name.
inline void ExpectNamedSaveSurvivesEndsAndFullDisks(const char *operation,
                                                     const std::function<bool(const QString &)> &save)
{
    ExpectSaveSurvivesEndsAndFullDisks(
        {operation,
         [](const QString &folder) {
             QFile old(folder + QStringLiteral("/kept.txt"));
             ASSERT_TRUE(old.open(QIODevice::WriteOnly));
             ASSERT_EQ(old.write("The user's own file, which the save replaces.\n"), 46);
         },
         [&save](const QString &folder, QString &message) {
             const QString name = folder + QStringLiteral("/kept.txt");
             const bool saved = save(name);
             if (!saved)
                 message = QStringLiteral("Failed to save ") + name;
             return saved;
         },
         {"kept.txt"}});
}

}  // namespace testsupport
