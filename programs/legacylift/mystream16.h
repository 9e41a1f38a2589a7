#pragma once
// The stream through which the loaders of version 1 to 3 data files read
// them: a file read through a fixed window of memory that is refilled as
// reading advances; or bytes collected in memory and, when the stream is
// freed, saved as a whole file or appended to a file's end.
//
// Failures are reported once through the old units' messages and recorded
// in LegacyState().stream_ok, which a loader reads after Free().

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

// The header of every section of records in the old files: four 16-bit
// signed values.
struct header_record {
    int16_t collno = 0;
    int16_t count = 0;
    int16_t limit = 0;
    int16_t delta = 0;
};

// Modes of Create: memory only, append; any other value reads the file
// through the window (the loaders pass mode_read).
enum TMyMemStreamMode : uint16_t {
    mode_append = 2,
    mode_read = 32,
    mode_memory = 0xFF00,
};

// The window is this large, of which a refill fills at most window_data.
constexpr int window_size = 65527;
constexpr int window_data = 65524;
// Appending writes in pieces of at most this many bytes.
constexpr int append_piece = 65535;

class TMyMemStream {
public:
    // Sets stream_ok true and close_ok false. Memory mode starts empty;
    // append mode opens (creating) the file; any other mode opens the file
    // for reading at StartPosition (0 when that is at or past the end, or
    // negative) and reads the first window. A file that cannot be opened
    // shows "Failed to read" and clears stream_ok; reads then give zeros.
    TMyMemStream(const QString &FileName, int32_t StartPosition, uint16_t Mode);
    virtual ~TMyMemStream();
    TMyMemStream(const TMyMemStream &) = delete;
    TMyMemStream &operator=(const TMyMemStream &) = delete;

    // Copies Count bytes from the window into Buffer, refilling the window
    // first when they reach past window byte window_data; past the end of
    // the file come zeros. A count below 1 is a program error (halts). A
    // count above window_data cannot be served from the window: the stream
    // is marked failed, Buffer is zeroed and 0 returned.
    virtual int32_t Read(void *Buffer, int32_t Count);
    // Writes to the memory block at its position.
    virtual int32_t Write(const void *Buffer, int32_t Count);

    // Refills the window so that it starts BackOff bytes before disk_pos.
    void ReadABufferFul(int32_t BackOff);
    void SetUpAppending();
    // Writes the whole memory block to the end of the file; false when a
    // piece could not be written.
    bool Append();

    // A 16-bit length n, then n bytes: null for n = 0, else the n bytes
    // (QByteArray keeps a zero behind them). A length above window_data marks
    // the stream failed and gives null, reading nothing more.
    QByteArray StrRead();
    // The 16-bit length of the zero-terminated Text (0 for null), then its
    // bytes without the terminator.
    void StrWrite(const QByteArray &Text);
    // Reads one byte: 0 gives null, else the address of the window at the
    // current read position (nothing is copied or skipped).
    const char *GetA255Pchar();

    // Finishes the stream by its mode: memory mode saves the block to f_name
    // (atomically), append mode appends it, reading mode closes the file. A
    // failure shows "Failed to save" and clears close_ok; afterwards stream_ok
    // becomes stream_ok and close_ok. Called once; the destructor calls it
    // when the owner did not.
    virtual void Free();

    // The memory block and its position (memory and append modes).
    const QByteArray &Memory() const { return memory_; }
    qint64 Position() const { return position_; }
    void SetPosition(qint64 position) { position_ = position < 0 ? 0 : position; }

    bool is_composite_file = false;
    bool has_lemmas = false;
    std::vector<char> buff;  // the read window (window_size bytes while reading)
    QString f_name;
    QFile f;
    int32_t numread = 0;
    uint16_t buf_pos = 0;
    uint16_t f_mode = 0;
    int32_t start_pos = 0;
    int32_t disk_pos = 0;
    int32_t f_size = 0;
    int32_t blank_n = 0;
    int16_t vmtno = 0;
    header_record head;

protected:
    // Writes one piece of the memory block to the file and returns the bytes
    // written (below 1 on failure).
    virtual qint64 WritePiece(const char *data, qint64 length);

private:
    void openForReading(int32_t StartPosition);
    void markFailed();

    QByteArray memory_;
    qint64 position_ = 0;
    bool freed_ = false;
};
