#pragma once
// Which encoding a text file is in: the one decision that every reader of
// texts takes, the corpus reader and the small programs' line lists alike,
// so that a file is read as the same characters wherever it is read.
//
// In this order:
//   FF FE or FE FF                UTF-16 with its mark (little- or big-endian)
//   EF BB BF, valid UTF-8 after   UTF-8 with its mark
//   no mark, UTF-16 by its look   UTF-16 without mark, little-endian
//     (IsTextUnicode on the first EncodingLookBytes, at least 3 bytes)
//     or else big-endian (the same look with each unit's bytes swapped)
//   valid UTF-8 with a sequence   UTF-8 without mark: on Linux that is what
//     of two or more bytes        most unmarked texts are
//   anything else                 8-bit text in the code page given: plain
//                                 ASCII, and every text that is not valid
//                                 UTF-8 (a wrong sequence anywhere, or one
//                                 cut off by the end of the file)
//
// The whole text is looked at for the UTF-8 test, not only its start: a text
// whose first megabytes are ASCII and which holds one Windows-1252 "é" near
// its end is 8-bit text throughout.

#include "outside/code_pages.h"

#include <QByteArrayView>
#include <QHash>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QIODevice;

enum class TTextFileEncodingKind : uint8_t { EightBit, UTF8, UTF16LE, UTF16BE };

struct TTextFileEncoding {
    TTextFileEncodingKind kind = TTextFileEncodingKind::EightBit;
    uint32_t codePage = 0;     // of 8-bit text; 0 is the system code page
    bool byteOrderMark = false;  // written (and was read) at the start

    // The suite's Unicode encoding: UTF-16 little-endian with its mark.
    static TTextFileEncoding Unicode() { return {TTextFileEncodingKind::UTF16LE, 0, true}; }
    static TTextFileEncoding SystemEightBit() { return {}; }
    bool isSystemEightBit() const { return kind == TTextFileEncodingKind::EightBit && codePage == 0; }
    bool isUtf16() const { return kind == TTextFileEncodingKind::UTF16LE || kind == TTextFileEncodingKind::UTF16BE; }
    // The bytes of the mark at the start of the text: 0, 2 or 3.
    int markBytes() const;
    bool operator==(const TTextFileEncoding &) const = default;
};

// What the text is read for, which settles a UTF-16 text of odd length.
enum class TTextFileUse : uint8_t {
    // For its words: a UTF-16 mark or look makes UTF-16 whatever the length,
    // and the odd last byte is no character.
    Reading,
    // To be written back: UTF-16 only with an even length, so that saving in
    // the encoding read gives back every byte (an odd-length file stays
    // 8-bit text, which keeps each byte as a character of its own).
    RoundTrip,
};

// The UTF-16 look is judged on at most this many opening bytes: a reader
// that holds only the first chunk of a text in memory sees the same.
constexpr qsizetype EncodingLookBytes = qsizetype(1) << 21;

// Whether bytes without a byte-order mark are UTF-16 big-endian text: the
// look of IsTextUnicode (code_pages.h) with each unit's bytes swapped. Asked
// after IsTextUnicode, whose refusal of NUL bytes mostly in the even places
// keeps a big-endian text from passing as little-endian.
bool IsTextUnicodeBigEndian(QByteArrayView bytes);

// The decision for a whole text in memory. eightBitCodePage (0: the system
// code page) is what an 8-bit result names.
TTextFileEncoding DecideTextFileEncoding(QByteArrayView text, uint32_t eightBitCodePage,
                                         TTextFileUse use = TTextFileUse::Reading);
// The same, with the verdict of the UTF-8 test over the whole text asked of
// utf8Check (when the decision needs it, at most once), which must give what
// CheckUTF8 gives for it: a caller that passes the text for another purpose
// anyway can judge it on the way.
TTextFileEncoding DecideTextFileEncoding(QByteArrayView text, uint32_t eightBitCodePage, TTextFileUse use,
                                         const std::function<TUTF8Check()> &utf8Check);
// The same for the text a device holds from its position 0 to its end; the
// device is read through only as far as the decision needs and is left at
// the position it had. A device that cannot be read gives 8-bit text.
TTextFileEncoding DecideTextFileEncoding(QIODevice &text, uint32_t eightBitCodePage,
                                         TTextFileUse use = TTextFileUse::Reading);

// What a decision on a file's encoding was made for: the file's size and
// modification time as one look at it gives them (a missing file has size 0
// and time 0), and the code page an 8-bit text is read in.
struct TDecidedTextStamp {
    qint64 size = -1;
    qint64 modifiedMs = 0;
    uint32_t codePage = 0;
    bool operator==(const TDecidedTextStamp &) const = default;
};

// The decisions on texts lately read in one run, so that the windows read
// again and again for the lines of one text do not each read the whole
// text through: a decision is kept for a file's absolute name and holds
// while its stamp stays the same. The run's steps may read texts on several
// threads, so the memory is guarded.
class TDecidedTexts {
public:
    constexpr TDecidedTexts() = default;
    TDecidedTexts(const TDecidedTexts &) = delete;
    TDecidedTexts &operator=(const TDecidedTexts &) = delete;

    std::optional<TTextFileEncoding> Find(const QString &file, const TDecidedTextStamp &stamp) const;
    // Past Kept decisions the memory starts again from empty.
    void Keep(const QString &file, const TDecidedTextStamp &stamp, const TTextFileEncoding &encoding);
    static constexpr qsizetype Kept = 256;

private:
    struct TDecided {
        TDecidedTextStamp stamp;
        TTextFileEncoding encoding;
    };
    mutable QMutex guard_;
    QHash<QString, TDecided> texts_;
};
