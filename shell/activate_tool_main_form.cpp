/*
 * Brings a tool window up to date when it is activated. The stored style is followed first, and
 * the grids, the styled windows and the menu then all take that one value. The caller's callback
 * runs after the windows are restyled and before the menu is coloured.
 */
#include "activate_tool_main_form.h"

#include "multi_tool_base.h"
#include "outside/logging_utilities.h"
#include "tms_style_colours.h"
#include "tmsstyleablef.h"
#include "toolpagesu.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {

void ColourMenu(QWidget *menu, int style)
{
    QPalette p = menu->palette();
    const QColor back = ColorToQColor(GetStyleNormalBackColour(style));
    const QColor text = ColorToQColor(GetStyleNormalTextColour(style));
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::Button, back);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, ColorToQColor(GetStyleSelectionColour(style)));
    p.setColor(QPalette::HighlightedText, ColorToQColor(GetStyleSelectionTextColour(style)));
    menu->setPalette(p);
    // A child widget otherwise leaves its background to its parent, and the Window colour set
    // above would not be painted.
    menu->setAutoFillBackground(true);
}

}  // namespace

void ActivateToolMainForm(QWidget *form, QWidget *mainMenu, const std::function<void(int)> &callback)
{
    if (Global_ToolIsClosing)
        return;
    SetUpLogging();
    if (keeping_log)
        AddToLogFile(QStringLiteral(": activating main form"), true);
    FollowStoredTMSStyle();
    // Read only after FollowStoredTMSStyle, which may change CurrentTMSStyle; taken earlier it
    // could be the old style.
    const int style = CurrentTMSStyle;
    if (ToolWindowList)
        ToolWindowList->SetAllGridsToStyle(style);
    // Every styled window, the activated one included, catches up with the
    // style; one already painted in it is left alone.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *styled = qobject_cast<TTMSStylableForm *>(window))
            styled->ActivateEuzinho(form);
    if (callback)
        callback(-1);
    if (mainMenu)
        ColourMenu(mainMenu, style);
}
