/*
 * Shows an RTF page in a QTextBrowser, turns the e-mail addresses in its text into links and
 * reports an activated link with its place in the document. FindMailtoRanges works on plain text,
 * and the document-wide FindAndSelectMailtos applies its ranges block by block, passing over text
 * that is a link already. On a mouse release the view notes the position under the mouse before
 * the base class emits anchorClicked; ReportLink then reads that position, lets LinkAt widen it to
 * the whole link and emits HyperlinkClicked. Addresses are marked after a page is loaded, as
 * loading replaces the document's content.
 */
#include "shell/richedit_with_links.h"

#include "shell/rtf_reader.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <utility>
#include <vector>

namespace {

// isLetterOrNumber goes by Unicode, so letters and digits beyond ASCII count as well.
bool IsLocalPartCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('%') ||
           c == QLatin1Char('+') || c == QLatin1Char('-');
}

bool IsDomainCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-'); }

bool IsValidDomain(QStringView domain)
{
    int labels = 0;
    qsizetype labelStart = 0;
    // The loop runs one step past the last character, so the end of the text closes the final
    // label just as a dot closes the earlier ones. In "mail.example.org" it closes labels at 4, 12
    // and 16.
    for (qsizetype i = 0; i <= domain.size(); ++i) {
        if (i < domain.size() && domain[i] != QLatin1Char('.'))
            continue;
        const QStringView label = domain.mid(labelStart, i - labelStart);
        if (label.isEmpty() || label.front() == QLatin1Char('-') || label.back() == QLatin1Char('-'))
            return false;
        ++labels;
        if (i == domain.size()) {
            // Checks that hold for the last label alone: "host" fails for having one label,
            // "host.c" for its short ending and "host.c1" for the digit.
            if (labels < 2 || label.size() < 2)
                return false;
            for (const QChar c : label)
                if (!c.isLetter())
                    return false;
        }
        labelStart = i + 1;
    }
    return true;
}

// The spans [start, end) of a block's text that are links already.
std::vector<std::pair<int, int>> LinkSpansOf(const QTextBlock &block)
{
    std::vector<std::pair<int, int>> spans;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid() && fragment.charFormat().isAnchor()) {
            // Fragment positions count from the start of the document; taking off the block's
            // position makes them comparable with the ranges FindMailtoRanges gives for the
            // block's text.
            const int start = fragment.position() - block.position();
            spans.emplace_back(start, start + fragment.length());
        }
    }
    return spans;
}

}  // namespace

QList<TMailtoRange> FindMailtoRanges(QStringView text)
{
    QList<TMailtoRange> ranges;
    const qsizetype size = text.size();
    // The left scan of an address never goes back past this point (the end
    // of the address before, or just past the "@" before), so no character
    // is scanned twice in the same direction.
    qsizetype floor = 0;
    qsizetype at = text.indexOf(QLatin1Char('@'));
    while (at >= 0) {
        qsizetype left = at;
        while (left > floor && IsLocalPartCharacter(text[left - 1]))
            --left;
        while (left < at && text[left] == QLatin1Char('.'))
            ++left;
        qsizetype right = at + 1;
        while (right < size && IsDomainCharacter(text[right]))
            ++right;
        while (right > at + 1 && (text[right - 1] == QLatin1Char('.') || text[right - 1] == QLatin1Char('-')))
            --right;
        const bool localPartOk = left < at && text[at - 1] != QLatin1Char('.');
        if (localPartOk && IsValidDomain(text.mid(at + 1, right - at - 1))) {
            ranges.append({left, right - left});
            floor = right;
            at = text.indexOf(QLatin1Char('@'), right);
        } else {
            floor = at + 1;
            at = text.indexOf(QLatin1Char('@'), at + 1);
        }
    }
    return ranges;
}

void FindAndSelectMailtos(QTextDocument &document)
{
    QTextCharFormat linkFormat;
    linkFormat.setAnchor(true);
    linkFormat.setFontUnderline(true);
    linkFormat.setForeground(QGuiApplication::palette().color(QPalette::Link));

    QTextCursor cursor(&document);
    // The edit block joins the format changes into one edit, so the layout is not told of them one
    // by one.
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QList<TMailtoRange> addresses = FindMailtoRanges(text);
        if (addresses.isEmpty())
            continue;
        const std::vector<std::pair<int, int>> links = LinkSpansOf(block);
        size_t link = 0;
        for (const TMailtoRange &address : addresses) {
            const int start = int(address.start);
            const int end = int(address.start + address.length);
            // Addresses and link spans both run in ascending order, so the index just moves
            // forward. A link [5, 12) is passed for an address that starts at 12, as the ends are
            // exclusive.
            while (link < links.size() && links[link].second <= start)
                ++link;
            if (link < links.size() && links[link].first < end)
                continue;  // overlaps a link the page already has
            cursor.setPosition(block.position() + start);
            cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
            linkFormat.setAnchorHref(text.mid(address.start, address.length));
            // Merging sets the link properties and leaves the rest, such as font, size and bold,
            // as the page has them.
            cursor.mergeCharFormat(linkFormat);
        }
    }
    cursor.endEditBlock();
}

TRichEditWithLinks::TRichEditWithLinks(QWidget *parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    // With this off the browser does not navigate by itself but still emits anchorClicked, which
    // ReportLink depends on.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QTextBrowser::anchorClicked, this, &TRichEditWithLinks::ReportLink);
}

bool TRichEditWithLinks::LoadFromFile(const QString &fileName)
{
    const bool loaded = LoadRtfFile(fileName, *document());
    moveCursor(QTextCursor::Start);
    return loaded;
}

// The leading "::" is needed: inside the class the bare name finds this member, which takes no
// document.
void TRichEditWithLinks::FindAndSelectMailtos() { ::FindAndSelectMailtos(*document()); }

bool TRichEditWithLinks::LinkAt(int position, QString &href, int &cpMin, int &cpMax) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return false;
    std::vector<QTextFragment> fragments;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
        fragments.push_back(it.fragment());
    size_t hit = 0;
    while (hit < fragments.size() &&
           !(fragments[hit].position() <= position && position < fragments[hit].position() + fragments[hit].length()))
        ++hit;
    // On failure the three output arguments keep what the caller put in them; ReportLink sets its
    // own values then.
    if (hit == fragments.size() || !fragments[hit].charFormat().isAnchor())
        return false;
    href = fragments[hit].charFormat().anchorHref();
    // A link can span fragments of several formats (a bold word inside it).
    const auto sameLink = [&](const QTextFragment &fragment) {
        return fragment.charFormat().isAnchor() && fragment.charFormat().anchorHref() == href;
    };
    // From the fragment that was hit, the link grows both ways while the neighbours carry the same
    // href. Two adjacent links with equal hrefs therefore come out as one.
    size_t first = hit;
    while (first > 0 && sameLink(fragments[first - 1]))
        --first;
    size_t last = hit;
    while (last + 1 < fragments.size() && sameLink(fragments[last + 1]))
        ++last;
    cpMin = fragments[first].position();
    cpMax = fragments[last].position() + fragments[last].length();
    return true;
}

void TRichEditWithLinks::mouseReleaseEvent(QMouseEvent *event)
{
    // The view activates a link on the release of the button over it; note
    // which character is under the mouse, as the view itself finds it, so
    // that the link's text is taken from the page rather than from a URL.
    const int horizontal = isRightToLeft() ? horizontalScrollBar()->maximum() - horizontalScrollBar()->value()
                                           : horizontalScrollBar()->value();
    // The event's position is relative to the viewport, while the layout measures from the top
    // left of the document, so the scroll offsets are added.
    const QPointF contentPosition = event->position() + QPointF(horizontal, verticalScrollBar()->value());
    releasePosition_ = document()->documentLayout()->hitTest(contentPosition, Qt::ExactHit);
    // The base class emits anchorClicked within this call and ReportLink runs before it returns,
    // so the position must be set before and cleared after. Left uncleared, it would be taken for
    // the place of a later keyboard activation.
    QTextBrowser::mouseReleaseEvent(event);
    releasePosition_ = -1;
}

void TRichEditWithLinks::ReportLink(const QUrl &url)
{
    int position = releasePosition_;
    if (position < 0) {
        // Activated from the keyboard: the view selects the link first.
        const QTextCursor cursor = textCursor();
        if (cursor.hasSelection())
            position = cursor.selectionStart();
    }
    QString href;
    int cpMin = -1;
    int cpMax = -1;
    // Without a link at a known position the URL itself is reported, with -1 for both ends to say
    // that its place is unknown.
    if (position < 0 || !LinkAt(position, href, cpMin, cpMax)) {
        href = url.toString();
        cpMin = cpMax = -1;
    }
    emit HyperlinkClicked(cpMin, href, cpMax);
}
