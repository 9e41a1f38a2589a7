/*
 * Sorts section starts by moving their owning pointers, so the holders' addresses stay valid.
 */
#include "outside/mdef_section_starts.h"

#include <algorithm>

void SortSectionTags(TSectionStartsList &list)
{
    std::stable_sort(list.items_.begin(), list.items_.end(),
                     [](const auto &a, const auto &b) { return a->byte_position < b->byte_position; });
}
