// Legacylift: converts word lists and concordances of versions 1 to 3 of the
// suite into the current saved-results format.
#include "programs/legacylift/convert_chooseLangForm.h"

#include "core/chosenfilesbaseU_new.h"
#include "corpus/conc_buffer_processor.h"
#include "corpus/concordance_list.h"
#include "outside/my_types.h"
#include "shell/exception_handling_unit.h"
#include "shell/shell_services.h"
#include "shell/suite_gui_startup.h"
#include "shell/tool_data_module.h"

#include <memory>

int main(int argc, char **argv)
{
    TMorvelinApplication app(argc, argv);
    StartUpSuiteGui(kLegacyliftTool);
    InitApplicationTitle(Tool_Name(kLegacyliftTool));
    SetConcordanceRereader(std::make_shared<TConcordBufferRereader>());
    int result = 0;
    {
        TDataModuleMorvelin dataModule;
        TForm2 form;
        form.show();
        result = app.exec();
    }
    FinaliseChosenFilesBaseU();
    ShutDownSuiteGui();
    return result;
}
