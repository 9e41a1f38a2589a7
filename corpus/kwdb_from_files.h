#pragma once
// The key-word database of a key-word document made from saved key-word
// files (kwdb_from_files.cpp): each file, or each entry of a zip archive of
// them, is read into a temporary key-word document whose key-word list the
// database takes as one text. It defines these members of
// T_WholeKeywordsHolder, declared in keywords_document.h:
// TakeDatabaseKWSettings, ComputeKWDatabase, AddKWFileToDatabase and
// AddZippedKWFilesToDatabase.

#include "corpus/keywords_document.h"
