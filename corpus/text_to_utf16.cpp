#include "corpus/text_to_utf16.h"

#include "outside/code_pages.h"
#include "outside/file_utils.h"
#include "outside/locale_utilities.h"

#include <QFile>

bool ConvertATextFileAnsiToUTF16(const QString &fileName, uint32_t codePage)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.size() >= 2 && UnicodeSigned(bytes.constData(), bytes.size()))
        return false;
    QString text;
    if (IsUTF8Signature(QByteArrayView(bytes))) {
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        TCodePageStatus status;
        text = MultiByteToWideChar(codePage ? codePage : GetACP(), MB_PRECOMPOSED, bytes, &status);
        if (!status.ok)
            return false;
    }
    QByteArray out("\xFF\xFE", 2);
    out.reserve(2 + text.size() * 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return SaveBytesAtomically(fileName, out);
}
