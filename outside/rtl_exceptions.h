#pragma once
// The run-time library's exception classes that library code raises and that
// callers catch like any other: a message held as UTF-16 text, plus the few
// specialised kinds whose texts callers and tests rely on.

#include <QByteArray>
#include <QString>

#include <exception>

// The general exception: a message and nothing else.
class Exception : public std::exception {
public:
    explicit Exception(const QString &message);

    const QString &Message() const { return message_; }
    // The message as UTF-8, for std::exception handlers.
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A position outside a list: "List index out of bounds (N)".
class EListError : public Exception {
public:
    explicit EListError(qint64 index);
    explicit EListError(const QString &message) : Exception(message) {}
};

// A text that does not convert to the asked type, e.g. "'x' is not a valid
// integer value".
class EConvertError : public Exception {
public:
    explicit EConvertError(const QString &message) : Exception(message) {}
    // The text StrToInt raises for a text that is not a decimal integer.
    static EConvertError InvalidInteger(const QString &text);
};

// A value outside the range of its type: "Range check error".
class ERangeError : public Exception {
public:
    ERangeError();
};
