#include "spreadsheet/XLSCellValidation.h"
#include "outside/rtl_exceptions.h"

#include <gtest/gtest.h>

namespace {

class ValidationTest : public ::testing::Test {
protected:
    void SetUp() override { savedSeparator_ = XLSListSeparator(); }
    void TearDown() override { SetXLSListSeparator(savedSeparator_); }

    TCellValidations list;

private:
    char savedSeparator_ = ',';
};

template <typename F>
QString messageOf(F f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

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
    for (const auto &c : cases) {
        TCellValidation *v = list.AddExplicitListValidation(c.values, c.separator, true, true, true, true, cveStop,
                                                            {}, {}, {}, {}, 0, 0, 0, 0);
        EXPECT_EQ(v->ValidationType(), cvtInExplicitList);
        EXPECT_EQ(v->Expression1(), c.stored) << c.values.toStdString();
        EXPECT_TRUE(v->Expression2().isEmpty());
    }
    EXPECT_EQ(list.Count(), 5);
}
