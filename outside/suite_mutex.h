#pragma once
// Named mutexes between the programs of one user, and the suite's own one.
//
// A named mutex is a lock file in the user's runtime folder (created 0700
// by the session, or our private working folder when there is none). A
// program holds the mutex while it keeps the lock; the mutex "exists" while
// a live process of this user holds it, so a lock file left behind by a
// program that died counts as absent.

#include <QString>

#include <memory>

class QLockFile;

// The name of the mutex the suite's shell holds while it runs.
inline constexpr char16_t SuiteMutexName[] = u"Morvelin 6 mutex";

// The lock file behind a mutex name (the name made safe as a file name).
QString NamedMutexPath(const QString &name);

// Whether a live process of this user holds the named mutex: the lock file
// is this user's, names this host and a process id that is running under
// this user, and a process keeps the file locked. A missing, unreadable or foreign lock file gives false.
bool NamedMutexExists(const QString &name);
bool SuiteMutexExists();

// Holds a named mutex for as long as it lives (or until Release).
class TNamedMutex {
public:
    explicit TNamedMutex(const QString &name);
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex &) = delete;
    TNamedMutex &operator=(const TNamedMutex &) = delete;

    // True when this object holds the mutex afterwards: it was free, left
    // behind by a dead process, or already held here. False while another
    // live process holds it.
    bool Acquire();
    void Release();
    bool Held() const;
    const QString &Name() const { return name_; }

private:
    QString name_;
    std::unique_ptr<QLockFile> lock_;
};
