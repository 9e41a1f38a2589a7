#pragma once
// This program's own main window and the decoding of commands sent to it.

#include "mdef.h"

#include <QtGlobal>

#include <cstdint>

// The same alias is declared by the message bus.
using TWindowHandle = qintptr;

// The message the shell or a calling program sends a main window to hand it
// a command (WM_USER + 1).
constexpr uint32_t MessageFromCaller = 1024 + 1;

// This program's main window as registered; 0 while none is.
extern TWindowHandle global_own_HWnd;
// The suite's default colours and typefaces, copied from the settings store
// once at start.
extern colour_and_typeface_rec global_colours_and_typefaces;

// Decodes a message from the shell or a calling program. A message 1025
// carries the sender's tool number in bits 16..23 of wParam and the command
// in its low 16 bits: the command is given back and the result is true. Any
// other message gives false and command 0.
bool MessageFromCallingProgram(uint32_t msg, qintptr wParam, qintptr lParam, int32_t &command);
