#pragma once
// Menu shortcuts (16-bit key code and modifier values) as Qt key sequences.

#include "outside/rtl_menus.h"

#include <QKeySequence>

// The key sequence of a shortcut; empty for 0 and for a key code that
// names no key.
QKeySequence ShortCutToKeySequence(TShortCut shortcut);
// The shortcut of the first key of a sequence; 0 when it has none that a
// shortcut can hold (Meta, or a key with no key code).
TShortCut KeySequenceToShortCut(const QKeySequence &sequence);
