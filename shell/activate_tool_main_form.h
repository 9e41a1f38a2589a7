#pragma once
// What a tool's main window does each time it is activated: follow the
// logging switch and the colour style the settings store holds now, restyle
// the grids of the tool windows and every styled form, then let the window
// refresh its own text settings.

#include <functional>

class QWidget;

// Unless the program is closing (Global_ToolIsClosing): re-reads the logging
// switch, logs ": activating main form" with the time, takes the store's
// style (its number less one, at least 0) as CurrentTMSStyle, gives it to
// the grids of every tool window and restyles every styled form of the
// application that shows an older style; then calls `callback` with -1 (when
// given) and colours `mainMenu` (a menu bar or menu, when given) with the
// style's back, text and selection colours.
void ActivateToolMainForm(QWidget *form, QWidget *mainMenu, const std::function<void(int)> &callback);
