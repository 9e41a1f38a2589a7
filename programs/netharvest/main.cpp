// Netharvest: builds a small corpus from web pages a search engine finds.
#include "programs/netharvest/netharvestU.h"

#include "core/chosenfilesbaseU_new.h"
#include "outside/my_types.h"
#include "shell/exception_handling_unit.h"
#include "shell/shell_services.h"
#include "shell/suite_gui_startup.h"
#include "shell/tool_data_module.h"

int main(int argc, char **argv)
{
    TMorvelinApplication app(argc, argv);
    StartUpSuiteGui(NetharvestTool);
    int result = 0;
    {
        TDataModuleMorvelin dataModule;
        TForm1 form;
        form.show();
        result = app.exec();
    }
    FinaliseChosenFilesBaseU();
    ShutDownSuiteGui();
    return result;
}
