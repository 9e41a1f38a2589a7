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
    // The test registration names the checkout; a test program run by hand
    // finds it by walking up from the program (the build folder lies inside
    // the checkout). No path is compiled in, so a clone in another folder
    // reuses every cached test object.
    const QString relative = QStringLiteral("tests/data/") + name;
    if (const char *root = std::getenv("TEXTWORK_SOURCE_DIR"))
        return QDir(QString::fromLocal8Bit(root)).filePath(relative);
    QDir dir(QCoreApplication::applicationDirPath());
    do {
        if (QFileInfo(dir.filePath(QStringLiteral("tests/data"))).isDir())
            return dir.filePath(relative);
    } while (dir.cdUp());
    return relative;
}

QByteArray Utf16(const QString &text, bool littleEndian)
{
    QByteArray out;
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    }
    return out;
}

void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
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
    // The language of 8-bit texts follows the locale when none is stored, so
    // every run starts from the same neutral one whatever the developer's;
    // a test that wants a locale sets LANG itself.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", "C.UTF-8", 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's own event dispatcher, not GLib's: the crash table forks a test in
    // the middle of its work, and a thread of the parent's holding GLib's
    // allocator lock at that moment would leave every thread the child
    // starts waiting on it for ever.
    setenv("QT_NO_GLIB", "1", 1);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("textwork-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("textwork-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
