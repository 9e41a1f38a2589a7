#include "outside/text_file_encoding.h"

#include "outside/code_pages.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr qsizetype kScanBlockBytes = qsizetype(1) << 20;
// The UTF-8 test over a whole text met block by block.
struct TUtf8Scan {
    bool bad = false;
    bool multiByte = false;
    // The bytes at the end of the last block that a sequence cut off: the
    // next block must begin with them, and the text must not end on them.
    qsizetype open = 0;

    bool valid() const { return !bad && open == 0; }
    void feed(QByteArrayView block) { take(CheckUTF8(block), block); }
    // The verdict of CheckUTF8 over the block.
    void take(const TUTF8Check &check, QByteArrayView block)
    {
        open = 0;
        multiByte = multiByte || check.hasMultiByte;
        bad = !check.valid;
        if (check.cutOffAtEnd) {
            // The cut sequence's lead byte is one of the last three.
            qsizetype lead = block.size() - 1;
            while (lead > 0 && (uint8_t(block[lead]) & 0xC0) == 0x80)
                --lead;
            open = block.size() - lead;
        }
    }
};

template <class WholeUtf8>
TTextFileEncoding decide(QByteArrayView head, qint64 size, WholeUtf8 wholeUtf8, uint32_t eightBitCodePage,
                         TTextFileUse use)
{
    const bool wholeUnits = use == TTextFileUse::Reading || size % 2 == 0;
    if (wholeUnits && head.size() >= 2 && UnicodeSigned(head.data(), head.size())) {
        const bool bigEndian = UnicodeByteReversed(head.data(), head.size());
        return {bigEndian ? TTextFileEncodingKind::UTF16BE : TTextFileEncodingKind::UTF16LE, 0, true};
    }
    std::optional<TUtf8Scan> utf8;
    const auto scanned = [&]() -> const TUtf8Scan & {
        if (!utf8)
            utf8 = wholeUtf8();
        return *utf8;
    };
    if (IsUTF8Signature(head) && scanned().valid())
        return {TTextFileEncodingKind::UTF8, 0, true};
    // A whole text without a NUL that is valid UTF-8 has no UTF-16 look (such
    // a look needs a NUL or bytes that are not UTF-8), and its UTF-8 test is
    // wanted below anyway: the look is not worked out for it.
    const bool utf8WithoutNul = head.size() == size && !head.contains('\0') && scanned().valid();
    if (wholeUnits && head.size() >= 3 && !utf8WithoutNul) {
        if (IsTextUnicode(head))
            return {TTextFileEncodingKind::UTF16LE, 0, false};
        if (IsTextUnicodeBigEndian(head))
            return {TTextFileEncodingKind::UTF16BE, 0, false};
    }
    if (scanned().valid() && scanned().multiByte)
        return {TTextFileEncodingKind::UTF8, 0, false};
    return {TTextFileEncodingKind::EightBit, eightBitCodePage == CP_ACP ? 0 : eightBitCodePage, false};
}

}  // namespace

bool IsTextUnicodeBigEndian(QByteArrayView bytes)
{
    QByteArray swapped(bytes.size(), Qt::Uninitialized);
    const qsizetype pairs = bytes.size() & ~qsizetype(1);
    for (qsizetype i = 0; i < pairs; i += 2) {
        swapped[i] = bytes[i + 1];
        swapped[i + 1] = bytes[i];
    }
    if (pairs < bytes.size())
        swapped[pairs] = bytes[pairs];
    return IsTextUnicode(swapped);
}

int TTextFileEncoding::markBytes() const
{
    if (!byteOrderMark)
        return 0;
    return kind == TTextFileEncodingKind::UTF8 ? 3 : isUtf16() ? 2 : 0;
}

TTextFileEncoding DecideTextFileEncoding(QByteArrayView text, uint32_t eightBitCodePage, TTextFileUse use)
{
    const auto wholeUtf8 = [text] {
        TUtf8Scan scan;
        scan.feed(text);
        return scan;
    };
    return decide(text.first(std::min(text.size(), EncodingLookBytes)), text.size(), wholeUtf8, eightBitCodePage,
                  use);
}

TTextFileEncoding DecideTextFileEncoding(QByteArrayView text, uint32_t eightBitCodePage, TTextFileUse use,
                                         const std::function<TUTF8Check()> &utf8Check)
{
    const auto wholeUtf8 = [&] {
        TUtf8Scan scan;
        scan.take(utf8Check(), text);
        return scan;
    };
    return decide(text.first(std::min(text.size(), EncodingLookBytes)), text.size(), wholeUtf8, eightBitCodePage,
                  use);
}

TTextFileEncoding DecideTextFileEncoding(QIODevice &text, uint32_t eightBitCodePage, TTextFileUse use)
{
    const TTextFileEncoding eightBit{TTextFileEncodingKind::EightBit,
                                     eightBitCodePage == CP_ACP ? 0 : eightBitCodePage, false};
    const qint64 back = text.pos();
    const qint64 size = text.size();
    QByteArray head;
    if (text.seek(0))
        head = text.read(std::min<qint64>(size, EncodingLookBytes));
    if (head.size() != std::min<qint64>(size, EncodingLookBytes)) {
        text.seek(back);
        return eightBit;
    }
    bool readThrough = true;
    const auto wholeUtf8 = [&] {
        TUtf8Scan scan;
        scan.feed(head);
        // One buffer for every block, a cut sequence moved to its front.
        QByteArray buffer(kScanBlockBytes + 4, Qt::Uninitialized);
        std::memcpy(buffer.data(), head.constData() + head.size() - scan.open, size_t(scan.open));
        for (qint64 at = head.size(); !scan.bad && at < size;) {
            const qint64 got = text.read(buffer.data() + scan.open, std::min<qint64>(size - at, kScanBlockBytes));
            if (got <= 0) {
                readThrough = false;
                break;
            }
            at += got;
            const qsizetype filled = scan.open + qsizetype(got);
            scan.feed(QByteArrayView(buffer.constData(), filled));
            std::memmove(buffer.data(), buffer.constData() + filled - scan.open, size_t(scan.open));
        }
        return scan;
    };
    TTextFileEncoding found = decide(head, size, wholeUtf8, eightBitCodePage, use);
    // A text that could not be read through is no proven UTF-8.
    if (!readThrough)
        found = eightBit;
    text.seek(back);
    return found;
}

std::optional<TTextFileEncoding> TDecidedTexts::Find(const QString &file, const TDecidedTextStamp &stamp) const
{
    QMutexLocker lock(&guard_);
    const auto known = texts_.constFind(file);
    if (known == texts_.cend() || known->stamp != stamp)
        return std::nullopt;
    return known->encoding;
}

void TDecidedTexts::Keep(const QString &file, const TDecidedTextStamp &stamp, const TTextFileEncoding &encoding)
{
    QMutexLocker lock(&guard_);
    if (texts_.size() >= Kept)
        texts_.clear();
    texts_.insert(file, {stamp, encoding});
}
