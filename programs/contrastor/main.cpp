// Contrastor: the pairs of words in a word list that differ minimally.
#include "programs/contrastor/contrastorU.h"
#include "programs/contrastor/text_format_checkerU.h"

#include "core/chosenfilesbaseU_new.h"
#include "outside/my_types.h"
#include "shell/exception_handling_unit.h"
#include "shell/multi_tool_base.h"
#include "shell/shell_services.h"
#include "shell/suite_gui_startup.h"
#include "shell/tool_data_module.h"

#include <memory>

int main(int argc, char **argv)
{
    TMorvelinApplication app(argc, argv);
    StartUpSuiteGui(kContrastorTool);
    InitApplicationTitle(Tool_Name(kContrastorTool));

    int result = 0;
    {
        TDataModuleMorvelin dataModule;
        auto form = std::make_unique<TForm1>();
        auto chooser = std::make_unique<TFormChooseColsAndRows>();
        FormChooseColsAndRows = chooser.get();
        form->show();
        result = app.exec();
        // The window saves its settings as it goes; the chooser outlives it.
        form.reset();
        FormChooseColsAndRows = nullptr;
    }

    FinaliseChosenFilesBaseU();
    ShutDownSuiteGui();
    return result;
}
