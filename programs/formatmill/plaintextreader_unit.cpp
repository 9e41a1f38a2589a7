#include "programs/formatmill/plaintextreader_unit.h"

#include "outside/character_kinds.h"
#include "outside/code_pages.h"
#include "outside/text_scrambling.h"

QString TPlainTextReaderCType1::Text() const { return TPossiblyDodgyTextStringlist::Text(); }

void TPlainTextReaderCType1::SetText(const QString &text)
{
    QString stored = text;
    if (Encoding().kind == TTextFileEncodingKind::EightBit) {
        TCodePageStatus status;
        const QByteArray bytes = WideCharToMultiByte(Encoding().codePage, 0, text, &status);
        const TUTF8Check check = CheckUTF8(bytes);
        if (status.ok && !status.usedDefaultChar && check.valid && !check.cutOffAtEnd && check.hasMultiByte) {
            stored = QString::fromUtf8(bytes);
            SetEncoding({TTextFileEncodingKind::UTF8, 0, false});
        }
    }
    StoreLines(stored);
    const QString joined = Text();
    Wchar_kinds_start.assign(size_t(joined.size()) + 2, 0);
    GetStringTypeExNT2000(true, 0, CT_CTYPE1, joined.utf16(), int32_t(joined.size()), Wchar_kinds_start.data());
}

bool TPlainTextReaderCType1::SaveToFile(const QString &fileName, const TTextFileEncoding &encoding,
                                        QString *error) const
{
    if (Encrypted)
        return SavedTextAsStream(encrypted_string, fileName, error);
    return TPossiblyDodgyTextStringlist::SaveToFile(fileName, encoding, error);
}
