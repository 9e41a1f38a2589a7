#pragma once
// One concordance document for the whole run, its lists read into input
// after input: making a document reads the settings store, too slow to do
// for each of millions of inputs. It starts from the stored concordance
// settings of a new user.
#include "corpus/concordance_document.h"
#include "outside/mdef.h"
#include "outside/tokvault.h"

namespace fuzzing {

inline T_WholeConcordHolder &RunConcordanceDocument()
{
    // Never freed: it lives as long as the run.
    static T_WholeConcordHolder *doc = [] {
        SetConcSaveRec(TConcSettingsRec32());
        return new T_WholeConcordHolder;
    }();
    return *doc;
}

}  // namespace fuzzing
