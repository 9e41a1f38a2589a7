/*
 * Puts a TElidedLabel beside a button in a real window and checks what it shows at different
 * widths, fonts and texts. text() and the tool tip hold the whole line while shownText() holds the
 * part that fits. Layout happens in the event loop, so events are processed after each resize
 * before anything is measured.
 */
#include "shell/elided_label.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window with a button and the label beside it, as a status line holds it.
struct TLabelWindow {
    TLabelWindow()
    {
        auto *row = new QHBoxLayout(&window);
        row->addWidget(new QPushButton(QStringLiteral("Download"), &window));
        label = new TElidedLabel(&window);
        // The stretch factor gives the label the width that the button does not need.
        row->addWidget(label, 1);
        window.show();
        QCoreApplication::processEvents();
    }
    void Resize(int width)
    {
        window.resize(width, window.height());
        QCoreApplication::processEvents();
    }
    QWidget window;
    TElidedLabel *label = nullptr;
};

}  // namespace

TEST(ElidedLabel, ALongTextIsShortenedInItsMiddleAndNeverWidensItsWindow)
{
    TLabelWindow shown;
    shown.Resize(400);
    // Read back instead of assuming 400, since the layout's minimum size may make the window
    // wider.
    const int width = shown.window.width();
    const QString path = QStringLiteral("/home/user/") + QString(320, u'd') + QStringLiteral("/end.txt");
    shown.label->setText(path);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.window.width(), width);
    EXPECT_LE(shown.window.frameGeometry().width(), shown.window.screen()->availableGeometry().width());
    EXPECT_LE(shown.window.minimumSizeHint().width(), width);
    EXPECT_EQ(shown.label->text(), path);
    EXPECT_EQ(shown.label->toolTip(), path);
    const QString elided = shown.label->shownText();
    EXPECT_TRUE(elided.startsWith(u"/home/user/d"_qs)) << elided.toStdString();
    EXPECT_TRUE(elided.endsWith(u"d/end.txt"_qs)) << elided.toStdString();
    EXPECT_TRUE(elided.contains(u'\u2026'));
    EXPECT_LE(shown.label->fontMetrics().horizontalAdvance(elided), shown.label->width());

    // More room shows more of it, the whole text once it fits; a larger
    // font shortens it again.
    shown.Resize(shown.label->fontMetrics().horizontalAdvance(path) * 2);
    EXPECT_EQ(shown.label->shownText(), path);
    QFont larger = shown.label->font();
    larger.setPointSize(larger.pointSize() * 3);
    shown.label->setFont(larger);
    // No events are processed after setFont, so the shortened text must already be right when it
    // is asked for.
    EXPECT_LT(shown.label->shownText().size(), path.size());
    EXPECT_LE(QFontMetrics(larger).horizontalAdvance(shown.label->shownText()), shown.label->width());
}

TEST(ElidedLabel, TheTextIsOneLineOfPlainText)
{
    TLabelWindow shown;
    shown.Resize(800);
    // Each line break or tab character becomes one space, so "\r\n" leaves two. Markup stays as
    // typed.
    const struct {
        QString text;
        QString shownAs;
    } cases[] = {
        {u"<b>not bold</b> &amp;"_qs, u"<b>not bold</b> &amp;"_qs},
        {u"two\nlines\tand\r\na tab"_qs, u"two lines and  a tab"_qs},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        shown.label->setText(c.text);
        EXPECT_EQ(shown.label->textFormat(), Qt::PlainText);
        EXPECT_EQ(shown.label->shownText(), c.shownAs) << c.text.toStdString();
        // text() returns the flattened line too, not the string that was set.
        EXPECT_EQ(shown.label->text(), c.shownAs) << c.text.toStdString();
    }
    shown.label->setText(u"gone"_qs);
    shown.label->clear();
    EXPECT_TRUE(shown.label->shownText().isEmpty());
    EXPECT_TRUE(shown.label->toolTip().isEmpty());
}
