// Diskkit: a file toolbox (compare, chunk and restore, rename, and more).
#include "programs/diskkit/diskkitU.h"

#include "core/chosenfilesbaseU_new.h"
#include "outside/my_types.h"
#include "shell/exception_handling_unit.h"
#include "shell/shell_services.h"
#include "shell/suite_gui_startup.h"
#include "shell/tool_data_module.h"

int main(int argc, char **argv)
{
    TMorvelinApplication app(argc, argv);
    StartUpSuiteGui(DiskkitTool);
    InitApplicationTitle(Tool_Name(DiskkitTool));
    TDataModuleMorvelin dataModule;
    int result = 0;
    {
        // The inner block destroys the form before FinaliseChosenFilesBaseU and ShutDownSuiteGui
        // run, so no widget of it outlives that clean-up. dataModule and app, declared outside the
        // block, last until main returns, after both calls.
        TForm1 form;
        form.show();
        result = app.exec();
    }
    FinaliseChosenFilesBaseU();
    ShutDownSuiteGui();
    return result;
}
