#pragma once
// The questions the main window's settings check asks besides its message
// boxes (which go through the notifier). Each is a replaceable routine, so a
// test or a batch run can answer it.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QWidget;

// The help topic of the tag-divider question.
inline constexpr int32_t TagDividerHelp = 4855;

// Asks, with the given prompt, default answer and help topic, for one line of
// text; true when answered with OK, the answer then in `answer`.
using TRunSettingsInputQuestion = std::function<bool(QWidget *form, const QString &prompt,
                                                     const QString &defaultText, int32_t helpContext,
                                                     QString &answer)>;

// The question in force for the character that divides tag and word. By
// default the program's one-line input dialog (one is made over the form when
// the program has none).
extern TRunSettingsInputQuestion RunSettingsInputQuestion;

// The items of a comma-separated text, each trimmed; empty items are left
// out.
QStringList CommaSeparatedStrings(const QString &text);
