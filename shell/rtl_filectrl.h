#pragma once
// Path shortening of the run-time library, for showing file names in narrow
// columns.

#include <QFontMetrics>
#include <QString>

// Shortens a path until it fits in `maxWidth` pixels of the given font by
// replacing its leading folders, one at a time, with "...": the last element
// (the file name) is always kept whole, so the result may still be wider
// than asked. "C:\a\b\c\name.txt" becomes "C:\...\b\c\name.txt", then
// "C:\...\c\name.txt", "C:\...\name.txt" and finally "name.txt"; "/" paths
// are shortened the same way. A text without separators is returned as it is.
QString MinimizeName(const QString &fileName, const QFontMetrics &metrics, int maxWidth);
