#include "programs/glyphcensus/glyphcensus_analysis.h"

#include "core/due_by_time.h"
#include "outside/character_kinds.h"
#include "outside/code_pages.h"
#include "outside/generalruntime_const.h"
#include "outside/locale_utilities.h"
#include "outside/middle_chars.h"
#include "outside/mykpsmall.h"
#include "outside/possibly_dodgy_text_stringlist.h"

#include <QStringDecoder>

#include <unicode/uchar.h>

namespace {

constexpr uint16_t kAlpha = 0x0100;  // the alphabetic bit of the character-type flags

}  // namespace

TGlyphAnalysis::TGlyphAnalysis() : data(65536, 0), word_position_data(size_t(kLetterPositions) * 65536, 0) {}

void TGlyphAnalysis::StartRun()
{
    CharGramTree.Clear();
    pending_.clear();
    std::fill(data.begin(), data.end(), 0);
    std::fill(word_position_data.begin(), word_position_data.end(), 0);
    supplementary_.clear();
    last_text.clear();
    unicode_texts = unicode_reversed_texts = UTF8_Texts = files_processed = 0;
}

int64_t TGlyphAnalysis::Count(int code) const
{
    if (code >= 0 && code <= 0xFFFF)
        return data[size_t(code)];
    const auto it = supplementary_.find(char32_t(code));
    return it == supplementary_.end() ? 0 : it->second[0];
}

int64_t TGlyphAnalysis::PositionCount(int position, int code) const
{
    if (position < 1 || position > kLetterPositions || code < 0)
        return 0;
    if (code > 0xFFFF) {
        const auto it = supplementary_.find(char32_t(code));
        return it == supplementary_.end() ? 0 : it->second[size_t(position)];
    }
    return word_position_data[size_t(position - 1) * 65536 + size_t(code)];
}

QList<char32_t> TGlyphAnalysis::SupplementaryCodes() const
{
    QList<char32_t> codes;
    for (const auto &entry : supplementary_)
        codes.append(entry.first);
    return codes;
}

QString TGlyphAnalysis::DecodedText(QByteArray bytes)
{
    QString text;
    if (IsUTF8Signature(bytes)) {
        // A marked text is UTF-8 even where a sequence is broken: those
        // become U+FFFD rather than the whole text turning 8-bit.
        ++UTF8_Texts;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder.decode(QByteArrayView(bytes).sliced(3));
    } else if (UnicodeSigned(bytes.constData(), bytes.size())) {
        if (UnicodeByteReversed(bytes.constData(), bytes.size())) {
            ++unicode_reversed_texts;
            StrSwapByteOrder(bytes.data(), bytes.size() / 2);
        }
        ++unicode_texts;
        // An odd last byte is dropped.
        const qsizetype units = bytes.size() / 2;
        text.resize(units);
        for (qsizetype i = 0; i < units; ++i)
            text[i] = QChar(uint16_t(uint8_t(bytes[2 * i]) | (uint16_t(uint8_t(bytes[2 * i + 1])) << 8)));
    } else {
        // Unmarked texts go through the reader every program shares, so that
        // a UTF-8 text without a mark is UTF-8 here as everywhere else.
        TTextFileEncoding found;
        text = TPossiblyDodgyTextStringlist::DecodedText(bytes, found, LCIDToCodePage(uint32_t(li.LCID)));
        if (found.kind == TTextFileEncodingKind::UTF8)
            ++UTF8_Texts;
        else if (found.kind != TTextFileEncodingKind::EightBit)
            ++unicode_texts;
    }
    if (!text.isEmpty() && text.at(0).unicode() == 0xFEFF)
        text.remove(0, 1);
    return text;
}

bool TGlyphAnalysis::LooksBinary(const QByteArray &bytes)
{
    // UTF-16 as the shared reader takes it: marked, or even and of its look.
    if (UnicodeSigned(bytes.constData(), bytes.size()) || (bytes.size() % 2 == 0 && IsTextUnicode(bytes)))
        return false;
    qsizetype controls = 0;
    for (const char byte : bytes) {
        const auto b = uint8_t(byte);
        if (b == 0)
            return true;
        if (b < 32 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r' && b != 0x1A && b != 0x1B)
            ++controls;
    }
    return controls * 16 > bytes.size();
}

bool TGlyphAnalysis::AnalyseBytes(const QByteArray &bytes)
{
    if (bytes.size() < 3)
        return true;
    if (LooksBinary(bytes))
        return false;
    AnalyseText(DecodedText(bytes));
    return true;
}

void TGlyphAnalysis::AnalyseText(QString text)
{
    if (!header_to_cut.isEmpty()) {
        // Everything up to and including the header goes.
        const qsizetype at = text.indexOf(header_to_cut);
        if (at >= 0)
            text.remove(0, at + header_to_cut.size());
    }
    if (merge_case)
        text = text.toUpper();
    last_text = text;
    CharacterKinds(text);
    if (analysis == chargrams)
        CountCharGrams(text);
    else
        CountCharacters(text);
}

void TGlyphAnalysis::CharacterKinds(const QString &text)
{
    const int32_t count = int32_t(std::min<qsizetype>(text.size(), INT32_MAX - 2));
    fwchar_kinds.assign(size_t(count) + 2, 0);
    if (count == 0)
        return;
    GetStringTypeExNT2000(true, uint32_t(li.LCID), CT_CTYPE1, text.utf16(), count, fwchar_kinds.data());
    HandleMiddleCharsInNumbers(true, middle_chars_in_numbers, text.utf16(), fwchar_kinds.data(), count);
    std::u16string allowed;
    for (char16_t c : li.allowed_in_words)
        if (c != 0)
            allowed.push_back(c);
    if (!li.hyphens_separate_words)
        allowed.push_back(u'-');
    HandleMiddleChars(text.utf16(), fwchar_kinds.data(), allowed.data(), uint16_t(allowed.size()), count, true,
                      li.symbols_allowed_at_end != 0, li.symbols_allowed_at_start != 0);
}

void TGlyphAnalysis::CountCharacters(const QString &text)
{
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = qsizetype(fwchar_kinds.size()) - 2;
    int position = 0;
    bool previousLetter = false;
    // The window stays answering with a yield every yield_interval; a yield
    // per character would spend more time reading the clock than counting.
    TDueByTime yieldDue(yield_interval);
    for (qsizetype i = 0; i < n; ++i) {
        if (yieldDue.Due(i))
            MyYieldProcess();
        char32_t code = units[i];
        const bool pair = QChar::isHighSurrogate(code) && i + 1 < n && QChar::isLowSurrogate(units[i + 1]);
        if (pair)
            code = QChar::surrogateToUcs4(units[i], units[i + 1]);
        // Both halves of a pair carry the whole character's kind.
        const bool letter = (fwchar_kinds[size_t(i)] & kAlpha) != 0;
        if (pair)
            ++i;
        if (letter) {
            position = previousLetter ? position + 1 : 1;
            previousLetter = true;
        } else {
            previousLetter = false;
        }
        if (code > 0xFFFF) {
            auto &counts = supplementary_[code];
            ++counts[0];
            if (letter && position <= kLetterPositions)
                ++counts[size_t(position)];
            continue;
        }
        if (letter && position <= kLetterPositions && code >= kFirstPositionCode && code <= kLastPositionCode)
            ++word_position_data[size_t(position - 1) * 65536 + code];
        ++data[code];
    }
}

void TGlyphAnalysis::CountCharGrams(const QString &text)
{
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype unitCount = qsizetype(fwchar_kinds.size()) - 2;
    // The grams are of characters: a surrogate pair is one.
    std::vector<qsizetype> starts;
    starts.reserve(size_t(unitCount) + 1);
    for (qsizetype i = 0; i < unitCount; ++i) {
        starts.push_back(i);
        if (QChar::isHighSurrogate(units[i]) && i + 1 < unitCount && QChar::isLowSurrogate(units[i + 1]))
            ++i;
    }
    const qsizetype n = qsizetype(starts.size());
    starts.push_back(unitCount);
    const qsizetype length = std::max<int32_t>(chargram_length, 1);
    auto unitOf = [&](qsizetype c) { return units[starts[size_t(c)]]; };
    auto isLetter = [&](qsizetype c) { return (fwchar_kinds[size_t(starts[size_t(c)])] & kAlpha) != 0; };
    auto usable = [&](qsizetype c) {
        return c >= 0 && c < n && (isLetter(c) || (allow_spaces_in_chargrams && unitOf(c) == u' '));
    };
    QString gram;
    TDueByTime yieldDue(yield_interval);
    for (qsizetype i = 0; i < n; ++i) {
        if (yieldDue.Due(i))
            MyYieldProcess();
        if (!usable(i) || i + length > n)
            continue;
        qsizetype j = i;
        while (j < i + length && usable(j))
            ++j;
        if (j < i + length)
            continue;
        gram.clear();
        for (qsizetype k = i; k < i + length; ++k) {
            if (unitOf(k) == u' ')
                gram += QChar(u'_');
            else
                gram += QStringView(units + starts[size_t(k)], starts[size_t(k) + 1] - starts[size_t(k)]);
        }
        TInitialMedialFinal position = word_medial;
        if (!usable(i - 1) || unitOf(i) == u' ')
            position = word_initial;
        else if (!(i + length < n && isLetter(i + length)) || unitOf(i + length - 1) == u' ')
            position = word_final;
        ++pending_[gram][position];
    }
}

void TGlyphAnalysis::FlushCharGrams()
{
    for (auto it = pending_.cbegin(); it != pending_.cend(); ++it)
        for (int p = 0; p < 3; ++p)
            if (it.value()[size_t(p)] > 0)
                CharGramTree.AddCharGram(it.key(), TInitialMedialFinal(p), it.value()[size_t(p)]);
    pending_.clear();
}

void TGlyphAnalysis::BuildCharGramRows(TCharGramList &list)
{
    FlushCharGrams();
    list.Clear();
    CharGramTree.FillList(list);
}

void TGlyphAnalysis::BuildCharacterRows(TCharDataList &list) const
{
    list.Clear();
    int64_t total = 0;
    auto addRow = [&](char32_t code, int64_t count) {
        TCharDataRec rec;
        rec.code_number = int32_t(code);
        rec.freq = count;
        switch (code) {
        case 9: rec.code_name = _MVTab; break;
        case 10: rec.code_name = _MVLineFeed; break;
        case 13: rec.code_name = _MVCarriageReturn; break;
        case 32: rec.code_name = _MVSpace; break;
        default: rec.code_name = QString::fromUcs4(&code, 1); break;
        }
        if (U_GET_GC_MASK(UChar32(code)) & U_GC_L_MASK)
            rec.charkind = c_letter;
        else if (u_charType(UChar32(code)) == U_DECIMAL_DIGIT_NUMBER)
            rec.charkind = c_digit;
        else if (U_GET_GC_MASK(UChar32(code)) & U_GC_P_MASK)
            rec.charkind = c_punct;
        else {
            rec.charkind = c_other;
            rec.wd_class = GeneralCategoryName(code);
        }
        const bool positioned = code > 0xFFFF || (code >= kFirstPositionCode && code <= kLastPositionCode);
        if (rec.charkind == c_letter && positioned)
            for (int p = 1; p <= kLetterPositions; ++p)
                rec.word_positions[size_t(p)] = PositionCount(p, int(code));
        list.Add(std::make_unique<TCharDataHolder>(rec, &list));
    };
    for (int code = 0; code <= 0xFFFF; ++code) {
        const int64_t count = data[size_t(code)];
        if (code >= 32)
            total += count;
        if (count <= 0 && code != 9 && code != 13)
            continue;
        addRow(char32_t(code), count);
    }
    for (const auto &[code, counts] : supplementary_) {
        total += counts[0];
        addRow(code, counts[0]);
    }
    list.total_characters = total;
}
