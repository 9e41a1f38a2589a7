#pragma once
// The instructions window: one read-only rich-text page, "teacher.rtf" from
// the suite's instructions folder, whose web and e-mail links can be clicked.

#include <QString>
#include <QUrl>
#include <QWidget>

class TRichEditWithLinks;

// What the window says when a link it may open could not be opened: that no
// browser (or, for a mail address, no mail program) could be started, and
// the address.
QString LinkNotOpenedText(const QUrl &url);

// The application title of the program and the caption of its window.
inline constexpr char kInstructionsTitle[] = "Instructions";
// The size of the window's client area.
inline constexpr int kTeacherFormWidth = 629;
inline constexpr int kTeacherFormHeight = 426;
// The help topic F1 opens: class and session instructions.
inline constexpr int kClassnoteHelpContext = 4550;

// The page's file: the instructions folder with a trailing separator, then
// "teacher.rtf".
QString TeacherPageFileName();

// What the window shows when the page's file is missing: the file's name,
// the folder it was looked for in and the full name.
QString MissingTeacherPageText(const QString &page);

// What the window shows when the page's file holds no text it can show: not
// RTF, empty, damaged, or nested deeper than the RTF reader follows.
QString UnreadableTeacherPageText(const QString &page);

// What the window says when it refuses a link: that it is not opened, why,
// and the link's text.
QString LinkRefusedText(const QString &linkText);

// What a clicked link's text opens: an address that holds "@" and has no
// scheme of its own gets "mailto:" in front; the result is parsed as a URL in
// strict mode and kept only when its scheme is http or https (with a host) or
// mailto (with an address), case ignored. Anything else gives an empty URL.
QUrl InstructionsLinkUrl(const QString &linkText);

class TFormTeacher : public QWidget {
    Q_OBJECT
public:
    explicit TFormTeacher(QWidget *parent = nullptr);

    TRichEditWithLinks *RichEditWithLinks1 = nullptr;

    // Opens the clicked link through the suite's URL opener when it is one
    // the page may open; an empty text does nothing and a link to a place in
    // the page ("#name") scrolls there; any other link is refused with a
    // message naming it (and logged when logging is on); a link the opener
    // cannot open is named in a message with its address.
    void RichEditWithLinks1HyperlinkClicked(int cpMin, const QString &lpstrText, int cpMax);

protected:
    // The first showing places the window in the middle of its screen's
    // work area, wholly on it.
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    bool placed_ = false;
};
