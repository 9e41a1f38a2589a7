#pragma once
// Small services every program links: the framework's standard message
// dialogs, applying the user's font to forms, placing one form beside
// another, preparing a form's controls at creation, and setting the
// application's title at start.

#include "outside/mdef.h"

#include <QChar>
#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>

class QSpinBox;
class QWidget;

// ---------------------------------------------------------------- dialogs
//
// Each is shown in the centred message box over `Form` (null: the active
// window) with the shared time-out flag.

// "Can't write to <file>" with a Cancel button; the button pressed.
int ShowCannotWriteTo(QWidget *Form, const QString &FileName);
// True when OK was pressed.
bool ShowPleaseCheckSettings(QWidget *Form);
// Waits (at most 5 seconds) while another error message is on the screen,
// then asks under the caption of the key-word tool, with help topic 2430; it
// closes itself after 10 seconds and offers "don't remind me". True for OK.
bool ConfirmWordsCanBeIgnoredForConsistency(QWidget *Form, double Percent);
// A warning with help topic 5480; the button pressed.
int WarnKeyWordsFoundLessThanNPercent(QWidget *Form, int N);
// "<file> is not a file for <tool>" with help topic 3490 (tool 0), 3240
// (tool 1), 3520 (tool 2) or 3340 (any other tool); always true.
bool ShowInvalidFileForTool(QWidget *Form, const QString &FileName, int Tool);
// The form-not-filled-in warning, a line break, then Detail.
void ShowFormNotFilledInRight(QWidget *Form, const QString &Detail);
// The help topic ShowInvalidFileForTool uses for a tool.
int32_t InvalidFileHelpContext(int Tool);

// ---------------------------------------------------------------- fonts

// The control takes the font name (when not empty) and, as its text colour,
// the text colour of the shared colours and typefaces. Qt chooses glyphs by
// writing system, so the character set is not needed.
void SetFontFromSettings(QWidget *control, uint8_t Charset, const QString &Name);
// Applies the font part of the text settings to the form and every control
// below it (compound controls count as one), first rule that fits:
//   tree views with their own font     font and size; the header the font
//   spin boxes whose tag is not 0      the value becomes the font size
//   labels                             no background; the font when they have their own
//   line edits and combo boxes         font
//   plain and rich text edits with their own font   font and size
// "Own font" means the control does not take its parent's (Qt::WA_SetFont);
// the size is the font part's, at least 8 points.
void ApplyFontToForm(QWidget *Form, const fixed_character_format_rec32 &FontPart);
// ApplyFontToForm for every top-level window of the application.
void ApplyFontToAllForms(const fixed_character_format_rec32 &FontPart);

// ---------------------------------------------------------------- placement

// The desktop's work area (the primary screen's available geometry); empty
// without a screen.
QRect Work_Area();
// Moves Form next to Other, inside the work area, when Other is visible: to
// the side with more room, at Other's top when it fits there; otherwise above
// or below, on the side with more room, clipped to the work area.
void PositionFormBeside(QWidget *Form, QWidget *Other);
// Range -10000 to 10000, value 0.
void SetUpDownRange(QSpinBox *UpDown);

// ---------------------------------------------------------------- preparation

// One dead-key composition: the dead key, the character typed after it and
// what the two make.
struct TDeadKeyEntry {
    QChar deadKey;
    QChar base;
    QString composed;
    bool operator==(const TDeadKeyEntry &) const = default;
};
// The dead keys the user customised, shared by the programs' edits.
extern QList<TDeadKeyEntry> DeadKeyList;
// The dead-key file: text (UTF-8, or UTF-16 with its mark), one entry per
// line as three fields separated by tabs: the dead key, the base character
// and the composition (one character each, the composition at most two
// UTF-16 units). Blank lines and lines starting with "#" are skipped, and so
// are lines that do not follow the form. True when the file was read and gave
// at least one entry; `entries` is then replaced.
bool ReadDeadKeyFile(const QString &fileName, QList<TDeadKeyEntry> &entries);
// The dead-key file of the user: "customised deadkeys.dat" in the user's
// read-write folder.
QString DeadKeyFilename();

// Prepares a form's controls at creation. Once per run (not again after it
// once succeeded): when the settings store says the user customised dead
// keys, reads the dead-key file into DeadKeyList; when it names a keyboard
// layout, notes in the log that layouts are left to the desktop. Then, for
// every control below the form: labels lose their background and file name
// edits take the store's file-dialog choice.
void PrepareFormControls(QWidget *Form);

// ---------------------------------------------------------------- start

// The application's title: what its windows show when they have no title of
// their own, and what follows the title of those that do.
void InitApplicationTitle(const QString &Title);
