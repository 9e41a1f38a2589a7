#pragma once
// The failure messages of the version 1 to 3 units and the places of the
// language-information file. Every message is an error box shown through
// the notifier (the centred message box with its buttons and help context),
// except while a conversion run takes the units' notes (LegacyState().
// note_sink): then a note goes to the run's results as one line, and a file
// that cannot be read is told only through LegacyState().load_fault.

#include "outside/notifier.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// Help contexts of the messages.
enum TOldMessageHelp : int32_t {
    help_failed_to_save = 400,
    help_failed_to_read = 401,
    help_wrong_format = 422,
    help_couldnt_find = 465,
    help_codepage_reset = 471,
    help_language_not_found = 491,
};

// Shows "sorry -- there's a bug (" + Text + "): halting", writes the text to
// the log and ends the process with a non-zero status.
[[noreturn]] void ShowBugAndHalt(const QString &Text);
// "Couldn't find" + CR + Name, with OK, Cancel and Help; returns the button
// (OK when the note went to a run's results).
int ShowCouldntFind(const QString &Name);
// "Failed to read" + CR + Name, with OK and Help; false. The load fault
// becomes "cannot be read" unless one was given already.
bool ShowFailedToRead(const QString &Name);
// "Failed to save" + CR + Name, with OK and Help; false.
bool ShowFailedToSave(const QString &Name);
// "Wrong format in" + CR + the language-information file name; true.
bool ShowWrongFormat();

// A note of the old units: to the run's results when a run takes them, else
// a box of the kind with the buttons and help context; returns the button.
int TellOldNote(const QString &Text, TNoticeKind Kind, const QList<int> &Buttons, int32_t HelpContext);

// The places of "langinfo.txt": the program's folder and the suite's data
// folder, where a user puts the file of their old version, then the
// program's "instructions" folder, where the build puts the suite's own.
QStringList DefaultLanguageInfoPlaces();
