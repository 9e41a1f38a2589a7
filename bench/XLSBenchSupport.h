#pragma once
// What the workbook benchmarks share.

#include <QByteArray>
#include <QFile>
#include <QList>

// The high-water mark of this process's resident memory (VmHWM), in KiB;
// 0 when it cannot be read.
inline double OwnPeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}
