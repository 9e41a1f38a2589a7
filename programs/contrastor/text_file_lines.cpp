#include "programs/contrastor/text_file_lines.h"

#include "outside/myfilehandling.h"
#include "outside/possibly_dodgy_text_stringlist.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

namespace {

QString TextFromBytes(const QByteArray &bytes)
{
    // The reader every program shares decides the encoding, so that an
    // unmarked UTF-8 list reads as UTF-8 here as everywhere else.
    // A marked UTF-16 list with an odd last byte is still UTF-16: that half
    // unit is dropped rather than the list read as 8-bit text.
    QByteArrayView whole(bytes);
    if (whole.size() % 2 == 1 && (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")))
        whole.chop(1);
    TTextFileEncoding found;
    return TPossiblyDodgyTextStringlist::DecodedText(whole, found);
}

QString CannotBeRead(const QString &reason) { return QStringLiteral("it cannot be read: ") + reason; }

QStringList LinesOf(QStringView text)
{
    QStringList lines;
    ForEachTextLine(text, [&lines](QStringView line) {
        lines.append(line.toString());
        return true;
    });
    return lines;
}

}  // namespace

void ForEachTextLine(QStringView text, const std::function<bool(QStringView line)> &visit)
{
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        if (!visit(text.sliced(start, i - start)))
            return;
        if (c == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < size)
        visit(text.sliced(start));
}

QStringList TextLinesFromBytes(const QByteArray &bytes) { return LinesOf(TextFromBytes(bytes)); }

QString OverWordListBound() { return QStringLiteral("it is over 32 MiB, the most a word list may hold"); }

bool LoadTextFileText(const QString &fileName, QString &text, QString *why)
{
    text.clear();
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    // By the name's own bytes: a name that is not valid UTF-8 is read too.
    QFile file;
    errno = 0;
    if (!OpenNamedFile(file, fileName, QIODevice::ReadOnly)) {
        // Qt's words where Qt opened it, the system's where the name's own
        // bytes were ("Permission denied" either way).
        const int openError = errno;
        return refuse(CannotBeRead(file.error() != QFileDevice::NoError ? file.errorString()
                                                                        : qt_error_string(openError)));
    }
    // The size is taken from the open file, and no more than the bound is
    // read even if the file grows meanwhile.
    const QString overBound = OverWordListBound();
    if (file.size() > MaxWordListFileBytes)
        return refuse(overBound);
    QByteArray bytes;
    bytes.reserve(file.size() + 1);
    while (bytes.size() <= MaxWordListFileBytes) {
        const QByteArray piece = file.read(std::min<qint64>(qint64(1) << 20, MaxWordListFileBytes + 1 - bytes.size()));
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (file.error() != QFileDevice::NoError)
        return refuse(CannotBeRead(file.errorString()));
    if (bytes.size() > MaxWordListFileBytes)
        return refuse(overBound);
    text = TextFromBytes(bytes);
    return true;
}

bool LoadTextFileLines(const QString &fileName, QStringList &lines, QString *why)
{
    lines.clear();
    QString text;
    if (!LoadTextFileText(fileName, text, why))
        return false;
    lines = LinesOf(text);
    return true;
}
