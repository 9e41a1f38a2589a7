#pragma once
// The spreadsheet library's reader and writer, installed once as the
// programs install them at start.
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWriter.h"

namespace fuzzseeds {

inline void InstallXLSLibrary()
{
    static const bool installed = [] {
        InstallXLSReader();
        InstallXLSWriter();
        return true;
    }();
    (void)installed;
}

}  // namespace fuzzseeds
