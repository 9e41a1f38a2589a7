// A library without the concordancer's line filter, for the test that such
// a library leaves the filter off.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t SomethingElse() { return 0; }
