// Classnote: the instructions page for teachers, with working links.
#include "programs/classnote/teacherform.h"

#include "core/chosenfilesbaseU_new.h"
#include "outside/my_types.h"
#include "shell/exception_handling_unit.h"
#include "shell/multi_tool_base.h"
#include "shell/shell_services.h"
#include "shell/suite_gui_startup.h"

int main(int argc, char **argv)
{
    TMorvelinApplication app(argc, argv);
    StartUpSuiteGui(ClassnoteTool);
    // The window creates no data module and no styled form, so nothing else
    // reads the store's logging switch.
    SetUpLogging();
    InitApplicationTitle(QString::fromLatin1(kInstructionsTitle));

    TFormTeacher form;
    form.show();
    const int result = app.exec();

    FinaliseChosenFilesBaseU();
    ShutDownSuiteGui();
    return result;
}
