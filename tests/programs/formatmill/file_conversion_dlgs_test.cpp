/*
 * Puts a recording notifier in place of the real one, calls the box functions of the file
 * conversion and compares what reached the notifier. The notice carries kind, buttons, default
 * button and text, while help context, form and time limit travel beside it in the centred dialog
 * extras, so the recorder reads both during the same call. The preset answer goes back through the
 * box function, which shows how a button becomes true, false or a code. The time-out goes back
 * through the extras instead, and ends up in a global flag that outlives the box.
 */
#include "programs/formatmill/file_conversion_dlgs.h"

#include "outside/dont_remind_me_dlg.h"
#include "outside/generalruntime_const.h"

#include <QGuiApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Keeps every box with what the centred box hands over besides the notice,
// and answers with a preset button.
class TBoxRecorder : public TNotifier {
public:
    // The defaults differ from what the tests expect (help -1, no form, time limit -1, reminder
    // offered). A box that reaches the recorder without extras therefore fails the comparisons
    // instead of passing by chance.
    struct TBox {
        TNotice notice;
        int32_t helpContext = -1;
        QObject *form = nullptr;
        int timeoutSeconds = -1;
        bool offerDontRemind = true;
    };
    int Notify(const TNotice &notice) override
    {
        TBox box{notice};
        // The pointer can be null, and then the defaults of the record stand. The extras are read
        // here, during the call, and copied by value, so the record does not depend on how long
        // they live.
        if (TCentredDialogExtras *extras = CurrentCentredDialogExtras()) {
            box.helpContext = extras->helpContext;
            box.form = extras->form;
            box.timeoutSeconds = extras->timeoutSeconds;
            box.offerDontRemind = extras->offerDontRemind;
            // The one field that is written and not read: it plays the part of a box closed by its
            // timer.
            extras->timedOut = timeOut;
        }
        boxes.append(box);
        return answer;
    }
    QList<TBox> boxes;
    int answer = nbOK;
    bool timeOut = false;
};

class ConversionDialogs : public ::testing::Test {
protected:
    TBoxRecorder boxes;
    // Declared after the recorder, so it is built later and destroyed earlier; the recorder exists
    // for as long as it is installed.
    TScopedNotifier scoped{boxes};
    QObject form;
};

}  // namespace

TEST_F(ConversionDialogs, EachBoxHasItsKindButtonsDefaultAndHelp)
{
    const QString file = QStringLiteral("/x/units.txt");
    const struct {
        const char *what;
        // A std::function and not a plain function pointer, because the "no units" row needs a
        // lambda that captures the file name.
        std::function<bool(QObject *)> show;
        TNoticeKind kind;
        QList<int> buttons;
        int defaultButton;
        int32_t help;
        QString text;
        int yesAnswer;  // the answer that gives true
    } cases[] = {
        {"PDF", PDFConversionTricky, TNoticeKind::Warning, {nbOK, nbHelp}, nbOK, 4850,
         MVPDFConversionTricky.toString(), nbOK},
        {"scrambling copies", EncryptCopiesOnly, TNoticeKind::Error, {nbOK, nbHelp}, nbOK, 4850,
         MVEncryptCopiesOnly.toString(), nbOK},
        {"scrambling key", CannotEncryptWithoutEncryptStr, TNoticeKind::Error, {nbOK, nbHelp}, nbOK, 4850,
         MVCannotEncryptWithoutEncryptStr.toString(), nbOK},
        {"paragraph marker", ToRemoveLineBreaksParaMustBeDefined, TNoticeKind::Error, {nbOK, nbHelp}, nbOK, 4850,
         MVToRemoveLineBreaksParaMustBeDefined.toString(), nbOK},
        {".txt regardless", ConvertToTXTRegardlessOfExtension, TNoticeKind::Information, {nbYes, nbNo, nbHelp}, nbYes,
         4850, MVConvertToTXTRegardlessOfExtension.toString(), nbYes},
        {"Escape", EscapePressed, TNoticeKind::Confirmation, {nbYes, nbNo}, nbYes, 0, MVEscapePressed.toString(),
         nbYes},
        {"this folder first", FinishThisFolderFirst, TNoticeKind::Confirmation, {nbYes, nbNo}, nbYes, 0,
         MVFinishThisFolderFirst.toString(), nbYes},
        {"no units", [&](QObject *f) { return NoMWUsFoundInX(f, file); }, TNoticeKind::Error, {nbOK}, nbOK, 5260,
         QStringLiteral("No multi-word units found in /x/units.txt"), nbOK},
    };
    for (const auto &c : cases) {
        // A box with a single OK is also answered with No and Cancel, though it has neither
        // button. This shows that only the one expected answer gives true: for the PDF box nbOK
        // gives true, nbNo and nbCancel give false.
        for (const int answer : {c.yesAnswer, int(nbNo), int(nbCancel)}) {
            boxes.boxes.clear();
            boxes.answer = answer;
            EXPECT_EQ(c.show(&form), answer == c.yesAnswer) << c.what << " answered " << answer;
            // An assertion that stops the test, since the next line takes element 0 of the list.
            ASSERT_EQ(boxes.boxes.size(), 1) << c.what;
            const TBoxRecorder::TBox &box = boxes.boxes[0];
            EXPECT_EQ(box.notice.kind, c.kind) << c.what;
            EXPECT_EQ(box.notice.buttons, c.buttons) << c.what;
            EXPECT_EQ(box.notice.defaultButton, c.defaultButton) << c.what;
            EXPECT_EQ(box.notice.text, c.text) << c.what;
            EXPECT_EQ(box.helpContext, c.help) << c.what;
            EXPECT_EQ(box.form, &form) << c.what;
            EXPECT_EQ(box.timeoutSeconds, 0) << c.what;
            EXPECT_FALSE(box.offerDontRemind) << c.what;
        }
    }
}

TEST_F(ConversionDialogs, TheConfirmationQuestionReturnsTheAnswerChosen)
{
    EXPECT_EQ(OKToConvertText(QStringLiteral("the cat sat"), QStringLiteral("\"cat\" -> \"dog\"")),
              QStringLiteral("OK to convert\r...the cat sat...\rusing the rule\r\"cat\" -> \"dog\"?"));
    // Plain numbers on purpose: callers get the button code itself, so a renumbered constant has
    // to show up here. They stand for Yes, Ignore, No to all and Yes to all, as the last lines of
    // the test pin down.
    for (const int answer : {6, 5, 9, 10}) {
        boxes.boxes.clear();
        boxes.answer = answer;
        EXPECT_EQ(OKToConvertUsingTheRule(&form, QStringLiteral("ctx"), QStringLiteral("rule")), answer);
        ASSERT_EQ(boxes.boxes.size(), 1);
        const TBoxRecorder::TBox &box = boxes.boxes[0];
        EXPECT_EQ(box.notice.kind, TNoticeKind::Confirmation);
        EXPECT_EQ(box.notice.buttons, (QList<int>{nbYes, nbIgnore, nbNoToAll, nbYesToAll, nbHelp}));
        EXPECT_EQ(box.notice.defaultButton, int(nbYes));
        EXPECT_EQ(box.notice.text, QString(MVOKToConvert) + QStringLiteral("\r...ctx...\r") + QString(MVUsingTheRule) +
                                       QStringLiteral("\rrule?"));
        EXPECT_EQ(box.helpContext, 2550);
        EXPECT_EQ(box.form, &form);
    }
    // The fixed codes are those of the box's buttons.
    EXPECT_EQ(int(nbYes), 6);
    EXPECT_EQ(int(nbIgnore), 5);
    EXPECT_EQ(nbNoToAll, 9);
    EXPECT_EQ(nbYesToAll, 10);
}

TEST_F(ConversionDialogs, FoundInIsAlwaysTrue)
{
    // Even Cancel gives true, so a caller learns nothing from the result about how the box was
    // closed.
    for (const int answer : {int(nbOK), int(nbCancel)}) {
        boxes.boxes.clear();
        boxes.answer = answer;
        EXPECT_TRUE(ShowFoundIn(&form, QStringLiteral("No valid columns"), QStringLiteral("abc"), 4853));
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].notice.kind, TNoticeKind::Error);
        EXPECT_EQ(boxes.boxes[0].notice.buttons, (QList<int>{nbOK, nbHelp}));
        EXPECT_EQ(boxes.boxes[0].notice.text, QStringLiteral("No valid columns found in abc"));
        EXPECT_EQ(boxes.boxes[0].helpContext, 4853);
    }
    // Format placeholders in the texts are taken as text.
    boxes.boxes.clear();
    ShowFoundIn(&form, QStringLiteral("%s"), QStringLiteral("%d"), 1);
    EXPECT_EQ(boxes.boxes[0].notice.text, QStringLiteral("%s found in %d"));
}

TEST_F(ConversionDialogs, ABoxThatTimedOutSetsTheSharedFlag)
{
    // Starts from false, so that the true seen below can only come from the first box.
    Global_TimedOut = false;
    boxes.timeOut = true;
    boxes.answer = nbYes;
    EXPECT_TRUE(EscapePressed(&form));
    EXPECT_TRUE(Global_TimedOut);
    boxes.timeOut = false;
    // The flag belongs to the latest box: one that is answered in time sets it back to false.
    EscapePressed(&form);
    EXPECT_FALSE(Global_TimedOut);
}

TEST(FormatmillBoxes, EveryBoxIsTitledWithTheProgramsDisplayNameOnce)
{
    // The display name is shared by the whole process. It is put back before the first assertion,
    // because a failing ASSERT leaves the test at once and would otherwise hand the changed name
    // to later tests.
    const QString fileName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Formatmill"));
    TBoxRecorder recorder;
    TScopedNotifier recording(recorder);
    EscapePressed(nullptr);
    NotifyMessage(TNoticeKind::Warning, QStringLiteral("Keywords"), QStringLiteral("a caption of its own"));
    QGuiApplication::setApplicationDisplayName(fileName);
    ASSERT_EQ(recorder.boxes.size(), 2);
    EXPECT_EQ(recorder.boxes[0].notice.caption, QStringLiteral("Formatmill"));
    EXPECT_EQ(recorder.boxes[1].notice.caption, QStringLiteral("Keywords"));
}
