#include "programs/bytescope/byte_source.h"

#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

bool TByteSource::Open(const QString &fileName, QString *error)
{
    Close();
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // By the name's own bytes, so that a name that is not UTF-8 opens too.
    const QString shown = FileNameForDisplay(fileName);
    struct stat st {};
    if (fileName.isEmpty() || ::stat(NativeFileName(fileName).constData(), &st) != 0)
        return fail(QStringLiteral("missing"));
    if (S_ISDIR(st.st_mode))
        return fail(QStringLiteral("%1 is a folder, not a file").arg(shown));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("%1 is not a regular file").arg(shown));
    if (!OpenNamedFile(file_, fileName, QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("%1 cannot be read: %2").arg(shown, file_.errorString()));
    size_ = file_.size();
    seenSize_ = size_;
    return true;
}

void TByteSource::Close()
{
    if (file_.isOpen())
        file_.close();
    size_ = 0;
    Invalidate();
}

void TByteSource::Refresh() const
{
    if (!file_.isOpen())
        return;
    const int64_t now = file_.size();
    if (now != seenSize_) {
        seenSize_ = now;
        Invalidate();
    }
}

void TByteSource::Invalidate() const
{
    blocks_.clear();
    last_ = -1;
}

const TByteSource::TBlock &TByteSource::BlockAt(int64_t index) const
{
    if (last_ >= 0 && blocks_[size_t(last_)].index == index) {
        blocks_[size_t(last_)].used = ++clock_;
        return blocks_[size_t(last_)];
    }
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].index == index) {
            blocks_[i].used = ++clock_;
            last_ = int(i);
            return blocks_[i];
        }
    }
    size_t slot = blocks_.size();
    if (blocks_.size() < size_t(kBlockCount)) {
        blocks_.emplace_back();
    } else {
        slot = size_t(std::min_element(blocks_.begin(), blocks_.end(),
                                       [](const TBlock &a, const TBlock &b) { return a.used < b.used; })
                      - blocks_.begin());
    }
    TBlock &block = blocks_[slot];
    block.index = index;
    block.data.resize(kBlockSize);
    qint64 got = -1;
    if (file_.isOpen() && file_.seek(index * kBlockSize))
        got = file_.read(block.data.data(), kBlockSize);
    block.data.resize(got > 0 ? got : 0);
    block.used = ++clock_;
    last_ = int(slot);
    return block;
}

int64_t TByteSource::Read(int64_t offset, char *dest, int64_t length) const
{
    int64_t copied = 0;
    while (length > 0 && offset >= 0) {
        const TBlock &block = BlockAt(offset / kBlockSize);
        const int64_t within = offset % kBlockSize;
        const int64_t available = block.data.size() - within;
        if (available <= 0)
            break;
        const int64_t take = std::min(available, length);
        std::memcpy(dest + copied, block.data.constData() + within, size_t(take));
        copied += take;
        offset += take;
        length -= take;
        if (block.data.size() < kBlockSize)
            break;
    }
    return copied;
}

int TByteSource::Byte(int64_t offset) const
{
    if (offset < 0)
        return -1;
    const TBlock &block = BlockAt(offset / kBlockSize);
    const int64_t within = offset % kBlockSize;
    return within < block.data.size() ? uint8_t(block.data.at(within)) : -1;
}

int64_t TByteSource::Find(const QByteArray &pattern, int64_t from, int64_t end, int alignment) const
{
    constexpr int64_t kPiece = 1024 * 1024;
    const int64_t length = pattern.size();
    if (length == 0 || alignment < 1 || !file_.isOpen())
        return -1;
    end = std::min(end, size_);
    from = std::max<int64_t>(from, 0);
    if (from % alignment)
        from += alignment - from % alignment;
    QByteArray piece;
    // Each piece overlaps the next by length - 1 bytes, so a match across
    // the join is found in the later piece.
    while (from + length <= end) {
        const int64_t want = std::min(kPiece + length - 1, end - from);
        piece.resize(want);
        file_.seek(from);
        const int64_t got = file_.read(piece.data(), want);
        if (got < length)
            return -1;
        const QByteArrayView view(piece.constData(), got);
        qsizetype at = view.indexOf(QByteArrayView(pattern));
        while (at >= 0 && (from + at) % alignment != 0)
            at = view.indexOf(QByteArrayView(pattern), at + 1);
        if (at >= 0)
            return from + at;
        if (got < want)
            return -1;  // the file shrank
        from += want - (length - 1);
        if (from % alignment)
            from += alignment - from % alignment;
        MyYieldProcess();
        if (panic_mode.load() != 0)
            return -1;
    }
    return -1;
}
