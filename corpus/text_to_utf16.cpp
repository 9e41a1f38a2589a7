#include "corpus/text_to_utf16.h"

#include "core/text_memory_stream.h"

#include "outside/code_pages.h"
#include "outside/file_insertion.h"
#include "outside/file_utils.h"
#include "outside/locale_utilities.h"
#include "outside/myfilehandling.h"
#include "outside/text_file_encoding.h"

#include <QFile>

bool ConvertATextFileAnsiToUTF16(const QString &fileName, uint32_t codePage)
{
    // The user's own text is replaced: never one its owner made read-only.
    if (!FileMayBeChanged(fileName))
        return false;
    QFile file;
    if (!OpenNamedFile(file, fileName, QIODevice::ReadOnly) || file.size() > LargestTextFile)
        return false;
    QByteArray bytes = file.read(file.size());  // read(n) reserves n bytes: ask for the size
    file.close();
    if (bytes.size() >= 2 && UnicodeSigned(bytes.constData(), bytes.size()))
        return false;
    // No 8-bit or UTF-8 text holds a NUL byte: such a file is not a text,
    // and its bytes would come out garbled.
    if (bytes.contains('\0'))
        return false;
    // The same decision every reader of texts takes: an unmarked text that
    // is valid UTF-8 is UTF-8, not 8-bit text in the code page.
    const TTextFileEncoding encoding = DecideTextFileEncoding(QByteArrayView(bytes), codePage);
    if (encoding.isUtf16())
        return false;
    QString text;
    if (encoding.kind == TTextFileEncodingKind::UTF8) {
        text = QString::fromUtf8(QByteArrayView(bytes).sliced(encoding.markBytes()));
    } else {
        TCodePageStatus status;
        text = MultiByteToWideChar(codePage ? codePage : GetACP(), MB_PRECOMPOSED, bytes, &status);
        if (!status.ok)
            return false;
    }
    // The 8-bit bytes are done with before the UTF-16 ones are made.
    bytes = QByteArray();
    QByteArray out("\xFF\xFE", 2);
    out.reserve(2 + text.size() * 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return SaveBytesAtomically(fileName, out);
}
