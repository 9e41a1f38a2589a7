#pragma once
// The start and end of every program of the suite.
//
// The program block calls StartUpSuiteUnits at the head of main, after the
// application object exists and before any form, and ShutDownSuiteUnits after
// its event loop has ended. Start-up runs, in this order: registration with
// the settings store and the copy of its log name and colours, a fresh
// progress reporter, the shell-contact state, and the font facts. Shut-down
// runs the end steps in the reverse order, each writing its "quit" line to
// the log when logging is on, and unregisters the main window.

// Runs the start-up steps for the given tool on the first call only; later
// calls change nothing (also after a shut-down).
void StartUpSuiteUnits(int tool);
// Runs the end steps once, after a start-up; otherwise does nothing.
void ShutDownSuiteUnits();
