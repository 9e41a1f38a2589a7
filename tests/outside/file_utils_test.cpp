/*
 * Runs single saves, batches and copies on a real file system and checks three things: the bytes
 * under the target's name, the reason given on failure, and the names left in the folder. A test
 * builds its files in a scratch folder, makes the save succeed or fail, then reads the target back
 * and lists the folder, with hidden names included because a save's temporary file starts with a
 * dot. Batch tests also follow the callbacks, which run when the batch settles and not when a file
 * is handed in. Some tests change state of the whole process, such as the file-size limit, a
 * signal's handler or the umask, and put it back straight after the save that needs it.
 */
#include "outside/file_utils.h"
#include "outside/myfilehandling.h"
#include "testsupport.h"
#include "unprivileged_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::ScratchDir;

TEST(AtomicSave, WritesNewAndReplacesOld)
{
    ScratchDir dir;
    const QString target = dir.file(QStringLiteral("out.dat"));
    ASSERT_TRUE(SaveBytesAtomically(target, QByteArray("first")));
    EXPECT_EQ(ScratchDir::read(target), QByteArray("first"));
    ASSERT_TRUE(SaveBytesAtomically(target, QByteArray("second, longer")));
    EXPECT_EQ(ScratchDir::read(target), QByteArray("second, longer"));
    // An exact list, not just a look at the target: a temporary file left by either of the two
    // saves would show up here as a second name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.dat")});
}

TEST(AtomicSave, FailedWriteLeavesTheOldFileWhole)
{
    ScratchDir dir;
    const QString target = dir.write(QStringLiteral("keep.dat"), QByteArray("precious"));
    QString error;
    const bool saved = SaveFileAtomically(
        target,
        [](QIODevice &d) {
            // The result of this write is ignored on purpose of the case: the bytes may well have
            // reached the temporary file, and the false returned next is what must make the save
            // fail.
            d.write("half written");
            return false;
        },
        &error);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ScratchDir::read(target), QByteArray("precious"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.dat")})
        << "no temporary file is left behind";
}

TEST(AtomicSave, ThrowingWriterLeavesTheOldFileWhole)
{
    ScratchDir dir;
    const QString target = dir.write(QStringLiteral("keep.dat"), QByteArray("precious"));
    // The exception has to come out of the save unchanged, not be turned into a false result, and
    // the temporary file must still be cleared away while it passes through. The writer spells out
    // its bool return type because its body has no return statement, from which the compiler would
    // otherwise deduce void.
    EXPECT_THROW(SaveFileAtomically(target,
                                    [](QIODevice &d) -> bool {
                                        d.write("partial");
                                        throw std::runtime_error("disk on fire");
                                    }),
                 std::runtime_error);
    EXPECT_EQ(ScratchDir::read(target), QByteArray("precious"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicSave, MissingFolderFails)
{
    ScratchDir dir;
    QString error;
    // Three levels of folder are missing. The save does not create them; it returns false and
    // gives a reason.
    EXPECT_FALSE(SaveBytesAtomically(dir.file(QStringLiteral("no/such/folder/x.dat")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AtomicSave, TakesOverOnlyItsOwnLeftoverTemporaryFiles)
{
    ScratchDir dir;
    const QString target = dir.write(QStringLiteral("out.dat"), "old");
    // A temporary name is a dot, the target's name, ".textwork-save-" and six letters or digits.
    // This one fits out.dat in each part and nobody holds it, so the next save of out.dat must
    // remove it.
    const QString ownLeftover = dir.write(QStringLiteral(".out.dat.textwork-save-abc123"), "killed save");
    const QString other = dir.write(QStringLiteral("other.dat"), "keep");
    // Each of these breaks the pattern in one place: five characters at the end, seven, a hyphen
    // among the six, another target's name, and no leading dot. A looser match would delete a file
    // that may be the user's own.
    const QStringList lookAlikes = {
        dir.write(QStringLiteral(".out.dat.textwork-save-abc12"), "short"),
        dir.write(QStringLiteral(".out.dat.textwork-save-abc1234"), "long"),
        dir.write(QStringLiteral(".out.dat.textwork-save-abc-12"), "not a letter"),
        dir.write(QStringLiteral(".other.dat.textwork-save-abc123"), "another target's"),
        dir.write(QStringLiteral("out.dat.textwork-save-abc123"), "no dot"),
    };
    // A link, a file with a second name, a folder and a file that a running
    // save holds are never taken.
    const QString link = dir.file(QStringLiteral(".out.dat.textwork-save-link01"));
    // The link points at other.dat, so a save that opened or emptied its leftovers through a link
    // would damage that file. Its bytes are compared again after the save.
    ASSERT_TRUE(QFile::link(other, link));
    const QString hardLinked = dir.write(QStringLiteral(".out.dat.textwork-save-hard01"), "two names");
    // The second name raises the file's link count to two. Its name fits the pattern, so that
    // count is what tells it from a real leftover.
    ASSERT_EQ(::link(QFile::encodeName(hardLinked).constData(),
                     QFile::encodeName(dir.file(QStringLiteral("second name"))).constData()),
              0);
    const QString folder = dir.file(QStringLiteral(".out.dat.textwork-save-fold01"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString held = dir.write(QStringLiteral(".out.dat.textwork-save-held01"), "being written");
    QFile holder(held);
    ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
    // The lock belongs to this open of the file, so it also conflicts with a lock tried through
    // another open in the same process. That lets the test play the part of a second running save.
    // The holder has to stay open until the save below is over, since closing it would drop the
    // lock.
    ASSERT_EQ(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);

    ASSERT_TRUE(SaveBytesAtomically(target, "new"));
    EXPECT_EQ(ScratchDir::read(target), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(ownLeftover));
    // QFileInfo::exists follows a link and answers for its target, so isSymLink is asked as well:
    // the link counts as kept even if its target were gone.
    for (const QString &kept : lookAlikes + QStringList{link, hardLinked, folder, held})
        EXPECT_TRUE(QFileInfo::exists(kept) || QFileInfo(kept).isSymLink()) << kept.toStdString();
    EXPECT_EQ(ScratchDir::read(other), QByteArray("keep"));

    // The brackets must be compared as plain characters; read as a wildcard pattern, "a[1].txt"
    // would stand for "a1.txt". The second check ends in an accented letter, which Unicode counts
    // as a letter but the six-character ending does not accept.
    EXPECT_TRUE(IsSaveTemporaryName(QStringLiteral(".a[1].txt.textwork-save-Zz09aB"), QStringLiteral("a[1].txt")));
    EXPECT_FALSE(IsSaveTemporaryName(QStringLiteral(".a.txt.textwork-save-Zz09a\u00e9"), QStringLiteral("a.txt")));

    // The target a temporary name was made for, from the name alone.
    const std::pair<const char *, const char *> targets[] = {
        {".out.dat.textwork-save-abc123", "out.dat"},
        {"..textwork-save-abc123.textwork-save-Zz09aB", ".textwork-save-abc123"},
        {".a.textwork-save-b.textwork-save-abc123", "a.textwork-save-b"},
        {".out.dat.textwork-save-abc12", ""},
        {".out.dat.textwork-save-abc-12", ""},
        {"out.dat.textwork-save-abc123", ""},
        {"..textwork-save-abc123", ""},
        {".out.dat", ""},
    };
    // An empty result means the name is not a save's temporary name. Only the last ending is cut
    // off, so ".a.textwork-save-b.textwork-save-abc123" gives "a.textwork-save-b", and a target
    // that itself looks like a temporary name comes back whole. "..textwork-save-abc123" gives
    // nothing, because no target name would remain between the dot and the ending.
    for (const auto &[name, target] : targets)
        EXPECT_EQ(SaveTemporaryTarget(QString::fromUtf8(name)), QString::fromUtf8(target)) << name;
}

// A writer that fails on the system's refusal: the message gives the
// system's reason. The file-size limit stands in for a full disk.
TEST(AtomicSave, AWriteTheSystemRefusesSaysWhy)
{
    ScratchDir dir;
    const QString target = dir.write(QStringLiteral("keep.dat"), QByteArray("precious"));
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the file-size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write fails with EFBIG instead and the save can report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered, so the old value can be set again without privileges. The
    // writer offers 1048576 bytes against a limit of 65536, so it cannot get them all written.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const QByteArray big(1 << 20, 'x');
    const bool saved = SaveFileAtomically(
        target, [&big](QIODevice &d) { return d.write(big) == big.size(); }, &error);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    // The whole message is compared: the target's full path, then the system's own text for the
    // error. The limit is already lifted by now, so a failed check cannot leave it in force for
    // later tests.
    EXPECT_EQ(error, QStringLiteral("writing ") + target + QStringLiteral(" failed: File too large")) << error.toStdString();
    EXPECT_EQ(ScratchDir::read(target), QByteArray("precious"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.dat")});
}

// A name that is not UTF-8 is saved by its own bytes, and a message names it
// as the user sees it.
TEST(AtomicSave, ANameThatIsNotUtf8IsSavedAndNamedAsShown)
{
    ScratchDir dir;
    // The byte E9 followed by a dot is not valid UTF-8. DecodedFileName turns the raw path into a
    // QString from which the save, OpenNamedFile and RemoveNamedFile can find the same bytes
    // again; a plain UTF-8 decoding would lose that byte.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xE9.dat";
    const QString target = DecodedFileName(raw);
    ASSERT_TRUE(SaveBytesAtomically(target, "first"));
    ASSERT_TRUE(SaveBytesAtomically(target, "second"));
    QFile back;
    ASSERT_TRUE(OpenNamedFile(back, target, QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("second"));
    back.close();
    QString error;
    EXPECT_FALSE(SaveFileAtomically(target, [](QIODevice &) { return false; }, &error));
    // The message shows the odd byte as the four characters \xE9, so it stays readable; the
    // doubled backslash here is one backslash in the text.
    EXPECT_EQ(error, QStringLiteral("writing ") + dir.path() + QStringLiteral("/caf\\xE9.dat failed"));
    // One removal must empty the folder. Had the two saves above written under different spellings
    // of the name, a file would still be there.
    EXPECT_TRUE(RemoveNamedFile(target));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
        << "no temporary file is left behind";
}

// Saves do not list the folder each time; a leftover that appears after an
// earlier save, or that belongs to a target saved later, is still taken.
TEST(AtomicSave, LeftoversAppearingBetweenSavesAreStillTakenOver)
{
    ScratchDir dir;
    const QString first = dir.file(QStringLiteral("a.dat"));
    const QString later = dir.write(QStringLiteral(".b.dat.textwork-save-zz0001"), "killed save of b");
    ASSERT_TRUE(SaveBytesAtomically(first, "a"));
    EXPECT_TRUE(QFileInfo::exists(later)) << "another target's leftover waits for its own save";
    const QString appeared = dir.write(QStringLiteral(".a.dat.textwork-save-zz0002"), "killed save of a");
    ASSERT_TRUE(SaveBytesAtomically(first, "a again"));
    EXPECT_FALSE(QFileInfo::exists(appeared));
    // b.dat does not exist yet, so this also shows that a leftover is taken over when its target
    // is new, not just when an old file is replaced.
    ASSERT_TRUE(SaveBytesAtomically(dir.file(QStringLiteral("b.dat")), "b"));
    EXPECT_FALSE(QFileInfo::exists(later));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("a.dat"), QStringLiteral("b.dat")}));
}

TEST(AtomicSave, KeepsTheModeOfAnOldFileAndSavesThroughALink)
{
    ScratchDir dir;
    const QString target = dir.write(QStringLiteral("kept.dat"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(SaveBytesAtomically(target, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // The umask is shared by the whole process and inherited from whoever started the tests, so it
    // is set to a known value for this one save: 0666 without the bits of 022 is 0644.
    const mode_t mask = ::umask(022);
    const QString fresh = dir.file(QStringLiteral("fresh.dat"));
    ASSERT_TRUE(SaveBytesAtomically(fresh, "x"));
    ::umask(mask);
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file gets what the mask leaves of 0666";

    const QString link = dir.file(QStringLiteral("link.dat"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(SaveBytesAtomically(link, "through the link"));
    // A rename onto the link's own name would have put a plain file in its place. The link must
    // remain and the new bytes must be in the file it points to.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ScratchDir::read(target), QByteArray("through the link"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
}

TEST(AtomicSave, AReadOnlyFileOrFolderRefusesTheSave)
{
    // Root is not held back by these permission bits, so both saves would go through and the
    // checks would fail. As root, the test is handed to the helper and its own body is not run.
    if (::geteuid() == 0) {
        testsupport::ExpectThisTestPassesUnprivileged();
        return;
    }
    ScratchDir dir;
    const QString readOnly = dir.write(QStringLiteral("ro.dat"), "old");
    // The folder around this file is writable, so the system would allow a rename over it. The
    // refusal must therefore come from the save looking at the file's own mode.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QString inClosed = dir.write(QStringLiteral("closed/t.dat"), "old");
    // Here it is the other way round: the file may be written, but no name can be added to or
    // replaced in its folder. The file has to be created before the folder is closed.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.file(QStringLiteral("closed"))).constData(), 0555), 0);
    for (const QString &target : {readOnly, inClosed}) {
        QString error;
        EXPECT_FALSE(SaveBytesAtomically(target, "new", &error)) << target.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(ScratchDir::read(target), QByteArray("old"));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(QDir(dir.file(QStringLiteral("closed"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    ::chmod(QFile::encodeName(dir.file(QStringLiteral("closed"))).constData(), 0755);
}

// The names in a folder that are not temporary files of a save.
QStringList NamesBesideTemporaries(const QString &folder)
{
    // Some file systems give a batch's temporary file a name at once, others leave it unnamed
    // until it is settled. Leaving those names out lets the same check hold on both.
    QStringList names;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (!name.contains(QLatin1String(".textwork-save-")))
            names.append(name);
    return names;
}

TEST(AtomicSaveBatch, AFileGetsItsNameOnlyWhenItsBatchSettlesAndIsReportedInOrder)
{
    ScratchDir dir;
    const QString old = dir.write(QStringLiteral("old.txt"), "old words");
    const QString fresh = dir.file(QStringLiteral("fresh.txt"));
    QStringList reports;
    {
        TAtomicSaveBatch batch(3);
        const auto report = [&reports](const char *what) {
            // The inner callback keeps its own copy of the label, because it runs long after the
            // call that made it has returned. The list is held by reference and must outlive the
            // batch, whose end still calls back; that is why it is declared outside the block.
            return [&reports, what](bool saved, const QString &error) {
                reports << QString::fromLatin1(what) + (saved ? QString() : QStringLiteral(" failed: ") + error);
            };
        };
        ASSERT_TRUE(SaveBytesInBatch(batch, old, "new words \xC3\xA9", report("old")));
        // The length is given because the text holds a zero byte: 5 + 1 + 5 = 11. Without it the
        // array would stop after "fresh".
        ASSERT_TRUE(SaveBytesInBatch(batch, fresh, QByteArray("fresh\0words", 11), report("fresh")));
        // Written, not yet named: the old file is whole, the new one has no
        // name, and no one has been told anything.
        EXPECT_EQ(batch.pending(), 2);
        EXPECT_EQ(ScratchDir::read(old), QByteArray("old words"));
        EXPECT_EQ(NamesBesideTemporaries(dir.path()), QStringList{QStringLiteral("old.txt")});
        EXPECT_TRUE(reports.isEmpty());
        batch.settle();
        EXPECT_EQ(reports, (QStringList{QStringLiteral("old"), QStringLiteral("fresh")}));
        EXPECT_EQ(ScratchDir::read(old), QByteArray("new words \xC3\xA9"));
        EXPECT_EQ(ScratchDir::read(fresh), QByteArray("fresh\0words", 11));
        // The third save fills the batch, which settles at once.
        reports.clear();
        // Settling brought the count back to 0, so it takes three more saves to reach the limit of
        // 3: a and b only wait, and c triggers the settling before its own call returns.
        ASSERT_TRUE(SaveBytesInBatch(batch, dir.file(QStringLiteral("a.txt")), "a", report("a")));
        ASSERT_TRUE(SaveBytesInBatch(batch, dir.file(QStringLiteral("b.txt")), "b", report("b")));
        EXPECT_TRUE(reports.isEmpty());
        ASSERT_TRUE(SaveBytesInBatch(batch, dir.file(QStringLiteral("c.txt")), "c", report("c")));
        EXPECT_EQ(reports, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        EXPECT_EQ(batch.pending(), 0);
        // The end of the batch settles what is left.
        reports.clear();
        ASSERT_TRUE(SaveBytesInBatch(batch, dir.file(QStringLiteral("d.txt")), "d", report("d")));
    }
    EXPECT_EQ(reports, QStringList{QStringLiteral("d")});
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("d.txt"))), QByteArray("d"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
                           QStringLiteral("d.txt"), QStringLiteral("fresh.txt"), QStringLiteral("old.txt")}))
        << "no temporary file is left behind";
}

TEST(AtomicSaveBatch, ASaveThatCannotBeNamedIsReportedInItsPlaceAndTheOthersAreSaved)
{
    ScratchDir dir;
    const QString gone = dir.file(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(gone));
    TAtomicSaveBatch batch;
    QStringList reports;
    const auto report = [&reports](const char *what) {
        return [&reports, what](bool saved, const QString &error) {
            reports << QString::fromLatin1(what) + (saved ? QStringLiteral(" saved") : QStringLiteral(" failed"));
            if (!saved)
                EXPECT_TRUE(error.contains(QStringLiteral("gone/lost.txt"))) << error.toStdString();
        };
    };
    ASSERT_TRUE(SaveBytesInBatch(batch, dir.file(QStringLiteral("first.txt")), "1", report("first")));
    // This returns true because the folder still exists and the bytes can be written. The failure
    // comes later, at naming, so it can be told only through the callback.
    ASSERT_TRUE(SaveBytesInBatch(batch, gone + QStringLiteral("/lost.txt"), "2", report("lost")));
    ASSERT_TRUE(SaveBytesInBatch(batch, dir.file(QStringLiteral("third.txt")), "3", report("third")));
    // The folder of the second goes before its file is named (an unnamed
    // temporary file leaves it empty).
    if (!QDir().rmdir(gone))
        GTEST_SKIP() << "this file system names a save's temporary file at once";
    // The failed second save must not stop the run: the third file still gets its name, and the
    // reports keep the order in which the files were handed in.
    batch.settle();
    EXPECT_EQ(reports, (QStringList{QStringLiteral("first saved"), QStringLiteral("lost failed"),
                                    QStringLiteral("third saved")}));
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("first.txt"))), QByteArray("1"));
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("third.txt"))), QByteArray("3"));
    EXPECT_FALSE(QFileInfo::exists(gone));
}

// A process killed once its files are written and before its batch settles
// leaves every old file whole and no file, half or whole, under a new name;
// the next save of each name takes over what it left.
TEST(AtomicSaveBatch, AProcessKilledBeforeItsBatchSettlesLeavesTheOldFilesWhole)
{
    ScratchDir dir;
    const QString old = dir.write(QStringLiteral("old.txt"), "old words");
    const QString fresh = dir.file(QStringLiteral("fresh.txt"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TAtomicSaveBatch batch;
        const QByteArray big(1 << 20, 'x');
        // The signal the child ends itself with carries the result to the parent: SIGKILL when
        // both files were written, SIGTERM when one was not. SIGKILL cannot be caught, so the
        // batch's destructor never runs and nothing is settled.
        const bool written = SaveBytesInBatch(batch, old, big, {}) && SaveBytesInBatch(batch, fresh, big, {});
        ::kill(::getpid(), written ? SIGKILL : SIGTERM);
        // Reached only if the signal did not end the child. It leaves without running destructors,
        // so the batch is not settled here either, and the child does not go on into the parent's
        // tests.
        std::_Exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL) << "the child could not write its files";
    EXPECT_EQ(ScratchDir::read(old), QByteArray("old words"));
    EXPECT_EQ(NamesBesideTemporaries(dir.path()), QStringList{QStringLiteral("old.txt")});
    ASSERT_TRUE(SaveBytesAtomically(old, "saved again"));
    ASSERT_TRUE(SaveBytesAtomically(fresh, "fresh"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{QStringLiteral("fresh.txt"), QStringLiteral("old.txt")}));
}

TEST(AtomicCopy, CopiesWholeWithTheSourcesModeOrLeavesTheTargetAlone)
{
    ScratchDir dir;
    // The pattern repeats after 256 bytes and takes in each byte value, zero included, so a copy
    // that treated the data as text or stopped at a zero would differ.
    QByteArray big(200000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    const QString source = dir.write(QStringLiteral("source.dat"), big);
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);

    const QString fresh = dir.file(QStringLiteral("fresh.dat"));
    const QString old = dir.write(QStringLiteral("old.dat"), "old");
    for (const QString &target : {fresh, old}) {
        QString error;
        ASSERT_TRUE(CopyFileAtomically(source, target, &error)) << error.toStdString();
        EXPECT_EQ(ScratchDir::read(target), big);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        // Both targets take the source's mode. This differs from SaveBytesAtomically, which keeps
        // the mode of the old file it replaces.
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }

    struct Case {
        const char *what;
        QString source;
        QString target;
    };
    dir.write(QStringLiteral("folder/inside"), "x");
    const QString kept = dir.write(QStringLiteral("kept.dat"), "kept");
    const Case cases[] = {
        {"no source", dir.file(QStringLiteral("missing.dat")), kept},
        {"a folder at the target", source, dir.file(QStringLiteral("folder"))},
        {"no folder for the target", source, dir.file(QStringLiteral("nowhere/x.dat"))},
    };
    // Taken after the case files are made, and with folders included, so the later comparison also
    // notices a "nowhere" folder created on the way or a target folder removed.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(CopyFileAtomically(c.source, c.target, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    EXPECT_EQ(ScratchDir::read(kept), "kept");
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("folder/inside"))), "x");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before)
        << "no temporary copy is left";
}
