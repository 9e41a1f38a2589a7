#include "generalruntime_const.h"

#include "outside/file_utils.h"

QString my_temp_path() { return PrivateWorkingFolder(); }
