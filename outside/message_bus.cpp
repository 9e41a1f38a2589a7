/*
 * Delivers window messages to receivers in this process and, over one local socket per handle, to
 * other processes. A handle found in the local table is served directly: a post goes through the
 * event loop, a send calls the receiver at once. For other handles a kept or new outgoing
 * connection carries a fixed-size frame, and a send then blocks on that connection for its reply.
 * On the receiving side the endpoint checks the peer, decodes the frames and passes them to the
 * same queue and deliver methods. Both tables live in one process-wide object that is emptied when
 * the application object goes.
 */
#include "message_bus.h"

#include "logging_utilities.h"
#include "user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtDebug>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <cerrno>
#include <csignal>
#include <unistd.h>

#include <memory>
#include <unordered_map>

namespace {

// One frame on the socket, 40 bytes little-endian:
//   uint32 magic "MVWM", uint32 kind, uint32 msg, uint32 sequence,
//   int64 target handle, int64 wParam, int64 lParam.
// A reply to a send carries the same msg, sequence and target, and the
// receiver's result in the wParam slot.
constexpr uint32_t kFrameMagic = 0x4D57564D;  // "MVWM"
// Four 4-byte fields and three 8-byte ones, 16 + 24. DecodeFrame reads at fixed offsets, so a
// change of layout has to be made there and in EncodeFrame together.
constexpr int kFrameSize = 40;
enum : uint32_t { framePost = 1, frameSend = 2, frameReply = 3 };
constexpr int kConnectWaitMs = 500;
constexpr int kWriteWaitMs = 2000;
// Limits one wait for more bytes, not the whole send; a reply that arrives in pieces can take
// longer.
constexpr int kReplyWaitMs = 5000;

// The magic has no field here: EncodeFrame writes it and DecodeFrame checks it.
struct Frame {
    uint32_t kind = 0;
    uint32_t msg = 0;
    uint32_t sequence = 0;
    qint64 target = 0;
    qint64 wParam = 0;
    qint64 lParam = 0;
};

void PutU32(QByteArray &out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((v >> shift) & 0xFF));
}

void PutI64(QByteArray &out, qint64 v)
{
    // The cast keeps the bit pattern, so -1 goes out as eight 0xFF bytes and reads back as -1.
    const auto u = static_cast<quint64>(v);
    for (int shift = 0; shift < 64; shift += 8)
        out.append(static_cast<char>((u >> shift) & 0xFF));
}

// The caller makes sure that at + size lies within the array. Bytes 01 02 give 0x0201; the cast to
// uint8_t keeps a byte of 0x80 or more from spreading its sign over the higher bytes.
uint64_t GetLE(const QByteArray &in, int at, int size)
{
    uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return v;
}

QByteArray EncodeFrame(const Frame &f)
{
    QByteArray out;
    out.reserve(kFrameSize);
    PutU32(out, kFrameMagic);
    PutU32(out, f.kind);
    PutU32(out, f.msg);
    PutU32(out, f.sequence);
    PutI64(out, f.target);
    PutI64(out, f.wParam);
    PutI64(out, f.lParam);
    return out;
}

// The kind is tested last, so f may already be filled when the result is false and must not be
// used then.
bool DecodeFrame(const QByteArray &in, Frame &f)
{
    if (in.size() != kFrameSize || GetLE(in, 0, 4) != kFrameMagic)
        return false;
    f.kind = static_cast<uint32_t>(GetLE(in, 4, 4));
    f.msg = static_cast<uint32_t>(GetLE(in, 8, 4));
    f.sequence = static_cast<uint32_t>(GetLE(in, 12, 4));
    f.target = static_cast<qint64>(GetLE(in, 16, 8));
    f.wParam = static_cast<qint64>(GetLE(in, 24, 8));
    f.lParam = static_cast<qint64>(GetLE(in, 32, 8));
    return f.kind == framePost || f.kind == frameSend || f.kind == frameReply;
}

void Report(const QString &text)
{
    if (keeping_log)
        AddToLogFile(text, true);
}

// A folder that belongs to this user and that nobody else can enter; made
// when missing, refused when it is a link or someone else's.
bool MakePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // An entry that already exists passes here and is judged below by lstat, which looks at a link
    // itself instead of following it.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Takes away access for group and others: mode 0755 leaves 055 under the mask, so the folder
    // is set to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// The credentials come from the kernel and not from anything the peer sends.
bool PeerIsSameUser(qintptr descriptor)
{
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return length == sizeof cred && cred.uid == ::geteuid();
}

bool ProcessRuns(qint64 pid)
{
    // To kill, 0 and negative pids mean process groups, and a larger value would be cut by the
    // cast to pid_t.
    if (pid <= 0 || pid > 0x7FFFFFFF)
        return false;
    // Signal 0 only tests whether the process exists; EPERM means that it does but may not be
    // signalled.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The path follows from the handle alone, so a sender needs no lookup: handle 65537 gives the file
// wnd-65537 in the bus folder.
QString SocketPathFor(TWindowHandle handle)
{
    const QString folder = MessageBusFolder();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/wnd-") + QString::number(handle);
}

// One registered handle: its receiver and the server other processes reach it by.
class TBusEndpoint : public QObject {
public:
    TBusEndpoint(TWindowHandle handle, TMessageReceiver receiver)
        : handle_(handle), receiver_(std::move(receiver))
    {
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(&server_, &QLocalServer::newConnection, this, [this] { acceptConnections(); });
    }
    ~TBusEndpoint() override { server_.close(); }

    // Stops taking connections and removes the socket file. Messages still
    // queued for this handle are dropped from now on: their receiver may be
    // gone as soon as the handle is unregistered.
    void close()
    {
        server_.close();
        receiver_ = nullptr;
    }

    bool listen()
    {
        const QString path = SocketPathFor(handle_);
        if (path.isEmpty())
            return false;
        // A file of this name can only be left by a dead process that had our pid.
        QLocalServer::removeServer(path);
        return server_.listen(path);
    }

    // Gives 0 once close() has cleared the receiver, which is also how messages still queued at
    // that time come to nothing.
    qintptr deliver(uint32_t msg, qintptr wParam, qintptr lParam)
    {
        // A copy: the receiver may close its own handle while it runs.
        const TMessageReceiver receiver = receiver_;
        return receiver ? receiver(msg, wParam, lParam) : 0;
    }

    void queue(uint32_t msg, qintptr wParam, qintptr lParam)
    {
        // The lambda runs on a later turn of the event loop, so it holds copies of the values and
        // checks that the endpoint still exists.
        QPointer<TBusEndpoint> self(this);
        QMetaObject::invokeMethod(
            this, [self, msg, wParam, lParam] {
                if (self)
                    self->deliver(msg, wParam, lParam);
            },
            Qt::QueuedConnection);
    }

private:
    void acceptConnections()
    {
        while (QLocalSocket *socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            if (!PeerIsSameUser(socket->socketDescriptor())) {
                Report(QStringLiteral("message bus: refused a connection from another user"));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrames(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Bytes may have arrived before readyRead was connected, and no later signal need
            // announce them.
            if (socket->bytesAvailable() > 0)
                readFrames(socket);
        }
    }

    void readFrames(QLocalSocket *socket)
    {
        // Only whole frames are taken: of 100 waiting bytes two frames are read, and the last 20
        // stay buffered until more arrive.
        while (socket->state() == QLocalSocket::ConnectedState && socket->bytesAvailable() >= kFrameSize) {
            Frame frame;
            if (!DecodeFrame(socket->read(kFrameSize), frame) || frame.target != handle_ ||
                frame.kind == frameReply) {
                Report(QStringLiteral("message bus: dropped a malformed message and closed its connection"));
                socket->abort();
                socket->deleteLater();
                return;
            }
            if (frame.kind == framePost) {
                queue(frame.msg, static_cast<qintptr>(frame.wParam), static_cast<qintptr>(frame.lParam));
                continue;
            }
            // The receiver may close this handle or run an event loop in which the socket is
            // deleted. The socket is a child of the endpoint, so a guard that is still set also
            // means that this object still exists.
            QPointer<QLocalSocket> guard(socket);
            const qintptr result =
                deliver(frame.msg, static_cast<qintptr>(frame.wParam), static_cast<qintptr>(frame.lParam));
            if (!guard)
                return;
            Frame reply;
            reply.kind = frameReply;
            reply.msg = frame.msg;
            reply.sequence = frame.sequence;
            reply.target = frame.target;
            reply.wParam = result;
            socket->write(EncodeFrame(reply));
            socket->flush();
        }
    }

    TWindowHandle handle_;
    TMessageReceiver receiver_;
    QLocalServer server_;
};

class TBus {
public:
    TWindowHandle registerHandle(TMessageReceiver receiver)
    {
        const qint64 pid = ::getpid();
        for (int tries = 0; tries < 0xFFFF; ++tries) {
            counter_ = static_cast<uint16_t>(counter_ + 1);
            // Zero is skipped because IsWindowHandleAlive takes a handle with empty low 16 bits
            // for dead; after 65535 the counter goes on with 1.
            if (counter_ == 0)
                counter_ = 1;
            // Pid 1000 with counter 1 gives 1000 * 65536 + 1 = 65536001; ProcessIdOfWindowHandle
            // shifts the pid out again.
            const TWindowHandle handle = static_cast<TWindowHandle>((pid << 16) | counter_);
            if (endpoints_.contains(handle))
                continue;
            // Moving the receiver inside the loop is sound because both paths from here return, so
            // no later try finds it empty.
            auto endpoint = std::make_unique<TBusEndpoint>(handle, std::move(receiver));
            if (!endpoint->listen()) {
                Report(QStringLiteral("message bus: cannot open the socket of window %1").arg(handle));
                return 0;
            }
            endpoints_.emplace(handle, std::move(endpoint));
            return handle;
        }
        return 0;
    }

    void unregisterHandle(TWindowHandle handle)
    {
        auto found = endpoints_.find(handle);
        if (found != endpoints_.end()) {
            // Deleted later: the handle may be closed from inside its own
            // receiver. Its socket goes now, so nobody reaches it meanwhile.
            found->second->close();
            // Ownership is released before the entry is erased; otherwise the erase would destroy
            // the endpoint at once, perhaps under its own running receiver.
            found->second.release()->deleteLater();
            endpoints_.erase(found);
        }
    }

    TBusEndpoint *local(TWindowHandle handle) const
    {
        const auto found = endpoints_.find(handle);
        return found == endpoints_.end() ? nullptr : found->second.get();
    }

    // A connected socket to another process's handle, or null.
    QLocalSocket *connectionTo(TWindowHandle handle)
    {
        // One connection is kept for each target handle, so frames to it arrive in the order they
        // were written.
        auto found = outgoing_.find(handle);
        if (found != outgoing_.end()) {
            if (found->second->state() == QLocalSocket::ConnectedState && ProcessRuns(ProcessIdOfWindowHandle(handle)))
                return found->second.get();
            outgoing_.erase(found);
        }
        if (!IsWindowHandleAlive(handle))
            return nullptr;
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(SocketPathFor(handle));
        if (!socket->waitForConnected(kConnectWaitMs))
            return nullptr;
        QLocalSocket *raw = socket.get();
        outgoing_.emplace(handle, std::move(socket));
        return raw;
    }

    // After a failed write or wait the stream may stop in the middle of a frame, so the next
    // message has to start on a new connection.
    void dropConnection(TWindowHandle handle) { outgoing_.erase(handle); }

    // One count runs over all targets, so the numbers sent to one handle may have gaps; replies
    // are matched by equality, not by order.
    uint32_t nextSequence() { return ++sequence_; }

    void closeAll()
    {
        outgoing_.clear();
        endpoints_.clear();
    }

private:
    std::unordered_map<TWindowHandle, std::unique_ptr<TBusEndpoint>> endpoints_;
    std::unordered_map<TWindowHandle, std::unique_ptr<QLocalSocket>> outgoing_;
    uint16_t counter_ = 0;
    uint32_t sequence_ = 0;
};

TBus &Bus()
{
    // Made at first use and never deleted; the post routine, run as the application object is
    // destroyed, empties the tables instead.
    static TBus *bus = [] {
        auto *made = new TBus;
        // Sockets and servers go before the application object does.
        qAddPostRoutine([] { Bus().closeAll(); });
        return made;
    }();
    return *bus;
}

// True means that the bytes have left the socket's own buffer, not that the receiver has read or
// handled them.
bool WriteFrame(QLocalSocket *socket, const Frame &frame)
{
    const QByteArray bytes = EncodeFrame(frame);
    if (socket->write(bytes) != bytes.size())
        return false;
    socket->flush();
    while (socket->bytesToWrite() > 0) {
        if (!socket->waitForBytesWritten(kWriteWaitMs))
            return false;
    }
    return socket->state() == QLocalSocket::ConnectedState;
}

}  // namespace

// The folder is checked at each call, so access opened to others since the last one is closed
// again before a socket path is built.
QString MessageBusFolder()
{
    const QString base = PrivateWorkingFolder();
    if (base.isEmpty())
        return {};
    const QString bus = base + QStringLiteral("/bus");
    if (!MakePrivateFolder(bus))
        return {};
    return bus;
}

TWindowHandle RegisterWindowHandle(TMessageReceiver receiver)
{
    return Bus().registerHandle(std::move(receiver));
}

void UnregisterWindowHandle(TWindowHandle handle) { Bus().unregisterHandle(handle); }

bool IsOwnWindowHandle(TWindowHandle handle) { return Bus().local(handle) != nullptr; }

bool IsWindowHandleAlive(TWindowHandle handle)
{
    if (handle <= 0 || (handle & 0xFFFF) == 0)
        return false;
    if (Bus().local(handle))
        return true;
    const qint64 pid = ProcessIdOfWindowHandle(handle);
    // A handle that carries our pid but is not in the table is no longer registered, so a leftover
    // socket file must not make it look alive.
    if (pid == ::getpid() || !ProcessRuns(pid))
        return false;
    const QString path = SocketPathFor(handle);
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool PostMessage(TWindowHandle handle, uint32_t msg, qintptr wParam, qintptr lParam)
{
    // True only says that the message was queued; closing the handle before the event loop gets to
    // it still drops it.
    if (TBusEndpoint *local = Bus().local(handle)) {
        local->queue(msg, wParam, lParam);
        return true;
    }
    QLocalSocket *socket = Bus().connectionTo(handle);
    if (!socket)
        return false;
    Frame frame;
    frame.kind = framePost;
    frame.msg = msg;
    frame.sequence = Bus().nextSequence();
    frame.target = handle;
    frame.wParam = wParam;
    frame.lParam = lParam;
    if (WriteFrame(socket, frame))
        return true;
    Bus().dropConnection(handle);
    return false;
}

qintptr SendMessage(TWindowHandle handle, uint32_t msg, qintptr wParam, qintptr lParam)
{
    // The receiver runs on the caller's stack, so it may change the caller's state before this
    // returns.
    if (TBusEndpoint *local = Bus().local(handle))
        return local->deliver(msg, wParam, lParam);
    QLocalSocket *socket = Bus().connectionTo(handle);
    if (!socket)
        return 0;
    Frame frame;
    frame.kind = frameSend;
    frame.msg = msg;
    frame.sequence = Bus().nextSequence();
    frame.target = handle;
    frame.wParam = wParam;
    frame.lParam = lParam;
    if (!WriteFrame(socket, frame)) {
        Bus().dropConnection(handle);
        return 0;
    }
    // Only replies come back on this connection; one whose sequence is not
    // ours answers an earlier send that timed out.
    while (true) {
        // A reply may come in pieces, so the wait is repeated until a whole frame is there.
        while (socket->bytesAvailable() < kFrameSize) {
            if (!socket->waitForReadyRead(kReplyWaitMs)) {
                Bus().dropConnection(handle);
                return 0;
            }
        }
        Frame reply;
        // Frames carry no marker to search for after an error, so the connection is given up
        // rather than read further.
        if (!DecodeFrame(socket->read(kFrameSize), reply) || reply.kind != frameReply || reply.target != handle) {
            Bus().dropConnection(handle);
            return 0;
        }
        if (reply.sequence == frame.sequence)
            return static_cast<qintptr>(reply.wParam);
    }
}
