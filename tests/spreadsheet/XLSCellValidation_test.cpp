/*
 * Checks cell validations on two levels: the list that creates and holds them, and the DV record
 * bodies built from them and read back. BuildDVRecord compiles the expressions and writes options,
 * four texts, two formulas and the areas; ReadDVRecord decodes such a body through a formula
 * reader. Cell references are stored relative to the first area, so the areas affect the formula
 * bytes. The list separator and code page outlast a single test, so the fixtures save and restore
 * them.
 */
#include "spreadsheet/XLSCellValidation.h"
#include "spreadsheet/PtgParser.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFormula.h"
#include "spreadsheet/XLSLinkTable.h"
#include "spreadsheet/XLSText.h"
#include "outside/rtl_exceptions.h"

#include "XLSWriterTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh list and puts the list separator back afterwards, so a test may change
// it freely.
class ValidationTest : public ::testing::Test {
protected:
    void SetUp() override { savedSeparator_ = XLSListSeparator(); }
    void TearDown() override { SetXLSListSeparator(savedSeparator_); }

    TCellValidations list;

private:
    char savedSeparator_ = ',';
};

using xlswritertest::messageOf;

}  // namespace

TEST_F(ValidationTest, NewValidationDefaults)
{
    const TCellValidation v;
    EXPECT_EQ(v.ValidationType(), cvtNone);
    EXPECT_EQ(v.ValidationOperation(), cvoNone);
    EXPECT_EQ(v.ErrorStyle(), cveStop);
    EXPECT_TRUE(v.AllowBlank());
    EXPECT_TRUE(v.InCellDropdown());
    EXPECT_TRUE(v.ShowInputMessage());
    EXPECT_TRUE(v.ShowErrorMessage());
    EXPECT_TRUE(v.InputTitle().isEmpty() && v.InputMessage().isEmpty() && v.ErrorTitle().isEmpty() &&
                v.ErrorMessage().isEmpty());
    EXPECT_TRUE(v.Expression1().isEmpty() && v.Expression2().isEmpty());
    EXPECT_EQ(v.Rects().RectsCount(), 0);
    // The numbers matter because DV records carry them: type and error style as they are, the
    // operation less one.
    EXPECT_EQ(cvtCustomFormula, 8);
    EXPECT_EQ(cvoLTE, 8);
    EXPECT_EQ(cveInfo, 2);
}

TEST_F(ValidationTest, AddValidationRefusesListTypes)
{
    auto add = [&](TCellValidationType type) {
        list.AddValidation(type, cvoNone, "A1:A3", "", true, true, true, cveStop, {}, {}, {}, {}, 0, 0, 0, 0);
    };
    EXPECT_EQ(messageOf([&] { add(cvtInList); }), QStringLiteral("Use AddListValidation method for list validations."));
    EXPECT_EQ(messageOf([&] { add(cvtInExplicitList); }),
              QStringLiteral("Use AddExplicitListValidation method for list validations."));
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ValidationTest, AddValidationKeepsItsValues)
{
    // The last four numbers are first row, last row, first column and last column.
    TCellValidation *v = list.AddValidation(cvtIsNumber, cvoBetween, "1", "10", false, false, true, cveWarning,
                                            QStringLiteral("in title"), QStringLiteral("in text"),
                                            QStringLiteral("err title"), QStringLiteral("err text"), 1, 4, 2, 3);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0), v);
    EXPECT_EQ(v->ValidationType(), cvtIsNumber);
    EXPECT_EQ(v->ValidationOperation(), cvoBetween);
    EXPECT_EQ(v->Expression1(), QByteArray("1"));
    EXPECT_EQ(v->Expression2(), QByteArray("10"));
    EXPECT_FALSE(v->AllowBlank());
    EXPECT_FALSE(v->ShowInputMessage());
    EXPECT_TRUE(v->ShowErrorMessage());
    // AddValidation was given no dropdown setting, so the default stands.
    EXPECT_TRUE(v->InCellDropdown());
    EXPECT_EQ(v->ErrorStyle(), cveWarning);
    EXPECT_EQ(v->InputTitle(), QStringLiteral("in title"));
    EXPECT_EQ(v->ErrorMessage(), QStringLiteral("err text"));
    ASSERT_EQ(v->Rects().RectsCount(), 1);
    TRangeRect rect;
    v->Rects().GetRect(0, rect);
    EXPECT_EQ(rect.RowFrom, 1);
    EXPECT_EQ(rect.RowTo, 4);
    EXPECT_EQ(rect.ColumnFrom, 2);
    EXPECT_EQ(rect.ColumnTo, 3);
    EXPECT_THROW(list.GetItem(1), EListError);
}

TEST_F(ValidationTest, ListValidations)
{
    // Explicit values are stored with the current list separator, so it is fixed before results
    // are compared.
    SetXLSListSeparator(',');
    TCellValidation *area = list.AddListValidation("$A$1:$A$5", true, false, true, false, cveInfo, {}, {}, {}, {}, 0,
                                                   9, 1, 1);
    EXPECT_EQ(area->ValidationType(), cvtInList);
    EXPECT_EQ(area->ValidationOperation(), cvoNone);
    EXPECT_EQ(area->Expression1(), QByteArray("$A$1:$A$5"));
    EXPECT_FALSE(area->InCellDropdown());
    EXPECT_FALSE(area->ShowErrorMessage());

    const struct {
        QByteArray values;
        QByteArray separator;
        QByteArray stored;
    } cases[] = {
        {"a;b;c", ";", "a,b,c"},
        {"a--b--c", "--", "a,b,c"},
        {"a;b", "", "a;b"},
        {"a,b", ",", "a,b"},
    };
    // The given separator, one character or more, is replaced by the list separator; an empty one
    // leaves the values as they came, so a;b stays a;b.
    for (const auto &c : cases) {
        TCellValidation *v = list.AddExplicitListValidation(c.values, c.separator, true, true, true, true, cveStop,
                                                            {}, {}, {}, {}, 0, 0, 0, 0);
        EXPECT_EQ(v->ValidationType(), cvtInExplicitList);
        EXPECT_EQ(v->Expression1(), c.stored) << c.values.toStdString();
        EXPECT_TRUE(v->Expression2().isEmpty());
    }
    EXPECT_EQ(list.Count(), 5);
}

// ---------------------------------------------------------------------------
// DV record bodies

namespace {

QByteArray word(uint16_t value) { return QByteArray(1, char(value & 0xFF)) + char(value >> 8); }

// Adds what building and reading DV records needs: a formula compiler and a reader over the same
// link table. It also fixes the comma as list separator and restores the code page, which a test
// may change.
class DVRecordTest : public ValidationTest {
protected:
    void SetUp() override
    {
        // The base must run first to save the old separator; after the next line it would save the
        // comma.
        ValidationTest::SetUp();
        SetXLSListSeparator(',');
        savedCodePage_ = XLSCodePage();
    }
    void TearDown() override
    {
        SetXLSCodePage(savedCodePage_);
        ValidationTest::TearDown();
    }
    QByteArray build(const TCellValidation &v)
    {
        TDVRecord record;
        BuildDVRecord(v, compiler, record);
        return record.Body;
    }

    // Declared first because the compiler and the reader take its address: members are built in
    // declaration order and destroyed in reverse, so it outlives both.
    TXLSLinkTable links;
    TXLSFormulaParser compiler{&links};
    TPtgParser reader{&links};

private:
    uint32_t savedCodePage_ = 0;
};

// An empty text is written as length 1, flag 0 for 8-bit characters and one zero character; a
// record has four texts.
const QByteArray kEmptyTexts = QByteArray("\x01\x00\x00\x00", 4).repeated(4);

}  // namespace

TEST_F(DVRecordTest, ExplicitListBody)
{
    TCellValidation *v = list.AddExplicitListValidation("a;b;c", ";", true, true, true, true, cveStop, {}, {}, {}, {},
                                                        0, 0, 0, 0);
    EXPECT_EQ(v->Expression1(), QByteArray("a,b,c"));
    const QByteArray body = build(*v);
    // The low bits hold list type 3, and 80 hex marks the list as explicit.
    EXPECT_EQ(uint8_t(body[0]), 0x83);
    // String token 17, 5 characters, flag 1 for 16-bit units and 10 bytes of text make 13 bytes,
    // the formula length expected below.
    const QByteArray constant = QByteArray("\x17\x05\x01", 3) + QByteArray("a\0,\0b\0,\0c\0", 10);
    // After the texts come the first formula, an empty second one, the area count 1 and one area
    // at A1.
    EXPECT_EQ(body.mid(4).toHex(' '),
              (kEmptyTexts + word(13) + word(0) + constant + word(0) + word(0) + word(1) + word(0) + word(0) +
               word(0) + word(0))
                  .toHex(' '));
    TCellValidation back;
    ReadDVRecord(body, back, reader, true, 0);
    EXPECT_EQ(back.ValidationType(), cvtInExplicitList);
    EXPECT_EQ(back.Expression1(), QByteArray("a,b,c"));
    EXPECT_TRUE(back.InputTitle().isEmpty() && back.ErrorTitle().isEmpty() && back.InputMessage().isEmpty() &&
                back.ErrorMessage().isEmpty());
}

TEST_F(DVRecordTest, FlagsBothWays)
{
    TCellValidation v;
    v.SetValidationType(cvtTextLength);
    v.SetErrorStyle(cveInfo);
    v.SetAllowBlank(false);
    v.SetInCellDropdown(false);
    v.SetShowInputMessage(false);
    v.SetShowErrorMessage(true);
    v.SetValidationOperation(cvoLTE);
    v.SetExpression1("10");
    v.Rects().AddRect(0, 0, 0, 0);
    const QByteArray body = build(v);
    // 26 is type 6 with error style 2 shifted up four bits; 02 turns the dropdown off; 78 is
    // operation 8 less one, shifted up four bits, plus 08 for the error message.
    EXPECT_EQ(body.left(4).toHex(' '), QByteArray("26 02 78 00"));
    TCellValidation back;
    ReadDVRecord(body, back, reader, true, 0);
    EXPECT_EQ(back.ValidationType(), cvtTextLength);
    EXPECT_EQ(back.ErrorStyle(), cveInfo);
    EXPECT_FALSE(back.AllowBlank());
    EXPECT_FALSE(back.InCellDropdown());
    EXPECT_FALSE(back.ShowInputMessage());
    EXPECT_TRUE(back.ShowErrorMessage());
    EXPECT_EQ(back.ValidationOperation(), cvoLTE);
    EXPECT_EQ(back.Expression1(), QByteArray("10"));

    // Both are stored as 0, so the record cannot tell them apart; the read below gives cvoBetween.
    for (TCellValidationOperation op : {cvoNone, cvoBetween}) {
        v.SetValidationOperation(op);
        EXPECT_EQ((uint8_t(build(v)[2]) >> 4) & 7, 0);
    }
    TCellValidation between;
    ReadDVRecord(build(v), between, reader, true, 0);
    EXPECT_EQ(between.ValidationOperation(), cvoBetween);

    // Error-style bits 3 leave the default.
    QByteArray styled = build(v);
    // Bits 4 and 5 hold the error style; setting both turns the 2 of cveInfo into 3.
    styled[0] = char(styled[0] | 0x30);
    TCellValidation stop;
    stop.SetErrorStyle(cveStop);
    ReadDVRecord(styled, stop, reader, true, 0);
    EXPECT_EQ(stop.ErrorStyle(), cveStop);
}

TEST_F(DVRecordTest, FormulasAreRelativeToTheFirstArea)
{
    TCellValidation v;
    v.SetValidationType(cvtCustomFormula);
    v.SetExpression1("A1>0");
    v.SetInputTitle(QStringLiteral("Title \u03B1"));
    v.Rects().AddRect(1, 2, 1, 2);  // B2:C3
    v.Rects().AddRect(4, 4, 4, 4);  // E5
    const QByteArray body = build(v);
    const QByteArray title = word(7) + '\x01' + QByteArray(reinterpret_cast<const char *>(u"Title \u03B1"), 14);
    // Skips the 4 option bytes, the title of 2 + 1 + 14 = 17 bytes and three empty texts of 4
    // bytes each, giving 33.
    const qsizetype formulaAt = 4 + title.size() + 12;
    EXPECT_EQ(body.mid(4, title.size()), title);
    // A1 from B2: one row and one column back.
    EXPECT_EQ(body.mid(formulaAt, 4 + 5).toHex(' '),
              (word(15) + word(0) + QByteArray("\x4C\xFF\xFF\xFF\xC0", 5)).toHex(' '));
    EXPECT_TRUE(body.endsWith(word(2) + word(1) + word(2) + word(1) + word(2) + word(4) + word(4) + word(4) + word(4)));

    TCellValidation back;
    ReadDVRecord(body, back, reader, true, 0);
    EXPECT_EQ(back.Expression1(), QByteArray("A1>0"));
    EXPECT_TRUE(back.Expression2().isEmpty());
    EXPECT_EQ(back.InputTitle(), QStringLiteral("Title \u03B1"));
    EXPECT_EQ(back.Rects().RectsCount(), 2);
}

TEST_F(DVRecordTest, EightBitTextsAreTheLowBytesOfUnits)
{
    // Code page 1251 maps E9 to a Cyrillic letter, yet the text must read as U+00E9, so the code
    // page must play no part.
    SetXLSCodePage(1251);
    QByteArray body = QByteArray("\x01\x00\x00\x00", 4) + word(4) + '\x00' + "caf\xE9" + QByteArray(12, '\0');
    TCellValidation back;
    ReadDVRecord(body, back, reader, true, 0);
    EXPECT_EQ(back.InputTitle(), QStringLiteral("caf\u00E9"));
}

TEST_F(DVRecordTest, ShortBodiesReadWhatIsThere)
{
    TCellValidation v;
    v.SetValidationType(cvtIsInteger);
    v.SetValidationOperation(cvoGT);
    v.SetExpression1("5");
    v.SetErrorMessage(QStringLiteral("too small"));
    v.Rects().AddRect(0, 9, 0, 0);
    const QByteArray body = build(v);
    // Cuts the body at each length from empty to one byte short; below 4 bytes the options are
    // incomplete and the type stays cvtNone.
    for (qsizetype cut = 0; cut < body.size(); ++cut) {
        TCellValidation back;
        ReadDVRecord(body.left(cut), back, reader, true, 0);
        if (cut < 4)
            EXPECT_EQ(back.ValidationType(), cvtNone) << cut;
        else
            EXPECT_EQ(back.ValidationType(), cvtIsInteger) << cut;
        EXPECT_LE(back.Rects().RectsCount(), 1);
    }
    // An area count beyond the body reads the areas that are there.
    QByteArray counted = body;
    // The body ends in a 2-byte count and one 8-byte area, so the count's low byte is 10 from the
    // end.
    counted[counted.size() - 10] = 50;
    TCellValidation back;
    ReadDVRecord(counted, back, reader, true, 0);
    EXPECT_EQ(back.Rects().RectsCount(), 1);
    EXPECT_EQ(back.Expression1(), QByteArray("5"));
}

TEST_F(DVRecordTest, UndecodableFormulas)
{
    // The first formula claims 3 bytes: number token 1F, which needs an 8-byte value, and only 2
    // bytes after it.
    const QByteArray body = QByteArray("\x01\x00\x00\x00", 4) + kEmptyTexts + word(3) + word(0) +
                            QByteArray("\x1F\x00\x00", 3) + word(0) + word(0) + word(0);
    TCellValidation loose;
    // The fourth argument chooses what an undecodable formula does: false leaves the expression
    // empty, true raises an error.
    ReadDVRecord(body, loose, reader, false, 0);
    EXPECT_TRUE(loose.Expression1().isEmpty());
    TCellValidation strict;
    try {
        ReadDVRecord(body, strict, reader, true, 0);
        ADD_FAILURE() << "no error";
    } catch (const EXLSError &e) {
        EXPECT_EQ(e.ErrorCode(), EXLS_UNKNOWNFORMULA);
    }
}
