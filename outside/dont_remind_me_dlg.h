#pragma once
// The suite's centred message box: a notice shown over a given form, with a
// help context, an optional time-out and an optional "don't remind me" box.
//
// It goes through the notifier like every notice. The parts a notice does
// not carry (the form, the help context, the time-out and the reminder box)
// are handed to the notifier for the length of the call through
// CurrentCentredDialogExtras(); a notifier that shows a real box reads them
// there and writes back whether the box timed out and whether the user asked
// not to be reminded.

#include "notifier.h"

#include <QObject>

#include <cstdint>

// Answers beyond those of TNoticeButton, with the classic values.
constexpr int nbAll = 8;
constexpr int nbNoToAll = 9;
constexpr int nbYesToAll = 10;
// The Help button shows help for the notice's help context and leaves the
// box open; it is never an answer.
constexpr int nbHelp = 11;

// Set by a centred box that closed itself because nobody answered in time.
extern bool Global_TimedOut;

struct TCentredDialogExtras {
    QObject *form = nullptr;   // the form to centre on; null: the active window
    int32_t helpContext = 0;   // the topic of the Help button; 0 none
    int timeoutSeconds = 0;    // closes by itself with the default answer after this long; 0 never
    bool offerDontRemind = false;
    // Written by the notifier.
    bool timedOut = false;
    bool dontRemindChosen = false;
};

// The extras of the centred box being shown; null outside FormCentredMessageDlg.
TCentredDialogExtras *CurrentCentredDialogExtras();

// Shows `text` over `form` and returns the answer (an nb... value). The
// caption is the program's display name: the window system adds that name to
// a title that lacks it, so a box titled with the program's file name would
// show both. `timedOut` (normally Global_TimedOut) tells afterwards whether
// the box closed itself. With `offerDontRemind`, a
// user who ticks the box is not asked the same text again in this run: later
// calls return that first answer at once. `defaultButton` 0 takes the
// first button.
int FormCentredMessageDlg(QObject *form, const QString &text, TNoticeKind kind, const QList<int> &buttons,
                          int32_t helpContext, bool &timedOut, int timeoutSeconds = 0, bool offerDontRemind = false,
                          int defaultButton = 0);

// Forgets every "don't remind me" choice of this run.
void ClearDontRemindChoices();
