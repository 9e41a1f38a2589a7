#pragma once
// Library code never opens a dialog: it tells the notifier, which the user
// interface implements with message boxes and tests replace with a recorder.

#include <QScopedValueRollback>
#include <QString>
#include <QStringList>

enum class TNoticeKind { Information, Warning, Error, Confirmation };

// The buttons a notice offers and the answer it gives; the values follow the
// classic message-box results so callers can compare with them.
enum TNoticeButton : int {
    nbOK = 1,
    nbCancel = 2,
    nbAbort = 3,
    nbRetry = 4,
    nbIgnore = 5,
    nbYes = 6,
    nbNo = 7,
};

struct TNotice {
    TNoticeKind kind = TNoticeKind::Information;
    QString caption;
    QString text;
    QList<int> buttons;  // empty means OK only
    int defaultButton = nbOK;
};

class TNotifier {
public:
    virtual ~TNotifier() = default;
    // Shows the notice and returns the button chosen.
    virtual int Notify(const TNotice &notice) = 0;
};

// The notifier in force. Until one is installed, notices go to standard
// error and the default button is the answer.
TNotifier &Notifier();
// Installs a notifier (not owned); null restores the standard-error one.
void SetNotifier(TNotifier *notifier);

// Shorthands for the common cases.
void NotifyMessage(TNoticeKind kind, const QString &caption, const QString &text);
bool NotifyConfirm(const QString &caption, const QString &text, bool defaultYes = true);

// A notifier that keeps every notice and answers with a preset button; for
// tests and for batch runs with nobody at the screen.
class TRecordingNotifier : public TNotifier {
public:
    explicit TRecordingNotifier(int answer = nbOK) : answer_(answer) {}
    int Notify(const TNotice &notice) override
    {
        notices.append(notice);
        return notice.buttons.isEmpty() || notice.buttons.contains(answer_) ? answer_ : notice.defaultButton;
    }
    void setAnswer(int answer) { answer_ = answer; }
    QList<TNotice> notices;

private:
    int answer_;
};

// Installs a notifier for the lifetime of the object and restores the
// previous one afterwards.
class TScopedNotifier {
public:
    explicit TScopedNotifier(TNotifier &notifier);

private:
    QScopedValueRollback<TNotifier *> installed_;
};
