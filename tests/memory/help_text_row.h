#pragma once
// Legacylift's window made with its help text read from path. Its own file:
// the window's headers and the converter's name some types alike.
#include <QString>

void ShowHelpText(const QString &path);
