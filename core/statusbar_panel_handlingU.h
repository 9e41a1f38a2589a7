#pragma once
// Status-bar panels as the core sees them.
//
// The core cannot reach widgets, so it talks to a status bar through this
// small interface; the user interface implements it over its status bar with
// numbered text panels and hands the object to whoever shows text there (the
// progress reporter, for one).

#include <QString>

#include <cstdint>

class TStatusPanelBar {
public:
    virtual ~TStatusPanelBar() = default;
    virtual int PanelCount() const = 0;
    // Only called with 0 <= index < PanelCount().
    virtual void SetPanelText(int index, const QString &text) = 0;
};

// Sets the text of one panel. The index is masked to its low seven bits
// (130 addresses panel 2); a masked index not below the panel count changes
// nothing. A missing bar is a programming error: it raises Exception with
// "status bar not assigned".
void SetStatusPanelText(TStatusPanelBar *bar, const QString &text, uint8_t panelIndex);
