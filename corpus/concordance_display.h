#pragma once
// The grid's cells of a concordance and the shown text of one line
// (concordance_display.cpp): the line is built from its stored text with
// its search word, context words, tags and sort-level words placed,
// coloured, hidden or cut as the document's display settings ask. It
// defines these members of TConcordanceList, declared in
// concordance_list.h: TagIsShown, BuildLineText, PlainTextLine and
// DrawgridDataRec.

#include "corpus/concordance_list.h"
