/*
 * Checks Crc32Update against well-known CRC-32 values and shows that it neither sets the all-ones
 * start nor inverts the end, which the caller does, so one call's result can feed the next.
 */
#include "spreadsheet/Crc32.h"

#include <gtest/gtest.h>

TEST(Crc32, InvertedFromAllOnesIsTheStandardCrc)
{
    struct Case {
        QByteArray data;
        uint32_t crc;
    } cases[] = {
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {QByteArray("\x00", 1), 0xD202EF8Du},
    };
    for (const Case &c : cases)
        EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, c.data), c.crc) << c.data.constData();
}

TEST(Crc32, RunsInPiecesAndLeavesAnEmptyRunAlone)
{
    const QByteArray all = "123456789";
    const uint32_t whole = Crc32Update(0x0FFFFFFFu, all);
    // Feeding bytes 1 to 4 and then 5 to 9 must equal one pass.
    EXPECT_EQ(Crc32Update(Crc32Update(0x0FFFFFFFu, all.left(4)), all.mid(4)), whole);
    EXPECT_EQ(Crc32Update(0x0FFFFFFFu, 0, nullptr), 0x0FFFFFFFu);
    // The bytes are taken unsigned: a high byte indexes the table's top half.
    EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, QByteArray("\xFF", 1)), 0xFF000000u);
}
