#pragma once
// The notifier of the user interface: every notice becomes a message box,
// centred on the form the centred message box names (or on the active
// window), with its help button, time-out and "don't remind me" box. A box
// whose notice has no caption, or is captioned with the program's file name,
// is titled with the program's display name.

#include "outside/notifier.h"

#include <functional>

class TMessageBoxNotifier : public TNotifier {
public:
    int Notify(const TNotice &notice) override;
};

// Puts the message-box notifier in force for the rest of the run; each
// program calls it once at start.
void InstallMessageBoxNotifier();

// What the Help button of a box does with its help context; the data
// module's help when none is set.
extern std::function<void(int32_t helpContext)> NoticeHelpHandler;

// The text of the "don't remind me" box.
QString DontRemindMeText();
