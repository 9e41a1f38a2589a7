/*
 * Checks the message boxes that go through FormCentredMessageDlg without putting one on the
 * screen. A recorder stands in as the notifier: a box that would be shown hands it a notice and,
 * through CurrentCentredDialogExtras, its further settings. The recorder replies by its return
 * value and by two flags written back into those extras. Remembered answers outlive a call, so the
 * fixture clears them before each test.
 */
#include "outside/dont_remind_me_dlg.h"
#include "outside/mvelin_error_dlgs_1.h"

#include <QGuiApplication>
#include <QObject>
#include <gtest/gtest.h>

namespace {

// Records each notice with the extras it was shown with and plays the user:
// answers, ticks the reminder box or lets the box time out.
class TExtrasRecorder : public TNotifier {
public:
    // Copies the extras before writing to them, so seen holds what the dialog asked for and not
    // the simulated reply. The reply flags go into the live object, where the dialog code can read
    // them after the call. Without current extras a default set is recorded, which keeps seen and
    // notices at matching indexes. A time-out returns the default button and ignores answer.
    int Notify(const TNotice &notice) override
    {
        notices.append(notice);
        TCentredDialogExtras *extras = CurrentCentredDialogExtras();
        seen.append(extras ? *extras : TCentredDialogExtras{});
        if (extras) {
            extras->dontRemindChosen = tickDontRemind;
            extras->timedOut = timeOut;
        }
        return timeOut ? notice.defaultButton : answer;
    }
    QList<TNotice> notices;
    QList<TCentredDialogExtras> seen;
    int answer = nbOK;
    bool tickDontRemind = false;
    bool timeOut = false;
};

class CentredDialog : public ::testing::Test {
protected:
    void SetUp() override { ClearDontRemindChoices(); }
    // Must stay before scope, which is built from it: members are made in order and destroyed in
    // reverse, so scope is gone before the recorder.
    TExtrasRecorder recorder;
    TScopedNotifier scope{recorder};
};

}  // namespace

TEST_F(CentredDialog, HandsFormHelpAndTimeOutToTheNotifier)
{
    QObject form;
    // Starts as true to show that the call clears it when the user answers.
    bool timedOut = true;
    recorder.answer = nbNo;
    const int answer = FormCentredMessageDlg(&form, QStringLiteral("Go on?"), TNoticeKind::Confirmation,
                                             {nbYes, nbNo, nbHelp}, 1440, timedOut, 30, true);
    EXPECT_EQ(answer, nbNo);
    EXPECT_FALSE(timedOut);
    ASSERT_EQ(recorder.notices.size(), 1);
    EXPECT_EQ(recorder.notices[0].text, QStringLiteral("Go on?"));
    EXPECT_EQ(recorder.notices[0].kind, TNoticeKind::Confirmation);
    EXPECT_EQ(recorder.notices[0].defaultButton, nbYes);
    EXPECT_EQ(recorder.seen[0].form, &form);
    EXPECT_EQ(recorder.seen[0].helpContext, 1440);
    EXPECT_EQ(recorder.seen[0].timeoutSeconds, 30);
    EXPECT_TRUE(recorder.seen[0].offerDontRemind);
    // The extras are current only during the call, so a notifier must copy what it wants to keep.
    EXPECT_EQ(CurrentCentredDialogExtras(), nullptr);
}

TEST_F(CentredDialog, DefaultButtonIsTheFirstAnswerOrTheOneGiven)
{
    bool timedOut = false;
    // nbHelp does not count as an answer, so it is passed over although it comes first, and nbOK
    // is the default.
    FormCentredMessageDlg(nullptr, QStringLiteral("a"), TNoticeKind::Error, {nbHelp, nbOK}, 0, timedOut);
    FormCentredMessageDlg(nullptr, QStringLiteral("b"), TNoticeKind::Information, {nbYes, nbNo}, 0, timedOut, 0,
                          false, nbNo);
    ASSERT_EQ(recorder.notices.size(), 2);
    EXPECT_EQ(recorder.notices[0].defaultButton, nbOK);
    EXPECT_EQ(recorder.notices[1].defaultButton, nbNo);
}

TEST_F(CentredDialog, TimingOutSetsTheFlagAndGivesTheDefault)
{
    recorder.timeOut = true;
    Global_TimedOut = false;
    // answer is still nbOK here, which is not among the buttons, so nbYes can only come from the
    // default button of the timed-out notice.
    EXPECT_EQ(FormCentredMessageDlg(nullptr, QStringLiteral("x"), TNoticeKind::Confirmation, {nbYes, nbNo}, 0,
                                    Global_TimedOut, 5),
              nbYes);
    EXPECT_TRUE(Global_TimedOut);
    recorder.timeOut = false;
    FormCentredMessageDlg(nullptr, QStringLiteral("x"), TNoticeKind::Confirmation, {nbYes, nbNo}, 0, Global_TimedOut);
    EXPECT_FALSE(Global_TimedOut);
}

TEST_F(CentredDialog, DontRemindRepeatsTheFirstAnswerWithoutAsking)
{
    bool timedOut = false;
    recorder.answer = nbNo;
    recorder.tickDontRemind = true;
    const QString text = QStringLiteral("Remind?");
    EXPECT_EQ(FormCentredMessageDlg(nullptr, text, TNoticeKind::Confirmation, {nbYes, nbNo}, 0, timedOut, 0, true),
              nbNo);
    // The user would now say yes, so a second nbNo can only come from the remembered choice.
    recorder.answer = nbYes;
    EXPECT_EQ(FormCentredMessageDlg(nullptr, text, TNoticeKind::Confirmation, {nbYes, nbNo}, 0, timedOut, 0, true),
              nbNo);
    EXPECT_EQ(recorder.notices.size(), 1);
    // Another text, or a box without the reminder box, is still shown.
    FormCentredMessageDlg(nullptr, QStringLiteral("Other?"), TNoticeKind::Confirmation, {nbYes, nbNo}, 0, timedOut);
    FormCentredMessageDlg(nullptr, text, TNoticeKind::Confirmation, {nbYes, nbNo}, 0, timedOut);
    EXPECT_EQ(recorder.notices.size(), 3);
}

TEST_F(CentredDialog, ATimedOutAnswerIsNotRemembered)
{
    bool timedOut = false;
    // Ticking the box is not enough: on a time-out nobody chose the button, and remembering it
    // would silence the question with an answer the user never gave.
    recorder.tickDontRemind = true;
    recorder.timeOut = true;
    const QString text = QStringLiteral("Timed?");
    FormCentredMessageDlg(nullptr, text, TNoticeKind::Confirmation, {nbYes, nbNo}, 0, timedOut, 1, true);
    FormCentredMessageDlg(nullptr, text, TNoticeKind::Confirmation, {nbYes, nbNo}, 0, timedOut, 1, true);
    EXPECT_EQ(recorder.notices.size(), 2);
}

TEST_F(CentredDialog, StandardDialogsNameWhatTheyAreAbout)
{
    MenuShortcutAlreadyInUse(QStringLiteral("Ctrl+W"), QStringLiteral("Print..."), QStringLiteral("Close"));
    FailedToRead(QStringLiteral("/t/a.txt"));
    FileIsEmpty(QStringLiteral("/t/b.txt"));
    ASSERT_EQ(recorder.notices.size(), 3);
    for (const char *part : {"Ctrl+W", "\"Print...\"", "\"Close\""})
        EXPECT_TRUE(recorder.notices[0].text.contains(QLatin1String(part))) << part;
    EXPECT_TRUE(recorder.notices[1].text.contains(QLatin1String("/t/a.txt")));
    EXPECT_EQ(recorder.notices[1].kind, TNoticeKind::Error);
    EXPECT_EQ(recorder.notices[2].kind, TNoticeKind::Warning);
}

TEST_F(CentredDialog, QuestionsAreTrueOnYesOnly)
{
    recorder.answer = nbYes;
    EXPECT_TRUE(OKtoDelete(QStringLiteral("it")));
    EXPECT_TRUE(AreYouSureYouWantTo(QStringLiteral("go"), 2430));
    recorder.answer = nbNo;
    EXPECT_FALSE(InsertBrackets(QStringLiteral("a+b")));
    EXPECT_FALSE(OKtoSaveXInUnicode(QStringLiteral("f.txt")));
    ASSERT_EQ(recorder.seen.size(), 4);
    EXPECT_EQ(recorder.seen[1].helpContext, 2430);
    // The box given help context 2430 has a Help button, while the one from OKtoDelete, called
    // without a context, has none.
    EXPECT_TRUE(recorder.notices[1].buttons.contains(nbHelp));
    EXPECT_FALSE(recorder.notices[0].buttons.contains(nbHelp));
}

TEST_F(CentredDialog, IsTitledWithTheProgramsDisplayName)
{
    // The window system adds the display name to any other title, so a box
    // titled with the program's file name would show both names.
    const QString before = QGuiApplication::applicationDisplayName();
    bool timedOut = false;
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Formatmill"));
    FormCentredMessageDlg(nullptr, QStringLiteral("a"), TNoticeKind::Information, {nbOK}, 0, timedOut);
    QGuiApplication::setApplicationDisplayName(QString());  // none set: the program's name
    FormCentredMessageDlg(nullptr, QStringLiteral("b"), TNoticeKind::Information, {nbOK}, 0, timedOut);
    // The display name is shared by the whole process, so it is put back for the tests that run
    // later.
    QGuiApplication::setApplicationDisplayName(before);
    ASSERT_EQ(recorder.notices.size(), 2);
    EXPECT_EQ(recorder.notices[0].caption, QStringLiteral("Formatmill"));
    EXPECT_EQ(recorder.notices[1].caption, QCoreApplication::applicationName());
}
