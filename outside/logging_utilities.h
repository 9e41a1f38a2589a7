#pragma once
// The optional log of a program.
//
// Callers test keeping_log before they build any text for the log:
//     if (keeping_log) AddToLogFile("TEXT FILE = " + name, false);
// so that logging costs nothing when it is off.

#include <QString>

extern bool keeping_log;

// Appends one line (the text and a line end, UTF-8) to the log file when
// keeping_log is on and a log file is named; does nothing otherwise. The flag
// asks for a time stamp in front of the line. Safe to call from any thread.
void AddToLogFile(const QString &text, bool withTime);
// Names the log file; an empty name switches keeping_log off.
void SetLogFilename(const QString &name);
QString LogFilename();
// The same, under the name the programs use.
QString GetLogFilename();
// Writes an empty line and a dated separator line, so that the lines of one
// run can be told from those of the run before.
void StartNewLogSection();
