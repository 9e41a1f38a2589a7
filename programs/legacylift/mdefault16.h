#pragma once
// The failure messages of the version 1 to 3 units and the name of the
// language-information file. Every message is an error box shown through
// the notifier (the centred message box with its buttons and help context).

#include <QString>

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
// "Couldn't find" + CR + Name, with OK, Cancel and Help; returns the button.
int ShowCouldntFind(const QString &Name);
// "Failed to read" + CR + Name, with OK and Help; false.
bool ShowFailedToRead(const QString &Name);
// "Failed to save" + CR + Name, with OK and Help; false.
bool ShowFailedToSave(const QString &Name);
// "Wrong format in" + CR + the language-information file name; true.
bool ShowWrongFormat();

// "langinfo.txt" in the program's folder when it is there, else in the
// suite's data folder; when neither exists, the program's folder.
QString DefaultLanguageInfoFileName();
