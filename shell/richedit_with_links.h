#pragma once
// The rich edit with links: a read-only text view that shows an RTF page
// (through our RTF reader), marks e-mail addresses in it as links and reports
// the text of a clicked link. It opens nothing itself: whoever owns the view
// decides what a link may open.

#include <QList>
#include <QString>
#include <QStringView>
#include <QTextBrowser>

class QTextDocument;

// Where one e-mail address lies in a text: start and length in UTF-16 units.
struct TMailtoRange {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const TMailtoRange &) const = default;
};

// The e-mail addresses in a text, in order: a local part of letters, digits
// and "._%+-" (not beginning with "."), "@", and a domain of letters, digits,
// "." and "-" with at least two labels, no empty label, no label beginning or
// ending with "-", and a last label of two or more letters. Trailing dots and
// hyphens (the end of a sentence) are not part of the address. One pass: each
// character is looked at a bounded number of times, whatever the text.
QList<TMailtoRange> FindMailtoRanges(QStringView text);

// Marks every e-mail address of the document as a link whose href is the
// address itself, underlined in the link colour; text that is already a link
// stays as it is.
void FindAndSelectMailtos(QTextDocument &document);

class TRichEditWithLinks : public QTextBrowser {
    Q_OBJECT
public:
    explicit TRichEditWithLinks(QWidget *parent = nullptr);

    // Shows the RTF file; false, with an empty page, when it cannot be read
    // as RTF.
    bool LoadFromFile(const QString &fileName);
    // Marks the e-mail addresses of the page as links.
    void FindAndSelectMailtos();

    // The link at a document position: its href and the positions of its
    // first character and just past its last; false when there is none.
    bool LinkAt(int position, QString &href, int &cpMin, int &cpMax) const;

signals:
    // A link was clicked (or activated from the keyboard): its href as it
    // stands in the page, and where the link lies.
    void HyperlinkClicked(int cpMin, const QString &lpstrText, int cpMax);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void ReportLink(const QUrl &url);

    // The document position under the mouse while its release is handled.
    int releasePosition_ = -1;
};
