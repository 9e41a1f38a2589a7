#include "shared_globals.h"

#include "mykpsmall.h"

#include <QDeadlineTimer>
#include <QThread>

// Process-wide: the program's loaded lists, its one message on screen, its
// windows' painting switch and its folder, shared by all its windows.
std::array<bool, 4> Global_stopLemmaMatchLoaded{};
bool Global_ErrorMessageBusy = false;
bool Global_Busy_Dont_Show_Data = false;
QString Global_user_ReadWrite_folder;
bool Global_Reserved_For_Next_version = false;

bool WaitedFor(const bool &busy, int maxSeconds)
{
    if (!busy)
        return true;
    if (maxSeconds <= 0)
        return false;
    const QDeadlineTimer deadline(qint64(maxSeconds) * 1000);
    while (busy && !deadline.hasExpired()) {
        MyYieldProcess();
        if (busy)
            QThread::msleep(10);
    }
    return !busy;
}
