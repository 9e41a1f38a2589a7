#pragma once
// The display switches of a concordance document, its refresh from the
// settings store, its log line and the plain-text export of its lines
// (concordance_views.cpp). It defines these members of T_WholeConcordHolder,
// declared in concordance_document.h: ToggleHidetags, ToggleSentenceOnly,
// TryToUpdateTags, UpdateSettingsFromTextbuf, WriteSettingsToLog and
// SaveWholeListAsText.

#include "corpus/concordance_document.h"
