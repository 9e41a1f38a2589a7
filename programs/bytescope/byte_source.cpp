#include "programs/bytescope/byte_source.h"

#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>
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

namespace {

// How often a byte is met in files of every kind, roughly: blanks, NULs and
// lower-case letters most, then digits and line ends, the bytes of UTF-8
// sequences, capitals, punctuation, and the other control bytes least. Only
// the order matters: the rarest byte of a pattern is the one looked for.
int ByteCommonness(uint8_t b)
{
    static const char kLetters[] = "etaoinsrhldcumfpgwybvkxjqz";
    if (b == ' ' || b == 0)
        return 1000;
    if (b == 0xFF)
        return 700;
    if (b >= 'a' && b <= 'z')
        return 900 - int(std::strchr(kLetters, b) - kLetters) * 10;
    if (b >= '0' && b <= '9')
        return 500;
    if (b == '\n' || b == '\r' || b == '\t' || b == '.' || b == ',')
        return 550;
    if (b >= 0xC2 && b <= 0xF4)
        return 450;  // lead bytes: one per character of a script
    if (b >= 0x80 && b <= 0xBF)
        return 300;
    if (b >= 'A' && b <= 'Z')
        return 250 - int(std::strchr(kLetters, b - 'A' + 'a') - kLetters);
    if (b > 32 && b < 127)
        return 150;
    return 50;
}

// Finds one pattern in a buffer: memchr for its rarest byte, then a compare
// of the whole pattern around each hit.
class TPatternMatcher {
public:
    explicit TPatternMatcher(const TSearchPattern &pattern)
        : bytes_(pattern.bytes), alignment_(std::max(1, pattern.alignment))
    {
        for (qsizetype i = 1; i < bytes_.size(); ++i)
            if (ByteCommonness(uint8_t(bytes_[i])) < ByteCommonness(uint8_t(bytes_[rare_])))
                rare_ = i;
    }
    qsizetype Size() const { return bytes_.size(); }
    // The first start from `from` on, and below `before`, of a whole match
    // inside data[0, size) at an offset (base + start) that is aligned; -1
    // when there is none.
    qsizetype FirstIn(const char *data, qsizetype size, qsizetype from, qsizetype before, int64_t base) const
    {
        const qsizetype lastStart = std::min(before - 1, size - bytes_.size());
        if (bytes_.isEmpty() || lastStart < from)
            return -1;
        const char rare = bytes_[rare_];
        const char *scan = data + from + rare_;
        const char *scanEnd = data + lastStart + rare_ + 1;
        while (scan < scanEnd) {
            const auto *hit = static_cast<const char *>(std::memchr(scan, rare, size_t(scanEnd - scan)));
            if (!hit)
                return -1;
            const qsizetype start = (hit - data) - rare_;
            if ((base + start) % alignment_ == 0 && std::memcmp(data + start, bytes_.constData(), size_t(bytes_.size())) == 0)
                return start;
            scan = hit + 1;
        }
        return -1;
    }

private:
    QByteArray bytes_;
    int alignment_;
    qsizetype rare_ = 0;
};

}  // namespace

int64_t TByteSource::Find(const QByteArray &pattern, int64_t from, int64_t end, int alignment) const
{
    return FindNearest({TSearchPattern{pattern, alignment}}, from, end);
}

int64_t TByteSource::FindNearest(const QList<TSearchPattern> &patterns, int64_t from, int64_t end) const
{
    std::vector<TPatternMatcher> matchers;
    qsizetype longest = 0;
    qsizetype shortest = std::numeric_limits<qsizetype>::max();
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        const TSearchPattern &pattern = patterns[i];
        const auto same = [&](const TSearchPattern &p) {
            return p.bytes == pattern.bytes && p.alignment == pattern.alignment;
        };
        if (pattern.bytes.isEmpty() || pattern.alignment < 1 || std::any_of(patterns.begin(), patterns.begin() + i, same))
            continue;
        matchers.emplace_back(pattern);
        longest = std::max(longest, pattern.bytes.size());
        shortest = std::min(shortest, pattern.bytes.size());
    }
    if (matchers.empty() || !file_.isOpen())
        return -1;
    end = std::min(end, size_);
    from = std::max<int64_t>(from, 0);
    QByteArray piece;
    // Each piece overlaps the next by longest - 1 bytes, so a match across
    // the join is found whole in the later piece.
    while (from + shortest <= end) {
        const int64_t want = std::min<int64_t>(kFindPieceSize + longest - 1, end - from);
        piece.resize(want);
        file_.seek(from);
        const int64_t got = file_.read(piece.data(), want);
        if (got < shortest)
            return -1;
        qsizetype nearest = -1;
        for (const TPatternMatcher &matcher : matchers) {
            const qsizetype at = matcher.FirstIn(piece.constData(), got, 0, nearest >= 0 ? nearest : got, from);
            if (at >= 0)
                nearest = at;
        }
        if (nearest >= 0)
            return from + nearest;
        if (got < want)
            return -1;  // the file shrank
        if (from + want >= end)
            return -1;
        from += want - (longest - 1);
        MyYieldProcess();
        // The search is the window's: the process's Stop ends it.
        if (ProcessRunContext().panic_mode.load() != StopLevelGoOn)
            return -1;
    }
    return -1;
}
