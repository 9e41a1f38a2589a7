/*
 * Checks when a TTMSStylableForm takes over the global style and which of its parts it colours.
 * Styling hangs on activation: the form compares its currentStyle with CurrentTMSStyle and, when
 * visible and out of date, passes the new style to its IStylable parts and colours known controls
 * through their palettes. Small recording classes count the SetComponentStyle calls, and the
 * fixture fixes the global style at 14 for each test and restores it afterwards.
 */
#include "shell/mystyledtmscomponents.h"
#include "shell/tmsstyleablef.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Stands for a control that styles itself (splitter, glow button, ...).
class TStylableButton : public QWidget, public IStylable {
public:
    using QWidget::QWidget;
    // Keeps the number of each call, so a test can see a repeated or missing call as well as the
    // last style.
    void SetComponentStyle(int AStyle) override { styles.append(AStyle); }
    QList<int> styles;
};

// Stands for a non-visual styler the form owns.
class TStylerPart : public QObject, public IStylable {
public:
    using QObject::QObject;
    void SetComponentStyle(int AStyle) override { styles.append(AStyle); }
    QList<int> styles;
};

class TCountingForm : public TTMSStylableForm {
public:
    void SetComponentStyle(int AStyle) override
    {
        // Noted first and then passed on, so the base class still does its own styling.
        styles.append(AStyle);
        TTMSStylableForm::SetComponentStyle(AStyle);
    }
    QList<int> styles;
};

// Text and list controls paint their background with the Base role, so callers pass that role for
// them.
QColor Back(const QWidget &w, QPalette::ColorRole role = QPalette::Window) { return w.palette().color(role); }

void Activate(QWidget &form)
{
    // sendEvent delivers at once and needs no window manager, so activation works the same on a
    // platform that never activates windows, and even for a hidden form.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &activate);
}

class StyledForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedStyle = CurrentTMSStyle;
        CurrentTMSStyle = 14;
    }
    void TearDown() override { CurrentTMSStyle = savedStyle; }
    uint8_t savedStyle = 0;
};

}  // namespace

TEST_F(StyledForm, FirstActivationStylesTheFormAndItsParts)
{
    TCountingForm form;
    auto *button = new TStylableButton(&form);
    // A plain QObject child, so it would be missed if styling looked through widgets alone.
    auto *styler = new TStylerPart(&form);
    EXPECT_EQ(form.currentStyle, TMSStyleNotStyled);
    form.show();
    form.activateWindow();
    QApplication::processEvents();
    Activate(form);  // in case the platform gave no activation
    EXPECT_EQ(form.currentStyle, 14);
    EXPECT_EQ(Back(form), QColor(Qt::white));
    EXPECT_TRUE(form.autoFillBackground());
    EXPECT_TRUE(form.styles.contains(14));
    // One entry, although the form may have been activated twice by now: by the platform and by
    // the sent event.
    EXPECT_EQ(button->styles, QList<int>{14});
    EXPECT_EQ(styler->styles, QList<int>{14});

    const qsizetype formCalls = form.styles.size();
    Activate(form);
    EXPECT_EQ(form.styles.size(), formCalls);
    EXPECT_EQ(button->styles.size(), 1);

    // Changing the global alone does nothing to the form; the next activation notices the
    // difference.
    CurrentTMSStyle = 0;
    Activate(form);
    EXPECT_EQ(button->styles, (QList<int>{14, 0}));
    EXPECT_EQ(Back(form), ColorToQColor(0xFDEADA));
}

TEST_F(StyledForm, AHiddenFormCatchesUpWhenShown)
{
    TCountingForm form;
    Activate(form);
    // A hidden form leaves currentStyle untouched, so it still differs from the global when the
    // form is activated again after being shown.
    EXPECT_TRUE(form.styles.isEmpty());
    EXPECT_EQ(form.currentStyle, TMSStyleNotStyled);
    form.show();
    Activate(form);
    EXPECT_EQ(form.currentStyle, 14);
    EXPECT_FALSE(form.styles.isEmpty());
}

TEST_F(StyledForm, ControlsAreColouredByTheirKind)
{
    // Style 6 has system colours for background and selection, so the expected colours come from
    // the palette and not from fixed numbers.
    CurrentTMSStyle = 6;
    TTMSStylableForm form;
    auto *panel = new QFrame(&form);
    // Placed inside the panel and not directly on the form, so styling has to reach nested
    // controls too.
    auto *box = new TStyledColumnListbox(panel);
    auto *memo = new QPlainTextEdit(&form);
    auto *list = new QListWidget(panel);
    auto *status = new QStatusBar(&form);
    auto *label = new QLabel(QStringLiteral("not a panel"), &form);
    form.show();
    Activate(form);
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(Back(form), buttonFace);
    EXPECT_EQ(Back(*panel), buttonFace);
    EXPECT_EQ(box->_BackgroundColour(), clBtnFace);
    EXPECT_EQ(Back(*box, QPalette::Base), buttonFace);
    EXPECT_EQ(box->_SelectedColour(), clHighlight);
    EXPECT_EQ(Back(*memo, QPalette::Base), buttonFace);
    EXPECT_EQ(Back(*list, QPalette::Base), buttonFace);
    EXPECT_EQ(Back(*status), buttonFace);
    // A label is a frame but no panel: it keeps the palette it inherits.
    EXPECT_FALSE(label->testAttribute(Qt::WA_SetPalette));
    EXPECT_FALSE(label->autoFillBackground());

    CurrentTMSStyle = 13;
    Activate(form);
    EXPECT_EQ(Back(*panel), ColorToQColor(0xFDF6EF));
    EXPECT_EQ(box->_SelectedColour(), 0x7BEEFF);
    EXPECT_EQ(Back(*memo, QPalette::Text), QColor(Qt::black));
}

TEST_F(StyledForm, AReplacedActivationHandlerDecides)
{
    TTMSStylableForm form;
    int ownHandler = 0;
    form.OnActivate = [&](QObject *sender) {
        ++ownHandler;
        EXPECT_EQ(sender, &form);
    };
    form.show();
    Activate(form);
    EXPECT_EQ(ownHandler, 1);
    EXPECT_EQ(form.currentStyle, TMSStyleNotStyled);
    // The replaced handler ran instead of the built-in one, so the styling has to be asked for by
    // calling ActivateEuzinho directly.
    form.ActivateEuzinho(&form);
    EXPECT_EQ(form.currentStyle, 14);
}

TEST_F(StyledForm, RunsModally)
{
    TTMSStylableForm form;
    // ShowModal blocks, so the result is queued first; a timer of 0 fires once the modal loop
    // handles events.
    QTimer::singleShot(0, &form, [&] { form.SetModalResult(mrOk); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.isVisible());
    // Closing without a result gives mrCancel, and the mrOk of the first run must not carry over
    // into the second.
    QTimer::singleShot(0, &form, [&] { form.close(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}
