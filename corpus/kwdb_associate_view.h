#pragma once
// The associate view of the key-word database (kwdb_associate_view.cpp): the
// display list that shows the associates of the row the user picks, with
// its cells and word cloud. It defines TKWDBList::CopyAssociates and these
// members of TKWDBAssociateList, both classes declared in kwdb.h:
// AssociateData, RelevantFilenumbers, NumericalData, DrawgridDataRec and
// GetNextCloudDatum.

#include "corpus/kwdb.h"
