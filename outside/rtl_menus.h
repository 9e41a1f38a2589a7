#pragma once
// Menu helpers of the run-time library: keyboard shortcuts as 16-bit values
// and as text, and the "&" hotkey markers of captions.
//
// A shortcut is the virtual-key code (low byte) plus the modifier bits
// scShift, scCtrl and scAlt; 0 means no shortcut. This is the value the
// settings store keeps per menu tag. Its text names the modifiers in the
// order Shift, Ctrl, Alt and then the key: "Shift+Ctrl+F6" is $6075.

#include <QString>

#include <cstdint>

using TShortCut = uint16_t;

constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

// The virtual-key codes the menus use.
namespace vk {
constexpr uint8_t Back = 0x08, Tab = 0x09, Return = 0x0D, Escape = 0x1B, Space = 0x20;
constexpr uint8_t Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24;
constexpr uint8_t Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28;
constexpr uint8_t Insert = 0x2D, Delete = 0x2E;
constexpr uint8_t Key0 = 0x30, KeyA = 0x41, Numpad0 = 0x60, F1 = 0x70, F24 = 0x87;
}  // namespace vk

// Builds a shortcut from a key code and modifier bits.
constexpr TShortCut ShortCut(uint8_t key, TShortCut modifiers) { return TShortCut(key | modifiers); }

// "Ctrl+W", "Shift+Alt+F5", "F4"; empty when the key code names no key (the
// modifiers alone are not a shortcut).
QString ShortCutToText(TShortCut shortcut);

// The reverse: modifiers in any order and any case ("ctrl+shift+f6"), "^"
// standing for "Ctrl+"; 0 when the text names no key.
TShortCut TextToShortCut(const QString &text);

// The caption without its hotkey markers: each "&" is dropped and the
// character after it kept as it is, so "&Print..." gives "Print..." and "&&"
// gives one "&".
QString StripHotkey(const QString &caption);
