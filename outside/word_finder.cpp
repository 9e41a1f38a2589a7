/*
 * Decides whether UTF-16 text is to be folded to NFC and does the folding, recording where the
 * folded text takes a different number of bytes from the file's. Two smaller helpers apply the
 * word rule to characters instead of buffer kinds, one of them working backwards from a text's
 * end.
 */
#include "outside/word_finder.h"

#include "outside/character_kinds.h"
#include "outside/locale_utilities.h"
#include "outside/mdef.h"

#include <unicode/normalizer2.h>
#include <unicode/utf16.h>

bool FoldsToPrecomposed(const textsett_rec32 &settings)
{
    return LanguageHasCombiningCharacters(uint32_t(settings.lang_details.LCID)) || settings.precomposed_characters != 0;
}

bool ContinuesAWordAsCharacter(char32_t c) { return ContinuesAWord(CharacterKindOf(c)); }

// Steps back a whole character at a time, so a surrogate pair is judged by its code point and
// counts as two units. Text with no word character gives its full size, empty text 0.
qsizetype UnitsAfterLastWordCharacter(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0) {
        qsizetype first = end - 1;
        char32_t c = text[first].unicode();
        if (text[first].isLowSurrogate() && first > 0 && text[first - 1].isHighSurrogate()) {
            --first;
            c = QChar::surrogateToUcs4(text[first], text[end - 1]);
        }
        if (ContinuesAWordAsCharacter(c))
            break;
        end = first;
    }
    return text.size() - end;
}

namespace {

int32_t BytesOfUnits(QStringView units, TFoldedFrom from)
{
    switch (from) {
    case TFoldedFrom::Utf16: return int32_t(units.size() * 2);
    case TFoldedFrom::SingleByte: return int32_t(units.size());
    case TFoldedFrom::Utf8: break;
    }
    return int32_t(units.toUtf8().size());
}

}  // namespace

QString FoldedToPrecomposed(QStringView text, TFoldedFrom from, std::vector<TUtf8Rewrite> &shrinks)
{
    shrinks.clear();
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(error);
    const auto *units = reinterpret_cast<const UChar *>(text.utf16());
    const int32_t count = int32_t(text.size());
    if (U_FAILURE(error) || !nfc)
        return NFCForm(text);
    // The part already in NFC is kept as it stands.
    const icu::UnicodeString whole(false, units, count);
    // The span ends on a normalization boundary, so a base letter whose combining mark follows is
    // left to the loop, not copied unfolded.
    int32_t i = nfc->spanQuickCheckYes(whole, error);
    if (U_FAILURE(error))
        return NFCForm(text);
    if (i >= count)
        return text.toString();
    QString out;
    out.reserve(count);
    out.append(QStringView(text.first(i)));
    while (i < count) {
        // One stretch: from i up to the next character the fold may begin
        // anew before.
        int32_t j = i;
        UChar32 c;
        U16_NEXT(units, j, count, c);
        while (j < count) {
            int32_t next = j;
            U16_NEXT(units, next, count, c);
            if (nfc->hasBoundaryBefore(c))
                break;
            j = next;
        }
        const QStringView stretch = text.sliced(i, j - i);
        if (j - i == 1) {
            out.append(stretch);
        } else {
            const QString folded = NFCForm(stretch);
            // For "caf", "e" and U+0301, the stretch starts at 3 and its two units become one:
            // shrinks gets {3, 2} for Utf16 (4 bytes less 2) and {3, 1} for Utf8 (3 less 2).
            const int32_t more = BytesOfUnits(stretch, from) - BytesOfUnits(folded, from);
            if (more != 0)
                shrinks.push_back({int32_t(out.size()), more});
            // Appended after the push, which needs out.size() as the index of the first folded
            // unit.
            out.append(folded);
        }
        i = j;
    }
    return out;
}
