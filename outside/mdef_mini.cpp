#include "mdef_mini.h"

// Process-wide: the program's own main window and its colours and fonts.
TWindowHandle global_own_HWnd = 0;
colour_and_typeface_rec global_colours_and_typefaces;

bool MessageFromCallingProgram(uint32_t msg, qintptr wParam, qintptr lParam, int32_t &command)
{
    Q_UNUSED(lParam);
    command = 0;
    if (msg != MessageFromCaller)
        return false;
    command = int32_t(quint64(wParam) & 0xFFFF);
    return true;
}
