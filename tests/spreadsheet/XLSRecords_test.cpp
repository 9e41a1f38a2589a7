// The record bodies: each kind read from bytes written out by hand, its
// fields checked, and written back to the same bytes; bodies cut short read
// their missing fields as zero.

#include "spreadsheet/XLSRecords.h"

#include "spreadsheet/Streams.h"
#include "spreadsheet/XLSHyperlink.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using testsupport::hexBytes;

namespace {

// Reads ABytes into a record, checks that writing it gives ABytes again.
template <typename TRecord>
TRecord roundTrip(const QByteArray &ABytes)
{
    // The stream sits over the bytes and the record starts out default-built, so what the checks
    // see afterwards comes from Read or from the record's defaults.
    TEasyStream in(ABytes);
    TRecord record;
    record.Read(in);
    // Both sides are compared as spaced hex text, so a mismatch prints as readable bytes. It has
    // to be an EXPECT: the ASSERT macros return without a value and can't be used in a function
    // that returns the record.
    EXPECT_EQ(record.Write().toHex(' '), ABytes.toHex(' '));
    return record;
}

// For bodies that are not expected to come back byte for byte: those cut short, those with narrow
// names that are written wide, and those with a longer tail than Write gives.
template <typename TRecord>
TRecord readOnly(const QByteArray &ABytes)
{
    TEasyStream in(ABytes);
    TRecord record;
    record.Read(in);
    return record;
}

// Widens plain one-byte text to little-endian UTF-16 by putting a zero byte after each character:
// "AB" gives 41 00 42 00. Neither a length nor a terminator is added, so callers put the count and
// option byte in front themselves.
QByteArray utf16(const char *AText)
{
    QByteArray bytes;
    for (const char *p = AText; *p; ++p) {
        bytes += *p;
        // Must be the character '\0', not the string "\0", which would append nothing because it
        // ends at its first byte.
        bytes += '\0';
    }
    return bytes;
}

}  // namespace

TEST(SharedRecordShapes, WordSwitchDoubleAndEmptyBodies)
{
    // One record shape serves all these kinds. The kind is just a label for the failure message;
    // the value shows that words are little-endian, so B0 04 is 0x04B0, or 1200.
    struct WordCase {
        const char *kind;
        const char *bytes;
        uint16_t value;
    };
    const WordCase words[] = {
        {"PASSWORD", "4B CB", 0xCB4B},
        {"INTERFACEHDR", "B0 04", 1200},
        {"HIDEOBJ", "02 00", 2},
        {"EXTSST", "08 00", 8},
    };
    for (const WordCase &c : words)
        EXPECT_EQ(roundTrip<TUInt16Record>(hexBytes(c.bytes)).Value, c.value) << c.kind;

    // PRINTHEADERS, PRINTGRIDLINES, HCENTER, VCENTER, DATEMODE, PROTECT,
    // WINDOWPROTECT, OBJPROTECT, SCENPROTECT and DSF.
    EXPECT_TRUE(roundTrip<TSwitchRecord>(hexBytes("01 00")).On);
    EXPECT_FALSE(roundTrip<TSwitchRecord>(hexBytes("00 00")).On);
    // The switch compares with 1 and does not treat every nonzero word as on, so 02 00 reads as
    // off.
    EXPECT_FALSE(readOnly<TSwitchRecord>(hexBytes("02 00")).On) << "on only at 1";
    EXPECT_FALSE(readOnly<TSwitchRecord>(QByteArray()).On);

    // The four margins.
    EXPECT_EQ(roundTrip<TDoubleRecord>(hexBytes("00 00 00 00 00 00 F8 3F")).Value, 1.5);
    // Two of the eight bytes are there, and the value comes out as zero.
    EXPECT_EQ(readOnly<TDoubleRecord>(hexBytes("00 00")).Value, 0.0);

    // EOF, MMS, INTERFACEEND, EXCEL9FILE.
    EXPECT_TRUE(TEmptyRecord{}.Write().isEmpty());
}

TEST(GlobalsRecords, BofFilePassTabIdWindow1StyleCountryRecalcIdAndSstHeader)
{
    // The part of BOF after the version and kind words. 46 18 is 0x1846, build 6214, and CD 07 is
    // 0x07CD, year 1997. A default record must write this same tail, so changing a default in
    // TBOFRecord fails the next check.
    const QByteArray bofTail = hexBytes("46 18 CD 07 C1 40 00 00 06 01 00 00");
    EXPECT_EQ(TBOFRecord{}.Write(), hexBytes("00 06 05 00") + bofTail);
    const auto bof = roundTrip<TBOFRecord>(hexBytes("00 06 10 00") + bofTail);
    EXPECT_EQ(bof.Kind, TBOFRecord::bofWorksheet);
    EXPECT_EQ(bof.Build, 6214);
    EXPECT_EQ(bof.Year, 1997);

    // Three 16-byte parts with different fills, so reading or writing them in the wrong order
    // shows up at once.
    const QByteArray salt(16, '\x11'), verifier(16, '\x22'), hash(16, '\x33');
    const auto pass = roundTrip<TFilePassRecord>(hexBytes("01 00 01 00 01 00") + salt + verifier + hash);
    EXPECT_EQ(pass.EncryptionType, TFilePassRecord::kRC4);
    EXPECT_EQ(pass.MinorVersion, TFilePassRecord::kRC4Version);
    EXPECT_EQ(pass.Salt, salt);
    EXPECT_EQ(pass.Verifier, verifier);
    EXPECT_EQ(pass.VerifierHash, hash);
    // The version words are 2 here, not kRC4Version, yet the 16 bytes after them are still read as
    // the salt. The body ends there, which leaves the verifier empty.
    const auto strong = readOnly<TFilePassRecord>(hexBytes("01 00 02 00 02 00") + salt);
    EXPECT_EQ(strong.MinorVersion, 2);
    EXPECT_EQ(strong.Salt, salt);
    EXPECT_TRUE(strong.Verifier.isEmpty()) << "a part the body does not hold reads empty";

    // No count comes first: the number of ids follows from the body length, so six bytes make
    // three ids.
    EXPECT_EQ(roundTrip<TTabIdRecord>(hexBytes("00 00 01 00 02 00")).SheetIds, (QList<uint16_t>{0, 1, 2}));

    // Nine words. The options word 0x0038 has three bits set, matching the three flags below; the
    // word between the active sheet and the selected tab count is covered by the round trip alone.
    const auto window = roundTrip<TWindow1Record>(hexBytes("68 01 0F 00 4C 2C 8B 1A 38 00 03 00 00 00 01 00 58 02"));
    EXPECT_EQ(window.Left, 360);
    EXPECT_EQ(window.Width, 11340);
    EXPECT_EQ(window.Options, TWindow1Record::w1HorizontalScroll | TWindow1Record::w1VerticalScroll
                                  | TWindow1Record::w1SheetTabs);
    EXPECT_EQ(window.ActiveSheet, 3);
    EXPECT_EQ(window.SelectedTabs, 1);
    EXPECT_EQ(window.TabRatio, 600);

    // The first word is 0x8010. XF() must leave out the top bit, which marks a built-in style, to
    // give 16.
    const auto style = roundTrip<TStyleRecord>(hexBytes("10 80 04 FF"));
    EXPECT_EQ(style.XF(), 16);
    EXPECT_TRUE(style.BuiltIn());
    EXPECT_EQ(style.BuiltInStyle, 4);
    EXPECT_EQ(style.OutlineLevel, 0xFF);

    const auto country = roundTrip<TCountryRecord>(hexBytes("01 00 31 00"));
    EXPECT_EQ(country.DefaultCountry, 1);
    EXPECT_EQ(country.WinIniCountry, 49);

    // The body begins by repeating the record's own type number, 0x01C1, before the four-byte
    // build 0x00016960, which is 92512.
    const auto recalc = roundTrip<TRecalcIdRecord>(hexBytes("C1 01 00 00 60 69 01 00"));
    EXPECT_EQ(recalc.RecordType, rtRECALCID);
    EXPECT_EQ(recalc.Build, 92512u);

    const auto sst = roundTrip<TSSTHeader>(hexBytes("05 00 00 00 03 00 00 00"));
    EXPECT_EQ(sst.TotalCount, 5u);
    EXPECT_EQ(sst.UniqueCount, 3u);
}

TEST(GlobalsRecords, BoundSheetReadsEitherWidthAndWritesUtf16)
{
    // The name has a one-byte count and then an option byte, 01 for wide characters. The count is
    // in characters, not bytes: 06 stands before twelve bytes.
    const auto sheet = roundTrip<TBoundSheetRecord>(hexBytes("00 10 00 00 01 00 06 01") + utf16("Sheet1"));
    EXPECT_EQ(sheet.StreamPosition, 0x1000u);
    EXPECT_EQ(sheet.Visibility(), TBoundSheetRecord::bsHidden);
    EXPECT_EQ(sheet.Name, QStringLiteral("Sheet1"));

    // Option byte 00 means one byte per character, and E9 becomes U+00E9.
    const auto narrow = readOnly<TBoundSheetRecord>(hexBytes("00 00 00 00 02 00 03 00 41 42 E9"));
    EXPECT_EQ(narrow.Visibility(), TBoundSheetRecord::bsVeryHidden);
    EXPECT_EQ(narrow.Name, QStringLiteral("AB\u00E9"));
    // Writing does not keep the narrow form: the option byte turns to 01 and each character takes
    // two bytes, while the count stays 3. That is why this body goes through readOnly.
    EXPECT_EQ(narrow.Write(), hexBytes("00 00 00 00 02 00 03 01 41 00 42 00 E9 00"));

    // A name longer than the body: only the characters there are read.
    EXPECT_EQ(readOnly<TBoundSheetRecord>(hexBytes("00 00 00 00 00 00 05 01 41 00 42")).Name, QStringLiteral("A"));
}

TEST(SheetRecords, IndexPageBreaksDimensionsDefaultRowHeightGutsSclPaneDVal)
{
    const auto index = roundTrip<TIndexRecord>(hexBytes("00 00 00 00 02 00 00 00 FF FF 00 00 00 00 00 00"));
    EXPECT_EQ(index.FirstRow, 2u);
    EXPECT_EQ(index.LastRowPlusOne, 0xFFFFu);

    // A count word, then six bytes for each break: its position and the first and last index it
    // spans.
    const auto breaks = roundTrip<TPageBreaksRecord>(hexBytes("02 00 0A 00 00 00 FF 00 14 00 00 00 FF 00"));
    EXPECT_EQ(breaks.Breaks,
              (QList<TPageBreaksRecord::TBreak>{{10, 0, 255}, {20, 0, 255}}));
    // The count says three, but eight bytes follow it: one whole break of six and two left over.
    // The partial one is dropped, not filled with zeros.
    EXPECT_EQ(readOnly<TPageBreaksRecord>(hexBytes("03 00 0A 00 00 00 FF 00 14 00")).Breaks.size(), 1)
        << "only whole breaks the body holds";

    // Rows take four bytes and columns two, and both ends are one past the last used: rows 1 to 10
    // and columns 2 to 4 here.
    const auto dimensions = roundTrip<TDimensionsRecord>(hexBytes("01 00 00 00 0B 00 00 00 02 00 05 00 00 00"));
    EXPECT_EQ(dimensions.FirstRow, 1u);
    EXPECT_EQ(dimensions.LastRowPlusOne, 11u);
    EXPECT_EQ(dimensions.FirstColumn, 2);
    EXPECT_EQ(dimensions.LastColumnPlusOne, 5);

    EXPECT_EQ(roundTrip<TDefaultRowHeightRecord>(hexBytes("00 00 FF 00")).Height, 255);

    const auto guts = roundTrip<TGutsRecord>(hexBytes("3A 00 1D 00 03 00 02 00"));
    EXPECT_EQ(guts.RowGutter, 58);
    EXPECT_EQ(guts.ColumnGutter, 29);
    EXPECT_EQ(guts.RowLevels, 3);
    EXPECT_EQ(guts.ColumnLevels, 2);

    const auto scl = roundTrip<TSclRecord>(hexBytes("2C 01 64 00"));
    EXPECT_EQ(scl.Numerator, 300);
    EXPECT_EQ(scl.Denominator, 100);

    // Mind the order: the splits go X then Y, but the scroll position goes row then column.
    // Swapping TopRow and LeftColumn would give 1 and 4 in place of 4 and 1.
    const auto pane = roundTrip<TPaneRecord>(hexBytes("01 00 04 00 04 00 01 00 02 00"));
    EXPECT_EQ(pane.SplitX, 1);
    EXPECT_EQ(pane.SplitY, 4);
    EXPECT_EQ(pane.TopRow, 4);
    EXPECT_EQ(pane.LeftColumn, 1);
    EXPECT_EQ(pane.ActivePane, TPaneRecord::paLowerLeft);

    // The two four-byte zeros between the options and the object id have no check of their own;
    // the round trip holds them. FF FF FF FF is the id meaning no object.
    const auto dval = roundTrip<TDValRecord>(hexBytes("04 00 00 00 00 00 00 00 00 00 FF FF FF FF 02 00 00 00"));
    EXPECT_EQ(dval.Options, TDValRecord::dvCached);
    EXPECT_EQ(dval.ObjectId, TDValRecord::kNoObject);
    EXPECT_EQ(dval.Count, 2u);
}

TEST(SheetRecords, SetupAndWsBoolNameTheirBits)
{
    // The first literal holds eight words, the second the two margins as doubles, 0.5 and 0.25,
    // and then the copies. The options word 0x0083 has three bits set, for the three flags
    // expected to be on.
    const QByteArray setupBytes = hexBytes("09 00 64 00 05 00 02 00 03 00 83 00 58 02 58 02")
                                  + hexBytes("00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 D0 3F 01 00");
    const auto setup = roundTrip<TSetupRecord>(setupBytes);
    EXPECT_EQ(setup.PaperSize, 9);
    EXPECT_EQ(setup.Scale, 100);
    EXPECT_EQ(setup.PageStart, 5);
    EXPECT_EQ(setup.FitWidth, 2);
    EXPECT_EQ(setup.FitHeight, 3);
    EXPECT_TRUE(setup.Has(TSetupRecord::suLeftToRight));
    EXPECT_TRUE(setup.Has(TSetupRecord::suPortrait));
    EXPECT_TRUE(setup.Has(TSetupRecord::suUsePageStart));
    EXPECT_FALSE(setup.Has(TSetupRecord::suBlackAndWhite));
    EXPECT_FALSE(setup.Has(TSetupRecord::suDraft));
    EXPECT_EQ(setup.HorizontalResolution, 600);
    EXPECT_EQ(setup.HeaderMargin, 0.5);
    EXPECT_EQ(setup.FooterMargin, 0.25);
    EXPECT_EQ(setup.Copies, 1);

    // Clearing one flag must leave the other alone. The exact comparison also means a new record
    // may not start with other option bits set.
    TSetupRecord built;
    built.Set(TSetupRecord::suDraft, true);
    built.Set(TSetupRecord::suBlackAndWhite, true);
    built.Set(TSetupRecord::suDraft, false);
    EXPECT_EQ(built.Options, TSetupRecord::suBlackAndWhite);

    // The word is 0x05C1, with five bits set, one for each of the five flags expected to be on.
    const auto wsBool = roundTrip<TWsBoolRecord>(hexBytes("C1 05"));
    EXPECT_TRUE(wsBool.Has(TWsBoolRecord::wbShowAutoBreaks));
    EXPECT_TRUE(wsBool.Has(TWsBoolRecord::wbRowSumsBelow));
    EXPECT_TRUE(wsBool.Has(TWsBoolRecord::wbColumnSumsRight));
    EXPECT_TRUE(wsBool.Has(TWsBoolRecord::wbFitToPage));
    EXPECT_TRUE(wsBool.Has(TWsBoolRecord::wbShowRowOutline));
    EXPECT_FALSE(wsBool.Has(TWsBoolRecord::wbShowColumnOutline));
}

TEST(SheetRecords, HeaderFooterTextInEitherWidth)
{
    // Unlike the sheet name, this text has a two-byte count before its option byte.
    EXPECT_EQ(roundTrip<THeaderFooterRecord>(hexBytes("05 00 01") + utf16("&LABC")).Text, QStringLiteral("&LABC"));
    struct Case {
        const char *bytes;
        QString text;
    };
    // An empty body gives empty text, and null and empty QStrings compare equal. In the last case
    // five bytes follow the option byte, enough for two whole wide characters; the odd 43 is
    // dropped although the count says 5.
    const Case cases[] = {
        {"03 00 00 41 42 E9", QStringLiteral("AB\u00E9")},
        {"", QString()},
        {"05 00 01 41 00 42 00 43", QStringLiteral("AB")},  // cut short inside a character
    };
    for (const Case &c : cases)
        EXPECT_EQ(readOnly<THeaderFooterRecord>(hexBytes(c.bytes)).Text, c.text) << c.bytes;
}

TEST(SheetRecords, FeatHeadrHoldsTheProtectionFlagsOnlyWhenLongEnough)
{
    // The 19 bytes before the protection flags: the record type 0x0867 repeated, ten zero bytes,
    // the feature number 2, a 01 byte and four FF bytes.
    const QByteArray head = hexBytes("67 08 00 00 00 00 00 00 00 00 00 00 02 00 01 FF FF FF FF");
    const auto feature = roundTrip<TFeatHeadrRecord>(head + hexBytes("01 44 00 00"));
    EXPECT_EQ(feature.FrtType, rtFEATHEADR);
    EXPECT_EQ(feature.SharedFeature, TFeatHeadrRecord::kProtectionFeature);
    EXPECT_TRUE(feature.HasProtection);
    EXPECT_EQ(feature.Protection, 0x4401u);
    // Just Protection is given, so the rest of the bytes come from the record's defaults, which
    // must also let the flags be written. The designated initializer needs TFeatHeadrRecord to
    // stay an aggregate; adding a constructor would stop this compiling.
    EXPECT_EQ(TFeatHeadrRecord{.Protection = 0x4401}.Write(), head + hexBytes("01 44 00 00"));

    // The flags are four bytes wide, but two are enough to count as present, with the upper half
    // read as zero. One byte is not enough.
    EXPECT_FALSE(readOnly<TFeatHeadrRecord>(head + hexBytes("01")).HasProtection);
    const auto twoBytes = readOnly<TFeatHeadrRecord>(head + hexBytes("01 44"));
    EXPECT_TRUE(twoBytes.HasProtection);
    EXPECT_EQ(twoBytes.Protection, 0x4401u);
}

TEST(SheetRecords, ColInfoAndRowNameTheirBitsAndLevels)
{
    // The writer's COLINFO ends with one reserved byte.
    const auto column = roundTrip<TColInfoRecord>(hexBytes("03 00 05 00 B7 0A 15 00 01 02 00"));
    EXPECT_EQ(column.FirstColumn, 3);
    EXPECT_EQ(column.LastColumn, 5);
    EXPECT_EQ(column.Width, 2743);
    EXPECT_EQ(column.XF, 21);
    EXPECT_TRUE(column.Has(TColInfoRecord::ciHidden));
    EXPECT_FALSE(column.Has(TColInfoRecord::ciCollapsed));
    // The options word is 0x0201: bit 0 is the hidden flag and the level sits in the three bits
    // from bit 8, so 0x0201 gives level 2.
    EXPECT_EQ(column.OutlineLevel(), 2);
    // The twelfth byte is accepted and ignored. This goes through readOnly because Write ends
    // after eleven bytes.
    EXPECT_EQ(readOnly<TColInfoRecord>(hexBytes("03 00 05 00 B7 0A 15 00 01 02 00 00")).OutlineLevel(), 2)
        << "the format's 12-byte body";

    struct LevelCase {
        uint16_t level, options;
    };
    // Levels wrap to three bits and are not clamped: 9 is binary 1001, its low three bits are 1,
    // and the options become 0x0101.
    for (const LevelCase &c : {LevelCase{0, 0x0001}, LevelCase{3, 0x0301}, LevelCase{7, 0x0701}, LevelCase{9, 0x0101}}) {
        TColInfoRecord r;
        // Starts with all the level bits set, so SetOutlineLevel has to clear the old level before
        // putting in the new one, and must keep the hidden flag. Level 0 would otherwise leave
        // 0x0701.
        r.Options = TColInfoRecord::ciHidden | TColInfoRecord::kOutlineLevelMask;
        r.SetOutlineLevel(c.level);
        EXPECT_EQ(r.Options, c.options) << c.level;
    }

    // The row options are 0x01E2. Here the level is in the lowest bits, giving 2, not from bit 8
    // as in COLINFO. The last word, 0x300F, holds the XF 15 in its low part.
    const auto row = roundTrip<TRowRecord>(hexBytes("04 00 00 00 05 00 2C 01 00 00 00 00 E2 01 0F 30"));
    EXPECT_EQ(row.Row, 4);
    EXPECT_EQ(row.LastColumnPlusOne, 5);
    EXPECT_EQ(row.Height, 300);
    EXPECT_EQ(row.OutlineLevel(), 2);
    EXPECT_TRUE(row.Has(TRowRecord::roZeroHeight));
    EXPECT_TRUE(row.Has(TRowRecord::roCustomHeight));
    EXPECT_TRUE(row.Has(TRowRecord::roHasFormat));
    EXPECT_TRUE(row.Has(TRowRecord::roAlwaysSet));
    EXPECT_FALSE(row.Has(TRowRecord::roCollapsed));
    EXPECT_EQ(row.XF(), 15) << "border flags above the XF";

    // The body ends after the height, halfway through the sixteen bytes. Options reads as zero, so
    // roAlwaysSet is not supplied for a row that lacks the word.
    const auto cut = readOnly<TRowRecord>(hexBytes("07 00 00 00 00 00 2C 01"));
    EXPECT_EQ(cut.Row, 7);
    EXPECT_EQ(cut.Height, 300);
    EXPECT_EQ(cut.Options, 0);
    EXPECT_EQ(cut.XFField, 0);
}

TEST(CellRecords, EveryKindKeepsItsAddressAndValue)
{
    const QByteArray address = hexBytes("01 00 02 00 0F 00");
    // Takes the shared TCellAddress part, so one check serves the different cell records, which
    // all begin with the same six bytes: row, column and XF.
    auto expectAddress = [](const TCellAddress &ARecord) {
        EXPECT_EQ(ARecord.Row, 1);
        EXPECT_EQ(ARecord.Column, 2);
        EXPECT_EQ(ARecord.XF, 15);
    };
    expectAddress(roundTrip<TBlankRecord>(address));

    const auto number = roundTrip<TNumberRecord>(address + hexBytes("00 00 00 00 00 00 F8 3F"));
    expectAddress(number);
    EXPECT_EQ(number.Value, 1.5);

    // The record keeps the packed number as it stands; turning 0x16 into 5 is left to Decode,
    // tested below.
    const auto rk = roundTrip<TRKRecord>(address + hexBytes("16 00 00 00"));
    expectAddress(rk);
    EXPECT_EQ(rk.RK, 0x16u);

    const auto label = roundTrip<TLabelSSTRecord>(address + hexBytes("07 00 00 00"));
    expectAddress(label);
    EXPECT_EQ(label.SSTIndex, 7u);

    const auto boolean = roundTrip<TBoolErrRecord>(address + hexBytes("01 00"));
    expectAddress(boolean);
    EXPECT_EQ(boolean.Value, 1);
    EXPECT_EQ(boolean.IsError, 0);
    // The value byte comes before the byte that tells its kind: 07 01 is error code 7, whereas 01
    // 00 above is the boolean true.
    const auto error = roundTrip<TBoolErrRecord>(address + hexBytes("07 01"));
    EXPECT_EQ(error.Value, 7);
    EXPECT_EQ(error.IsError, 1);
}

TEST(CellRecords, RkNumbersDecode)
{
    struct Case {
        uint32_t rk;
        double value;
    };
    // The two low bits are flags: bit 0 divides by 100 and bit 1 marks an integer in the upper 30
    // bits. 0x16 has bit 1 set, and 0x16 shifted right by two is 5. 0x1EF is 495 with both set:
    // 495 shifted is 123, giving 1.23. 0xFFFFFFF6 is -10, so the shift must keep the sign to reach
    // -3.
    const Case cases[] = {
        {0x3FF00000u, 1.0},   // the top 30 bits of a double
        {0x3FF00001u, 0.01},  // divided by 100
        {0x00000016u, 5.0},   // an integer
        {0xFFFFFFF6u, -3.0},  // a negative integer
        {0x000001EFu, 1.23},  // an integer divided by 100
    };
    // Compares within a few units in the last place, as dividing by 100 is not exact in binary.
    // The hex manipulator makes the message print the packed number as it appears in the table.
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(TRKRecord::Decode(c.rk), c.value) << std::hex << c.rk;
}

TEST(CellRecords, LabelReadsOnlyTheCharactersThere)
{
    const QByteArray address = hexBytes("01 00 02 00 0F 00");
    // Characters holds the raw bytes, not decoded text: three bytes for this narrow label, but
    // four for the two wide characters below.
    const auto narrow = roundTrip<TLabelRecord>(address + hexBytes("03 00 00 41 42 43"));
    EXPECT_EQ(narrow.CharCount, 3);
    EXPECT_FALSE(narrow.Wide());
    EXPECT_EQ(narrow.Characters, QByteArray("ABC"));

    const auto wide = roundTrip<TLabelRecord>(address + hexBytes("02 00 01") + utf16("AB"));
    EXPECT_TRUE(wide.Wide());
    EXPECT_EQ(wide.Characters, utf16("AB"));

    // An empty label ends right after its count. The option byte is absent on reading and is not
    // written either.
    const auto empty = roundTrip<TLabelRecord>(address + hexBytes("00 00"));
    EXPECT_EQ(empty.CharCount, 0);
    EXPECT_TRUE(empty.Characters.isEmpty());

    // Four characters are announced and three bytes are there, so one whole wide character is
    // kept.
    EXPECT_EQ(readOnly<TLabelRecord>(address + hexBytes("04 00 01 41 00 42")).Characters, utf16("A"))
        << "no half character";
}

TEST(CellRecords, MulRkAndMulBlankListTheirCells)
{
    // There is no item count. Between the four-byte head and the last column at the end lie twelve
    // bytes, which make two items of six: an XF and a packed number. The last column agrees, as 2
    // to 3 is two cells.
    const auto mulRK = roundTrip<TMulRKRecord>(hexBytes("01 00 02 00 0F 00 00 00 F0 3F 10 00 16 00 00 00 03 00"));
    EXPECT_EQ(mulRK.Row, 1);
    EXPECT_EQ(mulRK.FirstColumn, 2);
    EXPECT_EQ(mulRK.Items, (QList<TMulRKRecord::TItem>{{15, 0x3FF00000u}, {16, 0x16u}}));
    EXPECT_EQ(mulRK.LastColumn, 3);

    // Laid out like MULRK but with bare two-byte XFs: six bytes between head and tail make three
    // cells, columns 2 to 4.
    const auto mulBlank = roundTrip<TMulBlankRecord>(hexBytes("01 00 02 00 0F 00 10 00 11 00 04 00"));
    EXPECT_EQ(mulBlank.Row, 1);
    EXPECT_EQ(mulBlank.FirstColumn, 2);
    EXPECT_EQ(mulBlank.XFs, (QList<uint16_t>{15, 16, 17}));
    EXPECT_EQ(mulBlank.LastColumn, 4);
}

TEST(CellRecords, FormulaResultsAndTokens)
{
    const QByteArray address = hexBytes("00 00 01 00 0F 00");
    // What follows the eight result bytes: the options word, four bytes checked by the round trip
    // alone, the token length 3 and the three token bytes.
    const QByteArray tail = hexBytes("02 00 00 00 00 00 03 00 1E 02 00");
    struct Case {
        const char *result;
        TFormulaRecord::TResultKind kind;
        uint8_t value;
    };
    // FF FF in the last two result bytes marks a result that is not a number. The first byte then
    // gives the kind and the third the value, so 02 00 07 is error 7.
    const Case cases[] = {
        {"00 00 00 00 00 00 FF FF", TFormulaRecord::frString, 0},
        {"01 00 01 00 00 00 FF FF", TFormulaRecord::frBoolean, 1},
        {"02 00 07 00 00 00 FF FF", TFormulaRecord::frError, 7},
        {"03 00 00 00 00 00 FF FF", TFormulaRecord::frEmpty, 0},
    };
    for (const Case &c : cases) {
        const auto record = roundTrip<TFormulaRecord>(address + hexBytes(c.result) + tail);
        EXPECT_TRUE(record.SpecialResult()) << c.result;
        EXPECT_EQ(record.ResultKind(), c.kind) << c.result;
        EXPECT_EQ(record.ResultValue(), c.value) << c.result;
        // The copy's result is first overwritten with a number, so matching bytes prove that
        // SetSpecialResult puts in the kind, value and FF FF marker itself and does not just
        // inherit them from the record read.
        TFormulaRecord built = record;
        built.SetResultNumber(2.0);
        built.SetSpecialResult(c.kind, c.value);
        EXPECT_EQ(built.Write(), address + hexBytes(c.result) + tail) << c.result;
    }

    // These bytes are the double 0x4010000000000000, or 4.0. Its top word is not FFFF, so it
    // counts as an ordinary number.
    const auto number = roundTrip<TFormulaRecord>(address + hexBytes("00 00 00 00 00 00 10 40") + tail);
    EXPECT_FALSE(number.SpecialResult());
    EXPECT_EQ(number.ResultNumber(), 4.0);
    EXPECT_EQ(number.Row, 0);
    EXPECT_EQ(number.Column, 1);
    EXPECT_EQ(number.Options, TFormulaRecord::foCalcOnLoad);
    EXPECT_EQ(number.Tokens, hexBytes("1E 02 00"));
    EXPECT_TRUE(number.TokensWhole);

    const QByteArray result = hexBytes("00 00 00 00 00 00 10 40");
    EXPECT_FALSE(readOnly<TFormulaRecord>(address + result + hexBytes("02 00 00 00 00 00 05 00 1E 02 00")).TokensWhole)
        << "tokens cut off by the end of the body";
    // Here the body stops inside the options word, before the token length. That must count as cut
    // short too, not as a formula with no tokens.
    EXPECT_FALSE(readOnly<TFormulaRecord>(address + result + hexBytes("02")).TokensWhole);
}

TEST(CellRecords, StringHeadLeavesTheCharactersToTheCaller)
{
    // Write puts out the characters after the head, although Read, tested below, leaves them in
    // the stream.
    TStringRecord text;
    text.CharCount = 2;
    text.Options = soWideChars;
    text.Characters = utf16("AB");
    EXPECT_EQ(text.Write(), hexBytes("02 00 01") + utf16("AB"));

    // The count says five but two characters follow. Read keeps the 5 and stops at position 3,
    // just past the option byte, so the caller must go on from there to collect the text.
    TEasyStream in(hexBytes("05 00 01") + utf16("AB"));
    TStringRecord head;
    head.Read(in);
    EXPECT_EQ(head.CharCount, 5);
    EXPECT_TRUE(head.Wide());
    EXPECT_EQ(in.Position(), 3);
}

TEST(SheetRecords, Window2MergedCellsAndTxo)
{
    // The options word 0x06B6 has seven bits set, for the seven flags listed.
    const auto window = roundTrip<TWindow2Record>(hexBytes("B6 06 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(window.Options, TWindow2Record::w2ShowGrid | TWindow2Record::w2ShowHeaders
                                  | TWindow2Record::w2ShowZeros | TWindow2Record::w2DefaultGridColor
                                  | TWindow2Record::w2ShowOutline | TWindow2Record::w2Selected
                                  | TWindow2Record::w2Active);
    EXPECT_FALSE(window.Has(TWindow2Record::w2Frozen));
    EXPECT_EQ(window.GridColor, 0x40u);

    // After the count, each range takes eight bytes, with both rows before both columns: 04 00 05
    // 00 02 00 03 00 is rows 4 to 5, columns 2 to 3.
    const auto merged = roundTrip<TMergedCellsRecord>(hexBytes("02 00 00 00 01 00 00 00 01 00 04 00 05 00 02 00 03 00"));
    EXPECT_EQ(merged.Ranges, (QList<TCellRangeAddress>{{0, 1, 0, 1}, {4, 5, 2, 3}}));
    // Ten bytes follow a count of five: one whole range of eight and two bytes that are dropped.
    EXPECT_EQ(readOnly<TMergedCellsRecord>(hexBytes("05 00 00 00 01 00 00 00 01 00 04 00")).Ranges.size(), 1)
        << "whole ranges only, whatever the count says";

    const auto txo = roundTrip<TTxoRecord>(hexBytes("12 02 00 00 00 00 00 00 00 00 09 00 10 00 00 00 00 00"));
    EXPECT_EQ(txo.Options, TTxoRecord::kCommentOptions);
    EXPECT_EQ(txo.CharCount, 9);
    EXPECT_EQ(txo.RunsSize, 16);
}

TEST(SheetRecords, HyperlinkRecordIsItsRangeThenTheObject)
{
    QByteArray object;
    BuildHyperlinkObject(QStringLiteral("http://example.org/"), hltURL, object);
    // Stops the test here, since with an empty object the body check below would no longer show
    // that the object follows the range.
    ASSERT_FALSE(object.isEmpty());
    const QByteArray body = BuildHyperlinkRecord(1, 2, 3, 4, object).Body;
    EXPECT_EQ(body, hexBytes("01 00 02 00 03 00 04 00") + object);

    // The outputs start at values different from those expected, so ParseHyperlinkRecord has to
    // set each of them for the checks to pass.
    TCellHyperlinkType kind = hltAuto;
    uint16_t rowFrom = 0, rowTo = 0, columnFrom = 0, columnTo = 0;
    QString address;
    ParseHyperlinkRecord(body, kind, rowFrom, rowTo, columnFrom, columnTo, address);
    EXPECT_EQ(kind, hltURL);
    EXPECT_EQ(rowFrom, 1);
    EXPECT_EQ(rowTo, 2);
    EXPECT_EQ(columnFrom, 3);
    EXPECT_EQ(columnTo, 4);
    EXPECT_EQ(address, QStringLiteral("http://example.org/"));
}

TEST(SheetRecords, NoteNamesItsCellObjectAndAuthor)
{
    const QByteArray fixed = hexBytes("01 00 02 00 00 00 03 00");
    // The author is a two-byte count, an option byte and the characters, followed by one more byte
    // that Write must put back.
    const auto note = roundTrip<TNoteRecord>(fixed + hexBytes("02 00 01") + utf16("AB") + hexBytes("00"));
    EXPECT_TRUE(note.Whole);
    EXPECT_EQ(note.Row, 1);
    EXPECT_EQ(note.Column, 2);
    EXPECT_EQ(note.ObjectId, 3);
    EXPECT_EQ(note.Author, QStringLiteral("AB"));

    struct Case {
        QByteArray bytes;
        bool whole;
        QString author;
    };
    // The closing byte is not needed for a note to be whole, and with a length of zero neither is
    // the option byte. An author cut short is dropped entirely: two of three characters give an
    // empty name, whereas labels and headers keep the whole characters they have.
    const Case cases[] = {
        {fixed + hexBytes("03 00 00 41 42 E9"), true, QStringLiteral("AB\u00E9")},
        {fixed + hexBytes("00 00"), true, QString()},
        {fixed + hexBytes("00"), false, QString()},                 // before the author's length
        {fixed + hexBytes("02 00"), false, QString()},              // no option byte
        {fixed + hexBytes("03 00 01 41 00 42 00"), false, QString()},  // inside the author
    };
    for (const Case &c : cases) {
        const auto read = readOnly<TNoteRecord>(c.bytes);
        EXPECT_EQ(read.Whole, c.whole) << c.bytes.toHex(' ').constData();
        EXPECT_EQ(read.Author, c.author) << c.bytes.toHex(' ').constData();
    }
}

TEST(SheetRecords, ObjKeepsItsCommonAndOtherSubRecords)
{
    // Sub-records begin with a type word and a size word. This one has type 0x15 and size 18:
    // object type 8, id 1, options 0x6011 and twelve zero bytes.
    const QByteArray common = hexBytes("15 00 12 00 08 00 01 00 11 60") + QByteArray(12, '\0');
    const QByteArray others = hexBytes("07 00 02 00 FF FF 08 00 02 00 01 00");
    const auto picture = roundTrip<TObjRecord>(common + others + hexBytes("00 00 00 00"));
    EXPECT_EQ(picture.Commons, (QList<TObjRecord::TCommon>{{8, 1, 0x6011}}));
    // Other sub-records are kept as raw bytes, their type and size words included, so kinds this
    // record does not interpret are still written back unchanged.
    EXPECT_EQ(picture.Others, others);
    EXPECT_FALSE(picture.CutShort);

    EXPECT_TRUE(readOnly<TObjRecord>(others + hexBytes("00 00 00 00") + common).Commons.isEmpty())
        << "nothing after the end sub-record is read";
    // Two ways to be cut short. Here the size of 2 matches the data but leaves no room for the id;
    // in the next check the size says 18 and two bytes are there.
    EXPECT_TRUE(readOnly<TObjRecord>(hexBytes("15 00 02 00 08 00")).CutShort);
    EXPECT_TRUE(readOnly<TObjRecord>(hexBytes("15 00 12 00 08 00")).CutShort);
    // Four data bytes, the object type and id, are enough for a common sub-record, and its options
    // then read as zero. Several are kept in the order they appear.
    const auto two = readOnly<TObjRecord>(hexBytes("15 00 04 00 19 00 02 00 15 00 04 00 08 00 03 00"));
    EXPECT_EQ(two.Commons, (QList<TObjRecord::TCommon>{{25, 2, 0}, {8, 3, 0}}));
}
