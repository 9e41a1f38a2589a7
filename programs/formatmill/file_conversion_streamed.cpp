// The engine's conversion of a large text in pieces: the members of
// TFormatmill that read a file piece by piece, run the steps that change
// each character or line on its own, and write the output as they go.
//
// The output is byte for byte what the whole-text conversion saves: the same
// encoding decision, every line break made CR LF (the reader's lines), the
// blanks and control characters at both ends of the text trimmed, a CR LF
// after the last line, and a NUL inside refused. A piece ends just after a
// line feed (or at the end of the file), which in UTF-8, UTF-16 and every
// code page offered splits no character, no CR LF and no composed sequence.

#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/conversion_failure_reasons.h"
#include "programs/formatmill/markup_removal.h"

#include "core/html_utils.h"

#include "outside/code_pages.h"
#include "outside/file_utils.h"
#include "outside/my_string_functions.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"
#include "outside/text_stripping.h"

#include <QBuffer>
#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>

namespace {

// Takes every byte and keeps none: the output of a pass that only checks.
class TDiscardedBytes : public QIODevice {
protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override { return size; }
};

// Where the piece ends: just after the last line feed of the bytes, or -1
// when they hold none. UTF-16 line feeds are taken only at even offsets.
qsizetype endOfLastLine(const QByteArray &bytes, TTextFileEncodingKind kind)
{
    if (kind == TTextFileEncodingKind::UTF16LE || kind == TTextFileEncodingKind::UTF16BE) {
        const bool little = kind == TTextFileEncodingKind::UTF16LE;
        for (qsizetype at = (bytes.size() & ~qsizetype(1)) - 2; at >= 0; at -= 2) {
            const char first = bytes[at];
            const char second = bytes[at + 1];
            if (little ? (first == '\n' && second == 0) : (first == 0 && second == '\n'))
                return at + 2;
        }
        return -1;
    }
    const qsizetype lf = bytes.lastIndexOf('\n');
    return lf < 0 ? -1 : lf + 1;
}

// The longest line a conversion in pieces holds at once.
constexpr qsizetype LongestLineBytes = qsizetype(4) << 20;
constexpr char16_t LineTooLongReason[] =
    u"holds a line longer than %1 MB, which straightening quotes and replacing characters take whole";

// Where a line longer than LongestLineBytes is cut so that both parts
// decode as the whole would: not inside a character (a UTF-8 sequence or a
// UTF-16 surrogate pair) and not between a carriage return and its line
// feed. The cut lies near the end of the bytes; -1 when none is found there.
qsizetype cutInsideALine(const QByteArray &bytes, TTextFileEncodingKind kind)
{
    const bool wide = kind == TTextFileEncodingKind::UTF16LE || kind == TTextFileEncodingKind::UTF16BE;
    const qsizetype unit = wide ? 2 : 1;
    const auto unitAt = [&](qsizetype at) -> char16_t {
        if (!wide)
            return char16_t(uint8_t(bytes[at]));
        const uint8_t a = uint8_t(bytes[at]), b = uint8_t(bytes[at + 1]);
        return kind == TTextFileEncodingKind::UTF16LE ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
    };
    const qsizetype end = (bytes.size() / unit) * unit;
    for (qsizetype at = end - unit; at >= unit && at >= end - 16 * unit; at -= unit) {
        const char16_t before = unitAt(at - unit), next = unitAt(at);
        if (before == u'\r')
            continue;
        if (wide ? QChar::isLowSurrogate(next) : kind == TTextFileEncodingKind::UTF8 && (next & 0xC0) == 0x80)
            continue;
        return at;
    }
    return -1;
}

QString decodedPiece(QByteArrayView bytes, TTextFileEncodingKind kind, uint32_t codePage)
{
    switch (kind) {
    case TTextFileEncodingKind::UTF16LE:
    case TTextFileEncodingKind::UTF16BE: {
        QString text(bytes.size() / 2, Qt::Uninitialized);
        if (kind == TTextFileEncodingKind::UTF16LE)
            qFromLittleEndian<char16_t>(bytes.data(), text.size(), text.data());
        else
            qFromBigEndian<char16_t>(bytes.data(), text.size(), text.data());
        return text;
    }
    case TTextFileEncodingKind::UTF8:
        return QString::fromUtf8(bytes);
    case TTextFileEncodingKind::EightBit:
        break;
    }
    return MultiByteToWideChar(codePage, 0, bytes);
}

// The bytes of the text in the encoding (without its mark); UTF-16 copied
// as a block, the rest as the reader writes it.
QByteArray encodedPiece(const QString &text, const TTextFileEncoding &encoding)
{
    if (!encoding.isUtf16()) {
        TTextFileEncoding withoutMark = encoding;
        withoutMark.byteOrderMark = false;
        return TPossiblyDodgyTextStringlist::EncodedText(text, withoutMark);
    }
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    if (encoding.kind == TTextFileEncodingKind::UTF16LE)
        qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    else
        qToBigEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

// The text with every line break (CR LF, a lone CR, a lone LF) made CR LF,
// as the reader's lines give it back; the text itself when they all are.
QString withCRLFLineEnds(QString text)
{
    if (LineEndsAreCRLF(text))
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 16 + 2);
    const qsizetype size = text.size();
    qsizetype copied = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') {
            ++i;
            continue;
        }
        out.append(text.mid(copied, i - copied));
        out.append(QStringLiteral("\r\n"));
        copied = i + 1;
    }
    out.append(text.mid(copied));
    return out;
}

// Writes the text's bytes in the encoding; UTF-16 in this machine's order
// straight from the text's own units.
bool putPiece(QIODevice &out, const QString &text, const TTextFileEncoding &written)
{
    if (written.kind == TTextFileEncodingKind::UTF16LE && QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        return WriteWhole(out, reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return WriteWhole(out, encodedPiece(text, written));
}

bool trimmedAway(QChar c) { return c.unicode() <= 0x20; }

// The text of the pieces as the whole-text save gives it: the blanks and
// control characters at the start go, those at the end are held back until
// more text follows them (and dropped when none does), and a NUL anywhere
// but in what the ends lose makes the text no text.
class TTrimmedPieces {
public:
    // The part of the piece that can be written now; false on a NUL inside.
    bool take(QString piece, QString &ready)
    {
        ready.clear();
        qsizetype first = 0;
        if (!started_) {
            while (first < piece.size() && trimmedAway(piece[first]))
                ++first;
            if (first == piece.size())
                return true;
            started_ = true;
        }
        qsizetype last = piece.size();
        while (last > first && trimmedAway(piece[last - 1]))
            --last;
        if (last == first) {
            held_ += QStringView(piece).mid(first);
            return true;
        }
        const QStringView body = QStringView(piece).mid(first, last - first);
        if (held_.contains(QChar(0)) || body.contains(QChar(0)))
            return false;
        QString tail = QStringView(piece).mid(last).toString();
        if (held_.isEmpty() && first == 0) {
            // Most pieces: the piece itself is what is ready, less its tail.
            piece.truncate(last);
            ready = std::move(piece);
        } else {
            ready = held_ + body.toString();
        }
        held_ = std::move(tail);
        return true;
    }
    bool started() const { return started_; }

private:
    bool started_ = false;
    QString held_;
};

// Whether a NUL lies inside the text (between its first and its last
// character above U+0020), told piece by piece as the text is read.
class TNulInside {
public:
    bool take(QStringView piece)
    {
        for (const QChar c : piece) {
            if (c.unicode() > 0x20) {
                if (nulSeen_)
                    return true;
                textSeen_ = true;
            } else if (c.unicode() == 0 && textSeen_) {
                nulSeen_ = true;
            }
        }
        return false;
    }

private:
    bool textSeen_ = false;
    bool nulSeen_ = false;
};

// The text after the first occurrence of the header, piece by piece: the
// pieces up to it go. A header that holds no line break lies within one
// line, and so within one piece.
class THeaderCut {
public:
    THeaderCut(const QString &header, bool found) : header_(header), cutting_(found) {}
    QString take(QString piece)
    {
        if (!cutting_)
            return piece;
        const qsizetype at = piece.indexOf(header_);
        if (at < 0)
            return {};
        cutting_ = false;
        return piece.mid(at + header_.size());
    }

private:
    QString header_;
    bool cutting_;
};

// The text of the mark-up step held back to the end of its last line, so
// that the steps after it get whole lines.
class TWholeLines {
public:
    explicit TWholeLines(bool wholeLines) : wholeLines_(wholeLines) {}
    QString take(QString text, bool last)
    {
        held_ += text;
        qsizetype lf = last ? held_.size() - 1 : held_.lastIndexOf(u'\n');
        // Where no later step needs whole lines, a line longer than the
        // bound goes on in parts, never between a carriage return and its
        // line feed nor inside a surrogate pair.
        if (lf < 0 && !wholeLines_ && held_.size() >= LongestLineBytes / 2) {
            lf = held_.size() - 1;
            while (lf > 0 && (held_[lf] == u'\r' || held_[lf].isHighSurrogate()))
                --lf;
        }
        QString lines = held_.left(lf + 1);
        held_.remove(0, lf + 1);
        return lines;
    }

private:
    QString held_;
    bool wholeLines_;
};

// A step's output piece by piece: whether it has left a line open, which
// the end of the text closes, as the whole text's last line is closed.
class TStepOutput {
public:
    QString take(QString text, bool last)
    {
        if (last && text.isEmpty() && open_)
            return QStringLiteral("\r\n");
        if (!text.isEmpty())
            open_ = !text.endsWith(u'\n') && !text.endsWith(u'\r');
        return text;
    }

private:
    bool open_ = false;
};

}  // namespace

bool TFormatmill::ConvertedInPieces(TSetOfTFileConvertType conv_actions) const
{
    static const TSetOfTFileConvertType pieceByPiece{
        TC_from_Unix,          TC_from_Codepage,        TC_into_Unicode,       TC_adding_TXT,
        TC_curlies_and_dashes, TC_Replace_chars,        TC_from_HTML_entities, TC_clearing_Markup,
        TC_InsertingParaNumbers, TC_MWU_Underscoring,   TC_from_columned_text, TC_COCOA_To_Word_Tag,
        TC_COCOA_To_Tag_Word,  TC_SRT_TRanscripts};
    if ((conv_actions.Bits() & ~pieceByPiece.Bits()) != 0)
        return false;
    // Paragraphs are numbered (and their characters counted) before a code
    // page re-reads the text, which reading it in pieces does first.
    if (conv_actions.Contains(TC_InsertingParaNumbers) && conv_actions.Contains(TC_from_Codepage))
        return false;
    // A multi-word unit that holds no line break lies within one piece.
    if (conv_actions.Contains(TC_MWU_Underscoring)) {
        const auto breaks = [](QStringView text) { return text.contains(u'\r') || text.contains(u'\n'); };
        if (breaks(QStringView(&MWU_LinkingChar, 1)))
            return false;
        for (const QString &phrase : MWU_UnderscoreList)
            if (breaks(phrase))
                return false;
    }
    return !HeaderToCut.contains(u'\r') && !HeaderToCut.contains(u'\n') && !fcut_double_crlf && !fcut_space;
}

// The file's bytes as the pieces are read: from memory when the file was
// read whole, else from the file.
struct TFormatmill::TStreamedSource {
    QFile file;
    QByteArray whole;
    QBuffer buffer;
    QIODevice *device = nullptr;
    qint64 total = 0;
    TTextFileEncoding encoding;
};

bool TFormatmill::openedStreamedSource(const QString &fullname, TStreamedSource &source)
{
    if (!OpenNamedFile(source.file, fullname, QIODevice::ReadOnly))
        return failed(why_not_converted::cannotRead + source.file.errorString());
    source.total = source.file.size();
    if (source.total == 0)
        return failed(why_not_converted::noText);
    source.device = &source.file;
    if (source.total <= StreamingWholeReadBytes) {
        source.whole = source.file.readAll();
        if (source.file.error() != QFileDevice::NoError)
            return failed(why_not_converted::cannotRead + source.file.errorString());
        source.total = source.whole.size();
        source.encoding = DecideTextFileEncoding(QByteArrayView(source.whole), 0, TTextFileUse::RoundTrip);
        source.buffer.setBuffer(&source.whole);
        source.buffer.open(QIODevice::ReadOnly);
        source.device = &source.buffer;
    } else {
        source.encoding = DecideTextFileEncoding(source.file, 0, TTextFileUse::RoundTrip);
    }
    return true;
}

TFormatmill::TStreamedEncodings TFormatmill::streamedEncodings(const TTextFileEncoding &encoding,
                                                              TSetOfTFileConvertType conv_actions,
                                                              bool ConvertToOtherDir)
{
    // Step 6 on 8-bit text reads its bytes in the code page; other texts are
    // Unicode already (as in ConvertCodepage).
    TStreamedEncodings encodings{encoding.codePage, encoding, false};
    if (conv_actions.Contains(TC_from_Codepage)) {
        const uint32_t codePage = fWinCodepageConvert;
        if (codePage != 0 && IsValidCodePage(codePage)) {
            SaveInUnicode = true;
            if (encoding.kind == TTextFileEncodingKind::EightBit)
                encodings.readPage = codePage;
        }
    }
    if (conv_actions.Contains(TC_into_Unicode))
        SaveInUnicode = true;
    // Over-written in place, the text keeps the encoding it was read in (as
    // the whole-text save does; streamedConversion makes it Unicode where
    // the page lacks a character).
    encodings.unicodeSave = SaveInUnicode && ConvertToOtherDir;
    if (encodings.unicodeSave)
        encodings.written = TTextFileEncoding::Unicode();
    encodings.lineSteps = (conv_actions.Contains(TC_curlies_and_dashes) && Steps.StraightenQuotes) ||
                          (conv_actions.Contains(TC_Replace_chars) && Steps.ReplaceChars);
    encodings.textSteps = (conv_actions.Contains(TC_InsertingParaNumbers) && Steps.ParagraphNumbering) ||
                          (conv_actions.Contains(TC_MWU_Underscoring) && Steps.JoinMultiWordUnits) ||
                          (conv_actions.Contains(TC_from_columned_text) && Steps.ColumnTaggedInput) ||
                          (conv_actions.Contains(TC_COCOA_To_Word_Tag) && Steps.COCOAToWordTag) ||
                          (conv_actions.Contains(TC_COCOA_To_Tag_Word) && Steps.COCOAToTagWord) ||
                          (conv_actions.Contains(TC_SRT_TRanscripts) && Steps.SubtitleTiming);
    return encodings;
}

QStringList TFormatmill::foldersTheOutputMakes(const QString &head_dir, const QString &alternate_dir,
                                               bool ConvertToOtherDir) const
{
    QStringList made;
    if (ConvertToOtherDir)
        for (QString folder = QDir::cleanPath(outputFolder(sourceName, head_dir, alternate_dir));
             !folder.isEmpty() && !NamedFileExists(folder) && !made.contains(folder);
             folder = QFileInfo(folder).absolutePath())
            made.append(folder);
    return made;
}

QString TFormatmill::pieceThroughLineSteps(QString piece, TSetOfTFileConvertType conv_actions, bool lineSteps)
{
    // The piece through the steps that work on each line alone (which read
    // and store the reader's text).
    if (!lineSteps)
        return piece;
    plain.StoreTextDirect(piece);
    if (conv_actions.Contains(TC_curlies_and_dashes) && Steps.StraightenQuotes)
        Steps.StraightenQuotes(*this);
    if (conv_actions.Contains(TC_Replace_chars) && Steps.ReplaceChars)
        Steps.ReplaceChars(*this);
    return plain.Text();
}

QString TFormatmill::pieceThroughStep(QString piece, const std::function<void(TFormatmill &)> &step, bool last)
{
    plain.StoreTextDirect(piece);
    piece = QString();
    StepCarry.last = last;
    step(*this);
    return last ? plain.TakeText() : plain.TakePiece();
}

bool TFormatmill::readPieces(TStreamedSource &source, uint32_t readPage,
                             const std::function<bool(QString piece, bool last)> &each, QString &why,
                             TLongLine longLine)
{
    QIODevice &in = *source.device;
    if (!in.seek(source.encoding.markBytes())) {
        why = why_not_converted::cannotRead + in.errorString();
        return false;
    }
    QByteArray pending;
    while (!pending.isEmpty() || !in.atEnd()) {
        // Read on the end of what is pending, into its own room.
        const qsizetype had = pending.size();
        pending.resize(had + StreamingPieceBytes);
        const qint64 got = in.read(pending.data() + had, StreamingPieceBytes);
        pending.resize(had + std::max<qint64>(got, 0));
        if (got <= 0 && !in.atEnd()) {
            why = why_not_converted::cannotRead + in.errorString();
            return false;
        }
        qsizetype cut = in.atEnd() ? pending.size() : endOfLastLine(pending, source.encoding.kind);
        // One line is held up to a bound: past it, quotes and characters
        // replaced refuse the file, steps that go through the text in order
        // hold the line whole, and the others take it in parts.
        if (cut < 0 && pending.size() >= LongestLineBytes && longLine != TLongLine::Held) {
            if (longLine == TLongLine::Refused) {
                why = QString::fromUtf16(LineTooLongReason).arg(LongestLineBytes >> 20);
                return false;
            }
            cut = cutInsideALine(pending, source.encoding.kind);
        }
        if (cut < 0)
            continue;  // one line longer than a piece: read on
        // Every line break made CR LF, as the reader's lines give them.
        QString piece =
            withCRLFLineEnds(decodedPiece(QByteArrayView(pending).first(cut), source.encoding.kind, readPage));
        pending.remove(0, cut);
        const bool last = pending.isEmpty() && in.atEnd();
        if (!each(std::move(piece), last))
            return false;
        if (fOnProgress)
            fOnProgress(int32_t((in.pos() - pending.size()) >> 10), int32_t(source.total >> 10));
        MyYieldProcess();
        // A stop ends a file that is not yet read through: the conversions
        // run in the process's run, where the window's Stop writes.
        if (ProcessRunContext().panic_mode != StopLevelGoOn && !last) {
            why = why_not_converted::stopped;
            return false;
        }
    }
    return true;
}

bool TFormatmill::headerFound(TStreamedSource &source, uint32_t readPage, QString &why)
{
    bool found = false;
    const bool read = readPieces(
        source, readPage,
        [&](QString piece, bool) {
            found = piece.contains(HeaderToCut);
            return !found;
        },
        why);
    if (!read && !found)
        return false;
    why.clear();
    return found;
}

bool TFormatmill::writtenPieces(TStreamedSource &source, const TStreamedEncodings &encodings,
                                TSetOfTFileConvertType conv_actions, QIODevice &out, QString &why)
{
    const TTextFileEncoding &written = encodings.written;
    // 8-bit text of a page whose every character NFC keeps is in NFC as
    // read; a step may bring in a character that is not.
    const bool precomposed = !encodings.unicodeSave || (source.encoding.kind == TTextFileEncodingKind::EightBit &&
                                                !encodings.lineSteps && !encodings.textSteps &&
                                                !conv_actions.Contains(TC_from_HTML_entities) &&
                                                TCodePageTable(encodings.readPage).decodesStableInNfc());
    const auto put = [&](const QString &text) {
        if (encodings.lacksCharacter) {
            *encodings.lacksCharacter = !TextFitsEncoding(text, written);
            return !*encodings.lacksCharacter;
        }
        return putPiece(out, precomposed ? text : NFCForm(text), written);
    };
    const bool cuttingHeader = !HeaderToCut.isEmpty() && headerFound(source, encodings.readPage, why);
    if (!why.isEmpty())
        return false;
    if (written.byteOrderMark && !encodings.lacksCharacter &&
        !WriteWhole(out, TPossiblyDodgyTextStringlist::EncodedText(QString(), written)))
        return false;
    TNulInside nulInside;
    THeaderCut header(HeaderToCut, cuttingHeader);
    const bool markup = conv_actions.Contains(TC_clearing_Markup);
    TMarkupRemovalInPieces markupRemoval(encodings.tagSpan);
    const bool subtitles = conv_actions.Contains(TC_SRT_TRanscripts) && Steps.SubtitleTiming;
    TWholeLines markupLines(encodings.lineSteps || subtitles);
    // The steps that go through the text in order, in the order of the
    // whole-text conversion; each sees whole lines, so after one that may
    // end a piece inside a line the pieces are held back to whole lines.
    struct TTextStep {
        TTextStep(bool isChosen, std::function<void(TFormatmill &)> itsStep, bool endsInside)
            : chosen(isChosen), step(std::move(itsStep)), endsInsideLines(endsInside)
        {
        }
        bool chosen;
        std::function<void(TFormatmill &)> step;
        bool endsInsideLines;
        TStepOutput output;
        TWholeLines lines{true};
    };
    TTextStep textSteps[] = {
        {conv_actions.Contains(TC_InsertingParaNumbers) && bool(Steps.ParagraphNumbering), Steps.ParagraphNumbering,
         false},  // 4
        {conv_actions.Contains(TC_MWU_Underscoring) && bool(Steps.JoinMultiWordUnits), Steps.JoinMultiWordUnits,
         false},  // 9
        {conv_actions.Contains(TC_from_columned_text) && bool(Steps.ColumnTaggedInput), Steps.ColumnTaggedInput,
         true},  // 12
        {conv_actions.Contains(TC_COCOA_To_Word_Tag) && bool(Steps.COCOAToWordTag), Steps.COCOAToWordTag,
         false},  // 15
        {conv_actions.Contains(TC_COCOA_To_Tag_Word) && bool(Steps.COCOAToTagWord), Steps.COCOAToTagWord,
         true},  // 16
    };
    TStepOutput subtitleOutput;
    const auto subtitleTiming = [this](TFormatmill &engine) {
        QString outputName;  // named before the pieces are written
        Steps.SubtitleTiming(engine, outputName);
    };
    TTrimmedPieces trimmed;
    QString ready;
    const auto convertedPiece = [&](QString piece, bool last) {
        if (nulInside.take(piece)) {
            why = why_not_converted::holdsNulReason(sourceName);
            return false;
        }
        // The whole text ends its last line too.
        if (last && !piece.endsWith(u'\n'))
            piece += QStringLiteral("\r\n");
        piece = header.take(std::move(piece));
        for (TTextStep &text : textSteps) {
            if (!text.chosen)
                continue;
            piece = text.output.take(pieceThroughStep(std::move(piece), text.step, last), last);
            if (text.endsInsideLines)
                piece = text.lines.take(std::move(piece), last);
        }
        if (conv_actions.Contains(TC_from_HTML_entities))  // 18
            piece = HtmlEntitiesToText(piece);
        if (markup)  // 19
            piece = markupLines.take(markupRemoval.Take(piece, last), last);
        piece = pieceThroughLineSteps(std::move(piece), conv_actions, encodings.lineSteps);
        if (subtitles)  // 26
            piece = subtitleOutput.take(pieceThroughStep(std::move(piece), subtitleTiming, last), last);
        if (!trimmed.take(std::move(piece), ready)) {
            why = why_not_converted::holdsNulReason(sourceName);
            return false;
        }
        return ready.isEmpty() || put(ready);
    };
    const TLongLine longLine = encodings.lineSteps ? TLongLine::Refused
                               : encodings.textSteps ? TLongLine::Held
                                                     : TLongLine::Cut;
    if (!readPieces(source, encodings.readPage, convertedPiece, why, longLine))
        return false;
    plain.Clear();
    if (!trimmed.started()) {
        why = why_not_converted::nothingLeft;
        return false;
    }
    return put(QStringLiteral("\r\n"));
}

bool TFormatmill::streamedTextFits(TStreamedSource &source, const TStreamedEncodings &encodings,
                                   TSetOfTFileConvertType conv_actions)
{
    if (encodings.written.kind != TTextFileEncodingKind::EightBit)
        return true;
    bool lacking = false;
    TStreamedEncodings checking = encodings;
    checking.lacksCharacter = &lacking;
    TDiscardedBytes nowhere;
    nowhere.open(QIODevice::WriteOnly);
    QString why;
    writtenPieces(source, checking, conv_actions, nowhere, why);
    // A pass that failed for another reason fails again when written, and
    // says so then.
    plain.Clear();
    StepCarry = TStepCarry();
    return !lacking;
}

bool TFormatmill::streamedConversion(const QString &fullname, const QString &head_dir, const QString &alternate_dir,
                                     int32_t tag_span, TSetOfTFileConvertType conv_actions, bool ConvertToOtherDir)
{
    TStreamedSource source;
    if (!openedStreamedSource(fullname, source))
        return false;
    TStreamedEncodings encodings = streamedEncodings(source.encoding, conv_actions, ConvertToOtherDir);
    encodings.tagSpan = tag_span;
    MyYieldProcess();
    // The text is found to be no text only as it is read, once the target
    // folder is made: the folders made for it go again then.
    const QStringList foldersMade = foldersTheOutputMakes(head_dir, alternate_dir, ConvertToOtherDir);
    QString outputName = sourceName;
    if (conv_actions.Contains(TC_SRT_TRanscripts) && Steps.SubtitleTiming) {
        // Subtitle timing names the output; its text goes through it piece
        // by piece.
        plain.StoreTextDirect(QString());
        Steps.SubtitleTiming(*this, outputName);
        plain.Clear();
        StepCarry = TStepCarry();
    }
    const QString name = savedName(outputName, head_dir, alternate_dir, conv_actions, ConvertToOtherDir);
    if (name.isEmpty())
        return false;
    if (SaveInUnicode && !encodings.unicodeSave && !streamedTextFits(source, encodings, conv_actions)) {
        encodings.written = TTextFileEncoding::Unicode();
        encodings.unicodeSave = true;
    }
    QString why;
    const bool ok = savedAs(name, [&](const QString &to, QString &error) {
        const bool saved = savedFile(
            to, [&](QIODevice &out) { return writtenPieces(source, encodings, conv_actions, out, why); }, error);
        plain.Clear();
        return saved;
    });
    if (!ok)
        for (const QString &folder : foldersMade)
            QDir().rmdir(folder);
    // A text found to be no text, or a stop, is a reason of its own, not a
    // failure to write.
    return ok || why.isEmpty() ? ok : failed(why);
}
