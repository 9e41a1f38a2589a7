#pragma once
// The word-list document's cluster word lists: the clusters the index
// handler reports, the phrase frames they share, and the saving of the
// temporary lists as word-list files; and the comparison of two saved word
// lists (wordlist_clusters.cpp). It defines these members of
// T_WholeWordlistHolder, declared in wordlist_document.h:
// SetupTempWordlists, ClusterAddToWordlist, ClustersDoneFindPhrases,
// PhraseFramesAddToWordList, SaveTempClusterWordlists and
// ComparedWordlists.

#include "corpus/wordlist_document.h"
