#pragma once
// Font facts of the session gathered at start: the system's default locale
// and the writing systems of the installed fonts.
//
// Collecting the fonts needs the GUI library, which the core does not link;
// the user interface installs the collector before the start-up routine runs.

#include <QList>

#include <cstdint>

// The system's default locale identifier, kept at start.
extern uint32_t system_default_LCID;
// The writing systems (QFontDatabase::WritingSystem values) that the
// installed fonts cover, collected at start; empty when no collector is set.
extern QList<int> installed_font_charsets;

using TFontCharsetsCollector = QList<int> (*)();
extern TFontCharsetsCollector FontCharsetsCollector;

// The font unit's start and end steps, run by the start-up and shut-down
// routines.
void InitialiseFontStuff();
void FinaliseFontStuff();
