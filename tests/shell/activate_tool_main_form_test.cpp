/*
 * Checks how ActivateToolMainForm spreads the stored style number. A stored 6 becomes style 5 and
 * reaches the registered grid, the shown styled forms and the menu's palette, and the callback
 * gets -1; while the program is closing, none of this happens. The function works through globals,
 * so the fixture seeds the token store and the tool window list before a test and sets the globals
 * back after it.
 */
#include "shell/activate_tool_main_form.h"

#include "outside/tokvault.h"
#include "shell/multi_tool_base.h"
#include "shell/tms_style_colours.h"
#include "shell/tmsstyleablef.h"
#include "shell/toolpagesu.h"

#include <QMenuBar>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands for a results grid of a tool window.
class TStandInGrid : public QObject, public IToolWindowGrid {
public:
    uint8_t _KindOfDisplay() const override { return 0; }
    uint8_t _CurrentListType() const override { return 0; }
    bool IsShowing() const override { return true; }
    void TellGrid(int) override {}
    void SetComponentStyle(int AStyle) override { styles.append(AStyle); }
    QList<int> styles;
};

class ActivateMainForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedStyle = CurrentTMSStyle;
        // 14 differs from the 5 that the stored 6 leads to (6 - 1), so a test can tell a style
        // that was taken over from one left alone.
        CurrentTMSStyle = 14;
        Global_ToolIsClosing = false;
        SetTokvaultValue(-1, QStringLiteral("TMSOfficeStyleNum"), 6);
        ToolWindowList = std::make_unique<TToolWindowList>();
        ToolWindowList->Add(std::make_unique<TToolWindowHolder>(QStringLiteral("grid"), &grid, tw_grid, 1));
    }
    void TearDown() override
    {
        // The list's holder keeps a plain pointer to grid, a member of this fixture, so the list
        // has to go before the fixture does.
        ToolWindowList.reset();
        SetTokvaultValue(-1, QStringLiteral("TMSOfficeStyleNum"), 1);
        Global_ToolIsClosing = false;
        CurrentTMSStyle = savedStyle;
    }
    uint8_t savedStyle = 0;
    TStandInGrid grid;
};

}  // namespace

TEST_F(ActivateMainForm, TakesTheStoredStyleForGridsFormsAndMenuThenCallsBack)
{
    TTMSStylableForm mainForm;
    TTMSStylableForm otherWindow;
    TTMSStylableForm hiddenWindow;
    mainForm.show();
    otherWindow.show();
    QMenuBar menu(&mainForm);
    QList<int> calls;

    ActivateToolMainForm(&mainForm, &menu, [&](int n) { calls.append(n); });

    EXPECT_EQ(CurrentTMSStyle, 5) << "the store counts styles from 1";
    EXPECT_EQ(grid.styles, QList<int>{5});
    EXPECT_EQ(mainForm.currentStyle, 5);
    EXPECT_EQ(otherWindow.currentStyle, 5) << "every styled window follows";
    EXPECT_EQ(hiddenWindow.currentStyle, TMSStyleNotStyled) << "a hidden one catches up when shown";
    EXPECT_EQ(calls, QList<int>{-1});
    EXPECT_EQ(menu.palette().color(QPalette::Window), ColorToQColor(GetStyleNormalBackColour(5)));
    EXPECT_EQ(menu.palette().color(QPalette::Highlight), ColorToQColor(GetStyleSelectionColour(5)));

    // No menu and no callback are fine.
    SetTokvaultValue(-1, QStringLiteral("TMSOfficeStyleNum"), 0);
    // A stored 0 would come out as 0 - 1 = -1; the result is held at 0.
    ActivateToolMainForm(&mainForm, nullptr, {});
    EXPECT_EQ(CurrentTMSStyle, 0) << "never below the first style";
    EXPECT_EQ(mainForm.currentStyle, 0);
}

TEST_F(ActivateMainForm, AClosingProgramChangesNothing)
{
    TTMSStylableForm mainForm;
    mainForm.show();
    Global_ToolIsClosing = true;
    bool called = false;
    ActivateToolMainForm(&mainForm, nullptr, [&](int) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(CurrentTMSStyle, 14);
    EXPECT_TRUE(grid.styles.isEmpty());
    EXPECT_EQ(mainForm.currentStyle, TMSStyleNotStyled);
}
