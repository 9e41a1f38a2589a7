#pragma once
// The standard column headings of the list kinds, the texts of the heading
// numbers, the older stored forms of a heading record, the collocate span,
// the names of the column-total values and the predefined set columns.
//
// A standard table lists one row per column in display order. Each row names
// its texts by a heading-string number (WideHStringFromN gives the caption,
// which is also the hint), its alignment in the grid's terms (0 centred,
// 1 left, 2 right), whether it is numeric, its width at 96 pixels per inch
// and its decimal places.

#include "outside/binary_stream.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>

struct TStandardHeading {
    int32_t HeadingStringNumber = 0;
    uint8_t Alignment = 0;
    bool IsNumeric = false;
    int16_t ScreenWidth = 0;
    uint8_t DecimalPlaces = 0;
};
using TStandardHeadingTable = std::span<const TStandardHeading>;

extern const TStandardHeadingTable MVBH_WORD_LIST;
extern const TStandardHeadingTable MVBH_KEY_WORD_LIST;
extern const TStandardHeadingTable MVBH_KEYWORDS_DATABASE;
extern const TStandardHeadingTable MVBH_DETAILED_CONSISTENCY_RELATIONS_LIST;
extern const TStandardHeadingTable MVBH_DETAILED_CONSISTENCY_LIST;
extern const TStandardHeadingTable MVBH_COLLOCATE_LIST;
extern const TStandardHeadingTable MVBH_CONCORDANCE_LIST;
extern const TStandardHeadingTable MVBH_KEYWORDS_PLOT_LIST;
extern const TStandardHeadingTable MVBH_CONCORDANCE_PLOT_LIST;
extern const TStandardHeadingTable MVBH_CONCORDANCE_CLUSTER_LIST;
extern const TStandardHeadingTable MVBH_CONCORDANCE_PATTERN_LIST;
extern const TStandardHeadingTable MVBH_ASSOCIATE_LIST;
extern const TStandardHeadingTable MVBH_FILENAME_LIST;
extern const TStandardHeadingTable MVBH_LINK_LIST;
extern const TStandardHeadingTable MVBH_STATISTICS_LIST;
extern const TStandardHeadingTable MVBH_TIMELINE_LIST;
extern const TStandardHeadingTable MVBH_ALIGNER_LIST;
extern const TStandardHeadingTable MVBH_TEXT_LIST;
extern const TStandardHeadingTable MVBH_KEYWORDS_CLUSTER_LIST;
extern const TStandardHeadingTable MVBH_MUTUAL_INFORMATION_LIST;
extern const TStandardHeadingTable MVBH_CHARGRAM_LIST;

// Heading-string numbers that older stored headings use for columns whose
// captions depend on the list: a detailed-consistency text column and a
// collocate position column.
constexpr int32_t OldPerTextHeadingNumber = 505;
constexpr int32_t OldCollocatePositionHeadingNumber = 606;

// The text of a heading-string number; empty for a number without one.
QString WideHStringFromN(int32_t n);

// How many standard headings a list kind has (0 for kinds without a
// standard set): word lists and the kinds like them 8, key words 11, ...
int OfficialStandardNOfHeaders(int listType);

// Reads a heading stored in an older form (versions 0 to 3: the first 44
// bytes of today's record in versions 0 and 1, the first 116 in 2 and 3; the
// rest of the record is zeroed). ok tells whether the whole older record was
// there; on a short stream the record is left zeroed.
void ReadOldGridHeadings(TBinaryReader &Stream, int32_t version, bool &ok, grid_head_type32 &record);

// The position code of the node (the search word) among the word positions
// of a concordance line and its collocates: the words to its left have the
// codes below it, those to its right the codes above.
inline constexpr uint8_t NodePosition = 50;
// The most words a collocate horizon counts on either side of the node.
inline constexpr int CollocateHorizonMost = 25;

// The first and last word positions of a collocate span, as position codes
// around NodePosition: horizons of 5 words left and 5 right give 45 and 55.
// Each horizon counts words on its side whatever its sign and is limited to
// CollocateHorizonMost; a span that is not wanted is the node alone.
struct TCollocSpan {
    uint8_t left = NodePosition;
    uint8_t right = NodePosition;
};
TCollocSpan CollocSpan(const std::array<int16_t, 2> &horizons, bool wanted);

// The names of the ColumnTotalCount column-total values: total, maximum,
// minimum, mean and standard deviation, then the 12 divisions, whose names are
// Format texts taking the division's number and the number of divisions.
extern const std::array<TResourceString, ColumnTotalCount> TBaseDescriptivesStrings;

// The grid column of each list kind's predefined set column, -1 for kinds
// without one.
extern const std::array<int8_t, MaxListType + 1> PredefinedSetColumnNumber;
