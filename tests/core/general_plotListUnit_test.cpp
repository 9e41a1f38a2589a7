/*
 * Exercises a list of plot points, each a 32-bit position with a text: reading by index, sorting,
 * counting the points in each division of the corpus for a dispersion figure, and the binary block
 * the list is stored as. The block tests pass lists through in-memory buffers with the two helpers
 * below and compare them with little-endian bytes written out in hex, so they pin the stored
 * layout as well as the round trip. The test of a sort interrupted by a yield replaces
 * process-wide hooks and has to put them back before it goes on.
 */
#include "core/general_plotListUnit.h"
#include "outside/maths_routines.h"
#include "outside/mykpsmall.h"
#include "outside/rtl_exceptions.h"
#include "testsupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <limits>

namespace {

TV2GeneralPlotDataRec Point(int32_t position, const QString &text = {})
{
    TV2GeneralPlotDataRec rec;
    rec.position = position;
    rec.text = text;
    return rec;
}

// The list can't be const here, because saving may change its version_number: a new list with
// points goes from 0 to 2.
QByteArray Saved(TGeneralPlotDataList &list)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(list.SaveToStream(buffer));
    return bytes;
}

// Reads from a copy, as QBuffer needs a byte array it may modify. When asked, left receives the
// number of bytes the read didn't consume, which shows where the block was taken to end.
bool ReadInto(TGeneralPlotDataList &list, const QByteArray &bytes, qint64 *left = nullptr)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const bool ok = list.ReadFromStream(buffer);
    if (left)
        *left = buffer.size() - buffer.pos();
    return ok;
}

std::vector<int32_t> Positions(const TGeneralPlotDataList &list)
{
    std::vector<int32_t> positions;
    for (int i = 0; i < list.Count(); ++i)
        positions.push_back(list.GetPlotData(i).position);
    return positions;
}

}  // namespace

TEST(PlotDataList, CreateKeepsAtLeastTwoDivisions)
{
    struct Case {
        int32_t asked;
        int32_t kept;
    } cases[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 2}, {7, 7}};
    for (const Case &c : cases) {
        TGeneralPlotDataList list(100, c.asked);
        EXPECT_EQ(list.plot_divisions, c.kept) << c.asked;
        EXPECT_EQ(list.range_of_words, 100);
        EXPECT_EQ(list.version_number, 0);
    }
}

TEST(PlotDataList, PointsAreReadByIndexWithZeroOutside)
{
    TGeneralPlotDataList list(10, 2);
    EXPECT_EQ(list.FirstPlot(), 0);
    EXPECT_EQ(list.LastPlot(), 0);
    list.Add(Point(7, "seven"));
    list.Add(Point(3, "three"));
    // LastPlot follows the order of adding, not the size of the position: 3 was added after 7.
    EXPECT_EQ(list.FirstPlot(), 7);
    EXPECT_EQ(list.LastPlot(), 3);
    EXPECT_EQ(list.GetPlotData(1).text, "three");
    // With two points, 2 is the first index past the end; the largest int would catch a bounds
    // check that adds one and overflows. GetPlotData answers with a zero record where Items
    // raises.
    for (int outside : {-1, 2, std::numeric_limits<int>::max()}) {
        const TV2GeneralPlotDataRec rec = list.GetPlotData(outside);
        EXPECT_EQ(rec.position, 0);
        EXPECT_TRUE(rec.text.isEmpty());
    }
    EXPECT_THROW(list.Items(2), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(PlotDataList, SortByPositionIsUnsignedAndStable)
{
    TGeneralPlotDataList list(100, 4);
    for (auto [position, text] : std::vector<std::pair<int32_t, const char *>>{
             {50, "a"}, {-1, "neg"}, {3, "b"}, {50, "c"}, {0, "d"}, {std::numeric_limits<int32_t>::min(), "min"}})
        list.Add(Point(position, text));
    list.SortByPosition();
    // Taken as unsigned, the minimum is 2147483648 and -1 is 4294967295, so both come after 50.
    EXPECT_EQ(Positions(list),
              (std::vector<int32_t>{0, 3, 50, 50, std::numeric_limits<int32_t>::min(), -1}));
    EXPECT_EQ(list.GetPlotData(2).text, "a");
    EXPECT_EQ(list.GetPlotData(3).text, "c");
}

namespace {
// Works once: the pump clears it after adding its point, so later yields leave the list alone.
TGeneralPlotDataList *listChangedDuringYield = nullptr;
qint64 fakeNow = 0;
// Moves on by 100 at each reading, so time seems to pass even in a sort of three points.
qint64 StridingClock() { return fakeNow += 100; }
void AddingPump()
{
    if (listChangedDuringYield) {
        listChangedDuringYield->Add(Point(1, "added"));
        listChangedDuringYield = nullptr;
    }
}
}  // namespace

TEST(PlotDataList, SortGivesUpWhenTheListChangesDuringAYield)
{
    TGeneralPlotDataList list(100, 4);
    for (int32_t position : {9, 8, 7})
        list.Add(Point(position));
    listChangedDuringYield = &list;
    AYieldProcessProc = &AddingPump;
    SetYieldClock(&StridingClock);
    list.SortByPosition();
    // These hooks outlive the test, so they are reset before the second sort, which has to run
    // undisturbed.
    AYieldProcessProc = nullptr;
    SetYieldClock(nullptr);
    ResetYieldThrottle();
    // The abandoned sort leaves the old order whole, with the added point at the end.
    EXPECT_EQ(Positions(list), (std::vector<int32_t>{9, 8, 7, 1}));
    list.SortByPosition();
    EXPECT_EQ(Positions(list), (std::vector<int32_t>{1, 7, 8, 9}));
}

TEST(PlotDataList, PositionsFallIntoEqualDivisions)
{
    TGeneralPlotDataList list(100, 4);
    for (int32_t position : {0, 24, 25, 99, 100, 150, -1})
        list.Add(Point(position));
    // The divisions end at 25, 50, 75 and 100. 0 and 24 fall in the first, 25 in the second and 99
    // in the fourth; 100, 150 and -1 are outside the range and count nowhere.
    EXPECT_EQ(list.DivisionCounts(), (std::vector<double>{2, 1, 0, 1}));
    EXPECT_FLOAT_EQ(list.ComputedDispersion(), float(DispersionValue(std::vector<double>{2, 1, 0, 1})));

    // Bounds 33.33.., 66.66.., 100: 33 is in the first division, 34 in the second.
    TGeneralPlotDataList thirds(100, 3);
    for (int32_t position : {33, 34, 66, 67})
        thirds.Add(Point(position));
    EXPECT_EQ(thirds.DivisionCounts(), (std::vector<double>{1, 2, 1}));

    // A corpus beyond single precision: the last word still counts.
    TGeneralPlotDataList large(16777217, 2);
    // 16777217 is 2^24 + 1, which a float rounds to 16777216; the last position would then equal
    // the upper bound and drop out.
    large.Add(Point(16777216));
    EXPECT_EQ(large.DivisionCounts(), (std::vector<double>{0, 1}));
}

TEST(PlotDataList, DispersionOfPinnedSpreads)
{
    TGeneralPlotDataList inOne(100, 4);
    // All four lie from 50 up to 75, the third division, so the spread is the least possible.
    for (int32_t position : {60, 61, 70, 74})
        inOne.Add(Point(position));
    EXPECT_FLOAT_EQ(inOne.ComputedDispersion(), 0.0f);

    TGeneralPlotDataList even(100, 4);
    // Two points fall in each division, for example 1 and 10 in the first, which gives the
    // greatest spread.
    for (int32_t position : {1, 26, 51, 76, 10, 30, 60, 99})
        even.Add(Point(position));
    EXPECT_FLOAT_EQ(even.ComputedDispersion(), 1.0f);

    TGeneralPlotDataList empty(100, 4);
    EXPECT_FLOAT_EQ(empty.ComputedDispersion(), 0.0f);
}

TEST(PlotDataList, NoDivisionsRaise)
{
    TGeneralPlotDataList list(100, 4);
    // The constructor raises a low number of divisions to 2, so zero is reached only by setting
    // the field.
    list.plot_divisions = 0;
    try {
        list.ComputedDispersion();
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "PlotDataList.ComputedDispersion: 0 divisions");
    }
}

TEST(PlotBlock, EmptyListIsOneZero)
{
    TGeneralPlotDataList list(100, 4);
    EXPECT_EQ(Saved(list), testsupport::hexBytes("00000000"));
    EXPECT_EQ(list.version_number, 0);
    TGeneralPlotDataList read(0, 2);
    // A value other than 0, so that the read is seen to reset it.
    read.version_number = 5;
    EXPECT_TRUE(ReadInto(read, testsupport::hexBytes("00000000")));
    EXPECT_EQ(read.Count(), 0);
    EXPECT_EQ(read.version_number, 0);
}

TEST(PlotBlock, TwoPointsWithTheirTexts)
{
    TGeneralPlotDataList list(100, 4);
    list.Add(Point(5, "ab"));
    list.Add(Point(-2, ""));
    // The count is stored negated, -2 for two points, followed by the version. Each point is then
    // its position, the length of its text in UTF-16 units and the units themselves: "ab" has
    // length 2 and takes four bytes.
    const QByteArray expected = testsupport::hexBytes(
        "feffffff 02000000"
        "05000000 02000000 61006200"
        "feffffff 00000000");
    EXPECT_EQ(Saved(list), expected);
    EXPECT_EQ(list.version_number, 2);

    TGeneralPlotDataList read(0, 2);
    qint64 left = -1;
    // The four extra bytes must stay unread, so that other data can follow the block.
    ASSERT_TRUE(ReadInto(read, expected + "tail", &left));
    EXPECT_EQ(left, 4);
    EXPECT_EQ(read.version_number, 2);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.GetPlotData(0).position, 5);
    EXPECT_EQ(read.GetPlotData(0).text, "ab");
    EXPECT_EQ(read.GetPlotData(1).position, -2);
    EXPECT_EQ(read.GetPlotData(1).text, "");
}

TEST(PlotBlock, HigherVersionIsKept)
{
    TGeneralPlotDataList list(100, 4);
    list.version_number = 7;
    list.Add(Point(1, "x"));
    // The version is the second four-byte field, after the count. Saving keeps 7 rather than
    // lowering it to 2.
    EXPECT_EQ(Saved(list).mid(4, 4), testsupport::hexBytes("07000000"));
    TGeneralPlotDataList read(0, 2);
    ASSERT_TRUE(ReadInto(read, Saved(list)));
    EXPECT_EQ(read.version_number, 7);
    EXPECT_EQ(read.GetPlotData(0).text, "x");
}

TEST(PlotBlock, OldestFormHasNoTexts)
{
    TGeneralPlotDataList read(0, 2);
    // A positive count marks the oldest form: no version follows, just the positions, here 10 and
    // -1.
    ASSERT_TRUE(ReadInto(read, testsupport::hexBytes("02000000 0a000000 ffffffff")));
    EXPECT_EQ(read.version_number, 0);
    EXPECT_EQ(Positions(read), (std::vector<int32_t>{10, -1}));
    EXPECT_TRUE(read.GetPlotData(0).text.isEmpty());
}

TEST(PlotBlock, VersionBelowTwoReadsPositionsOnly)
{
    TGeneralPlotDataList read(0, 2);
    // The negated count says that a version follows, but with version 1 no text length comes after
    // the position.
    ASSERT_TRUE(ReadInto(read, testsupport::hexBytes("ffffffff 01000000 09000000")));
    EXPECT_EQ(read.version_number, 1);
    EXPECT_EQ(Positions(read), std::vector<int32_t>{9});
}

TEST(PlotBlock, BadBlocksFailWithoutPhantomPoints)
{
    struct Case {
        const char *name;
        const char *hex;
        // Positions left in the list after the failed read. When the bytes left can't hold the
        // counted points, at 8 bytes each with texts or 4 in the oldest form, nothing is kept:
        // "position cut short" has 10 bytes for two points that need 16. "text cut short" has 18,
        // so its first point is read and stays, and the second fails for want of its text.
        std::vector<int32_t> kept;
    } cases[] = {
        {"nothing", "", {}},
        {"count cut short", "0000", {}},
        {"version missing", "ffffffff", {}},
        {"count beyond the bytes left", "e8030000 01000000", {}},
        {"most negative count", "00000080 02000000 01000000 00000000", {}},
        {"negative count beyond", "fdffffff 02000000 01000000 00000000 02000000 00000000", {}},
        {"position cut short", "feffffff 02000000 01000000 00000000 0200", {}},
        {"text cut short", "feffffff 02000000 01000000 00000000 02000000 02000000 6100", {1}},
        {"text count negative", "feffffff 02000000 01000000 ffffffff 02000000 00000000", {}},
        {"oldest form cut short", "03000000 01000000 02000000 0300", {}},
    };
    for (const Case &c : cases) {
        TGeneralPlotDataList read(0, 2);
        EXPECT_FALSE(ReadInto(read, testsupport::hexBytes(c.hex))) << c.name;
        EXPECT_EQ(Positions(read), c.kept) << c.name;
    }
}

TEST(PlotBlock, WriteFailureIsReported)
{
    TGeneralPlotDataList list(100, 4);
    list.Add(Point(1, "x"));
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    // A buffer opened only for reading refuses writes, which makes the save fail.
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(list.SaveToStream(readOnly));
}
