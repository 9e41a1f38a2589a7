/*
 * Restyles a form when it is activated and runs it as a modal dialog. Activation goes through
 * event to OnActivate and on to ActivateEuzinho, which compares the form's own style number with
 * the shared one and, if they differ, colours the form, its non-visual parts and its control tree.
 * A modal run waits in a local event loop that SetModalResult or hiding the form ends.
 */
#include "tmsstyleablef.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>

namespace {

void SetColours(QWidget *control, QPalette::ColorRole back, TColor backColour, QPalette::ColorRole text,
                TColor textColour)
{
    // Starts from the control's present palette so that roles other than these two keep their
    // colours.
    QPalette p = control->palette();
    p.setColor(back, ColorToQColor(backColour));
    p.setColor(text, ColorToQColor(textColour));
    control->setPalette(p);
}

// A panel is a plain frame, not one of the many widgets built on QFrame.
bool IsPanel(const QWidget *control) { return control->metaObject() == &QFrame::staticMetaObject; }

}  // namespace

TTMSStylableForm::TTMSStylableForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    OnActivate = [this](QObject *sender) { ActivateEuzinho(sender); };
}

TTMSStylableForm::~TTMSStylableForm()
{
    if (modalLoop_)
        modalLoop_->exit(modalResult_);
}

void TTMSStylableForm::SetComponentStyle(int AStyle)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorToQColor(GetStyleNormalBackColour(AStyle)));
    setPalette(p);
    setAutoFillBackground(true);
}

void TTMSStylableForm::ActivateEuzinho(QObject *)
{
    // A hidden form keeps its old number, so it still catches up at its next visible activation.
    if (!isVisible() || CurrentTMSStyle == currentStyle)
        return;
    currentStyle = CurrentTMSStyle;
    ApplyTMSStyleToForm(CurrentTMSStyle);
    SetComponentStyle(CurrentTMSStyle);
}

void TTMSStylableForm::ApplyTMSStyleToForm(int AStyle)
{
    static_cast<IStylable *>(this)->SetComponentStyle(AStyle);
    // The form's non-visual parts (stylers of menus, status bars, pagers).
    for (QObject *child : children()) {
        // Widgets are left to StyleControlTree below, which would otherwise style them a second
        // time.
        if (child->isWidgetType())
            continue;
        if (auto *stylable = dynamic_cast<IStylable *>(child))
            stylable->SetComponentStyle(AStyle);
    }
    StyleControlTree(this, AStyle);
}

bool TTMSStylableForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && OnActivate)
        OnActivate(this);
    return QWidget::event(e);
}

int TTMSStylableForm::ShowModal()
{
    // A nested call returns at once, because the form has only one loop pointer.
    if (modalLoop_)
        return mrNone;
    modalResult_ = mrNone;
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    modalLoop_ = &loop;
    // Showing the form can already run code that sets a result or hides it. Leaving a loop that
    // has not started has no effect, so exec would then wait with nothing left to end it.
    if (isVisible() && modalResult_ == mrNone)
        loop.exec();
    modalLoop_ = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    return modalResult_ == mrNone ? int(mrCancel) : modalResult_;
}

void TTMSStylableForm::SetModalResult(int result)
{
    modalResult_ = result;
    if (result != mrNone && modalLoop_)
        modalLoop_->exit(result);
}

void TTMSStylableForm::closeEvent(QCloseEvent *e)
{
    // Set before the window hides, so that hideEvent passes mrCancel to the loop.
    if (modalLoop_ && modalResult_ == mrNone)
        modalResult_ = mrCancel;
    QWidget::closeEvent(e);
}

void TTMSStylableForm::hideEvent(QHideEvent *e)
{
    // Covers each way of disappearing, a plain hide() included; ShowModal turns a result still at
    // mrNone into mrCancel.
    if (modalLoop_)
        modalLoop_->exit(modalResult_);
    QWidget::hideEvent(e);
}

void StyleOneControl(QWidget *control, int AStyle)
{
    const TColor back = GetStyleNormalBackColour(AStyle);
    const TColor text = GetStyleNormalTextColour(AStyle);
    if (IsPanel(control)) {
        SetColours(control, QPalette::Window, back, QPalette::WindowText, text);
        control->setAutoFillBackground(true);
    } else if (qobject_cast<QTextEdit *>(control) || qobject_cast<QPlainTextEdit *>(control)) {
        SetColours(control, QPalette::Base, back, QPalette::Text, text);
    } else if (auto *stylable = dynamic_cast<IStylable *>(control)) {
        // Tested after panels and text edits but before list widgets: a stylable list widget
        // colours itself.
        stylable->SetComponentStyle(AStyle);
    } else if (qobject_cast<QListWidget *>(control)) {
        SetColours(control, QPalette::Base, back, QPalette::Text, text);
    } else if (qobject_cast<QStatusBar *>(control)) {
        QPalette p = control->palette();
        p.setColor(QPalette::Window, ColorToQColor(back));
        control->setPalette(p);
        control->setAutoFillBackground(true);
    }
}

void StyleControlTree(QWidget *parent, int AStyle)
{
    for (QObject *child : parent->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        // Dialogs parented to a form are windows of their own and style
        // themselves when they are activated.
        if (!control || control->isWindow())
            continue;
        StyleOneControl(control, AStyle);
        // Descends even when the control itself was left alone, so controls inside an unknown
        // container are still reached.
        StyleControlTree(control, AStyle);
    }
}
