#include "programs/formatmill/markup_removal.h"

#include "outside/text_conversion_routines.h"

namespace {

bool startsTag(QStringView text, qsizetype pos)
{
    if (pos + 1 >= text.size())
        return false;
    const QChar next = text[pos + 1];
    return next.isLetter() || next == u'/' || next == u'!' || next == u'?';
}

// The element name a start tag at pos opens ("script" for "<SCRIPT src=..>"),
// lower case; empty for anything else.
QString openedElement(QStringView text, qsizetype pos)
{
    qsizetype end = pos + 1;
    while (end < text.size() && text[end].isLetterOrNumber())
        ++end;
    return text.mid(pos + 1, end - pos - 1).toString().toLower();
}

// Where the span that starts at pos ends (the position after it), or -1
// when it is not closed: a comment to "-->", a script or style element to
// its end tag.
qsizetype endOfWholeSpan(QStringView text, qsizetype pos, qsizetype tagClose)
{
    if (text.mid(pos).startsWith(u"<!--")) {
        const qsizetype close = text.indexOf(u"-->", pos + 4);
        return close < 0 ? -1 : close + 3;
    }
    const QString element = openedElement(text, pos);
    if (element != u"script" && element != u"style")
        return -1;
    const QString endTag = QStringLiteral("</") + element;
    for (qsizetype at = text.indexOf(endTag, tagClose + 1, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(endTag, at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + endTag.size();
        if (after < text.size() && (text[after] == u'>' || text[after].isSpace())) {
            const qsizetype close = text.indexOf(u'>', after);
            return close < 0 ? -1 : close + 1;
        }
    }
    return -1;
}

}  // namespace

QString TextWithoutMarkup(QStringView text, int32_t tagSpan)
{
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        const qsizetype lt = text.indexOf(u'<', pos);
        if (lt < 0) {
            out.append(text.mid(pos));
            break;
        }
        out.append(text.mid(pos, lt - pos));
        pos = lt;
        if (!startsTag(text, pos)) {
            out.append(text[pos++]);
            continue;
        }
        if (text.mid(pos).startsWith(u"<!--")) {
            const qsizetype end = endOfWholeSpan(text, pos, pos);
            if (end > 0) {
                pos = end;
                continue;
            }
        }
        const qsizetype close = TagCloseWithinSpan(text, pos, tagSpan);
        const qsizetype wholeEnd = close > 0 ? endOfWholeSpan(text, pos, close) : -1;
        if (wholeEnd > 0)
            pos = wholeEnd;
        else if (close > 0)
            pos = close + 1;
        else
            out.append(text[pos++]);
    }
    return out;
}
