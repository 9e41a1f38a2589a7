#include "programs/formatmill/markup_removal.h"

#include "outside/text_conversion_routines.h"

#include <algorithm>

namespace {

bool startsWithCaseless(QStringView text, QStringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// Whether what follows the last "<" of a text may still turn out to be a
// line-ending tag ("</p", "</div", "</h1" to "</h6" with blanks before
// their ">", or "<br" up to its ">") once more text comes. A "<" before it
// is told by it: the scan for either ends at the next "<".
bool lineEndingTagUndecided(QStringView tail)
{
    if (tail.size() < 6)
        return true;
    if (startsWithCaseless(tail, u"<br"))
        return !tail.contains(u'>');
    if (!tail.startsWith(u"</"))
        return false;
    qsizetype after = 2;
    if (startsWithCaseless(tail.mid(2), u"div"))
        after = 5;
    else if (startsWithCaseless(tail.mid(2), u"p"))
        after = 3;
    else if (startsWithCaseless(tail.mid(2), u"h") && tail[3] >= u'1' && tail[3] <= u'6')
        after = 4;
    else
        return false;
    return std::all_of(tail.begin() + after, tail.end(), [](QChar c) { return c == u' '; });
}

}  // namespace

qsizetype TMarkupRemovalInPieces::blockEndsTold(bool last) const
{
    const qsizetype lastOpen = rawHeld_.lastIndexOf(u'<');
    if (last || lastOpen < 0 || !lineEndingTagUndecided(QStringView(rawHeld_).mid(lastOpen)))
        return rawHeld_.size();
    return lastOpen;
}

// A comment ends at "-->", a script or style element at "</": one held open
// stays open while no new text brings either.
bool TMarkupRemovalInPieces::mayCloseHeldSpan(QStringView marked) const
{
    const QString seam = markedHeld_.right(2) + marked.left(2).toString();
    for (QStringView close : {QStringView(u"-->"), QStringView(u"</")})
        if (marked.contains(close) || seam.contains(close))
            return true;
    return false;
}

QString TMarkupRemovalInPieces::Take(QStringView piece, bool last)
{
    rawHeld_ += piece;
    const qsizetype told = blockEndsTold(last);
    const QString marked = ParaDivHeadingEndToCRLF(QStringView(rawHeld_).left(told));
    rawHeld_.remove(0, told);
    if (spanOpen_ && !last && !mayCloseHeldSpan(marked)) {
        markedHeld_ += marked;
        return {};
    }
    markedHeld_ += marked;
    if (last) {
        QString out = TextWithoutMarkup(markedHeld_, tagSpan_);
        markedHeld_.clear();
        spanOpen_ = false;
        return out;
    }
    qsizetype taken = 0;
    QString out = HtmlMarkupRemovedAhead(markedHeld_, tagSpan_, taken);
    markedHeld_.remove(0, taken);
    // The walk stops short of the end only for a tag span, or for a span
    // that is not closed.
    spanOpen_ = markedHeld_.size() >= std::max<qsizetype>(tagSpan_, 8);
    return out;
}
