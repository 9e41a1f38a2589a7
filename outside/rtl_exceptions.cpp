/*
 * Builds the message texts; the base constructor makes the UTF-8 copy once, so the pointer from
 * what() stays valid while the exception lives.
 */
#include "outside/rtl_exceptions.h"

Exception::Exception(const QString &message) : message_(message), utf8_(message.toUtf8()) {}

EListError::EListError(qint64 index)
    : Exception(QStringLiteral("List index out of bounds (%1)").arg(index))
{
}

EConvertError EConvertError::InvalidInteger(const QString &text)
{
    return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

ERangeError::ERangeError() : Exception(QStringLiteral("Range check error")) {}
