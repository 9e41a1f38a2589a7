// Bytescope: the bytes and code units of one file, with its decoded text.
#include "programs/bytescope/bytescopeU.h"

#include "core/chosenfilesbaseU_new.h"
#include "outside/my_types.h"
#include "shell/exception_handling_unit.h"
#include "shell/shell_services.h"
#include "shell/suite_gui_startup.h"
#include "shell/tool_data_module.h"

int main(int argc, char **argv)
{
    TMorvelinApplication app(argc, argv);
    StartUpSuiteGui(kBytescopeTool);
    InitApplicationTitle(Tool_Name(kBytescopeTool));
    int result = 0;
    {
        TDataModuleMorvelin dataModule;
        TFormBytescope form;
        form.show();
        result = app.exec();
    }
    // The list of Unicode blocks that was built at start and never read is
    // not made at all.
    FinaliseChosenFilesBaseU();
    ShutDownSuiteGui();
    return result;
}
