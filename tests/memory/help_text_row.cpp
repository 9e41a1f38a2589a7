/*
 * Builds and destroys a form while a global hook names path as the help file.
 */
#include "help_text_row.h"

#include "outside/my_types.h"
#include "programs/legacylift/convert_chooseLangForm.h"

void ShowHelpText(const QString &path)
{
    SetCurrentTool(kLegacyliftTool);
    LegacyliftHelpFileSource = [path] { return QStringList{path}; };
    {
        TForm2 form(nullptr, true);
    }
    // Cleared only after the inner block has destroyed the form.
    LegacyliftHelpFileSource = nullptr;
}
