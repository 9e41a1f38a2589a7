#pragma once
// Large buffers of a workbook being read (the file's bytes, its workbook
// stream, the cell table) are written once from start to end. Backing them
// with huge pages turns thousands of page faults into a few; on a machine
// that does not offer them this does nothing.

#include <cstddef>

// Asks for huge pages for the 2 MB-aligned stretches inside a buffer that
// has not been written yet.
void AdviseHugePages(void *AData, std::size_t ASize);
