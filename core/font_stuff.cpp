#include "core/font_stuff.h"

#include "outside/locale_utilities.h"
#include "outside/logging_utilities.h"

// Process-wide: facts of the machine the program runs on, found once.
uint32_t system_default_LCID = 0;
QList<int> installed_font_charsets;
TFontCharsetsCollector FontCharsetsCollector = nullptr;

void InitialiseFontStuff()
{
    system_default_LCID = GetSystemDefaultLCID();
    installed_font_charsets = FontCharsetsCollector ? FontCharsetsCollector() : QList<int>();
}

void FinaliseFontStuff()
{
    if (keeping_log)
        AddToLogFile(QStringLiteral("quit font_stuff, "), false);
}
