/*
 * Shows message boxes, puts the user's font settings on forms, places windows and prepares the
 * controls of new forms. The message functions build a text and go through Show, except the
 * ignored-words question, which calls FormCentredMessageDlg directly because it also passes a
 * closing time and a reminder choice. The font functions narrow down from all windows to one form,
 * its control tree and a single control, whose type picks the rule. PrepareFormControls walks the
 * same kind of tree and keeps DeadKeyList and two flags for the whole process; nothing here locks
 * them, so the calls belong on the GUI thread.
 */
#include "shell_services.h"

#include "customise_menuu.h"
#include "form_controls.h"
#include "outside/colour_routines.h"
#include "outside/dont_remind_me_dlg.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/my_types.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "tms_style_colours.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QStringDecoder>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>

// Process-wide: the keyboard's dead keys, found once for all windows.
QList<TDeadKeyEntry> DeadKeyList;

namespace {

// A notifier that puts its own caption on every notice and hands it on; the
// centred box always takes the application's name.
class TCaptionedNotifier : public TNotifier {
public:
    // Keeps a reference to the next notifier, not a copy, so that notifier must outlive this
    // object.
    TCaptionedNotifier(TNotifier &next, QString caption) : next_(next), caption_(std::move(caption)) {}
    int Notify(const TNotice &notice) override
    {
        // The notice arrives const, so the caption goes on a copy; the answer of the next notifier
        // is returned unchanged.
        TNotice captioned = notice;
        captioned.caption = caption_;
        return next_.Notify(captioned);
    }

private:
    TNotifier &next_;
    QString caption_;
};

// Common path of the plain boxes: it adds the shared time-out flag and returns the button number
// as it comes, which ShowPleaseCheckSettings compares with nbOK.
int Show(QWidget *form, const QString &text, TNoticeKind kind, const QList<int> &buttons, int32_t helpContext)
{
    return FormCentredMessageDlg(form, text, kind, buttons, helpContext, Global_TimedOut);
}

// The dead-key file and the keyboard layout are dealt with once per run.
bool deadKeysDone = false;
// Both flags turn true only on success: a dead-key file that failed to load, or an empty layout
// name, is looked at again for the next form.
bool keyboardDone = false;

void PrepareControlTree(QWidget *parent, uint8_t dialogOption)
{
    for (QWidget *control : OwnedComponents(parent)) {
        // An owned window is a form of its own; skipping it also skips everything below it.
        if (control->isWindow())
            continue;
        if (auto *label = qobject_cast<QLabel *>(control))
            label->setAutoFillBackground(false);
        else if (auto *fileEdit = qobject_cast<TFileNameEdit *>(control))
            fileEdit->SetFileDialogStyle(dialogOption);
        PrepareControlTree(control, dialogOption);
    }
}

// Qt sets this attribute when setFont gives a widget a font, so it has to be tested before the
// code here sets one.
bool OwnFont(const QWidget *control) { return control->testAttribute(Qt::WA_SetFont); }

void SetFontSize(QWidget *control, int points)
{
    QFont font = control->font();
    font.setPointSize(points);
    control->setFont(font);
}

// The chain of casts ends at the first type that fits, and a control that fits none is left alone.
// qobject_cast also accepts derived classes, so a QTreeWidget follows the tree view rule.
void ApplyFontToOne(QWidget *control, const fixed_character_format_rec32 &fontPart, const QString &name,
                    int size)
{
    if (auto *tree = qobject_cast<QTreeView *>(control)) {
        if (OwnFont(tree)) {
            SetFontFromSettings(tree, fontPart.charset, name);
            SetFontSize(tree, size);
            // The header is a widget of its own; it takes the name and colour but keeps its point
            // size.
            SetFontFromSettings(tree->header(), fontPart.charset, name);
        }
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        // A tagged spin box displays the size instead of taking a font. setValue clamps to the
        // box's range and emits valueChanged when the value changes, so connected slots run during
        // the walk.
        if (TagOf(spin) != 0)
            spin->setValue(size);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        label->setAutoFillBackground(false);
        if (OwnFont(label))
            SetFontFromSettings(label, fontPart.charset, name);
    } else if (qobject_cast<QLineEdit *>(control) || qobject_cast<QComboBox *>(control)) {
        SetFontFromSettings(control, fontPart.charset, name);
    } else if (qobject_cast<QPlainTextEdit *>(control) || qobject_cast<QTextEdit *>(control)) {
        if (OwnFont(control)) {
            SetFontFromSettings(control, fontPart.charset, name);
            SetFontSize(control, size);
        }
    }
}

void ApplyFontToTree(QWidget *parent, const fixed_character_format_rec32 &fontPart, const QString &name, int size)
{
    for (QWidget *control : OwnedComponents(parent)) {
        if (control->isWindow())
            continue;
        ApplyFontToOne(control, fontPart, name, size);
        ApplyFontToTree(control, fontPart, name, size);
    }
}

QString FontName(const fixed_character_format_rec32 &fontPart)
{
    const auto &units = fontPart.name;
    // The name sits in a fixed array and ends at the first null, or fills the array when there is
    // none. "Arial" and a null give end - begin = 5 units; what follows the null is ignored.
    const auto end = std::find(units.begin(), units.end(), u'\0');
    return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(end - units.begin()));
}

}  // namespace

// ---------------------------------------------------------------- dialogs

int ShowCannotWriteTo(QWidget *Form, const QString &FileName)
{
    return Show(Form, Format(MVCannotWriteToX, {FileName}), TNoticeKind::Error, {nbCancel}, 0);
}

bool ShowPleaseCheckSettings(QWidget *Form)
{
    return Show(Form, MVPleaseCheckSettings, TNoticeKind::Error, {nbOK}, 0) == nbOK;
}

bool ConfirmWordsCanBeIgnoredForConsistency(QWidget *Form, double Percent)
{
    WaitedFor(Global_ErrorMessageBusy, 5);
    // Raised before the box opens and lowered after it has closed, so that code waiting on the
    // flag holds back in between.
    Global_ErrorMessageBusy = true;
    // Notifier() is read before the scope begins, so the caption is put in front of the notifier
    // in force until then. Locals are destroyed in reverse order, so the scope ends while
    // captioned still exists.
    TCaptionedNotifier captioned(Notifier(), MVKeywords);
    TScopedNotifier scope(captioned);
    const int answer =
        FormCentredMessageDlg(Form, Format(MVWordsCanBeIgnoredforConsistency, {Percent}), TNoticeKind::Information,
                              {nbOK, nbHelp}, 2430, Global_TimedOut, 10, true, nbOK);
    Global_ErrorMessageBusy = false;
    return answer == nbOK;
}

int WarnKeyWordsFoundLessThanNPercent(QWidget *Form, int N)
{
    return Show(Form, Format(MVKeyWordsFoundLessThanNPercentMatches, {N}), TNoticeKind::Warning, {nbOK, nbHelp},
                5480);
}

int32_t InvalidFileHelpContext(int Tool)
{
    switch (Tool) {
    case 0: return 3490;
    case 1: return 3240;
    case 2: return 3520;
    default: return 3340;
    }
}

bool ShowInvalidFileForTool(QWidget *Form, const QString &FileName, int Tool)
{
    Show(Form, Format(MVInvalidFileForTool, {FileName, Tool_Name(Tool)}), TNoticeKind::Error, {nbOK, nbHelp},
         InvalidFileHelpContext(Tool));
    return true;
}

void ShowFormNotFilledInRight(QWidget *Form, const QString &Detail)
{
    Show(Form, QString(MVFormNotFilledInRight) + QLatin1Char('\r') + Detail, TNoticeKind::Warning, {nbOK}, 0);
}

// ---------------------------------------------------------------- fonts

void SetFontFromSettings(QWidget *control, uint8_t Charset, const QString &Name)
{
    Q_UNUSED(Charset);
    if (!control)
        return;
    // An empty name leaves the font alone, but the colour below is still applied. setFamilies
    // replaces the whole family list; size and style stay.
    if (!Name.isEmpty()) {
        QFont font = control->font();
        font.setFamilies({Name});
        control->setFont(font);
    }
    const QColor text = ColorToQColor(MyColourToRGB(global_colours_and_typefaces.fixed_text_colour));
    QPalette palette = control->palette();
    // Labels paint with WindowText, edits with Text and buttons with ButtonText, so one colour has
    // to go into all three roles. setColor without a group also covers the disabled state.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    control->setPalette(palette);
}

void ApplyFontToForm(QWidget *Form, const fixed_character_format_rec32 &FontPart)
{
    if (!Form)
        return;
    const QString name = FontName(FontPart);
    // A size of 12 stays 12 and 6 becomes 8. A size of 0 becomes 8 too, which matters because
    // QFont::setPointSize needs a value above zero.
    const int size = std::max<int>(FontPart.size, 8);
    // The tree walk begins with the children, so the form itself is handled separately.
    ApplyFontToOne(Form, FontPart, name, size);
    ApplyFontToTree(Form, FontPart, name, size);
}

void ApplyFontToAllForms(const fixed_character_format_rec32 &FontPart)
{
    // ApplyFontToTree stops at windows owned by a form; they get their font here, as top-level
    // widgets in their own right.
    for (QWidget *form : QApplication::topLevelWidgets())
        if (form->isWindow())
            ApplyFontToForm(form, FontPart);
}

// ---------------------------------------------------------------- placement

QRect Work_Area()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void PositionFormBeside(QWidget *Form, QWidget *Other)
{
    if (!Form || !Other || !Other->isVisible())
        return;
    const QRect area = Work_Area();
    const QRect other = Other->frameGeometry();
    // Edges are x + width, one past the last pixel, because QRect::right() would give x + width -
    // 1.
    const int areaRight = area.x() + area.width();
    const int areaBottom = area.y() + area.height();
    const int otherRight = other.x() + other.width();
    const int otherBottom = other.y() + other.height();
    // The frame size includes title bar and borders, which matches move(): for a window it places
    // the frame.
    const int formWidth = Form->frameGeometry().width();
    const int formHeight = Form->frameGeometry().height();

    int left = 0;
    bool fits = false;
    // With a work area 1920 wide from 0 and Other at x 1200, 500 wide, the right has 220 and the
    // left 1200, so the form goes left. A form 400 wide lands at 800 and fits; one 1300 wide is
    // held at 0 and does not fit.
    if (areaRight - otherRight < other.x()) {
        left = std::max(0, other.x() - formWidth);
        fits = other.x() - formWidth >= 0;
    } else {
        left = std::min(areaRight - formWidth, otherRight);
        fits = areaRight - formWidth >= otherRight;
    }
    int top = 0;
    // Without room at the side the form moves up or down instead. With a work area 1040 high from
    // 0 and Other at y 100, 300 high, there is more room below: a form 700 high gets min(340, 400)
    // = 340, overlapping Other rather than leaving the work area.
    if (fits)
        top = other.y();
    else if (areaBottom - otherBottom < other.y())
        top = std::max(0, other.y() - formHeight);
    else
        top = std::min(areaBottom - formHeight, otherBottom);
    Form->move(left, top);
}

void SetUpDownRange(QSpinBox *UpDown)
{
    if (!UpDown)
        return;
    // The range comes first because setValue clamps: under an old range of 1 to 10 the 0 would
    // turn into 1.
    UpDown->setRange(-10000, 10000);
    UpDown->setValue(0);
}

// ---------------------------------------------------------------- preparation

QString DeadKeyFilename() { return GetUserReadWriteFolder() + QStringLiteral("/customised deadkeys.dat"); }

bool ReadDeadKeyFile(const QString &fileName, QList<TDeadKeyEntry> &entries)
{
    // A dead-key table is a few hundred lines; anything far larger is no
    // such table.
    constexpr qint64 kMaxBytes = 1 << 20;
    QFile file(fileName);
    // The limit is 1048576 bytes, and the size is tested before readAll so that an oversized file
    // is not loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
        return false;
    const QByteArray bytes = file.readAll();
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decode(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = decode(bytes.mid(2));
    } else {
        text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    }
    // Entries gather in a local list, so a file without one usable line leaves the caller's list
    // as it was.
    QList<TDeadKeyEntry> read;
    // CR LF pairs go first; otherwise the next step would turn each into two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Fields are not trimmed, so a space can serve as the base character. "^", tab, "a", tab,
        // "â" gives one entry. Sizes count UTF-16 units, so a character that needs two units can
        // stand only in the third field.
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 3 || fields[0].size() != 1 || fields[1].size() != 1 || fields[2].isEmpty()
            || fields[2].size() > 2)
            continue;
        read.append({fields[0].at(0), fields[1].at(0), fields[2]});
    }
    if (read.isEmpty())
        return false;
    entries = read;
    return true;
}

void PrepareFormControls(QWidget *Form)
{
    // The settings store is asked only until a load succeeds; after that the flag ends the test at
    // once.
    if (!deadKeysDone && GetDeadKeyListCustomised())
        deadKeysDone = ReadDeadKeyFile(DeadKeyFilename(), DeadKeyList);
    if (!keyboardDone) {
        const QString layout = GetKeyboardChoice();
        if (!layout.isEmpty()) {
            // The desktop switches keyboard layouts on this system; a program
            // does not.
            if (keeping_log)
                AddToLogFile(QStringLiteral("keyboard layout ") + layout + QStringLiteral(" left to the desktop"),
                             true);
            keyboardDone = true;
        }
    }
    // Read once per form and handed down the whole tree. A null form still gets the once-per-run
    // work above.
    const uint8_t dialogOption = GetOpenAndSaveDialogOption();
    if (Form)
        PrepareControlTree(Form, dialogOption);
}

// ---------------------------------------------------------------- start

void InitApplicationTitle(const QString &Title) { QGuiApplication::setApplicationDisplayName(Title); }
