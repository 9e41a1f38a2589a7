#include "programs/contrastor/text_file_lines.h"

#include "outside/possibly_dodgy_text_stringlist.h"

#include <QFile>
#include <QStringDecoder>

QStringList TextLinesFromBytes(const QByteArray &bytes)
{
    // The reader every program shares decides the encoding, so that an
    // unmarked UTF-8 list reads as UTF-8 here as everywhere else.
    TTextFileEncoding found;
    const QString text = TPossiblyDodgyTextStringlist::DecodedText(bytes, found);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

bool LoadTextFileLines(const QString &fileName, QStringList &lines)
{
    lines.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    lines = TextLinesFromBytes(bytes);
    return true;
}
