#pragma once
// What the tests of the version 1 to 3 units share: a notifier that keeps
// each notice with its help context, and a fixture that starts every case
// from the start values of the units' state.

#include "programs/legacylift/legacy_state.h"

#include "outside/dont_remind_me_dlg.h"
#include "outside/notifier.h"

#include "testsupport.h"

#include <gtest/gtest.h>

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
    ~LegacyTest() override { ResetLegacyState(); }

    // Writes the language-information file the state names.
    void writeLangInfo(const QByteArray &lines) { scratch.write(QStringLiteral("langinfo.txt"), lines); }

    testsupport::ScratchDir scratch;
    TLegacyRecorder recorder;

private:
    TScopedNotifier scoped_;
};
