#include "programs/contrastor/text_file_lines.h"

#include "outside/myfilehandling.h"
#include "outside/possibly_dodgy_text_stringlist.h"

#include <QFile>

QStringList TextLinesFromBytes(const QByteArray &bytes)
{
    // The reader every program shares decides the encoding, so that an
    // unmarked UTF-8 list reads as UTF-8 here as everywhere else.
    // A marked UTF-16 list with an odd last byte is still UTF-16: that half
    // unit is dropped rather than the list read as 8-bit text.
    QByteArrayView whole(bytes);
    if (whole.size() % 2 == 1 && (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")))
        whole.chop(1);
    TTextFileEncoding found;
    const QString text = TPossiblyDodgyTextStringlist::DecodedText(whole, found);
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
    // By the name's own bytes: a name that is not valid UTF-8 is read too.
    QFile file;
    if (!OpenNamedFile(file, fileName, QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    lines = TextLinesFromBytes(bytes);
    return true;
}
