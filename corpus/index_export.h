#pragma once
// The text statistics of an index exported as text, asking only the index's
// read-only view.

#include <QString>

#include <cstdint>

class TIndexView;

// Writes the text statistics of the index as UTF-16LE text with a
// byte-order mark: the number of texts and their lengths in words, the
// sentence lengths when stats is 1, and the byte positions of aWord in each
// text when aWord is given. The file is replaced only when written whole;
// false, with a message when the save failed, otherwise.
bool ExportIndexStatistics(const TIndexView &view, const QString &aFilename, int32_t stats, const QString &aWord);
