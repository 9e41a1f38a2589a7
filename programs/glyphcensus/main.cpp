// Glyphcensus: character, letter-position and n-gram profiles of texts.
#include "programs/glyphcensus/glyphcensus.h"

#include "core/chosenfilesbaseU_new.h"
#include "outside/my_types.h"
#include "shell/exception_handling_unit.h"
#include "shell/shell_services.h"
#include "shell/suite_gui_startup.h"
#include "shell/tool_data_module.h"

// Starts the suite's services, builds the data module and the main form, and runs the event loop,
// whose result becomes the exit code.
int main(int argc, char **argv)
{
    TMorvelinApplication app(argc, argv);
    StartUpSuiteGui(kGlyphcensusTool);
    StartShellWhenSuiteMutexAbsent();
    InitApplicationTitle(Tool_Name(kGlyphcensusTool));
    int result = 0;
    {
        // The block ends before the shutdown calls, so the form and then the data module are
        // destroyed first.
        TDataModuleMorvelin dataModule;
        TFormGlyphcensus form;
        form.show();
        result = app.exec();
    }
    FinaliseChosenFilesBaseU();
    ShutDownSuiteGui();
    return result;
}
