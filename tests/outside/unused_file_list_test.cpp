/*
 * Checks the byte layout that TUnusedFileList saves and how it reads that layout back. Saved and
 * Read wrap the list's stream calls in in-memory buffers, so a test can build, damage or cut the
 * bytes between the two. A refused read must leave the list's earlier contents in place.
 */
#include "outside/unused_file_list.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cstring>

namespace {

QByteArray Saved(const TUnusedFileList &list)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(list.SaveToStream(buffer));
    return bytes;
}

bool Read(TUnusedFileList &list, const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return list.ReadFromStream(buffer);
}

}  // namespace

TEST(UnusedFileList, StreamIsACountThenDateAndWordsPerText)
{
    TUnusedFileList list;
    list.Add(2.5, 7);
    list.Add(45000.0, -1);
    QByteArray want;
    auto put = [&want](const void *p, int n) { want.append(static_cast<const char *>(p), n); };
    const int32_t count = 2, seven = 7, minusOne = -1;
    const double first = 2.5, second = 45000.0;
    put(&count, 4);
    put(&first, 8);
    put(&seven, 4);
    put(&second, 8);
    put(&minusOne, 4);
    const QByteArray saved = Saved(list);
    // Both sides are 28 bytes: a 4-byte count, then 8 + 4 bytes per record with no padding. Hex
    // text makes a mismatch readable.
    EXPECT_EQ(saved.toHex(' '), want.toHex(' '));
    TUnusedFileList back;
    ASSERT_TRUE(Read(back, saved));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Items(0), (TUnusedFileRec{2.5, 7}));
    EXPECT_EQ(back.Items(1), (TUnusedFileRec{45000.0, -1}));
    // An index equal to Count() yields a default record instead of throwing.
    EXPECT_EQ(back.Items(2), TUnusedFileRec());
}

TEST(UnusedFileList, BadCountsKeepTheList)
{
    TUnusedFileList list;
    list.Add(1.0, 1);
    const QByteArray one = Saved(list);
    // The single record takes 12 bytes after the count, so even a count of 2 asks for 24 and must
    // fail.
    for (int32_t bad : {-1, INT32_MIN, 2, 0x7FFFFFFF}) {
        QByteArray broken = one;
        std::memcpy(broken.data(), &bad, 4);
        TUnusedFileList kept;
        kept.Add(9.0, 9);
        EXPECT_FALSE(Read(kept, broken)) << bad;
        ASSERT_EQ(kept.Count(), 1);
        EXPECT_EQ(kept.Items(0).words, 9);
    }
    TUnusedFileList cut;
    // Ten bytes hold the count and only 6 of the record's 12.
    EXPECT_FALSE(Read(cut, one.left(10)));
    EXPECT_FALSE(Read(cut, QByteArray()));
}
