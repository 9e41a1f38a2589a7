#pragma once
// Removing all mark-up from a text, as the batch converter's "removing all
// tags" and its remove-all-tags instruction do: what is left is the text a
// browser would show, its words whole.
//
// In one pass from the start:
//   "<!--" up to the next "-->"              a comment, gone whole with
//                                            everything in it (tags too)
//   "<script ...>" up to "</script>",        gone whole, their contents
//   "<style ...>" up to "</style>"           included (any case)
//   "<" then a letter, "/", "!" or "?"       a tag: gone up to the next ">"
//                                            when that lies within tagSpan
//                                            characters (both brackets counted)
//   any other "<"                            text ("1 < 2", "<3")
// A comment that is never closed, and a script or style element without its
// end tag, are taken as plain tags. A tagSpan below 2 removes no tag (and so
// no script or style), though comments still go.

#include <QString>
#include <QStringView>

#include <cstdint>

QString TextWithoutMarkup(QStringView text, int32_t tagSpan);
