#pragma once
// The text memory stream: the bytes of one text file, or of one 2 MiB chunk
// or one window of it, read from a plain file, a zip member or a scrambled
// text; and the preparation of each chunk into the buffer text that the
// pre-processing works on: encoding detection (8-bit in the language's code
// page, UTF-8, UTF-16 either way round, with or without a byte-order mark,
// HTML), conversion to UTF-16, folding to precomposed characters, the text
// of HTML texts, NULs, and where a chunk ends.
//
// HTML texts: a text that begins "<html>" is prepared as UTF-16 and taken
// in the order an HTML parser takes it (HtmlMarkupRemoved, then the
// references): comments, script and style elements go whole, then the
// tags (a block's edge ends a line), and only then are the character
// references decoded, so that "&lt;" is text and never starts a tag and
// "&amp;lt;" gives the text "&lt;". The prepared text holds no mark-up, and
// the buffer processor's own tag steps have none to take.
//
// After every read the memory holds the bytes read and then 20 00 00 00 (a
// space and a terminator for 8-bit and UTF-16 text alike): its size is the
// bytes read plus 8.
//
// Encoding: every text is decided on its own, by the suite's one decision
// (outside/text_file_encoding.h) over the whole file, before its first chunk
// is prepared; the texts read before it play no part. UTF-8 and UTF-16 texts
// are prepared as UTF-16; an 8-bit text is prepared as its bytes, or as
// UTF-16 from the text settings' code page once the document holds its
// results in UTF-16 (a setting that, once set by a text, stays set).
//
// Chunks: a chunk read takes at most 2 MiB from the position asked for. A
// chunk that does not reach the end of the file (and every chunk numbered
// below the number of whole chunks) is cut back, in its source bytes, to
// just after its last line break (any control character), so that no
// character and no UTF-8 sequence is split and the next chunk starts right
// after it (Last_chunk_ended_at). A chunk without any control character is
// cut after its last space, or failing that after its last punctuation mark
// that no word rule keeps inside a word (by the character kinds the word
// splitter uses), so that no word is split; only a chunk that is one word
// throughout is cut anywhere, keeping whole UTF-8 sequences and UTF-16
// pairs. Read chunks 0, 1, 2, ... while MoreToRead().
//
// Windows: a window read rounds the start down to a multiple of 256 bytes
// and takes at most the window size less 2 bytes (9998 for 10000).
//
// Zip members are extracted once, into a private temporary file, and served
// from there like a plain file. Scrambled texts (text_scrambling.h) are
// unscrambled as they are read, by the mark in the file itself.
//
// Files of 2 GiB or more are refused with a message: sizes are kept in
// 32 bits where they are stored.

#include "outside/code_pages.h"
#include "outside/mdef.h"
#include "outside/rtl_exceptions.h"
#include "outside/run_context.h"
#include "outside/text_file_encoding.h"
#include "outside/word_finder.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QTemporaryFile;

// The path a chosen text is read from: its folder, a "/" unless the folder
// ends in one, and its name; the name alone when no folder is given.
QString FullNameOfChosenText(const TChosenFileDetailsFullRec &d);

constexpr uint32_t TextChunkSize = 2097152;  // 2 MiB
constexpr int32_t PreparsedFileResult = 0x7FFFFFFF;
constexpr int64_t LargestTextFile = (int64_t(1) << 31) - 1;
// The zero bytes after a prepared text: a terminator for 8-bit and UTF-16
// text alike, and room for a reader that looks one unit ahead.
constexpr int PreparedTextTerminatorBytes = 4;

// The run's Global_run_without_error_messages (outside/run_context.h)
// suppresses the questions the reader would otherwise ask (batch runs).

// A text file that cannot be opened.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const QString &fileName);
};

// What the stream needs of its owner, the buffer processor, while it
// prepares a chunk: the tool document's text settings and the tag handler's
// Unicode switch.
class TTextChunkOwner {
public:
    virtual ~TTextChunkOwner() = default;
    // The document's text settings say that Unicode must be used.
    virtual bool TextSettingsMustUseUnicode() const = 0;
    virtual void SetTextSettingsMustUseUnicode() = 0;
    // The code page of the text settings' language.
    virtual uint32_t TextSettingsCodePage() const = 0;
    // The locale whose character kinds the word splitter uses.
    virtual uint32_t TextSettingsLCID() const = 0;
    // The characters that the word rules may keep inside a word (the
    // language's allowed characters, "." and "," inside numbers): a chunk
    // without a line break is never cut after one of them.
    virtual QString CharactersKeptInWords() const = 0;
    virtual bool RequiringPrecomposedCharacters() const = 0;
    // The tag handler's fUse_Unicode.
    virtual void SetUseUnicode(bool useUnicode) = 0;
    // The OnUnicodeChange event.
    virtual void UnicodeChanged(bool useUnicode) { (void)useUnicode; }
    // The most characters a tag of an HTML text may span, both brackets
    // counted (the ignore-tags span of the settings).
    virtual int32_t HtmlTagSpan() const { return DefaultHtmlTagSpan; }
    static constexpr int32_t DefaultHtmlTagSpan = 1000;
    // The run the text is read in: whether the reader may ask its questions,
    // and its memory of the encodings of texts lately read.
    virtual TRunContext &RunContext() const { return ProcessRunContext(); }
};

// An owner that keeps the settings in plain fields.
class TPlainTextChunkOwner : public TTextChunkOwner {
public:
    bool TextSettingsMustUseUnicode() const override { return must_use_unicode; }
    void SetTextSettingsMustUseUnicode() override { must_use_unicode = true; }
    uint32_t TextSettingsCodePage() const override { return code_page; }
    uint32_t TextSettingsLCID() const override { return lcid; }
    QString CharactersKeptInWords() const override { return kept_in_words; }
    bool RequiringPrecomposedCharacters() const override { return precomposed; }
    void SetUseUnicode(bool useUnicode) override { use_unicode = useUnicode; }
    void UnicodeChanged(bool useUnicode) override { unicode_changes += useUnicode ? 1 : 0; }

    bool must_use_unicode = false;
    uint32_t code_page = 1252;
    uint32_t lcid = 1033;
    QString kept_in_words;
    bool precomposed = false;
    bool use_unicode = false;
    int unicode_changes = 0;
};

class TMyMemoryStream {
public:
    TMyMemoryStream(TTextChunkOwner *ABufferProcessor, bool AMay_Save_MVbufferfile, bool whole_lot,
                    uint32_t *APointerToStartReadingFrom, uint32_t ASpareBufferSize);
    ~TMyMemoryStream();
    TMyMemoryStream(const TMyMemoryStream &) = delete;
    TMyMemoryStream &operator=(const TMyMemoryStream &) = delete;

    // Sets fcomplete_file_size and fchunks_altogether from the file (of a
    // zip member: its stated size). False, with a message, for a file that
    // cannot be measured or is 2 GiB or more.
    bool MeasureTheFile(const TChosenFileDetailsFullRec &d);

    // Loads chunk chunknum (0 also for a window read) of the text, from byte
    // GetChunkFrom. The bytes read; PreparsedFileResult when the pre-parsed
    // file is to be used instead; -1 for a text that cannot be read (too
    // large, a damaged or encrypted zip, a damaged scrambled text: LastError
    // says why). A plain file that cannot be opened raises EFOpenError.
    int32_t LoadFromAFile(int32_t chunknum, const TChosenFileDetailsFullRec &d, uint32_t GetChunkFrom);
    // Reads from an open stream; fReadThisChunk, or -1 for a stream of
    // 2 GiB or more or a damaged scrambled text.
    int32_t LoadFromAStream(QIODevice &Stream, uint32_t GetChunkFrom);

    // Prepares the chunk just loaded into the buffer text and records what
    // was found in rec. False when the chunk yields no text: refused (a UTF-8
    // file the options say must be converted first, PleaseConvertTheFileToUnicode
    // set) or nothing was read.
    bool PrepareChunk(int32_t chunknum, TFileHandledRec &rec);

    // Another chunk follows the one loaded last.
    bool MoreToRead() const;

    // The memory: the bytes read, then 20 00 00 00 and four more 0 bytes.
    const QByteArray &Memory() const { return memory_; }
    int64_t Size() const { return memory_.size(); }

    // The prepared text: UTF-16 (TextIsUnicode) or 8-bit, Count characters
    // (the closing space included), followed by PreparedTextTerminatorBytes
    // zero bytes. TextW for UTF-16 text, TextA for 8-bit text.
    bool TextIsUnicode() const { return textIsUnicode_; }
    const char16_t *TextW() const { return reinterpret_cast<const char16_t *>(text_.constData()); }
    const char *TextA() const { return text_.constData(); }
    int32_t Count() const { return count_; }
    // Hands the prepared text, as its bytes with the zeros after it, to
    // `into` without a copy; the stream keeps `into`'s room for its next chunk
    // and holds no text (Count 0) until then.
    void HandOverText(QByteArray &into);
    // Hands over, the same way, the marks of the UTF-8 bytes that the units
    // of a text decoded from UTF-8 take (DecodeUtf8's); true when the
    // prepared text is those units as decoded, so that the marks hold for it
    // (not when it was folded or taken out of HTML, nor for other sources).
    bool HandOverUtf8Marks(std::vector<TUtf8Mark> &into);
    // Gives the places where the fold to precomposed characters left fewer
    // bytes than the file holds (outside/word_finder.h), and forgets them.
    void HandOverFoldShrinks(std::vector<TUtf8Rewrite> &into);

    QString FullFilename() const { return fullFilename_; }
    QString LastError() const { return lastError_; }

    TTextChunkOwner *BufferProcessor;
    uint32_t *fPointerToStartReadingFrom;
    int32_t fchunks_altogether = 0;
    uint32_t encryption_mark_size = 0;
    uint32_t fGetChunkFrom = 0;
    uint32_t fReadThisChunk = 0;
    uint32_t fMemSize = 0;
    uint32_t fcomplete_file_size = 0;
    bool has_MVBufferFile = false;
    bool May_Save_MVbufferfile;
    bool encrypted_stream = false;
    bool the_lot;
    uint32_t fSpareBufferSize;
    uint32_t Last_chunk_ended_at = 0;
    QString bufferFilename;  // the pre-parsed copy's name

    // The text's encoding, decided on its first load.
    const TTextFileEncoding &Encoding() const { return encoding_; }

    // What the detection on chunk 0 found.
    std::array<uint8_t, 4> fTextSignature{};
    int32_t FileSignatureBytes = 0;
    bool LittleEndian = false;  // the units must be swapped (the file is big-endian UTF-16)
    bool PleaseConvertTheFileToUnicode = false;

private:
    bool openZipMember(const TChosenFileDetailsFullRec &d);
    bool readScrambleMark(QIODevice &stream);
    // Decides the text's encoding, from wholeText when whole (the whole
    // text, read in one chunk) and otherwise by reading the stream.
    void decideEncoding(QIODevice &stream, QByteArrayView wholeText, bool whole);
    // CheckUTF8's verdict on a whole text in memory_, found by decoding it
    // (after a UTF-8 mark) into the prepared text as far as well-formed
    // sequences go: a text taken to its end is proven UTF-8 and its units
    // are made already.
    TUTF8Check checkedByDecoding(QByteArrayView text);
    void cutBackToLineBreak(qsizetype start, qsizetype &end) const;
    qsizetype wordSafeLength(QByteArrayView source) const;
    // The steps of PrepareChunk. The bytes of the chunk's text, after the
    // file's marks and cut back to where the next chunk starts; false when
    // nothing was read.
    bool chunkSourceBounds(int32_t chunknum, qsizetype &start, qsizetype &end);
    // The first units of the prepared text, while it is being made.
    QStringView preparedUnits(qsizetype units) const;
    // Each step below makes the prepared text's units in text_ and gives
    // their count.
    qsizetype takeFoldedToPrecomposed(qsizetype units, TFoldedFrom from);
    // A UTF-16 source in the machine's byte order, folded when the settings
    // ask for precomposed characters.
    qsizetype copyUtf16Units(QByteArrayView source);
    // A UTF-8 or 8-bit source as UTF-16, folded likewise; unitsMayHoldNul
    // false when the units are known to hold no NUL.
    qsizetype widenToUnicode(QByteArrayView source, bool &unitsMayHoldNul);
    // An HTML text's units without their mark-up, references decoded.
    qsizetype takeHtmlText(qsizetype units);
    // Every NUL a space, then a closing space and the terminating zeros;
    // count_ the characters with the closing space.
    void closeUnicodeText(qsizetype units, bool unitsMayHoldNul);
    void closeEightBitText(QByteArrayView source);
    bool detectEncoding(TFileHandledRec &rec);
    void fail(const QString &message);

    QByteArray memory_;
    // The prepared text: UTF-16 units or 8-bit bytes, then the zeros.
    QByteArray text_;
    QByteArray head_;  // the file's first bytes: its signature
    TTextFileEncoding encoding_;
    bool encodingKnown_ = false;
    std::unique_ptr<QTemporaryFile> extractedMember_;
    QString fullFilename_;
    QString lastError_;
    int64_t streamSize_ = 0;
    uint64_t scrambleSeed_ = 0;
    bool scrambleMarkRead_ = false;
    bool detected_ = false;
    bool isHtml_ = false;
    bool refused_ = false;
    bool textIsUnicode_ = false;
    int32_t count_ = 0;
    std::vector<TUtf8Mark> utf8Marks_;
    bool utf8MarksHold_ = false;
    std::vector<TUtf8Rewrite> foldShrinks_;
    // The units of memory_'s bytes from decodedAheadFrom_ (-1: none), as
    // many as decodedAheadBytes_, held in text_ with their marks.
    TUtf8Decoded decodedAhead_;
    qsizetype decodedAheadFrom_ = -1;
    qsizetype decodedAheadBytes_ = 0;
};
