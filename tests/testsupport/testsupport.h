#pragma once
// Helpers shared by every test program.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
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

// The UTF-16 bytes of a text, low byte first or high byte first.
QByteArray Utf16(const QString &text, bool littleEndian);

// Lets posted events, paints and queued calls run.
void Settle();

// Runs the event loop until done() holds; false when guardMs passed first.
// A guard against hanging, not a measure of speed.
template <class F> bool RunUntil(F done, int guardMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace testsupport
