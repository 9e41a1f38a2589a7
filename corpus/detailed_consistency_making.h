#pragma once
// The word-list document's moving-window run over its index, and the
// detailed consistency list made from saved word lists, plain files or the
// members of zip archives (detailed_consistency_making.cpp). It defines
// these members of T_WholeWordlistHolder, declared in wordlist_document.h:
// MakeAndSaveMovingWindow and MakeDetailedConsistencyList. The list itself
// is TDetailedConsistencyList (detailed_consistency_list.h).

#include "corpus/wordlist_document.h"
