/*
 * Formats numbers and dates by format strings, converts numbers to text and text to integers, and
 * keeps the settings record that callers share. FormatFloat picks a section of its format by the
 * sign of the value, parses it into pieces, rounds the decimal digits and lays them into the
 * placeholders; values it cannot show that way go to FloatToStr. FormatDateTime splits the day
 * number into calendar and clock parts, then a writer walks the format and calls itself for the
 * date and time formats held in the settings. Settings can also be built from a Qt locale, whose
 * format letters are translated first.
 */
#include "outside/rtl_formatting.h"

#include "outside/decimal_rounding.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An integer part this long leaves fixed notation for FloatToStr.
constexpr int kLargestFixedWholeDigits = 18;
constexpr int kMaxFormatDigits = 100;
// Specifiers that stand for a whole format from the settings expand at levels 0 and 1 and write
// nothing deeper, so a ShortDateFormat that itself holds "ddddd" cannot recurse without end.
constexpr int kMaxNestedFormats = 2;

// The range may begin before 0 or end past the stored digits: 0.05 with two decimals asks for -1
// to 1. Callers count on at() to give a zero there.
QString digitsText(const TDecimalDigits &d, int from, int to)
{
    QString s;
    for (int k = from; k < to; ++k)
        s += QLatin1Char(d.at(k));
    return s;
}

// ---------------------------------------------------------------------------
// FormatFloat

// The sections of a format, split at ";" outside quoted text.
QStringList splitSections(const QString &format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last section is added even when empty, so the list has at least one entry and
    // FormatFloat can read sections[0]. Quote marks stay in the text because parseSection needs
    // them.
    sections << current;
    return sections;
}

// One element of a parsed section.
struct Piece {
    enum Kind { Literal, Digit, Point, Exponent };
    Kind kind = Literal;
    QString text;           // Literal: the text; Exponent: "E" or "e"
    bool zero = false;      // Digit: "0" rather than "#"
    bool inFraction = false;  // Digit: after the decimal point
    bool plus = false;      // Exponent: sign always shown
    int expDigits = 0;      // Exponent: least exponent digits

    static Piece make(Kind kind, const QString &text = QString())
    {
        Piece p;
        p.kind = kind;
        p.text = text;
        return p;
    }
};

// A parsed section: its pieces in order and the counts that decide padding and trimming. The two
// zero indexes are -1 when there is no "0" on that side. "#,##0.0#" gives wholePlaceholders 4,
// firstWholeZero 3, fractionPlaceholders 2 and lastFractionZero 0.
struct Section {
    QList<Piece> pieces;
    int wholePlaceholders = 0;
    int firstWholeZero = -1;   // index among the whole placeholders
    int fractionPlaceholders = 0;
    int lastFractionZero = -1; // index among the fraction placeholders
    bool thousands = false;
    bool scientific = false;
    bool hasPoint = false;
};

Section parseSection(const QString &text)
{
    Section s;
    bool afterPoint = false;
    // Neighbouring literal characters are merged into one piece.
    auto literal = [&s](const QString &t) {
        if (!s.pieces.isEmpty() && s.pieces.last().kind == Piece::Literal)
            s.pieces.last().text += t;
        else
            s.pieces.append(Piece::make(Piece::Literal, t));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype close = text.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the section. Setting i to the closing mark lets
            // the loop's own step move past it.
            const qsizetype end = close < 0 ? text.size() : close;
            literal(text.mid(i + 1, end - i - 1));
            i = end;
        } else if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && !s.scientific) {
            Piece p = Piece::make(Piece::Digit);
            p.zero = c == QLatin1Char('0');
            p.inFraction = afterPoint;
            if (afterPoint) {
                if (p.zero)
                    s.lastFractionZero = s.fractionPlaceholders;
                ++s.fractionPlaceholders;
            } else {
                if (p.zero && s.firstWholeZero < 0)
                    s.firstWholeZero = s.wholePlaceholders;
                ++s.wholePlaceholders;
            }
            s.pieces.append(p);
        } else if (c == QLatin1Char('.') && !afterPoint && !s.scientific) {
            // A second point, like a placeholder after the exponent, fails its test here and ends
            // up as literal text.
            afterPoint = true;
            s.hasPoint = true;
            s.pieces.append(Piece::make(Piece::Point));
        } else if (c == QLatin1Char(',')) {
            // A comma anywhere in the section turns grouping on and leaves no piece behind, so its
            // position does not matter.
            s.thousands = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && !s.scientific && i + 1 < text.size()
                   && (text[i + 1] == QLatin1Char('+') || text[i + 1] == QLatin1Char('-'))) {
            Piece p = Piece::make(Piece::Exponent, QString(c));
            p.plus = text[i + 1] == QLatin1Char('+');
            // Skips the letter and its sign, then counts the zeros; the step back afterwards makes
            // up for the loop's increment. The count is capped, so "E+000000" pads the exponent to
            // four digits.
            i += 2;
            while (i < text.size() && text[i] == QLatin1Char('0')) {
                ++p.expDigits;
                ++i;
            }
            --i;
            p.expDigits = std::min(p.expDigits, 4);
            s.scientific = true;
            s.pieces.append(p);
        } else {
            literal(QString(c));
        }
    }
    return s;
}

// Lays the whole digits and the fraction digits into the placeholders. Digits
// beyond the whole placeholders all go to the first one; with no whole
// placeholders the whole digits stand where the decimal point is.
QString layOut(const Section &s, const QString &whole, const QString &fraction, const QString &exponent,
               const TLocaleFormatSettings &settings)
{
    QString out;
    // Positive when there are more digits than placeholders: 1234 in "0" gives 3, so the first
    // placeholder writes 1, 2 and 3 before its own 4. Negative when there are fewer: 5 in "###"
    // gives -2, and the first two placeholders write nothing.
    const int excess = int(whole.size()) - s.wholePlaceholders;
    int wholeIndex = 0;
    int fractionIndex = 0;
    auto emitWholeDigit = [&](int j) {
        out += whole[j];
        // Groups are counted from the right by the digits still to come: in 1234567 a separator
        // follows the 1 (six left) and the 4 (three left).
        const int remaining = int(whole.size()) - j - 1;
        if (s.thousands && !s.scientific && remaining > 0 && remaining % 3 == 0)
            out += settings.ThousandSeparator;
    };
    for (const Piece &p : s.pieces) {
        switch (p.kind) {
        case Piece::Literal:
            out += p.text;
            break;
        case Piece::Digit:
            if (p.inFraction) {
                if (fractionIndex < fraction.size())
                    out += fraction[fractionIndex];
                ++fractionIndex;
            } else {
                if (wholeIndex == 0) {
                    for (int j = 0; j < excess; ++j)
                        emitWholeDigit(j);
                }
                const int j = wholeIndex + excess;
                if (j >= 0)
                    emitWholeDigit(j);
                ++wholeIndex;
            }
            break;
        case Piece::Point:
            // With the format ".00" this is the place where the 12 of 12.5 is written, giving
            // "12.50".
            if (s.wholePlaceholders == 0) {
                for (int j = 0; j < whole.size(); ++j)
                    emitWholeDigit(j);
            }
            // The separator depends on the digits left after trimming, so 5 in "0.##" shows as "5"
            // without a trailing point.
            if (!fraction.isEmpty())
                out += settings.DecimalSeparator;
            break;
        case Piece::Exponent:
            out += exponent;
            break;
        }
    }
    return out;
}

QString formatSection(const Section &s, const TDecimalDigits &value, const TLocaleFormatSettings &settings)
{
    // From the first "0" on, each whole placeholder must show a digit, even if it is a "#": "#0##"
    // demands three, so 5 becomes "005". In the fraction the same holds for all placeholders up to
    // the last "0".
    const int mandatoryWhole = s.firstWholeZero < 0 ? 0 : s.wholePlaceholders - s.firstWholeZero;
    const int mandatoryFraction = s.lastFractionZero + 1;
    QString whole;
    QString fraction;
    QString exponentText;
    if (s.scientific) {
        const int shownWhole = s.wholePlaceholders;
        TDecimalDigits d = value;
        // The whole and fraction placeholders together set how many digits are kept, and the
        // exponent is taken from the shortened copy. 1234 in "0.00E+00" keeps 123 with point 4, so
        // the exponent is 4 - 1 = 3 and the text "1.23E+03".
        KeepSignificantDigits(d, shownWhole + s.fractionPlaceholders);
        const int exponent = d.isZero() ? 0 : d.point - shownWhole;
        whole = digitsText(d, 0, s.wholePlaceholders);
        fraction = digitsText(d, shownWhole, shownWhole + s.fractionPlaceholders);
        // parseSection sets scientific just where it appends an Exponent piece, so the search
        // finds one and e is not null below.
        const Piece *e = nullptr;
        for (const Piece &p : s.pieces) {
            if (p.kind == Piece::Exponent)
                e = &p;
        }
        exponentText = e->text;
        if (exponent < 0)
            exponentText += QLatin1Char('-');
        else if (e->plus)
            exponentText += QLatin1Char('+');
        QString digits = QString::number(std::abs(exponent));
        while (digits.size() < e->expDigits)
            digits.prepend(QLatin1Char('0'));
        exponentText += digits;
    } else {
        // A value below 1 has no whole digits here. The padding below then decides between "0.5"
        // for the format "0.0" and ".5" for "#.0".
        whole = value.point > 0 ? digitsText(value, 0, value.point) : QString();
        fraction = digitsText(value, value.point, value.point + s.fractionPlaceholders);
    }
    if (!s.scientific) {
        while (whole.size() < mandatoryWhole)
            whole.prepend(QLatin1Char('0'));
    }
    // Drops trailing zeros that fall on "#" placeholders: 1.5 in "0.0##" has the fraction "500",
    // which is cut to "5" because one digit is mandatory.
    while (fraction.size() > mandatoryFraction && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return layOut(s, whole, fraction, exponentText, settings);
}

// ---------------------------------------------------------------------------
// FormatDateTime

QString padded(int value, int width)
{
    // The width is a minimum: 5 at width 2 becomes "05", while 123 is not cut.
    QString s = QString::number(value);
    while (s.size() < width)
        s.prepend(QLatin1Char('0'));
    return s;
}

QString nameAt(const QStringList &names, int index)
{
    // An index outside the list gives an empty name, so a settings record with too few names does
    // not stop the formatting.
    return index >= 0 && index < names.size() ? names[index] : QString();
}

bool startsWithNoCase(const QString &text, qsizetype at, const char *word)
{
    const QString w = QString::fromLatin1(word);
    return text.mid(at, w.size()).compare(w, Qt::CaseInsensitive) == 0;
}

// Whether an am/pm specifier follows, outside quoted text.
bool twelveHourAhead(const QString &format, qsizetype from)
{
    // The scan runs from just after an hour specifier to the end of the format. In "h:nn am/pm"
    // the hour is on the 12-hour clock, but in "am/pm h" it stays on the 24-hour clock.
    QChar quote;
    for (qsizetype i = from; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (startsWithNoCase(format, i, "am/pm") || startsWithNoCase(format, i, "a/p")
                   || startsWithNoCase(format, i, "ampm")) {
            return true;
        }
    }
    return false;
}

// Writes one date and time by a format, gathering the text in out_. Nested formats go through
// append again with a higher level and add to the same text. The parts and settings are held by
// reference and must outlive the writer.
class DateTimeWriter {
public:
    DateTimeWriter(const TDateTimeParts &parts, bool hasTime, const TLocaleFormatSettings &settings)
        : parts_(parts), hasTime_(hasTime), settings_(settings)
    {
    }

    void append(const QString &format, int level)
    {
        // Each nested call has its own lastToken. After "t" the outer one is "T", so a following
        // "m" is the month even though the time format contained an hour.
        QChar lastToken;
        for (qsizetype i = 0; i < format.size();) {
            const QChar c = format[i];
            const QChar upper = c.toUpper();
            const qsizetype count = runLength(format, i);
            switch (upper.unicode()) {
            case 'C':
                // Takes one letter whatever the run length, so "cc" writes the date twice.
                i += 1;
                appendDateAndTime(level);
                break;
            case 'Y':
                i += count;
                // For 2024, "y" and "yy" give "24" and longer runs give "2024".
                out_ += count <= 2 ? padded(parts_.Year % 100, 2) : padded(parts_.Year, 4);
                break;
            case 'E':
                i += count;
                out_ += QString::number(parts_.Year);
                break;
            case 'M':
                i += count;
                appendMonthOrMinute(count, lastToken == QLatin1Char('H'));
                break;
            case 'D':
                i += count;
                appendDay(count, level);
                break;
            case 'H':
                i += count;
                // i already stands after the hour letters, so the search for am/pm covers just the
                // rest of this format, not an enclosing one.
                appendHour(count, twelveHourAhead(format, i));
                break;
            case 'N':
                i += count;
                out_ += padded(parts_.Minute, count >= 2 ? 2 : 1);
                break;
            case 'S':
                i += count;
                out_ += padded(parts_.Second, count >= 2 ? 2 : 1);
                break;
            case 'Z':
                i += count;
                // Seven milliseconds show as "7" for "z" or "zz" and as "007" for longer runs.
                out_ += padded(parts_.MilliSecond, count <= 2 ? 1 : 3);
                break;
            case 'T':
                // At most two letters are taken: "ttt" is the long time followed by the short
                // time. At the nesting limit the letters are still consumed, which keeps the loop
                // moving.
                i += count >= 2 ? 2 : 1;
                if (level < kMaxNestedFormats)
                    append(count >= 2 ? settings_.LongTimeFormat : settings_.ShortTimeFormat, level + 1);
                break;
            case 'A':
                // "A" is not in the list of specifiers below the switch, so an am/pm mark between
                // an hour and "mm" does not turn the minute into a month.
                i += appendAmPm(format, i);
                break;
            case '/':
                ++i;
                out_ += settings_.DateSeparator;
                break;
            case ':':
                ++i;
                out_ += settings_.TimeSeparator;
                break;
            case '"':
            case '\'':
                // appendQuoted returns a position in the format, whereas appendAmPm returns a
                // length to add.
                i = appendQuoted(format, i);
                break;
            default:
                ++i;
                out_ += c;
                break;
            }
            // Literal characters leave the last specifier as it was, so the
            // "mm" of "h:mm" still follows an hour.
            if (QStringLiteral("CYEMDHNSZT").contains(upper))
                lastToken = upper;
        }
    }

    const QString &text() const { return out_; }

private:
    static qsizetype runLength(const QString &format, qsizetype at)
    {
        const QChar c = format[at].toUpper();
        qsizetype n = 1;
        while (at + n < format.size() && format[at + n].toUpper() == c)
            ++n;
        return n;
    }

    // "c": the short date, then the long time when there is a time.
    void appendDateAndTime(int level)
    {
        if (level >= kMaxNestedFormats)
            return;
        append(settings_.ShortDateFormat, level + 1);
        if (hasTime_) {
            out_ += QLatin1Char(' ');
            append(settings_.LongTimeFormat, level + 1);
        }
    }

    // "m" to "mmmm": the month as a number or a name; "m" or "mm" just after
    // an hour is the minute.
    void appendMonthOrMinute(qsizetype count, bool afterHour)
    {
        if (afterHour && count <= 2)
            out_ += padded(parts_.Minute, int(count));
        else if (count <= 2)
            out_ += padded(parts_.Month, int(count));
        else if (count == 3)
            out_ += nameAt(settings_.ShortMonthNames, parts_.Month - 1);
        else
            out_ += nameAt(settings_.LongMonthNames, parts_.Month - 1);
    }

    // "d" to "dddd": the day as a number or a name; "ddddd" and "dddddd" the
    // short and the long date.
    void appendDay(qsizetype count, int level)
    {
        if (count <= 2)
            out_ += padded(parts_.Day, int(count));
        else if (count == 3)
            out_ += nameAt(settings_.ShortDayNames, parts_.DayOfWeek);
        else if (count == 4)
            out_ += nameAt(settings_.LongDayNames, parts_.DayOfWeek);
        else if (level < kMaxNestedFormats)
            append(count == 5 ? settings_.ShortDateFormat : settings_.LongDateFormat, level + 1);
    }

    // "h" or "hh", on the 12-hour clock when an am/pm specifier follows.
    void appendHour(qsizetype count, bool twelveHour)
    {
        int hour = parts_.Hour;
        if (twelveHour) {
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            hour %= 12;
            if (hour == 0)
                hour = 12;
        }
        out_ += padded(hour, count >= 2 ? 2 : 1);
    }

    // Text quoted from `at` to the matching quote (or the end), written as
    // it stands; returns where the format goes on.
    qsizetype appendQuoted(const QString &format, qsizetype at)
    {
        const qsizetype close = format.indexOf(format[at], at + 1);
        const qsizetype end = close < 0 ? format.size() : close;
        out_ += format.mid(at + 1, end - at - 1);
        // For an unclosed quote this is one past the end of the format, which ends the loop in
        // append.
        return end + 1;
    }

    // Writes an am/pm specifier at `at` and returns its length; a lone "a"
    // is a literal.
    qsizetype appendAmPm(const QString &format, qsizetype at)
    {
        const bool pm = parts_.Hour >= 12;
        if (startsWithNoCase(format, at, "am/pm")) {
            // The letters are copied from the format, so their case is kept: at 15:00 "AM/PM"
            // gives "PM" and "am/pm" gives "pm". "ampm" takes its text from the settings instead.
            const QString word = format.mid(at + (pm ? 3 : 0), 2);
            out_ += word;
            return 5;
        }
        if (startsWithNoCase(format, at, "a/p")) {
            out_ += format[at + (pm ? 2 : 0)];
            return 3;
        }
        if (startsWithNoCase(format, at, "ampm")) {
            out_ += pm ? settings_.TimePMString : settings_.TimeAMString;
            return 4;
        }
        out_ += format[at];
        return 1;
    }

    const TDateTimeParts &parts_;
    bool hasTime_;
    const TLocaleFormatSettings &settings_;
    QString out_;
};

TLocaleFormatSettings &globalSettings()
{
    // Built on first use with the constructor's English names.
    static TLocaleFormatSettings settings;
    return settings;
}

// A Qt date or time format in the run-time library's letters.
QString qtToRtlDateFormat(const QString &qt)
{
    // Qt tells month from minute by case, but DateTimeWriter ignores case, so "M" becomes "m" and
    // "m" becomes "n": "H:mm" turns into "H:nn". Both hour letters pass through, since the writer
    // picks the clock by the AMPM mark.
    QString out;
    for (qsizetype i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        if (c == QLatin1Char('\'')) {
            const qsizetype close = qt.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? qt.size() : close;
            out += QLatin1Char('"') + qt.mid(i + 1, end - i - 1) + QLatin1Char('"');
            i = end;
        } else if (c == QLatin1Char('m')) {
            out += QLatin1Char('n');
        } else if (c == QLatin1Char('M')) {
            out += QLatin1Char('m');
        } else if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
            out += QStringLiteral("AMPM");
            if (i + 1 < qt.size() && (qt[i + 1] == QLatin1Char('P') || qt[i + 1] == QLatin1Char('p')))
                ++i;
        } else if (c == QLatin1Char('t')) {
            // time zone: not shown
        } else {
            out += c;
        }
    }
    // Trimming removes the blank that a dropped time zone leaves, as in "HH:mm:ss t".
    return out.trimmed();
}

}  // namespace

TLocaleFormatSettings::TLocaleFormatSettings()
{
    const char *shortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char *longMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
    const char *shortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char *longDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // The order matters: months are looked up by month number less one, and days by a weekday
    // number in which Sunday is 0.
    for (const char *s : shortMonths)
        ShortMonthNames << QString::fromLatin1(s);
    for (const char *s : longMonths)
        LongMonthNames << QString::fromLatin1(s);
    for (const char *s : shortDays)
        ShortDayNames << QString::fromLatin1(s);
    for (const char *s : longDays)
        LongDayNames << QString::fromLatin1(s);
}

TLocaleFormatSettings EnUsFormatSettings() { return TLocaleFormatSettings(); }

TLocaleFormatSettings FormatSettingsFromLocale(const QLocale &locale)
{
    TLocaleFormatSettings s;
    s.CurrencyString = locale.currencySymbol(QLocale::CurrencySymbol);
    // Where the symbol stands, and whether a blank parts it from the number.
    const QString positive = locale.toCurrencyString(1.0, s.CurrencyString, 0);
    const bool symbolFirst = positive.startsWith(s.CurrencyString);
    const bool spaced = positive.contains(QChar(' ')) || positive.contains(QChar(0xA0));
    // The codes are 0 for the symbol in front, 1 for behind, and 2 more when a blank or no-break
    // space parts them, so "1 €" gives 3.
    s.CurrencyFormat = uint8_t((symbolFirst ? 0 : 1) + (spaced ? 2 : 0));
    const QString negative = locale.toCurrencyString(-1.0, s.CurrencyString, 0);
    // The pattern is read off the formatted sample: "($1)" gives 0, "-$1" gives 1, "$-1" gives 2,
    // "-1€" gives 5 and "-1 €" gives 8.
    if (negative.startsWith(QLatin1Char('(')))
        s.NegCurrFormat = symbolFirst ? (spaced ? 14 : 0) : (spaced ? 15 : 4);
    else if (symbolFirst)
        s.NegCurrFormat = negative.startsWith(QLatin1Char('-')) ? (spaced ? 9 : 1) : (spaced ? 12 : 2);
    else
        s.NegCurrFormat = spaced ? 8 : 5;
    s.CurrencyDecimals = 2;
    s.DecimalSeparator = locale.decimalPoint().isEmpty() ? QChar('.') : locale.decimalPoint().at(0);
    s.ThousandSeparator = locale.groupSeparator().isEmpty() ? QChar(',') : locale.groupSeparator().at(0);
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    // The first character that is neither a letter nor a quote mark is taken as the separator: "/"
    // from "M/d/yy", "." from "dd.MM.yy". If there is none, the default stays.
    for (QChar c : shortDate) {
        if (!c.isLetter() && c != QLatin1Char('\'')) {
            s.DateSeparator = c;
            break;
        }
    }
    s.ShortDateFormat = qtToRtlDateFormat(shortDate);
    s.LongDateFormat = qtToRtlDateFormat(locale.dateFormat(QLocale::LongFormat));
    s.ShortTimeFormat = qtToRtlDateFormat(locale.timeFormat(QLocale::ShortFormat));
    s.LongTimeFormat = qtToRtlDateFormat(locale.timeFormat(QLocale::LongFormat));
    s.TimeAMString = locale.amText();
    s.TimePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        // Assigning by index relies on the constructor having filled the lists with twelve months
        // and seven days.
        s.ShortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat);
        s.LongMonthNames[m - 1] = locale.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        // Qt numbers the days from Monday as 1 to Sunday as 7, while these lists begin with
        // Sunday.
        const int qtDay = d == 0 ? 7 : d;
        s.ShortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat);
        s.LongDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    // Keeps the list separator distinct from a decimal comma.
    s.ListSeparator = s.DecimalSeparator == QLatin1Char(',') ? QChar(';') : QChar(',');
    return s;
}

const TLocaleFormatSettings &FormatSettings() { return globalSettings(); }

// Overwrites the shared record in place, so a reference obtained earlier from FormatSettings()
// shows the new values.
void SetFormatSettings(const TLocaleFormatSettings &settings) { globalSettings() = settings; }

QString FormatFloat(const QString &Format, double Value, const TLocaleFormatSettings &Settings)
{
    if (!std::isfinite(Value))
        return FloatToStr(Value, Settings);
    const QStringList sections = splitSections(Format);
    auto sectionOr0 = [&sections](int k) {
        // A missing or empty section falls back to the first: with "0.0;;zero" the value -1 uses
        // section 0 and gets its minus sign at the end.
        return k < sections.size() && !sections[k].isEmpty() ? k : 0;
    };
    int chosen = Value > 0 ? 0 : (Value < 0 ? sectionOr0(1) : sectionOr0(2));
    if (sections[0].isEmpty() && chosen == 0)
        return FloatToStr(Value, Settings);

    Section section = parseSection(sections[chosen]);
    // The digits are taken without the sign. A section of its own for negatives supplies its own
    // marking, so -5 in "0;(0)" gives "(5)".
    TDecimalDigits value = DecimalDigitsOf(std::fabs(Value));
    if (!section.scientific) {
        // Tested before rounding: 1e17 already has 18 whole digits and leaves the format.
        if (value.point >= kLargestFixedWholeDigits)
            return FloatToStr(Value, Settings);
        RoundToDecimals(value, std::min(section.fractionPlaceholders, kMaxFormatDigits));
        // A value that rounds to zero shows as zero, in the zero section.
        if (value.isZero() && Value != 0 && sectionOr0(2) != chosen && sections.size() > 2) {
            chosen = sectionOr0(2);
            section = parseSection(sections[chosen]);
        }
    }
    QString text = formatSection(section, value, Settings);
    // A minus is added just when a negative value uses the first section and has not rounded to
    // zero: -0.04 in "0.0" gives "0.0", not "-0.0".
    if (Value < 0 && chosen == 0 && !value.isZero())
        text.prepend(QLatin1Char('-'));
    return text;
}

QString FloatToStr(double Value, const TLocaleFormatSettings &Settings)
{
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    if (std::isinf(Value))
        return Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const TDecimalDigits d = DecimalDigitsOf(std::fabs(Value));
    // Returns before the sign is added, so negative zero also gives "0".
    if (d.isZero())
        return QStringLiteral("0");
    QString text = Value < 0 ? QStringLiteral("-") : QString();
    const int exponent = d.point - 1;
    // Small values stay in fixed notation down to exponent -5: 0.00001 has point -4 and gets four
    // zeros after the separator, while 0.000001 becomes "1E-6".
    if (d.point <= kShownSignificantDigits && exponent >= -5) {
        if (d.point <= 0) {
            text += QLatin1Char('0') + QString(Settings.DecimalSeparator) + QString(-d.point, QLatin1Char('0'))
                + QString::fromLatin1(d.digits);
        } else {
            text += digitsText(d, 0, d.point);
            if (d.digits.size() > d.point)
                text += Settings.DecimalSeparator + digitsText(d, d.point, int(d.digits.size()));
        }
        return text;
    }
    text += QLatin1Char(d.digits[0]);
    if (d.digits.size() > 1)
        text += Settings.DecimalSeparator + QString::fromLatin1(d.digits.mid(1));
    text += QLatin1Char('E') + (exponent < 0 ? QStringLiteral("-") : QString()) + QString::number(std::abs(exponent));
    return text;
}

int32_t StrToInt(const QString &S)
{
    qsizetype i = 0;
    while (i < S.size() && S[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == QLatin1Char('-') || S[i] == QLatin1Char('+'))) {
        negative = S[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < S.size() && S[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < S.size() && S[i] == QLatin1Char('0') && (S[i + 1] == QLatin1Char('x') || S[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Catches an empty text and a sign or hexadecimal prefix with nothing after it.
    if (i >= S.size())
        throw EConvertError::InvalidInteger(S);
    int64_t value = 0;
    for (; i < S.size(); ++i) {
        // isDigit() also accepts digits of other scripts, hence the ASCII test. Any other
        // character gives -1 and is refused, including a trailing blank.
        const int digit = S[i].isDigit() && S[i].unicode() < 128 ? S[i].unicode() - '0'
                          : (base == 16 && S[i].toLower() >= QLatin1Char('a') && S[i].toLower() <= QLatin1Char('f'))
                              ? S[i].toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0 || digit >= base)
            throw EConvertError::InvalidInteger(S);
        value = value * base + digit;
        // Checking after each digit keeps the value within 32 bits before the next multiplication,
        // so the 64-bit arithmetic cannot overflow however long the text is.
        if (value > int64_t(std::numeric_limits<uint32_t>::max()))
            throw EConvertError::InvalidInteger(S);
    }
    // Unsigned hexadecimal is taken as a bit pattern: "$FFFFFFFF" gives -1, while decimal
    // "4294967295" fails the range test below.
    if (base == 16 && !negative)
        return int32_t(uint32_t(value));
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw EConvertError::InvalidInteger(S);
    return int32_t(value);
}

TDateTimeParts DecodeDateTime(double DateTime)
{
    TDateTimeParts parts;
    // This test must precede the conversion to int64_t, which is undefined for NaN, infinity and
    // values too large. Such input returns the parts as constructed.
    if (!std::isfinite(DateTime) || std::fabs(DateTime) > 2958466.0)
        return parts;
    const double whole = std::trunc(DateTime);
    // The time is the size of the fraction, whatever the sign of the day: -1.25 is day -1 at
    // 06:00, not 18:00 of the day before.
    int64_t millis = std::llround(std::fabs(DateTime - whole) * 86400000.0);
    int64_t days = int64_t(whole);
    // Rounding to milliseconds can reach a full day, as with 0.9999999999; the day then moves one
    // further from zero and the time becomes midnight.
    if (millis >= 86400000) {
        millis -= 86400000;
        days += DateTime < 0 ? -1 : 1;
    }
    parts.Days = days;
    const QDate date = QDate(1899, 12, 30).addDays(days);
    parts.Year = date.year();
    parts.Month = date.month();
    parts.Day = date.day();
    // Qt's Sunday is 7, which becomes 0 to match the name lists.
    parts.DayOfWeek = date.dayOfWeek() % 7;
    parts.Hour = int(millis / 3600000);
    parts.Minute = int(millis / 60000 % 60);
    parts.Second = int(millis / 1000 % 60);
    parts.MilliSecond = int(millis % 1000);
    return parts;
}

QString FormatDateTime(const QString &Format, double DateTime, const TLocaleFormatSettings &Settings)
{
    const TDateTimeParts parts = DecodeDateTime(DateTime);
    // Milliseconds are not counted, so with "c" a time under one second after midnight shows the
    // date alone.
    const bool hasTime = parts.Hour != 0 || parts.Minute != 0 || parts.Second != 0;
    DateTimeWriter writer(parts, hasTime, Settings);
    writer.append(Format.isEmpty() ? QStringLiteral("c") : Format, 0);
    return writer.text();
}
