/*
 * Checks SetStatusPanelText against a fake bar that keeps its panel texts in a list, so a test can
 * read back which panel a call reached. The cases cover an index with its high bit set, an index
 * equal to the panel count, a bar without panels and a null bar.
 */
#include "core/statusbar_panel_handlingU.h"
#include "outside/rtl_exceptions.h"

#include <gtest/gtest.h>

namespace {

class TFakeBar : public TStatusPanelBar {
public:
    explicit TFakeBar(int panels) : texts(panels, QStringLiteral("-")) {}
    int PanelCount() const override { return int(texts.size()); }
    void SetPanelText(int index, const QString &text) override { texts[index] = text; }
    QStringList texts;
};

}  // namespace

TEST(StatusPanels, IndexIsMaskedToSevenBits)
{
    // The low seven bits pick the panel: 130 is 128 + 2 and reaches panel 2, while 255 leaves 127,
    // which is past the nine panels, so nothing changes.
    struct Case {
        uint8_t index;
        int panel;  // -1: nothing changes
    } const cases[] = {
        {0, 0}, {2, 2}, {8, 8}, {9, -1}, {127, -1}, {128, 0}, {130, 2}, {255, -1},
    };
    for (const Case &c : cases) {
        TFakeBar bar(9);
        SetStatusPanelText(&bar, QStringLiteral("x"), c.index);
        for (int p = 0; p < 9; ++p)
            EXPECT_EQ(bar.texts[p], p == c.panel ? QStringLiteral("x") : QStringLiteral("-"))
                << "index " << int(c.index) << " panel " << p;
    }
}

TEST(StatusPanels, IndexAtThePanelCountChangesNothing)
{
    TFakeBar bar(3);
    SetStatusPanelText(&bar, QStringLiteral("x"), 3);
    EXPECT_EQ(bar.texts, QStringList({"-", "-", "-"}));
    SetStatusPanelText(&bar, QStringLiteral("x"), 2);
    EXPECT_EQ(bar.texts, QStringList({"-", "-", "x"}));
}

TEST(StatusPanels, BarWithoutPanelsIsLeftAlone)
{
    TFakeBar bar(0);
    SetStatusPanelText(&bar, QStringLiteral("x"), 0);
    EXPECT_TRUE(bar.texts.isEmpty());
}

TEST(StatusPanels, MissingBarRaisesAssertion)
{
    try {
        SetStatusPanelText(nullptr, QStringLiteral("x"), 0);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("status bar not assigned"))) << e.what();
    }
}
