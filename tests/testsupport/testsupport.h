#pragma once
// Helpers shared by every test program.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A folder that lives as long as the object and is removed afterwards.
class ScratchDir {
public:
    ScratchDir() { dir_.setAutoRemove(true); }
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    // Writes a fixture file, making the folders on its way.
    QString write(const QString &name, const QByteArray &bytes) const;
    static QByteArray read(const QString &path);

private:
    QTemporaryDir dir_;
};

// Bytes from a string of hex digits; blanks between them are ignored ("01 02 ff").
QByteArray hexBytes(const char *hex);

// The folder of small fixtures under tests/data.
QString dataFile(const QString &name);

}  // namespace testsupport
