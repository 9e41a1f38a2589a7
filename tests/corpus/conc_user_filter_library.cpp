// A user customisation library for the tests of the concordancer's line
// filter. Its mode says what HandleConcordanceLine does: 0 keeps every line,
// 1 drops every line, 2 throws for a line whose hit is "boom" and keeps the
// others. Every call is counted and its arguments kept.
#include <cstdint>
#include <cstring>
#include <stdexcept>

#define FILTER_EXPORT extern "C" __attribute__((visibility("default")))

FILTER_EXPORT int32_t conc_filter_mode = 0;
FILTER_EXPORT int32_t conc_filter_calls = 0;
// midpoint, hit characters, byte position, LCID, Unicode flag
FILTER_EXPORT int64_t conc_filter_last_args[5] = {};
FILTER_EXPORT char16_t conc_filter_last_hit[16] = {};
FILTER_EXPORT char16_t conc_filter_last_file[1024] = {};

FILTER_EXPORT int32_t HandleConcordanceLine(const void *line, int32_t midpoint, int32_t hit_characters,
                                            uint32_t byte_position, int32_t lcid, int32_t unicode,
                                            const char16_t *file_name)
{
    ++conc_filter_calls;
    conc_filter_last_args[0] = midpoint;
    conc_filter_last_args[1] = hit_characters;
    conc_filter_last_args[2] = byte_position;
    conc_filter_last_args[3] = lcid;
    conc_filter_last_args[4] = unicode;
    std::memset(conc_filter_last_hit, 0, sizeof conc_filter_last_hit);
    for (int i = 0; i < hit_characters && i < 15; ++i)
        conc_filter_last_hit[i] = unicode ? static_cast<const char16_t *>(line)[midpoint + i]
                                          : char16_t(static_cast<const unsigned char *>(line)[midpoint + i]);
    std::memset(conc_filter_last_file, 0, sizeof conc_filter_last_file);
    for (int i = 0; file_name && file_name[i] && i < 1023; ++i)
        conc_filter_last_file[i] = file_name[i];
    if (conc_filter_mode == 1)
        return 0;
    if (conc_filter_mode == 2 && conc_filter_last_hit[0] == u'b' && conc_filter_last_hit[1] == u'o')
        throw std::runtime_error("the user's filter failed");
    return 1;
}
