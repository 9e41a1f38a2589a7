#pragma once
// The round trip every saved results list promises, checked by the list
// targets on each input a list took: the list saves, what it saved reads
// back whole with as many entries, and saving that again gives the same
// bytes.
#include "fuzz_target.h"
#include "tests/core/saved_list_stream_fixture.h"

#include "core/work_base.h"

namespace fuzzing {

// read is the list that took the input; again, the list the saved bytes go
// into (a fresh one, or read itself where a list belongs to its document).
inline void CheckListRoundTrip(TMVBaseList &read, TMVBaseList &again)
{
    const int32_t entries = read.Count();
    bool saved = false;
    const QByteArray first = savedlist::Saved(read, &saved);
    FUZZ_CHECK(saved);
    FUZZ_CHECK(savedlist::ReadInto(again, first));
    FUZZ_CHECK(again.Count() == entries);
    bool savedAgain = false;
    const QByteArray second = savedlist::Saved(again, &savedAgain);
    FUZZ_CHECK(savedAgain);
    FUZZ_CHECK(second == first);
}

}  // namespace fuzzing
