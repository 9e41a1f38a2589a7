#pragma once
// The optional log of a program.
//
// Callers test keeping_log before they build any text for the log:
//     if (keeping_log) AddToLogFile("TEXT FILE = " + name, false);
// so that logging costs nothing when it is off.

#include <QString>

extern bool keeping_log;

// Appends one line (the text and a line end) to the log file. The flag asks
// for a time stamp in front of the line.
void AddToLogFile(const QString &text, bool withTime);
// Names the log file; an empty name switches keeping_log off.
void SetLogFilename(const QString &name);
QString LogFilename();
