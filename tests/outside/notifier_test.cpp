/*
 * Covers the route from NotifyMessage and NotifyConfirm to whichever notifier is installed. A
 * recording notifier, put in place by a scoped object, stores the notices and returns a preset
 * answer to questions. The tests read back what was stored, check how an answer or the default
 * becomes a yes or no, and check that leaving a scope brings the previous notifier back.
 */
#include "outside/notifier.h"
#include "testsupport.h"

#include <gtest/gtest.h>

TEST(Notifier, RecorderKeepsEveryNoticeInOrder)
{
    TRecordingNotifier recorder;
    // Declared after the recorder, so it is destroyed first and the recorder is no longer
    // installed when its own lifetime ends.
    TScopedNotifier scope(recorder);
    NotifyMessage(TNoticeKind::Warning, QStringLiteral("Fatal Error"), QStringLiteral("Can't start \rx"));
    NotifyMessage(TNoticeKind::Information, QStringLiteral("c"), QStringLiteral("t"));
    // An assertion that stops the test, because the lines below index both notices.
    ASSERT_EQ(recorder.notices.size(), 2);
    EXPECT_EQ(recorder.notices[0].kind, TNoticeKind::Warning);
    EXPECT_EQ(recorder.notices[0].caption, QStringLiteral("Fatal Error"));
    EXPECT_EQ(recorder.notices[0].text, QStringLiteral("Can't start \rx"));
    EXPECT_EQ(recorder.notices[1].kind, TNoticeKind::Information);
}

TEST(Notifier, ConfirmFollowsTheAnswer)
{
    struct Case {
        int answer;
        bool defaultYes;
        bool expected;
    } cases[] = {
        {nbYes, false, true},
        {nbNo, true, false},
        {nbOK, true, true},    // not a button of the question: the default counts
        {nbOK, false, false},
    };
    for (const Case &c : cases) {
        TRecordingNotifier recorder(c.answer);
        TScopedNotifier scope(recorder);
        EXPECT_EQ(NotifyConfirm(QStringLiteral("c"), QStringLiteral("q"), c.defaultYes), c.expected)
            << c.answer << " " << c.defaultYes;
        ASSERT_EQ(recorder.notices.size(), 1);
        EXPECT_EQ(recorder.notices[0].kind, TNoticeKind::Confirmation);
        EXPECT_EQ(recorder.notices[0].buttons, (QList<int>{nbYes, nbNo}));
    }
}

TEST(Notifier, ScopesNestAndRestore)
{
    TNotifier *before = &Notifier();
    TRecordingNotifier outer, inner;
    {
        TScopedNotifier a(outer);
        {
            TScopedNotifier b(inner);
            NotifyMessage(TNoticeKind::Error, QString(), QStringLiteral("inner"));
        }
        NotifyMessage(TNoticeKind::Error, QString(), QStringLiteral("outer"));
    }
    EXPECT_EQ(inner.notices.size(), 1);
    ASSERT_EQ(outer.notices.size(), 1);
    EXPECT_EQ(outer.notices[0].text, QStringLiteral("outer"));
    // Compares addresses: the very same notifier object must be back, not merely an equal one.
    EXPECT_EQ(&Notifier(), before);
}

TEST(Notifier, WithoutOneInstalledTheDefaultButtonAnswers)
{
    SetNotifier(nullptr);
    // With no notifier to ask, the third argument alone decides, so the same question gives both
    // results.
    EXPECT_TRUE(NotifyConfirm(QStringLiteral("c"), QStringLiteral("q"), true));
    EXPECT_FALSE(NotifyConfirm(QStringLiteral("c"), QStringLiteral("q"), false));
}
