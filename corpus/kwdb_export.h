#pragma once
// The text export of the key-word database (kwdb_export.cpp):
// TKWDBList::ExportAsText, declared in kwdb.h. The file is UTF-16LE after a
// byte-order mark, every line ended by CR LF:
//   the texts heading, then one tab-indented line per text: its number and
//   file name
//   an empty line, the database heading, one tab-indented line per word:
//   its number and the word (words in alphabetical order)
//   an empty line, then for each word its line and a line of its texts,
//   "text (frequency)" tab-separated
//   the matrix heading, then one line per text of the word frequencies,
//   tab-separated, in word order
//   the clusters heading, then one line per group of texts: the centre of
//   the group, each value "%6.2f", tab-separated
// From stop level 2 the word lines stop; from level 3 the matrix and the
// clusters are left out too.

#include "corpus/kwdb.h"
