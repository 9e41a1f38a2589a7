#include "file_checks.h"

#include "myfilehandling.h"

#include <sys/stat.h>

// By the names' own bytes, so that a name that is not UTF-8 (as the folder
// walker holds it) is found too.
bool DriveAndFileExist(const QString &fileName) { return !fileName.isEmpty() && NamedFileIsRegular(fileName); }

bool DriveAndFolderExist(const QString &folder)
{
    struct stat st {};
    return !folder.isEmpty() && ::stat(NativeFileName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const QString &fileName)
{
    struct stat st {};
    return ::stat(NativeFileName(fileName).constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}
