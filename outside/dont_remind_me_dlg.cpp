#include "dont_remind_me_dlg.h"

#include <QCoreApplication>
#include <QHash>
#include <QScopedValueRollback>
#include <QVariant>

// Process-wide: the program shows one reminder dialog at a time.
bool Global_TimedOut = false;

namespace {

TCentredDialogExtras *currentExtras = nullptr;

// The program's name as its windows show it. The display name belongs to a
// GUI application, which this Core unit reads through the application's
// property; without one (or without a display name) it is the program's name.
QString ProgramDisplayName()
{
    const QCoreApplication *app = QCoreApplication::instance();
    const QString displayName = app ? app->property("applicationDisplayName").toString() : QString();
    return displayName.isEmpty() ? QCoreApplication::applicationName() : displayName;
}

// Texts the user asked not to be reminded of, with the answer given then.
QHash<QString, int> &DontRemindAnswers()
{
    static QHash<QString, int> answers;
    return answers;
}

}  // namespace

TCentredDialogExtras *CurrentCentredDialogExtras() { return currentExtras; }

int FormCentredMessageDlg(QObject *form, const QString &text, TNoticeKind kind, const QList<int> &buttons,
                          int32_t helpContext, bool &timedOut, int timeoutSeconds, bool offerDontRemind,
                          int defaultButton)
{
    if (offerDontRemind) {
        const auto remembered = DontRemindAnswers().constFind(text);
        if (remembered != DontRemindAnswers().constEnd()) {
            timedOut = false;
            return remembered.value();
        }
    }
    TNotice notice;
    notice.kind = kind;
    notice.caption = ProgramDisplayName();
    notice.text = text;
    notice.buttons = buttons;
    if (defaultButton != 0)
        notice.defaultButton = defaultButton;
    else {
        // The first button that is an answer; Help never is.
        notice.defaultButton = nbOK;
        for (int button : buttons)
            if (button != nbHelp) {
                notice.defaultButton = button;
                break;
            }
    }

    TCentredDialogExtras extras;
    extras.form = form;
    extras.helpContext = helpContext;
    extras.timeoutSeconds = std::max(0, timeoutSeconds);
    extras.offerDontRemind = offerDontRemind;
    int answer = 0;
    {
        // The extras are current for this call only, so that a box opened
        // from inside another box's notifier finds its own.
        const QScopedValueRollback<TCentredDialogExtras *> current(currentExtras, &extras);
        answer = Notifier().Notify(notice);
    }
    timedOut = extras.timedOut;
    if (offerDontRemind && extras.dontRemindChosen && !extras.timedOut)
        DontRemindAnswers().insert(text, answer);
    return answer;
}

void ClearDontRemindChoices() { DontRemindAnswers().clear(); }
