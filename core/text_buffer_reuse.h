#pragma once
// The large buffers of reading one text, kept from one text of a run to the
// next: the bytes of a chunk, its text as UTF-16 or 8-bit and its character
// kinds. Each text has a reader and a processor
// of its own, and a chunk is up to 2 MiB, whose UTF-16 text and kinds take
// twice that each; memory that size is handed back to the system when freed,
// and faulting fresh pages in again for every text costs more than all the
// work done on them.
//
// While a TTextBufferReuse lives on a thread (a run over many texts holds
// one), readers and processors take their buffers from it as they start and
// give them back as they end, empty but keeping their room; with none, each
// allocates its own as before. A buffer already taken (a second reader at
// work while the first one is) is made afresh, and of two given back the
// larger one is kept. Only the room is shared, never the contents: a taken
// buffer is always empty.

#include <QByteArray>
#include <QScopedValueRollback>

#include <array>
#include <cstdint>
#include <vector>

enum class TReusedBytes : uint8_t {
    ChunkBytes,     // the reader's bytes of a chunk as read
    // The text of a chunk (UTF-16 units or bytes) as the reader prepares it;
    // it is handed on to the processor, which gives it back. One room serves
    // both: a second one would stand empty beside it while a text is read.
    PreparedText,
    Count
};

// A buffer that is to hold `needed` elements and has less room: when the
// need is that of a large text, it takes at once the room of the largest
// chunk (chunkRoom elements), advised for huge pages, so that growing for
// the next larger text neither moves it nor faults its pages in afresh;
// pages never written cost nothing. A smaller need is left to the buffer's
// own growth.
void MakeRoomForChunk(QByteArray &buffer, qsizetype needed, qsizetype chunkRoom);
void MakeRoomForChunk(std::vector<uint16_t> &kinds, size_t needed, size_t chunkRoom);

class TTextBufferReuse {
public:
    // Active on this thread until destroyed; an inner one takes over from an
    // outer one until it ends.
    TTextBufferReuse();
    TTextBufferReuse(const TTextBufferReuse &) = delete;
    TTextBufferReuse &operator=(const TTextBufferReuse &) = delete;

    // The kept buffer, emptied, becomes `buffer` (whose own room is kept in
    // its place); `buffer` stays as it is when none is active or none kept.
    static void Take(TReusedBytes slot, QByteArray &buffer);
    static void Take(std::vector<uint16_t> &kinds);
    // Keeps the buffer's room for the next text when it is the larger one;
    // `buffer` is left empty either way.
    static void GiveBack(TReusedBytes slot, QByteArray &buffer);
    static void GiveBack(std::vector<uint16_t> &kinds);

private:
    std::array<QByteArray, size_t(TReusedBytes::Count)> bytes_;
    std::vector<uint16_t> kinds_;
    // Makes this the active one, and the outer one again at its end: last,
    // so that it ends before the buffers go.
    QScopedValueRollback<TTextBufferReuse *> active_;
};
