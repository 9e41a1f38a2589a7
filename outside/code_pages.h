#pragma once
// Code pages: 8-bit and double-byte text to UTF-16 and back, and the tests
// that tell UTF-16, UTF-8 and 8-bit text apart.
//
// Every conversion of the code base goes through this unit. Single-byte and
// double-byte pages are table driven: the tables are built once from ICU's
// converter for the page, with a small pinned table of corrections where
// ICU's data differs from what Windows and glibc agree on (the DOS pages'
// control-character rotation, a few DOS letters). Code page 771, which ICU
// lacks, is a table of our own. Other pages that ICU knows (UTF-7, GB 18030,
// ...) go through ICU directly.
//
// Linux has no system ANSI code page: "the system code page" is windows-1252
// unless the text settings name another (SetSystemCodePage); the OEM page is
// 437.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// Code page numbers with a meaning of their own.
constexpr uint32_t CP_ACP = 0;         // the system code page
constexpr uint32_t CP_OEMCP = 1;       // the OEM code page (437)
constexpr uint32_t CP_MACCP = 2;       // Mac Roman (10000)
constexpr uint32_t CP_THREAD_ACP = 3;  // the system code page
constexpr uint32_t CP_UTF7 = 65000;
constexpr uint32_t CP_UTF8 = 65001;

// Flags of MultiByteToWideChar.
constexpr uint32_t MB_PRECOMPOSED = 0x01;        // the result is brought into NFC
constexpr uint32_t MB_COMPOSITE = 0x02;          // the result is brought into NFD
constexpr uint32_t MB_ERR_INVALID_CHARS = 0x08;  // an undefined or broken sequence fails the call

// Flags of WideCharToMultiByte.
constexpr uint32_t WC_COMPOSITECHECK = 0x200;     // compose base + combining mark before converting
constexpr uint32_t WC_ERR_INVALID_CHARS = 0x80;   // a lone surrogate fails a UTF-8 conversion

// What a conversion reports besides its result.
struct TCodePageStatus {
    bool ok = true;                // false: nothing was converted (see error)
    bool usedDefaultChar = false;  // some character became "?" (encoding) or U+FFFD (decoding)
    QString error;                 // names the code page or the fault
};

// The system code page (1252 unless set) and the OEM code page (437).
uint32_t GetACP();
uint32_t GetOEMCP();
// Makes cp the system code page; a page that cannot be converted is refused
// (false) and the system page stays as it was.
bool SetSystemCodePage(uint32_t cp);

// The real page a code page number stands for: 0 and 3 the system page,
// 1 the OEM page, 2 Mac Roman; any other number as it is.
uint32_t ResolvedCodePage(uint32_t cp);
// Whether text in cp can be converted (after ResolvedCodePage).
bool IsValidCodePage(uint32_t cp);
// Whether every character of cp is one byte.
bool IsSingleByteCodePage(uint32_t cp);
// The error text for a code page that cannot be converted.
QString CodePageError(uint32_t cp);

// Bytes in code page cp to UTF-16. A byte sequence that the page does not
// define becomes U+FFFD (double-byte pages, a lead byte cut off at the end);
// every byte of a single-byte page has a character, so nothing is lost. A code
// page that cannot be converted gives an empty text and status->ok false.
QString MultiByteToWideChar(uint32_t codePage, uint32_t flags, QByteArrayView bytes,
                            TCodePageStatus *status = nullptr);

// UTF-16 to code page cp. A character that the page lacks becomes "?" (one per
// character, a surrogate pair included); a lone surrogate too. The result's
// size is the true byte length, which differs from the number of code units
// in double-byte pages.
QByteArray WideCharToMultiByte(uint32_t codePage, uint32_t flags, QStringView text,
                               TCodePageStatus *status = nullptr);

// One table-driven code page (single- or double-byte), looked up once, for
// routines that walk 8-bit text character by character. Cheap to copy; the
// tables it reads live as long as the program.
class TCodePageTable {
public:
    // cp is resolved first (0 is the system page); a page that is not
    // table-driven (UTF-8, UTF-7, GB 18030, unknown) gives an invalid table.
    explicit TCodePageTable(uint32_t cp);
    bool isValid() const { return page_ != nullptr; }
    bool isDoubleByte() const;
    uint32_t codePage() const { return codePage_; }
    // The character at bytes[pos] and its length in bytes (1 or 2, never
    // past the end); U+FFFD for a sequence the page does not define.
    char16_t next(QByteArrayView bytes, qsizetype pos, int *byteLength) const;
    // The bytes of one BMP character: writes one or two bytes and returns
    // their number, or 0 when the page lacks the character.
    int bytesOf(char16_t ch, uint8_t out[2]) const;
    // A single-byte page's characters of the bytes, one unit a byte, written
    // to `into` (room for bytes.size() units); what MultiByteToWideChar gives
    // for them, without a string of its own. False, and nothing written, for
    // an invalid or double-byte page.
    bool widenSingleBytes(QByteArrayView bytes, char16_t *into) const;
    // What WideCharToMultiByte and MultiByteToWideChar without flags give in
    // this page, without looking the page up at each call: for converting
    // many short texts (a text's lines). Empty for an invalid table.
    QByteArray narrowed(QStringView text) const;
    QString widened(QByteArrayView bytes) const;
    // Whether CR and LF are the bytes 0D and 0A both ways and no other
    // character has either byte (nor a double-byte character's trail): then
    // a text's lines convert one by one as the whole text does.
    bool keepsLineEnds() const;
    // Whether every character the page decodes to (U+FFFD for what it does
    // not define among them) is one NFC keeps as it is wherever it stands:
    // then no text widened from the page needs NFCForm.
    bool decodesStableInNfc() const;
    // What narrowed gives, written to `into` (room for twice the units in a
    // double-byte page, once in a single-byte one); returns the bytes written.
    qsizetype narrowedInto(QStringView text, char *into) const;

private:
    const void *page_ = nullptr;
    uint32_t codePage_ = 0;
};

// The text in Unicode normalisation form C (composed) or D (decomposed). The
// result is a new text of its own length: NFC can be longer than its input
// (U+0958 becomes U+0915 U+093C).
QString NFCForm(QStringView text);
// The same for a text of its own: one in NFC already is given back shared,
// not copied.
QString NFCForm(const QString &text);
QString NFDForm(QStringView text);

// ---------------------------------------------------------------------------
// Unicode detection and byte order

// FF FE or FE FF at the start of the buffer (at least 2 bytes).
bool UnicodeSigned(const void *buffer, qsizetype byteCount);
// FE FF at the start: big-endian UTF-16, whose units must be swapped.
bool UnicodeByteReversed(const void *buffer, qsizetype byteCount);
// EF BB BF at the start (at least 3 bytes).
bool IsUTF8Signature(const void *buffer, qsizetype byteCount);
bool IsUTF8Signature(QByteArrayView bytes);

// Swaps the two bytes of every UTF-16 code unit in place; units is the number
// of 16-bit units (an odd final byte is not touched).
void StrSwapByteOrder(void *buffer, qsizetype units);
void StrSwapByteOrder(QString &text);

// The verdict of the UTF-8 test over a buffer.
struct TUTF8Check {
    bool valid = true;          // no wrong sequence (a cut-off end is not wrong)
    bool cutOffAtEnd = false;   // the last sequence lacks its final bytes
    bool hasMultiByte = false;  // at least one sequence of 2 to 4 bytes
    qsizetype firstBadOffset = -1;  // where the first wrong sequence starts
};
// Refuses overlong forms, encoded surrogates, values above U+10FFFF, the bytes
// C0, C1 and F5 to FF, and stray continuation bytes. A sequence that the end
// of the buffer cuts off is reported in cutOffAtEnd, not as wrong.
TUTF8Check CheckUTF8(QByteArrayView bytes);
// Whether CheckUTF8 and DecodeUtf8 pass runs of ASCII with the widest vector
// steps of the machine (on there by default); the narrower steps give the
// same verdicts and units.
// Gives the setting before; wide steps stay off on a machine without them.
bool SetUTF8CheckWideSteps(bool wanted);
// A place in UTF-16 text decoded from UTF-8 and the UTF-8 bytes that the
// units before it take (a pair four, any other unit as UTF-8 encodes it).
struct TUtf8Mark {
    int32_t index;
    int64_t bytes;
};
// A place in such text whose unit a later step rewrote in place into one that
// UTF-8 takes another number of bytes for: the bytes the unit there took
// before the step less those it takes after (a pair counted at its high
// unit). The places' sums, steps one after another, give the file's bytes.
struct TUtf8Rewrite {
    int32_t index;
    int32_t extraBytes;
};
// The UTF-8 bytes of unit `at` of UTF-16 text of count units as it stands: a
// pair's four at its high unit and none at its low one, a lone surrogate as
// its replacement's three.
int32_t Utf8BytesOfUnitAt(const char16_t *text, int32_t count, int32_t at);
// Notes place `at`, whose unit took `bytesBefore` (as Utf8BytesOfUnitAt
// counted it before any unit of the step was written), when the unit `now`
// written there takes another number.
void NoteUtf8Rewrite(std::vector<TUtf8Rewrite> &rewrites, int32_t at, int32_t bytesBefore, char16_t now);
// Notes the places whose bytes change when units [from, to) of UTF-16 text of
// count units are about to become spaces, in increasing order: each unit of
// the range, and a pair the range cuts (its unit outside then stands alone,
// three bytes as its replacement).
void NoteUtf8Blanking(std::vector<TUtf8Rewrite> &rewrites, const char16_t *text, int32_t count, int32_t from,
                      int32_t to);
// Puts the places noted from `first` on, in any order, into increasing
// order (places of one index keep theirs).
void SortUtf8Rewrites(std::vector<TUtf8Rewrite> &rewrites, size_t first);
// Merges the places noted from `first` on, in increasing order, with those
// noted before them.
void MergeUtf8Rewrites(std::vector<TUtf8Rewrite> &rewrites, size_t first);
// What DecodeUtf8 made.
struct TUtf8Decoded {
    qsizetype units = 0;     // the UTF-16 units written
    bool heldNul = false;    // a NUL byte was among the bytes
    qsizetype taken = 0;     // the bytes its own steps took (all of them, or where Qt's decoder took over)
    bool multiByte = false;  // those bytes held a sequence of 2 to 4 bytes
};
// UTF-8 bytes as UTF-16 units, exactly as Qt's UTF-8 decoder gives them with
// a U+FEFF at the start kept as the character it is (a wrong sequence made
// into replacement characters as Qt makes them, a sequence that the end cuts
// off dropped). `out` has room for bytes.size() + 1 units. Runs of ASCII are
// widened many bytes a step; from the first sequence it does not take itself
// (a wrong one, or a noncharacter), the rest goes through Qt's decoder. When
// marks is given it gets, in increasing order and never between the two
// units of a pair, a place at least every markUnits units with the bytes
// before it (close together, so that counting on from the mark before a
// place costs little).
TUtf8Decoded DecodeUtf8(QByteArrayView bytes, char16_t *out, std::vector<TUtf8Mark> *marks = nullptr,
                        qsizetype markUnits = 1024);
// The same as far as its own steps go: it stops before the first sequence
// they do not take (taken tells where), and the units and marks are those of
// the bytes before it. All bytes taken proves them well-formed UTF-8.
TUtf8Decoded DecodeWellFormedUtf8(QByteArrayView bytes, char16_t *out, std::vector<TUtf8Mark> *marks = nullptr,
                                  qsizetype markUnits = 1024);
// The place of the first byte of 0x80 or more, or bytes.size().
qsizetype FirstNonAsciiByte(QByteArrayView bytes);
// The runtime package's UTF-8 test: true when the bytes hold no wrong
// sequence; cutOffAtEnd tells that the last sequence was cut off by the end
// of the buffer (a chunk boundary), so the caller can keep those bytes for the
// next chunk.
bool CheckedUTF(QByteArrayView bytes, bool &cutOffAtEnd);

// Whether bytes without a byte-order mark are UTF-16 little-endian text. The
// heuristic, and why it holds:
// - Bytes that are valid UTF-8 without any NUL (pure ASCII included) are never
//   UTF-16; neither are fewer than two bytes.
// - The bytes are read as UTF-16LE units. A unit that is unassigned, private
//   use, a noncharacter or a surrogate out of its pair counts as bad; C0 and C1
//   controls other than tab, line feed and carriage return count as bad too.
//   More than one bad unit in 16 refuses the text.
// - At least one byte in eight must be one that 8-bit text does not hold:
//   NUL, another C0 control, or 0x7F to 0x9F. English, Greek and Cyrillic
//   UTF-16 has a NUL or a script byte (0x03, 0x04) in every other place;
//   Chinese has them from its spread of low bytes; 8-bit text in any Windows
//   page and UTF-8 text have almost none.
// - NUL bytes mostly in the even places (big-endian order) refuse the text.
// - Without any NUL byte the text must also be of even length, hold at least
//   four units, hold a C0 control byte other than tab, line feed and carriage
//   return, hold no bad unit at all, and every unit must lie in a script
//   block that real text without ASCII uses: Greek, Cyrillic, Armenian,
//   Hebrew, Arabic, general punctuation, CJK punctuation, kana, CJK
//   ideographs or full-width forms. (A control byte inside a unit makes no
//   bad unit: U+3002 is 02 30.)
//   UTF-16 text without any ASCII character has such control bytes: Greek and
//   Cyrillic letters have 0x03 and 0x04 as high bytes, and the CJK comma and
//   full stops (U+3001, U+3002, U+FF0C) have low bytes 0x01, 0x02 and 0x0C.
//   Text in any 8-bit or double-byte Windows page, and UTF-8 text, has none,
//   so it is never taken for UTF-16 when it has no NUL byte. (Chinese with
//   neither ASCII nor CJK punctuation is then not recognised.)
bool IsTextUnicode(QByteArrayView bytes);
