#include "programs/glyphcensus/glyphcensus_analysis.h"

#include "core/due_by_time.h"
#include "outside/character_kinds.h"
#include "outside/code_pages.h"
#include "outside/generalruntime_const.h"
#include "outside/locale_utilities.h"
#include "outside/middle_chars.h"
#include "outside/mykpsmall.h"
#include "outside/possibly_dodgy_text_stringlist.h"

#include <QBuffer>
#include <QIODevice>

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

// ------------------------------------------------------------ decoding

namespace {

enum class TPieceKind : uint8_t { Utf16LE, Utf16BE, Utf8, EightBit };

// The most bytes a multi-byte code page's text is held back waiting for a
// byte that can only stand alone; past it the text is cut where it is.
constexpr qsizetype kMostHeldBack = qsizetype(4) << 20;
// Units kept before the first uncounted one: the kinds of a character and of
// the one before it depend on their neighbours, a surrogate pair two units each.
constexpr qsizetype kBackUnits = 8;

// The length of the bytes up to the last whole UTF-8 sequence: a sequence
// that the end cuts off waits for the next block.
qsizetype WholeUtf8Length(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype k = n - 1; k >= 0 && k >= n - 4; --k) {
        const auto b = uint8_t(bytes[k]);
        if ((b & 0xC0) == 0x80)
            continue;
        const qsizetype need = b >= 0xF8 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return n - k < need ? k : n;
    }
    return n;
}

// The length of the bytes of a multi-byte code page up to and including the
// last byte below 0x40, which is never the lead or the trail byte of a pair.
qsizetype WholeMultiByteLength(QByteArrayView bytes)
{
    for (qsizetype k = bytes.size() - 1; k >= 0; --k)
        if (uint8_t(bytes[k]) < 0x40)
            return k + 1;
    return bytes.size() > kMostHeldBack ? bytes.size() : 0;
}

// Turns the bytes of one text into characters block by block, holding back
// the bytes of a character that the block's end cuts.
class TPieceDecoder {
public:
    TPieceDecoder(TPieceKind kind, uint32_t codePage)
        : kind_(kind), codePage_(codePage), singleByte_(kind != TPieceKind::EightBit || IsSingleByteCodePage(codePage))
    {
    }

    QString Decode(QByteArrayView block, bool last)
    {
        QByteArray bytes = std::move(held_);
        held_.clear();
        bytes.append(block);
        qsizetype whole = bytes.size();
        if (!last) {
            switch (kind_) {
            case TPieceKind::Utf16LE:
            case TPieceKind::Utf16BE: whole &= ~qsizetype(1); break;
            case TPieceKind::Utf8: whole = WholeUtf8Length(bytes); break;
            case TPieceKind::EightBit:
                if (!singleByte_)
                    whole = WholeMultiByteLength(bytes);
                break;
            }
            held_ = bytes.mid(whole);
            bytes.truncate(whole);
        }
        switch (kind_) {
        case TPieceKind::Utf16LE:
        case TPieceKind::Utf16BE: {
            // An odd last byte is dropped.
            const qsizetype units = bytes.size() / 2;
            QString text(units, Qt::Uninitialized);
            const bool big = kind_ == TPieceKind::Utf16BE;
            for (qsizetype i = 0; i < units; ++i) {
                const auto first = uint8_t(bytes[2 * i]), second = uint8_t(bytes[2 * i + 1]);
                text[i] = QChar(big ? uint16_t(first << 8 | second) : uint16_t(second << 8 | first));
            }
            return text;
        }
        case TPieceKind::Utf8: return QString::fromUtf8(bytes);
        case TPieceKind::EightBit: break;
        }
        return MultiByteToWideChar(codePage_, 0, bytes);
    }

private:
    TPieceKind kind_;
    uint32_t codePage_;
    bool singleByte_;
    QByteArray held_;
};

// The upper-case form of a piece of text. The class library passes over what
// comes before the first character it changes, a lone surrogate included,
// which it replaces after that one: a letter to change goes first, so that
// every piece of a text is treated alike.
QString UpperCased(const QString &piece)
{
    return (QLatin1Char('a') + piece).toUpper().sliced(1);
}

// Reads the device from its start, blockBytes at a time; false when a read fails.
bool ReadBlocks(QIODevice &device, qint64 blockBytes, const std::function<void(const QByteArray &, bool)> &take)
{
    if (!device.seek(0))
        return false;
    blockBytes = std::max<qint64>(blockBytes, 1);
    QByteArray block = device.read(blockBytes);
    if (block.isEmpty() && !device.atEnd())
        return false;
    while (true) {
        QByteArray next = device.read(blockBytes);
        if (next.isEmpty() && !device.atEnd())
            return false;
        const bool last = next.isEmpty();
        take(block, last);
        if (last)
            return true;
        block = std::move(next);
    }
}

}  // namespace

struct TGlyphAnalysis::TFoundEncoding {
    TPieceKind kind = TPieceKind::EightBit;
    uint32_t codePage = 0;
    int markBytes = 0;
    bool utf8 = false;      // counted among the UTF-8 texts
    bool utf16 = false;     // among the UTF-16 texts
    bool reversed = false;  // and among the big-endian ones
};

TGlyphAnalysis::TFoundEncoding TGlyphAnalysis::FindEncoding(QIODevice &device) const
{
    TFoundEncoding found;
    found.codePage = LCIDToCodePage(uint32_t(li.LCID));
    device.seek(0);
    const QByteArray head = device.peek(3);
    if (IsUTF8Signature(head)) {
        // A marked text is UTF-8 even where a sequence is broken: those
        // become U+FFFD rather than the whole text turning 8-bit.
        found.kind = TPieceKind::Utf8;
        found.markBytes = 3;
        found.utf8 = true;
    } else if (UnicodeSigned(head.constData(), head.size())) {
        found.reversed = UnicodeByteReversed(head.constData(), head.size());
        found.kind = found.reversed ? TPieceKind::Utf16BE : TPieceKind::Utf16LE;
        found.markBytes = 2;
        found.utf16 = true;
    } else {
        // Unmarked texts go through the reader every program shares, so that
        // a UTF-8 text without a mark is UTF-8 here as everywhere else.
        const TTextFileEncoding shared = DecideTextFileEncoding(device, found.codePage, TTextFileUse::RoundTrip);
        found.markBytes = shared.markBytes();
        switch (shared.kind) {
        case TTextFileEncodingKind::UTF8:
            found.kind = TPieceKind::Utf8;
            found.utf8 = true;
            break;
        case TTextFileEncodingKind::UTF16LE:
        case TTextFileEncodingKind::UTF16BE:
            found.kind = shared.kind == TTextFileEncodingKind::UTF16BE ? TPieceKind::Utf16BE : TPieceKind::Utf16LE;
            found.utf16 = true;
            break;
        case TTextFileEncodingKind::EightBit: found.kind = TPieceKind::EightBit; break;
        }
    }
    return found;
}

void TGlyphAnalysis::CountEncoding(const TFoundEncoding &found)
{
    if (found.utf8)
        ++UTF8_Texts;
    if (found.utf16)
        ++unicode_texts;
    if (found.reversed)
        ++unicode_reversed_texts;
}

bool TGlyphAnalysis::DecodeDevice(QIODevice &device, const TFoundEncoding &found, qint64 blockBytes,
                                  const std::function<void(QString &&)> &take)
{
    TPieceDecoder decoder(found.kind, found.codePage);
    qint64 markLeft = found.markBytes;
    bool first = true;
    return ReadBlocks(device, blockBytes, [&](const QByteArray &block, bool last) {
        QByteArrayView bytes(block);
        const qint64 skip = std::min<qint64>(markLeft, bytes.size());
        bytes = bytes.sliced(skip);
        markLeft -= skip;
        QString piece = decoder.Decode(bytes, last);
        if (first && !piece.isEmpty()) {
            first = false;
            if (piece.at(0).unicode() == 0xFEFF)
                piece.remove(0, 1);
        }
        take(std::move(piece));
    });
}

QString TGlyphAnalysis::DecodedText(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const TFoundEncoding found = FindEncoding(buffer);
    CountEncoding(found);
    QString text;
    DecodeDevice(buffer, found, std::max<qint64>(bytes.size(), 1), [&text](QString &&piece) { text += piece; });
    return text;
}

bool TGlyphAnalysis::LooksBinary(const QByteArray &bytes)
{
    QByteArray held = bytes;
    QBuffer buffer(&held);
    buffer.open(QIODevice::ReadOnly);
    return LooksBinary(buffer);
}

bool TGlyphAnalysis::LooksBinary(QIODevice &device, qint64 blockBytes)
{
    // UTF-16 as the shared reader takes it: marked, or even and of its look.
    const qint64 size = device.size();
    device.seek(0);
    const QByteArray head = device.peek(EncodingLookBytes);
    if (UnicodeSigned(head.constData(), head.size()) || (size % 2 == 0 && IsTextUnicode(head)))
        return false;
    bool nul = false;
    qint64 controls = 0;
    const bool read = ReadBlocks(device, blockBytes, [&](const QByteArray &block, bool) {
        for (const char byte : block) {
            const auto b = uint8_t(byte);
            if (b == 0)
                nul = true;
            if (b < 32 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r' && b != 0x1A && b != 0x1B)
                ++controls;
        }
    });
    return !read || nul || controls * 16 > size;
}

bool TGlyphAnalysis::AnalyseBytes(const QByteArray &bytes)
{
    QByteArray held = bytes;
    QBuffer buffer(&held);
    buffer.open(QIODevice::ReadOnly);
    return AnalyseDevice(buffer, std::max<qint64>(bytes.size(), 1));
}

bool TGlyphAnalysis::AnalyseDevice(QIODevice &device, qint64 blockBytes)
{
    if (device.size() < 3)
        return true;
    if (LooksBinary(device, blockBytes))
        return false;
    const TFoundEncoding found = FindEncoding(device);
    CountEncoding(found);

    // Everything up to and including the first occurrence of the header goes.
    qint64 cut = 0;
    if (!header_to_cut.isEmpty()) {
        QString seen;
        qint64 before = 0;  // units of the text before seen
        bool done = false;
        DecodeDevice(device, found, blockBytes, [&](QString &&piece) {
            if (done)
                return;
            seen += piece;
            const qsizetype at = seen.indexOf(header_to_cut);
            if (at >= 0) {
                cut = before + at + header_to_cut.size();
                done = true;
                return;
            }
            const qsizetype keep = std::min<qsizetype>(seen.size(), header_to_cut.size() - 1);
            before += seen.size() - keep;
            seen = seen.right(keep);
        });
    }

    StartText();
    last_text.clear();
    QString highHeld;  // a high surrogate waiting for its pair before the case merge
    auto take = [&](QString &&piece, bool last) {
        if (cut > 0) {
            const qsizetype drop = qsizetype(std::min<qint64>(cut, piece.size()));
            piece.remove(0, drop);
            cut -= drop;
        }
        if (merge_case) {
            piece.prepend(highHeld);
            highHeld.clear();
            if (!last && !piece.isEmpty() && piece.back().isHighSurrogate()) {
                highHeld = piece.back();
                piece.chop(1);
            }
            piece = UpperCased(piece);
        }
        if (last_text.size() < kShownTextUnits)
            last_text += QStringView(piece).first(std::min(piece.size(), kShownTextUnits - last_text.size()));
        Feed(std::move(piece), last);
    };
    // The decoder hands the last piece after every other: a piece is known
    // to be the last only when the next one comes, so each waits for it.
    QString waiting;
    bool any = false;
    DecodeDevice(device, found, blockBytes, [&](QString &&piece) {
        if (any)
            take(std::move(waiting), false);
        waiting = std::move(piece);
        any = true;
    });
    take(std::move(waiting), true);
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
        text = UpperCased(text);
    last_text = text.left(kShownTextUnits);
    StartText();
    Feed(std::move(text), true);
}

// ------------------------------------------------------------ counting

void TGlyphAnalysis::StartText()
{
    window_.clear();
    counted_ = 0;
    position_ = 0;
    previousLetter_ = false;
}

qsizetype TGlyphAnalysis::Margin() const
{
    // An n-gram and the character after it, each possibly a surrogate pair,
    // and the neighbours that settle their kinds.
    const qsizetype length = std::max<int32_t>(chargram_length, 1);
    return 2 * (length + 2) + kBackUnits;
}

void TGlyphAnalysis::Feed(QString piece, bool last)
{
    window_ += piece;
    piece.clear();
    const qsizetype margin = last ? 0 : Margin();
    if (window_.size() - counted_ <= margin)
        return;
    const qsizetype end = window_.size() - margin;
    CharacterKinds(window_);
    counted_ = analysis == chargrams ? CountCharGrams(window_, counted_, end) : CountCharacters(window_, counted_, end);
    if (last) {
        window_.clear();
        counted_ = 0;
        return;
    }
    // What is kept starts at a character: never between the halves of a pair.
    qsizetype keep = std::max<qsizetype>(0, counted_ - kBackUnits);
    if (keep > 0 && window_.at(keep).isLowSurrogate() && window_.at(keep - 1).isHighSurrogate())
        --keep;
    window_.remove(0, keep);
    counted_ -= keep;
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

qsizetype TGlyphAnalysis::CountCharacters(const QString &text, qsizetype from, qsizetype end)
{
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = qsizetype(fwchar_kinds.size()) - 2;
    // The window stays answering with a yield every yield_interval; a yield
    // per character would spend more time reading the clock than counting.
    TDueByTime yieldDue(yield_interval);
    qsizetype i = from;
    for (; i < end; ++i) {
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
            position_ = previousLetter_ ? position_ + 1 : 1;
            previousLetter_ = true;
        } else {
            previousLetter_ = false;
        }
        if (code > 0xFFFF) {
            auto &counts = supplementary_[code];
            ++counts[0];
            if (letter && position_ <= kLetterPositions)
                ++counts[size_t(position_)];
            continue;
        }
        if (letter && position_ <= kLetterPositions && code >= kFirstPositionCode && code <= kLastPositionCode)
            ++word_position_data[size_t(position_ - 1) * 65536 + code];
        ++data[code];
    }
    return i;
}

qsizetype TGlyphAnalysis::CountCharGrams(const QString &text, qsizetype from, qsizetype end)
{
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype unitCount = qsizetype(fwchar_kinds.size()) - 2;
    // The grams are of characters: a surrogate pair is one.
    std::vector<qsizetype> starts;
    starts.reserve(size_t(unitCount) + 1);
    qsizetype first = -1;  // the character at from
    for (qsizetype i = 0; i < unitCount; ++i) {
        if (i == from)
            first = qsizetype(starts.size());
        starts.push_back(i);
        if (QChar::isHighSurrogate(units[i]) && i + 1 < unitCount && QChar::isLowSurrogate(units[i + 1]))
            ++i;
    }
    const qsizetype n = qsizetype(starts.size());
    starts.push_back(unitCount);
    if (first < 0)
        first = n;
    const qsizetype length = std::max<int32_t>(chargram_length, 1);
    auto unitOf = [&](qsizetype c) { return units[starts[size_t(c)]]; };
    auto isLetter = [&](qsizetype c) { return (fwchar_kinds[size_t(starts[size_t(c)])] & kAlpha) != 0; };
    auto usable = [&](qsizetype c) {
        return c >= 0 && c < n && (isLetter(c) || (allow_spaces_in_chargrams && unitOf(c) == u' '));
    };
    QString gram;
    TDueByTime yieldDue(yield_interval);
    qsizetype i = first;
    for (; i < n && starts[size_t(i)] < end; ++i) {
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
    return starts[size_t(i)];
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
