#include "message_box_notifier.h"

#include "outside/dont_remind_me_dlg.h"
#include "tool_data_module.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

std::function<void(int32_t)> NoticeHelpHandler;

namespace {

QMessageBox::Icon IconOf(TNoticeKind kind)
{
    switch (kind) {
    case TNoticeKind::Warning: return QMessageBox::Warning;
    case TNoticeKind::Error: return QMessageBox::Critical;
    case TNoticeKind::Confirmation: return QMessageBox::Question;
    case TNoticeKind::Information: break;
    }
    return QMessageBox::Information;
}

QMessageBox::StandardButton StandardButtonOf(int button)
{
    switch (button) {
    case nbOK: return QMessageBox::Ok;
    case nbCancel: return QMessageBox::Cancel;
    case nbAbort: return QMessageBox::Abort;
    case nbRetry: return QMessageBox::Retry;
    case nbIgnore: return QMessageBox::Ignore;
    case nbYes: return QMessageBox::Yes;
    case nbNo: return QMessageBox::No;
    case nbNoToAll: return QMessageBox::NoToAll;
    case nbYesToAll: return QMessageBox::YesToAll;
    case nbHelp: return QMessageBox::Help;
    default: return QMessageBox::NoButton;
    }
}

void ShowHelp(int32_t helpContext)
{
    if (NoticeHelpHandler)
        NoticeHelpHandler(helpContext);
    else if (DataModuleMorvelin)
        DataModuleMorvelin->HandleAHelpFileChoice(helpContext);
}

// The title of a box: its caption, or the program's display name where the
// notice has none or names the program by its file name ("formatmill"), as
// the window system would add the display name to it ("formatmill —
// Formatmill").
QString BoxTitle(const QString &caption)
{
    if (caption.isEmpty() || caption == QCoreApplication::applicationName())
        return QGuiApplication::applicationDisplayName();
    return caption;
}

// The suite's texts break lines with a carriage return.
QString BoxText(const QString &text)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

TMessageBoxNotifier messageBoxNotifier;

}  // namespace

QString DontRemindMeText() { return QStringLiteral("Don't remind me again"); }

int TMessageBoxNotifier::Notify(const TNotice &notice)
{
    TCentredDialogExtras *extras = CurrentCentredDialogExtras();
    QWidget *parent = extras ? qobject_cast<QWidget *>(extras->form) : nullptr;
    if (!parent)
        parent = QApplication::activeWindow();

    QMessageBox box(IconOf(notice.kind), BoxTitle(notice.caption), BoxText(notice.text), QMessageBox::NoButton, parent);
    const QList<int> buttons = notice.buttons.isEmpty() ? QList<int>{nbOK} : notice.buttons;
    QHash<QAbstractButton *, int> answers;
    QAbstractButton *defaultButton = nullptr;
    QAbstractButton *helpButton = nullptr;
    QPushButton *enterButton = nullptr;  // the default, else the first button but Help
    for (int button : buttons) {
        QAbstractButton *b = nullptr;
        const QMessageBox::StandardButton standard = StandardButtonOf(button);
        if (standard != QMessageBox::NoButton)
            b = box.addButton(standard);
        else if (button == nbAll)
            b = box.addButton(QStringLiteral("All"), QMessageBox::AcceptRole);
        if (!b)
            continue;
        answers.insert(b, button);
        if (button == nbHelp)
            helpButton = b;
        if (button == notice.defaultButton)
            defaultButton = b;
        else if (!enterButton && button != nbHelp)
            enterButton = qobject_cast<QPushButton *>(b);
    }
    if (auto *push = qobject_cast<QPushButton *>(defaultButton))
        enterButton = push;
    if (enterButton)
        box.setDefaultButton(enterButton);
    if (extras && extras->offerDontRemind)
        box.setCheckBox(new QCheckBox(DontRemindMeText()));

    QTimer timeout;
    if (extras && extras->timeoutSeconds > 0) {
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &box, [&box, extras, defaultButton] {
            extras->timedOut = true;
            if (defaultButton)
                defaultButton->click();
            else
                box.reject();
        });
        timeout.start(extras->timeoutSeconds * 1000);
    }

    // Help shows the topic and leaves the box open. Pressing Help gave it
    // the focus, and a focused button is the one Enter presses: the focus
    // goes back to the box's default, or Enter would only ask for help again.
    for (;;) {
        box.exec();
        if (helpButton && box.clickedButton() == helpButton) {
            ShowHelp(extras ? extras->helpContext : 0);
            if (enterButton) {
                box.setDefaultButton(enterButton);
                enterButton->setFocus();
            }
            continue;
        }
        break;
    }
    if (extras && box.checkBox())
        extras->dontRemindChosen = box.checkBox()->isChecked();
    const auto answer = answers.constFind(box.clickedButton());
    if (answer != answers.constEnd())
        return answer.value();
    // Closed without a button: the way out the box offers.
    for (int way : {nbCancel, nbNo})
        if (buttons.contains(way))
            return way;
    return notice.defaultButton;
}

void InstallMessageBoxNotifier() { SetNotifier(&messageBoxNotifier); }
