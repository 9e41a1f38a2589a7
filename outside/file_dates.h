#pragma once
// A file's date set to a given day: its modification time moved to the
// start of that day, the file's bytes left as they are.

#include <QString>

// Sets the file's modification time to the start of the day (local time);
// false for a day that does not exist or a file whose time cannot be set.
bool SetFileDate(const QString &fileName, int year, int month, int day);
