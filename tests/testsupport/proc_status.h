#pragma once
// One field of this process's /proc/self/status, for the benches and the
// tests that measure their own memory: header-only, so that a bench includes
// it as "tests/testsupport/proc_status.h" without the test library.

#include <QByteArray>
#include <QFile>

// The field FIELD ("VmHWM" for the peak resident size, "VmRSS" for the
// resident size now; a trailing colon may be given) in KiB, -1 when the
// file cannot be read or holds no such field.
inline qint64 ProcStatusKiB(const char *field)
{
    QByteArray name(field);
    if (!name.endsWith(':'))
        name += ':';
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
