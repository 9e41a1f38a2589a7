/*
 * Keeps a workbook's list of number formats and turns cell values into text under such a format.
 * FormatCellValueAsText picks the format text, either the cell's own or the built-in one adapted
 * to the locale, classifies it with FormatStringKind, and passes the number on to the number or
 * the date formatter. Both formatters rewrite the spreadsheet's notation step by step into the
 * run-time library's, which does the final formatting. The locale's currency and date settings are
 * read from FormatSettings at the time of the call. In the list, a format's position and its ifmt
 * are separate numbers, and IndexByIfmt leads from the second to the first.
 */
#include "spreadsheet/XLSFormatStr.h"
#include "spreadsheet/Streams.h"
#include "spreadsheet/XLSText.h"
#include "outside/rtl_exceptions.h"
#include "outside/rtl_formatting.h"

#include <QDateTime>

#include <cmath>

namespace {

struct BuiltIn {
    uint16_t ifmt;
    const char *text;
};

// The constructor copies this table in order, so the order decides list positions. They differ
// from the format indexes: position 4 holds index 5, while index 4 sits at position 26.
const BuiltIn kBuiltIns[kBuiltInFormatCount] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {5, "($#,##0_);($#,##0)"},
    {6, "($#,##0_);[Red]($#,##0)"},
    {7, "($#,##0.00_);($#,##0.00)"},
    {8, "($#,##0.00_);[Red]($#,##0.00)"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?" "?/??"},  // split so that no trigraph forms
    {14, "mm/dd/yy"},
    {15, "dd-mmm-yy"},
    {16, "dd-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "mm/dd/yy h:mm"},
    {42, "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
    {41, "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
    {44, "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"},
    {43, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
    {4, "#,##0.00"},
    {37, "(#,##0_);(#,##0)"},
    {38, "(#,##0_);[Red](#,##0)"},
    {39, "(#,##0.00_);(#,##0.00)"},
    {40, "(#,##0.00_);[Red](#,##0.00)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mm:ss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
};

constexpr uint16_t kFirstUserIndex = 164;

// An index that is not in the table gives a null string.
QString builtInText(uint16_t ifmt)
{
    for (const BuiltIn &b : kBuiltIns) {
        if (b.ifmt == ifmt)
            return QString::fromLatin1(b.text);
    }
    return QString();
}

// Marks text as a literal for the run-time formatter, so that letters or digits in it are not
// taken for specifiers.
QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// A leading "[$...]" (currency or locale part) cut off through its "]".
QString withoutLocalePrefix(const QString &F)
{
    if (!F.startsWith(QLatin1String("[$")))
        return F;
    // "[$-409]d-mmm" becomes "d-mmm"; without a closing bracket the format is returned whole.
    const qsizetype close = F.indexOf(QLatin1Char(']'));
    return close < 0 ? F : F.mid(close + 1);
}

// These are the four codes for which BuildCurrencyFormatString puts the negative amount in
// parentheses; the two lists must stay in step.
bool parenthesisFlag() { return QList<int>{0, 4, 14, 15}.contains(FormatSettings().NegCurrFormat); }

QString currencyNumberPart(bool withDecimals)
{
    QString n = QStringLiteral("#,##0");
    const int decimals = FormatSettings().CurrencyDecimals;
    // Two currency decimals give "#,##0.00"; with zero decimals the point is left out as well.
    if (withDecimals && decimals != 0)
        n += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return n;
}

// Rounds half to even, as the run-time library's Round does.
double roundHalfEven(double v) { return std::nearbyint(v); }

// TDateTime of a date or time variant.
bool variantDateTime(const QVariant &value, double &days)
{
    // Day 0 of a TDateTime is 30 December 1899, and the time of day is the fraction: noon on 1
    // January 1900 is 2.5. A bare time gives a fraction below 1.
    static const QDate epoch(1899, 12, 30);
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        days = double(epoch.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
        return true;
    }
    case QMetaType::QDate:
        days = double(epoch.daysTo(value.toDate()));
        return true;
    case QMetaType::QTime:
        days = value.toTime().msecsSinceStartOfDay() / 86400000.0;
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Date formats: the spreadsheet's letters in the run-time library's letters.

enum class DateTokenKind { Literal, Hour, Month, Second, Other };

// One piece of a date format. Kind drives the choice between months and minutes: neighbour skips
// Literal pieces, while Other marks a specifier that is neither an hour, a plain run of "m" nor a
// second.
struct DateToken {
    DateTokenKind kind = DateTokenKind::Literal;
    QString text;
    int subSecondDigits = 0;  // Second: digits of ".0", ".00" or ".000" after it
};

// Length of the run of one letter from position at, ignoring case, so "Mmm" counts as 3. The
// position must lie inside the string.
qsizetype runOf(const QString &f, qsizetype at)
{
    const QChar c = f[at].toLower();
    qsizetype n = 1;
    while (at + n < f.size() && f[at + n].toLower() == c)
        ++n;
    return n;
}

// Splits a date format into specifier runs and literal text. Bracketed
// elapsed-time parts stay whole ("[h]"); other bracketed parts (colours,
// conditions) are dropped.
QList<DateToken> tokenizeDate(const QString &f)
{
    QList<DateToken> tokens;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        const QChar lower = c.toLower();
        DateToken t;
        // Quoted text stays one literal with its quotes, so letters inside it are not split into
        // specifiers. An unclosed quote runs to the end of the format.
        if (c == QLatin1Char('"')) {
            const qsizetype close = f.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? f.size() : close + 1;
            t.text = f.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = f.indexOf(QLatin1Char(']'), i);
            const qsizetype end = close < 0 ? f.size() : close + 1;
            const QString inner = f.mid(i + 1, end - i - 2).toLower();
            i = end;
            // Elapsed hours and seconds keep the Hour and Second kinds, so that in "[h]:mm:ss" the
            // "mm" beside them is still recognised as minutes.
            if (inner == QLatin1String("h") || inner == QLatin1String("hh"))
                t.kind = DateTokenKind::Hour;
            else if (inner == QLatin1String("m") || inner == QLatin1String("mm"))
                t.kind = DateTokenKind::Other;
            else if (inner == QLatin1String("s") || inner == QLatin1String("ss"))
                t.kind = DateTokenKind::Second;
            else
                continue;
            t.text = QLatin1Char('[') + inner + QLatin1Char(']');
        } else if (lower == QLatin1Char('h') || lower == QLatin1Char('m') || lower == QLatin1Char('s')) {
            const qsizetype n = runOf(f, i);
            // A run of "m" is marked Month for the time being; FormatDateWithExcelFormat decides
            // from its neighbours whether it means minutes.
            t.kind = lower == QLatin1Char('h')   ? DateTokenKind::Hour
                     : lower == QLatin1Char('m') ? DateTokenKind::Month
                                                 : DateTokenKind::Second;
            t.text = f.mid(i, n);
            i += n;
        } else if (lower == QLatin1Char('d') || lower == QLatin1Char('y')) {
            const qsizetype n = runOf(f, i);
            t.kind = DateTokenKind::Other;
            t.text = f.mid(i, n);
            i += n;
        } else if (c == QLatin1Char('.') && !tokens.isEmpty() && tokens.last().kind == DateTokenKind::Second
                   && i + 1 < f.size() && f[i + 1] == QLatin1Char('0')) {
            qsizetype n = 0;
            while (i + 1 + n < f.size() && f[i + 1 + n] == QLatin1Char('0'))
                ++n;
            // The whole run of zeros is consumed, but at most 3 digits count, because the decoded
            // time goes no finer than milliseconds. The digits belong to the seconds token, so a
            // point elsewhere stays a literal.
            tokens.last().subSecondDigits = int(std::min<qsizetype>(n, 3));
            i += 1 + n;
            continue;
        } else {
            t.text = QString(c);
            ++i;
        }
        tokens.append(t);
    }
    return tokens;
}

// The nearest specifier before or after position k, skipping literals.
DateTokenKind neighbour(const QList<DateToken> &tokens, qsizetype k, int step)
{
    // Literal doubles as the answer when no specifier is left in that direction.
    for (qsizetype j = k + step; j >= 0 && j < tokens.size(); j += step) {
        if (tokens[j].kind != DateTokenKind::Literal)
            return tokens[j].kind;
    }
    return DateTokenKind::Literal;
}

}  // namespace

TFormatStrings::TFormatStrings()
{
    for (const BuiltIn &b : kBuiltIns) {
        FFormats.append(TNumberFormat{b.ifmt, QString::fromLatin1(b.text)});
        // The running maximum is where AddFormat continues numbering.
        FMaxIfmt = std::max(FMaxIfmt, b.ifmt);
    }
}

TNumberFormat TFormatStrings::Formats(int32_t Position) const
{
    if (Position < 0 || Position >= FFormats.size())
        throw EListError(Position);
    return FFormats[Position];
}

int32_t TFormatStrings::AddFormat(const QString &AFmt)
{
    // Computed as int so that 65535 + 1 does not wrap to 0. A highest index of 49 gives 164, and
    // one of 200 gives 201.
    int next = std::max<int>(FMaxIfmt + 1, kFirstUserIndex);
    if (next > 0xFFFF) {
        // Every index up to 65535 is named: take the lowest one still free.
        next = kFirstUserIndex;
        while (next <= 0xFFFF && IndexByIfmt(uint16_t(next)) >= 0)
            ++next;
        if (next > 0xFFFF)
            throw Exception(QStringLiteral("No free number-format index is left."));
    } else {
        // The search for a gap leaves the maximum as it is, so once 65535 is in use each further
        // call searches again from 164.
        FMaxIfmt = uint16_t(next);
    }
    FFormats.append(TNumberFormat{uint16_t(next), AFmt});
    // The result is the position in the list, not the new ifmt.
    return FormatsCount() - 1;
}

int32_t TFormatStrings::AddOrFindFormat(const QString &AFmt)
{
    // The comparison is exact, case included, and covers the built-in formats: "0.00" finds
    // position 2 in a fresh list. The first of several equal texts wins.
    for (qsizetype i = 0; i < FFormats.size(); ++i) {
        if (FFormats[i].FormatString == AFmt)
            return int32_t(i);
    }
    return AddFormat(AFmt);
}

int32_t TFormatStrings::AddFormatAndIfmt(const QString &AFmt, uint16_t AIfmt)
{
    const int32_t at = IndexByIfmt(AIfmt);
    // An index already listed has its text replaced in place, so positions handed out earlier stay
    // valid and an ifmt is not entered twice. This also lets a file redefine a built-in format.
    if (at >= 0) {
        FFormats[at].FormatString = AFmt;
        return at;
    }
    FFormats.append(TNumberFormat{AIfmt, AFmt});
    FMaxIfmt = std::max(FMaxIfmt, AIfmt);
    return FormatsCount() - 1;
}

int32_t TFormatStrings::IndexByIfmt(uint16_t AIfmt) const
{
    // The list is not sorted by index, hence the linear search.
    for (qsizetype i = 0; i < FFormats.size(); ++i) {
        if (FFormats[i].ifmt == AIfmt)
            return int32_t(i);
    }
    return -1;
}

bool IsUserFormatIndex(uint16_t ifmt) { return ifmt >= kFirstUserIndex; }

// Indexes without a built-in text, such as 23 to 36 or 50 and above, give an empty kind.
QString BuiltInFormatKind(uint16_t ifmt)
{
    if (ifmt == 0)
        return QStringLiteral("general");
    if ((ifmt >= 1 && ifmt <= 13) || (ifmt >= 37 && ifmt <= 44) || ifmt == 48)
        return QStringLiteral("double");
    if ((ifmt >= 14 && ifmt <= 22) || (ifmt >= 45 && ifmt <= 47))
        return QStringLiteral("date");
    if (ifmt == 49)
        return QStringLiteral("text");
    return QString();
}

QString FormatStringKind(const QString &Fmt)
{
    const QString f = withoutLocalePrefix(Fmt);
    if (f.isEmpty())
        return QStringLiteral("general");
    const QString lower = WideLowerCase(f);
    // General and "@" must be tested before the date rule: they contain neither "#" nor "0" and
    // would otherwise count as dates.
    if (lower == QLatin1String("general"))
        return QStringLiteral("general");
    if (f == QLatin1String("@"))
        return QStringLiteral("text");
    // A format without a digit placeholder is taken as a date. "mm:ss.0" has a "0" for its tenths
    // and so needs naming. Of the rest, "#,##0" is double because of its comma, while "0" and "0%"
    // are integer.
    if (lower == QLatin1String("mm:ss.0") || (!f.contains(QLatin1Char('#')) && !f.contains(QLatin1Char('0'))))
        return QStringLiteral("date");
    if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('.')))
        return QStringLiteral("double");
    return QStringLiteral("integer");
}

QString LocalBuiltInFormatText(uint16_t ifmt)
{
    const TLocaleFormatSettings &settings = FormatSettings();
    // These texts come from the fixed table; the ranges below are built from the locale. An index
    // in neither group gives a null string.
    if (ifmt <= 4 || (ifmt >= 9 && ifmt <= 13) || (ifmt >= 15 && ifmt <= 21) || (ifmt >= 45 && ifmt <= 49)) {
        QString text = builtInText(ifmt);
        // Indexes 15 to 17 are the dashed dates: with "/" as the separator, "dd-mmm-yy" becomes
        // "dd/mmm/yy".
        if (ifmt >= 15 && ifmt <= 17)
            text.replace(QLatin1Char('-'), settings.DateSeparator);
        return text;
    }
    if ((ifmt >= 5 && ifmt <= 8) || (ifmt >= 41 && ifmt <= 44))
        return BuildCurrencyFormatString(ifmt);
    if (ifmt == 14)
        return settings.ShortDateFormat;
    if (ifmt == 22)
        return settings.ShortDateFormat + QLatin1Char(' ') + settings.ShortTimeFormat;
    if (ifmt >= 37 && ifmt <= 40)
        return BuildNumberFormatString(ifmt);
    return QString();
}

// Joins a positive section P and a negative section M. With "$", two decimals and both layout
// codes 0, index 7 gives P as "$"#,##0.00_ and M as ("$"#,##0.00), where the symbol keeps its
// quotes. A layout code outside the listed cases leaves its section empty.
QString BuildCurrencyFormatString(uint16_t ifmt)
{
    const TLocaleFormatSettings &settings = FormatSettings();
    const QString S = quoted(settings.CurrencyString);
    const QString N = currencyNumberPart(ifmt == 7 || ifmt == 8 || ifmt == 43 || ifmt == 44);
    const bool parenthesis = parenthesisFlag();
    QString P;
    switch (settings.CurrencyFormat) {
    case 0: P = S + N + QLatin1Char('_'); break;
    case 1: P = N + S + QLatin1Char('_'); break;
    case 2: P = S + QLatin1Char(' ') + N + QLatin1Char('_'); break;
    case 3: P = N + QLatin1Char(' ') + S + QLatin1Char('_'); break;
    default: break;
    }
    // The added bracket joins the "_" that already ends P and forms "_)", a pad which
    // FormatNumberWithExcelFormat removes together with "_(".
    if (parenthesis && ifmt >= 41 && ifmt <= 44)
        P = QStringLiteral("_(") + P + QLatin1Char(')');
    QString M;
    const QString open = QStringLiteral("("), close = QStringLiteral(")"), minus = QStringLiteral("-"),
                  blank = QStringLiteral(" ");
    switch (settings.NegCurrFormat) {
    case 0: M = open + S + N + close; break;
    case 1: M = minus + S + N; break;
    case 2: M = S + minus + N; break;
    case 3: M = S + N + minus; break;
    case 4: M = open + N + S + close; break;
    case 5: M = minus + N + S; break;
    case 6: M = N + minus + S; break;
    case 7: M = N + S + minus; break;
    case 8: M = minus + N + blank + S; break;
    case 9: M = minus + S + blank + N; break;
    case 10: M = N + blank + S + minus; break;
    case 11: M = S + blank + N + minus; break;
    case 12: M = S + QStringLiteral(" -") + N; break;
    case 13: M = N + QStringLiteral("- ") + S; break;
    case 14: M = open + S + blank + N + close; break;
    case 15: M = open + N + blank + S + close; break;
    default: break;
    }
    return P + QLatin1Char(';') + M;
}

QString BuildNumberFormatString(uint16_t ifmt)
{
    const QString N = currencyNumberPart(ifmt == 39 || ifmt == 40);
    // The positive section has an open bracket closed just by the pad "_)". Once
    // FormatNumberWithExcelFormat has removed the pad, it drops the lone bracket too, so 1234
    // appears without parentheses.
    if (parenthesisFlag())
        return QLatin1Char('(') + N + QStringLiteral("_);(") + N + QLatin1Char(')');
    return N + QStringLiteral("_;") + N;
}

// Gives numerator and denominator of the fractional part, without the whole part or sign. Spec is
// the text after "?/": question marks ask for the best denominator, a number fixes it. The result
// is empty when there is nothing to show, which includes a fraction that rounds to zero.
QString FormatFraction(const QString &Spec, double value)
{
    // The search runs on the magnitude; the caller shows the sign.
    const double f = std::fabs(value - std::trunc(value));
    // An infinite value makes the difference NaN, which ends here as well.
    if (f == 0 || !std::isfinite(f))
        return QString();
    int64_t denominator = 0;
    if (Spec.contains(QLatin1Char('?'))) {
        const int largest = Spec == QLatin1String("??") ? 99 : Spec == QLatin1String("???") ? 999 : 9;
        int64_t best = 2;
        double bestError = 2 * f;
        for (int d = largest; d >= 1; --d) {
            const double n = roundHalfEven(d * f);
            const double e = std::fabs(f - n / d);
            // Counting down and accepting equal errors leaves the smallest denominator: for 0.5
            // the search meets 4/8, 3/6 and 2/4 before it settles on 1/2.
            if (e <= bestError) {
                best = d;
                bestError = e;
            }
        }
        denominator = best;
    } else {
        // A fixed denominator is not reduced: 0.5 with "8" gives 4/8.
        denominator = StrToInt(Spec);
    }
    if (denominator <= 0)
        return QString();
    const double n = roundHalfEven(double(denominator) * f);
    if (n == 0)
        return QString();
    return QString::number(int64_t(n)) + QLatin1Char('/') + QString::number(denominator);
}

QString FormatNumberWithExcelFormat(const QString &Format, double value)
{
    QString F = Format;
    if (F.isEmpty())
        return FloatToStr(value);
    // The sign is quoted so that the formatter copies it as it is, and the scaling is done here:
    // 0.25 with "0%" becomes 25 with 0"%".
    if (F.endsWith(QLatin1Char('%'))) {
        F.replace(QLatin1Char('%'), QStringLiteral("\"%\""));
        value *= 100;
    }
    const qsizetype semicolon = F.indexOf(QLatin1Char(';'));
    // Zero uses the first section, like a positive value. For -5, "0;(0)" leaves "(0)" and the
    // magnitude 5; with a single section the value stays negative.
    if (value >= 0) {
        if (semicolon >= 0)
            F.truncate(semicolon);
    } else if (semicolon >= 0) {
        F = F.mid(semicolon + 1);
        const qsizetype next = F.indexOf(QLatin1Char(';'));
        if (next >= 0)
            F.truncate(next);
        // The negative section carries its own sign (a minus or the
        // parentheses), so it shows the magnitude.
        if (!F.isEmpty())
            value = -value;
    }

    QString spacer;
    // A pad as wide as the currency symbol has one "_" per character: "kr" is looked for as
    // "_k_r". This must come before the steps below, which would break it up.
    for (QChar c : FormatSettings().CurrencyString)
        spacer += QLatin1Char('_') + QString(c);
    if (!spacer.isEmpty())
        F.replace(spacer, QStringLiteral(" "));
    // The two-character pads go first, because the last "_" step turns what is left into three
    // blanks and would strand their second characters.
    F.remove(QStringLiteral("_-"));
    F.remove(QStringLiteral("_("));
    F.remove(QStringLiteral("_)"));
    F.replace(QLatin1Char('_'), QStringLiteral("   "));
    F.remove(QLatin1Char('\\'));
    F.remove(QStringLiteral("-*"));
    F.remove(QLatin1Char('*'));
    F.replace(QStringLiteral("( ("), QStringLiteral("("));

    const bool opens = F.contains(QLatin1Char('('));
    const bool closes = F.contains(QLatin1Char(')'));
    // A bracket left alone by the removal of "_)" or "_(" is dropped: "(#,##0_)" has become
    // "(#,##0" and ends as "#,##0". A matching pair, as in a negative section, stays.
    if (opens && !closes)
        F.remove(QLatin1Char('('));
    if (closes && !opens)
        F.remove(QLatin1Char(')'));

    // Colour and condition parts; a "[" without "]" ends the removal.
    while (F.startsWith(QLatin1Char('['))) {
        const qsizetype close = F.indexOf(QLatin1Char(']'));
        if (close < 0)
            break;
        F.remove(0, close + 1);
    }

    const qsizetype fractionAt = F.indexOf(QLatin1String("?/"));
    if (fractionAt < 0)
        return FormatFloat(F, value);

    // A fraction: the whole part is written truncated, never rounded up by
    // the fraction it stands beside, and the sign stands in front of all.
    const qsizetype specStart = fractionAt + 2;
    qsizetype specEnd = F.indexOf(QLatin1Char(' '), specStart);
    if (specEnd < 0)
        specEnd = F.size();
    const QString fractionFormat = F.mid(specStart, specEnd - specStart);
    const QString fraction = FormatFraction(fractionFormat, value);
    // Traced for -2.5 with "# ?/?": the fraction is 1/2, the format becomes # "1/2", the truncated
    // magnitude 2 gives "2 1/2", and the sign makes it "-2 1/2". Quoting keeps the fraction's
    // digits out of the number format.
    F.replace(fractionAt, specEnd - fractionAt, quoted(fraction));
    F.remove(QLatin1Char('?'));
    const double magnitude = std::fabs(value);
    // Trimming removes the blanks left beside an empty whole part or an empty fraction.
    QString text = FormatFloat(F, std::trunc(magnitude)).trimmed();
    if (value < 0 && !text.isEmpty())
        text.prepend(QLatin1Char('-'));
    return text;
}

QString FormatDateWithExcelFormat(const QString &Format, double value)
{
    QString F = Format;
    const qsizetype semicolon = F.indexOf(QLatin1Char(';'));
    // Dates are shown by the first section, whatever the value's sign.
    if (semicolon >= 0)
        F.truncate(semicolon);
    F.replace(QStringLiteral("_-"), QStringLiteral(" "));
    F.replace(QLatin1Char('_'), QStringLiteral(" "));
    F.remove(QLatin1Char('\\'));
    F.remove(QStringLiteral("-*"));
    F.remove(QLatin1Char('*'));

    QList<DateToken> tokens = tokenizeDate(F);
    int subSecondDigits = 0;
    for (const DateToken &t : tokens)
        subSecondDigits = std::max(subSecondDigits, t.subSecondDigits);
    // Shown tenths or hundredths are rounded, carrying into the seconds.
    if (subSecondDigits > 0 && std::isfinite(value)) {
        // With one digit, 59.96 seconds are 599.6 tenths, rounded to 600, so "mm:ss.0" shows
        // 01:00.0. The value must be rounded before decoding, so that the minutes, the seconds and
        // the digits come from the same number.
        const double units = 86400.0 * std::pow(10.0, subSecondDigits);
        value = std::round(value * units) / units;
    }
    const TDateTimeParts parts = DecodeDateTime(value);
    // Running totals for the bracketed parts: 1.5 days are 36 hours, 2160 minutes or 129600
    // seconds.
    const int64_t totalHours = parts.Days * 24 + parts.Hour;
    const int64_t totalMinutes = totalHours * 60 + parts.Minute;
    const int64_t totalSeconds = totalMinutes * 60 + parts.Second;

    QString rtl;
    // Rebuilds the format in the run-time library's letters, putting computed values in as quoted
    // text. In "mm/dd/yy h:mm" the first "mm" has a day after it and stays the month, while the
    // last follows an hour and becomes "nn".
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const DateToken &t = tokens[k];
        const QString lower = t.text.toLower();
        if (lower == QLatin1String("[h]") || lower == QLatin1String("[hh]")) {
            rtl += quoted(QString::number(totalHours));
        } else if (lower == QLatin1String("[m]") || lower == QLatin1String("[mm]")) {
            rtl += quoted(QString::number(totalMinutes));
        } else if (lower == QLatin1String("[s]") || lower == QLatin1String("[ss]")) {
            rtl += quoted(QString::number(totalSeconds));
        } else if (t.kind == DateTokenKind::Month && t.text.size() == 5) {
            // Five letters stand for the month's initial. Months count from 1 and the list of
            // names from 0.
            rtl += quoted(FormatSettings().LongMonthNames.value(parts.Month - 1).left(1));
        } else if (t.kind == DateTokenKind::Month && t.text.size() <= 2
                   && (neighbour(tokens, k, -1) == DateTokenKind::Hour
                       || neighbour(tokens, k, +1) == DateTokenKind::Second)) {
            // Right after an hour or right before seconds, "m" is minutes.
            rtl += QString(t.text.size(), QLatin1Char('n'));
        } else {
            rtl += t.text;
        }
        if (t.subSecondDigits > 0) {
            // Cuts the milliseconds to the digits asked for: 250 with two digits gives 25. Leading
            // zeros are then restored, as 50 gives 5 and has to read "05".
            const int shown = parts.MilliSecond / int(std::pow(10.0, 3 - t.subSecondDigits));
            QString digits = QString::number(shown);
            while (digits.size() < t.subSecondDigits)
                digits.prepend(QLatin1Char('0'));
            rtl += QLatin1Char('.') + quoted(digits);
        }
    }
    return FormatDateTime(rtl, value);
}

QString FormatCellValueAsText(const QVariant &Value, uint16_t ifmt, const QString &Fmt)
{
    if (!Value.isValid() || Value.isNull())
        return QString();
    // Text and truth values are shown as they are, without regard to the format.
    switch (Value.typeId()) {
    case QMetaType::QString:
        return Value.toString();
    case QMetaType::QByteArray:
        return AnsiToWide(Value.toByteArray());
    case QMetaType::Bool:
        return Value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        break;
    }
    double number = 0;
    const bool isDate = variantDateTime(Value, number);
    if (!isDate) {
        bool ok = false;
        number = Value.toDouble(&ok);
        // A value with no numeric form falls back to its plain string.
        if (!ok)
            return Value.toString();
    }
    QString F = Fmt.isEmpty() ? LocalBuiltInFormatText(ifmt) : Fmt;
    F = withoutLocalePrefix(F);
    QString kind = FormatStringKind(F);
    // The empty format makes FormatNumberWithExcelFormat write the number in its plain form
    // through FloatToStr.
    if (kind == QLatin1String("general") || kind == QLatin1String("text"))
        F.clear();
    // A date value under a number format is shown as a short date rather than as its day count.
    // The reverse needs no step here: the number 1.5 with "[h]:mm" is of kind date and gives
    // 36:00.
    if (isDate && kind != QLatin1String("date")) {
        F = FormatSettings().ShortDateFormat;
        kind = QStringLiteral("date");
    }
    if (kind == QLatin1String("date"))
        return FormatDateWithExcelFormat(F, number);
    return FormatNumberWithExcelFormat(F, number);
}

TFormatRecord NumberFormatToFormatRecord(const TNumberFormat &Format)
{
    // The length field has 16 bits, so a longer text is cut to keep the count equal to the units
    // written.
    const QString text = Format.FormatString.left(0xFFFF);
    TEasyStream body;
    body.WriteWord(Format.ifmt);
    body.WriteWord(uint16_t(text.size()));
    // Flag bit 0 says that two-byte characters follow; FormatRecordToNumberFormat tests the same
    // bit.
    body.WriteByte(1);
    body.WriteBytes(WideToRawBytes(text));
    return {body.Bytes()};
}

TNumberFormat FormatRecordToNumberFormat(TEasyStream &Body)
{
    TNumberFormat format;
    uint16_t count = 0;
    uint8_t flags = 0;
    Body.ReadWord(format.ifmt);
    Body.ReadWord(count);
    Body.ReadByte(flags);
    QByteArray bytes;
    // The count is in characters, so two-byte text takes twice as many bytes; otherwise each byte
    // is one Latin-1 character. If the read fails, the text stays empty and the index is still
    // returned.
    if (flags & 1) {
        if (Body.ReadString(bytes, qint64(count) * 2))
            format.FormatString = RawBytesToWide(bytes);
    } else if (Body.ReadString(bytes, count)) {
        format.FormatString = QString::fromLatin1(bytes);
    }
    return format;
}
