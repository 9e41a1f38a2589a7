#pragma once
// What the tests of the version 1 to 3 units share: a notifier that keeps
// each notice with its help context, and a fixture that starts every case
// from the start values of the units' state.

#include "programs/legacylift/legacy_state.h"

#include "outside/dont_remind_me_dlg.h"
#include "outside/notifier.h"

#include "testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// Removes a tree by the raw bytes of its names, which need not be UTF-8
// (the class library's removal passes over such names and leaves their
// folders behind). Links are removed, never followed; a folder without
// write or search permission is opened up first.
inline void RemoveTreeByRawName(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    ::chmod(path.constData(), 0700);
    if (DIR *folder = ::opendir(path.constData())) {
        QList<QByteArray> names;
        while (const dirent *entry = ::readdir(folder)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(folder);
        for (const QByteArray &name : names)
            RemoveTreeByRawName(path + '/' + name);
    }
    ::rmdir(path.constData());
}

// The suite's own language-information file as the checkout holds it; the
// build copies it into the programs' "instructions" folder.
inline QString ShippedLanguageInfo()
{
    return QDir::cleanPath(testsupport::dataFile(QStringLiteral("../../programs/legacylift/instructions/langinfo.txt")));
}

struct TSeenNotice {
    TNotice notice;
    int32_t helpContext = 0;
};

class TLegacyRecorder : public TNotifier {
public:
    int Notify(const TNotice &notice) override
    {
        const TCentredDialogExtras *extras = CurrentCentredDialogExtras();
        seen.append({notice, extras ? extras->helpContext : 0});
        return answer;
    }
    QList<TSeenNotice> seen;
    int answer = nbOK;
};

class LegacyTest : public ::testing::Test {
protected:
    LegacyTest() : scoped_(recorder)
    {
        ResetLegacyState();
        LegacyState().langinfo_places = {scratch.file(QStringLiteral("langinfo.txt"))};
    }
    ~LegacyTest() override
    {
        ResetLegacyState();
        // Before the scratch folder's own removal, which would leave a name
        // that is not UTF-8 behind.
        RemoveTreeByRawName(QFile::encodeName(scratch.path()));
    }

    // Writes the language-information file the state names.
    void writeLangInfo(const QByteArray &lines) { scratch.write(QStringLiteral("langinfo.txt"), lines); }

    testsupport::ScratchDir scratch;
    TLegacyRecorder recorder;

private:
    TScopedNotifier scoped_;
};
