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

#include "outside/code_pages.h"
#include "outside/file_utils.h"
#include "outside/my_string_functions.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"

#include <QFile>

namespace {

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

QString decodedPiece(QByteArrayView bytes, TTextFileEncodingKind kind, uint32_t codePage)
{
    switch (kind) {
    case TTextFileEncodingKind::UTF16LE:
    case TTextFileEncodingKind::UTF16BE: {
        const bool big = kind == TTextFileEncodingKind::UTF16BE;
        const qsizetype units = bytes.size() / 2;
        QString text(units, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        const auto *in = reinterpret_cast<const uint8_t *>(bytes.data());
        for (qsizetype i = 0; i < units; ++i)
            out[i] = big ? char16_t((in[2 * i] << 8) | in[2 * i + 1]) : char16_t(in[2 * i] | (in[2 * i + 1] << 8));
        return text;
    }
    case TTextFileEncodingKind::UTF8:
        return QString::fromUtf8(bytes);
    case TTextFileEncodingKind::EightBit:
        break;
    }
    return MultiByteToWideChar(codePage, 0, bytes);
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
        ready = held_ + body.toString();
        held_ = QStringView(piece).mid(last).toString();
        return true;
    }
    bool started() const { return started_; }

private:
    bool started_ = false;
    QString held_;
};

}  // namespace

bool TFormatmill::ConvertedInPieces(TSetOfTFileConvertType conv_actions) const
{
    static const TSetOfTFileConvertType pieceByPiece{TC_from_Unix,   TC_from_Codepage,      TC_into_Unicode,
                                                     TC_adding_TXT,  TC_curlies_and_dashes, TC_Replace_chars};
    if ((conv_actions.Bits() & ~pieceByPiece.Bits()) != 0)
        return false;
    return HeaderToCut.isEmpty() && !fcut_double_crlf && !fcut_space;
}

bool TFormatmill::streamedConversion(const QString &fullname, const QString &head_dir, const QString &alternate_dir,
                                     TSetOfTFileConvertType conv_actions, bool ConvertToOtherDir)
{
    QFile in;
    if (!OpenNamedFile(in, fullname, QIODevice::ReadOnly))
        return failed(why_not_converted::cannotRead + in.errorString());
    const qint64 total = in.size();
    if (total == 0)
        return failed(why_not_converted::noText);
    const TTextFileEncoding encoding = DecideTextFileEncoding(in, 0, TTextFileUse::RoundTrip);
    if (!in.seek(encoding.markBytes()))
        return failed(why_not_converted::cannotRead + in.errorString());

    // Step 6 on 8-bit text reads its bytes in the code page; other texts are
    // Unicode already (as in ConvertCodepage).
    uint32_t readPage = encoding.codePage;
    if (conv_actions.Contains(TC_from_Codepage)) {
        const uint32_t codePage = fWinCodepageConvert;
        if (codePage != 0 && IsValidCodePage(codePage)) {
            SaveInUnicode = true;
            if (encoding.kind == TTextFileEncodingKind::EightBit)
                readPage = codePage;
        }
    }
    if (conv_actions.Contains(TC_into_Unicode))
        SaveInUnicode = true;
    TTextFileEncoding written = SaveInUnicode ? TTextFileEncoding::Unicode() : encoding;

    MyYieldProcess();
    const QString name = savedName(sourceName, head_dir, alternate_dir, conv_actions, ConvertToOtherDir);
    if (name.isEmpty())
        return false;
    QString why;
    const bool ok = savedAs(name, [&](const QString &to, QString &error) {
        const bool ok = SaveFileAtomically(
            to,
            [&](QIODevice &out) {
                auto put = [&](const QString &text) {
                    const QByteArray bytes = TPossiblyDodgyTextStringlist::EncodedText(
                        SaveInUnicode ? EnsurePrecomposed(text) : text, written);
                    written.byteOrderMark = false;
                    return out.write(bytes) == bytes.size();
                };
                if (written.byteOrderMark && !put(QString()))
                    return false;
                TTrimmedPieces trimmed;
                QByteArray pending;
                QString ready;
                while (!pending.isEmpty() || !in.atEnd()) {
                    const QByteArray more = in.read(StreamingPieceBytes);
                    if (!more.isEmpty())
                        pending.append(more);
                    else if (!in.atEnd()) {
                        why = why_not_converted::cannotRead + in.errorString();
                        return false;
                    }
                    qsizetype cut = in.atEnd() ? pending.size() : endOfLastLine(pending, encoding.kind);
                    if (cut < 0)
                        continue;  // one line longer than a piece: read on
                    // The piece as the reader's lines, each ending in CR LF,
                    // through the steps that work on each line alone.
                    plain.StoreTextDirect(decodedPiece(QByteArrayView(pending).first(cut), encoding.kind, readPage));
                    pending.remove(0, cut);
                    if (conv_actions.Contains(TC_curlies_and_dashes) && Steps.StraightenQuotes)
                        Steps.StraightenQuotes(*this);
                    if (conv_actions.Contains(TC_Replace_chars) && Steps.ReplaceChars)
                        Steps.ReplaceChars(*this);
                    if (!trimmed.take(plain.Text(), ready)) {
                        why = why_not_converted::holdsNul;
                        return false;
                    }
                    if (!ready.isEmpty() && !put(ready))
                        return false;
                    const qint64 done = in.pos() - pending.size();
                    if (fOnProgress)
                        fOnProgress(int32_t(done >> 10), int32_t(total >> 10));
                    MyYieldProcess();
                    if (panic_mode != 0) {
                        why = why_not_converted::stopped;
                        return false;
                    }
                }
                plain.Clear();
                if (!trimmed.started()) {
                    why = why_not_converted::nothingLeft;
                    return false;
                }
                return put(QStringLiteral("\r\n"));
            },
            &error);
        plain.Clear();
        return ok;
    });
    // A text found to be no text, or a stop, is a reason of its own, not a
    // failure to write.
    return ok || why.isEmpty() ? ok : failed(why);
}
