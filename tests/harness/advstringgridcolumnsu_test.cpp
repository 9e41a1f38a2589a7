// The columns dialog driven through the grid harness: the grid's commands
// open it, the user's edits go through its named controls, and the harness
// list, acting as the grid's owner, takes every changed layout, so each edit
// shows in the grid at once.
#include "tests/harness/gridharness/gridharness.h"

#include "core/headingsU.h"
#include "outside/generalruntime_const.h"
#include "outside/maths_functions.h"
#include "outside/message_bus.h"
#include "outside/notifier.h"
#include "outside/rtl_formatting.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/user_folders.h"
#include "shell/advstringgridcolumnsu.h"
#include "shell/form_controls.h"
#include "shell/tool_data_module.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

using testsupport::Settle;

// Keeps list order, so a whole column order can be compared with one string list.
QStringList Captions(const TGrid_header_array &headings)
{
    QStringList out;
    for (const grid_head_type32 &h : headings)
        out << h.Caption;
    return out;
}

// The fixture plays the part of the program around the grid: it binds the harness list to the
// grid, answers the caption question from nextCaption, records notices in notes and counts the
// layouts the dialog sends in changes. A test sets these fields first, drives the controls, then
// reads the result from the dialog's Headings, the list's headings or the grid's cells.
class ColumnsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two hooks and the format settings are globals shared by the whole test program. They
        // are copied before a test replaces them, and TearDown puts the copies back; a hook left
        // in place would go on using a fixture that has been destroyed.
        savedRun = RunColumnsDialog;
        savedAsk = AskColumnCaption;
        savedSettings = FormatSettings();
        // Cleared so that a later true shows the dialog set it during the test, as the Del test
        // checks.
        Global_Update_Parser = false;
        TMVAdvStringGrid &g = grid();
        g.On_ShowColumnsDialog = nullptr;
        InstallColumnsDialog(g);
        // The owner of the grid: every changed layout becomes the list's
        // headings and the grid is bound to them again.
        g.On_GridHeadersChanged = [this](TMVAdvStringGrid *, const TGrid_header_array &headings) {
            // One count for each layout received, so a test can tell one notification for an edit
            // from none or several.
            ++changes;
            TGridHeaderList &list = win.List().GridHeadings();
            list.Clear();
            for (const grid_head_type32 &h : headings)
                list.AddOne(h);
            win.Bind();
        };
        g.On_Layout = [this](TMVAdvStringGrid *) { win.Events << QStringLiteral("Layout"); };
        // With saveResult false the && stops before SaveAsCustomised, so the handler reports
        // failure and no file is written.
        g.On_OKtoSaveCustomisedHeadings = [this](TMVAdvStringGrid *) {
            return saveResult && win.List().GridHeadings().SaveAsCustomised(THarnessList::HarnessListType);
        };
        // Takes the place of the caption question. The text comes in holding the current caption,
        // so it is recorded before the answer overwrites it. A null nextCaption stands for Cancel;
        // an empty but non-null string would count as an accepted answer.
        AskColumnCaption = [this](QWidget *, const QString &caption, const QString &, QString &text) {
            askedCaption = caption;
            askedText = text;
            if (nextCaption.isNull())
                return false;
            text = nextCaption;
            return true;
        };
    }
    void TearDown() override
    {
        RunColumnsDialog = savedRun;
        AskColumnCaption = savedAsk;
        SetFormatSettings(savedSettings);
        // The set-column test turns this on; left on, it would make the set-column page visible in
        // the opening test, which expects it hidden.
        Global_Reserved_For_Next_version = false;
        // A layout saved to disk would outlive the test: SaveAnswers expects no such file after a
        // "No".
        QFile::remove(TGridHeaderList::CustomisedFilename(THarnessList::HarnessListType));
    }

    TMVAdvStringGrid &grid() { return win.Grid(); }
    TGridHeaderList &listHeadings() { return win.List().GridHeadings(); }

    // Changes a heading of the list before the dialog is opened.
    template <class F> void EditListHeading(int n, F &&edit)
    {
        // The record is a copy, so the edit counts only once SetHeadingRec has written it back and
        // Bind has passed it to the grid.
        grid_head_type32 h = listHeadings().GetHeadingRec(n);
        edit(h);
        listHeadings().SetHeadingRec(n, h);
        win.Bind();
    }

    // "Layout", as the grid's menu sends it.
    TFormColumns &Open()
    {
        win.SendCommand(5029);
        TFormColumns *form = FormColumns();
        EXPECT_NE(form, nullptr);
        return *form;
    }

    // Selects the rows as a user does: clicks the first, adds the others and
    // ends with a Ctrl-click on `focus`.
    static void Select(TFormColumns &f, std::initializer_list<int> rows, int focus)
    {
        // The first call drops whatever was selected before and the loop adds the other rows. The
        // last call moves the current row with Select alone, so the rest stay selected: {0, 2, 3}
        // with focus 3 ends with three rows selected and row 3 current.
        f.ListBoxHeadings->setCurrentRow(*rows.begin(), QItemSelectionModel::ClearAndSelect);
        for (int r : rows)
            f.ListBoxHeadings->item(r)->setSelected(true);
        f.ListBoxHeadings->setCurrentRow(focus, QItemSelectionModel::Select);
        // Qt sends itemClicked for real mouse clicks, not for selections made in code, so the
        // signal is emitted by hand to run the dialog's click handling.
        emit f.ListBoxHeadings->itemClicked(f.ListBoxHeadings->item(focus));
    }

    // Data row 0 is the last fixed row, which holds the headings, and data row 1 is the first row
    // below it. With one fixed row they map to grid rows 0 and 1; with two, to 1 and 2.
    QString Cell(int ACol, int dataRow)
    {
        QString text;
        grid().GetFormattedCell(ACol, dataRow + grid().FixedRows() - 1, text);
        return text;
    }
    // The data row goes in as it is, without the fixed-row shift that Cell makes.
    drawgrid_data_rec Rec(int ACol, int dataRow) { return grid().GetADrawgridDataRec(ACol, dataRow, true); }

    // Looks for the text inside every notice recorded so far, so a test that needs to know which
    // click caused a notice clears the list first.
    bool Noticed(const QString &text) const
    {
        for (const TNotice &n : notes.notices)
            if (n.text.contains(text))
                return true;
        return false;
    }

    // The order of these three matters: members are destroyed in reverse, so the window goes
    // first, while the recording notifier is still in place to take whatever it reports. Questions
    // are answered Yes until a test calls setAnswer.
    TRecordingNotifier notes{nbYes};
    TScopedNotifier scope{notes};
    TGridHarnessWindow win{3};
    int changes = 0;
    // The answer the save handler gives; false plays an owner that could not save.
    bool saveResult = true;
    QString nextCaption, askedCaption, askedText;
    std::function<int(TFormColumns &)> savedRun;
    std::function<bool(QWidget *, const QString &, const QString &, QString &)> savedAsk;
    TLocaleFormatSettings savedSettings;
};

TEST_F(ColumnsDialogTest, LayoutCommandOpensTheOneDialogWithTheGridsHeadings)
{
    TFormColumns &f = Open();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Columns: Layout & Format"));
    EXPECT_EQ(HelpContextOf(&f), ColumnsLayoutHelpContext);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(win.Events.contains(QStringLiteral("Layout")));
    // An assertion that stops the test, because item(2) below is null when the list has fewer than
    // three rows.
    ASSERT_EQ(f.ListBoxHeadings->count(), 6);
    EXPECT_EQ(f.ListBoxHeadings->item(2)->text(), QStringLiteral("Freq."));
    EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheetLayout);
    // The set-column page waits for the next version.
    EXPECT_FALSE(f.PageControl1->isTabVisible(f.PageControl1->indexOf(f.TabSheetSetColumn)));
    // The grid's current column is the focused row.
    EXPECT_EQ(f.ListBoxHeadings->currentRow(), grid().CurrentCol());
    // The calculator lists the numeric columns only.
    EXPECT_EQ(f.ListBoxCalcHeadings->count(), 3);
    // Each control is found by its name.
    for (const char *name : {"ListBoxHeadings", "UpDown1", "ToolButtonLeft", "CheckBoxBold", "RadioGroupVisibility",
                             "SpinEditWidth", "SpinEditDecimals", "ComboBoxThreshold", "ColourListBoxText",
                             "ButtonSave", "ButtonRestore", "ComboBoxFormula", "ButtonComputeOK"})
        EXPECT_NE(f.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    // Opening again reuses the dialog and takes a fresh snapshot.
    EXPECT_EQ(&Open(), &f);
    // Opening the dialog, even twice, sends no layout to the owner; edits do.
    EXPECT_EQ(changes, 0);
}

TEST_F(ColumnsDialogTest, RetitledColumnShowsItsNewCaption)
{
    TFormColumns &f = Open();
    // The double-click handler works with the focused row, so row 2 is selected before the signal
    // is sent.
    Select(f, {2}, 2);
    nextCaption = QStringLiteral("Hits");
    emit f.ListBoxHeadings->itemDoubleClicked(f.ListBoxHeadings->item(2));
    EXPECT_EQ(askedCaption, QStringLiteral("Change Heading"));
    EXPECT_EQ(askedText, QStringLiteral("Freq."));
    EXPECT_EQ(Cell(2, 0), QStringLiteral("Hits"));
    // The owner's list gets a mark that the caption was edited as well as the new text.
    EXPECT_EQ(listHeadings().GetHeadingRec(2).CaptionEdited, 1);
    EXPECT_EQ(f.ListBoxHeadings->item(2)->text(), QStringLiteral("Hits"));
    EXPECT_EQ(changes, 1);
    // Cancelling the question changes nothing.
    nextCaption = QString();
    // With nextCaption null the hook returns false, and the count stays at the 1 left by the first
    // retitling.
    emit f.ListBoxHeadings->itemDoubleClicked(f.ListBoxHeadings->item(2));
    EXPECT_EQ(changes, 1);
}

TEST_F(ColumnsDialogTest, MovingColumnsNeverTouchesTheFirstRow)
{
    const QStringList opening{"N", "Word", "Freq.", "%", "Plot", "Date"};
    struct Case {
        int row;
        int steps;  // +1 the "up" arrow, -1 the "down" arrow
        QStringList order;
    };
    // The expected order alone tells whether a case moves anything: an order equal to opening
    // means the step must be refused.
    const Case cases[] = {
        {2, 1, {"N", "Freq.", "Word", "%", "Plot", "Date"}},
        {2, -1, {"N", "Word", "%", "Freq.", "Plot", "Date"}},
        {1, 1, opening},   // nothing moves into the first row's place
        {0, -1, opening},  // the first row never moves
        {5, -1, opening},  // the last row has nowhere to go
    };
    for (const Case &c : cases) {
        // Puts the opening order back, so a move made by one case does not carry over into the
        // next. The count is reset after the Bind, just before the dialog is used.
        win.List().AddStandardHeadings();
        win.Bind();
        changes = 0;
        TFormColumns &f = Open();
        Select(f, {c.row}, c.row);
        const int before = f.UpDown1->value();
        f.UpDown1->stepBy(c.steps);
        EXPECT_EQ(Captions(f.Headings), c.order) << c.row << " " << c.steps;
        const bool moved = c.order != opening;
        EXPECT_EQ(changes, moved ? 1 : 0) << c.row;
        // A refused step must leave the arrows' own value where it was, too, not just the columns.
        EXPECT_EQ(f.UpDown1->value() != before, moved) << c.row;
        // A step of +1 lowers the index: row 2 stepped by +1 lands at 2 - 1 = 1, so column 1 then
        // shows "Freq.", and the focus follows it there.
        if (moved) {
            // The grid shows the moved column's heading and data in its new place.
            const int to = c.row - c.steps;
            EXPECT_EQ(Cell(to, 0), opening[c.row]);
            EXPECT_EQ(f.ListBoxHeadings->currentRow(), to);
        }
    }
    // With the focus on the first row the arrows are switched off.
    TFormColumns &f = Open();
    // Row 0 has no legal move, so the arrows are off as soon as it takes the focus.
    Select(f, {0}, 0);
    EXPECT_FALSE(f.UpDown1->isEnabled());
    // So they are with more than one row selected.
    Select(f, {2, 3}, 2);
    EXPECT_FALSE(f.UpDown1->isEnabled());
    Select(f, {2}, 2);
    EXPECT_TRUE(f.UpDown1->isEnabled());
}

TEST_F(ColumnsDialogTest, HidingKeepsTheWidthNegativeAndShowingTakesTheWidthBox)
{
    TFormColumns &f = Open();
    const double ppi = f.logicalDpiX();
    Select(f, {3}, 3);
    // Hiding stores the old width of 80 as -80, so the size survives while the grid draws the
    // column 0 wide. The row's caption goes into brackets to mark it as hidden.
    f.RadioGroupVisibility->Button(1)->click();  // "Hide"
    EXPECT_EQ(f.Headings[3].Visible, 0);
    EXPECT_EQ(f.Headings[3].ScreenWidth, -80);
    EXPECT_EQ(f.HeadingRowText(3), QStringLiteral("( % )"));
    EXPECT_EQ(listHeadings().GetHeadingRec(3).ScreenWidth, -80);
    EXPECT_EQ(grid().ColWidths(3), 0);

    // A width typed while hidden stays negative.
    f.SpinEditWidth->setValue(1.5);
    // The box is in inches and the heading in pixels, so the value is multiplied by the screen's
    // dpi and rounded: at 96 dpi, 1.5 inches gives 144, stored as -144 until the column is shown.
    const int wanted = int(std::lround(1.5 * ppi));
    EXPECT_EQ(f.Headings[3].ScreenWidth, -wanted);
    f.RadioGroupVisibility->Button(0)->click();  // "Show"
    EXPECT_EQ(f.Headings[3].Visible, 1);
    EXPECT_EQ(f.Headings[3].ScreenWidth, wanted);
    EXPECT_EQ(f.HeadingRowText(3), QStringLiteral("%"));
    EXPECT_EQ(grid().ColWidths(3), wanted);

    // The Delete and Insert keys hide and show without touching the width.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the checks can follow at once and the event
    // can live on the stack.
    QApplication::sendEvent(f.ListBoxHeadings, &del);
    EXPECT_EQ(f.Headings[3].Visible, 0);
    EXPECT_EQ(f.Headings[3].ScreenWidth, wanted);
    // The stored width is still positive here, so the grid has to go by Visible, and not just by
    // the sign of ScreenWidth, to draw the column 0 wide.
    EXPECT_EQ(grid().ColWidths(3), 0);
    QKeyEvent ins(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    QApplication::sendEvent(f.ListBoxHeadings, &ins);
    EXPECT_EQ(f.Headings[3].Visible, 1);
    EXPECT_EQ(grid().ColWidths(3), wanted);
}

TEST_F(ColumnsDialogTest, WidthBoxInCentimetres)
{
    TFormColumns &f = Open();
    const double ppi = f.logicalDpiX();
    Select(f, {2}, 2);
    // At 96 dpi the 80 pixels are 80 / 96 = 0.833 inches, and 0.833 * 2.54 = 2.117 centimetres
    // after the switch. The small tolerances leave room for the rounding a spin box does to its
    // decimals.
    EXPECT_NEAR(f.SpinEditWidth->value(), 80 / ppi, 0.001);
    f.RadioButtonCentimetres->click();
    EXPECT_EQ(f.fUnits, 1);
    EXPECT_NEAR(f.SpinEditWidth->value(), 80 / ppi * 2.54, 0.002);
    EXPECT_EQ(f.Headings[2].ScreenWidth, 80);  // a change of unit is no change of width
    f.SpinEditWidth->setValue(5.08);           // two inches
    // 5.08 / 2.54 = 2 inches, which is 192 pixels at 96 dpi.
    EXPECT_EQ(f.Headings[2].ScreenWidth, int(std::lround(2 * ppi)));
    EXPECT_EQ(grid().ColWidths(2), int(std::lround(2 * ppi)));
    f.RadioButtonInches->click();
    EXPECT_NEAR(f.SpinEditWidth->value(), 2.0, 0.001);
}

TEST_F(ColumnsDialogTest, AlignmentFourOrMoreStaysFixed)
{
    // The heading is changed before the dialog opens, because the dialog works on the headings it
    // reads at that moment.
    EditListHeading(5, [](grid_head_type32 &h) { h.Alignment = 4; });
    TFormColumns &f = Open();
    // Both columns are selected with the focus on the ordinary one, so the toolbar is on and its
    // clicks apply to the pair. Column 5 must still keep its 4, both when the focus settings are
    // carried over and when a button is pressed.
    Select(f, {2, 5}, 2);
    f.ToolButtonLeft->click();
    EXPECT_EQ(f.Headings[2].Alignment, 1);
    EXPECT_EQ(f.Headings[5].Alignment, 4);
    EXPECT_EQ(Rec(2, 1).heading.Alignment, 1);
    EXPECT_EQ(Rec(5, 1).heading.Alignment, 4);
    f.ToolButtonCentre->click();
    EXPECT_EQ(Rec(2, 1).heading.Alignment, 0);
    EXPECT_EQ(Rec(5, 1).heading.Alignment, 4);
    // Focusing the fixed column switches its alignment and typeface off.
    Select(f, {5}, 5);
    EXPECT_FALSE(f.ToolBarAlignment->isEnabled());
    EXPECT_FALSE(f.GroupBoxTypeface->isEnabled());
    Select(f, {2}, 2);
    EXPECT_TRUE(f.ToolBarAlignment->isEnabled());
    // The Centre click left alignment 0 in column 2, and refocusing the column must show that on
    // the buttons.
    EXPECT_TRUE(f.ToolButtonCentre->isChecked());
}

TEST_F(ColumnsDialogTest, TypefaceBitsReachTheGrid)
{
    TFormColumns &f = Open();
    Select(f, {1}, 1);
    f.CheckBoxBold->click();
    f.CheckBoxStrikeout->click();
    // Bold is bit 2 and strikeout bit 16, which makes 18. The next two clicks take bold off and
    // put italics, bit 4, on: 4 + 16 = 20, with strikeout untouched.
    EXPECT_EQ(Rec(1, 1).heading.TypefaceBits, 2 | 16);
    f.CheckBoxBold->click();
    f.CheckBoxItalics->click();
    EXPECT_EQ(Rec(1, 1).heading.TypefaceBits, 4 | 16);
    // Column 2 was not selected, so it keeps its plain typeface.
    EXPECT_EQ(Rec(2, 1).heading.TypefaceBits, 0);
}

TEST_F(ColumnsDialogTest, DecimalsOnThreeSelectedRowsAtOnce)
{
    TFormColumns &f = Open();
    // Rows 0 and 3 must start with different decimals; if they were equal, the carrying over
    // checked below would prove nothing.
    ASSERT_EQ(f.Headings[0].DecimalPlaces, 0);
    ASSERT_EQ(f.Headings[3].DecimalPlaces, 2);
    // Clicking one of the selected rows carries its settings to the others.
    Select(f, {0, 2, 3}, 3);
    EXPECT_EQ(f.Headings[0].DecimalPlaces, 2);
    EXPECT_EQ(f.Headings[2].DecimalPlaces, 2);
    EXPECT_EQ(f.Headings[2].ScreenWidth, 80);
    EXPECT_EQ(f.Headings[0].ScreenWidth, 80);
    f.SpinEditDecimals->setValue(3);
    for (int r : {0, 2, 3})
        EXPECT_EQ(f.Headings[r].DecimalPlaces, 3) << r;
    // Row 1 lies between the selected rows but is not one of them, so its decimals stay at 0.
    EXPECT_EQ(f.Headings[1].DecimalPlaces, 0);
    EXPECT_EQ(Cell(2, 1), QStringLiteral("3.000"));
    // The percent sign stays after the longer number.
    EXPECT_EQ(Cell(3, 1), QStringLiteral("0.010%"));
    // A text column has no decimals to set.
    Select(f, {1}, 1);
    EXPECT_FALSE(f.SpinEditDecimals->isEnabled());
    EXPECT_FALSE(f.ComboBoxThreshold->isEnabled());
    EXPECT_TRUE(f.ComboBoxThreshold->currentText().isEmpty());
}

TEST_F(ColumnsDialogTest, ThresholdFollowsTheUsersSeparatorAndRefusesWhatIsNoNumber)
{
    TLocaleFormatSettings comma = FormatSettings();
    comma.DecimalSeparator = QLatin1Char(',');
    comma.ThousandSeparator = QLatin1Char('.');
    // Set before the dialog opens, so that the threshold list is filled with the comma as its
    // decimal separator. TearDown puts the former settings back.
    SetFormatSettings(comma);
    TFormColumns &f = Open();
    QComboBox *box = f.ComboBoxThreshold;
    // One item for -999999, one for 0, then thirteen powers of ten from 0.1 down: item n holds 10
    // to the power -(n - 1), so item 14 has its 1 in the thirteenth decimal place.
    ASSERT_EQ(box->count(), 15);
    EXPECT_EQ(box->itemText(0), QStringLiteral("-999999,0"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("0,0"));
    EXPECT_EQ(box->itemText(2), QStringLiteral("0,1"));
    EXPECT_EQ(box->itemText(3), QStringLiteral("0,01"));
    EXPECT_EQ(box->itemText(14), QStringLiteral("0,0000000000001"));

    Select(f, {2}, 2);
    // The threshold is taken while the text is being edited; no Enter or change of focus is
    // needed.
    box->setEditText(QStringLiteral("2,5"));
    EXPECT_FLOAT_EQ(f.Headings[2].VisibilityThreshold, 2.5f);
    // Frequencies 3, 2 and 1: only the 3 passes.
    EXPECT_EQ(Cell(2, 1), QStringLiteral("3"));
    EXPECT_EQ(Cell(2, 2), QString());
    const int before = changes;
    // Under these settings the point is the thousand separator, so "2.5" is refused and not read
    // as 25 or 2.5. "1,2,3" has two decimal separators and "-" has no digits.
    for (const char *bad : {"abc", "2.5", "1,2,3", "-"}) {
        box->setEditText(QString::fromLatin1(bad));
        EXPECT_FLOAT_EQ(f.Headings[2].VisibilityThreshold, 2.5f) << bad;
    }
    EXPECT_EQ(changes, before);
    // Leaving the box with such a text says so and shows the value again.
    box->setEditText(QStringLiteral("abc"));
    // The signal is emitted by hand to stand for leaving the box. Until then a bad text is ignored
    // quietly, so half-typed numbers do not raise a notice.
    emit box->lineEdit()->editingFinished();
    EXPECT_TRUE(Noticed(QStringLiteral("abc")));
    EXPECT_EQ(box->currentText(), QStringLiteral("2,5"));
    // Refused on several selected rows too: none of them changes.
    Select(f, {2, 3}, 3);
    box->setEditText(QStringLiteral("x1"));
    EXPECT_FLOAT_EQ(f.Headings[3].VisibilityThreshold, 0.0f);
    EXPECT_FLOAT_EQ(f.Headings[2].VisibilityThreshold, 0.0f);  // the focus carried row 3's value
    // An exponent needs no separator, so the same text is valid under any locale. It goes to both
    // selected rows; row 2 is checked although the focus is on row 3.
    box->setEditText(QStringLiteral("1E-6"));
    EXPECT_FLOAT_EQ(f.Headings[2].VisibilityThreshold, 1e-6f);
    // A focused row shows its value with three significant digits.
    Select(f, {2}, 2);
    EXPECT_EQ(box->currentText(), QStringLiteral("1E-6"));
}

// A threshold shows with three significant digits, rounded half away from
// zero on the 15 digits the value shows of itself, as every number the
// suite formats (a Python decimal ROUND_HALF_UP recount gives the same).
// The thresholds are floats: 1.005 as a float lies below 1.005 even in 15
// digits, so it shows as "1"; the exact halves 1.125 and 12.25 round up.
TEST_F(ColumnsDialogTest, ThresholdShowsRoundedHalfAwayFromZero)
{
    TFormColumns &f = Open();
    // Rounding to three digits can carry into the next power of ten: 999.5 becomes 1000 and shows
    // as 1E3. Negative halves go away from zero, so -1.125 shows as -1.13, not -1.12. The switch
    // to an exponent lies between 0.00001 and 1E-6.
    const struct {
        float threshold;
        const char *shown;
    } cases[] = {
        {1.125f, "1.13"},  {-1.125f, "-1.13"}, {2.125f, "2.13"},      {12.25f, "12.3"},  {1225.0f, "1.23E3"},
        {0.1875f, "0.188"}, {999.5f, "1E3"},   {1.005f, "1"},         {0.3f, "0.3"},     {1e-5f, "0.00001"},
        {1e-6f, "1E-6"},    {2.5f, "2.5"},     {123456789.0f, "1.23E8"}, {0.0f, "0"},
    };
    for (const auto &c : cases) {
        // The value is written straight into the dialog's own headings, past the box. The focus
        // then goes to row 3 and back to row 2, because the box takes its text from a row when
        // that row gets the focus.
        f.Headings[2].VisibilityThreshold = c.threshold;
        Select(f, {3}, 3);
        Select(f, {2}, 2);
        EXPECT_EQ(f.ComboBoxThreshold->currentText(), QString::fromLatin1(c.shown)) << c.threshold;
    }
}

TEST_F(ColumnsDialogTest, ColoursAndCaseChangeTheGridAtOnce)
{
    // Column 1 is made case-settable before the dialog opens; column 2 is left as it was, and the
    // case group is off when it has the focus.
    EditListHeading(1, [](grid_head_type32 &h) { h.CaseSettable = 1; h.LetterCase = 3; });
    TFormColumns &f = Open();
    Select(f, {1}, 1);
    // Finds a colour by its value, not by its position, then sends the click by hand, as selecting
    // a row in code does not. FAIL leaves just the lambda, so the checks after it still run.
    auto pick = [](TColumnsColourListBox *list, TColor colour) {
        for (int i = 0; i < list->count(); ++i)
            if (list->GetAColour(i) == colour) {
                list->setCurrentRow(i);
                emit list->itemClicked(list->item(i));
                return;
            }
        FAIL() << "colour not listed";
    };
    pick(f.ColourListBoxText, clRed);
    pick(f.ColourListBoxBackground, clYellow);
    EXPECT_EQ(Rec(1, 1).heading.TextColour, clRed);
    EXPECT_EQ(Rec(1, 1).heading.BackgroundColour, clYellow);
    EXPECT_EQ(Rec(2, 1).heading.TextColour, clBlack);

    const struct {
        int item;
        const char *text;
    } cases[] = {{0, "LO"}, {1, "Lo"}, {2, "lo"}, {3, "lo"}};
    // The harness word is already "lo", so items 2 and 3 look the same in the cell; the LetterCase
    // check is what tells them apart.
    for (const auto &c : cases) {
        f.RadioGroupCase->Button(c.item)->click();
        EXPECT_EQ(Rec(1, 1).heading.LetterCase, c.item);
        EXPECT_EQ(Cell(1, 1), QString::fromLatin1(c.text)) << c.item;
    }
    // A column whose case cannot be set keeps it.
    Select(f, {1, 2}, 1);
    f.RadioGroupCase->Button(0)->click();
    EXPECT_EQ(f.Headings[2].LetterCase, 0);
    EXPECT_EQ(f.Headings[1].LetterCase, 0);
    Select(f, {2}, 2);
    EXPECT_FALSE(f.RadioGroupCase->isEnabled());
}

TEST_F(ColumnsDialogTest, SavedLayoutLoadsForTheListTypeAndRestoreDeletesIt)
{
    const QString file = UserReadWriteFolder() + QLatin1Char('/') +
                         QString::fromLatin1(list_type_as_string[THarnessList::HarnessListType]) +
                         QStringLiteral(" customised.dat");
    // Checked before the removal below, so that the file removed here is the one the dialog will
    // later write and delete.
    ASSERT_EQ(TGridHeaderList::CustomisedFilename(THarnessList::HarnessListType), file);
    QFile::remove(file);
    TFormColumns &f = Open();
    Select(f, {2}, 2);
    nextCaption = QStringLiteral("Hits");
    f.ListBoxHeadingsDblClick();
    // Moves the focused column from 2 to 1, so the saved layout differs from the standard one in
    // both a caption and the order.
    f.UpDown1->stepBy(1);
    ASSERT_EQ(Captions(f.Headings), (QStringList{"N", "Hits", "Word", "%", "Plot", "Date"}));

    f.ButtonSave->click();
    EXPECT_TRUE(Noticed(Format(_MVSaveTheseSettings, {QString::fromLatin1(list_type_as_string[21])})));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(Noticed(file));
    // A fresh list, unconnected with the window, so its captions come from the saved file and not
    // from headings still in memory.
    TGridHeaderList loaded(THarnessList::HarnessListType);
    ASSERT_TRUE(loaded.LoadStandardSet(THarnessList::HarnessListType));
    ASSERT_EQ(loaded.Count(), 6);
    EXPECT_EQ(loaded.Caption(1), QStringLiteral("Hits"));
    EXPECT_EQ(loaded.Caption(2), QStringLiteral("Word"));

    notes.notices.clear();
    const int before = changes;
    f.ButtonRestore->click();
    EXPECT_TRUE(Noticed(file));  // asked before deleting
    EXPECT_FALSE(QFile::exists(file));
    // The whole restore reaches the owner as one change, though it undoes both a new caption and a
    // move.
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(Captions(f.Headings), (QStringList{"N", "Word", "Freq.", "%", "Plot", "Date"}));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("Word"));
    EXPECT_EQ(Cell(2, 0), QStringLiteral("Freq."));
    // The data has moved back with its heading: column 1 shows the word again.
    EXPECT_EQ(Cell(1, 1), QStringLiteral("lo"));

    // With nothing edited Restore still gives the grid its layout back.
    f.ButtonRestore->click();
    // The file is already gone and the layout is standard, yet the owner is told once more.
    EXPECT_EQ(changes, before + 2);
}

TEST_F(ColumnsDialogTest, SaveAnswers)
{
    TFormColumns &f = Open();
    // "No" saves nothing.
    notes.setAnswer(nbNo);
    f.ButtonSave->click();
    const QString file = TGridHeaderList::CustomisedFilename(THarnessList::HarnessListType);
    EXPECT_FALSE(QFile::exists(file));
    // The owner's failure is told with the file name.
    notes.setAnswer(nbYes);
    // Makes the owner's handler return false without touching the disk, so the dialog has a
    // failure to report.
    saveResult = false;
    notes.notices.clear();
    f.ButtonSave->click();
    EXPECT_TRUE(Noticed(QStringLiteral("Failed to save ") + file));
    // Without an owner's handler the button does nothing.
    grid().On_OKtoSaveCustomisedHeadings = nullptr;
    TFormColumns &g = Open();
    notes.notices.clear();
    g.ButtonSave->click();
    // Not even the question whether to save is asked.
    EXPECT_TRUE(notes.notices.isEmpty());
}

TEST(ColumnsFormulaTest, PrecedenceBrackets)
{
    // A run of products after a plus or minus gets one pair of brackets around the whole run. A
    // product that comes first, as in 2*3+4, and a formula already bracketed, as in (1+2)*3, stay
    // as they are. The opening bracket goes right after the operator, so a space typed there ends
    // up inside it.
    const std::pair<const char *, const char *> cases[] = {
        {"1+2*3*4", "1+(2*3*4)"}, {"2*3+4", "2*3+4"},     {"(1+2)*3", "(1+2)*3"},
        {"1+2×3", "1+(2×3)"},     {"1+2*3+4", "1+(2*3)+4"}, {"1-6÷2", "1-(6÷2)"},
        {"1 + 2.5 * 3", "1 +( 2.5 * 3)"}, {"4+5", "4+5"},
    };
    // The × and ÷ signs take two bytes each in UTF-8, so reading these strings as Latin-1 would
    // give the wrong characters.
    for (const auto &[in, out] : cases)
        EXPECT_EQ(FormulaWithPrecedenceBrackets(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(ColumnsFormulaTest, BracketBalance)
{
    // The result is the opening brackets less the closing ones: "((1+2" gives 2 and "1+2)" gives
    // -1. Round and square brackets count alike, so "(1+2]" comes out as 0.
    const std::pair<const char *, int> cases[] = {
        {"(1+2)", 0}, {"((1+2", 2}, {"(1+2]", 0}, {"1+2)", -1}, {"[(1)]", 0}, {"", 0},
    };
    for (const auto &[in, balance] : cases)
        EXPECT_EQ(FormulaBracketBalance(QString::fromLatin1(in)), balance) << in;
}

// Adds the owner's side of computed columns to the dialog fixture. The grid's two events write
// what they are asked into tried and created as short strings, and a request to keep a new formula
// column really adds one. RunWithFormula plays the user in the modal dialog.
class ComputeColumnTest : public ColumnsDialogTest {
protected:
    void SetUp() override
    {
        // The base goes first: it installs the dialog on the grid and sets the hooks that the
        // events below rely on.
        ColumnsDialogTest::SetUp();
        grid().On_NewColumnToTry = [this](TMVAdvStringGrid *, TNewColumnType type, const QString &formula) {
            tried << QStringLiteral("%1 %2").arg(type).arg(formula);
            return true;
        };
        grid().On_NewColumnCreating = [this](TMVAdvStringGrid *, TNewColumnType type, TDeleteOrKeep keeping,
                                             int toDelete) {
            created << QStringLiteral("%1 %2 %3").arg(type).arg(keeping).arg(toDelete);
            // Type 0 with keeping 1 is a formula column to be kept. Other requests, such as those
            // for set columns, are recorded and change nothing.
            if (type == 0 && keeping == 1) {
                // A copy of the "Freq." heading, so the new column takes over its settings.
                grid_head_type32 h = listHeadings().GetHeadingRec(2);
                h.IsComputed = 1;
                h.Caption = FormColumns()->ComboBoxFormula->currentText();
                // Read before AddOne, so it is the index the new heading will have: 6 when there
                // are six headings.
                h.OriginalColumn = int16_t(listHeadings().Count());
                listHeadings().AddOne(h);
                win.Bind();
            }
        };
    }

    // "New column" with the user typing a formula and pressing OK; the
    // dialog's modal result.
    int RunWithFormula(const QString &formula)
    {
        // Stays at -1 if the command never runs the dialog, which keeps that case apart from the
        // modal results the tests expect.
        int result = -1;
        // Stands in for the modal loop: it shows the dialog, types the formula, presses OK and
        // hands back the result at once. It refers to the local result, so it is meant to run just
        // within this call.
        RunColumnsDialog = [&](TFormColumns &d) {
            d.show();
            // Read while the dialog is running, because the Layout page is switched on again once
            // it has closed.
            layoutPageEnabled = d.PageControl1->isTabEnabled(d.PageControl1->indexOf(d.TabSheetLayout));
            activePage = d.PageControl1->currentWidget();
            d.ComboBoxFormula->setEditText(formula);
            d.ButtonComputeOK->click();
            return result = d.ModalResult();
        };
        win.SendCommand(5052);
        return result;
    }

    QStringList tried, created;
    // Starts as true so that a false can come only from the hook having run.
    bool layoutPageEnabled = true;
    QWidget *activePage = nullptr;
};

TEST_F(ComputeColumnTest, OKAddsTheColumnWithPrecedenceBrackets)
{
    EXPECT_EQ(RunWithFormula(QStringLiteral("1+2*3*4")), mrOk);
    TFormColumns &f = *FormColumns();
    EXPECT_FALSE(layoutPageEnabled);
    EXPECT_EQ(activePage, f.TabSheetCompute);
    EXPECT_TRUE(Noticed(QStringLiteral("1+(2*3*4)")));  // asked before the brackets go in
    EXPECT_EQ(tried, QStringList{QStringLiteral("0 1+(2*3*4)")});
    // Type 0, keep 1, and -1 because there is no column to delete.
    EXPECT_EQ(created, QStringList{QStringLiteral("0 1 -1")});
    EXPECT_EQ(grid().ColCount(), 7);
    // The handler takes the caption from the formula box, so this also shows that the brackets
    // were written back into the box before the column was made.
    EXPECT_EQ(Cell(6, 0), QStringLiteral("1+(2*3*4)"));
    EXPECT_TRUE(win.Events.contains(QStringLiteral("Layout")));
    EXPECT_TRUE(f.PageControl1->isTabEnabled(f.PageControl1->indexOf(f.TabSheetLayout)));
    EXPECT_FALSE(f.isVisible());

    // Saying no to the brackets keeps the typed formula.
    tried.clear();
    notes.setAnswer(nbNo);
    RunWithFormula(QStringLiteral("2+3*4"));
    EXPECT_EQ(tried, QStringList{QStringLiteral("0 2+3*4")});
}

TEST_F(ComputeColumnTest, UnbalancedAndEmptyFormulasAddNothing)
{
    // Two brackets open and one closes, a balance of 1, so OK is refused before the grid is asked
    // to try the formula.
    EXPECT_EQ(RunWithFormula(QStringLiteral("((1+2)*3")), mrNone);  // the dialog stays
    EXPECT_TRUE(Noticed(QStringLiteral("((1+2)*3")));
    EXPECT_TRUE(tried.isEmpty());
    EXPECT_TRUE(created.isEmpty());
    // The refused OK left the dialog open, so it is hidden by hand before the next run.
    FormColumns()->hide();

    notes.notices.clear();
    EXPECT_EQ(RunWithFormula(QStringLiteral("(1+2]*3")), mrOk);  // balanced
    EXPECT_EQ(created.size(), 1);

    notes.notices.clear();
    tried.clear();
    RunWithFormula(QString());
    EXPECT_TRUE(Noticed(MVPleaseCheckSettings));
    EXPECT_TRUE(tried.isEmpty());
    // The one column is still that of the balanced formula, which is why the grid has 6 + 1 = 7
    // columns.
    EXPECT_EQ(created.size(), 1);
    EXPECT_EQ(grid().ColCount(), 7);
}

TEST_F(ComputeColumnTest, NewColumnNeedsBothEventsOfTheGrid)
{
    // With one of the two events gone, the command must not even create the dialog, so
    // FormColumns() stays null.
    grid().On_NewColumnToTry = nullptr;
    win.SendCommand(5052);
    EXPECT_EQ(FormColumns(), nullptr);
    EXPECT_FALSE(win.Events.contains(QStringLiteral("Layout")));
}

TEST_F(ComputeColumnTest, DelMovesTheLastColumnIntoItsPlace)
{
    const QString formula = QStringLiteral("column(\"Freq.\")*2");
    // Turns column 3 into a computed column; its formula is kept as its caption, and that is where
    // Edit and Del get it.
    EditListHeading(3, [&](grid_head_type32 &h) { h.IsComputed = 1; h.Caption = formula; });
    TFormColumns &f = Open();
    Select(f, {2}, 2);
    EXPECT_FALSE(f.ButtonDelComputed->isVisible());
    Select(f, {3}, 3);
    EXPECT_TRUE(f.ButtonDelComputed->isVisible());
    ASSERT_TRUE(f.ButtonEditComputed->isVisible());
    // Edit puts the column's formula into the formula box.
    f.ButtonEditComputed->click();
    EXPECT_EQ(f.ComboBoxFormula->currentText(), formula);
    EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheetCompute);
    // The box is emptied and the page turned back, so that the checks after Del show what Del
    // itself does and not what Edit left behind.
    f.ComboBoxFormula->setEditText(QString());
    f.PageControl1->setCurrentWidget(f.TabSheetLayout);
    f.ButtonDelComputed->click();
    EXPECT_TRUE(Noticed(Format(_MVDeleteS, {formula})));
    // The gap is filled by the last column and the others do not shift: "Date" goes from place 5
    // to 3 and "Plot" stays at 4.
    EXPECT_EQ(Captions(f.Headings), (QStringList{"N", "Word", "Freq.", "Date", "Plot"}));
    EXPECT_EQ(f.ComboBoxFormula->currentText(), formula);
    // findText gives -1 for a missing text, so the formula must also be in the drop-down list,
    // ready to be picked again.
    EXPECT_GE(f.ComboBoxFormula->findText(formula), 0);
    EXPECT_TRUE(Global_Update_Parser);
    EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheetCompute);
    EXPECT_EQ(grid().ColCount(), 5);
    EXPECT_EQ(Cell(3, 0), QStringLiteral("Date"));
    EXPECT_EQ(Cell(4, 0), QStringLiteral("Plot"));
}

TEST_F(ComputeColumnTest, FormulaPiecesFromTheLists)
{
    TFormColumns &f = Open();
    QLineEdit *line = f.ComboBoxFormula->lineEdit();
    line->clear();
    f.ListBoxCalcHeadings->setCurrentRow(1);  // "Freq."
    f.InsertFormulaPiece(f.ListBoxCalcHeadings);
    f.CalculatorButtonClick(QStringLiteral("×"));
    f.ListBoxFunctions->setCurrentRow(2);
    f.InsertFormulaPiece(f.ListBoxFunctions);
    f.SpinEditAbsoluteRow->setValue(3);
    // The cell piece combines two controls: the heading selected in the calculator's list and the
    // row number in this box.
    f.InsertFormulaPiece(f.SpinEditAbsoluteRow);
    f.CalculatorButtonClick(QStringLiteral(")"));
    // Ticked after the first column piece, so the result holds both forms: column for the first
    // and columnC for the last.
    f.CheckBoxCumulative->setChecked(true);
    f.ListBoxFunctions->setCurrentRow(0);
    f.InsertFormulaPiece(f.ListBoxFunctions);
    f.InsertFormulaPiece(f.ListBoxCalcHeadings);
    EXPECT_EQ(line->text(),
              QStringLiteral(" column(\"Freq.\") × sqrt(  cell(\"Freq.\";3) ) pi  columnC(\"Freq.\") "));
    // A list with no row selected gives nothing.
    line->clear();
    // Clearing the selection leaves the list's current row in place, so the piece has to go by
    // what is selected, not by the current row.
    f.ListBoxFunctions->clearSelection();
    f.InsertFormulaPiece(f.ListBoxFunctions);
    EXPECT_TRUE(line->text().isEmpty());
}

TEST_F(ComputeColumnTest, SetColumnsAreAddedAndDeletedThroughTheGrid)
{
    // Set before the dialog opens, so that the set-column page is visible when it does.
    Global_Reserved_For_Next_version = true;
    for (int n : {4, 5})
        EditListHeading(n, [](grid_head_type32 &h) { h.IsComputed = 1; h.IsSetColumn = 1; });
    TFormColumns &f = Open();
    ASSERT_TRUE(f.PageControl1->isTabVisible(f.PageControl1->indexOf(f.TabSheetSetColumn)));
    f.PageControl1->setCurrentWidget(f.TabSheetSetColumn);
    ASSERT_EQ(f.ListBoxDeletable->count(), 2);
    EXPECT_TRUE(f.ButtonDeleteSetColumn->isEnabled());
    // Drops any selection the page made by itself, to reach the case of pressing Delete with
    // nothing selected.
    f.ListBoxDeletable->clearSelection();
    f.ButtonDeleteSetColumn->click();
    EXPECT_TRUE(created.isEmpty());
    EXPECT_TRUE(Noticed(QStringLiteral("No column is selected.")));
    f.ListBoxDeletable->setCurrentRow(1);
    emit f.ListBoxDeletable->itemClicked(f.ListBoxDeletable->item(1));
    EXPECT_EQ(f.ButtonDeleteSetColumn->text(), Format(_MVDeleteXQ, {QStringLiteral("Date")}));
    f.ButtonDeleteSetColumn->click();
    // Type 1 is a set column and 0 asks for deletion. The last number is the place in the grid, 5
    // for "Date", not its row 1 in the list of deletable columns.
    EXPECT_EQ(created, QStringList{QStringLiteral("1 0 5")});
    created.clear();
    Open();
    f.ButtonAddSetColumn->click();
    // Adding asks to keep, 1, and has no column to delete, hence -1.
    EXPECT_EQ(created, QStringList{QStringLiteral("1 1 -1")});
}

TEST_F(ColumnsDialogTest, HelpAndFormulaFocusGoToTheMainWindow)
{
    TFormColumns &f = Open();
    f.ButtonHelp->click();
    f.ButtonComputeHelp->click();
    // Lets pending events run before the topics are read; they arrive in the order of the clicks.
    Settle();
    EXPECT_EQ(win.HelpTopics, (QList<int>{1320, 1270}));

    QList<std::pair<uint32_t, qintptr>> received;
    // A window handle that just records what it gets, in place of the main window. It refers to
    // the local list, so it is unregistered before the test ends.
    const TWindowHandle main = RegisterWindowHandle([&](uint32_t msg, qintptr wParam, qintptr) -> qintptr {
        received.append({msg, wParam});
        return 0;
    });
    grid().MainWindowHandle = main;
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    // The focus events are sent straight to the box, so the test does not depend on its window
    // being active on the desktop.
    QApplication::sendEvent(f.ComboBoxFormula, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(f.ComboBoxFormula, &out);
    Settle();
    UnregisterWindowHandle(main);
    // The same message goes out for both events, with 1 when the box gets the focus and 0 when it
    // loses it.
    EXPECT_EQ(received, (QList<std::pair<uint32_t, qintptr>>{{1374u, 1}, {1374u, 0}}));
}

}  // namespace
