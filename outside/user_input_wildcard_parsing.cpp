/*
 * Rewrites typed search text: wildcard symbols become internal codes, and readable tokens become
 * line breaks and tabs or the reverse. Parse_Retain, Parse_Translate and Parse_Restore work as a
 * sequence: escaped symbols are hidden behind placeholders, the bare ones are translated, then the
 * hidden ones return as plain characters. The hidden characters wait in a per-thread table, so
 * retaining and restoring must use the same thread and slot.
 */
#include "outside/user_input_wildcard_parsing.h"

#include <QHash>

// Process-wide: the user's wildcard characters, settings of the program.
char16_t any_string_symbol_char = DefaultAnyStringSymbol;
char16_t any_word_symbol_char = DefaultAnyWordSymbol;

namespace {

const QString EnterToken = QStringLiteral("<Enter>");
const QString TabToken = QStringLiteral("<Tab>");

// The characters set aside by each slot, in text order.
QHash<int, QString> &retainedSlots()
{
    thread_local QHash<int, QString> keptBySlot;
    return keptBySlot;
}

bool isEscapableWildcard(char16_t c)
{
    switch (c) {
    case u'*':
    case u'#':
    case u'?':
    case u'^':
        return true;
    default:
        // A symbol set to 0 matches nothing, so a NUL after a backslash is not taken as an escape.
        return c != 0 && (c == any_string_symbol_char || c == any_word_symbol_char);
    }
}

}  // namespace

bool Parse_Translate(QString &text, char16_t character, char16_t code)
{
    if (character == 0)
        return false;
    bool replaced = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() == character) {
            text[i] = QChar(code);
            replaced = true;
        }
    }
    return replaced;
}

void Parse_Retain(QString &text, int slot)
{
    QString kept;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // In a\*b* the first star is kept and replaced by a placeholder, its backslash is dropped,
        // and the last star stays for translation. A backslash at the end or before any other
        // character is copied as it is.
        if (c == u'\\' && i + 1 < text.size() && isEscapableWildcard(text.at(i + 1).unicode())) {
            kept.append(text.at(i + 1));
            out.append(QChar(RetainedPlaceHolder));
            ++i;
        } else if (c == RetainedPlaceHolder) {
            // A placeholder already in the text is kept as itself, so placeholders and kept
            // characters still pair up one to one in Parse_Restore.
            kept.append(QChar(RetainedPlaceHolder));
            out.append(QChar(RetainedPlaceHolder));
        } else {
            out.append(QChar(c));
        }
    }
    retainedSlots().insert(slot, kept);
    text = out;
}

void Parse_Restore(QString &text, int slot)
{
    // Taking the characters empties the slot, so a second restore without a new Parse_Retain
    // changes nothing.
    const QString kept = retainedSlots().take(slot);
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size() && next < kept.size(); ++i) {
        if (text.at(i).unicode() == RetainedPlaceHolder)
            text[i] = kept.at(next++);
    }
}

bool Parse_RetainOne(QString &text, QStringView escape, char16_t placeHolder)
{
    if (escape.isEmpty() || !text.contains(escape))
        return false;
    text.replace(escape.toString(), QString(QChar(placeHolder)));
    return true;
}

bool Parse_RestoreOne(QString &text, char16_t placeHolder, QStringView plain)
{
    if (!text.contains(QChar(placeHolder)))
        return false;
    text.replace(QChar(placeHolder), plain.toString());
    return true;
}

QString TagWildcardConverted(QStringView text)
{
    QString out = text.toString();
    // The four symbols are fixed here, whatever the user's settings, and a backslash before one
    // does not protect it.
    Parse_Translate(out, u'#', DIGITS_CODE);
    Parse_Translate(out, u'?', ONE_CHARACTER_CODE);
    Parse_Translate(out, u'*', ANY_RUN_CODE);
    Parse_Translate(out, u'^', ONE_LETTER_CODE);
    return out;
}

QString MVFormattedReadableStringToWorkString(QStringView text)
{
    QString out = text.toString();
    out.replace(EnterToken, QStringLiteral("\r\n"));
    out.replace(TabToken, QStringLiteral("\t"));
    return out;
}

QString EncodedCRLFTABToReadableStr(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only the pair becomes a token; a lone carriage return or line feed is copied unchanged.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            out += EnterToken;
            ++i;
        } else if (c == u'\t') {
            out += TabToken;
        } else {
            out += c;
        }
    }
    return out;
}
