// Column headings: the heading block byte for byte, older blocks, bad blocks,
// customised layouts and the standard sets of the list kinds.
#include "core/headingsU.h"
#include "outside/colour_routines.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/notifier.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using testsupport::hexBytes;

namespace {

// Lays the value out low byte first whatever the machine: 0x00112233 becomes 33 22 11 00. The cast
// to uint32_t keeps the shifts well defined for negative values, which blockHeader passes in for
// the version.
QByteArray i32(int32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    return b;
}

// Keeps the low two of the four bytes. Sign extension does not touch them, so negative values come
// out right too: 120 gives 78 00 and -1 gives ff ff.
QByteArray i16(int16_t v)
{
    return i32(v).left(2);
}

// Copies the bit pattern rather than converting the number, so 2.5f becomes 0x40200000 and is
// written as 00 00 20 40.
QByteArray f32(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return i32(int32_t(bits));
}

// The leading count is in UTF-16 units, not bytes: "hi" gives 02 00 00 00 68 00 69 00, a count of
// 2 followed by four bytes. A string therefore takes 4 + 2 * size bytes, the step the block tests
// use to walk from one string to the next.
QByteArray storedString(const QString &s)
{
    QByteArray b = i32(int32_t(s.size()));
    for (QChar c : s)
        b += i16(int16_t(c.unicode()));
    return b;
}

// The string form of version 0 blocks: one length byte, then one byte per character. The length
// has to fit in that byte, so keep test strings to 255 characters at most.
QByteArray shortString(const QByteArray &s)
{
    return QByteArray(1, char(s.size())) + s;
}

// Overwrites as many bytes as it is given, so the record keeps its length as long as offset plus
// size stays inside it. A plain literal passed here ends at its first zero byte; that is enough
// because the records start out zero-filled and only the other bytes need writing.
void put(QByteArray &record, int offset, const QByteArray &bytes)
{
    record.replace(offset, bytes.size(), bytes);
}

// Thirteen bytes: count, kind, negated version, count again. The negative third field is what
// marks a versioned block; in version 0 blocks that place holds a positive count and no fourth
// field follows.
QByteArray blockHeader(int32_t count, uint8_t kind, int32_t version)
{
    return i32(count) + QByteArray(1, char(kind)) + i32(-version) + i32(count);
}

// One current-form heading: 196 record bytes written out by hand.
QByteArray handHeading(const QString &hint, const QString &caption, int16_t originalColumn)
{
    QByteArray r(196, '\0');
    put(r, 0, "\x01");                  // right... alignment 1
    put(r, 2, "\x01");                  // editable
    put(r, 4, f32(2.5f));               // measured against
    put(r, 8, "\x03");                  // decimal places
    put(r, 12, i32(0x00112233));        // text colour
    put(r, 16, i32(0x00445566));        // background
    put(r, 20, "\x01");                 // collocate-position byte
    put(r, 22, "\x01\x01");             // numeric, visible
    put(r, 24, i16(originalColumn));
    put(r, 26, i16(120));               // width
    // The same value that the standard word list test finds at byte 35 of its saved records.
    put(r, 35, "\x05");
    put(r, 36, i32(2150));
    // A heading number in a current record does not replace the texts: the stored hint and caption
    // still win when this is read back. In a version 0 record the number supplies them instead.
    put(r, 40, i32(3));
    // First of the 17 totals. As four-byte floats they take 68 bytes, so they run from 44 up to
    // 112, where the next field written here begins.
    put(r, 44, f32(10.0f));             // column total
    put(r, 112, "\x02\x01\x01");        // date basis, rounded, sort mark
    put(r, 116, "\x2d");                // collocate position 45
    put(r, 120, "\x01");                // set column
    // The hint comes before the caption. With one-letter texts a heading is 196 + 6 + 6 = 208
    // bytes and its hint ends at 202; the bad blocks below cut at offsets worked out from this.
    return r + storedString(hint) + storedString(caption);
}

// QBuffer needs a modifiable array that outlives it, hence the local copy of the constant
// argument. The result is the reader's own verdict, so callers can expect either success or
// failure.
bool readBlock(TGridHeaderList &list, const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return list.ReadFromStream(buffer);
}

// Uses EXPECT rather than ASSERT because a fatal assertion returns without a value and does not
// compile in a function that returns one. After a failed save the bytes written so far still go
// back to the caller.
QByteArray savedBlock(TGridHeaderList &list)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(list.SaveToStream(buffer));
    return data;
}

// Removes every customised layout before and after each test.
class Customised : public ::testing::Test {
protected:
    void SetUp() override { removeAll(); }
    void TearDown() override { removeAll(); }
    // LoadStandardSet prefers a customised layout to the built-in headings, so a file left behind
    // would change what later tests see as the standard set. Clearing in SetUp as well covers a
    // run that stopped before its TearDown.
    static void removeAll()
    {
        for (int kind = 0; kind <= MaxListType; ++kind) {
            const QString name = TGridHeaderList::CustomisedFilename(list_type(kind));
            // One test puts a folder where the layout file belongs, and QFile::remove does not
            // delete folders.
            if (QFileInfo(name).isDir())
                QDir(name).removeRecursively();
            else
                QFile::remove(name);
        }
    }
};

}  // namespace

// --- the heading block ------------------------------------------------------

TEST(HeadingBlock, StandardWordListSavesCountKindVersionCountThenHeadings)
{
    TGridHeaderList list(0);
    list.LoadStandardSet(0);
    ASSERT_EQ(list.Count(), 8);
    const QByteArray bytes = savedBlock(list);
    // Read low byte first: count 8, kind 0, version field -5, count 8.
    EXPECT_EQ(bytes.left(13), hexBytes("08000000 00 fbffffff 08000000"));
    // Walks the block by the sizes it should have: 196 record bytes, then the hint, then the
    // caption, for each heading in turn. One wrong length shifts every later comparison.
    qsizetype at = 13;
    for (int i = 0; i < 8; ++i) {
        const grid_head_type32 h = list.GetHeadingRec(i);
        const QByteArray record = bytes.mid(at, 196);
        EXPECT_EQ(uint8_t(record[35]), 5) << "heading " << i;
        EXPECT_EQ(record, h.ToBytes().left(196)) << "heading " << i;
        at += 196;
        EXPECT_EQ(bytes.mid(at, 4 + 2 * h.Hint.size()), storedString(h.Hint));
        at += 4 + 2 * h.Hint.size();
        EXPECT_EQ(bytes.mid(at, 4 + 2 * h.Caption.size()), storedString(h.Caption));
        at += 4 + 2 * h.Caption.size();
    }
    // Ending exactly at the size shows that nothing follows the last caption.
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(list.fMVVersion, 5);
}

TEST(HeadingBlock, HandWrittenBytesReadBackAsTheirRecords)
{
    // Kind 17 has two standard headings. With two in the block the list is not short, so the
    // reader keeps these records instead of putting the standard set in their place.
    const QByteArray block = blockHeader(2, 17, 5) + handHeading(QStringLiteral("hi"), QStringLiteral("%"), 7) +
                             handHeading(QStringLiteral("second"), QStringLiteral("File"), 1);
    TGridHeaderList list(0);
    ASSERT_TRUE(readBlock(list, block));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ListType(), 17);
    const grid_head_type32 h = list.GetHeadingRec(0);
    EXPECT_EQ(h.Alignment, 1);
    EXPECT_EQ(h.Editable, 1);
    EXPECT_EQ(h.VisibilityThreshold, 2.5f);
    EXPECT_EQ(h.DecimalPlaces, 3);
    EXPECT_EQ(h.TextColour, 0x00112233);
    EXPECT_EQ(h.BackgroundColour, 0x00445566);
    EXPECT_EQ(h.CaseSettable, 1);
    EXPECT_EQ(h.IsNumeric, 1);
    EXPECT_EQ(h.Visible, 1);
    EXPECT_EQ(h.OriginalColumn, 7);
    EXPECT_EQ(h.ScreenWidth, 120);
    EXPECT_EQ(h.HelpContext, 2150);
    EXPECT_EQ(h.HeadingStringNumber, 3);
    EXPECT_EQ(h.ColumnTotals[0], 10.0f);
    EXPECT_EQ(h.TimelineBase, 2);
    EXPECT_EQ(h.DatesRounded, 1);
    EXPECT_EQ(h.SortMark, 1);
    EXPECT_EQ(h.CollocatePosition, 45);
    EXPECT_EQ(h.IsSetColumn, 1);
    EXPECT_EQ(h.Hint, QStringLiteral("hi"));
    EXPECT_EQ(h.Caption, QStringLiteral("%"));
    // The stored byte for this mark is zero; reading sets it because the column is numeric and its
    // caption is "%". The second heading is numeric as well, but its caption is "File", so it
    // stays unmarked.
    EXPECT_EQ(h.ShowAsPercentages, 1) << "a numeric \"%\" column shows percentages";
    EXPECT_EQ(list.GetHeadingRec(1).Caption, QStringLiteral("File"));
    EXPECT_EQ(list.GetHeadingRec(1).ShowAsPercentages, 0);

    // Written again, the block is the same bytes but for the percentage
    // mark that reading gave the "%" column (record byte 34).
    QByteArray expected = block;
    // The block header takes 13 bytes, so byte 34 of the first record is byte 47 of the block.
    expected[13 + 34] = 1;
    EXPECT_EQ(savedBlock(list), expected);
}

// Version 0 blocks have 44-byte records and repeat the count as a positive third field, with the
// records directly after it. Heading number zero at byte 40 means that two short strings follow
// the record, hint first. Any other number used here means that no strings are stored, so the next
// record would start at once.
TEST(HeadingBlock, PositiveThirdFieldIsAVersionZeroCount)
{
    QByteArray old1(44, '\0');
    put(old1, 0, "\x02");
    put(old1, 22, "\x01\x01");
    QByteArray old2(44, '\0');
    put(old2, 40, i32(2));  // a heading number: texts come from it
    const QByteArray block = i32(2) + QByteArray(1, char(22)) + i32(2) + old1 + shortString("hello") +
                             shortString("caf\xe9") + old2;
    TGridHeaderList list(0);
    ASSERT_TRUE(readBlock(list, block));
    EXPECT_EQ(list.fMVVersion, 0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetHeadingRec(0).Hint, QStringLiteral("hello"));
    // The single stored byte e9 becomes the character U+00E9.
    EXPECT_EQ(list.GetHeadingRec(0).Caption, QStringLiteral("caf\u00e9"));
    EXPECT_EQ(list.GetHeadingRec(0).Alignment, 2);
    EXPECT_EQ(list.GetHeadingRec(1).Caption, WideHStringFromN(2));
    EXPECT_EQ(list.GetHeadingRec(1).Hint, WideHStringFromN(2));
}

TEST(HeadingBlock, OlderNumberedColumnsTakeTheirCaptionsFromTheList)
{
    // The horizons are shared state and decide which position the first position column stands
    // for, so they must be set before the block is read. With 5 on the left, positions start at 50
    // - 5 = 45.
    SetCollocateHorizons(std::array<int16_t, 2>{5, 5});
    auto numbered = [](int32_t n) {
        QByteArray r(44, '\0');
        put(r, 40, i32(n));
        return r;
    };
    QByteArray perText = i32(7) + QByteArray(1, char(22)) + i32(7);
    for (int i = 0; i < 6; ++i)
        perText += numbered(2);
    // This number marks a column whose caption is worked out from its place in the list. At index
    // 6 the caption becomes "5", and the hint is the click-to-sort text rather than a copy of the
    // caption.
    perText += numbered(OldPerTextHeadingNumber);
    TGridHeaderList texts(0);
    ASSERT_TRUE(readBlock(texts, perText));
    EXPECT_EQ(texts.GetHeadingRec(6).Caption, QStringLiteral("5"));
    EXPECT_EQ(texts.GetHeadingRec(6).Hint, QString(_MVClickToSort));

    QByteArray positions = i32(15) + QByteArray(1, char(22)) + i32(15);
    for (int i = 0; i < 8; ++i)
        positions += numbered(2);
    // Seven position columns follow eight ordinary ones, so index 8 + i takes position 45 + i:
    // index 8 is L5, index 13 is Centre at 50, and index 14 is R1 at 51.
    for (int i = 0; i < 7; ++i)
        positions += numbered(OldCollocatePositionHeadingNumber);
    TGridHeaderList colloc(0);
    ASSERT_TRUE(readBlock(colloc, positions));
    const char *captions[] = {"L5", "L4", "L3", "L2", "L1", "Centre", "R1"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(colloc.GetHeadingRec(8 + i).Caption, QString::fromLatin1(captions[i]));
        EXPECT_EQ(colloc.GetHeadingRec(8 + i).CollocatePosition, 45 + i);
    }
}

// The numeric mark is set on index 4 of a full six-heading list and saved with it, so clearing it
// has to happen while reading. All six headings are kept, which rules out the standard set as the
// reason for the zero.
TEST(HeadingBlock, ClustersNeverKeepANumericFifthColumn)
{
    TGridHeaderList source(13);
    source.LoadStandardSet(13);
    grid_head_type32 h = source.GetHeadingRec(4);
    h.IsNumeric = 1;
    source.SetHeadingRec(4, h);
    const QByteArray block = savedBlock(source);
    TGridHeaderList list(0);
    ASSERT_TRUE(readBlock(list, block));
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(list.GetHeadingRec(4).IsNumeric, 0);
}

// One heading against the eleven standard ones of kind 1. This counts as a successful read, unlike
// the damaged blocks, and custom_list_read stays false because the replacement came from the
// built-in set and not from a layout file.
TEST(HeadingBlock, FewerHeadingsThanTheStandardGiveTheStandardSet)
{
    TGridHeaderList source(1);
    source.AddOne(StandardGridHeadingsForListType(1)[0]);
    TGridHeaderList list(0);
    ASSERT_TRUE(readBlock(list, savedBlock(source)));
    EXPECT_EQ(list.Count(), 11);
    EXPECT_FALSE(list.custom_list_read);
}

struct BadBlock {
    const char *name;
    QByteArray bytes;
    // A failed read leaves a usable list, not an empty one. Blocks of kinds 17 and 22 end with the
    // 2 standard headings of their kind. Kind 0 gives 8, and so do the empty block and the unknown
    // kind 50, read into a list built as kind 0.
    int standardHeadings;  // what the list holds afterwards
};

class BadHeadingBlocks : public ::testing::TestWithParam<BadBlock> {};

TEST_P(BadHeadingBlocks, FailWithoutReadingPastTheEnd)
{
    const BadBlock &bad = GetParam();
    TGridHeaderList list(0);
    EXPECT_FALSE(readBlock(list, bad.bytes)) << bad.name;
    EXPECT_EQ(list.Count(), bad.standardHeadings) << bad.name;
}

// Several cases put a whole heading before the damaged one, so the failure comes after some data
// has been accepted. Cutting at 198 stops halfway through the hint's count; cutting at 202 ends
// just behind the hint, so the next four bytes act as a caption count of 2^30 units, or 2 GiB of
// text. The INT_MIN version is put together by hand because blockHeader would have to negate it,
// and its negative does not fit in int32_t.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BadHeadingBlocks,
    ::testing::Values(
        BadBlock{"empty", QByteArray(), 8},
        BadBlock{"negative count", blockHeader(-1, 0, 5), 8},
        BadBlock{"count beyond the stream", blockHeader(0x7FFFFFFF, 0, 5) + handHeading("a", "b", 0), 8},
        BadBlock{"record cut short", blockHeader(1, 17, 5) + handHeading("a", "b", 0).left(195), 2},
        BadBlock{"hint cut short", blockHeader(2, 17, 5) + handHeading("a", "b", 0) + handHeading("a", "b", 0).left(198), 2},
        BadBlock{"caption count too large", blockHeader(2, 17, 5) + handHeading("a", "b", 0) +
                                                handHeading("a", "b", 0).left(202) + i32(0x40000000), 2},
        BadBlock{"unknown list kind", blockHeader(1, 50, 5) + handHeading("a", "b", 0), 8},
        BadBlock{"unknown version", blockHeader(1, 17, 6) + handHeading("a", "b", 0), 2},
        BadBlock{"smallest int32 version", i32(1) + QByteArray(1, char(17)) + i32(INT_MIN) + i32(1), 2},
        BadBlock{"old count beyond the stream", i32(3) + QByteArray(1, char(22)) + i32(1000000), 2}),
    [](const ::testing::TestParamInfo<BadBlock> &info) {
        // GoogleTest accepts only letters, digits and underscores in the names of parameterised
        // tests, so the spaces have to go.
        QString name = QString::fromLatin1(info.param.name);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

TEST(HeadingHolder, ReadsOnlyAWholeRecordAndBlankIsVisible)
{
    TGridHeaderList list(0);
    QByteArray bytes = handHeading(QStringLiteral("a"), QStringLiteral("b"), 0);
    // The whole record is 208 bytes, so the cuts are at 0, 1, 195 and 207: nothing, a single byte,
    // one byte short of the fixed part, and one byte short of the caption's end. Each entry is a
    // qsizetype because a braced list needs one common type.
    for (qsizetype cut : {qsizetype(0), qsizetype(1), qsizetype(195), bytes.size() - 1}) {
        QByteArray part = bytes.left(cut);
        QBuffer buffer(&part);
        buffer.open(QIODevice::ReadOnly);
        TGridHeaderHolder holder;
        EXPECT_FALSE(holder.ReadFromStream(buffer, 5, list)) << "cut at " << cut;
    }
    QBuffer whole(&bytes);
    whole.open(QIODevice::ReadOnly);
    TGridHeaderHolder holder;
    // A holder reads one heading without any block header, so the caller has to supply the
    // version, here 5.
    EXPECT_TRUE(holder.ReadFromStream(whole, 5, list));
    EXPECT_EQ(holder.data.Caption, QStringLiteral("b"));

    const auto blank = TGridHeaderHolder::CreateBlank();
    EXPECT_EQ(blank->data.Visible, 1);
    EXPECT_EQ(blank->data.TextColour, MyColourToRGB(clWindowText));
    EXPECT_EQ(blank->data.BackgroundColour, MyColourToRGB(clWindow));
    EXPECT_EQ(blank->data.IsNumeric, 0);
}

// Reading clusters also clears the numeric mark at index 4, an index that a list of three headings
// does not have. The short list has to become the six standard headings for that index to exist.
TEST(HeadingBlock, ClustersWithTooFewHeadingsGetTheStandardSet)
{
    TGridHeaderList source(13);
    for (int i = 0; i < 3; ++i)
        source.AddOne(StandardGridHeadingsForListType(13)[i]);
    TGridHeaderList list(0);
    EXPECT_TRUE(readBlock(list, savedBlock(source)));
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(list.GetHeadingRec(4).IsNumeric, 0);
}

// --- the heading list ---------------------------------------------------------

TEST(HeadingList, RecordAccessOutsideTheListIsHarmless)
{
    TGridHeaderList list(0);
    list.LoadStandardSet(0);
    // With eight headings, index 8 is the first one past the end. Comparing bytes checks the whole
    // default record at once.
    EXPECT_EQ(list.GetHeadingRec(8).ToBytes(), grid_head_type32().ToBytes());
    EXPECT_EQ(list.GetHeadingRec(-1).Caption, QString());
    EXPECT_EQ(list.Caption(8), QString());
    EXPECT_EQ(list.Alignment(8), 2);
    EXPECT_EQ(list.Alignment(-1), 2);
    EXPECT_EQ(list.GetColumnTotalRec(99), (std::array<float, 17>{}));
    // Setters given a bad index change nothing and do not grow the list; the count is checked
    // after them. PutCaption on index 1 then shows that a valid index still takes effect.
    list.SetCaption(8, QStringLiteral("x"));
    list.SetColumnWidth(-1, 5);
    list.SetDecimalPlaces(50, 1);
    list.SetVisible(8, false);
    EXPECT_EQ(list.Count(), 8);
    EXPECT_EQ(list.ColumnTotalData(8), QString());
    list.PutCaption(1, QStringLiteral("Type"));
    EXPECT_EQ(list.Caption(1), QStringLiteral("Type"));
}

TEST(HeadingList, SortMarkVisibilityAndComputedColumns)
{
    TGridHeaderList list(0);
    list.LoadStandardSet(0);
    // The sort mark also carries the flag: false gives 1 and true gives 2. Moving the sort to
    // another column must clear the old mark, so that one column at a time has it.
    list.SetMainSortColumn(2, false);
    int marked = 0;
    for (int i = 0; i < list.Count(); ++i)
        marked += list.GetHeadingRec(i).SortMark != 0;
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(list.GetHeadingRec(2).SortMark, 1);
    list.SetMainSortColumn(3, true);
    EXPECT_EQ(list.GetHeadingRec(3).SortMark, 2);
    EXPECT_EQ(list.GetHeadingRec(2).SortMark, 0);

    EXPECT_EQ(list.VisibleColumnCount(), 8);
    list.SetVisible(7, false);
    list.SetVisible(6, false);
    EXPECT_EQ(list.VisibleColumnCount(), 6);
    EXPECT_EQ(list.LastVisibleColumn(), 5);

    // The computed heading lands at index 8, so the last ordinary column stays at 7. These results
    // are indices, not counts: this list has eight ordinary columns.
    grid_head_type32 computed = list.GetHeadingRec(2);
    computed.IsComputed = 1;
    list.AddOne(computed);
    EXPECT_EQ(list.LastNonComputedColumn(), 7);
    // The copy takes over the kind as well, 3 becoming 0. Copying a list onto itself must keep its
    // headings, which an implementation that clears the target first would lose.
    TGridHeaderList copy(3);
    copy.CopyFrom(list);
    EXPECT_EQ(copy.Count(), 9);
    EXPECT_EQ(copy.ListType(), 0);
    EXPECT_EQ(copy.NonExtraComputedColumns(), 7);
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.Count(), 9);

    // An empty list answers 0, the same as a list whose first column is the last match, so a
    // caller has to look at Count to tell the two apart.
    TGridHeaderList none(0);
    EXPECT_EQ(none.LastVisibleColumn(), 0);
    EXPECT_EQ(none.LastNonComputedColumn(), 0);
}

// A change of kind empties the list and does not load the new kind's headings; that takes a
// separate LoadStandardSet.
TEST(HeadingList, SetListTypeClearsOnlyOnAChange)
{
    TGridHeaderList list(0);
    list.LoadStandardSet(0);
    list.SetListType(0);
    EXPECT_EQ(list.Count(), 8);
    list.SetListType(1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.ListType(), 1);
}

TEST(HeadingList, DatesColoursAndWidths)
{
    TGridHeaderList list(0);
    list.LoadStandardSet(0);
    list.SetDateHeadingsBasis(3, true);
    EXPECT_EQ(list.GetHeadingRec(5).TimelineBase, 3);
    EXPECT_EQ(list.GetHeadingRec(5).DatesRounded, 1);

    grid_head_type32 h = list.GetHeadingRec(1);
    h.TextColour = 0x00FFFFFF;
    h.BackgroundColour = 0x00FFFFFF;
    list.SetHeadingRec(1, h);
    // Text and background are both white here. The text colour is the one that gives way, and it
    // becomes black.
    list.EnsureColoursDiffer(1);
    EXPECT_EQ(list.GetHeadingRec(1).TextColour, 0);

    // A width above zero replaces the width of the column whose original column is 1, in the
    // returned array; the other column checked keeps its own. Zero means no replacement.
    const TGrid_header_array wide = list.ToHeaderArray(500);
    ASSERT_EQ(wide.size(), 8);
    EXPECT_EQ(wide[1].ScreenWidth, 500) << "the original column 1";
    EXPECT_EQ(wide[2].ScreenWidth, list.GetHeadingRec(2).ScreenWidth);
    EXPECT_EQ(list.ToHeaderArray(0)[1].ScreenWidth, list.GetHeadingRec(1).ScreenWidth);
}

TEST(HeadingList, ColumnTotalData)
{
    TGridHeaderList list(0);
    list.LoadStandardSet(0);
    EXPECT_EQ(list.ColumnTotalData(1), QString(_MVNonNumerical));
    std::array<float, 17> totals{};
    totals[0] = 12;
    totals[1] = 6;
    totals[2] = 2;
    totals[3] = 4;
    totals[4] = 2;
    totals[5] = 33.3333f;
    list.SetColumnTotalRec(2, totals);
    const QString text = list.ColumnTotalData(2);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Total = 12.00; Maximum = 6.00; Minimum = 2.00; Mean = 4.00; "
                                               "Std.Dev. = 2.00; Division 1 of 12 = 33.33; Division 2 of 12 = 0.00")))
        << text.toStdString();
    // Five statistics and twelve divisions make 17 values. Sixteen separators therefore mean one
    // between each pair and none after the last.
    EXPECT_EQ(text.count(QStringLiteral("; ")), 16);
}

// A total rounds to 7 significant digits, then to 2 decimals, each time half
// away from zero on the digits the value shows (a Python decimal
// ROUND_HALF_UP recount agrees); the totals are floats, these ones exact.
TEST(HeadingList, ColumnTotalsRoundHalfAwayFromZero)
{
    TGridHeaderList list(0);
    list.LoadStandardSet(0);
    // The first rounding shows in 123456.25: seven digits give 123456.3, printed as 123456.30,
    // where going straight to two decimals would keep the 25. At 1e7 the number switches to
    // exponent form. Each expected text includes the semicolon, so extra digits would fail the
    // match.
    const struct {
        float total;
        const char *shown;
    } cases[] = {
        {123456.25f, "Total = 123456.30;"},   {-123456.25f, "Total = -123456.30;"},
        {1234566.5f, "Total = 1234567.00;"},  {0.125f, "Total = 0.13;"},
        {33.3333f, "Total = 33.33;"},         {1e7f, "Total = 1.000000E+007;"},
    };
    for (const auto &c : cases) {
        std::array<float, 17> totals{};
        totals[0] = c.total;
        list.SetColumnTotalRec(2, totals);
        const QString text = list.ColumnTotalData(2);
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(c.shown))) << c.total << ": " << text.toStdString();
    }
}

TEST(HeadingList, MutualInformationHeadingsGainAWithColumn)
{
    TGridHeaderList list(28);
    for (const char *caption : {"N", "Word", "Relation", "Freq.", "Texts", "MI"}) {
        grid_head_type32 h;
        h.Caption = QString::fromLatin1(caption);
        h.IsNumeric = 1;
        h.DecimalPlaces = 2;
        list.AddOne(h);
    }
    // The new heading goes in at index 2 and pushes Relation to 3, making seven. It does not
    // inherit from its neighbours: they are numeric with 2 decimals, while it has neither. The
    // headings behind it are renumbered, since their original column must match their new place.
    list.CheckMIHeadings();
    ASSERT_EQ(list.Count(), 7);
    const grid_head_type32 with = list.GetHeadingRec(2);
    EXPECT_EQ(with.Caption, QString(_MVWith));
    EXPECT_EQ(with.Hint, QString(_MVSearchWord));
    EXPECT_EQ(with.IsNumeric, 0);
    EXPECT_EQ(with.DecimalPlaces, 0);
    EXPECT_EQ(list.GetHeadingRec(3).Caption, QString(_MVRelation));
    EXPECT_EQ(list.GetHeadingRec(3).VisibilityThreshold, -999.999f);
    EXPECT_EQ(list.GetHeadingRec(3).DecimalPlaces, 3);
    for (int i = 3; i < 7; ++i)
        EXPECT_EQ(list.GetHeadingRec(i).OriginalColumn, i);
    list.CheckMIHeadings();
    EXPECT_EQ(list.Count(), 7) << "a list with a With column is left alone";
}

// --- standard sets ------------------------------------------------------------

class StandardCounts : public ::testing::TestWithParam<std::pair<int, int>> {};

// Kinds with a count of zero still load successfully, and the loop then has nothing to check.
// Elsewhere the percentage mark is tested both ways: numeric "%" columns must have it and other
// columns must not.
TEST_P(StandardCounts, LoadStandardSetGivesTheKindsCount)
{
    const auto [kind, count] = GetParam();
    TGridHeaderList list(0);
    EXPECT_TRUE(list.LoadStandardSet(list_type(kind)));
    EXPECT_EQ(list.Count(), count) << "kind " << kind;
    EXPECT_EQ(OfficialStandardNOfHeaders(kind), count);
    for (int i = 0; i < list.Count(); ++i) {
        const grid_head_type32 h = list.GetHeadingRec(i);
        EXPECT_FALSE(h.Caption.isEmpty()) << "kind " << kind << " heading " << i;
        EXPECT_EQ(h.Hint, h.Caption);
        EXPECT_EQ(h.OriginalColumn, i);
        EXPECT_EQ(h.Visible, 1);
        EXPECT_NE(h.TextColour, h.BackgroundColour);
        EXPECT_EQ(h.ShowAsPercentages != 0, h.IsNumeric && h.Caption == QStringLiteral("%"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StandardCounts,
    ::testing::Values(std::pair{0, 8}, std::pair{6, 8}, std::pair{9, 8}, std::pair{26, 8}, std::pair{30, 8},
                      std::pair{1, 11}, std::pair{2, 8}, std::pair{3, 8}, std::pair{4, 6}, std::pair{5, 9},
                      std::pair{10, 16}, std::pair{11, 7}, std::pair{12, 7}, std::pair{13, 6}, std::pair{14, 12},
                      std::pair{15, 6}, std::pair{17, 2}, std::pair{18, 5}, std::pair{19, 78}, std::pair{20, 7},
                      std::pair{21, 3}, std::pair{22, 2}, std::pair{24, 3}, std::pair{28, 15}, std::pair{33, 9},
                      std::pair{16, 0}, std::pair{23, 0}, std::pair{42, 0}));

TEST(StandardSets, DetailedConsistencyGetsOneColumnPerText)
{
    // Kind 4 with date basis 2, rounded dates and three texts: six standard headings plus one for
    // each text.
    auto list = MakeGridHeaderListForListType(4, 2, true, 3);
    ASSERT_EQ(list->Count(), 9);
    for (int t = 0; t < 3; ++t) {
        const grid_head_type32 h = list->GetHeadingRec(6 + t);
        EXPECT_EQ(h.Caption, QString::number(t + 1));
        EXPECT_EQ(h.HelpContext, 2760);
        EXPECT_EQ(h.IsNumeric, 1);
        EXPECT_EQ(h.Visible, 1);
        // Integer arithmetic: 96 / 4 is 24, times 3 is 72.
        EXPECT_EQ(h.ScreenWidth, 96 / 4 * 3);
    }
    // Starts at the last standard heading, so the numbering is checked across the join with the
    // added columns.
    for (int i = 5; i < 9; ++i)
        EXPECT_EQ(list->GetHeadingRec(i).OriginalColumn, i);
    EXPECT_EQ(list->GetHeadingRec(0).BackgroundColour, MyColourToRGB(clBtnFace));
    EXPECT_EQ(list->GetHeadingRec(3).BackgroundColour, MyColourToRGB(clWindow));
    EXPECT_EQ(list->GetHeadingRec(3).TextColour, MyColourToRGB(clWindowText));
    EXPECT_EQ(list->GetHeadingRec(8).TimelineBase, 2);
    EXPECT_EQ(list->GetHeadingRec(8).DatesRounded, 1);
}

TEST(StandardSets, CollocatesGetOneColumnPerPosition)
{
    TConcSettingsRec32 settings;
    settings.CollocateHorizons = {5, 5};
    SetCollocateHorizons(settings);
    // The horizons are distances from the centre at 50, so 5 and 5 become positions 45 and 55.
    // Both ends count, which gives 11 columns.
    EXPECT_EQ(CollocateHorizons().left, 45);
    EXPECT_EQ(CollocateHorizons().right, 55);
    auto list = MakeGridHeaderListForListType(5, 0, false);
    ASSERT_EQ(list->Count(), 9 + 11);
    const char *captions[] = {"L5", "L4", "L3", "L2", "L1", "Centre", "R1", "R2", "R3", "R4", "R5"};
    for (int k = 0; k < 11; ++k) {
        const grid_head_type32 h = list->GetHeadingRec(9 + k);
        EXPECT_EQ(h.Caption, QString::fromLatin1(captions[k]));
        EXPECT_EQ(h.HelpContext, 2150);
        EXPECT_EQ(h.CollocatePosition, 45 + k);
        EXPECT_EQ(h.CaseSettable, 1);
        EXPECT_EQ(h.Hint, QString(_MVClickToSort));
    }
    for (int i = 8; i < list->Count(); ++i)
        EXPECT_EQ(list->GetHeadingRec(i).OriginalColumn, i);
    EXPECT_EQ(list->NonExtraComputedColumns(), list->Count() - 1);

    // No positions on the left leaves Centre, R1 and R2. The horizons outlive the test, so they
    // are set to 5 and 5 again afterwards.
    SetCollocateHorizons(std::array<int16_t, 2>{0, 2});
    EXPECT_EQ(MakeGridHeaderListForListType(5, 0, false)->Count(), 9 + 3);
    SetCollocateHorizons(std::array<int16_t, 2>{5, 5});
}

// --- customised layouts ---------------------------------------------------------

TEST_F(Customised, ASavedLayoutReplacesTheStandardSet)
{
    TGridHeaderList list(0);
    list.LoadStandardSet(0);
    list.SetCaption(1, QStringLiteral("Token"));
    list.SetColumnWidth(1, 333);
    ASSERT_TRUE(list.SaveAsCustomised(0));
    EXPECT_TRUE(QFile::exists(TGridHeaderList::CustomisedFilename(0)));
    EXPECT_TRUE(TGridHeaderList::CustomisedFilename(0).endsWith(QStringLiteral("/Word List customised.dat")));

    TGridHeaderList other(0);
    other.LoadStandardSet(0);
    EXPECT_TRUE(other.custom_list_read);
    EXPECT_EQ(other.Caption(1), QStringLiteral("Token"));
    EXPECT_EQ(other.GetHeadingRec(1).ScreenWidth, 333);

    // A saved list of the kind with too few headings takes the layout too.
    TGridHeaderList few(0);
    // One heading out of eight is too few, so the reader falls back on the standard set of kind 0,
    // and that now comes from the saved layout.
    few.AddOne(list.GetHeadingRec(0));
    TGridHeaderList read(0);
    ASSERT_TRUE(readBlock(read, savedBlock(few)));
    EXPECT_EQ(read.Count(), 8);
    EXPECT_EQ(read.Caption(1), QStringLiteral("Token"));
}

TEST_F(Customised, ADamagedLayoutLeavesTheStandardSetAndWarns)
{
    struct Damage {
        const char *name;
        QByteArray bytes;
    };
    TGridHeaderList good(0);
    good.LoadStandardSet(0);
    // Taken before any damaged file is written, so these bytes hold the built-in headings.
    const QByteArray whole = savedBlock(good);
    TGridHeaderList few(0);
    few.AddOne(good.GetHeadingRec(0));
    // The third case is a well-formed block with one heading. An ordinary list that short is
    // filled up from the layout, but a layout that short counts as faulty. The last case is a file
    // that exists with no bytes, which is damage too and not the same as having no layout.
    const Damage damages[] = {
        {"garbage", QByteArray("not a heading block")},
        {"cut short", whole.left(whole.size() - 3)},
        {"too few headings", savedBlock(few)},
        {"empty", QByteArray()},
    };
    for (const Damage &damage : damages) {
        ASSERT_TRUE(SaveBytesAtomically(TGridHeaderList::CustomisedFilename(0), damage.bytes));
        TRecordingNotifier recorder;
        TScopedNotifier scope(recorder);
        TGridHeaderList list(0);
        // Loading still succeeds, because the built-in headings step in; the single warning is the
        // sign that the layout was rejected.
        EXPECT_TRUE(list.LoadStandardSet(0));
        EXPECT_EQ(list.Count(), 8) << damage.name;
        EXPECT_FALSE(list.custom_list_read) << damage.name;
        EXPECT_EQ(list.Caption(1), StandardGridHeadingsForListType(0)[1].Caption) << damage.name;
        ASSERT_EQ(recorder.notices.size(), 1) << damage.name;
        EXPECT_EQ(recorder.notices[0].kind, TNoticeKind::Warning);
        EXPECT_EQ(recorder.notices[0].text, QString(_MVWarning));
        EXPECT_EQ(recorder.notices[0].caption, TGridHeaderList::CustomisedFilename(0) + _MVIsFaulty);
    }
}

TEST_F(Customised, AFailedSaveSaysSoAndNamesTheFile)
{
    // A folder where the layout file should be: nothing can replace it.
    ASSERT_TRUE(QDir().mkpath(TGridHeaderList::CustomisedFilename(1)));
    TRecordingNotifier recorder;
    TScopedNotifier scope(recorder);
    TGridHeaderList list(1);
    list.LoadStandardSet(1);
    // Drops anything reported while loading, so the one notice counted below comes from the save.
    recorder.notices.clear();
    EXPECT_FALSE(list.SaveAsCustomised(1));
    ASSERT_EQ(recorder.notices.size(), 1);
    EXPECT_EQ(recorder.notices[0].kind, TNoticeKind::Error);
    EXPECT_EQ(recorder.notices[0].text, QStringLiteral("Failed to save ") + TGridHeaderList::CustomisedFilename(1));
    EXPECT_TRUE(QFileInfo(TGridHeaderList::CustomisedFilename(1)).isDir());
}

TEST_F(Customised, ASuccessfulSaveReplacesTheWholeOldFile)
{
    const QString name = TGridHeaderList::CustomisedFilename(2);
    // Far longer than the heading block, so writing over the old file without cutting it off would
    // leave a tail of x bytes and fail the comparison.
    ASSERT_TRUE(SaveBytesAtomically(name, QByteArray(100000, 'x')));
    TGridHeaderList list(2);
    list.LoadStandardSet(2);
    ASSERT_TRUE(list.SaveAsCustomised(2));
    EXPECT_EQ(testsupport::ScratchDir::read(name), savedBlock(list));
}
