#pragma once
// The batch converter's questions and warnings. Each routine shows one
// message in the suite's centred message box over the given form (with the
// shared time-out flag, no time-out and no "don't remind me" box), so it is
// answered through the notifier like every notice, and turns the answer into
// its result. The Help button, where there is one, shows the routine's help
// topic.

#include <QString>

#include <cstdint>

class QObject;

// Help topics of the boxes.
constexpr int32_t ConversionWarningsHelp = 4850;
constexpr int32_t ConfirmConversionHelp = 2550;
constexpr int32_t NoMWUsFoundHelp = 5260;

// Warnings (OK, Help); true when OK.
bool PDFConversionTricky(QObject *form);
// Errors (OK, Help); true when OK.
bool EncryptCopiesOnly(QObject *form);
bool CannotEncryptWithoutEncryptStr(QObject *form);
bool ToRemoveLineBreaksParaMustBeDefined(QObject *form);
// Information (Yes, No, Help; Yes the default); true when Yes.
bool ConvertToTXTRegardlessOfExtension(QObject *form);
// The text of the confirmation question: "OK to convert", CR, "...",
// context, "...", CR, "using the rule", CR, rule, "?".
QString OKToConvertText(const QString &context, const QString &rule);
// The confirmation question of a replacement (Yes, Ignore, No to all, Yes to
// all, Help; Yes the default; help 2550). The answer as chosen: 6 Yes, 5
// Ignore, 9 No to all, 10 Yes to all.
int32_t OKToConvertUsingTheRule(QObject *form, const QString &context, const QString &rule);
// Confirmations (Yes, No; Yes the default; no help); true when Yes.
bool EscapePressed(QObject *form);
bool FinishThisFolderFirst(QObject *form);
// The multi-word list file held no units (error, OK, help 5260); true when OK.
bool NoMWUsFoundInX(QObject *form, const QString &fileName);
// "<what> found in <where>" (error, OK, Help, with the given help topic);
// always true.
bool ShowFoundIn(QObject *form, const QString &what, const QString &where, int32_t helpContext);
