/*
 * Formats numbers and Julian day numbers as text, title-cases strings, and converts lists of
 * integers to and from a compact range notation. The functions share nothing but a few constants,
 * helpers and two compiled patterns, so they can be called in any order. Input that cannot be
 * shown or read gives an empty string or an empty list, so a caller cannot tell a blank typed list
 * from a refused one. A time-line period becomes a Julian day first and then passes through the
 * same range check and unit choice as a plain Julian date.
 */
#include "outside/mingenok.h"

#include "outside/date_utils.h"
#include "outside/my_string_functions.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr double JulianConst = 2415018.5;
constexpr int MaxListNumbers = 10000;

bool wordCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('\'') || c.category() == QChar::Mark_NonSpacing; }

// Reads through 64 bits so that 3000000000 fails the range check instead of wrapping; value is
// written only on success.
bool parseWhole(const QString &text, int32_t &value)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

}  // namespace

QString FormattedWithDecimals(double Value, int DecimalPlaces, bool thousands, bool percentage,
                              const TLocaleFormatSettings &Settings)
{
    if (!std::isfinite(Value))
        return {};
    const int places = std::clamp(DecimalPlaces, 0, MaxShownDecimalPlaces);
    // With thousands and two places the format becomes "#,##0.00".
    QString format = thousands ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (places > 0)
        format += QLatin1Char('.') + QString(places, QLatin1Char('0'));
    QString text = FormatFloat(format, Value, Settings);
    if (percentage)
        text += QLatin1Char('%');
    return text;
}

QString TitleCasedString(const QString &text, uint32_t LCID)
{
    // Lower-casing first leaves only the word starts to change. An apostrophe counts as a word
    // character, so "DON'T" becomes "Don't", but "'tis" keeps its small t because the apostrophe
    // uses up the word start.
    QString result = WinLowerCased(text, LCID);
    bool atWordStart = true;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (!wordCharacter(c)) {
            atWordStart = true;
            continue;
        }
        if (atWordStart && !c.isSurrogate()) {
            const QString upper = WinUpperCased(QStringView(result).mid(i, 1), LCID);
            if (upper.size() == 1)
                result[i] = upper.at(0);
        }
        atWordStart = false;
    }
    return result;
}

QString JulianToStringRemovingConst(double julian, uint8_t TimelineBase)
{
    if (!std::isfinite(julian))
        return {};
    // Julian 2455624.5 gives 40606 days from 1899-12-30, which is 2011-03-04.
    const double days = julian - JulianConst;
    if (days < -693593.0 || days > 2958465.0)  // outside 0001-01-01 .. 9999-12-31
        return {};
    const QDate date = DateTimeToQDate(days);
    if (!date.isValid())
        return {};
    switch (TimelineBase) {
    case 2: return date.toString(QStringLiteral("yyyy"));
    case 1: return date.toString(QStringLiteral("yyyy-MM"));
    default: return date.toString(Qt::ISODate);
    }
}

QString JulianDateStrFromTimelineData(const TTimeLineDataRec &data, int u)
{
    const int n = data.period_count;
    if (n < 1 || u < 1 || u > n)
        return {};
    const double first = data.period_range[0];
    const double last = data.period_range[1];
    // With four periods over 100 to 140, periods 1 to 4 start at 100, 110, 120 and 130; the end of
    // the range itself is not reached.
    const double julian = first + (last - first) * double(u - 1) / double(n);
    return JulianToStringRemovingConst(julian, data.plot_base);
}

QList<int32_t> HumanAbbreviatedNumberListStringAsIntegers(const QString &text, int32_t increment)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    static const QRegularExpression range(QStringLiteral("^(-?\\d+)-(-?\\d+)$"));
    const int64_t step = std::max<int32_t>(increment, 1);
    QList<int32_t> result;
    const QStringList items = text.split(separators, Qt::SkipEmptyParts);
    for (const QString &item : items) {
        int32_t value = 0;
        if (parseWhole(item, value)) {
            // A list over the limit is refused whole, not cut short.
            if (result.size() >= MaxListNumbers)
                return {};
            result.append(value);
            continue;
        }
        const QRegularExpressionMatch m = range.match(item);
        int32_t from = 0, to = 0;
        if (!m.hasMatch() || !parseWhole(m.captured(1), from) || !parseWhole(m.captured(2), to) || from > to)
            return {};
        // The 64-bit counter lets a range end at INT32_MAX without overflow. "1-6" with step 2
        // gives 1, 3, 5.
        for (int64_t v = from; v <= to; v += step) {
            if (result.size() >= MaxListNumbers)
                return {};
            result.append(int32_t(v));
        }
    }
    return result;
}

QString HumanAbbreviatedNumberListString(const QList<int32_t> &numbers, int32_t increment)
{
    const int64_t step = std::max<int32_t>(increment, 1);
    QStringList items;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype last = i;
        // A repeated number ends a run: {2, 2, 3} with step 1 gives "2,2-3".
        while (last + 1 < numbers.size() && int64_t(numbers[last + 1]) == int64_t(numbers[last]) + step)
            ++last;
        items << (last == i ? QString::number(numbers[i])
                            : QString::number(numbers[i]) + QLatin1Char('-') + QString::number(numbers[last]));
        i = last + 1;
    }
    return items.join(QLatin1Char(','));
}
