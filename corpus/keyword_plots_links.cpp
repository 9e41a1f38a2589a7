#include "corpus/keywords_document.h"

bool T_WholeKeywordsHolder::ComputePlots() { return false; }
bool T_WholeKeywordsHolder::ComputeAllLinks() { return true; }
void T_WholeKeywordsHolder::IgnoreDudFile(const TChosenFileDetailsFullRec &) {}
