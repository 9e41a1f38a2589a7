#include "core/text_buffer_reuse.h"

#include "spreadsheet/LargeBuffers.h"

#include <algorithm>
#include <utility>

namespace {

thread_local TTextBufferReuse *ActiveReuse = nullptr;

// Emptied in place: truncating keeps the allocation, clearing would free it.
void emptied(QByteArray &buffer) { buffer.truncate(0); }
void emptied(std::vector<uint16_t> &buffer) { buffer.clear(); }

template <class Buffer>
void take(Buffer &kept, Buffer &buffer)
{
    if (kept.capacity() == 0)
        return;
    std::swap(kept, buffer);
    emptied(buffer);
    emptied(kept);
}

template <class Buffer>
void giveBack(Buffer &kept, Buffer &buffer)
{
    if (buffer.capacity() > kept.capacity()) {
        std::swap(kept, buffer);
        emptied(kept);
    }
    buffer = Buffer();
}

// The least bytes for which a buffer takes a whole chunk's room at once:
// far above a window read again for a concordance line, well below the text
// whose faulted pages cost more than the work on them.
constexpr size_t LargeTextBytes = size_t(1) << 18;

template <class Buffer>
void makeRoomForChunk(Buffer &buffer, size_t needed, size_t chunkRoom)
{
    using Element = typename Buffer::value_type;
    if (size_t(buffer.capacity()) >= needed || needed * sizeof(Element) < LargeTextBytes)
        return;
    buffer.reserve(std::max(needed, chunkRoom));
    AdviseHugePages(buffer.data(), size_t(buffer.capacity()) * sizeof(Element));
}

}  // namespace

void MakeRoomForChunk(QByteArray &buffer, qsizetype needed, qsizetype chunkRoom)
{
    makeRoomForChunk(buffer, size_t(std::max<qsizetype>(needed, 0)), size_t(std::max<qsizetype>(chunkRoom, 0)));
}

void MakeRoomForChunk(std::vector<uint16_t> &kinds, size_t needed, size_t chunkRoom)
{
    makeRoomForChunk(kinds, needed, chunkRoom);
}

TTextBufferReuse::TTextBufferReuse() : active_(ActiveReuse, this) {}

void TTextBufferReuse::Take(TReusedBytes slot, QByteArray &buffer)
{
    if (ActiveReuse)
        take(ActiveReuse->bytes_[size_t(slot)], buffer);
}

void TTextBufferReuse::Take(std::vector<uint16_t> &kinds)
{
    if (ActiveReuse)
        take(ActiveReuse->kinds_, kinds);
}

void TTextBufferReuse::GiveBack(TReusedBytes slot, QByteArray &buffer)
{
    if (ActiveReuse)
        giveBack(ActiveReuse->bytes_[size_t(slot)], buffer);
    else
        buffer = QByteArray();
}

void TTextBufferReuse::GiveBack(std::vector<uint16_t> &kinds)
{
    if (ActiveReuse)
        giveBack(ActiveReuse->kinds_, kinds);
    else
        kinds = std::vector<uint16_t>();
}
