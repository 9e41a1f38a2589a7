/*
 * Serves old binary files to their loaders through a window of memory, and collects written bytes
 * in a block that reaches the disk only in Free. The mode picks the path: reading fills the window
 * at once, appending opens the file and notes its size, and memory mode touches no file before
 * Free. Read moves buf_pos through the window and lets ReadABufferFul refill it; start_pos is the
 * file offset of the window's first byte, disk_pos the offset behind the last byte fetched.
 * LegacyState().stream_ok is shared, and the next stream's constructor sets it true again, so read
 * it before making another.
 */
#include "mystream16.h"

#include "legacy_state.h"
#include "mdefault16.h"

#include "outside/file_utils.h"
#include "outside/myfilehandling.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

TMyMemStream::TMyMemStream(const QString &FileName, int32_t StartPosition, uint16_t Mode)
{
    TLegacyUnitState &state = LegacyState();
    state.stream_ok = true;
    state.close_ok = false;
    is_composite_file = false;
    f_mode = Mode;
    f_name = FileName;
    start_pos = StartPosition;
    if (Mode == mode_memory)
        return;
    if (Mode == mode_append) {
        SetUpAppending();
        return;
    }
    openForReading(StartPosition);
}

TMyMemStream::~TMyMemStream()
{
    // The call names the class because a destructor does not reach a derived class's override.
    if (!freed_)
        TMyMemStream::Free();
}

void TMyMemStream::markFailed() { LegacyState().stream_ok = false; }

void TMyMemStream::openForReading(int32_t StartPosition)
{
    buff.assign(window_size, 0);
    // By the name's own bytes: the folder walker hands names that are not
    // valid UTF-8 as they are. Only a regular file is read (a FIFO would
    // wait for a writer).
    if (!NamedFileIsRegular(f_name)) {
        LegacyState().load_fault = NamedFileExists(f_name) ? QStringLiteral("cannot be read: not a regular file")
                                                           : QStringLiteral("cannot be read: no such file");
        ShowFailedToRead(f_name);
        markFailed();
        return;
    }
    if (!OpenNamedFile(f, f_name, QIODevice::ReadOnly)) {
        // errno is taken before any later call can change it; it serves when QFile recorded no
        // error of its own.
        const int error = errno;
        LegacyState().load_fault = QStringLiteral("cannot be read: ")
                                   + (f.error() != QFileDevice::NoError ? f.errorString()
                                                                        : QString::fromLocal8Bit(std::strerror(error)));
        ShowFailedToRead(f_name);
        markFailed();
        return;
    }
    // The old files are far below 2 GB; a larger file is read up to there.
    f_size = int32_t(std::min<qint64>(f.size(), std::numeric_limits<int32_t>::max()));
    disk_pos = (StartPosition < 0 || f_size <= StartPosition) ? 0 : StartPosition;
    ReadABufferFul(0);
}

void TMyMemStream::ReadABufferFul(int32_t BackOff)
{
    // With disk_pos 65524 and 24 bytes still unread, a BackOff of 24 starts the new window at
    // 65500, so those bytes are fetched again from the file.
    start_pos = disk_pos - BackOff;
    // The zeroing matters because Read does not compare with numread: behind the file's end it
    // must meet zeros, not bytes of the previous window.
    if (buff.size() != size_t(window_size))
        buff.assign(window_size, 0);
    else
        std::fill(buff.begin(), buff.end(), 0);
    numread = 0;
    if (f.isOpen() && start_pos >= 0 && f.seek(start_pos)) {
        const qint64 got = f.read(buff.data(), window_data);
        numread = got > 0 ? int32_t(got) : 0;
    }
    disk_pos = start_pos + numread;
    buf_pos = 0;
}

int32_t TMyMemStream::Read(void *Buffer, int32_t Count)
{
    if (Count < 1)
        ShowBugAndHalt(QStringLiteral("TmyMemStream"));
    // buff is empty in memory and append mode and after Free. Such a read gives zeros and still
    // returns Count, so the return value does not show that nothing was read.
    if (Count > window_data || buff.empty()) {
        std::memset(Buffer, 0, size_t(Count));
        if (Count > window_data) {
            markFailed();
            return 0;
        }
        return Count;
    }
    // Each copy comes out of a single window: at buf_pos 65520 a Count of 8 would reach 65528,
    // past 65524, so the window is refilled from byte 65520 on and the copy starts at its front.
    if (int32_t(buf_pos) + Count > window_data) {
        // The new window begins at the first unread byte, also when the last
        // refill met the end of the file and delivered less than a window.
        ReadABufferFul(disk_pos - (start_pos + int32_t(buf_pos)));
    }
    std::memcpy(Buffer, buff.data() + buf_pos, size_t(Count));
    buf_pos = uint16_t(buf_pos + Count);
    return Count;
}

int32_t TMyMemStream::Write(const void *Buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    // The block grows only when the write runs past its end: 4 bytes at position 2 of a 10-byte
    // block overwrite in place and leave it 10 bytes long.
    const qint64 end = position_ + Count;
    if (end > memory_.size())
        memory_.resize(end);
    std::memcpy(memory_.data() + position_, Buffer, size_t(Count));
    position_ = end;
    return Count;
}

QByteArray TMyMemStream::StrRead()
{
    uint8_t lengthBytes[2] = {0, 0};
    Read(lengthBytes, 2);
    // The low byte comes first, whatever the machine's own byte order: 0x05 0x01 gives 261.
    const int32_t length = int32_t(lengthBytes[0]) | (int32_t(lengthBytes[1]) << 8);
    if (length == 0)
        return QByteArray();
    if (length > window_data) {
        // No string of the old files comes near this: the length is damaged.
        markFailed();
        return QByteArray();
    }
    QByteArray text(length, '\0');
    Read(text.data(), length);
    return text;
}

void TMyMemStream::StrWrite(const QByteArray &Text)
{
    // Only what StrRead can take back is written.
    const int32_t length =
        Text.isNull() ? 0 : int32_t(std::min<qsizetype>(qstrnlen(Text.constData(), Text.size()), window_data));
    const uint8_t lengthBytes[2] = {uint8_t(length & 0xFF), uint8_t(length >> 8)};
    Write(lengthBytes, 2);
    if (length > 0)
        Write(Text.constData(), length);
}

const char *TMyMemStream::GetA255Pchar()
{
    uint8_t length = 0;
    Read(&length, 1);
    if (length == 0 || buff.empty())
        return nullptr;
    // The pointer looks into the window itself, so it holds only until a later Read refills it or
    // Free releases it.
    return buff.data() + buf_pos;
}

void TMyMemStream::SetUpAppending()
{
    f_mode = mode_append;
    if ((NamedFileExists(f_name) && !NamedFileIsRegular(f_name)) || !OpenNamedFile(f, f_name, QIODevice::ReadWrite)) {
        // Free's append then fails and says so.
        markFailed();
        return;
    }
    f_size = int32_t(std::min<qint64>(f.size(), std::numeric_limits<int32_t>::max()));
    if (start_pos >= f_size)
        start_pos = 0;
    disk_pos = start_pos;
    f.seek(f.size());
}

qint64 TMyMemStream::WritePiece(const char *data, qint64 length) { return f.write(data, length); }

bool TMyMemStream::Append()
{
    position_ = 0;
    if (!f.isOpen() || !f.seek(f_size))
        return false;
    // A piece may be written short, so the loop goes on from what was really written. After a
    // failure the pieces already written stay in the file.
    qint64 done = 0;
    while (done < memory_.size()) {
        const qint64 piece = std::min<qint64>(append_piece, memory_.size() - done);
        const qint64 written = WritePiece(memory_.constData() + done, piece);
        if (written < 1)
            return false;
        done += written;
    }
    return true;
}

void TMyMemStream::Free()
{
    if (freed_)
        return;
    freed_ = true;
    TLegacyUnitState &state = LegacyState();
    state.close_ok = true;
    bool ok = true;
    if (f_mode == mode_memory) {
        ok = SaveBytesAtomically(f_name, memory_);
    } else if (f_mode == mode_append) {
        ok = Append();
        if (f.isOpen()) {
            // flush stands before ok so that it runs even when Append has failed.
            ok = f.flush() && ok;
            f.close();
        }
    } else {
        buff.clear();
        buff.shrink_to_fit();
        if (f.isOpen())
            f.close();
    }
    if (!ok) {
        ShowFailedToSave(f_name);
        state.close_ok = false;
    }
    state.stream_ok = state.stream_ok && state.close_ok;
}
