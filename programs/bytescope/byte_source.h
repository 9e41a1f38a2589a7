#pragma once
// The bytes of one file, read in blocks through a small bounded cache. The
// file stays open for others to read and write; nothing is mapped, so a file
// that another program truncates only makes reads come back short.

#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

// One pattern of a search and the offsets it may start at (multiples of
// `alignment`).
struct TSearchPattern {
    QByteArray bytes;
    int alignment = 1;
};

class TByteSource {
public:
    static constexpr int64_t kBlockSize = 64 * 1024;
    static constexpr int kBlockCount = 32;
    // The pieces a search reads past the cache: large enough that a read
    // costs little beside the scan, small enough to stay in the processor's
    // cache while each pattern scans it, and to yield often.
    static constexpr int64_t kFindPieceSize = 1024 * 1024;

    // Opens a regular file for reading. False, with a reason in `error`, for
    // a missing file, a folder, a FIFO or device, or a file that cannot be
    // read.
    bool Open(const QString &fileName, QString *error = nullptr);
    void Close();
    bool IsOpen() const { return file_.isOpen(); }
    // The size when the file was opened.
    int64_t Size() const { return size_; }
    // Copies up to `length` bytes from `offset` into `dest`; the number
    // copied, fewer past the file's present end.
    int64_t Read(int64_t offset, char *dest, int64_t length) const;
    // The byte at `offset`, or -1 past the file's present end.
    int Byte(int64_t offset) const;
    // Forgets the cached blocks (the file may have changed).
    void Invalidate() const;
    // Forgets the cached blocks when the file's present size differs from
    // the size last seen, so a file another program truncated or extended
    // reads as it now is.
    void Refresh() const;
    // The first offset from `from` on, a multiple of `alignment`, where
    // `pattern` lies wholly below `end`; -1 when there is none. Reads the
    // file in pieces of kFindPieceSize past the cache, yielding between
    // them; gives up (-1) when the suite's stop flag is set.
    int64_t Find(const QByteArray &pattern, int64_t from, int64_t end, int alignment = 1) const;
    // The same for several patterns in one pass over the file: the nearest
    // offset where any of them lies (empty patterns are left out).
    int64_t FindNearest(const QList<TSearchPattern> &patterns, int64_t from, int64_t end) const;

private:
    struct TBlock {
        int64_t index = -1;
        QByteArray data;
        uint64_t used = 0;
    };
    const TBlock &BlockAt(int64_t index) const;

    mutable QFile file_;
    int64_t size_ = 0;
    mutable std::vector<TBlock> blocks_;
    mutable uint64_t clock_ = 0;
    mutable int last_ = -1;
    mutable int64_t seenSize_ = 0;
};
