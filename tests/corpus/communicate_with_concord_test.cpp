// The jump list: its stream form against hand-written bytes, the sort before
// saving, appending reads, distinct text numbers and broken streams.
#include "corpus/communicate_with_concord.h"

#include "outside/useful_classes.h"
#include "testsupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

using testsupport::hexBytes;

namespace {

// Serialises the list into an in-memory buffer. The list is taken by non-const reference because
// saving sorts it in place. A failed save marks the test as failed, but the bytes written so far
// are still returned.
QByteArray Saved(TConcordJumpToList &list)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(list.SaveToStream(buffer));
    return bytes;
}

// Returns the reader's result instead of asserting it, so tests of broken streams can expect
// false.
bool ReadInto(TConcordJumpToList &list, const QByteArray &bytes)
{
    // QBuffer needs a non-const array that outlives it, hence the local copy declared before the
    // buffer.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return list.ReadFromStream(buffer);
}

}  // namespace

TEST(ConcordJumpList, SavesSortedByBytePositionAgainstHandWrittenBytes)
{
    TConcordJumpToList list;
    // Read as a signed number this position would be negative and sort first; the expected bytes
    // put it last.
    list.Add(TConcordJumpTo{2, 0x80000000u});  // above int32: compared unsigned
    list.Add(TConcordJumpTo{0, 300});
    list.Add(TConcordJumpTo{1, 5});
    // Little-endian layout: a four-byte count, then a four-byte file number and a four-byte
    // position per place. Position 300 is 0x12C, so it is written 2c 01 00 00.
    EXPECT_EQ(Saved(list), hexBytes("03000000"
                                    "01000000 05000000"
                                    "00000000 2c010000"
                                    "02000000 00000080"));
    // The list in memory is left in the saved order.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0).data.byte_position, 5u);
    EXPECT_EQ(list.Items(1).data.byte_position, 300u);
    EXPECT_EQ(list.Items(2).data.byte_position, 0x80000000u);
}

TEST(ConcordJumpList, EmptyListWritesZeroAndReadsBackAsNothing)
{
    TConcordJumpToList list;
    EXPECT_EQ(Saved(list), hexBytes("00000000"));
    TConcordJumpToList read;
    EXPECT_TRUE(ReadInto(read, hexBytes("00000000")));
    EXPECT_EQ(read.Count(), 0);
}

TEST(ConcordJumpList, ReadingAppendsToTheHoldersThere)
{
    TConcordJumpToList list;
    list.Add(TConcordJumpTo{7, 70});
    // The count of 2 covers only the places in the stream, (3, 10) and (4, 20); with the holder
    // already there the list reaches 3.
    ASSERT_TRUE(ReadInto(list, hexBytes("02000000 03000000 0a000000 04000000 14000000")));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0).data.file_number, 7);
    EXPECT_EQ(list.Items(1).data.file_number, 3);
    EXPECT_EQ(list.Items(1).data.byte_position, 10u);
    EXPECT_EQ(list.Items(2).data.file_number, 4);
    EXPECT_EQ(list.Items(2).data.byte_position, 20u);
}

TEST(ConcordJumpList, RoundTripKeepsEveryField)
{
    TConcordJumpToList list;
    // The positions already ascend when compared unsigned, so the sort in saving leaves this order
    // and the index checks below hold.
    list.Add(TConcordJumpTo{-1, 0});
    list.Add(TConcordJumpTo{2147483647, 0xFFFFFFFFu});
    TConcordJumpToList read;
    ASSERT_TRUE(ReadInto(read, Saved(list)));
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.Items(0).data.file_number, -1);
    EXPECT_EQ(read.Items(0).data.byte_position, 0u);
    EXPECT_EQ(read.Items(1).data.file_number, 2147483647);
    EXPECT_EQ(read.Items(1).data.byte_position, 0xFFFFFFFFu);
}

TEST(ConcordJumpList, FilenumbersKeepsFirstOccurrences)
{
    TConcordJumpToList list;
    // The second 3 is dropped and the rest stay in order of first appearance, not sorted: 3, 1, 2.
    for (int32_t n : {3, 1, 3, 2})
        list.Add(TConcordJumpTo{n, 0});
    const auto numbers = list.Filenumbers();
    EXPECT_EQ(numbers->Values(), (QList<int32_t>{3, 1, 2}));
}

TEST(ConcordJumpList, BrokenStreamsFailAndKeepWhatWasRead)
{
    struct Case {
        const char *name;
        const char *hex;
        int holdersAfter;  // one holder was there before
    };
    // A count of -1 is refused before any place is read. The count 2147483647 is not refused up
    // front: the one whole place is added, then the read fails, giving 1 + 1 = 2 holders. A place
    // cut short adds no holder of its own.
    const Case cases[] = {
        {"no count", "", 1},
        {"short count", "0100", 1},
        {"negative count", "ffffffff 01000000 02000000", 1},
        {"count beyond the stream", "ffffff7f 01000000 02000000", 2},
        {"place cut short", "02000000 01000000 02000000 0300", 2},
    };
    for (const Case &c : cases) {
        TConcordJumpToList list;
        list.Add(TConcordJumpTo{9, 9});
        EXPECT_FALSE(ReadInto(list, hexBytes(c.hex))) << c.name;
        EXPECT_EQ(list.Count(), c.holdersAfter) << c.name;
        EXPECT_EQ(list.Items(0).data.file_number, 9) << c.name;
    }
}

TEST(ConcordJumpList, HolderReadsExactlyEightBytes)
{
    auto holder = TConcordJumpToHolder::CreateBlank();
    EXPECT_EQ(holder->data.file_number, 0);
    EXPECT_EQ(holder->data.byte_position, 0u);
    // Six bytes hold a whole file number, 1, but only half of the position. The file number must
    // still be 0 afterwards, so a failed read may not store even the field that arrived complete.
    QByteArray shortBytes = hexBytes("01000000 0200");
    QBuffer buffer(&shortBytes);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(holder->ReadFromStream(buffer));
    EXPECT_EQ(holder->data.file_number, 0);
}
