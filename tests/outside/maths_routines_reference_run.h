#pragma once
// Runs tests/outside/maths_routines_reference.py, which recomputes the
// statistics of the maths routines from their textbook definitions, and
// gives back the lines it printed. A test without python3 is skipped.
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStandardPaths>

namespace mathsreference {

// Callers return when HasFatalFailure() or IsSkipped() after the call.
inline void RunReferenceScript(QList<QByteArray> &lines)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QString script = QFileInfo(testsupport::dataFile(QStringLiteral("x")))
                               .dir()
                               .filePath(QStringLiteral("../outside/maths_routines_reference.py"));
    ASSERT_TRUE(QFileInfo::exists(script)) << script.toStdString();
    QProcess process;
    process.start(python, {script});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    lines = process.readAllStandardOutput().split('\n');
}

// The lines that begin with kind, split at spaces.
inline QList<QList<QByteArray>> LinesOfKind(const QList<QByteArray> &lines, const QByteArray &kind)
{
    QList<QList<QByteArray>> found;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() > 1 && parts[0] == kind)
            found.append(parts);
    }
    return found;
}

}  // namespace mathsreference
