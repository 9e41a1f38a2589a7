/*
 * Checks the conversion of menu shortcuts between text and a 16-bit value, and the removal of
 * hotkey markers from captions. A table of known pairs is run both ways, then a sweep over the key
 * codes confirms that a text produced from a value reads back as that value. Number pad digits are
 * the exception and have their own test.
 */
#include "outside/rtl_menus.h"

#include <gtest/gtest.h>

namespace {

// The low byte is the key code, and the high bits are the modifiers: 2000 Shift, 4000 Ctrl, 8000
// Alt, in hex. Shift+Ctrl+F6 is 2000 + 4000 + 75 = 6075.
struct TShortCutCase {
    const char *text;
    TShortCut value;
};

// Text and value both ways.
const TShortCutCase kShortCuts[] = {
    {"Ctrl+W", 0x4057},       {"Shift+Ctrl+F6", 0x6075}, {"Shift+Alt+F5", 0xA074}, {"F4", 0x0073},
    {"Ctrl+Alt+E", 0xC045},   {"Alt+X", 0x8058},         {"F24", 0x0087},          {"Ctrl+0", 0x4030},
    {"BkSp", 0x0008},         {"Tab", 0x0009},           {"Enter", 0x000D},        {"Esc", 0x001B},
    {"Space", 0x0020},        {"PgUp", 0x0021},          {"PgDn", 0x0022},         {"End", 0x0023},
    {"Home", 0x0024},         {"Left", 0x0025},          {"Up", 0x0026},           {"Right", 0x0027},
    {"Down", 0x0028},         {"Ins", 0x002D},           {"Del", 0x002E},          {"Shift+Ctrl+Alt+Z", 0xE05A},
};

}  // namespace

TEST(ShortCutText, BothWays)
{
    for (const TShortCutCase &c : kShortCuts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ShortCutToText(c.value), QString::fromLatin1(c.text));
        EXPECT_EQ(TextToShortCut(QString::fromLatin1(c.text)), c.value);
    }
}

TEST(ShortCutText, ReadingTakesAnyOrderAndCase)
{
    EXPECT_EQ(TextToShortCut(QStringLiteral("ctrl+shift+f6")), 0x6075);
    EXPECT_EQ(TextToShortCut(QStringLiteral("ALT+SHIFT+F5")), 0xA074);
    // A leading caret is read as Ctrl but is not what writing produces.
    EXPECT_EQ(TextToShortCut(QStringLiteral("^W")), 0x4057);
    EXPECT_EQ(TextToShortCut(QStringLiteral("del")), 0x002E);
}

TEST(ShortCutText, WhatNamesNoKeyIsZeroOrEmpty)
{
    // Modifiers must come before the key and be joined by a plus sign, and the function keys run
    // from F1 to F24.
    for (const char *text : {"", "Ctrl+", "Shift+Ctrl+", "Ctrl+WW", "F25", "F0", "Ctrl W", "Hyper+W", "+", "W+Ctrl"})
        EXPECT_EQ(TextToShortCut(QString::fromLatin1(text)), 0) << text;
    EXPECT_EQ(ShortCutToText(0), QString());
    // Modifiers alone and key codes without a name have no text.
    EXPECT_EQ(ShortCutToText(scCtrl), QString());
    EXPECT_EQ(ShortCutToText(ShortCut(0xBA, scCtrl)), QString());
    EXPECT_EQ(ShortCutToText(0x00FF), QString());
}

TEST(ShortCutText, NumberPadDigitsReadBackAsTheMainRow)
{
    // Both digit rows share one text, so the number pad code is lost on the way back.
    EXPECT_EQ(ShortCutToText(ShortCut(vk::Numpad0 + 5, scCtrl)), QStringLiteral("Ctrl+5"));
    EXPECT_EQ(TextToShortCut(QStringLiteral("Ctrl+5")), ShortCut('5', scCtrl));
}

TEST(ShortCutText, EveryNamedKeyRoundTrips)
{
    for (int key = 0; key <= 0xFF; ++key) {
        // These ten codes read back as the main row, so the comparison below would fail for them.
        if (key >= vk::Numpad0 && key <= vk::Numpad0 + 9)
            continue;
        for (TShortCut mods : {TShortCut(0), scShift, scCtrl, scAlt, TShortCut(scShift | scCtrl | scAlt)}) {
            const TShortCut value = ShortCut(uint8_t(key), mods);
            const QString text = ShortCutToText(value);
            // Codes without a name give empty text and have nothing to read back.
            if (!text.isEmpty())
                EXPECT_EQ(TextToShortCut(text), value) << qPrintable(text);
        }
    }
}

TEST(StripHotkey, DropsMarkersAndKeepsDoubledAmpersandOnce)
{
    // Pairs are taken from the left: in &&&x the first two become one ampersand, and the third is
    // a marker and is dropped. A single one at the end goes too, though no letter follows it.
    const std::pair<const char *, const char *> cases[] = {
        {"&Print...", "Print..."},
        {"Stop-, Lemma- && Matchlists", "Stop-, Lemma- & Matchlists"},
        {"Save &As", "Save As"},
        {"Plain", "Plain"},
        {"", ""},
        {"&", ""},
        {"end&", "end"},
        {"&&&x", "&x"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(StripHotkey(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}
