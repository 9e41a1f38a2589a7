#pragma once
// The run-time library's Format: a format text with specifiers
//     % [index ":"] ["-"] [width] ["." prec] type
// filled from a list of arguments, for example
//     Format(QStringLiteral("%s has %.0n words"), {name, 1234.0}).
//
// Types (upper or lower case):
//   d  decimal integer; prec = at least that many digits, zero-padded
//   u  the same, unsigned: a negative 32-bit argument counts as 2^32 + value
//   x  hexadecimal, upper-case digits; prec as for d
//   e  scientific "-d.ddd...E+ddd"; prec = significant digits (default 15)
//   f  fixed "-ddd.ddd"; prec = decimals (default 2)
//   g  the shorter of fixed and scientific; prec = significant digits
//      (default 15), trailing zeros dropped
//   n  as f, with the thousands separator in the whole part
//   s  a text or a character; prec = at most that many characters
//   %% a percent sign
// index ("%1:s") picks the argument and moves the next one after it; "*" in
// place of width or prec takes them from the next (integer) argument; "-"
// pads on the right instead of the left. Floating-point conversions accept
// integer arguments too; integer conversions take no floating-point ones.
// Arguments beyond the last one used are ignored.
//
// Floating-point values are rounded as FormatFloat rounds them: the value is
// taken to 15 significant digits, which are then rounded half away from zero
// (2.5 gives "3", 1.005 with two decimals "1.01"). The decimal and thousands
// separators come from the run-time library's settings record
// (rtl_formatting.h), the one FormatFloat and FormatDateTime use.
//
// A specifier that is malformed, lacks its argument or does not fit it never
// raises: its place in the result holds a marked text such as "[%d: bad
// argument]", the rest is formatted, and the optional ok flag is false.

#include "outside/rtl_formatting.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <concepts>
#include <cstdint>
#include <type_traits>

// One argument of Format.
class TFormatArg {
public:
    enum class Kind { Signed32, Signed64, Unsigned64, Float, Text };

    TFormatArg(int v) : kind_(Kind::Signed32), i_(v) {}
    TFormatArg(unsigned v) : kind_(Kind::Signed64), i_(qint64(v)) {}
    TFormatArg(long v) : kind_(Kind::Signed64), i_(v) {}
    TFormatArg(long long v) : kind_(Kind::Signed64), i_(v) {}
    TFormatArg(unsigned long v) : kind_(Kind::Unsigned64), u_(v) {}
    TFormatArg(unsigned long long v) : kind_(Kind::Unsigned64), u_(v) {}
    TFormatArg(short v) : TFormatArg(int(v)) {}
    TFormatArg(unsigned short v) : TFormatArg(int(v)) {}
    TFormatArg(signed char v) : TFormatArg(int(v)) {}
    TFormatArg(unsigned char v) : TFormatArg(int(v)) {}
    TFormatArg(double v) : kind_(Kind::Float), f_(v) {}
    TFormatArg(float v) : kind_(Kind::Float), f_(v) {}
    TFormatArg(long double v) : kind_(Kind::Float), f_(double(v)) {}
    TFormatArg(QChar c) : kind_(Kind::Text), s_(c) {}
    TFormatArg(char16_t c) : kind_(Kind::Text), s_(QChar(c)) {}
    TFormatArg(const char *s) : kind_(Kind::Text), s_(QString::fromUtf8(s)) {}
    TFormatArg(QStringView s) : kind_(Kind::Text), s_(s.toString()) {}
    // Anything that converts to a text: QString, the resource strings.
    template <class T>
        requires(std::is_convertible_v<const T &, QString> && !std::is_same_v<std::decay_t<T>, char *>
                 && !std::is_same_v<std::decay_t<T>, const char *>)
    TFormatArg(const T &s) : kind_(Kind::Text), s_(QString(s))
    {
    }
    // A Boolean is no Format argument: pass BoolToStr or a word instead.
    TFormatArg(bool) = delete;
    // A 'char' is ambiguous between a number and a letter: pass a QChar.
    TFormatArg(char) = delete;

    Kind kind() const { return kind_; }
    bool isInteger() const { return kind_ != Kind::Float && kind_ != Kind::Text; }
    qint64 toInt64() const { return kind_ == Kind::Unsigned64 ? qint64(u_) : i_; }
    quint64 toUInt64() const { return kind_ == Kind::Unsigned64 ? u_ : quint64(i_); }
    double toDouble() const;
    const QString &text() const { return s_; }

private:
    Kind kind_;
    qint64 i_ = 0;
    quint64 u_ = 0;
    double f_ = 0;
    QString s_;
};

// With the process-wide settings (FormatSettings()).
QString Format(const QString &format, const QList<TFormatArg> &args = {});
QString Format(const QString &format, const QList<TFormatArg> &args, const TLocaleFormatSettings &settings,
               bool *ok = nullptr);
