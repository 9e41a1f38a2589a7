#include "programs/formatmill/formatmillsearchengine.h"

#include "outside/code_pages.h"
#include "outside/logging_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/user_input_wildcard_parsing.h"

#include <QFile>

#include <algorithm>

// Process-wide: a setting of the program's conversions.
QString ConversionSeparator = QStringLiteral("\" -> \"");

namespace {

// What lies between the first double quote and the last one after it; a
// text with fewer than two quotes stays as it is.
QString unquoted(const QString &text)
{
    const qsizetype first = text.indexOf(u'"');
    const qsizetype last = text.lastIndexOf(u'"');
    if (first < 0 || last <= first)
        return text;
    return text.mid(first + 1, last - first - 1);
}

struct TEscape {
    const char16_t *written;
    char16_t placeHolder;
    const char16_t *plain;
};
constexpr TEscape kEscapes[] = {
    {u"{CHR(42)}", 0xE000, u"*"},
    {u"{CHR(35)}", 0xE001, u"#"},
    {u"{CHR(39)}", 0xE002, u"'"},
    {u"{CHR(126)}", 0xE003, u"~"},
};

void setEscapesAside(QString &text, int slot)
{
    for (const TEscape &e : kEscapes)
        Parse_RetainOne(text, QStringView(e.written), e.placeHolder);
    Parse_Retain(text, slot);
}

void restoreEscapes(QString &text, int slot)
{
    Parse_Restore(text, slot);
    for (const TEscape &e : kEscapes)
        Parse_RestoreOne(text, e.placeHolder, QStringView(e.plain));
}

// An asterisk code after the first character followed by "(": the part from
// "(" through the first ")" after it goes (a span length written there is
// not used).
void dropAsteriskSpans(QString &search)
{
    for (qsizetype i = 1; i + 1 < search.size(); ++i) {
        if (search.at(i) != QChar(ANY_RUN_CODE) || search.at(i + 1) != u'(')
            continue;
        const qsizetype close = search.indexOf(u')', i + 2);
        if (close > 0)
            search.remove(i + 1, close - i);
    }
}

void logInstructionLine(const QString &text)
{
    if (keeping_log)
        AddToLogFile(text, false);
}

// An add instruction's text, between the first two quotes of the rest, and
// whether START or END after it says where it goes.
void ReadAddition(const QString &rest, TConverterParametersRec &rec)
{
    const qsizetype first = rest.indexOf(u'"');
    const qsizetype second = first < 0 ? -1 : rest.indexOf(u'"', first + 1);
    if (second > first) {
        rec.add_str = rest.mid(first + 1, second - first - 1);
        const QString where = TrimControlAndBlanks(QStringView(rest).mid(second + 1)).toUpper();
        if (where == QStringLiteral("START"))
            rec.add_at_start = 1;
        else if (where == QStringLiteral("END"))
            rec.add_at_start = 0;
    }
}

// The search text and replacement as the engine works with them: escapes
// kept as written, wildcards and readable codes translated unless the line
// is literal, and a span search split at its any-string code.
void StoreWorkForms(QString search, QString replacement, TConverterParametersRec &rec)
{
    setEscapesAside(search, 0);
    setEscapesAside(replacement, 1);
    const bool literal = rec.params & CONV_LITERAL;
    if (!literal) {
        TranslateSearchWildcards(search);
        TranslateSearchWildcards(replacement);
        dropAsteriskSpans(search);
        search = MVFormattedReadableStringToWorkString(search);
        replacement = MVFormattedReadableStringToWorkString(replacement);
    }
    // Restoring puts one character back for each place holder, so places in
    // the text stay where they were.
    restoreEscapes(search, 0);
    restoreEscapes(replacement, 1);
    if (!literal) {
        const qsizetype anyString = search.indexOf(QChar(ANY_STRING_CODE));
        if (anyString >= 0) {
            rec.params |= CONV_SPAN;
            rec.convert_from_left = search.left(anyString);
            // The any-string symbol is one code: the right part follows it.
            rec.convert_from_right = search.mid(anyString + 1);
        }
    }
    rec.convert_from = search;
    rec.convert_to = replacement;
    rec.number_pos = int32_t(search.indexOf(QChar(DIGITS_CODE)) + 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// TUserSuppliedTextReader

bool TUserSuppliedTextReader::LoadFromFile(const QString &fileName)
{
    Clear();
    QFile file;
    if (!OpenNamedFile(file, fileName, QIODevice::ReadOnly)) {
        logInstructionLine(QStringLiteral("cannot open ") + FileNameForDisplay(fileName) + QStringLiteral(": ") +
                           file.errorString());
        return false;
    }
    return LoadFromStream(file);
}

bool TUserSuppliedTextReader::LoadFromStream(QIODevice &stream)
{
    try {
        // read(n) reserves n bytes: a file is asked for what it holds.
        const qint64 wanted = stream.isSequential()
                                  ? MaxUserTextFileSize
                                  : std::clamp<qint64>(stream.size() - stream.pos(), 0, MaxUserTextFileSize);
        QByteArray bytes = stream.read(wanted);
        if (!stream.atEnd() && !stream.read(1).isEmpty()) {
            logInstructionLine(QStringLiteral("instruction file too large"));
            return false;
        }
        if (bytes.size() < 2)
            return false;
        QString text;
        fInUnicode = UnicodeSigned(bytes.constData(), bytes.size());
        if (fInUnicode) {
            const bool bigEndian = UnicodeByteReversed(bytes.constData(), bytes.size());
            const qsizetype units = (bytes.size() - 2) / 2;
            text.resize(units);
            const auto *in = reinterpret_cast<const uint8_t *>(bytes.constData()) + 2;
            for (qsizetype i = 0; i < units; ++i)
                text[i] = QChar(bigEndian ? char16_t((in[2 * i] << 8) | in[2 * i + 1])
                                          : char16_t(in[2 * i] | (in[2 * i + 1] << 8)));
        } else {
            QByteArrayView body(bytes);
            const bool marked = IsUTF8Signature(body);
            if (marked)
                body = body.sliced(3);
            const TUTF8Check check = CheckUTF8(body);
            if (check.valid && !check.cutOffAtEnd && (marked || check.hasMultiByte))
                text = QString::fromUtf8(body);
            else
                text = MultiByteToWideChar(CP_ACP, 0, bytes);
        }
        // The bytes are done with once decoded: the lines are read from the text.
        bytes = QByteArray();
        SetTextStr(text);
        return true;
    } catch (...) {
        return false;
    }
}

void TUserSuppliedTextReader::SetTextStr(const QString &value)
{
    Clear();
    const qsizetype size = value.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= size; ++i) {
        const char16_t c = i < size ? value.at(i).unicode() : 0;
        const bool atBreak = i == size || c == 0 || c == u'\n' || c == 0x0B || c == 0x0C || c == u'\r' ||
                             c == 0x2028 || c == 0x2029;
        if (!atBreak)
            continue;
        if (i < size || i > start) {
            MyYieldProcess();
            Add(value.mid(start, i - start));
        }
        if (c == u'\r' && i + 1 < size && value.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
}

int TUserSuppliedTextReader::Add(const QString &line)
{
    MyYieldProcess();
    if (!LineWellFormed(line)) {
        logInstructionLine(line + QStringLiteral("-- not formatted right"));
        return -1;
    }
    std::unique_ptr<TUserSuppliedItem> item = MakeItem(line);
    if (!item)
        return -1;
    fItems.push_back(std::move(item));
    return Count() - 1;
}

// ---------------------------------------------------------------------------
// TTextConvertHolder

namespace {

// The texts of a record, in the order a holder keeps them.
template <class Rec>
auto TextsOf(Rec &rec)
{
    return std::array{&rec.add_str,           &rec.original_string, &rec.convert_from_left,
                      &rec.convert_from_right, &rec.convert_from,    &rec.convert_to};
}

}  // namespace

TTextConvertHolder::TTextConvertHolder(const TConverterParametersRec &rec)
    : flags(rec.flags),
      params(rec.params),
      add_at_start(rec.add_at_start),
      number_pos(rec.number_pos),
      asterisk_search(rec.asterisk_search),
      post_params(rec.post_params)
{
    const auto parts = TextsOf(rec);
    static_assert(std::tuple_size_v<decltype(parts)> == kTextCount);
    qsizetype total = 0;
    for (const QString *part : parts)
        total += part->size();
    // A line comes from a file of at most MaxUserTextFileSize bytes, so its
    // texts together stay far below 2^31 characters.
    texts.reserve(total);
    for (size_t i = 0; i < kTextCount; ++i) {
        texts += *parts[i];
        if (i < ends.size())
            ends[i] = int32_t(texts.size());
    }
}

TConverterParametersRec TTextConvertHolder::data() const
{
    TConverterParametersRec rec;
    rec.flags = flags;
    rec.params = params;
    rec.add_at_start = add_at_start;
    rec.number_pos = number_pos;
    rec.asterisk_search = asterisk_search;
    rec.post_params = post_params;
    const auto parts = TextsOf(rec);
    int32_t start = 0;
    for (size_t i = 0; i < kTextCount; ++i) {
        const int32_t end = i < ends.size() ? ends[i] : int32_t(texts.size());
        if (end > start)
            *parts[i] = texts.mid(start, end - start);
        start = end;
    }
    return rec;
}

// ---------------------------------------------------------------------------
// TFormatmillTranslationList

void TFormatmillTranslationList::SetTextStr(const QString &value)
{
    fcut_all_tags = false;
    fcut_double_crlf = false;
    U_Specified = false;
    Cut_Spaces = false;
    TUserSuppliedTextReader::SetTextStr(value);
}

bool TFormatmillTranslationList::LineWellFormed(const QString &line)
{
    return !line.isEmpty() && (line.at(0) == u'/' || line.at(0) == u'"');
}

std::unique_ptr<TUserSuppliedItem> TFormatmillTranslationList::MakeItem(const QString &line)
{
    logInstructionLine(QStringLiteral("looking at ") + line);
    const QString trimmedLine = TrimControlAndBlanks(line);
    if (trimmedLine.isEmpty())
        return nullptr;

    TConverterParametersRec rec;
    rec.original_string = line;
    rec.asterisk_search = 1000;

    const QString rest = ReadOptions(trimmedLine, rec);
    if (rest == QStringLiteral("\"<*>\" -> \"\"")) {
        rec.params = CONV_REMOVE_ALL_TAGS;
        rec.convert_from = QStringLiteral(" ");
        fcut_all_tags = true;
        return std::make_unique<TTextConvertHolder>(rec);
    }
    if (rec.params & CONV_ADD)
        ReadAddition(rest, rec);
    QString search;
    QString replacement;
    ReadSearchAndReplacement(rest, rec, search, replacement);
    StoreWorkForms(search, replacement, rec);
    // "<Tab>" between two words, or ", " after one, has no word end to meet.
    rec.flags = AnchorsTheTextCanMeet(rec.flags, rec.convert_from);
    if (rec.params != CONV_REMOVE_ALL_TAGS && rec.convert_from.isEmpty())
        return nullptr;
    return std::make_unique<TTextConvertHolder>(rec);
}

QString TFormatmillTranslationList::ReadOptions(const QString &trimmedLine, TConverterParametersRec &rec)
{
    U_Specified = false;
    Cut_Spaces = false;
    const bool oneChange = mode == TC_one_change;
    // The window's one line says "case sensitive" by leaving I out, so its
    // case flag is on unless I says otherwise, letters or not.
    if (oneChange)
        rec.flags |= CONV_MATCH_CASE;
    QString rest = trimmedLine;
    if (trimmedLine.startsWith(u'/')) {
        rec.flags |= CONV_MATCH_CASE;
        const qsizetype blank = trimmedLine.indexOf(u' ');
        const qsizetype optionsEnd = blank < 0 ? trimmedLine.size() : blank;
        for (qsizetype i = 0; i < optionsEnd; ++i) {
            switch (trimmedLine.at(i).unicode()) {
            case u'A': rec.params |= CONV_ADD; break;
            case u'C': rec.flags |= CONV_CONFIRM; break;
            case u'I': rec.flags &= uint8_t(~CONV_MATCH_CASE); break;
            case u'S': Cut_Spaces = true; break;
            case u'L': rec.params |= CONV_LITERAL; break;
            case u'E': fcut_double_crlf = true; break;
            case u'U': U_Specified = true; break;
            case u'W':
                if (oneChange)
                    rec.flags |= CONV_WORD_START | CONV_WORD_END;
                break;
            default: break;
            }
        }
        if (blank >= 0)
            rest = TrimControlAndBlanks(QStringView(trimmedLine).mid(blank + 1));
    }
    return rest;
}

void TFormatmillTranslationList::ReadSearchAndReplacement(const QString &rest, TConverterParametersRec &rec,
                                                          QString &search, QString &replacement)
{
    const qsizetype separator = rest.indexOf(ConversionSeparator);
    if (separator < 0) {
        logInstructionLine(QStringLiteral("** no \" -> \" found in ") + rest);
    } else {
        search = unquoted(TrimControlAndBlanks(QStringView(rest).left(separator + 1)));
        logInstructionLine(QStringLiteral("convert from =") + search);
        if (mode == TC_multiple_changes) {
            if (U_Specified) {
                if (!search.startsWith(u'*'))
                    search.prepend(u'*');
                if (!search.endsWith(u'*'))
                    search.append(u'*');
            }
            rec.flags = ParseSearchWordEnds(search);
        }
        replacement =
            unquoted(TrimControlAndBlanks(QStringView(rest).mid(separator + ConversionSeparator.size() - 1)));
        logInstructionLine(QStringLiteral("convert to =") + replacement);
    }
}

// ---------------------------------------------------------------------------
// TTextConvertSWItems

TTextConvertSWItems::TTextConvertSWItems(uint32_t anLCID, bool aSplit_SWs_at_slashes)
    : TSearchWordItems(ignore_tag_type{}, anLCID, aSplit_SWs_at_slashes)
{
}

bool TTextConvertSWItems::AddASearchWord(const TConverterParametersRec &tr)
{
    SetFormatPreChecked(true);
    const QString text = (tr.params & CONV_ADD) ? tr.add_str : tr.convert_from;
    const int before = Count();
    TSearchWordItems::AddASearchWord(text);
    if (Count() != before + 1)
        return false;
    // The instruction's text is searched for exactly as parsed: the pre-checked
    // parse would strip "*" and "==" from a literal text a second time.
    new_search_word_format_rec *item = SearchWordRecPtr(before);
    item->search_text = text;
    item->flags = tr.flags;
    item->spaces_in_sw = int32_t(text.count(u' '));
    FillSearchWordCopies(*item);
    arr.resize(size_t(Count()));
    arr.back() = tr;
    return true;
}

void TTextConvertSWItems::ClearAll()
{
    Clear();
    arr.clear();
}
