/*
 * Converts shortcut values to text and back, and strips hotkey markers from captions. Both
 * conversions rest on KeyName: ShortCutToText puts the modifiers before the name it returns, while
 * TextToShortCut cuts the modifiers off and tries key codes until KeyName yields the remaining
 * text. A key named there is therefore known in both directions.
 */
#include "rtl_menus.h"

namespace {

const char *const kShiftText = "Shift+";
const char *const kCtrlText = "Ctrl+";
const char *const kAltText = "Alt+";

// The names of the keys between Space and Down, in key-code order.
const char *const kNavigationNames[] = {"Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down"};

// An empty result means the code has no name, and both callers rely on that to reject it.
QString KeyName(uint8_t key)
{
    switch (key) {
    case vk::Back: return QStringLiteral("BkSp");
    case vk::Tab: return QStringLiteral("Tab");
    case vk::Return: return QStringLiteral("Enter");
    case vk::Escape: return QStringLiteral("Esc");
    case vk::Insert: return QStringLiteral("Ins");
    case vk::Delete: return QStringLiteral("Del");
    default: break;
    }
    // The table needs one entry for each consecutive code in this range: PgDn is 0x22, so its
    // index is 2.
    if (key >= vk::Space && key <= vk::Down)
        return QLatin1String(kNavigationNames[key - vk::Space]);
    // Digit and letter codes equal their character codes, so 0x41 is "A" directly.
    if (key >= vk::Key0 && key <= vk::Key0 + 9)
        return QString(QChar(key));
    if (key >= vk::KeyA && key <= vk::KeyA + 25)
        return QString(QChar(key));
    // The number pad's digits read like the main row's, so the text of
    // Numpad5 is "5"; reading "5" gives the main-row key, which comes first.
    if (key >= vk::Numpad0 && key <= vk::Numpad0 + 9)
        return QString(QChar('0' + (key - vk::Numpad0)));
    if (key >= vk::F1 && key <= vk::F24)
        return QStringLiteral("F") + QString::number(key - vk::F1 + 1);
    return {};
}

// Removes `front` from the start of `text` when it is there, ignoring case.
bool CutFront(QString &text, QLatin1String front)
{
    if (!text.startsWith(front, Qt::CaseInsensitive))
        return false;
    text.remove(0, front.size());
    return true;
}

}  // namespace

QString ShortCutToText(TShortCut shortcut)
{
    // For $6075 the low byte 0x75 gives "F6", and bits 0x2000 and 0x4000 put "Shift+Ctrl+" before
    // it.
    const QString name = KeyName(uint8_t(shortcut & 0xFF));
    if (name.isEmpty())
        return {};
    QString result;
    if (shortcut & scShift)
        result += QLatin1String(kShiftText);
    if (shortcut & scCtrl)
        result += QLatin1String(kCtrlText);
    if (shortcut & scAlt)
        result += QLatin1String(kAltText);
    return result + name;
}

TShortCut TextToShortCut(const QString &source)
{
    QString text = source;
    TShortCut modifiers = 0;
    // Each match shortens the text, so the loop ends; a repeated modifier just sets the same bit
    // again.
    for (;;) {
        if (CutFront(text, QLatin1String(kShiftText)))
            modifiers |= scShift;
        else if (CutFront(text, QLatin1String("^")))
            modifiers |= scCtrl;
        else if (CutFront(text, QLatin1String(kCtrlText)))
            modifiers |= scCtrl;
        else if (CutFront(text, QLatin1String(kAltText)))
            modifiers |= scAlt;
        else
            break;
    }
    if (text.isEmpty())
        return 0;
    // The counter is an int because a uint8_t would wrap after 0xFF and never end the loop. Back
    // is the lowest code with a name.
    for (int key = vk::Back; key <= 0xFF; ++key) {
        const QString name = KeyName(uint8_t(key));
        // "^w" leaves "w", which matches 0x57 and gives 0x4057. Blanks are not trimmed, so "Ctrl+
        // W" gives 0.
        if (!name.isEmpty() && name.compare(text, Qt::CaseInsensitive) == 0)
            return TShortCut(key | modifiers);
    }
    return 0;
}

QString StripHotkey(const QString &caption)
{
    QString result;
    result.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Stepping past the marker means the second "&" of a pair is copied, not taken as a new
        // marker: "A&&B&C" gives "A&BC". A lone "&" at the end is dropped, and the check keeps
        // at() within the caption.
        if (caption.at(i) == QLatin1Char('&')) {
            ++i;
            if (i >= caption.size())
                break;
        }
        result += caption.at(i);
    }
    return result;
}
