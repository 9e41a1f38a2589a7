/*
 * Turns values into fixed English words or text for display, keeping no state between calls.
 */
#include "outside/notes_runtime.h"

QString IgnoreTag_TypeToString(const std::array<char16_t, 6> &opening) { return WideText(opening); }

QString LemmaMatchStopFileTypeStr(int32_t kind)
{
    switch (kind) {
    case 0: return QStringLiteral("lemma list");
    case 1: return QStringLiteral("match list");
    case 2: return QStringLiteral("stop list");
    case 3: return QStringLiteral("word list");
    // A null QString, so a caller can detect an unknown kind with isEmpty().
    default: return QString();
    }
}

QString BooleanToStr(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
