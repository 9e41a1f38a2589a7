#include "programs/classnote/teacherform.h"

#include "core/mvelin_minimal.h"
#include "outside/file_checks.h"
#include "outside/logging_utilities.h"
#include "outside/myfilehandling.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "shell/multi_tool_base.h"
#include "shell/richedit_with_links.h"
#include "shell/rtf_reader.h"
#include "shell/tool_data_module.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// "https:", "mailto:", "file:": a scheme of its own, which a bare e-mail
// address never has.
bool HasScheme(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(text).hasMatch();
}

// The link as it may appear in one log line.
QString ForLog(const QString &text)
{
    QString shown = text.left(300);
    for (QChar &c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    return shown;
}

}  // namespace

QString TeacherPageFileName()
{
    QString folder = GetInstructionsFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("teacher.rtf");
}

QString MissingTeacherPageText(const QString &pageName)
{
    // A folder name that is not valid UTF-8 shows its odd bytes as "\xNN".
    const QString page = FileNameForDisplay(pageName);
    const QFileInfo info(page);
    return QStringLiteral("The instructions page \"") + info.fileName() +
           QStringLiteral("\" was not found. It was looked for in the folder ") + info.path() +
           QStringLiteral(" (full name: ") + page + QStringLiteral(").");
}

QString UnreadableTeacherPageText(const QString &pageName)
{
    const QString page = FileNameForDisplay(pageName);
    return QStringLiteral("The instructions page \"") + QFileInfo(page).fileName() +
           QStringLiteral("\" cannot be shown: it holds no text this window can read. It may not be an RTF page, "
                          "it may be damaged, or its groups may be nested more than %1 deep. (Full name: ")
               .arg(kRtfMaxGroupDepth) +
           page + QStringLiteral(").");
}

QString LinkRefusedText(const QString &linkText)
{
    return QStringLiteral("This link is not opened: the instructions page opens only web pages (http and https) "
                          "and e-mail addresses, never files or programs.\n") +
           ForLog(linkText);
}

QString LinkNotOpenedText(const QUrl &url)
{
    const bool mail = url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
    return (mail ? QStringLiteral("No mail program could be started to write to this address. You can write to it "
                                  "from another program:\n")
                 : QStringLiteral("No web browser could be started to show this page. You can open it in a browser "
                                  "elsewhere at this address:\n")) +
           (mail ? url.path() : url.toString());
}

QUrl InstructionsLinkUrl(const QString &linkText)
{
    QString target = linkText;
    // A web address can hold "@" too (a user name, a path): only a text
    // without a scheme is taken for a bare e-mail address.
    if (target.contains(QLatin1Char('@')) && !target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) &&
        !HasScheme(target))
        target.prepend(QStringLiteral("mailto:"));
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme();
    const bool web = scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
                     scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (web && !url.host().isEmpty())
        return url;
    if (scheme.compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0 && !url.path().isEmpty())
        return url;
    return {};
}

TFormTeacher::TFormTeacher(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormTeacher"));
    resize(kTeacherFormWidth, kTeacherFormHeight);

    RichEditWithLinks1 = new TRichEditWithLinks(this);
    RichEditWithLinks1->setObjectName(QStringLiteral("RichEditWithLinks1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(RichEditWithLinks1);
    connect(RichEditWithLinks1, &TRichEditWithLinks::HyperlinkClicked, this,
            &TFormTeacher::RichEditWithLinks1HyperlinkClicked);
    // F1 opens the help topic of the instructions window; with no browser
    // to start, a message gives the topic's address.
    InstallHelpKey(this, kClassnoteHelpContext);

    FormCreate();
}

void TFormTeacher::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (placed_ || event->spontaneous())
        return;
    placed_ = true;
    const QScreen *shown = screen();
    if (!shown)
        return;
    const QRect available = shown->availableGeometry();
    // The frame around the window counts: the whole of it stays on screen.
    const QSize frame = frameGeometry().size() - size();
    const QSize whole = frameGeometry().size().boundedTo(available.size());
    if (whole != frameGeometry().size())
        resize(whole - frame);
    const QSize placed = frameGeometry().size();
    move(available.left() + (available.width() - placed.width()) / 2,
         available.top() + (available.height() - placed.height()) / 2);
}

void TFormTeacher::FormCreate()
{
    setWindowTitle(QGuiApplication::applicationDisplayName());
    const QString page = TeacherPageFileName();
    SetHelpFileAndReportFolder();
    if (DriveAndFileExist(page)) {
        RichEditWithLinks1->LoadFromFile(page);
        RichEditWithLinks1->FindAndSelectMailtos();
        // A page that gives no text at all would stand as a blank window.
        if (RichEditWithLinks1->document()->toPlainText().trimmed().isEmpty())
            RichEditWithLinks1->setPlainText(UnreadableTeacherPageText(page));
    } else {
        // A blank window would leave the user guessing: the window says
        // which file is missing and where it was looked for.
        RichEditWithLinks1->setPlainText(MissingTeacherPageText(page));
        if (keeping_log)
            AddToLogFile(QStringLiteral("instructions page not found: ") + ForLog(FileNameForDisplay(page)), true);
    }
}

void TFormTeacher::RichEditWithLinks1HyperlinkClicked(int cpMin, const QString &lpstrText, int cpMax)
{
    Q_UNUSED(cpMin);
    Q_UNUSED(cpMax);
    if (lpstrText.isEmpty())
        return;
    // The page is a file anyone could have put there: a link may open a web
    // page or a new mail, never a program or a local file.
    if (lpstrText.startsWith(QLatin1Char('#'))) {
        RichEditWithLinks1->scrollToAnchor(lpstrText.mid(1));
        return;
    }
    const QUrl url = InstructionsLinkUrl(lpstrText);
    if (url.isEmpty()) {
        if (keeping_log)
            AddToLogFile(QStringLiteral("instructions link not opened: ") + ForLog(lpstrText), true);
        NotifyMessage(TNoticeKind::Warning, QGuiApplication::applicationDisplayName(), LinkRefusedText(lpstrText));
        return;
    }
    // Where nothing can open the link (no browser, no mail program), the
    // address is given, so that it can be opened elsewhere.
    if (!OpenUrlProc || !OpenUrlProc(url))
        NotifyMessage(TNoticeKind::Warning, QGuiApplication::applicationDisplayName(), LinkNotOpenedText(url));
}
