/*
 * Drives the message box functions with real modal boxes and checks the answers they return. Such
 * a call blocks in an event loop of its own, so a test first queues an action that will find the
 * box and play the user, and then makes the call. The fixture clears remembered answers beforehand
 * and collects help requests in a list, which keeps one test from affecting the next.
 */
#include "outside/dont_remind_me_dlg.h"
#include "shell/message_box_notifier.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Plays the user once the box is up: `act` gets the box.
void WhenTheBoxIsUp(std::function<void(QMessageBox *)> act)
{
    // The timer fires in the event loop that the box runs. When no modal box is up yet the
    // function queues itself again, so it polls once per loop turn. act is copied because the
    // closure outlives this call.
    QTimer::singleShot(0, [act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            WhenTheBoxIsUp(act);
            return;
        }
        act(box);
    });
}

// The same once the box is the active window, so that keys and focus reach it.
void WhenTheBoxIsActive(std::function<void(QMessageBox *)> act)
{
    QTimer::singleShot(0, [act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A box can be modal before it becomes the active window, so both are waited for.
        if (!box || !box->isActiveWindow()) {
            WhenTheBoxIsActive(act);
            return;
        }
        act(box);
    });
}

QAbstractButton *ButtonOf(QMessageBox *box, QMessageBox::StandardButton which) { return box->button(which); }

class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A remembered answer would keep a box from appearing, and the queued action would wait in
        // vain.
        ClearDontRemindChoices();
        NoticeHelpHandler = [this](int32_t context) { helpShown.append(context); };
    }
    // The handler captures this fixture, so it must go before the fixture does.
    void TearDown() override { NoticeHelpHandler = nullptr; }
    TMessageBoxNotifier notifier;
    // Declared after notifier, which it is built from: members are destroyed in reverse, so scope
    // goes first.
    TScopedNotifier scope{notifier};
    QList<int32_t> helpShown;
};

}  // namespace

TEST_F(MessageBoxes, TheClickedButtonIsTheAnswer)
{
    QWidget form;
    form.show();
    QString shownText;
    QWidget *shownOver = nullptr;
    WhenTheBoxIsUp([&](QMessageBox *box) {
        shownText = box->text();
        shownOver = box->parentWidget();
        ButtonOf(box, QMessageBox::No)->click();
    });
    // Starts true, so the call itself must set it to false.
    bool timedOut = true;
    EXPECT_EQ(FormCentredMessageDlg(&form, QStringLiteral("one\rtwo"), TNoticeKind::Confirmation, {nbYes, nbNo}, 0,
                                    timedOut),
              nbNo);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(shownText, QStringLiteral("one\ntwo"));
    EXPECT_EQ(shownOver, &form);
}

TEST_F(MessageBoxes, HelpShowsTheTopicAndKeepsTheBoxOpen)
{
    WhenTheBoxIsUp([](QMessageBox *box) {
        ButtonOf(box, QMessageBox::Help)->click();
        WhenTheBoxIsUp([](QMessageBox *again) { ButtonOf(again, QMessageBox::Ok)->click(); });
    });
    bool timedOut = false;
    EXPECT_EQ(FormCentredMessageDlg(nullptr, QStringLiteral("x"), TNoticeKind::Error, {nbOK, nbHelp}, 4850, timedOut),
              nbOK);
    EXPECT_EQ(helpShown, QList<int32_t>{4850});
}

TEST_F(MessageBoxes, EnterAfterHelpAnswersTheBox)
{
    // Help is pressed as the mouse presses it, taking the focus; back in the
    // box, Enter must give the box's default answer, not Help once more.
    WhenTheBoxIsActive([](QMessageBox *box) {
        QAbstractButton *help = ButtonOf(box, QMessageBox::Help);
        help->setFocus();
        help->click();
        WhenTheBoxIsActive([](QMessageBox *again) {
            QWidget *focused = again->focusWidget() ? again->focusWidget() : again;
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(focused, &enter);
            // Should Enter have asked for help again, the box is back: close it.
            QTimer::singleShot(0, [box = QPointer<QMessageBox>(again)] {
                // The pointer is null if the box is gone by now. Rejecting a box that came back
                // ends the wait, and helpShown then holds 4850 twice, so the test fails instead of
                // hanging.
                if (box && box->isVisible())
                    box->reject();
            });
        });
    });
    bool timedOut = false;
    EXPECT_EQ(FormCentredMessageDlg(nullptr, QStringLiteral("x"), TNoticeKind::Warning, {nbYes, nbNo, nbHelp}, 4850,
                                    timedOut, 0, false, nbYes),
              nbYes);
    EXPECT_EQ(helpShown, QList<int32_t>{4850});
}

TEST_F(MessageBoxes, DontRemindMeIsHonoured)
{
    WhenTheBoxIsUp([](QMessageBox *box) {
        ASSERT_NE(box->checkBox(), nullptr);
        EXPECT_EQ(box->checkBox()->text(), DontRemindMeText());
        box->checkBox()->setChecked(true);
        ButtonOf(box, QMessageBox::Yes)->click();
    });
    bool timedOut = false;
    const QString text = QStringLiteral("Again?");
    EXPECT_EQ(FormCentredMessageDlg(nullptr, text, TNoticeKind::Confirmation, {nbYes, nbNo}, 0, timedOut, 0, true),
              nbYes);
    // No box this time: a box would wait for ever, as nobody clicks.
    EXPECT_EQ(FormCentredMessageDlg(nullptr, text, TNoticeKind::Confirmation, {nbYes, nbNo}, 0, timedOut, 0, true),
              nbYes);
}

TEST_F(MessageBoxes, ClosingWithoutAButtonTakesTheWayOut)
{
    WhenTheBoxIsUp([](QMessageBox *box) { box->reject(); });
    TNotice notice;
    notice.text = QStringLiteral("x");
    notice.buttons = {nbYes, nbNo};
    // The default differs from the expected No, which shows that closing does not just take the
    // default.
    notice.defaultButton = nbYes;
    EXPECT_EQ(Notifier().Notify(notice), nbNo);
}

TEST_F(MessageBoxes, ABoxThatTimesOutGivesItsDefault)
{
    bool timedOut = false;
    // No action is queued: the limit of 1 ends the box, and the default No comes back with
    // timedOut set.
    EXPECT_EQ(FormCentredMessageDlg(nullptr, QStringLiteral("Waiting"), TNoticeKind::Confirmation, {nbYes, nbNo}, 0,
                                    timedOut, 1, false, nbNo),
              nbNo);
    EXPECT_TRUE(timedOut);
}

TEST_F(MessageBoxes, AreTitledWithTheProgramsDisplayNameOnce)
{
    // The display name belongs to the whole process, so it is put back at the end.
    const QString before = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Formatmill"));
    // An empty caption and one equal to the application name both give the display name; another
    // caption stands alone, with no name added.
    const QList<std::pair<QString, QString>> captionsAndTitles = {
        {QString(), QStringLiteral("Formatmill")},
        {QCoreApplication::applicationName(), QStringLiteral("Formatmill")},
        {QStringLiteral("Keywords"), QStringLiteral("Keywords")},
    };
    for (const auto &[caption, title] : captionsAndTitles) {
        QString shownTitle;
        WhenTheBoxIsUp([&shownTitle](QMessageBox *box) {
            shownTitle = box->windowTitle();
            box->reject();
        });
        NotifyMessage(TNoticeKind::Information, caption, QStringLiteral("x"));
        EXPECT_EQ(shownTitle, title) << caption.toStdString();
    }
    QGuiApplication::setApplicationDisplayName(before);
}
