#include "programs/netharvest/netharvest_page_saving.h"

#include "core/html_utils.h"
#include "outside/file_utils.h"
#include "outside/myfilehandling.h"
#include "outside/text_conversion_routines.h"
#include "outside/text_stripping.h"

#include <QDir>

#include <algorithm>

QString RemoveHtmlComments(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u"<!--", i);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u"-->", open + 4);
        if (close < 0)
            break;
        out += text.mid(i, open - i);
        i = close + 3;
    }
    out += text.mid(i);
    return out;
}

QString RemoveMarkedSpans(QStringView startMarker, QStringView endMarker, QStringView text)
{
    QString out = text.toString();
    if (startMarker.isEmpty() || endMarker.isEmpty())
        return out;
    // Before a cut nothing holds either marker, so each search may start just
    // before the cut, where the join can form a new marker.
    const qsizetype back = std::max(startMarker.size(), endMarker.size()) - 1;
    qsizetype from = 0;
    for (;;) {
        const qsizetype p1 = out.indexOf(startMarker, from);
        const qsizetype p2 = out.indexOf(endMarker, from);
        if (p1 < 0 || p2 < 0 || p1 >= p2)
            break;
        out.remove(p1, p2 + endMarker.size() - p1);
        from = std::max<qsizetype>(0, p1 - back);
    }
    return out;
}

int32_t CountWordsUpTo(QStringView text, int32_t limit)
{
    int32_t count = 0;
    bool inRun = false;
    for (const QChar c : text) {
        if (count >= limit)
            break;
        const bool blank = c.unicode() <= 32;
        if (blank && !inRun)
            ++count;
        inRun = blank;
    }
    return count;
}

bool ContainsRequiredWords(QStringView text, const TNetharvParams &params)
{
    const Qt::CaseSensitivity cs = params.KWSCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString upper = params.KWSCaseSensitive ? QString() : text.toString().toUpper();
    bool anyWord = false;
    for (const QString &word : params.KWList) {
        if (word.isEmpty())
            continue;
        anyWord = true;
        const bool found = params.KWSCaseSensitive ? text.contains(word, cs) : upper.contains(word.toUpper());
        if (params.allKWs && !found)
            return false;
        if (!params.allKWs && found)
            return true;
    }
    return params.allKWs || !anyWord;
}

namespace {

// Elements whose end tag ends a block of text or a cell of a table.
bool EndsABlock(QStringView name)
{
    static const QSet<QString> blocks = {
        u"address"_qs,  u"article"_qs, u"aside"_qs,   u"blockquote"_qs, u"body"_qs,    u"caption"_qs,
        u"center"_qs,   u"dd"_qs,      u"details"_qs, u"dialog"_qs,     u"dir"_qs,     u"div"_qs,
        u"dl"_qs,       u"dt"_qs,      u"fieldset"_qs, u"figcaption"_qs, u"figure"_qs,  u"footer"_qs,
        u"form"_qs,     u"frameset"_qs, u"h1"_qs,     u"h2"_qs,         u"h3"_qs,      u"h4"_qs,
        u"h5"_qs,       u"h6"_qs,      u"head"_qs,    u"header"_qs,     u"hgroup"_qs,  u"html"_qs,
        u"iframe"_qs,   u"legend"_qs,  u"li"_qs,      u"main"_qs,       u"menu"_qs,    u"nav"_qs,
        u"noscript"_qs, u"ol"_qs,      u"optgroup"_qs, u"option"_qs,    u"p"_qs,       u"pre"_qs,
        u"section"_qs,  u"select"_qs,  u"summary"_qs, u"table"_qs,      u"tbody"_qs,   u"td"_qs,
        u"textarea"_qs, u"tfoot"_qs,   u"th"_qs,      u"thead"_qs,      u"title"_qs,   u"tr"_qs,
        u"ul"_qs,
    };
    return blocks.contains(name.toString().toLower());
}

// Tags that stand for a line of their own.
bool IsLineTag(QStringView name)
{
    return name.compare(u"br", Qt::CaseInsensitive) == 0 || name.compare(u"hr", Qt::CaseInsensitive) == 0;
}

// What a tag does to the text around it once it is gone.
enum class TTagBreak { Blank, LineEnd, BlockEnd };

// The inside of a tag ("/td", "br /", "a href=..."): a line break or rule
// of its own, the end of a block or a cell, or anything else.
TTagBreak BreakOfTag(QStringView inside)
{
    const bool end = inside.startsWith(u'/');
    const QStringView rest = end ? inside.mid(1) : inside;
    qsizetype n = 0;
    while (n < rest.size() && rest[n].isLetterOrNumber())
        ++n;
    const QStringView name = rest.left(n);
    if (!end && IsLineTag(name))
        return TTagBreak::LineEnd;
    return end && EndsABlock(name) ? TTagBreak::BlockEnd : TTagBreak::Blank;
}

// The code point that ends the text, or 0.
char32_t LastCodePoint(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const QChar last = text.back();
    if (last.isLowSurrogate() && text.size() > 1 && text[text.size() - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[text.size() - 2], last);
    return last.unicode();
}

// The code point at position i, or 0 past the end.
char32_t CodePointAt(QStringView text, qsizetype i)
{
    if (i >= text.size())
        return 0;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    return text[i].unicode();
}

// A character that belongs to a word: a letter, a digit or a mark on one.
bool IsWordCharacter(char32_t c)
{
    return c != 0 && (QChar::isLetterOrNumber(c) || QChar::isMark(c));
}

}  // namespace

QString MarkupToText(QStringView text, int32_t tagSpan)
{
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        if (text[pos] == u'<') {
            const qsizetype close = TagCloseWithinSpan(text, pos, tagSpan);
            if (close > 0) {
                // Ends of nested blocks ("</td></tr>") make one line end; each
                // line break is one.
                const TTagBreak kind = BreakOfTag(text.mid(pos + 1, close - pos - 1));
                const bool atLineStart = out.isEmpty() || out.endsWith(u'\n') || out.endsWith(u'\r');
                if (kind == TTagBreak::LineEnd || (kind == TTagBreak::BlockEnd && !atLineStart))
                    out += QStringLiteral("\r\n");
                else if (kind == TTagBreak::Blank && IsWordCharacter(LastCodePoint(out))
                         && IsWordCharacter(CodePointAt(text, close + 1)))
                    out += u' ';
                pos = close + 1;
                continue;
            }
        }
        out += text[pos];
        ++pos;
    }
    return out;
}

QString CleanedPage(const QString &page, bool removeMarkup, int32_t tagSpan)
{
    QString s = RemoveHtmlComments(page);
    s = RemoveMarkedSpans(u"<SCRIPT", u"</SCRIPT>", s);
    s = RemoveMarkedSpans(u"<script", u"</script>", s);
    s = HtmlEntitiesToText(s);
    s = StrippedDoubleSpaces(s);
    if (removeMarkup)
        s = MarkupToText(s, tagSpan);
    s = UnixStringToWindowsStringW(s);
    return StrippedMultipleLineEnds(s, 2);
}

QString AcceptableFilename(const QString &name)
{
    QString s = name;
    for (QChar &c : s)
        if (c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|')
            c = u'_';
    return SafeFileName(s);
}

QString PageFileName(const QString &url)
{
    QString n = AcceptableFilename(url.left(50));
    if (n.startsWith(u"http___www", Qt::CaseInsensitive))
        n.remove(0, 10);
    else if (n.startsWith(u"http___", Qt::CaseInsensitive))
        n.remove(0, 7);
    n.replace(u'.', u'_');
    if (n.isEmpty())
        n = QStringLiteral("_");
    return n + QStringLiteral(".txt");
}

TPageSaveResult SavePage(const QString &page, const QString &url, TPageSaveJob &job, int32_t tagSpan)
{
    TPageSaveResult result;
    const QString text = CleanedPage(page, job.params.RemoveMarkup, tagSpan);
    if (job.params.MinWordsActive && CountWordsUpTo(text, job.params.MinWords) < job.params.MinWords)
        result.dropped = TPageDropReason::TooFewWords;
    else if (job.params.KWsActive && !ContainsRequiredWords(text, job.params))
        result.dropped = TPageDropReason::NoRequiredWords;
    if (result.dropped != TPageDropReason::None)
        return result;
    QString name = PageFileName(url);
    if (job.takenNames.contains(name)) {
        const QString stem = name.left(name.size() - 4);
        for (int i = 2;; ++i) {
            const QString candidate = stem + u'_' + QString::number(i) + QStringLiteral(".txt");
            if (!job.takenNames.contains(candidate)) {
                name = candidate;
                break;
            }
        }
    }
    QString folder = job.folder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    folder += AcceptableFilename(job.searchWords) + u'/';
    result.saveFolder = folder;
    result.fileName = name;
    // By the folder's own bytes: a save folder not named in UTF-8 is used too.
    if (!MakeNamedFolder(folder)) {
        result.error = QStringLiteral("cannot make the folder ") + folder;
        return result;
    }
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        bytes[2 * i] = char(u & 0xFF);
        bytes[2 * i + 1] = char(u >> 8);
    }
    if (!SaveBytesAtomically(folder + name, bytes, &result.error))
        return result;
    job.takenNames.insert(name);
    result.saved = true;
    return result;
}
