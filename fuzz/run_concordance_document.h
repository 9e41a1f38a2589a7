#pragma once
// The concordance documents of the concordance targets, made from the
// stored concordance settings of a new user: one for the whole run, which
// writes the seeds, and a new one for each input.
#include "corpus/concordance_document.h"
#include "outside/mdef.h"
#include "outside/tokvault.h"

#include <memory>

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

// A document of its own for one input, so that nothing an earlier input
// left in a list (a row, a version, the overall row of a plot) can change
// how this one reads; made from the same settings as the run's document.
inline std::unique_ptr<T_WholeConcordHolder> NewConcordanceDocument()
{
    RunConcordanceDocument();
    return std::make_unique<T_WholeConcordHolder>();
}

}  // namespace fuzzing
