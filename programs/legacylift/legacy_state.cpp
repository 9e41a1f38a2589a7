/*
 * Holds the old units' shared state in a function-local static and fills it with start values the
 * first time it is asked for.
 */
#include "legacy_state.h"

#include "chartables16.h"
#include "codepage16.h"
#include "mdefault16.h"

namespace {

TLegacyUnitState &stateObject()
{
    static TLegacyUnitState state;
    return state;
}

bool &initialised()
{
    static bool done = false;
    return done;
}

}  // namespace

TLegacyUnitState &LegacyState()
{
    if (!initialised())
        ResetLegacyState();
    return stateObject();
}

void ResetLegacyState()
{
    // Set before the work below, so that a step which itself calls LegacyState() gets the object
    // instead of starting this reset again.
    initialised() = true;
    TLegacyUnitState &state = stateObject();
    state = TLegacyUnitState{};
    for (int group = 0; group < language_group_count; ++group)
        state.sort_orders[size_t(group)] = BuiltInSortOrder(uint8_t(group));
    state.langinfo_places = DefaultLanguageInfoPlaces();
    state.langinfo_file_name = state.langinfo_places.value(0);
    SetCodePageCharTables(1252);
}
