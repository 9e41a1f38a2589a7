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
    kindsOf_ = Lines();
    kindsKnown_ = false;
}

const std::vector<uint16_t> &TPlainTextReaderCType1::Wchar_kinds_start() const
{
    if (kindsKnown_)
        return kinds_;
    // The kinds of the text as Text() gives it, taken line by line: a
    // character's kind is its own, whatever stands beside it (a surrogate
    // pair never spans two lines), so the lines need not be joined first.
    qsizetype size = 0;
    for (const QString &line : kindsOf_)
        size += line.size() + 2;
    kinds_.assign(size_t(size) + 2, 0);
    uint16_t lineEnd[2] = {0, 0};
    GetStringTypeExNT2000(true, 0, CT_CTYPE1, u"\r\n", 2, lineEnd);
    uint16_t *kinds = kinds_.data();
    for (const QString &line : kindsOf_) {
        GetStringTypeExNT2000(true, 0, CT_CTYPE1, line.utf16(), int32_t(line.size()), kinds);
        kinds += line.size();
        *kinds++ = lineEnd[0];
        *kinds++ = lineEnd[1];
    }
    kindsKnown_ = true;
    return kinds_;
}

bool TPlainTextReaderCType1::SaveToFile(const QString &fileName, const TTextFileEncoding &encoding,
                                        QString *error) const
{
    if (Encrypted)
        return SavedTextAsStream(encrypted_string, fileName, error);
    return TPossiblyDodgyTextStringlist::SaveToFile(fileName, encoding, error);
}
