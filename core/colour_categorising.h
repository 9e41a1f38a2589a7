#pragma once
// Colour categories: user-defined tests on an entry's cells, each category
// made of up to two conditions, whose colours are mixed into the entry's
// set-column background when it meets them (TMVBaseDataClass's
// ColourCategorise walks the list; this unit holds the records and the
// tests).

#include "outside/rtl_graphics.h"
#include "outside/word_finding.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// The kind of test of one condition (`how`); 0 is an unused condition.
//   1 the cell contains the sought text as a word; 2, 3, 4 the same within
//   the words around, to the left of, or from the neighbour word rightwards;
//   5 ends with, 6 begins with the sought text; 7 >, 8 <, 9 >=, 10 <=, 11 =
//   the lower bound; 12 between the bounds (both included); 13 =, 14 >,
//   15 < the lower bound as the word length of the cell's text.
using TColourCategParse = uint8_t;
constexpr TColourCategParse MaxColourCategParse = 15;

enum TColourCatLinkType : uint8_t { ccl_and, ccl_or, ccl_but_not, ccl_spare };

struct TColourCategoryRec {
    int32_t data_column = 0;
    int32_t colour = 0;  // the category's colour (first condition)
    int32_t found = 0;   // entries that met the category (first condition)
    int32_t word_span = 0;
    float n_seek_low = 0;
    float n_seek_high = 0;
    float n_actual = 0;
    float found_percent = 0;
    TColourCategParse how = 0;
    TColourCategoryRec *linked = nullptr;  // not owned
    TMySearchFlags seek_low_flags = 0;
    TMySearchFlags neighbour_flags = 0;
    TMySearchFlags seek_high_flags = 0;
    bool spareB1 = false;
    bool data_numerical = false;
    bool spareB3 = false;
    bool spareB4 = false;
    bool spareB5 = false;
    bool spareB6 = false;
    TColourCatLinkType link_type = ccl_and;
    std::array<uint8_t, 44> spares{};
    QString s_seek_low;
    QString s_seek_high;
    QString neighbour_word;
    QString s_actual;
};

// One category: its first and second condition.
using TColourCategoryRecArray = std::array<TColourCategoryRec, 2>;
// The categories in the order the user defined them.
using TColourCategoryRecArrayArray = std::vector<TColourCategoryRecArray>;

struct TConditionsMetRec {
    int32_t num = 0;  // the category's index
    int32_t colour = 0;
};
using TConditionsMetRecArray = QList<TConditionsMetRec>;

// Whether one condition holds for the cell value it carries (n_actual or
// s_actual). Texts compare ordinally; without the exact-case flag the cell
// text is upper-cased before the test (by the list), so the sought texts
// are upper-cased here by the same language (LCID) to meet it. An empty
// sought text, a negative word span or a NaN never meets a condition.
bool ColourConditionMet(const TColourCategoryRec &condition, uint32_t LCID);

// Whether an entry whose cell values the two conditions carry meets the
// category, combining the conditions by their link types.
bool ColourConditionsMet(const TColourCategoryRecArray &category, uint32_t LCID);

// White for none; otherwise the first colour with each further colour mixed
// in at half weight.
TColor MixConditionColours(const TConditionsMetRecArray &met);

// The part of text that kinds 2 (around), 3 (left) and 4 (right) test: the
// neighbour word's occurrence nearest to the 1-based midpoint position, the
// words up to word_span to its left and/or the neighbour word and word_span
// words to its right. Empty when the neighbour word does not occur, the span
// is negative or the kind is none of the three.
QString NeighbourWindow(const QString &text, TColourCategParse how, const QString &neighbour_word,
                        TMySearchFlags neighbour_flags, int32_t word_span, int32_t midpoint);
