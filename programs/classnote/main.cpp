// Classnote: the instructions page for teachers, with working links.
#include "programs/classnote/teacherform.h"

#include "core/mvelin_minimal.h"
#include "core/suite_startup.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

namespace {

constexpr int classnoteTool = 9;

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kInstructionsTitle));
    StartUpSuiteUnits(classnoteTool);
    // The links of the page open through the desktop; the window vets them.
    OpenUrlProc = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    TFormTeacher form;
    form.show();
    const int result = app.exec();
    ShutDownSuiteUnits();
    return result;
}
