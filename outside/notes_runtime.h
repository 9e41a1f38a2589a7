#pragma once
// The runtime package's pieces that a document's notes are written from:
// the time each kind of list took to compute, the readable forms of the
// tag-opening characters and of the lemma/match/stop list kinds, and the
// true/false words.

#include "outside/mdef.h"

#include <QString>

#include <array>

// The tag-opening characters (up to the first 0) as text.
QString IgnoreTag_TypeToString(const std::array<char16_t, 6> &opening);
// "lemma list", "match list", "stop list", "word list" for kinds 0 to 3;
// empty for any other kind.
QString LemmaMatchStopFileTypeStr(int32_t kind);
// "True" or "False".
QString BooleanToStr(bool value);
