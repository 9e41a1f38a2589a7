/*
 * Routes notices to the notifier that current points to, or to a standard-error fallback while it
 * is null. The choice is made afresh at each call, so a replacement takes effect from the next
 * notice.
 */
#include "notifier.h"

#include <cstdio>

namespace {

class TStdErrNotifier : public TNotifier {
public:
    int Notify(const TNotice &notice) override
    {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(notice.caption), qUtf8Printable(notice.text));
        return notice.defaultButton;
    }
};

// Process-wide: the program tells its user through one notifier at a time.
TStdErrNotifier stdErrNotifier;
TNotifier *current = nullptr;

}  // namespace

TNotifier &Notifier() { return current ? *current : stdErrNotifier; }

void SetNotifier(TNotifier *notifier) { current = notifier; }

void NotifyMessage(TNoticeKind kind, const QString &caption, const QString &text)
{
    TNotice n;
    n.kind = kind;
    n.caption = caption;
    n.text = text;
    Notifier().Notify(n);
}

bool NotifyConfirm(const QString &caption, const QString &text, bool defaultYes)
{
    TNotice n;
    n.kind = TNoticeKind::Confirmation;
    n.caption = caption;
    n.text = text;
    n.buttons = {nbYes, nbNo};
    n.defaultButton = defaultYes ? nbYes : nbNo;
    // Any answer but nbYes counts as no; the standard-error fallback therefore returns defaultYes
    // itself.
    return Notifier().Notify(n) == nbYes;
}

// Saves current before replacing it, so nested scopes must end in reverse order.
TScopedNotifier::TScopedNotifier(TNotifier &notifier) : installed_(current, &notifier) {}
