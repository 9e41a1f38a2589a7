#pragma once
// The collocates of every word of a word list (wholelist_collocates.cpp):
// T_WholeConcordHolder::ComputeAndSaveCollocatesForWholeWordList, declared
// with the document's other collocate members in concordance_document.h,
// makes one concordance per word over the texts the list was made from,
// scores its collocates with all six measures against the list itself and
// saves those passing the thresholds as one tab-separated UTF-16 file per
// word (the file's lines are given at the top of the .cpp).

#include "corpus/concordance_document.h"
