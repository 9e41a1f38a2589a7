/*
 * Converts menu shortcuts to Qt key sequences and back: both directions search one table for the
 * named keys and use offsets within consecutive ranges for digits, letters and function keys.
 */
#include "shortcut_keys.h"

namespace {

struct TKeyPair {
    uint8_t code;
    Qt::Key key;
};

// Searched by code one way and by key the other, so each code and each key may stand here once.
// The loops do not stop at a match, so the last of two duplicates would win.
const TKeyPair kNamedKeys[] = {
    {vk::Back, Qt::Key_Backspace}, {vk::Tab, Qt::Key_Tab},       {vk::Return, Qt::Key_Return},
    {vk::Escape, Qt::Key_Escape},  {vk::Space, Qt::Key_Space},   {vk::Prior, Qt::Key_PageUp},
    {vk::Next, Qt::Key_PageDown},  {vk::End, Qt::Key_End},       {vk::Home, Qt::Key_Home},
    {vk::Left, Qt::Key_Left},      {vk::Up, Qt::Key_Up},         {vk::Right, Qt::Key_Right},
    {vk::Down, Qt::Key_Down},      {vk::Insert, Qt::Key_Insert}, {vk::Delete, Qt::Key_Delete},
};

}  // namespace

QKeySequence ShortCutToKeySequence(TShortCut shortcut)
{
    // The low byte is the key code; the modifier flags are tested on the whole value.
    const uint8_t code = uint8_t(shortcut & 0xFF);
    Qt::KeyboardModifiers modifiers;
    if (shortcut & scShift)
        modifiers |= Qt::ShiftModifier;
    if (shortcut & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortcut & scAlt)
        modifiers |= Qt::AltModifier;
    int key = 0;
    for (const TKeyPair &pair : kNamedKeys)
        if (pair.code == code)
            key = pair.key;
    // The offset in the range carries over: code vk::KeyA + 2 gives Qt::Key_A + 2, which is Key_C.
    if (code >= vk::Key0 && code <= vk::Key0 + 9)
        key = Qt::Key_0 + (code - vk::Key0);
    else if (code >= vk::KeyA && code <= vk::KeyA + 25)
        key = Qt::Key_A + (code - vk::KeyA);
    else if (code >= vk::Numpad0 && code <= vk::Numpad0 + 9) {
        // Qt has the same key values for both sets of digits, so the keypad modifier alone lets
        // the way back pick Numpad0 over Key0.
        key = Qt::Key_0 + (code - vk::Numpad0);
        modifiers |= Qt::KeypadModifier;
    } else if (code >= vk::F1 && code <= vk::F24)
        key = Qt::Key_F1 + (code - vk::F1);
    // Modifiers without a known key give an empty sequence as well.
    if (key == 0)
        return {};
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

TShortCut KeySequenceToShortCut(const QKeySequence &sequence)
{
    if (sequence.isEmpty())
        return 0;
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::MetaModifier)
        return 0;
    const int key = combination.key();
    int code = 0;
    for (const TKeyPair &pair : kNamedKeys)
        if (pair.key == key)
            code = pair.code;
    // Qt's separate keypad Enter shares the code of Return, so converting back yields Key_Return.
    if (key == Qt::Key_Enter)
        code = vk::Return;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        code = (modifiers & Qt::KeypadModifier ? vk::Numpad0 : vk::Key0) + (key - Qt::Key_0);
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        code = vk::KeyA + (key - Qt::Key_A);
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        code = vk::F1 + (key - Qt::Key_F1);
    if (code == 0)
        return 0;
    TShortCut result = TShortCut(code);
    if (modifiers & Qt::ShiftModifier)
        result |= scShift;
    if (modifiers & Qt::ControlModifier)
        result |= scCtrl;
    if (modifiers & Qt::AltModifier)
        result |= scAlt;
    return result;
}
