/*
 * Tests the number format table, the texts of built-in formats, the display of cell values under a
 * format, and the format record of a workbook file. A cell value comes with a format index and a
 * format text, and its type and the kind of the format decide whether it is shown as plain text, a
 * number, a fraction or a date. Separators, currency and short dates come from settings shared by
 * the whole program, so the formatting tests run inside a scope that sets en-US and puts the old
 * settings back. Format indexes (ifmt) and row positions in the table are different numbers
 * throughout.
 */
#include "spreadsheet/XLSFormatStr.h"
#include "spreadsheet/Streams.h"
#include "spreadsheet/XLSText.h"
#include "outside/rtl_exceptions.h"
#include "outside/rtl_formatting.h"
#include "testsupport.h"

#include <QDateTime>
#include <gtest/gtest.h>

using testsupport::hexBytes;

namespace {

// Sets the run-time formatting settings for one test and puts the old back.
class SettingsScope {
public:
    // The old settings are copied in the initializer, before the body replaces them; the other way
    // round the destructor would put back the new ones.
    explicit SettingsScope(const TLocaleFormatSettings &s) : old_(FormatSettings()) { SetFormatSettings(s); }
    ~SettingsScope() { SetFormatSettings(old_); }

private:
    TLocaleFormatSettings old_;
};

struct TextCase {
    const char *format;
    double value;
    const char *text;
};

void expectNumbers(std::initializer_list<TextCase> cases)
{
    for (const TextCase &c : cases)
        EXPECT_EQ(FormatNumberWithExcelFormat(QString::fromLatin1(c.format), c.value), QString::fromLatin1(c.text))
            << c.format << " " << c.value;
}

void expectDates(std::initializer_list<TextCase> cases)
{
    for (const TextCase &c : cases)
        EXPECT_EQ(FormatDateWithExcelFormat(QString::fromLatin1(c.format), c.value), QString::fromLatin1(c.text))
            << c.format << " " << c.value;
}

}  // namespace

// The member is built before each test body and destroyed after it, so a scope opened inside a
// test ends first and returns to en-US, and this one then restores what was there before.
class NumberFormats : public ::testing::Test {
protected:
    SettingsScope enUs{EnUsFormatSettings()};
};

TEST_F(NumberFormats, NewTableHoldsTheBuiltInRows)
{
    TFormatStrings table;
    // The loop below relies on 36 rows, as asking for a row past the end throws, so a wrong count
    // stops the test here.
    ASSERT_EQ(table.FormatsCount(), 36);
    EXPECT_EQ(table.MaxIfmt(), 49);
    // Rows are not sorted by index: 4 comes after 43, in row 26. Code that holds an index must go
    // through IndexByIfmt to find its row.
    const uint16_t order[] = {0,  1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                              19, 20, 21, 22, 42, 41, 44, 43, 4,  37, 38, 39, 40, 45, 46, 47, 48, 49};
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(table.Formats(i).ifmt, order[i]) << i;
    EXPECT_EQ(table.Formats(26).FormatString, QStringLiteral("#,##0.00"));
    EXPECT_EQ(table.Formats(12).FormatString, QStringLiteral("# ?" "?/??"));
    EXPECT_EQ(table.Formats(22).FormatString, QStringLiteral("_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"));
    EXPECT_EQ(table.IndexByIfmt(4), 26);
    EXPECT_EQ(table.IndexByIfmt(23), -1);
    EXPECT_THROW(table.Formats(36), EListError);
}

TEST_F(NumberFormats, UserIndexesStartAt164)
{
    TFormatStrings table;
    // AddFormat returns the row, 36, while the index given to the new format is 164, although the
    // highest one so far is 49. Lower numbers are left to built-in formats.
    EXPECT_EQ(table.AddFormat(QStringLiteral("0.000")), 36);
    EXPECT_EQ(table.Formats(36).ifmt, 164);
    EXPECT_EQ(table.AddFormat(QStringLiteral("0.0000")), 37);
    EXPECT_EQ(table.Formats(37).ifmt, 165);
    EXPECT_EQ(table.AddOrFindFormat(QStringLiteral("0.000")), 36);
    // The search is case-sensitive, so this spelling becomes a row of its own and does not match
    // "General" in row 0.
    EXPECT_EQ(table.AddOrFindFormat(QStringLiteral("GENERAL")), 38);
    EXPECT_EQ(table.AddOrFindFormat(QStringLiteral("General")), 0);

    EXPECT_EQ(table.AddFormatAndIfmt(QStringLiteral("x"), 200), 39);
    // New indexes continue from the highest one taken: after 200 comes 201, and the gap below is
    // not filled.
    EXPECT_EQ(table.Formats(table.AddFormat(QStringLiteral("y"))).ifmt, 201);
    EXPECT_TRUE(IsUserFormatIndex(164));
    EXPECT_FALSE(IsUserFormatIndex(163));
}

TEST_F(NumberFormats, AddFormatAndIfmtReplacesABuiltInText)
{
    TFormatStrings table;
    // Index 5 already exists in row 4, so its text is replaced there. Row count and highest index
    // stay the same, and cells that refer to 5 pick up the new text.
    EXPECT_EQ(table.AddFormatAndIfmt(QStringLiteral("$#,##0"), 5), 4);
    EXPECT_EQ(table.FormatsCount(), 36);
    EXPECT_EQ(table.Formats(4).FormatString, QStringLiteral("$#,##0"));
    EXPECT_EQ(table.MaxIfmt(), 49);
}

TEST_F(NumberFormats, TheLastIndexTakenNeverRepeatsAnIndex)
{
    TFormatStrings table;
    table.AddFormatAndIfmt(QStringLiteral("a"), 164);
    // With 65535 taken, one more than the highest index no longer fits in 16 bits. The table then
    // looks for a free one from 164 up: 164 is in use, so the next two formats get 165 and 166.
    table.AddFormatAndIfmt(QStringLiteral("z"), 65535);
    const int32_t first = table.AddFormat(QStringLiteral("b"));
    const int32_t second = table.AddFormat(QStringLiteral("c"));
    EXPECT_EQ(table.Formats(first).ifmt, 165);
    EXPECT_EQ(table.Formats(second).ifmt, 166);
    EXPECT_EQ(table.IndexByIfmt(65535), 37);
}

// Indexes without a built-in format, such as 23 and 36, and user indexes such as 164 give an empty
// kind, as their kind has to come from the format text.
TEST_F(NumberFormats, Kinds)
{
    struct Case {
        int ifmt;
        const char *kind;
    } builtIns[] = {{0, "general"}, {1, "double"}, {13, "double"}, {37, "double"}, {44, "double"}, {48, "double"},
                    {14, "date"},   {22, "date"},  {45, "date"},   {47, "date"},   {49, "text"},   {23, ""},
                    {36, ""},       {164, ""}};
    for (const Case &c : builtIns)
        EXPECT_EQ(BuiltInFormatKind(uint16_t(c.ifmt)), QString::fromLatin1(c.kind)) << c.ifmt;

    struct TextKind {
        const char *format;
        const char *kind;
    } texts[] = {{"[$-409]h:mm", "date"}, {"0.0", "double"}, {"0", "integer"}, {"@", "text"},
                 {"mm:ss.0", "date"},     {"MM:SS.0", "date"}, {"", "general"}, {"GENERAL", "general"},
                 {"#,##0", "double"},     {"0%", "integer"},  {"yyyy", "date"}, {"[$", "date"}};
    for (const TextKind &c : texts)
        EXPECT_EQ(FormatStringKind(QString::fromLatin1(c.format)), QString::fromLatin1(c.kind)) << c.format;
}

// These texts are built from the current settings and differ from the rows of the table: index 14
// takes the locale's short date, 22 adds a time to it, and 5, 7, 42 and 44 put the currency sign
// in quotes. An index without a text, such as 30, gives an empty string.
TEST_F(NumberFormats, LocalBuiltInTextsUnderEnUs)
{
    struct Case {
        int ifmt;
        const char *text;
    } cases[] = {
        {0, "General"},
        {14, "M/d/yyyy"},
        {15, "dd/mmm/yy"},
        {17, "mmm/yy"},
        {22, "M/d/yyyy h:mm AMPM"},
        {5, "\"$\"#,##0_;(\"$\"#,##0)"},
        {7, "\"$\"#,##0.00_;(\"$\"#,##0.00)"},
        {42, "_(\"$\"#,##0_);(\"$\"#,##0)"},
        {44, "_(\"$\"#,##0.00_);(\"$\"#,##0.00)"},
        {37, "(#,##0_);(#,##0)"},
        {39, "(#,##0.00_);(#,##0.00)"},
        {46, "[h]:mm:ss"},
        {30, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LocalBuiltInFormatText(uint16_t(c.ifmt)), QString::fromLatin1(c.text)) << c.ifmt;
}

TEST_F(NumberFormats, CurrencyFormsFollowTheLocale)
{
    TLocaleFormatSettings s = EnUsFormatSettings();
    s.CurrencyString = QString(QChar(0x20AC));
    // Form 3 puts the sign after the number with a space between, and negative form 8 does the
    // same behind a leading minus.
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
    s.CurrencyDecimals = 3;
    s.DateSeparator = QLatin1Char('.');
    SettingsScope scope(s);
    const QString euro = QStringLiteral("\"") + QChar(0x20AC) + QStringLiteral("\"");
    // Index 8 uses the three currency decimals of the settings; 41 is a whole-number format and
    // ignores them.
    EXPECT_EQ(BuildCurrencyFormatString(8), QStringLiteral("#,##0.000 ") + euro + QStringLiteral("_;-#,##0.000 ") + euro);
    EXPECT_EQ(BuildCurrencyFormatString(41), QStringLiteral("#,##0 ") + euro + QStringLiteral("_;-#,##0 ") + euro);
    EXPECT_EQ(BuildNumberFormatString(40), QStringLiteral("#,##0.000_;#,##0.000"));
    EXPECT_EQ(LocalBuiltInFormatText(16), QStringLiteral("dd.mmm"));
    EXPECT_EQ(FormatNumberWithExcelFormat(BuildCurrencyFormatString(8), -1234.5),
              QStringLiteral("-1,234.500 ") + QChar(0x20AC));

    // Negative form 14 uses brackets with the sign in front, while the positive section keeps the
    // sign at the end. With no decimals the point disappears as well.
    s.NegCurrFormat = 14;
    s.CurrencyDecimals = 0;
    // The settings are replaced directly, without a second scope. The one above saved en-US before
    // its own change, so it still restores the right settings.
    SetFormatSettings(s);
    EXPECT_EQ(BuildCurrencyFormatString(7), QStringLiteral("#,##0 ") + euro + QStringLiteral("_;(") + euro
                                                + QStringLiteral(" #,##0)"));
    EXPECT_EQ(BuildNumberFormatString(39), QStringLiteral("(#,##0_);(#,##0)"));
}

// Colours and conditions in square brackets are left out of the result. A spacer "_)" disappears,
// whereas a bare "_" becomes three blanks and the character after it is kept, as in "1   x".
TEST_F(NumberFormats, NumbersUnderFormats)
{
    expectNumbers({
        {"0%", 0.25, "25%"},
        {"0.00%", 0.0125, "1.25%"},
        {"#,##0;(#,##0)", -1234, "(1,234)"},
        {"#,##0;(#,##0)", 1234, "1,234"},
        {"0.00", -1.5, "-1.50"},
        {"", 1.5, "1.5"},
        {"[Red]0.00", 2, "2.00"},
        {"[Blue][>100]0", 150, "150"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"#,##0.00 \\x", 3, "3.00 x"},
        {"0.0_)", 1, "1.0"},
        {"0_x", 1, "1   x"},
    });
}

// A negative section formats the magnitude and brings its own sign, so "0.00;0.00" shows -1.5 as
// 1.50. When that section is empty the first one is used and the minus is added: "0;" gives -3.
TEST_F(NumberFormats, NegativeSectionShowsItsOwnSign)
{
    expectNumbers({
        {"0.00;[Red]-0.00", -1.5, "-1.50"},
        {"0.00;0.00", -1.5, "1.50"},
        {"0;\"minus \"0", -3, "minus 3"},
        {"0;", -3, "-3"},
    });
}

TEST_F(NumberFormats, BuiltInCurrencyThroughTheCellText)
{
    EXPECT_EQ(FormatCellValueAsText(-1234.5, 7, QString()), QStringLiteral("($1,234.50)"));
    // The positive section ends in a spacer "_", shown as three blanks.
    EXPECT_EQ(FormatCellValueAsText(1234.5, 7, QString()), QStringLiteral("$1,234.50   "));
    EXPECT_EQ(FormatCellValueAsText(-1234, 37, QString()), QStringLiteral("(1,234)"));
}

// Each "?" allows one more digit in the denominator, and the smallest denominator with the best
// match wins, so 0.3333 gives 1/3 and not 33/99. A number sets a fixed denominator that is not
// reduced: 0.3 * 8 = 2.4 gives 2/8. The result is empty when no fraction remains, as for 3.0, or
// for 0.01, which is nearest to zero with one digit.
TEST_F(NumberFormats, Fractions)
{
    EXPECT_EQ(FormatFraction(QStringLiteral("?"), 0.5), QStringLiteral("1/2"));
    EXPECT_EQ(FormatFraction(QStringLiteral("?"), 0.25), QStringLiteral("1/4"));
    EXPECT_EQ(FormatFraction(QStringLiteral("??"), 0.3333), QStringLiteral("1/3"));
    EXPECT_EQ(FormatFraction(QStringLiteral("???"), 0.142857), QStringLiteral("1/7"));
    EXPECT_EQ(FormatFraction(QStringLiteral("8"), 0.3), QStringLiteral("2/8"));
    EXPECT_EQ(FormatFraction(QStringLiteral("?"), 3.0), QString());
    EXPECT_EQ(FormatFraction(QStringLiteral("?"), 0.01), QString());
    // A negative value is searched by its magnitude.
    EXPECT_EQ(FormatFraction(QStringLiteral("?"), -0.25), QStringLiteral("1/4"));
    EXPECT_EQ(FormatFraction(QStringLiteral("0"), 0.5), QString());
    EXPECT_THROW(FormatFraction(QStringLiteral("x"), 0.5), EConvertError);

    // The whole part is written separately and the minus appears once. With "#" a zero whole part
    // is left out, so -0.25 is -1/4, while "0" keeps it, as in "0 2/4".
    expectNumbers({
        {"# ?/?", 0.5, "1/2"},
        {"# ?/?", 0.25, "1/4"},
        {"# ?/?", 1.5, "1 1/2"},
        {"# ?/?", 1.75, "1 3/4"},
        {"# ?/?", 2, "2"},
        {"# ?/?", -1.5, "-1 1/2"},
        {"# ?/?", -0.25, "-1/4"},
        {"# ?" "?/??", 3.1415926, "3 14/99"},
        {"# ?/8", 0.3, "2/8"},
        {"0 ?/4", 0.5, "0 2/4"},
    });
    EXPECT_THROW(FormatNumberWithExcelFormat(QStringLiteral("# ?/x"), 0.5), EConvertError);
    // The format text applies even though the index is 0, and the conversion error passes through
    // to the caller.
    EXPECT_THROW(FormatCellValueAsText(0.5, 0, QStringLiteral("# ?/1.5")), EConvertError);
}

// Values are days, with the time as the fraction. Square brackets let a unit run past its usual
// limit, so 1.5 days are 36 hours and 1.5 / 24 is 90 minutes. "mm" means minutes beside hours or
// seconds and the month elsewhere. Seconds are rounded before the fields are split: 59.96 with one
// decimal carries into 01:00.0 and must not show 60.0.
TEST_F(NumberFormats, DatesAndTimes)
{
    const double day = 45000;  // Wednesday 15 March 2023
    expectDates({
        {"[h]:mm", 1.5, "36:00"},
        {"[h]:mm:ss", 1.5 + 61.0 / 86400, "36:01:01"},
        {"[mm]:ss", 1.5 / 24, "90:00"},
        {"[ss]", 0.5 / 1440, "30"},
        {"mm:ss", 187.0 / 86400, "03:07"},
        {"mm:ss.0", 187.26 / 86400, "03:07.3"},
        {"mm:ss.0", 59.96 / 86400, "01:00.0"},
        {"ss.00", 1.234 / 86400, "01.23"},
        {"h:mm", 0.5 + 5.0 / 1440, "12:05"},
        {"h:mm AM/PM", 13.5 / 24, "1:30 PM"},
        {"h:mm:ss AM/PM", 0.25, "6:00:00 AM"},
        {"yyyy-mm-dd hh:mm", day + 0.5, "2023-03-15 12:00"},
        {"m/d/yy", day, "3/15/23"},
        {"dd-mmm-yy", day, "15-Mar-23"},
        {"mmmmm", day, "M"},
        {"mmmm d, yyyy", day, "March 15, 2023"},
        {"[Red]d/m", day, "15/3"},
        {"d \\m", day, "15 3"},
        {"d;@", day, "15"},
        {"\"mm\" mm", day, "mm 03"},
    });
}

TEST_F(NumberFormats, CellValues)
{
    EXPECT_EQ(FormatCellValueAsText(QVariant(), 0, QString()), QString());
    // Text is returned as it is, even under a number format.
    EXPECT_EQ(FormatCellValueAsText(QStringLiteral("abc"), 2, QStringLiteral("0.00")), QStringLiteral("abc"));
    // Bytes widen one to one, so E9 becomes U+00E9.
    EXPECT_EQ(FormatCellValueAsText(QByteArray("\xE9"), 0, QString()), QString(QChar(0xE9)));
    EXPECT_EQ(FormatCellValueAsText(true, 0, QString()), QStringLiteral("TRUE"));
    EXPECT_EQ(FormatCellValueAsText(false, 0, QString()), QStringLiteral("FALSE"));
    EXPECT_EQ(FormatCellValueAsText(0.25, 9, QString()), QStringLiteral("25%"));
    EXPECT_EQ(FormatCellValueAsText(42, 0, QString()), QStringLiteral("42"));
    // Under a text format, whether by index 49 or by "@", a number appears in its general form.
    EXPECT_EQ(FormatCellValueAsText(1.5, 49, QString()), QStringLiteral("1.5"));
    EXPECT_EQ(FormatCellValueAsText(1.5, 0, QStringLiteral("@")), QStringLiteral("1.5"));
    EXPECT_EQ(FormatCellValueAsText(45000, 14, QString()), QStringLiteral("3/15/2023"));
    // The locale tag in square brackets is not shown, and the rest works as a normal time format.
    EXPECT_EQ(FormatCellValueAsText(13.5 / 24, 164, QStringLiteral("[$-409]h:mm AM/PM")), QStringLiteral("1:30 PM"));
    EXPECT_EQ(FormatCellValueAsText(187.0 / 86400, 45, QString()), QStringLiteral("03:07"));
    // A date under a number format shows the short date.
    EXPECT_EQ(FormatCellValueAsText(QDate(2023, 3, 15), 2, QStringLiteral("0.00")), QStringLiteral("3/15/2023"));
    EXPECT_EQ(FormatCellValueAsText(QDate(2023, 3, 15), 0, QString()), QStringLiteral("3/15/2023"));
    EXPECT_EQ(FormatCellValueAsText(QDateTime(QDate(2023, 3, 15), QTime(12, 30)), 22, QString()),
              QStringLiteral("3/15/2023 12:30 PM"));
}

TEST_F(NumberFormats, OddFormatTextsNeitherHangNorCrash)
{
    // A bracket that is never closed is shown as text, and the digits after it still format the
    // value.
    EXPECT_EQ(FormatNumberWithExcelFormat(QStringLiteral("[Red0.00"), 2), QStringLiteral("[Red2.00"));
    const char *odd[] = {"[", "]", "\"", "?/", "# ?/", "0.0E+", "E+00", ";;;;", "(((", "[h", "[$-409",
                         "0000000000000000000000000000000000000.000000000000000000000000000000000"};
    for (const char *f : odd) {
        // An empty fixed denominator is no integer: the conversion error is
        // the one failure allowed.
        try {
            FormatCellValueAsText(-12.345, 164, QString::fromLatin1(f));
        } catch (const EConvertError &) {
        }
        // This call and the next stand outside the try, so an exception from the date path fails
        // the test. 1e12 days lies far beyond ordinary calendar dates, and no particular text is
        // expected for it.
        FormatCellValueAsText(QDate(2023, 3, 15), 164, QString::fromLatin1(f));
        FormatDateWithExcelFormat(QString::fromLatin1(f), 1e12);
    }
    EXPECT_THROW(FormatCellValueAsText(0.5, 164, QStringLiteral("# ?/")), EConvertError);
}

TEST(FormatRecord, WrittenAsSixteenBitText)
{
    const QByteArray body = NumberFormatToFormatRecord(TNumberFormat{164, QStringLiteral("0.0")}).Body;
    // Index 164 is a400, then comes the length of 3 units, the flag 01 for 16-bit text, and the
    // text itself.
    EXPECT_EQ(body, hexBytes("a400 0300 01 3000 2e00 3000"));
    TEasyStream in(body);
    const TNumberFormat back = FormatRecordToNumberFormat(in);
    EXPECT_EQ(back.ifmt, 164);
    EXPECT_EQ(back.FormatString, QStringLiteral("0.0"));
}

TEST(FormatRecord, EightBitTextIsWidenedByteForByte)
{
    const uint32_t old = XLSCodePage();
    // In code page 1251 the byte E9 is a Cyrillic letter. Getting U+00E9 shows that the reader
    // does not apply the code page to format texts.
    SetXLSCodePage(1251);
    TEasyStream in(hexBytes("a500 0300 00 e9 2e 30"));
    const TNumberFormat f = FormatRecordToNumberFormat(in);
    // The code page is shared state and is put back before the checks.
    SetXLSCodePage(old);
    EXPECT_EQ(f.ifmt, 165);
    EXPECT_EQ(f.FormatString, QString(QChar(0xE9)) + QStringLiteral(".0"));
}

TEST(FormatRecord, ShortBodiesGiveAnEmptyText)
{
    // The length says 5 units but one follows. The text is dropped as a whole, unlike a font name,
    // which keeps the units that are there. The index has been read by then and is kept.
    TEasyStream cut(hexBytes("a400 0500 01 3000"));
    const TNumberFormat f = FormatRecordToNumberFormat(cut);
    EXPECT_EQ(f.ifmt, 164);
    EXPECT_TRUE(f.FormatString.isEmpty());
    TEasyStream empty;
    EXPECT_EQ(FormatRecordToNumberFormat(empty).ifmt, 0);
    // The table takes it all the same.
    TFormatStrings table;
    // An empty text is stored like any other, so index 164 gets its row and cells that refer to it
    // can find it.
    EXPECT_EQ(table.AddFormatAndIfmt(f.FormatString, f.ifmt), 36);
}
