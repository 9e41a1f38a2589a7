#pragma once
// Flags and folders that the programs' units share at run time.

#include <QString>

#include <array>

// Whether the lemma library holds this program's list of each kind (0 lemma,
// 1 match, 2 stop, 3 the further word list); set when a list is loaded or
// cleared on the shell's request.
extern std::array<bool, 4> Global_stopLemmaMatchLoaded;

// Set while lists are being rebuilt: results grids then paint blank cells
// instead of reading a list in the middle of its change.
extern bool Global_Busy_Dont_Show_Data;

// Set while an error message is on the screen, so that a second one waits
// for it.
extern bool Global_ErrorMessageBusy;

// The user's read-write folder as the program last took it from the settings
// store (at tool start-up); empty before.
extern QString Global_user_ReadWrite_folder;

// Switches on the controls of the user interface kept for the next version
// (the columns dialog's set-column page); off unless a program sets it.
extern bool Global_Reserved_For_Next_version;

// Waits, yielding, while `busy` is set: true as soon as it is clear (at once
// when it already is), false when it is still set after `maxSeconds` seconds
// (0 or less: no wait at all).
bool WaitedFor(const bool &busy, int maxSeconds);
