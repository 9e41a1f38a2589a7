/*
 * Reads RTF bytes and builds the matching text, formatting and links in a QTextDocument.
 * LoadRtfFile reads the file and ReadRtfIntoDocument empties the document and runs a TRtfParser
 * over the bytes. The parser keeps a stack of group states: control words change the top state,
 * and text goes where that state's destination sends it. Page text passes through two buffers,
 * undecoded bytes and then a run of one formatting, and both must be flushed in that order before
 * what they depend on changes. HyperlinkTarget takes the link target out of a field's instruction.
 */
#include "shell/rtf_reader.h"

#include "outside/code_pages.h"
#include "outside/myfilehandling.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Upper bounds on what a file can make the reader keep, so that a hostile
// file cannot make it allocate hugely; entries past them are ignored.
constexpr int kMaxFonts = 32768;
constexpr int kMaxColours = 32768;
// A field past this limit gets no instruction slot; its result still reaches the page, but as
// plain text without a link.
constexpr int kMaxFields = 65536;
// The stops lie in a fixed array inside TParaState, which is copied with each group pushed, so a
// larger bound makes nested groups dearer.
constexpr int kMaxTabStops = 64;
constexpr qsizetype kMaxFontNameLength = 256;
constexpr qsizetype kMaxInstructionLength = 8192;
// Control words are at most 32 letters; longer runs of letters are read to
// their end but match nothing.
constexpr size_t kMaxControlWordLength = 32;
// RTF's own limit for distances: 22 inches in twips.
constexpr int32_t kMaxTwips = 31680;

constexpr uint32_t kDefaultCodePage = 1252;
// Not a Windows page: the symbol character set, whose bytes name glyphs of
// the font rather than characters.
constexpr uint32_t kSymbolCodePage = 0xFFFFFFFF;

// Twips to the document's pixels (96 per inch).
qreal PixelsOf(int32_t twips) { return twips / 15.0; }

// Says where the text of a group goes; EmitText switches on it. A nested group inherits it until a
// control word changes it.
enum class TDestination : uint8_t { Body, FontTable, ColourTable, FieldInstruction, Skipped };

enum class TTabKind : uint8_t { Left, Centre, Right, Decimal };

struct TTabStop {
    int32_t twips = 0;
    TTabKind kind = TTabKind::Left;
};

// The character formatting of a group. EmitText compares whole states to decide where a run ends,
// so a new member takes part in that comparison and needs its counterpart in FormatOf to show on
// the page.
struct TCharState {
    int32_t font = -1;  // -1: the document's default font
    // Sizes are in half points: 24 is 12 points.
    int32_t halfPoints = 24;
    int32_t colour = 0;     // index into the colour table; 0 is "auto"
    int32_t highlight = 0;  // likewise for the background
    int32_t link = -1;      // index into the links of the document
    int8_t vertical = 0;    // 1 superscript, -1 subscript
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    bool operator==(const TCharState &) const = default;
};

enum class TAlign : uint8_t { Left, Centre, Right, Justify };

// The paragraph formatting of a group, with distances in twips. BlockFormatOf turns it into a
// block format when the paragraph ends.
struct TParaState {
    int32_t leftIndent = 0;
    int32_t rightIndent = 0;
    int32_t firstIndent = 0;
    int32_t spaceBefore = 0;
    int32_t spaceAfter = 0;
    TAlign align = TAlign::Left;
    bool rightToLeft = false;
    // Set by a tab kind word for the next \tx, which uses it up and puts it back to Left.
    TTabKind nextTabKind = TTabKind::Left;
    int tabCount = 0;
    std::array<TTabStop, kMaxTabStops> tabs{};
};

// What an opening brace saves and a closing brace restores: PushGroup copies the top entry and
// PopGroup drops it, so changes made inside a group end with it.
struct TGroupState {
    TCharState ch;
    TParaState para;
    TDestination dest = TDestination::Body;
    int32_t unicodeFallback = 1;  // \ucN: characters that follow each \uN for old readers
    int32_t field = -1;           // the field whose group this is (or lies in)
};

struct TFontEntry {
    QString name;
    uint32_t codePage = 0;  // 0: the document's page
    QFont::StyleHint hint = QFont::AnyStyle;
};

struct TColourEntry {
    // Stays true until a red, green or blue word is read; such an entry has no colour of its own
    // and text that names it gets the view's default.
    bool automatic = true;
    QColor colour;
};

// What a control word's handler is given: its parameter, and the fixed
// value its table entry holds for it (a character, a code page, a font
// family, an alignment, a tab kind...).
struct TWordCall {
    bool hasParameter = false;
    int32_t parameter = 0;
    int32_t value = 0;
    // A switch such as \b is on unless its parameter is 0 (\b0).
    bool On() const { return !hasParameter || parameter != 0; }
};

// The code page of a font's character set; 0 for the document's page.
uint32_t CodePageOfCharset(int32_t charset)
{
    switch (charset) {
    case 2: return kSymbolCodePage;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
    }
}

// A code page the reader can decode, or 0.
uint32_t UsableCodePage(int32_t cp)
{
    // The test comes before the cast because a negative number would turn into a huge page number:
    // -1 would become 0xFFFFFFFF, the value of kSymbolCodePage.
    if (cp <= 2 || !IsValidCodePage(uint32_t(cp)))
        return 0;
    return uint32_t(cp);
}

int32_t Clamped(int32_t value, int32_t low, int32_t high) { return std::clamp(value, low, high); }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character that IsHexDigit accepts. The 0x20 bit folds upper case to lower: 'B' becomes
// 'b', which gives 11.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Replaces surrogates that are not part of a pair with U+FFFD, so that the
// document never holds broken UTF-16.
void RepairSurrogates(QString &text)
{
    QChar *units = text.data();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        // A proper pair is stepped over as a whole, so its low half is not met alone on the next
        // turn and replaced.
        if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate())
            ++i;
        else if (units[i].isSurrogate())
            units[i] = QChar::ReplacementCharacter;
    }
}

// Parses one RTF text into one document. Read does not reset the members, so a parser serves for a
// single call. The bytes are not copied and must outlive it.
class TRtfParser {
public:
    TRtfParser(QByteArrayView bytes, QTextDocument &document)
        : data_(bytes.data()), size_(bytes.size()), document_(document), cursor_(&document)
    {
    }

    TRtfReadResult Read();

private:
    // --- reading
    void ReadControl();
    void ReadHexByte();
    void ReadPlainBytes();
    void PushGroup();
    void PopGroup();
    void Dispatch(std::string_view word, bool hasParameter, int32_t parameter);
    void DispatchSymbol(char symbol);

    // --- the control words: each word the reader acts on names its handler
    using THandler = void (TRtfParser::*)(TGroupState &state, const TWordCall &call);
    // How Dispatch acts on one control word. Words that share a handler differ in the value, as
    // the three colour components do.
    struct TWordEntry {
        THandler handle = nullptr;
        int32_t value = 0;         // handed to the handler as call.value
        bool afterStar = false;    // still read as itself after "\*"
    };
    static const std::unordered_map<std::string_view, TWordEntry> &ControlWords();
    // destinations
    void FontTableWord(TGroupState &state, const TWordCall &call);
    void ColourTableWord(TGroupState &state, const TWordCall &call);
    void FieldWord(TGroupState &state, const TWordCall &call);
    void FieldInstructionWord(TGroupState &state, const TWordCall &call);
    void FieldResultWord(TGroupState &state, const TWordCall &call);
    void SkippedDestinationWord(TGroupState &state, const TWordCall &call);
    // the document and its font and colour tables
    void CodePageWord(TGroupState &state, const TWordCall &call);
    void AnsiCodePageWord(TGroupState &state, const TWordCall &call);
    void DefaultFontWord(TGroupState &state, const TWordCall &call);
    void FontCharsetWord(TGroupState &state, const TWordCall &call);
    void FontCodePageWord(TGroupState &state, const TWordCall &call);
    void FontFamilyWord(TGroupState &state, const TWordCall &call);
    void IgnoredWord(TGroupState &state, const TWordCall &call);
    void ColourComponentWord(TGroupState &state, const TWordCall &call);
    // character formatting
    void PlainWord(TGroupState &state, const TWordCall &call);
    void BoldWord(TGroupState &state, const TWordCall &call);
    void ItalicWord(TGroupState &state, const TWordCall &call);
    void StrikeWord(TGroupState &state, const TWordCall &call);
    void HiddenWord(TGroupState &state, const TWordCall &call);
    void FontWord(TGroupState &state, const TWordCall &call);
    void FontSizeWord(TGroupState &state, const TWordCall &call);
    void ColourWord(TGroupState &state, const TWordCall &call);
    void HighlightWord(TGroupState &state, const TWordCall &call);
    void VerticalWord(TGroupState &state, const TWordCall &call);
    // paragraph formatting
    void PardWord(TGroupState &state, const TWordCall &call);
    void AlignWord(TGroupState &state, const TWordCall &call);
    void LeftIndentWord(TGroupState &state, const TWordCall &call);
    void RightIndentWord(TGroupState &state, const TWordCall &call);
    void FirstIndentWord(TGroupState &state, const TWordCall &call);
    void SpaceBeforeWord(TGroupState &state, const TWordCall &call);
    void SpaceAfterWord(TGroupState &state, const TWordCall &call);
    void TabStopWord(TGroupState &state, const TWordCall &call);
    void TabKindWord(TGroupState &state, const TWordCall &call);
    void DirectionWord(TGroupState &state, const TWordCall &call);
    // text
    void ParagraphWord(TGroupState &state, const TWordCall &call);
    void LineWord(TGroupState &state, const TWordCall &call);
    void TabWord(TGroupState &state, const TWordCall &call);
    void CharacterWord(TGroupState &state, const TWordCall &call);
    void UnicodeWord(TGroupState &state, const TWordCall &call);
    void UnicodeFallbackWord(TGroupState &state, const TWordCall &call);
    void SkipBinary(int32_t count);

    // Top and Skipping read the last stack entry, so the stack must not be empty; the reading
    // methods test for that before they call them.
    TGroupState &Top() { return stack_.back(); }
    bool Skipping() const { return tooDeep_ > 0 || stack_.back().dest == TDestination::Skipped; }

    // --- text
    uint32_t CurrentCodePage() const;
    void AddByte(char byte, uint32_t codePage);
    void FlushBytes();
    void EmitText(const QString &text);
    void EmitCharacter(char32_t ch);
    void EndParagraph();
    void FlushRun();
    QTextCharFormat FormatOf(const TCharState &ch) const;
    QTextBlockFormat BlockFormatOf(const TParaState &para) const;

    // --- tables
    // The font a number names; the document's default font for -1 and for a
    // number the table lacks; null when that is missing too.
    const TFontEntry *FontOf(int32_t number) const;
    void StartFont(int32_t number);
    void FinishFont();
    void FinishColour();

    const char *data_;
    qsizetype size_;
    qsizetype pos_ = 0;
    QTextDocument &document_;
    QTextCursor cursor_;

    // Empty before the first brace and again after the one that closes the file; the last entry is
    // the group being read.
    std::vector<TGroupState> stack_;
    int tooDeep_ = 0;         // groups opened beyond kRtfMaxGroupDepth and not yet closed
    bool starPending_ = false;  // "\*" seen: the next control word names a destination
    int32_t fallbackLeft_ = 0;  // fallback characters of the last \uN still to skip
    bool finished_ = false;

    uint32_t documentCodePage_ = kDefaultCodePage;
    int32_t defaultFont_ = 0;
    QHash<int32_t, TFontEntry> fonts_;
    std::vector<TColourEntry> colours_;
    // Link targets, indexed by TCharState::link. Entries are only appended, so an index held by a
    // group or by the waiting run stays valid.
    QStringList links_;
    // One instruction for each numbered field, indexed by TGroupState::field and filled piece by
    // piece by EmitText.
    std::vector<QString> fieldInstructions_;

    // The font entry being read in the font table.
    bool fontOpen_ = false;
    int32_t fontNumber_ = 0;
    TFontEntry font_;
    // The colour entry being read in the colour table.
    TColourEntry colour_;
    int red_ = 0, green_ = 0, blue_ = 0;

    // 8-bit text not yet decoded, and the page it is in.
    QByteArray pendingBytes_;
    uint32_t pendingCodePage_ = kDefaultCodePage;
    // Decoded text of one formatting not yet put into the document.
    QString runText_;
    // Describes runText_ and has a meaning only while that is not empty.
    TCharState runState_;
    // The paragraph state at the last piece of body text. It is kept apart because the group that
    // held the text may be closed by the time Read needs it.
    TParaState lastTextPara_;
    // True when text has been put into the current block since the last paragraph end; it tells
    // Read whether a last paragraph still waits for its layout.
    bool blockHasText_ = false;
};

TRtfReadResult TRtfParser::Read()
{
    TRtfReadResult result;
    qsizetype start = 0;
    if (size_ >= 3 && IsUTF8Signature(QByteArrayView(data_, 3)))
        start = 3;
    while (start < size_ && (data_[start] == ' ' || data_[start] == '\t' || data_[start] == '\r' ||
                             data_[start] == '\n'))
        ++start;
    // Without this opening the result says "not RTF", and the parser has not touched the document.
    if (!QByteArrayView(data_ + start, size_ - start).startsWith("{\\rtf"))
        return result;
    result.isRtf = true;
    pos_ = start;

    cursor_.movePosition(QTextCursor::Start);
    cursor_.beginEditBlock();
    // Each branch moves pos_ forward by at least one byte, which is what makes the loop end on
    // broken input too. Bytes after the brace that closes the file are not read.
    while (pos_ < size_ && !finished_) {
        const char c = data_[pos_];
        if (c == '{') {
            ++pos_;
            PushGroup();
        } else if (c == '}') {
            ++pos_;
            PopGroup();
        } else if (c == '\\') {
            ReadControl();
        } else {
            ReadPlainBytes();
        }
    }
    // Bytes first, then the run, since decoding adds to the run. After a complete file no bytes
    // are left here, because PopGroup flushed them while the stack still had its last group;
    // EmitText could not work without one.
    FlushBytes();
    FlushRun();
    // A last paragraph without its \par keeps the layout its text was read in.
    if (blockHasText_)
        cursor_.setBlockFormat(BlockFormatOf(lastTextPara_));
    cursor_.endEditBlock();
    // A file that breaks off before its last closing brace keeps the text read so far but is
    // reported as incomplete.
    result.complete = finished_;
    return result;
}

void TRtfParser::PushGroup()
{
    // The bytes before the brace belong to the outer group and must be decoded and placed under
    // its state.
    FlushBytes();
    starPending_ = false;
    fallbackLeft_ = 0;
    if (stack_.empty()) {
        stack_.emplace_back();
        return;
    }
    // Past the depth limit groups are merely counted. Skipping() holds while the count is above
    // zero, so their content is dropped, yet the braces still match and the outer groups close
    // where they should.
    if (tooDeep_ > 0 || stack_.size() >= size_t(kRtfMaxGroupDepth)) {
        ++tooDeep_;
        return;
    }
    // The new group starts as a copy of the one round it, so it inherits formatting, destination
    // and field.
    stack_.push_back(stack_.back());
}

void TRtfParser::PopGroup()
{
    // Must come before the pop: the bytes need the closing group's destination and formatting, and
    // the last group must still be there to receive them.
    FlushBytes();
    starPending_ = false;
    fallbackLeft_ = 0;
    if (tooDeep_ > 0) {
        --tooDeep_;
        return;
    }
    if (stack_.empty())
        return;
    const TDestination dest = Top().dest;
    // Keeps a last font whose name lacks its ";". A skipped group nested in the entry has another
    // destination, so its closing brace does not end the font early.
    if (dest == TDestination::FontTable && fontOpen_)
        FinishFont();
    // Likewise a last colour without its ";" is kept, but only if a component was given; otherwise
    // each table would gain an empty entry at its brace.
    if (dest == TDestination::ColourTable && !colour_.automatic)
        FinishColour();
    stack_.pop_back();
    // The brace that closes the outermost group ends the file.
    if (stack_.empty())
        finished_ = true;
}

// Reads up to the next brace or backslash, which are left for Read to handle.
void TRtfParser::ReadPlainBytes()
{
    if (stack_.empty()) {  // nothing before the first brace is read
        ++pos_;
        return;
    }
    if (Skipping()) {
        // Hex data of pictures and objects: pass it all at once.
        while (pos_ < size_ && data_[pos_] != '{' && data_[pos_] != '}' && data_[pos_] != '\\')
            ++pos_;
        return;
    }
    const TDestination dest = Top().dest;
    // Looked up once for the stretch: the font in force changes through control words and braces,
    // and those end the loop.
    const uint32_t codePage = CurrentCodePage();
    while (pos_ < size_) {
        const char c = data_[pos_];
        if (c == '{' || c == '}' || c == '\\')
            return;
        ++pos_;
        // Line breaks in the file are mere layout of the source. They are passed before the
        // fallback test, so they do not use up a fallback character.
        if (c == '\r' || c == '\n')
            continue;
        if (fallbackLeft_ > 0) {
            --fallbackLeft_;
            continue;
        }
        if (c == ';' && dest == TDestination::FontTable) {
            // The name may still wait as undecoded bytes, and FinishFont closes the entry, after
            // which text for it is dropped.
            FlushBytes();
            FinishFont();
        } else if (c == ';' && dest == TDestination::ColourTable) {
            // A ";" ends an entry even when it is empty. "{\colortbl;\red255\green0\blue0;}" gives
            // entry 0 as automatic and entry 1 as red, so \cf1 means red.
            FinishColour();
        } else if (c == '\t') {
            // The waiting bytes stand before the tab, so they go out first; the same order is kept
            // wherever a character is emitted directly.
            FlushBytes();
            EmitCharacter(U'\t');
        } else if (uint8_t(c) >= 0x20) {
            AddByte(c, codePage);
        }
    }
}

// Reads a backslash and what belongs to it: a hex byte, a one-character symbol, or a word with its
// parameter. The whole item is consumed before the state decides whether it counts, so skipped
// groups and fallbacks stay in step with the input.
void TRtfParser::ReadControl()
{
    ++pos_;  // the backslash
    if (pos_ >= size_)
        return;
    if (!IsLetter(data_[pos_])) {
        const char symbol = data_[pos_];
        if (symbol == '\'') {
            ++pos_;
            ReadHexByte();
            return;
        }
        // Taken before the checks below, so that an escaped brace in a skipped group is not read
        // as a real one, which would upset the nesting.
        ++pos_;
        if (stack_.empty())
            return;
        if (Skipping())
            return;
        if (fallbackLeft_ > 0) {
            --fallbackLeft_;
            return;
        }
        DispatchSymbol(symbol);
        return;
    }

    const qsizetype wordStart = pos_;
    while (pos_ < size_ && IsLetter(data_[pos_]))
        ++pos_;
    const size_t wordLength = size_t(pos_ - wordStart);
    const std::string_view word(data_ + wordStart, wordLength);

    // The parameter: an optional minus and digits, saturated to 32 bits
    // however many digits there are.
    bool hasParameter = false;
    bool negative = false;
    int64_t value = 0;
    // A minus belongs to the word only if a digit follows; otherwise it stays in the input and is
    // read as text.
    if (pos_ < size_ && data_[pos_] == '-' && pos_ + 1 < size_ && data_[pos_ + 1] >= '0' && data_[pos_ + 1] <= '9') {
        negative = true;
        ++pos_;
    }
    while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') {
        hasParameter = true;
        // Once the value passes INT32_MAX further digits are read but not added, so it stays far
        // inside 64 bits; the limit is applied after the loop.
        if (value <= INT32_MAX)
            value = value * 10 + (data_[pos_] - '0');
        ++pos_;
    }
    // One space after the word is its delimiter and not text. In "\b  x" the second space reaches
    // the page.
    if (pos_ < size_ && data_[pos_] == ' ')
        ++pos_;
    value = std::min<int64_t>(value, INT32_MAX);
    const int32_t parameter = int32_t(negative ? -value : value);

    if (stack_.empty())
        return;
    // \bin's data is never text, whatever the state.
    if (word == "bin") {
        FlushBytes();
        // The word and its data count together as a single fallback character.
        if (fallbackLeft_ > 0 && !Skipping())
            --fallbackLeft_;
        SkipBinary(hasParameter ? parameter : 0);
        return;
    }
    if (Skipping())
        return;
    if (fallbackLeft_ > 0) {
        --fallbackLeft_;
        return;
    }
    // Text before the word must be decoded and placed before the word changes the state: in "a\b
    // b" the "a" goes out while bold is still off.
    FlushBytes();
    if (wordLength > kMaxControlWordLength) {
        // A word this long is unknown, and an unknown word after "\*" hides its group, just as in
        // Dispatch.
        if (starPending_)
            Top().dest = TDestination::Skipped;
        starPending_ = false;
        return;
    }
    Dispatch(word, hasParameter, parameter);
}

void TRtfParser::ReadHexByte()
{
    // Both digits or nothing: a broken escape is dropped, and the digits it
    // had are not taken as text either.
    int digits = 0;
    int value = 0;
    while (digits < 2 && pos_ < size_ && IsHexDigit(data_[pos_])) {
        // For "e9" this gives 14, then 14 * 16 + 9 = 233.
        value = value * 16 + HexValue(data_[pos_]);
        ++digits;
        ++pos_;
    }
    if (stack_.empty() || Skipping())
        return;
    // The escape as a whole, not each of its digits, is one fallback character.
    if (fallbackLeft_ > 0) {
        --fallbackLeft_;
        return;
    }
    if (digits < 2)
        return;
    // The byte is queued, not decoded, because on a double-byte page two escapes in a row can make
    // up one character; the pair is decoded together in FlushBytes.
    AddByte(char(value), CurrentCodePage());
}

void TRtfParser::SkipBinary(int32_t count)
{
    if (count <= 0)
        return;
    // The count comes from the file and may exceed what is left; the minimum keeps pos_ from
    // passing size_.
    pos_ += std::min<qsizetype>(count, size_ - pos_);
}

void TRtfParser::DispatchSymbol(char symbol)
{
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        // An escaped character is queued like plain text, so it keeps its place among the waiting
        // bytes without a flush.
        AddByte(symbol, CurrentCodePage());
        return;
    case '~':
        FlushBytes();
        // No-break space here; the two cases below give the soft hyphen and the non-breaking
        // hyphen.
        EmitCharacter(0x00A0);
        return;
    case '-':
        FlushBytes();
        EmitCharacter(0x00AD);
        return;
    case '_':
        FlushBytes();
        EmitCharacter(0x2011);
        return;
    case '*':
        FlushBytes();
        // Merely remembered: the next control word decides in Dispatch, and a brace before that
        // cancels it.
        starPending_ = true;
        return;
    // A backslash before a line break works like \par. For "\r\n" the "\r" ends the paragraph and
    // the "\n" is then dropped as plain input, so there is just one break.
    case '\r':
    case '\n':
        FlushBytes();
        EndParagraph();
        return;
    default:
        return;  // \| \: and unknown symbols mean nothing on the page
    }
}

// The control words the reader acts on, each with its handler and the value
// the handler is given. \bin is not here: its data is skipped where the
// word is read, whatever the state.
const std::unordered_map<std::string_view, TRtfParser::TWordEntry> &TRtfParser::ControlWords()
{
    using P = TRtfParser;
    // Built on the first call and kept for later ones. The keys are views of string literals,
    // which live as long as the program; a key made from a temporary string would dangle.
    static const std::unordered_map<std::string_view, TWordEntry> words = [] {
        std::unordered_map<std::string_view, TWordEntry> table = {
            // destinations
            {"fonttbl", {&P::FontTableWord}}, {"colortbl", {&P::ColourTableWord}}, {"field", {&P::FieldWord}},
            {"fldinst", {&P::FieldInstructionWord, 0, true}}, {"fldrslt", {&P::FieldResultWord}},
            // the document
            {"ansi", {&P::CodePageWord, int32_t(kDefaultCodePage)}}, {"mac", {&P::CodePageWord, 10000}},
            {"pc", {&P::CodePageWord, 437}}, {"pca", {&P::CodePageWord, 850}},
            {"ansicpg", {&P::AnsiCodePageWord}}, {"deff", {&P::DefaultFontWord}},
            // the font table
            {"fcharset", {&P::FontCharsetWord}}, {"cpg", {&P::FontCodePageWord}},
            {"froman", {&P::FontFamilyWord, QFont::Serif}}, {"fswiss", {&P::FontFamilyWord, QFont::SansSerif}},
            {"fmodern", {&P::FontFamilyWord, QFont::TypeWriter}}, {"fscript", {&P::FontFamilyWord, QFont::Cursive}},
            {"fdecor", {&P::FontFamilyWord, QFont::Decorative}}, {"fnil", {&P::IgnoredWord}},
            {"ftech", {&P::IgnoredWord}}, {"fbidi", {&P::IgnoredWord}},
            // the colour table
            {"red", {&P::ColourComponentWord, 0}}, {"green", {&P::ColourComponentWord, 1}},
            {"blue", {&P::ColourComponentWord, 2}},
            // character formatting
            {"plain", {&P::PlainWord}}, {"b", {&P::BoldWord}}, {"i", {&P::ItalicWord}},
            {"strike", {&P::StrikeWord}}, {"striked", {&P::StrikeWord}}, {"v", {&P::HiddenWord}},
            {"f", {&P::FontWord}}, {"fs", {&P::FontSizeWord}}, {"cf", {&P::ColourWord}},
            {"highlight", {&P::HighlightWord}}, {"cb", {&P::HighlightWord}}, {"chcbpat", {&P::HighlightWord}},
            {"super", {&P::VerticalWord, 1}}, {"sub", {&P::VerticalWord, -1}}, {"nosupersub", {&P::VerticalWord, 0}},
            // paragraph formatting
            {"pard", {&P::PardWord}}, {"ql", {&P::AlignWord, int32_t(TAlign::Left)}},
            {"qc", {&P::AlignWord, int32_t(TAlign::Centre)}}, {"qr", {&P::AlignWord, int32_t(TAlign::Right)}},
            {"qj", {&P::AlignWord, int32_t(TAlign::Justify)}}, {"li", {&P::LeftIndentWord}},
            {"ri", {&P::RightIndentWord}}, {"fi", {&P::FirstIndentWord}}, {"sb", {&P::SpaceBeforeWord}},
            {"sa", {&P::SpaceAfterWord}}, {"tx", {&P::TabStopWord}},
            {"tqc", {&P::TabKindWord, int32_t(TTabKind::Centre)}}, {"tqr", {&P::TabKindWord, int32_t(TTabKind::Right)}},
            {"tqdec", {&P::TabKindWord, int32_t(TTabKind::Decimal)}}, {"rtlpar", {&P::DirectionWord, 1}},
            {"ltrpar", {&P::DirectionWord, 0}},
            // text
            {"par", {&P::ParagraphWord}}, {"page", {&P::ParagraphWord}}, {"line", {&P::LineWord}},
            {"tab", {&P::TabWord}}, {"cell", {&P::TabWord}}, {"nestcell", {&P::TabWord}},
            {"row", {&P::ParagraphWord}}, {"nestrow", {&P::ParagraphWord}}, {"u", {&P::UnicodeWord}},
            {"uc", {&P::UnicodeFallbackWord}},
            {"emdash", {&P::CharacterWord, 0x2014}}, {"endash", {&P::CharacterWord, 0x2013}},
            {"bullet", {&P::CharacterWord, 0x2022}}, {"lquote", {&P::CharacterWord, 0x2018}},
            {"rquote", {&P::CharacterWord, 0x2019}}, {"ldblquote", {&P::CharacterWord, 0x201C}},
            {"rdblquote", {&P::CharacterWord, 0x201D}}, {"emspace", {&P::CharacterWord, 0x2003}},
            {"enspace", {&P::CharacterWord, 0x2002}}, {"qmspace", {&P::CharacterWord, 0x2005}},
            {"zwj", {&P::CharacterWord, 0x200D}}, {"zwnj", {&P::CharacterWord, 0x200C}},
            {"zwbo", {&P::CharacterWord, 0x200B}}, {"ltrmark", {&P::CharacterWord, 0x200E}},
            {"rtlmark", {&P::CharacterWord, 0x200F}},
        };
        // Destinations whose content is not part of the page.
        for (const char *name :
             {"stylesheet", "info", "pict", "object", "shp", "shpinst", "shprslt", "nonshppict", "header",
              "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "footnote",
              "annotation", "atnid", "atnauthor", "listtable", "listoverridetable", "revtbl", "rsidtbl",
              "filetbl", "xe", "tc", "txe", "pn", "private", "template", "userprops", "docvar", "generator",
              "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "mmathPr",
              "pgdsctbl", "bkmkstart", "bkmkend", "datafield", "objdata", "objclass", "ftnsep", "ftnsepc",
              "aftnsep", "aftnsepc", "ftncn", "aftncn", "fchars", "lchars", "falt", "panose"})
            table.emplace(name, TWordEntry{&P::SkippedDestinationWord});
        return table;
    }();
    return words;
}

void TRtfParser::Dispatch(std::string_view word, bool hasParameter, int32_t parameter)
{
    TGroupState &state = Top();
    // The mark is taken off before anything else, so that it applies to this one word.
    const bool star = starPending_;
    starPending_ = false;

    // The many kinds of underline are one to the page.
    if (word.size() >= 2 && word.substr(0, 2) == "ul" && word != "ulc") {
        if (star)
            state.dest = TDestination::Skipped;
        else
            state.ch.underline = word != "ulnone" && TWordCall{hasParameter, parameter}.On();
        return;
    }

    // After "\*" an unknown word, and a known one that names no destination
    // of its own, puts its group off the page.
    const auto found = ControlWords().find(word);
    // \*\fldinst passes because its entry has afterStar set. \*\generator does not, but ends up
    // skipped all the same, as its handler would have done.
    if (found == ControlWords().end() || (star && !found->second.afterStar)) {
        if (star)
            state.dest = TDestination::Skipped;
        return;
    }
    const TWordEntry &entry = found->second;
    (this->*entry.handle)(state, TWordCall{hasParameter, parameter, entry.value});
}

// --- destinations

void TRtfParser::FontTableWord(TGroupState &state, const TWordCall &) { state.dest = TDestination::FontTable; }

void TRtfParser::ColourTableWord(TGroupState &state, const TWordCall &)
{
    state.dest = TDestination::ColourTable;
    colours_.clear();  // a second table replaces the first
    colour_ = {};
    red_ = green_ = blue_ = 0;
}

// The groups for the instruction and the result lie inside this one and inherit the index, which
// is how the result finds its instruction. A nested field takes a new index within its own group,
// and the outer one returns at its closing brace.
void TRtfParser::FieldWord(TGroupState &state, const TWordCall &)
{
    if (int(fieldInstructions_.size()) < kMaxFields) {
        state.field = int32_t(fieldInstructions_.size());
        fieldInstructions_.emplace_back();
    } else {
        state.field = -1;
    }
}

void TRtfParser::FieldInstructionWord(TGroupState &state, const TWordCall &)
{
    state.dest = state.field >= 0 ? TDestination::FieldInstruction : TDestination::Skipped;
}

void TRtfParser::FieldResultWord(TGroupState &state, const TWordCall &)
{
    // Set outright, since the result may lie in a group that inherited another destination, such
    // as a field nested in an instruction.
    state.dest = TDestination::Body;
    if (state.field < 0)
        return;
    // The instruction must have been read by now. If the result comes first the text is still
    // empty, gives no target and the result stays plain text.
    const QString target = HyperlinkTarget(fieldInstructions_[size_t(state.field)]);
    if (!target.isEmpty()) {
        links_.append(target);
        // The link belongs to this group's formatting, so it covers nested groups too and ends
        // with the closing brace.
        state.ch.link = int32_t(links_.size() - 1);
    }
}

void TRtfParser::SkippedDestinationWord(TGroupState &state, const TWordCall &) { state.dest = TDestination::Skipped; }

// --- the document and its font and colour tables

void TRtfParser::CodePageWord(TGroupState &, const TWordCall &call) { documentCodePage_ = uint32_t(call.value); }

void TRtfParser::AnsiCodePageWord(TGroupState &, const TWordCall &call)
{
    // A missing parameter arrives as 0, which is not usable either, so it also leads to the
    // default page.
    const uint32_t cp = UsableCodePage(call.parameter);
    documentCodePage_ = cp != 0 ? cp : kDefaultCodePage;
}

void TRtfParser::DefaultFontWord(TGroupState &, const TWordCall &call) { defaultFont_ = call.parameter; }

void TRtfParser::FontCharsetWord(TGroupState &state, const TWordCall &call)
{
    // Fills in the page only while it is still unknown, whereas \cpg overwrites it; so a usable
    // \cpg wins whichever of the two comes first.
    if (state.dest == TDestination::FontTable && fontOpen_ && font_.codePage == 0)
        font_.codePage = CodePageOfCharset(call.parameter);
}

void TRtfParser::FontCodePageWord(TGroupState &state, const TWordCall &call)
{
    if (state.dest != TDestination::FontTable || !fontOpen_)
        return;
    if (const uint32_t cp = UsableCodePage(call.parameter))
        font_.codePage = cp;
}

// Needs no test for an open entry: StartFont resets font_, so a family word outside one leaves no
// trace in the table.
void TRtfParser::FontFamilyWord(TGroupState &, const TWordCall &call) { font_.hint = QFont::StyleHint(call.value); }

void TRtfParser::IgnoredWord(TGroupState &, const TWordCall &) {}

void TRtfParser::ColourComponentWord(TGroupState &, const TWordCall &call)
{
    // The table gives 0, 1 or 2 as the value, in the order of this array; the two must be changed
    // together.
    int *const components[] = {&red_, &green_, &blue_};
    *components[call.value] = Clamped(call.parameter, 0, 255);
    // One component is enough to make the entry a real colour: \red0\green0\blue0 is black and not
    // automatic.
    colour_.automatic = false;
}

// --- character formatting

void TRtfParser::PlainWord(TGroupState &state, const TWordCall &)
{
    // The link comes from the field round the text and not from its formatting, so \plain must not
    // end it.
    const int32_t link = state.ch.link;
    state.ch = TCharState{};
    state.ch.link = link;
}

void TRtfParser::BoldWord(TGroupState &state, const TWordCall &call) { state.ch.bold = call.On(); }
void TRtfParser::ItalicWord(TGroupState &state, const TWordCall &call) { state.ch.italic = call.On(); }
void TRtfParser::StrikeWord(TGroupState &state, const TWordCall &call) { state.ch.strike = call.On(); }
void TRtfParser::HiddenWord(TGroupState &state, const TWordCall &call) { state.ch.hidden = call.On(); }

// The same word opens an entry inside the font table and selects a font elsewhere.
void TRtfParser::FontWord(TGroupState &state, const TWordCall &call)
{
    if (state.dest == TDestination::FontTable)
        StartFont(call.parameter);
    else
        state.ch.font = call.parameter;
}

void TRtfParser::FontSizeWord(TGroupState &state, const TWordCall &call)
{
    // \fs with no parameter, or with zero or less, goes back to 12 points; \fs1 is raised to 2,
    // which is one point.
    state.ch.halfPoints = call.hasParameter && call.parameter > 0 ? Clamped(call.parameter, 2, 3276) : 24;
}

void TRtfParser::ColourWord(TGroupState &state, const TWordCall &call)
{
    // The index is not checked against the table here. FormatOf does that when the run is written,
    // and treats an index outside the table as automatic.
    state.ch.colour = Clamped(call.parameter, 0, kMaxColours);
}

void TRtfParser::HighlightWord(TGroupState &state, const TWordCall &call)
{
    state.ch.highlight = Clamped(call.parameter, 0, kMaxColours);
}

// The value is 1 for superscript, -1 for subscript, 0 for neither.
void TRtfParser::VerticalWord(TGroupState &state, const TWordCall &call)
{
    // \super0 and \sub0 switch the shift off, like \nosupersub.
    state.ch.vertical = call.On() ? int8_t(call.value) : 0;
}

// --- paragraph formatting

void TRtfParser::PardWord(TGroupState &state, const TWordCall &) { state.para = TParaState{}; }
void TRtfParser::AlignWord(TGroupState &state, const TWordCall &call) { state.para.align = TAlign(call.value); }

void TRtfParser::LeftIndentWord(TGroupState &state, const TWordCall &call)
{
    // Besides rejecting absurd distances, the clamp keeps the sums and differences that
    // BlockFormatOf forms from these values well inside 32 bits.
    state.para.leftIndent = Clamped(call.parameter, -kMaxTwips, kMaxTwips);
}

void TRtfParser::RightIndentWord(TGroupState &state, const TWordCall &call)
{
    state.para.rightIndent = Clamped(call.parameter, -kMaxTwips, kMaxTwips);
}

void TRtfParser::FirstIndentWord(TGroupState &state, const TWordCall &call)
{
    state.para.firstIndent = Clamped(call.parameter, -kMaxTwips, kMaxTwips);
}

void TRtfParser::SpaceBeforeWord(TGroupState &state, const TWordCall &call)
{
    state.para.spaceBefore = Clamped(call.parameter, 0, kMaxTwips);
}

void TRtfParser::SpaceAfterWord(TGroupState &state, const TWordCall &call)
{
    state.para.spaceAfter = Clamped(call.parameter, 0, kMaxTwips);
}

void TRtfParser::TabStopWord(TGroupState &state, const TWordCall &call)
{
    TParaState &para = state.para;
    if (para.tabCount < kMaxTabStops)
        para.tabs[size_t(para.tabCount++)] = {Clamped(call.parameter, 0, kMaxTwips), para.nextTabKind};
    // Reset even when the array is full and the stop was dropped, so that its kind does not pass
    // to a later one.
    para.nextTabKind = TTabKind::Left;
}

void TRtfParser::TabKindWord(TGroupState &state, const TWordCall &call)
{
    state.para.nextTabKind = TTabKind(call.value);
}

void TRtfParser::DirectionWord(TGroupState &state, const TWordCall &call) { state.para.rightToLeft = call.value != 0; }

// --- text

void TRtfParser::ParagraphWord(TGroupState &, const TWordCall &) { EndParagraph(); }
// A line separator breaks the line but stays in the same block, so the paragraph and its layout go
// on.
void TRtfParser::LineWord(TGroupState &, const TWordCall &) { EmitCharacter(QChar::LineSeparator); }
// Serves \cell as well, while \row ends a paragraph: a table appears as one paragraph a row, with
// tabs between the cells.
void TRtfParser::TabWord(TGroupState &, const TWordCall &) { EmitCharacter(U'\t'); }
void TRtfParser::CharacterWord(TGroupState &, const TWordCall &call) { EmitCharacter(char32_t(call.value)); }

void TRtfParser::UnicodeWord(TGroupState &state, const TWordCall &call)
{
    // The parameter is a signed 16-bit number; values beyond it are taken
    // as code points where they are valid ones.
    int64_t code = call.parameter;
    if (code < 0)
        code += 65536;
    EmitCharacter(code >= 0 && code <= 0x10FFFF ? char32_t(code) : char32_t(QChar::ReplacementCharacter));
    fallbackLeft_ = state.unicodeFallback;
}

void TRtfParser::UnicodeFallbackWord(TGroupState &state, const TWordCall &call)
{
    // A missing or negative parameter means that no fallback follows.
    state.unicodeFallback = std::max<int32_t>(call.parameter, 0);
}

// Page text and instructions are in the page of the selected font, and a font's name is in the
// page of the entry being read. Where a font gives none, the document's page holds.
uint32_t TRtfParser::CurrentCodePage() const
{
    const TGroupState &state = stack_.back();
    if (state.dest == TDestination::Body || state.dest == TDestination::FieldInstruction) {
        const TFontEntry *font = FontOf(state.ch.font);
        if (font && font->codePage != 0)
            return font->codePage;
    } else if (state.dest == TDestination::FontTable && fontOpen_ && font_.codePage != 0) {
        return font_.codePage;
    }
    return documentCodePage_;
}

void TRtfParser::AddByte(char byte, uint32_t cp)
{
    // The buffer holds bytes of one page only, as it is decoded in a single call; a change of page
    // sends out the old bytes first.
    if (!pendingBytes_.isEmpty() && cp != pendingCodePage_)
        FlushBytes();
    pendingCodePage_ = cp;
    pendingBytes_.append(byte);
}

// Decodes the waiting bytes and passes them to the top group. It must run before a change of
// group, destination or formatting; with nothing waiting it does nothing, even on an empty stack.
void TRtfParser::FlushBytes()
{
    if (pendingBytes_.isEmpty())
        return;
    QString text;
    if (pendingCodePage_ == kSymbolCodePage) {
        // The bullets of lists: the symbol fonts' glyphs that lists use, as
        // characters; other bytes are read as Windows-1252.
        text = MultiByteToWideChar(kDefaultCodePage, 0, pendingBytes_);
        // Bytes and characters can be matched by index because Windows-1252 has one byte to a
        // character. Byte 0xB7 becomes a bullet and 0xA7 a small black square.
        for (qsizetype i = 0; i < pendingBytes_.size() && i < text.size(); ++i) {
            if (uint8_t(pendingBytes_[i]) == 0xB7)
                text[i] = QChar(0x2022);
            else if (uint8_t(pendingBytes_[i]) == 0xA7)
                text[i] = QChar(0x25AA);
        }
    } else {
        text = MultiByteToWideChar(pendingCodePage_, 0, pendingBytes_);
    }
    pendingBytes_.clear();
    // Control characters never reach the page (a double-byte page cannot make
    // them out of printable bytes, but a single-byte page can map 0x7F).
    text.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    EmitText(text);
}

void TRtfParser::EmitCharacter(char32_t ch)
{
    if ((ch < 0x20 && ch != U'\t') || ch == 0x7F || ch == 0xFFFE || ch == 0xFFFF)
        return;
    if (ch > 0xFFFF) {
        // Characters past 0xFFFF take two UTF-16 units: U+1F600 is stored as 0xD83D and 0xDE00.
        const char16_t pair[2] = {QChar::highSurrogate(ch), QChar::lowSurrogate(ch)};
        EmitText(QString(reinterpret_cast<const QChar *>(pair), 2));
    } else {
        EmitText(QString(QChar(char16_t(ch))));
    }
}

void TRtfParser::EmitText(const QString &text)
{
    if (text.isEmpty())
        return;
    TGroupState &state = Top();
    switch (state.dest) {
    case TDestination::Body:
        if (state.ch.hidden)
            return;
        // The run is written when text of another formatting arrives, not when a control word
        // changes the state, so switches with no text between them make no runs.
        if (!runText_.isEmpty() && !(runState_ == state.ch))
            FlushRun();
        runState_ = state.ch;
        runText_ += text;
        // Noted with each piece of text, as a \pard or a closing brace may change the state before
        // the file ends.
        lastTextPara_ = state.para;
        return;
    case TDestination::FontTable:
        // A long name is cut to fit the limit, and what comes after it is ignored.
        if (fontOpen_ && font_.name.size() < kMaxFontNameLength)
            font_.name += text.left(kMaxFontNameLength - font_.name.size());
        return;
    case TDestination::FieldInstruction:
        if (state.field >= 0) {
            QString &instruction = fieldInstructions_[size_t(state.field)];
            if (instruction.size() < kMaxInstructionLength)
                instruction += text.left(kMaxInstructionLength - instruction.size());
        }
        return;
    case TDestination::ColourTable:
    case TDestination::Skipped:
        return;
    }
}

void TRtfParser::FlushRun()
{
    if (runText_.isEmpty())
        return;
    RepairSurrogates(runText_);
    cursor_.insertText(runText_, FormatOf(runState_));
    runText_.clear();
    blockHasText_ = true;
}

void TRtfParser::EndParagraph()
{
    // A paragraph word inside a font table or an instruction must not break the page.
    if (Top().dest != TDestination::Body)
        return;
    // The text must be in its block before the block is formatted and the cursor moves on to the
    // next.
    FlushRun();
    // The layout in force at the end of the paragraph holds for the whole of it, so a \qc after
    // the text still centres it.
    cursor_.setBlockFormat(BlockFormatOf(Top().para));
    cursor_.insertBlock();
    blockHasText_ = false;
}

QTextCharFormat TRtfParser::FormatOf(const TCharState &ch) const
{
    QTextCharFormat format;
    const TFontEntry *font = FontOf(ch.font);
    // For a symbol font neither family nor hint is set: FlushBytes has turned its bytes into
    // ordinary characters, which that font would show as other glyphs.
    if (font && font->codePage != kSymbolCodePage) {
        if (!font->name.isEmpty())
            format.setFontFamilies(QStringList{font->name});
        if (font->hint != QFont::AnyStyle)
            format.setFontStyleHint(font->hint);
    }
    format.setFontPointSize(ch.halfPoints / 2.0);
    format.setFontWeight(ch.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(ch.italic);
    format.setFontUnderline(ch.underline || ch.link >= 0);
    format.setFontStrikeOut(ch.strike);
    // Gives null for index 0, for an index past the table and for an automatic entry, and the
    // format then keeps its default colour.
    const auto colourOf = [this](int32_t index) -> const TColourEntry * {
        if (index <= 0 || size_t(index) >= colours_.size() || colours_[size_t(index)].automatic)
            return nullptr;
        return &colours_[size_t(index)];
    };
    // A colour the file names wins over the link colour, which is used when there is none.
    if (const TColourEntry *colour = colourOf(ch.colour))
        format.setForeground(colour->colour);
    else if (ch.link >= 0)
        format.setForeground(QGuiApplication::palette().color(QPalette::Link));
    if (const TColourEntry *colour = colourOf(ch.highlight))
        format.setBackground(colour->colour);
    if (ch.vertical > 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (ch.vertical < 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (ch.link >= 0) {
        format.setAnchor(true);
        format.setAnchorHref(links_[ch.link]);
    }
    return format;
}

QTextBlockFormat TRtfParser::BlockFormatOf(const TParaState &para) const
{
    QTextBlockFormat format;
    switch (para.align) {
    case TAlign::Left: format.setAlignment(Qt::AlignLeft); break;
    case TAlign::Centre: format.setAlignment(Qt::AlignHCenter); break;
    case TAlign::Right: format.setAlignment(Qt::AlignRight); break;
    case TAlign::Justify: format.setAlignment(Qt::AlignJustify); break;
    }
    // 720 twips, half an inch, come to 48 pixels.
    format.setLeftMargin(PixelsOf(para.leftIndent));
    format.setRightMargin(PixelsOf(para.rightIndent));
    format.setTextIndent(PixelsOf(para.firstIndent));
    format.setTopMargin(PixelsOf(para.spaceBefore));
    format.setBottomMargin(PixelsOf(para.spaceAfter));
    format.setLayoutDirection(para.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // RTF measures tab stops from the left edge of the text column, the view
    // from the start of the line; the first line (where a hanging indent's
    // tab is) starts at the left plus the first-line indent. A negative
    // first-line indent is a tab stop of its own at the left indent.
    const int32_t lineStart = para.leftIndent + para.firstIndent;
    QList<QTextOption::Tab> tabs;
    // With \li720\fi-360 the line starts at 360 twips, and this stop lies 360 twips or 24 pixels
    // further on, where the text of the other lines begins.
    if (para.firstIndent < 0)
        tabs.append(QTextOption::Tab(PixelsOf(-para.firstIndent), QTextOption::LeftTab));
    for (int i = 0; i < para.tabCount; ++i) {
        const TTabStop &stop = para.tabs[size_t(i)];
        // In the same paragraph \tx1440 becomes 1440 - 360 = 1080 twips, or 72 pixels from the
        // start of the line.
        const qreal position = PixelsOf(stop.twips - lineStart);
        // A stop at or before the start of the line cannot be reached by a tab and is left out.
        if (position <= 0)
            continue;
        switch (stop.kind) {
        case TTabKind::Left: tabs.append(QTextOption::Tab(position, QTextOption::LeftTab)); break;
        case TTabKind::Centre: tabs.append(QTextOption::Tab(position, QTextOption::CenterTab)); break;
        case TTabKind::Right: tabs.append(QTextOption::Tab(position, QTextOption::RightTab)); break;
        case TTabKind::Decimal:
            tabs.append(QTextOption::Tab(position, QTextOption::DelimiterTab, QLatin1Char('.')));
            break;
        }
    }
    if (!tabs.isEmpty()) {
        // The file may give its stops in any order, and the hanging indent's stop was put in front
        // whatever its position.
        std::sort(tabs.begin(), tabs.end(),
                  [](const QTextOption::Tab &a, const QTextOption::Tab &b) { return a.position < b.position; });
        format.setTabPositions(tabs);
    }
    return format;
}

const TFontEntry *TRtfParser::FontOf(int32_t number) const
{
    auto found = number < 0 ? fonts_.constEnd() : fonts_.constFind(number);
    if (found == fonts_.constEnd())
        found = fonts_.constFind(defaultFont_);
    // The pointer leads into fonts_ and holds until the table changes, so callers use it at once
    // and do not keep it.
    return found == fonts_.constEnd() ? nullptr : &*found;
}

void TRtfParser::StartFont(int32_t number)
{
    // An entry without its ";" is closed by the start of the next, so its name is not lost.
    if (fontOpen_)
        FinishFont();
    fontOpen_ = true;
    fontNumber_ = number;
    font_ = {};
}

void TRtfParser::FinishFont()
{
    if (!fontOpen_)
        return;
    fontOpen_ = false;
    font_.name = font_.name.trimmed();
    // A full table takes no new numbers, but a number it already has can still be given a new
    // entry.
    if (fonts_.size() < kMaxFonts || fonts_.contains(fontNumber_))
        fonts_.insert(fontNumber_, font_);
}

void TRtfParser::FinishColour()
{
    // The position in the vector is the number that \cf uses, so automatic entries are stored too;
    // leaving them out would shift the colours behind them.
    if (colours_.size() < size_t(kMaxColours)) {
        TColourEntry entry = colour_;
        if (!entry.automatic)
            entry.colour = QColor(red_, green_, blue_);
        colours_.push_back(entry);
    }
    // Reset even when the entry was dropped, so that its components do not leak into the next.
    colour_ = {};
    red_ = green_ = blue_ = 0;
}

// ---------------------------------------------------------------- field instructions

bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7F; }

// One argument of a field instruction, from pos: a quoted text (in which a
// backslash takes the next character as it is) or a run up to a blank.
QString ReadFieldArgument(QStringView text, qsizetype &pos)
{
    // Leaves pos just past the argument, and past the closing quote if there is one; a missing
    // closing quote lets the argument run to the end.
    QString argument;
    if (pos < text.size() && text[pos] == QLatin1Char('"')) {
        ++pos;
        while (pos < text.size() && text[pos] != QLatin1Char('"')) {
            if (text[pos] == QLatin1Char('\\') && pos + 1 < text.size())
                ++pos;
            argument += text[pos++];
        }
        if (pos < text.size())
            ++pos;  // the closing quote
    } else {
        while (pos < text.size() && !IsBlankOrControl(text[pos]))
            argument += text[pos++];
    }
    return argument;
}

// Quotes and control characters round a target are not part of it.
QString Stripped(const QString &target)
{
    qsizetype first = 0;
    qsizetype last = target.size();
    const auto strip = [](QChar c) {
        return IsBlankOrControl(c) || c == QLatin1Char('"') || c == QChar(0x201C) || c == QChar(0x201D);
    };
    // The first < last test also ends the loop for a target made up of such characters alone,
    // which gives an empty string.
    while (first < last && strip(target[first]))
        ++first;
    while (last > first && strip(target[last - 1]))
        --last;
    return target.mid(first, last - first);
}

}  // namespace

// Takes the target from an instruction: HYPERLINK "page.htm" \l "top" gives "page.htm#top", and \l
// "top" alone gives "#top". The result is empty for another kind of field or when no target is
// named, and FieldResultWord then makes no link.
QString HyperlinkTarget(QStringView instruction)
{
    qsizetype pos = 0;
    const auto skipBlanks = [&] {
        while (pos < instruction.size() && IsBlankOrControl(instruction[pos]))
            ++pos;
    };
    skipBlanks();
    const QLatin1String keyword("HYPERLINK");
    if (!instruction.mid(pos).startsWith(keyword, Qt::CaseInsensitive))
        return {};
    pos += keyword.size();
    // The keyword must end here: HYPERLINKS is another word, while a quote may follow directly
    // without a blank.
    if (pos < instruction.size() && !IsBlankOrControl(instruction[pos]) && instruction[pos] != QLatin1Char('"'))
        return {};

    QString url;
    QString anchor;
    bool haveUrl = false;
    while (true) {
        skipBlanks();
        if (pos >= instruction.size())
            break;
        if (instruction[pos] == QLatin1Char('\\') && pos + 1 < instruction.size()) {
            const QChar name = instruction[pos + 1].toLower();
            // Past the backslash and the letter. If the switch takes an argument it must be read
            // here, or the main loop would take a \t frame name for the address.
            pos += 2;
            // \l, \o, \t and the general \* switch take an argument; \m, \n
            // and \h stand alone.
            if (name == QLatin1Char('l') || name == QLatin1Char('o') || name == QLatin1Char('t') ||
                name == QLatin1Char('*')) {
                skipBlanks();
                const QString argument = ReadFieldArgument(instruction, pos);
                if (name == QLatin1Char('l') && anchor.isEmpty())
                    anchor = Stripped(argument);
            }
            continue;
        }
        // The character at pos is not blank here, so at least one is consumed and the loop comes
        // to its end, even for a lone backslash.
        const QString argument = ReadFieldArgument(instruction, pos);
        // The first plain argument is the address; further ones are read so as to get past them,
        // and ignored.
        if (!haveUrl) {
            url = Stripped(argument);
            haveUrl = true;
        }
    }
    if (!anchor.isEmpty())
        return url + QLatin1Char('#') + anchor;
    return url;
}

TRtfReadResult ReadRtfIntoDocument(QByteArrayView rtf, QTextDocument &document)
{
    const bool undo = document.isUndoRedoEnabled();
    // Keeps the clearing and the building of the page out of the undo history; the document's own
    // setting is put back afterwards.
    document.setUndoRedoEnabled(false);
    // Done before parsing, so input that is not RTF leaves an empty page and not the one shown
    // before.
    document.clear();
    TRtfReadResult result = TRtfParser(rtf, document).Read();
    document.setUndoRedoEnabled(undo);
    return result;
}

bool LoadRtfFile(const QString &fileName, QTextDocument &document)
{
    // By the name's own bytes: a page whose name is not UTF-8 loads too.
    QFile file;
    // The size is checked before the read so that a huge file is not brought into memory. On
    // failure the document is cleared here, as ReadRtfIntoDocument is not reached.
    if (!OpenNamedFile(file, fileName, QIODevice::ReadOnly) || file.size() > kRtfMaxFileSize) {
        document.clear();
        return false;
    }
    const QByteArray bytes = file.read(file.size());  // read(n) reserves n bytes: ask for the size
    // Checked again on what was really read, because the file may have grown since the first look
    // at its size.
    if (bytes.size() > kRtfMaxFileSize) {
        document.clear();
        return false;
    }
    // Only the opening counts: a file that breaks off halfway still loads, with the text up to
    // that point.
    return ReadRtfIntoDocument(bytes, document).isRtf;
}
