// The main of every test program: the tests never see the user's real
// configuration, data or runtime folders, and a QApplication exists for
// the tests that need the event loop, fonts or widgets.
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdlib>

namespace testsupport {

QString ScratchDir::write(const QString &name, const QByteArray &bytes) const
{
    const QString path = file(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write fixture " << path.toStdString();
    return path;
}

QByteArray ScratchDir::read(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

QByteArray hexBytes(const char *hex)
{
    QByteArray digits;
    for (const char *p = hex; *p; ++p)
        if (!QChar::fromLatin1(*p).isSpace())
            digits.append(*p);
    return QByteArray::fromHex(digits);
}

QString dataFile(const QString &name)
{
    // The environment wins so a moved checkout still finds its fixtures; the
    // folder the tests were built from serves when a test program is run by hand.
    const char *root = std::getenv("TEXTWORK_SOURCE_DIR");
    return QDir(QString::fromLocal8Bit(root ? root : TEXTWORK_BUILT_FROM)).filePath(QStringLiteral("tests/data/") + name);
}

}  // namespace testsupport

int main(int argc, char **argv)
{
    // One private home per test program run.
    static QTemporaryDir home;
    const QByteArray root = home.path().toLocal8Bit();
    for (const char *sub : {"config", "data", "cache", "runtime"}) {
        QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(sub));
    }
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("HOME", root.constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
    setenv("TMPDIR", root.constData(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("textwork-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("textwork-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
