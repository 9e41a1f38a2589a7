#pragma once
// Making word lists from chosen texts: T_WholeWordlistHolder::MakeWordlist
// and MadeOneFileWordlist (corpus/make_wordlist.cpp) read every text through
// a word-list buffer processor into one counting tree, keep the statistics
// per text and overall, and hand the tree to the word list at the end of
// each list.
//
// Batch modes (TBatchProceduresRec::mode):
//   0  one list of all texts, kept in the document
//   1  one list per text, saved after the text; zipped once at the end
//   2  one list per text; zipped per folder after its last text
//   3  one list per folder, named "the files of <folder>"; zipped per folder

#include "corpus/wordlist_document.h"

#include <QString>

#include "corpus/text_to_utf16.h"

#include <cstdint>

enum TWordlistBatchMode : uint8_t {
    bmOneList = 0,
    bmListPerText = 1,
    bmListPerTextZipPerFolder = 2,
    bmListPerFolder = 3,
};

// The chosen-texts kinds a read text is given.
enum TTextKindFlag : uint8_t { tkAnsi = 1, tkUtf8Signature = 2, tkUtf16 = 4, tkZipMember = 32 };
// The chosen-texts status of a read text.
enum TTextStatus : uint8_t { tsWanted = 1, tsNotWanted = 2 };

