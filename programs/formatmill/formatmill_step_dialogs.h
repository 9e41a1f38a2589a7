#pragma once
// The two step dialogs of the batch converter, created together when the
// program starts (after its main window) and destroyed together when it
// ends. While the holder lives, FormInsertNumbering and FormColumnTagged
// point at its dialogs.

#include "programs/formatmill/column_taggedF.h"
#include "programs/formatmill/file_insert_numberingU.h"

#include <memory>

class TFormatmillStepDialogs {
public:
    TFormatmillStepDialogs();
    ~TFormatmillStepDialogs();
    TFormatmillStepDialogs(const TFormatmillStepDialogs &) = delete;
    TFormatmillStepDialogs &operator=(const TFormatmillStepDialogs &) = delete;

    std::unique_ptr<TFormInsertNumbering> numbering;
    std::unique_ptr<TFormColumnTagged> columnTagged;
};
