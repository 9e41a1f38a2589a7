#include "programs/contrastor/text_file_lines.h"

#include "outside/code_pages.h"

#include <QFile>
#include <QStringDecoder>

namespace {

QString DecodedText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // An odd last byte is half a code unit and is dropped.
        const bool bigEndian = bytes[0] == '\xFE';
        QStringDecoder decoder(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
        const qsizetype units = (bytes.size() - 2) / 2;
        return decoder.decode(QByteArrayView(bytes.constData() + 2, units * 2));
    }
    return MultiByteToWideChar(GetACP(), 0, bytes);
}

}  // namespace

QStringList TextLinesFromBytes(const QByteArray &bytes)
{
    const QString text = DecodedText(bytes);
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
