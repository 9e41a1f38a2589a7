#include "corpus/index_export.h"

#include "corpus/index_view.h"

#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"

#include <QStringList>

#include <limits>

namespace {

// Whether a character is a digit of a plain decimal number.
bool IsOrdinaryNumberChar(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The length past which a number line of the export is not lengthened.
constexpr qsizetype NumberLineLength = 200;

// Appends value to the last number line of list, starting a new line when
// there is none or it is over NumberLineLength characters long; count goes up
// by one and value goes back to 0.
void ExportNumberToLine(QStringList &list, int32_t &value, int32_t &count)
{
    if (list.isEmpty() || list.last().size() > NumberLineLength || list.last().isEmpty()
        || !IsOrdinaryNumberChar(list.last().back()))
        list.append(QString());
    QString &line = list.last();
    if (!line.isEmpty())
        line += QLatin1Char(',');
    line += QString::number(value);
    ++count;
    value = 0;
}

}  // namespace

bool ExportIndexStatistics(const TIndexView &view, const QString &aFilename, int32_t stats, const QString &aWord)
{
    QStringList textLengths, sentenceLengths, positions;
    int32_t texts = 0, sentences = 0, positionsFound = 0;

    if (!aWord.isEmpty()) {
        for (int32_t n = 0; n < view.StoredTypes(); ++n) {
            MyYieldProcess();
            const std::unique_ptr<TIndexTypeRec> rec = view.StoredType(n);
            if (!rec || rec->w.compare(aWord, Qt::CaseInsensitive) != 0)
                continue;
            int32_t lastText = std::numeric_limits<int32_t>::min();
            view.Positions(*rec, [&](int32_t, const TTokensFileRec &token) {
                if (token.file_number != lastText) {
                    lastText = token.file_number;
                    positions.append(view.TextName(token.file_number - 1));
                    positions.append(MVBytePositions);
                }
                int32_t value = token.file_byte_position;
                ExportNumberToLine(positions, value, positionsFound);
            });
            break;
        }
    }

    int32_t textWords = 0, sentenceWords = 0;
    const bool read = view.EveryToken([&](const TTokensFileRec &token) {
        const uint32_t type = token.word_type_number;
        ++textWords;
        ++sentenceWords;
        // The text-end mark replaces the sentence-end mark of the text's
        // last word, so a text end closes its last sentence as well.
        if (stats == 1 && (TypeRecIsSentEnd(type) || TypeRecIsTextEnd(type)))
            ExportNumberToLine(sentenceLengths, sentenceWords, sentences);
        if (TypeRecIsTextEnd(type))
            ExportNumberToLine(textLengths, textWords, texts);
    });
    if (!read)
        return false;
    if (textWords > 0)
        ExportNumberToLine(textLengths, textWords, texts);
    if (stats == 1 && sentenceWords > 0)
        ExportNumberToLine(sentenceLengths, sentenceWords, sentences);

    QStringList lines;
    lines << Format(MVNmanyTexts, {double(texts)}) << (MVWordLengths + QStringLiteral(":"));
    lines << textLengths;
    if (positionsFound > 0) {
        lines << (aWord.toUpper() + QStringLiteral(": ") + Format(MVNmanyEntriesFound, {double(positionsFound)}));
        lines << positions;
    }
    if (stats == 1) {
        lines << Format(MVNmanySentences, {double(sentences)}) << (MVWordLengths + QStringLiteral(":"));
        lines << sentenceLengths;
    }
    QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    QString error;
    if (!SaveBytesAtomically(aFilename, bytes, &error)) {
        NotifyMessage(TNoticeKind::Error, MVError, Format(MVFailedToSaveX, {aFilename}) + QStringLiteral(": ") + error);
        return false;
    }
    return true;
}
