#pragma once
// Large buffers of a workbook being read (the file's bytes, its workbook
// stream, the cell table) are written once from start to end. Backing them
// with huge pages turns thousands of page faults into a few; on a machine
// that does not offer them this does nothing.

#include <cstddef>

// Asks for huge pages for the 2 MB-aligned stretches inside a buffer that
// has not been written yet.
void AdviseHugePages(void *AData, std::size_t ASize);

// Enters the whole pages of a buffer about to be written at once, in one
// call rather than one fault each; where the system refuses, the faults of
// the writing bring them as before.
void EnterPagesForWriting(void *AData, std::size_t ASize);
