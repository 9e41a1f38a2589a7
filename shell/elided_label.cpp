/*
 * Holds the whole text in fullText_ and gives the base QLabel only a copy shortened to the current
 * width. A change of text, size, font or style shortens again from the whole text, so widening
 * brings characters back. The preferred width is measured from the whole text too, so a shortened
 * display does not shrink it.
 */
#include "shell/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

TElidedLabel::TElidedLabel(QWidget *parent) : TElidedLabel(QString(), parent) {}

TElidedLabel::TElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The label asks for its capped width and takes what it is given,
    // down to the "…" alone, however long its text.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    setText(text);
}

void TElidedLabel::setText(const QString &text)
{
    QString oneLine = text;
    for (QChar &c : oneLine)
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    if (oneLine == fullText_)
        return;
    fullText_ = oneLine;
    setToolTip(fullText_);
    Elide();
    updateGeometry();
}

void TElidedLabel::clear()
{
    setText(QString());
}

int TElidedLabel::Surround() const
{
    int indentWidth = indent();
    // A label with a frame and no indent set indents by half an "x".
    if (indentWidth < 0)
        indentWidth = frameWidth() > 0 ? fontMetrics().horizontalAdvance(u'x') / 2 : 0;
    // Frame and margin count on both sides, the indent once: frame 1, margin 2 and an unset indent
    // with an "x" 6 wide give 2 + 4 + 3 = 9.
    return 2 * frameWidth() + 2 * margin() + indentWidth;
}

int TElidedLabel::TextRoom() const
{
    return std::max(0, width() - Surround());
}

void TElidedLabel::Elide()
{
    // The qualified call matters: this class's own setText would replace fullText_ with the
    // shortened text.
    QLabel::setText(fontMetrics().elidedText(fullText_, Qt::ElideMiddle, TextRoom()));
}

QSize TElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // If the average character is 7 wide, the cap is 7 * 40 = 280: a text 900 wide asks for 280,
    // one 100 wide for 100.
    const int wanted = std::min(metrics.horizontalAdvance(fullText_),
                                metrics.averageCharWidth() * kElidedLabelHintChars);
    return {wanted + Surround(),
            std::max(QLabel::sizeHint().height(), metrics.height() + 2 * (frameWidth() + margin()))};
}

QSize TElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(QStringLiteral("\u2026")) + Surround(),
            std::max(QLabel::minimumSizeHint().height(), metrics.height() + 2 * (frameWidth() + margin()))};
}

void TElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    Elide();
}

void TElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        Elide();
}
