/*
 * Turns colours into text and back through one table of value and name pairs. ColorToString looks
 * the value up with ColorToIdent and falls back to hexadecimal; StringToColor tries IdentToColor
 * first and then reads a number. Both lookups scan the same table, so an entry added there works
 * in both directions. Whatever ColorToString writes, StringToColor reads back as the same value.
 */
#include "rtl_graphics.h"

namespace {

struct TColorName {
    TColor color;
    const char *name;
};

// The order decides which name a colour with two names gets; no colour has
// two here.
const TColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

}  // namespace

// Leaves `ident` untouched when it returns false, so callers must test the result.
bool ColorToIdent(TColor color, QString &ident)
{
    for (const TColorName &entry : kColorNames)
        if (entry.color == color) {
            ident = QLatin1String(entry.name);
            return true;
        }
    return false;
}

bool IdentToColor(const QString &ident, TColor &color)
{
    for (const TColorName &entry : kColorNames)
        if (ident.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            color = entry.color;
            return true;
        }
    return false;
}

QString ColorToString(TColor color)
{
    QString ident;
    if (ColorToIdent(color, ident))
        return ident;
    // The cast takes the bit pattern, so a system colour, negative as a TColor, still fits eight
    // digits; 0x804000 is padded to "$00804000".
    return QStringLiteral("$") + QStringLiteral("%1").arg(uint32_t(color), 8, 16, QLatin1Char('0')).toUpper();
}

TColor StringToColor(const QString &source, TColor fallback)
{
    const QString text = source.trimmed();
    TColor color = 0;
    if (IdentToColor(text, color))
        return color;
    // Numbers as the run-time library's integer reader takes them: "$" or
    // "0x" hexadecimal (up to 32 bits, kept as their bit pattern), or a
    // signed decimal within 32 bits.
    bool ok = false;
    QString digits;
    if (text.startsWith(QLatin1Char('$')))
        digits = text.mid(1);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = text.mid(2);
    // `digits` stays null only when no prefix was found; a bare "$" leaves it empty but not null
    // and is refused below.
    if (!digits.isNull()) {
        // toUInt would accept a leading "+", so signs are refused beforehand. The length limit
        // counts leading zeros too: nine digits give the fallback whatever their value.
        if (digits.isEmpty() || digits.size() > 8 || digits.startsWith(QLatin1Char('+')) ||
            digits.startsWith(QLatin1Char('-')))
            return fallback;
        // Read as unsigned because a system colour exceeds the signed range: "$FF00000F" is
        // 4278190095, which becomes -16777201, the value of clBtnFace.
        const uint32_t value = digits.toUInt(&ok, 16);
        return ok ? TColor(value) : fallback;
    }
    // Decimal "255" gives clRed. Empty text also arrives here, fails to convert and gives the
    // fallback.
    const int32_t value = text.toInt(&ok, 10);
    return ok ? value : fallback;
}
