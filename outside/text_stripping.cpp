#include "outside/text_stripping.h"

QString StrippedDoubleSpaces(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u' ' && i > 0 && text[i - 1] == u' ')
            continue;
        out += text[i];
    }
    return out;
}

QString StrippedMultipleLineEnds(QStringView text, int32_t maxLineEnds)
{
    if (maxLineEnds < 0)
        maxLineEnds = 0;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            out += c;
            ++i;
            continue;
        }
        int32_t inRun = 0;
        while (i < text.size() && (text[i] == u'\r' || text[i] == u'\n')) {
            const qsizetype len = (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
            if (inRun < maxLineEnds)
                out += text.mid(i, len);
            ++inRun;
            i += len;
        }
    }
    return out;
}

QList<QStringView> TextLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}
