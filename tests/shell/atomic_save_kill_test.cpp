// Saves killed part of the way through: a child process saves a large
// results file, the settings store or an ini file over and over, two
// contents in turn, and is killed with SIGKILL at a random moment. The file
// must then hold the whole of one content or the other, and nothing else
// may be left in its folder.
#include "core/work_derived.h"
#include "outside/file_utils.h"
#include "outside/my_types.h"
#include "outside/tokvault_file.h"
#include "shell/readandsaveini.h"
#include "tests/core/saved_list_stream_fixture.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include <signal.h>
#include <sys/types.h>

using savedlist::TWordList;
using testsupport::ScratchDir;

namespace {

constexpr int Tool = 3;
constexpr int Kills = 50;
const char ChildVariable[] = "TEXTWORK_KILL_TEST_CHILD";

enum class TSaveKind { ResultsFile, SettingsStore, IniFile };

struct TSaveCase {
    TSaveKind kind;
    const char *name;
    const char *fileName;
};
const TSaveCase Cases[] = {
    {TSaveKind::ResultsFile, "results", "words.lst"},
    {TSaveKind::SettingsStore, "settings", "settings.vault"},
    {TSaveKind::IniFile, "ini", "program.ini"},
};

class TListHolder : public TMorvelinholder {
public:
    TListHolder() { ThisList = 0; }
    bool SaveToStream(QIODevice &Stream) override
    {
        return TMorvelinholder::SaveToStream(Stream) && MainNotes().SaveToStream(Stream) && list.SaveToStream(Stream);
    }
    TWordList list;
};

// Content 0 or 1 of each kind, large enough that a save takes a while.
QString Value(int which, int i)
{
    return QStringLiteral("%1-%2-").arg(which ? u'b' : u'a').arg(i) + QString(40, which ? u'y' : u'x');
}

bool Save(TSaveKind kind, const QString &path, int which)
{
    switch (kind) {
    case TSaveKind::ResultsFile: {
        SetCurrentTool(Tool);
        TListHolder holder;
        holder.MainNotes() << Value(which, -1);
        for (int i = 0; i < 20000; ++i)
            holder.list.AddWord(Value(which, i), i);
        return holder.SaveToFile(path, 1, 2);
    }
    case TSaveKind::SettingsStore: {
        TTokvaultFile store(path);
        QString big;
        for (int i = 0; i < 20000; ++i)
            big += Value(which, i);
        return store.setValue(QStringLiteral("kill/test"), big);
    }
    case TSaveKind::IniFile: {
        TMyIniFile ini(path);
        for (int i = 0; i < 5000; ++i)
            ini.WriteString(QStringLiteral("Section%1").arg(i % 50), QStringLiteral("key%1").arg(i), Value(which, i));
        return ini.UpdateFile();
    }
    }
    return false;
}

// The two whole contents, as saves made without interruption write them,
// and how long the slower save took.
QList<QByteArray> Contents(TSaveKind kind, const ScratchDir &dir, qint64 &saveMs)
{
    QList<QByteArray> contents;
    saveMs = 0;
    for (int which : {0, 1}) {
        QElapsedTimer timer;
        timer.start();
        const QString path = dir.file(QStringLiteral("whole%1").arg(which));
        QDir().mkpath(path);
        const QString file = path + QStringLiteral("/") + QString::fromLatin1(Cases[int(kind)].fileName);
        EXPECT_TRUE(Save(kind, file, which));
        saveMs = qMax(saveMs, timer.elapsed());
        contents.append(ScratchDir::read(file));
    }
    return contents;
}

}  // namespace

// Run only as the child of the tests below: saves the two contents in turn
// until it is killed.
TEST(AtomicSaveKillChild, Saver)
{
    const QByteArray job = qgetenv(ChildVariable);
    if (job.isEmpty())
        GTEST_SKIP() << "runs only as the child of the kill tests";
    const qsizetype colon = job.indexOf(':');
    const TSaveKind kind = TSaveKind(job.left(colon).toInt());
    const QString path = QString::fromLocal8Bit(job.mid(colon + 1));
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    for (int round = 1;; ++round)
        Save(kind, path, round % 2);
}

class AtomicSaveKill : public ::testing::TestWithParam<TSaveCase> {};

// A kill between the moment the save names its temporary file and the
// rename over the target leaves that file behind; the next save of the
// target takes it over. Any other file left is a fault.
TEST_P(AtomicSaveKill, AKilledSaveLeavesAWholeFileAndNoTemporaryFile)
{
    const TSaveCase c = GetParam();
    ScratchDir dir;
    qint64 saveMs = 0;
    const QList<QByteArray> contents = Contents(c.kind, dir, saveMs);
    ASSERT_NE(contents[0], contents[1]);
    ASSERT_GT(contents[0].size(), 500000) << "the file must be large enough for a save to take a while";

    const QString folder = dir.file(QStringLiteral("target"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/") + QString::fromLatin1(c.fileName);
    ASSERT_TRUE(Save(c.kind, path, 0));
    // The settings store keeps its lock file beside it, and the lock takes a
    // second file while it removes a stale one; a killed writer can leave
    // either, and the next writer takes them over as stale. No other file
    // may remain.
    const QString lock = QString::fromLatin1(c.fileName) + QStringLiteral(".lock");
    // The file removing a stale ".rmlock" is itself guarded the same way, so
    // the chain may grow by one ".rmlock" per killed remover.
    const auto allowedName = [&](const QString &name) {
        if (name == QString::fromLatin1(c.fileName))
            return true;
        QStringView rest(name);
        if (!rest.startsWith(lock))
            return false;
        rest = rest.sliced(lock.size());
        while (rest.startsWith(QStringLiteral(".rmlock")))
            rest = rest.sliced(7);
        return rest.isEmpty();
    };

    std::mt19937 random(20261216 + int(c.kind));
    int sawSecond = 0;
    for (int k = 0; k < Kills; ++k) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("%1:%2").arg(int(c.kind)).arg(path));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AtomicSaveKillChild.Saver")});
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForReadyRead(20000)) << "the child did not start saving";
        // Somewhere within the first three saves.
        QThread::usleep(std::uniform_int_distribution<int>(0, int(3 * saveMs + 20) * 1000)(random));
        ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child ended before it was killed";

        const QByteArray now = ScratchDir::read(path);
        ASSERT_TRUE(now == contents[0] || now == contents[1])
            << c.name << ": kill " << k << " left " << now.size() << " bytes that are neither content";
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : left)
            ASSERT_TRUE(allowedName(name) || IsSaveTemporaryName(name, QString::fromLatin1(c.fileName)))
                << c.name << ": kill " << k << " left " << name.toStdString();
        if (now == contents[1])
            ++sawSecond;
    }
    // The second content was seen, so kills fell among the saves.
    EXPECT_GT(sawSecond, 0);

    // The next save that runs to its end takes over what killed saves left.
    // (Through the save helper itself: the settings store may still be
    // waiting for a killed writer's lock to go stale.)
    ASSERT_TRUE(SaveBytesAtomically(path, contents[1]));
    EXPECT_EQ(ScratchDir::read(path), contents[1]);
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        EXPECT_TRUE(allowedName(name)) << c.name << ": left " << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Saves, AtomicSaveKill, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TSaveCase> &info) { return std::string(info.param.name); });
