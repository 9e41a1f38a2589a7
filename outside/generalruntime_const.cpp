/*
 * Asks PrivateWorkingFolder anew on each call, keeping no copy here.
 */
#include "generalruntime_const.h"

#include "outside/user_folders.h"

QString my_temp_path() { return PrivateWorkingFolder(); }
