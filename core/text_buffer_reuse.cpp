#include "core/text_buffer_reuse.h"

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

}  // namespace

TTextBufferReuse::TTextBufferReuse() : outer_(ActiveReuse) { ActiveReuse = this; }

TTextBufferReuse::~TTextBufferReuse() { ActiveReuse = outer_; }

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
