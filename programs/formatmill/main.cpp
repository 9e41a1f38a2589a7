// Formatmill: alters or filters lots of text files at once.
#include "programs/formatmill/formatmill_step_dialogs.h"
#include "programs/formatmill/formatmill_window.h"
#include "programs/formatmill/generalinputdlg.h"

#include "core/chosenfilesbaseU_new.h"
#include "core/tool_starter.h"
#include "outside/my_types.h"
#include "outside/suite_mutex.h"
#include "shell/exception_handling_unit.h"
#include "shell/shell_services.h"
#include "shell/suite_gui_startup.h"
#include "shell/tool_data_module.h"
#include "spreadsheet/XLSReader.h"

int main(int argc, char **argv)
{
    TMorvelinApplication app(argc, argv);
    StartUpSuiteGui(kFormatmillTool);
    // The shell is started when it does not run yet; without its program
    // file this does nothing.
    if (!SuiteMutexExists())
        StartTool(ShellTool, QString(), false);
    InitApplicationTitle(Tool_Name(kFormatmillTool));
    InstallXLSReader();
    int result = 0;
    {
        TDataModuleMorvelin dataModule;
        TFormTextConvert form;
        TFormatmillStepDialogs stepDialogs;
        TGeneralInputDlg inputDialog;
        GeneralInputDlg = &inputDialog;
        form.show();
        result = app.exec();
        GeneralInputDlg = nullptr;
    }
    FinaliseChosenFilesBaseU();
    ShutDownSuiteGui();
    return result;
}
