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
    kindsOf_ = Text();
    kindsKnown_ = false;
}

const std::vector<uint16_t> &TPlainTextReaderCType1::Wchar_kinds_start() const
{
    if (kindsKnown_)
        return kinds_;
    // The kinds of the text as Text() gives it: a character's kind is its
    // own, whatever stands beside it.
    kinds_.assign(size_t(kindsOf_.size()) + 2, 0);
    if (!kindsOf_.isEmpty())
        GetStringTypeExNT2000(true, 0, CT_CTYPE1, kindsOf_.utf16(), int32_t(kindsOf_.size()), kinds_.data());
    kindsKnown_ = true;
    return kinds_;
}

bool TPlainTextReaderCType1::SaveToFile(const QString &fileName, const TTextFileEncoding &encoding,
                                        QString *error) const
{
    if (Encrypted) {
        // A mark alone: the text is scrambled a stretch at a time as it is
        // written, and its scrambled form is never held beside it.
        if (encrypted_string.size() == ScrambleMarkUnits)
            return SavedTextScrambledAsStream(encrypted_string, Text(), fileName, error);
        return SavedTextAsStream(encrypted_string, fileName, error);
    }
    return TPossiblyDodgyTextStringlist::SaveToFile(fileName, encoding, error);
}
