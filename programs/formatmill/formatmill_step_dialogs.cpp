/*
 * Ties two global dialog pointers to the lifetime of one owning object.
 */
#include "programs/formatmill/formatmill_step_dialogs.h"

TFormatmillStepDialogs::TFormatmillStepDialogs()
    : numbering(std::make_unique<TFormInsertNumbering>()), columnTagged(std::make_unique<TFormColumnTagged>())
{
    FormInsertNumbering = numbering.get();
    FormColumnTagged = columnTagged.get();
}

TFormatmillStepDialogs::~TFormatmillStepDialogs()
{
    // Runs before the members are destroyed, so the global never dangles; a pointer since set to
    // another dialog stays.
    if (FormInsertNumbering == numbering.get())
        FormInsertNumbering = nullptr;
    if (FormColumnTagged == columnTagged.get())
        FormColumnTagged = nullptr;
}
