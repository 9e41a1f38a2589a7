#pragma once
// A one-line label for a text that may be far longer than its room, such as
// a file name or a web address: it shows the text shortened in its middle
// ("http://example.org/…/page.html") to the width its layout gives it, and
// the whole text in its tool tip. It asks its layout for the width of at
// most kElidedLabelHintChars characters, so a long text never widens its
// window; a window that has more room shows more of the text.
//
// setText and text take and give the whole text, as a QLabel's do; QLabel's
// own setText, reached through a QLabel pointer, would show a text
// unshortened. The text is plain text, never rich text: a web address or a
// file name is shown as it is written.

#include <QLabel>
#include <QString>

// The most characters of average width a label asks its layout for.
inline constexpr int kElidedLabelHintChars = 40;

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget *parent = nullptr);
    explicit TElidedLabel(const QString &text, QWidget *parent = nullptr);

    // The whole text; line breaks and tabs are shown as spaces.
    void setText(const QString &text);
    QString text() const { return fullText_; }
    void clear();
    // What is shown now: the text, or its two ends with "…" between them.
    QString shownText() const { return QLabel::text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The room the text has: the label's width less its frame, margins and
    // indent.
    int TextRoom() const;
    // The width the frame, margins and indent take.
    int Surround() const;
    void Elide();

    QString fullText_;
};
