/*
 * Expands a format text with percent specifiers into a finished text, taking the values from a
 * list of typed arguments. Format builds a TFormatter for one pass: run copies plain characters
 * and hands each percent sign to specifier, which reads index, width and precision, lets convert
 * make the text and then pads it. The number builders work on decimal digits and take their
 * separators from the settings. A specifier that cannot be carried out does not stop the pass: it
 * appears in brackets with its reason, and ok turns false.
 */
#include "outside/sysutils_format.h"

#include "outside/decimal_rounding.h"

#include <algorithm>
#include <cmath>

namespace {

// Widths and precisions above this are taken for a broken format rather
// than allowed to build a huge text.
constexpr int kMaxWidth = 100000;
// Digits asked for beyond this are cut back silently in convert, whereas a width or precision
// above kMaxWidth makes the whole specifier fail.
constexpr int kMaxFloatDigits = 18;

using TFormatSettings = TLocaleFormatSettings;

// A null character means no separator; it must not get into the text as a zero character.
QString separatorText(QChar c) { return c.isNull() ? QString() : QString(c); }

QString groupThousands(const QString &whole, const QString &separator)
{
    if (separator.isEmpty() || whole.size() <= 3)
        return whole;
    QString out;
    // The first group takes what is left over from threes: 1234567 has lead 1, so separators go in
    // before positions 1 and 4, giving 1,234,567 with a comma. With six digits lead is 0, and the
    // test i > 0 keeps a separator from the front.
    const qsizetype lead = whole.size() % 3;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0)
            out += separator;
        out += whole[i];
    }
    return out;
}

QString fixedText(double value, int decimals, bool thousands, const TFormatSettings &settings)
{
    TDecimalDigits d = DecimalDigitsOf(std::fabs(value));
    RoundToDecimals(d, decimals);
    QString whole;
    if (d.point <= 0)
        whole = QStringLiteral("0");
    else
        for (int k = 0; k < d.point; ++k)
            whole += QLatin1Char(d.at(k));
    if (thousands)
        whole = groupThousands(whole, separatorText(settings.ThousandSeparator));
    QString text = whole;
    if (decimals > 0) {
        text += separatorText(settings.DecimalSeparator);
        // Starts at d.point, which is negative for small values, so at() must give 0 for places
        // outside the digits. For 0.00123 the point is -2, and five decimals read places -2 to 2:
        // 0, 0, 1, 2, 3.
        for (int k = d.point; k < d.point + decimals; ++k)
            text += QLatin1Char(d.at(k));
    }
    // Tested after rounding, so -0.001 with two decimals gives 0.00 without a minus sign.
    if (value < 0 && !d.isZero())
        text.prepend(QLatin1Char('-'));
    return text;
}

QString exponentText(int exponent, int minDigits, bool plusSign)
{
    QString text = QString::number(std::abs(exponent)).rightJustified(minDigits, QLatin1Char('0'));
    if (exponent < 0)
        text.prepend(QLatin1Char('-'));
    else if (plusSign)
        text.prepend(QLatin1Char('+'));
    return QLatin1Char('E') + text;
}

QString scientificText(double value, int significant, const TFormatSettings &settings)
{
    TDecimalDigits d = DecimalDigitsOf(std::fabs(value));
    KeepSignificantDigits(d, significant);
    const bool zero = d.isZero();
    QString text(QLatin1Char(d.at(0)));
    if (significant > 1) {
        text += separatorText(settings.DecimalSeparator);
        for (int k = 1; k < significant; ++k)
            text += QLatin1Char(d.at(k));
    }
    // The point stands after the first digit here, hence one less than d.point: 1500 has point 4
    // and with three significant digits gives 1.50E+003. Zero has no leading digit to measure
    // from, so its exponent is set to 0.
    text += exponentText(zero ? 0 : d.point - 1, 3, true);
    if (value < 0 && !zero)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString generalText(double value, int significant, const TFormatSettings &settings)
{
    TDecimalDigits d = DecimalDigitsOf(std::fabs(value));
    KeepSignificantDigits(d, significant);
    if (d.isZero())
        return QStringLiteral("0");
    const int exponent = d.point - 1;
    QString text;
    // Fixed notation is kept while the whole part fits in the significant digits and the exponent
    // is at least -5. At 15 digits 0.00001 stays fixed, but 0.000001 becomes 1E-6 and 1 followed
    // by 15 zeros becomes 1E15.
    if (d.point <= significant && exponent >= -5) {
        QString whole, fraction;
        if (d.point <= 0) {
            whole = QStringLiteral("0");
            fraction = QString(-d.point, QLatin1Char('0')) + QString::fromLatin1(d.digits);
        } else {
            for (int k = 0; k < d.point; ++k)
                whole += QLatin1Char(d.at(k));
            if (d.digits.size() > d.point)
                fraction = QString::fromLatin1(d.digits.mid(d.point));
        }
        text = fraction.isEmpty() ? whole : whole + separatorText(settings.DecimalSeparator) + fraction;
    } else {
        text = QLatin1Char(d.at(0));
        if (d.digits.size() > 1)
            text += separatorText(settings.DecimalSeparator) + QString::fromLatin1(d.digits.mid(1));
        text += exponentText(exponent, 0, false);
    }
    if (value < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString specialFloat(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Zeros are put in before the sign, so the precision counts digits only: -5 with precision 3 gives
// -005.
QString digitsWithPrecision(QString digits, int precision, bool negative)
{
    if (precision > digits.size())
        digits = digits.rightJustified(precision, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + digits : digits;
}

// Holds references to the format, arguments and settings, so these must outlive it. One object
// serves one run, as pos_, next_ and out_ are not reset.
class TFormatter {
public:
    TFormatter(const QString &format, const QList<TFormatArg> &args, const TFormatSettings &settings)
        : fmt_(format), args_(args), settings_(settings)
    {
    }

    QString run()
    {
        out_.reserve(fmt_.size() + 16);
        while (pos_ < fmt_.size()) {
            const QChar c = fmt_[pos_];
            if (c != QLatin1Char('%')) {
                out_ += c;
                ++pos_;
                continue;
            }
            // Moves pos_ past the percent sign at least, so the loop comes to an end even on a
            // lone one.
            specifier();
        }
        return out_;
    }

    bool ok() const { return ok_; }

private:
    void mark(qsizetype start, const char *reason)
    {
        ok_ = false;
        // Quotes the specifier as far as pos_ has got, so pos_ must already be past its last
        // character. An unknown %q gives [%q: unknown type].
        out_ += QLatin1Char('[') + fmt_.mid(start, pos_ - start) + QStringLiteral(": ")
                + QLatin1String(reason) + QLatin1Char(']');
    }

    // Digits at pos_; -1 when there are none, -2 when the number is too big.
    int number()
    {
        int value = -1;
        while (pos_ < fmt_.size() && fmt_[pos_].isDigit() && fmt_[pos_].unicode() < 128) {
            const int digit = fmt_[pos_].unicode() - '0';
            value = (value < 0 ? 0 : value);
            // Stops growing once past the limit, which keeps value far from overflow, while pos_
            // still runs over the remaining digits.
            if (value <= kMaxWidth)
                value = value * 10 + digit;
            ++pos_;
        }
        return value > kMaxWidth ? -2 : value;
    }

    // A width or precision: digits, or "*" taking the next integer argument.
    // given is false when neither is there. Returns false (with the reason)
    // when it cannot be read.
    bool amount(int &value, bool &given, const char *&reason)
    {
        given = false;
        if (pos_ < fmt_.size() && fmt_[pos_] == QLatin1Char('*')) {
            ++pos_;
            if (next_ >= args_.size()) {
                reason = "no argument";
                return false;
            }
            // The star takes its argument before the value does: %*d with 5 and 42 pads 42 to five
            // places.
            const TFormatArg &arg = args_[next_++];
            if (!arg.isInteger()) {
                reason = "bad argument";
                return false;
            }
            const qint64 v = arg.toInt64();
            if (v > kMaxWidth || v < -kMaxWidth) {
                reason = "too wide";
                return false;
            }
            value = int(v);
            given = true;
            return true;
        }
        value = number();
        if (value == -2) {
            reason = "too wide";
            return false;
        }
        given = value >= 0;
        return true;
    }

    void specifier()
    {
        const qsizetype start = pos_;
        ++pos_;
        if (pos_ < fmt_.size() && fmt_[pos_] == QLatin1Char('%')) {
            out_ += QLatin1Char('%');
            ++pos_;
            return;
        }
        const char *reason = "incomplete";
        // [index ":"]
        const qsizetype afterPercent = pos_;
        const int maybeIndex = number();
        if (maybeIndex >= 0 && pos_ < fmt_.size() && fmt_[pos_] == QLatin1Char(':')) {
            ++pos_;
            // The index also moves the count for what follows: after %1:s a plain %s takes
            // argument 2.
            next_ = maybeIndex;
        } else if (maybeIndex == -2 && pos_ < fmt_.size() && fmt_[pos_] == QLatin1Char(':')) {
            ++pos_;
            return finishBad(start, "bad index");
        } else {
            // Digits without a colon were a width, as in %5d, so they are read again from the
            // start by amount.
            pos_ = afterPercent;
        }
        // ["-"]
        bool leftJustify = false;
        if (pos_ < fmt_.size() && fmt_[pos_] == QLatin1Char('-')) {
            leftJustify = true;
            ++pos_;
        }
        // [width]
        int width = 0;
        bool given = false;
        if (!amount(width, given, reason))
            return finishBad(start, reason);
        if (!given) {
            width = 0;
        } else if (width < 0) {  // a negative "*" width pads on the right
            leftJustify = true;
            width = -width;
        }
        // ["." prec]: a "." without digits is precision 0
        int precision = -1;
        // The default of -1 survives only when there is no point at all; convert then picks a
        // default of its own for the type.
        if (pos_ < fmt_.size() && fmt_[pos_] == QLatin1Char('.')) {
            ++pos_;
            if (!amount(precision, given, reason))
                return finishBad(start, reason);
            if (!given || precision < 0)
                precision = 0;
        }
        if (pos_ >= fmt_.size())
            return mark(start, "incomplete");
        // Lower-cased, so %D works as %d does.
        const QChar type = fmt_[pos_++].toLower();
        QString text;
        if (!convert(type.unicode(), precision, text, reason))
            return mark(start, reason);
        // Width only pads and does not shorten; a longer text goes out whole.
        if (width > 0 && text.size() < width)
            text = leftJustify ? text.leftJustified(width) : text.rightJustified(width);
        out_ += text;
    }

    // Marks a specifier whose type character is still ahead: skip to it.
    void finishBad(qsizetype start, const char *reason)
    {
        // Takes the rest of the specifier into the brackets, up to and including its type letter,
        // so that it is not copied as plain text. A percent sign ends the skip because it opens
        // the next specifier.
        while (pos_ < fmt_.size() && !fmt_[pos_].isLetter() && fmt_[pos_] != QLatin1Char('%'))
            ++pos_;
        if (pos_ < fmt_.size() && fmt_[pos_].isLetter())
            ++pos_;
        mark(start, reason);
    }

    bool convert(char16_t type, int precision, QString &text, const char *&reason)
    {
        // The type is checked before an argument is taken, so an unknown one leaves the next
        // argument for the specifier after it.
        switch (type) {
        case u'd': case u'u': case u'x': case u'e': case u'f': case u'g': case u'n': case u's':
            break;
        default:
            reason = "unknown type";
            return false;
        }
        if (next_ >= args_.size()) {
            reason = "no argument";
            return false;
        }
        const TFormatArg &arg = args_[next_++];
        // Set beforehand as the reason for the refusals of a wrong argument kind below.
        reason = "bad argument";
        switch (type) {
        case u'd': {
            if (!arg.isInteger())
                return false;
            if (arg.kind() == TFormatArg::Kind::Unsigned64) {
                text = digitsWithPrecision(QString::number(arg.toUInt64()), precision, false);
            } else {
                const qint64 v = arg.toInt64();
                // Negated as unsigned, because the lowest 64-bit integer has no positive
                // counterpart and negating it as signed would overflow.
                const quint64 magnitude = v < 0 ? quint64(0) - quint64(v) : quint64(v);
                text = digitsWithPrecision(QString::number(magnitude), precision, v < 0);
            }
            return true;
        }
        case u'u':
        case u'x': {
            if (!arg.isInteger())
                return false;
            quint64 v = arg.toUInt64();
            // A 32-bit argument keeps its own size: -1 gives FFFFFFFF with %x and 4294967295 with
            // %u.
            if (arg.kind() == TFormatArg::Kind::Signed32)
                v = quint64(uint32_t(int32_t(arg.toInt64())));
            text = digitsWithPrecision(QString::number(v, type == u'x' ? 16 : 10).toUpper(), precision, false);
            return true;
        }
        case u's':
            if (arg.kind() != TFormatArg::Kind::Text)
                return false;
            text = precision >= 0 ? arg.text().left(precision) : arg.text();
            return true;
        default:
            break;
        }
        if (arg.kind() == TFormatArg::Kind::Text)
            return false;
        const double v = arg.toDouble();
        // Infinities and NaN have no decimal digits, so they leave before the digit routines;
        // precision is ignored, but specifier still pads them.
        if (!std::isfinite(v)) {
            text = specialFloat(v);
            return true;
        }
        switch (type) {
        case u'e':
            text = scientificText(v, std::clamp(precision < 0 ? 15 : precision, 1, kMaxFloatDigits), settings_);
            break;
        case u'g':
            // Precision 0 means the default of 15 digits here, while for %e it is raised to 1 and
            // for %f it leaves out the decimals.
            text = generalText(v, std::clamp(precision <= 0 ? 15 : precision, 1, kMaxFloatDigits), settings_);
            break;
        case u'f':
            text = fixedText(v, std::min(precision < 0 ? 2 : precision, kMaxFloatDigits), false, settings_);
            break;
        default:  // 'n'
            text = fixedText(v, std::min(precision < 0 ? 2 : precision, kMaxFloatDigits), true, settings_);
            break;
        }
        return true;
    }

    const QString &fmt_;
    const QList<TFormatArg> &args_;
    const TFormatSettings &settings_;
    QString out_;
    qsizetype pos_ = 0;
    qsizetype next_ = 0;
    bool ok_ = true;
};

}  // namespace

double TFormatArg::toDouble() const
{
    switch (kind_) {
    case Kind::Float:
        return f_;
    case Kind::Unsigned64:
        // Kept apart from the signed kinds so that values above the signed 64-bit range stay
        // positive. Integers beyond 2 to the power 53 may lose their lowest digits as a double.
        return double(u_);
    case Kind::Signed32:
    case Kind::Signed64:
        return double(i_);
    case Kind::Text:
        break;
    }
    return 0;
}

QString Format(const QString &format, const QList<TFormatArg> &args)
{
    // Gives no success flag, so a failed specifier shows only as its bracketed mark in the text.
    return Format(format, args, FormatSettings());
}

QString Format(const QString &format, const QList<TFormatArg> &args, const TLocaleFormatSettings &settings,
               bool *ok)
{
    TFormatter formatter(format, args, settings);
    QString result = formatter.run();
    // The result is returned whether or not a specifier failed; a caller that must tell the two
    // apart passes ok.
    if (ok)
        *ok = formatter.ok();
    return result;
}
