/*
 * Turns single values into the short texts shown in summaries, keeping no state that changes.
 */
#include "outside/summary_value_texts.h"

#include "outside/maths_routines.h"
#include "outside/sysutils_format.h"

#include <array>

QString BoolToStr(bool value, bool UseBoolStrs)
{
    if (UseBoolStrs)
        return value ? QStringLiteral("True") : QStringLiteral("False");
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

QString PValueStr(double p) { return Format(QStringLiteral("%g"), {p}); }

QString MutualInfoChoices(uint8_t procedure)
{
    // The position is the procedure number, so 2 gives MI3; reordering the names would relabel the
    // measures.
    static const std::array<const char16_t *, MutualInfoProcCount> names = {
        u"Dice coefficient", u"specific mutual information", u"MI3", u"Z score", u"log likelihood", u"T score",
    };
    return procedure < names.size() ? QString::fromUtf16(names[procedure]) : QString();
}
