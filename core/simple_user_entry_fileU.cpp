/*
 * Cuts a user's text into trimmed items and hands them one by one, in file order, to the
 * descendant's AddIfFormatOK. LoadedFromFile vets and opens the file, LoadedFromStream reads and
 * decodes all of it, and AddItemsOf does the cutting. The wide flag records that the text was
 * decoded from UTF-16 and widens the set of separators.
 */
#include "core/simple_user_entry_fileU.h"

#include "outside/code_pages.h"
#include "outside/file_checks.h"
#include "outside/my_string_functions.h"
#include "outside/rtl_exceptions.h"

#include <QByteArray>
#include <QFile>

namespace {

const QString kReadError = QStringLiteral("TSimpleUserTextFileReader.LoadedFromStream");

bool IsItemEnd(char16_t ch, bool wide)
{
    switch (ch) {
    case 10:
    case 12:
    case 13:
    case u',':
        return true;
    case 11:
    case 0x2028:
    case 0x2029:
        return wide;
    default:
        return false;
    }
}

// Where a comment's line ends.
bool IsLineEnd(char16_t ch, bool wide)
{
    // Narrower than IsItemEnd: a comma, form feed, vertical tab or U+2028 ends an item but not a
    // comment.
    return ch == 10 || ch == 13 || (wide && ch == 0x2029);
}

}  // namespace

bool TSimpleUserTextFileReader::LoadedFromFile(const QString &fileName)
{
    if (!DriveAndFileExist(fileName))
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileBytes)
        return false;
    return LoadedFromStream(file);
}

bool TSimpleUserTextFileReader::LoadedFromStream(QIODevice &stream)
{
    try {
        if (!stream.isReadable())
            throw Exception(kReadError);
        // Guarantees the two bytes that the mark tests below index.
        if (stream.size() < 2)
            return false;
        if (!stream.seek(0))
            throw Exception(kReadError);
        const QByteArray bytes = stream.readAll();
        // readAll reports no error itself, so a short read shows only in the length.
        if (bytes.size() != stream.size())
            throw Exception(kReadError);
        const bool littleEndianMark = uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE;
        const bool bigEndianMark = uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF;
        if (littleEndianMark || bigEndianMark) {
            // An odd final byte is no code unit and is left out.
            const qsizetype units = (bytes.size() - 2) / 2;
            QString text(units, Qt::Uninitialized);
            for (qsizetype i = 0; i < units; ++i) {
                const uint8_t low = uint8_t(bytes[2 + 2 * i]);
                const uint8_t high = uint8_t(bytes[3 + 2 * i]);
                // Units are built low byte first whatever the mark: big-endian 00 41 gives 0x4100
                // here and 0x0041 after the swap.
                text[i] = QChar(char16_t(low | (high << 8)));
            }
            if (bigEndianMark)
                StrSwapByteOrder(text);
            AddItemsOf(text, true);
        } else {
            AddItemsOf(MultiByteToWideChar(CP_ACP, 0, bytes), false);
        }
        return true;
    } catch (const std::exception &) {
        // The original message is lost, and items already handed over are not taken back.
        throw Exception(kReadError);
    }
}

void TSimpleUserTextFileReader::AddItemsOf(QStringView text, bool wide)
{
    const qsizetype size = text.size();
    qsizetype pos = 0;
    while (pos < size) {
        const qsizetype start = pos;
        while (pos < size && !IsItemEnd(text[pos].unicode(), wide))
            ++pos;
        const QString item = TrimControlAndBlanks(text.mid(start, pos - start));
        // pos may stand at a comma here, so in "a,;b,c" the skip also hides c.
        if (item.startsWith(QLatin1Char(';'))) {
            while (pos < size && !IsLineEnd(text[pos].unicode(), wide))
                ++pos;
        } else if (!item.isEmpty()) {
            AddIfFormatOK(item);
        }
        if (pos < size) {
            const bool carriageReturn = text[pos].unicode() == 13;
            ++pos;
            // CR LF passes as one end; a separate LF would only yield an empty, skipped item.
            if (carriageReturn && pos < size && text[pos].unicode() == 10)
                ++pos;
        }
    }
}
