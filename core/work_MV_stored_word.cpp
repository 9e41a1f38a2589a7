// A list entry's stored word (TStoredWord), UTF-16 or 8-bit text, and its
// form in saved lists.
//
// TStoredWord's members and the stored-word readers and writers
// (WriteStoredWord, ReadStoredWord), declared in work_MV_base.h.

#include "core/work_MV_base.h"

#include "outside/binary_stream.h"
#include "outside/my_string_functions.h"
#include "outside/myfilestreamu.h"

#include <algorithm>

constinit const QString TStoredWord::NoWideText;
constinit const QByteArray TStoredWord::NoAnsiText;

QString TStoredWord::ToWideString(uint32_t codePage) const
{
    switch (text_.index()) {
    case WideKind: return WideText();
    case AnsiKind: return ConvertedToWideString(AnsiText(), codePage);
    default: return QString();
    }
}

void TStoredWord::Reverse()
{
    if (QString *wide = std::get_if<WideKind>(&text_))
        std::reverse(wide->begin(), wide->end());
    else if (QByteArray *ansi = std::get_if<AnsiKind>(&text_))
        std::reverse(ansi->begin(), ansi->end());
}

void TStoredWord::SetWide(QString &&text)
{
    if (QString *wide = std::get_if<WideKind>(&text_))
        *wide = std::move(text);
    else
        text_.emplace<WideKind>(std::move(text));
}

void TStoredWord::SetAnsi(QByteArray &&text)
{
    if (QByteArray *ansi = std::get_if<AnsiKind>(&text_))
        *ansi = std::move(text);
    else
        text_.emplace<AnsiKind>(std::move(text));
}

bool WriteStoredWord(TBinaryWriter &w, const TStoredWord &word, bool use_Unicode)
{
    if (word.IsUnicode() || (word.IsNull() && use_Unicode))
        return WriteUnknownLengthPointer(w, word.WideText(), true);
    return WriteUnknownLengthPointer(w, word.AnsiText());
}

bool ReadStoredWord(TBinaryReader &r, bool use_Unicode, TStoredWord &word)
{
    // The stored form is that of ReadUnknownLengthPointer, read here straight
    // into the word: a saved list reads three words for every entry. The
    // count is checked against the bytes left before anything is made.
    const int32_t count = r.i32();
    if (!r.ok())
        return false;
    if (count < 0 || !r.need(qint64(count) * (use_Unicode ? 2 : 1))) {
        r.fail();
        return false;
    }
    if (use_Unicode) {
        QString text = r.utf16(count);
        if (!r.ok())
            return false;
        word.SetWide(std::move(text));
    } else {
        QByteArray bytes = r.bytes(count);
        if (!r.ok())
            return false;
        word.SetAnsi(std::move(bytes));
    }
    return true;
}
