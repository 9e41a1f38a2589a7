#include "outside/message_bus.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace {

struct Received {
    uint32_t msg;
    qintptr wParam;
    qintptr lParam;
    bool operator==(const Received &) const = default;
};

// A handle whose receiver records what reaches it; closed with the object.
class Recorder {
public:
    Recorder()
    {
        handle = RegisterWindowHandle([this](uint32_t msg, qintptr w, qintptr l) {
            got.append(Received{msg, w, l});
            return qintptr(msg) + w;
        });
    }
    ~Recorder() { UnregisterWindowHandle(handle); }
    TWindowHandle handle = 0;
    QList<Received> got;
};

// Runs the event loop until the condition holds or the time is up.
bool PumpUntil(const std::function<bool()> &done, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QByteArray Frame(uint32_t magic, uint32_t kind, uint32_t msg, qint64 target, qint64 w, qint64 l)
{
    QByteArray out;
    auto put = [&out](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    put(magic, 4);
    put(kind, 4);
    put(msg, 4);
    put(7, 4);
    put(uint64_t(target), 8);
    put(uint64_t(w), 8);
    put(uint64_t(l), 8);
    return out;
}

constexpr uint32_t kMagic = 0x4D57564D;

QString SocketPath(TWindowHandle handle)
{
    return MessageBusFolder() + QStringLiteral("/wnd-") + QString::number(handle);
}

}  // namespace

TEST(MessageBus, HandlesAreUniqueAndCarryTheProcessId)
{
    Recorder a, b;
    ASSERT_NE(a.handle, 0);
    EXPECT_NE(a.handle, b.handle);
    EXPECT_EQ(ProcessIdOfWindowHandle(a.handle), ::getpid());
    EXPECT_TRUE(IsOwnWindowHandle(a.handle));
    EXPECT_TRUE(IsWindowHandleAlive(a.handle));
}

TEST(MessageBus, PostsArriveInOrderOnTheEventLoop)
{
    Recorder r;
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(PostMessage(r.handle, 1025, i, -i));
    // Nothing is delivered before the event loop runs.
    EXPECT_TRUE(r.got.isEmpty());
    ASSERT_TRUE(PumpUntil([&] { return r.got.size() == 50; }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(r.got.at(i), (Received{1025, i, -i})) << i;
}

TEST(MessageBus, SendCallsTheReceiverAtOnce)
{
    Recorder r;
    EXPECT_EQ(SendMessage(r.handle, 1000, 5, 9), 1005);
    ASSERT_EQ(r.got.size(), 1);
    EXPECT_EQ(r.got.at(0), (Received{1000, 5, 9}));
}

TEST(MessageBus, UnknownAndDeadHandlesTakeNothing)
{
    TWindowHandle closed = 0;
    {
        Recorder gone;
        closed = gone.handle;
    }
    // A pid above the kernel's limit, and a handle of this process never made.
    const TWindowHandle noProcess = (TWindowHandle(0x3FFFFFFF) << 16) | 1;
    const TWindowHandle neverMade = (TWindowHandle(::getpid()) << 16) | 0xFFFF;
    for (TWindowHandle h : {TWindowHandle(0), TWindowHandle(-1), closed, noProcess, neverMade}) {
        EXPECT_FALSE(IsWindowHandleAlive(h)) << h;
        EXPECT_FALSE(PostMessage(h, 1025, 1, 2)) << h;
        EXPECT_EQ(SendMessage(h, 1025, 1, 2), 0) << h;
    }
    EXPECT_FALSE(QFileInfo::exists(SocketPath(closed)));
}

TEST(MessageBus, SocketsLiveInAFolderOnlyTheUserCanOpen)
{
    Recorder r;
    const QString folder = MessageBusFolder();
    ASSERT_FALSE(folder.isEmpty());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    ASSERT_EQ(::lstat(QFile::encodeName(SocketPath(r.handle)).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(MessageBus, MalformedFramesCloseTheConnection)
{
    Recorder r;
    const QByteArray good = Frame(kMagic, 1, 1025, r.handle, 1, 2);
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const QList<Case> cases = {
        {"bad magic", Frame(0x12345678, 1, 1025, r.handle, 1, 2)},
        {"unknown kind", Frame(kMagic, 9, 1025, r.handle, 1, 2)},
        {"a reply sent to a server", Frame(kMagic, 3, 1025, r.handle, 1, 2)},
        {"another handle", Frame(kMagic, 1, 1025, r.handle + 1, 1, 2)},
    };
    for (const Case &c : cases) {
        QLocalSocket socket;
        socket.connectToServer(SocketPath(r.handle));
        ASSERT_TRUE(socket.waitForConnected(2000)) << c.what;
        // The bad frame first, then a good one: the good one must not arrive.
        socket.write(c.bytes + good);
        socket.flush();
        EXPECT_TRUE(PumpUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; })) << c.what;
        QCoreApplication::processEvents();
        EXPECT_TRUE(r.got.isEmpty()) << c.what;
    }
    // A half frame stays pending and delivers nothing.
    QLocalSocket socket;
    socket.connectToServer(SocketPath(r.handle));
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(good.left(20));
    socket.flush();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(r.got.isEmpty());
    // The rest of it completes the frame.
    socket.write(good.mid(20));
    socket.flush();
    ASSERT_TRUE(PumpUntil([&] { return r.got.size() == 1; }));
    EXPECT_EQ(r.got.at(0), (Received{1025, 1, 2}));
}

// ------------------------------------------------------------ another user

namespace {
// What a post by another user came to, as the forked child tells it.
enum TPostOutcome {
    poClosed = 0,   // the frame went out and the server closed without an answer
    poRefused = 1,  // the connection itself was refused
    poOther = 2,    // anything else; the child's reason says what
};

struct TChildResult {
    int status = -1;  // the child's exit code, -1 when it did not exit
    std::string reason;
};

// In a forked child: become another user and post one frame to path,
// writing the reason for the outcome to reasonFd. The server drops another
// user's connection as soon as it accepts it, which may come before the
// frame is written or after: a write the dropped connection refuses (a
// broken pipe or a reset) is the same outcome as an end of file after it.
int PostAsNobody(const QByteArray &path, const QByteArray &frame, int reasonFd)
{
    auto say = [reasonFd](const std::string &why, int outcome) {
        const ssize_t written = ::write(reasonFd, why.data(), why.size());
        (void)written;
        return outcome;
    };
    auto sayErrno = [&](const char *what, int outcome) { return say(std::string(what) + ": " + std::strerror(errno), outcome); };
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        return sayErrno("setgid/setuid", poOther);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return sayErrno("socket", poOther);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return sayErrno("connect", poRefused);
    const ssize_t sent = ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET))
        return sayErrno("closed before the frame was written", poClosed);
    if (sent != frame.size())
        return sayErrno("send", poOther);
    // Closed (end of file, or reset because the frame was never read).
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    if (got > 0)
        return say("the server answered", poOther);
    return got == 0 ? say("closed after the frame", poClosed) : sayErrno("closed after the frame", poClosed);
}

TChildResult RunChild(const std::function<int(int reasonFd)> &body)
{
    TChildResult result;
    int reasons[2];
    if (::pipe(reasons) != 0)
        return result;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(reasons[0]);
        ::_exit(body(reasons[1]));
    }
    ::close(reasons[1]);
    int status = 0;
    // The parent keeps its event loop running so the server can answer.
    if (!PumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.reason = "did not end while the server ran; ";
    }
    char buffer[256];
    for (ssize_t n; (n = ::read(reasons[0], buffer, sizeof buffer)) > 0;)
        result.reason.append(buffer, size_t(n));
    ::close(reasons[0]);
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.reason += " (ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    return result;
}
}  // namespace

TEST(MessageBus, ProcessesOfAnotherUserAreKeptOut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    Recorder r;
    const QByteArray path = QFile::encodeName(SocketPath(r.handle));
    const QByteArray frame = Frame(kMagic, 1, 1025, r.handle, 1, 2);

    // The folder alone keeps another user from reaching the socket.
    const TChildResult outside = RunChild([&](int reasonFd) { return PostAsNobody(path, frame, reasonFd); });
    EXPECT_EQ(outside.status, poRefused) << outside.reason;

    // With the folders on the way and the socket opened to everyone, the
    // server still drops the connection because the peer is another user.
    QList<QPair<QByteArray, mode_t>> opened;
    for (QString dir = MessageBusFolder(); dir != QLatin1String("/") && dir != QLatin1String("/tmp");
         dir = QFileInfo(dir).absolutePath()) {
        struct stat st {};
        const QByteArray native = QFile::encodeName(dir);
        if (::stat(native.constData(), &st) != 0)
            break;
        opened.append({native, st.st_mode & 07777});
        ::chmod(native.constData(), (st.st_mode & 07777) | 0011);
    }
    ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    const TChildResult inside = RunChild([&](int reasonFd) { return PostAsNobody(path, frame, reasonFd); });
    ::chmod(path.constData(), 0700);
    for (const auto &[dir, mode] : opened)
        ::chmod(dir.constData(), mode);
    EXPECT_EQ(inside.status, poClosed) << inside.reason;
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(r.got.isEmpty());
}

// ------------------------------------------------------------ two processes

namespace {
const char *const kTargetVar = "MESSAGE_BUS_TEST_TARGET";
const char *const kTempVar = "MESSAGE_BUS_TEST_TMPDIR";
const char *const kRuntimeVar = "MESSAGE_BUS_TEST_RUNTIME";
constexpr int kChildPosts = 200;
}  // namespace

// Run only as a child of the test below: posts numbered messages to the
// parent's handle, then sends one and checks the answer.
TEST(MessageBusChild, PostsToTheParent)
{
    const QByteArray target = qgetenv(kTargetVar);
    if (target.isEmpty())
        GTEST_SKIP() << "runs only as a child process";
    // Every test program has temporary and runtime folders of its own; the
    // sockets are found under the parent's, as a program's children find
    // them under the session's.
    qputenv("TMPDIR", qgetenv(kTempVar));
    qputenv("XDG_RUNTIME_DIR", qgetenv(kRuntimeVar));
    const TWindowHandle handle = target.toLongLong();
    ASSERT_TRUE(IsWindowHandleAlive(handle));
    EXPECT_FALSE(IsOwnWindowHandle(handle));
    for (int i = 0; i < kChildPosts; ++i)
        ASSERT_TRUE(PostMessage(handle, 1025, i, ::getpid()));
    EXPECT_EQ(SendMessage(handle, 1252, 4, 0), 1252 + 4);
}

namespace {
// Runs the child test above against the recorder's handle and checks that
// every post and the send arrived.
void ExpectAChildReaches(Recorder &r)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kTargetVar), QString::number(r.handle));
    env.insert(QString::fromLatin1(kTempVar), QDir::tempPath());
    env.insert(QString::fromLatin1(kRuntimeVar), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MessageBusChild.*")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(PumpUntil([&] { return child.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    QCoreApplication::processEvents();
    ASSERT_EQ(r.got.size(), kChildPosts + 1);
}
}  // namespace

TEST(MessageBus, AnotherProcessPostsInOrderAndSends)
{
    Recorder r;
    ExpectAChildReaches(r);
    if (r.got.size() != kChildPosts + 1)
        return;
    // A send is handled at once, ahead of posts still queued; the posts keep
    // their order.
    QList<Received> posts;
    int sends = 0;
    for (const Received &m : std::as_const(r.got)) {
        if (m.msg == 1252) {
            EXPECT_EQ(m, (Received{1252, 4, 0}));
            ++sends;
        } else {
            posts.append(m);
        }
    }
    EXPECT_EQ(sends, 1);
    ASSERT_EQ(posts.size(), kChildPosts);
    const qintptr childPid = posts.at(0).lParam;
    EXPECT_NE(childPid, ::getpid());
    for (int i = 0; i < kChildPosts; ++i)
        EXPECT_EQ(posts.at(i), (Received{1025, i, childPid})) << i;
}

// Another local user may make the usual folder name under the shared
// temporary folder before the suite does; the programs still reach each other.
TEST(MessageBus, ANameTakenUnderTheTemporaryFolderLeavesTheProgramsConnected)
{
    const QString usual = QDir::tempPath() + QStringLiteral("/textwork-") + QString::number(::getuid());
    QDir(usual).removeRecursively();
    {
        QFile squatter(usual);
        ASSERT_TRUE(squatter.open(QIODevice::WriteOnly));
    }
    {
        Recorder r;
        ExpectAChildReaches(r);
    }
    EXPECT_TRUE(QFileInfo(usual).isFile());
    QFile::remove(usual);
}

// A message queued for a handle that is unregistered before the event loop
// runs must not reach the receiver, which may already be gone.
TEST(MessageBus, MessagesQueuedBeforeUnregisteringAreDropped)
{
    int calls = 0;
    const TWindowHandle handle = RegisterWindowHandle([&calls](uint32_t, qintptr, qintptr) {
        ++calls;
        return qintptr(0);
    });
    ASSERT_TRUE(PostMessage(handle, 1025, 1, 2));
    UnregisterWindowHandle(handle);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(calls, 0);
}

TEST(MessageBus, AReceiverMayCloseItsOwnHandle)
{
    TWindowHandle handle = 0;
    QString trail;
    handle = RegisterWindowHandle([&handle, &trail, kept = QStringLiteral("kept")](uint32_t, qintptr, qintptr) {
        UnregisterWindowHandle(handle);
        trail = kept;  // the receiver's own state is still there
        return qintptr(5);
    });
    EXPECT_EQ(SendMessage(handle, 1025, 0, 0), 5);
    EXPECT_EQ(trail, QStringLiteral("kept"));
    EXPECT_FALSE(IsWindowHandleAlive(handle));
    EXPECT_FALSE(PostMessage(handle, 1025, 0, 0));
}
