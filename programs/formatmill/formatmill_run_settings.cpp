#include "programs/formatmill/formatmill_window.h"

bool TFormTextConvert::RunSettingsAccepted() { return false; }
