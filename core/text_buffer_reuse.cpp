#include "core/text_buffer_reuse.h"

#include <utility>

namespace {

thread_local TTextBufferReuse *ActiveReuse = nullptr;

// The room of the last run's buffers on this thread, kept for the next run:
// a run starts with buffers whose pages are already faulted in. A chunk is
// at most 2 MiB, so each buffer is at most a chunk's UTF-16 text and its
// terminators, and the room kept is bounded by a few of those.
struct TKeptBetweenRuns {
    std::array<QByteArray, size_t(TReusedBytes::Count)> bytes;
    std::vector<uint16_t> kinds;
};
thread_local TKeptBetweenRuns BetweenRuns;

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

}  // namespace

TTextBufferReuse::TTextBufferReuse() : outer_(ActiveReuse)
{
    ActiveReuse = this;
    if (outer_)
        return;
    std::swap(bytes_, BetweenRuns.bytes);
    std::swap(kinds_, BetweenRuns.kinds);
}

TTextBufferReuse::~TTextBufferReuse()
{
    ActiveReuse = outer_;
    if (outer_)
        return;
    std::swap(bytes_, BetweenRuns.bytes);
    std::swap(kinds_, BetweenRuns.kinds);
}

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
