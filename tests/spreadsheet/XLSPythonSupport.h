#pragma once
// Helpers of the workbook tests that check our files against python3's
// readers and writers (xlrd, xlwt, olefile): whether python3 has a module,
// a script's output, and the xlrd listing of a sheet's cells that the
// reader's and the writer's checks share.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace xlspython {

inline QString pythonPath() { return QStringLiteral("/usr/bin/python3"); }

// True when python3 imports every module of the comma-separated list.
inline bool pythonHas(const QString &AModules)
{
    QProcess p;
    p.start(pythonPath(), {QStringLiteral("-c"), QStringLiteral("import ") + AModules});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs a script with AArgs as sys.argv[1:]: true when it finished with
// exit code 0. Its standard output goes to AOut, its standard error to
// AErrors.
inline bool runPython(const QByteArray &AScript, const QStringList &AArgs, QByteArray &AOut, QString &AErrors)
{
    QProcess p;
    p.start(pythonPath(), QStringList{QStringLiteral("-c"), QString::fromUtf8(AScript)} + AArgs);
    if (!p.waitForFinished(300000)) {
        AErrors = QStringLiteral("python did not finish");
        return false;
    }
    AOut = p.readAllStandardOutput();
    AErrors = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The script's standard output; empty when it failed, its errors then in
// AErrors.
inline QByteArray pythonOutput(const QByteArray &AScript, const QStringList &AArgs, QString &AErrors)
{
    QByteArray out;
    return runPython(AScript, AArgs, out, AErrors) ? out : QByteArray();
}

// The same, a failed run being a test failure that names its errors.
inline QByteArray pythonOutput(const QByteArray &AScript, const QStringList &AArgs)
{
    QByteArray out;
    QString errors;
    if (!runPython(AScript, AArgs, out, errors)) {
        ADD_FAILURE() << "python failed: " << errors.toStdString();
        return {};
    }
    return out;
}

// A python function for a script that imports xlrd: xlrd_cells(book, sh)
// lists the cells of sheet sh that are neither empty nor blank as [row,
// column, xlrd type, value], a date's value as ISO text.
inline constexpr char kXlrdCells[] = R"PY(
def xlrd_cells(book, sh):
    cells = []
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            value = cell.value
            if cell.ctype == xlrd.XL_CELL_DATE:
                value = xlrd.xldate.xldate_as_datetime(value, book.datemode).isoformat()
            cells.append([r, c, cell.ctype, value])
    return cells
)PY";

}  // namespace xlspython
