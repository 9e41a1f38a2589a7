#pragma once
// Merging another concordance document into this one, rebuilding the
// source-text list from the lines, and the test a word of a whole word list
// passes to be studied (concordance_merge.cpp). It defines these members of
// T_WholeConcordHolder, declared in concordance_document.h: MergeWith,
// RecomputeFilenames and WordPassesCriteria.

#include "corpus/concordance_document.h"
