#pragma once
// The styled base form of main forms and dialogs.
//
// A form paints itself in the program-wide style (CurrentTMSStyle) when it is
// activated and the style changed since it was last painted; the first
// visible activation always restyles, as a new form holds the "not styled"
// number. Restyling colours the form, every non-visual part it owns that is
// stylable, and then each control of the form tree by its kind
// (StyleOneControl).
//
// The form is a top-level widget; ShowModal runs it as a modal dialog.

#include "tms_style_colours.h"

#include <QWidget>

#include <functional>

class QEventLoop;

// Modal results, as dialogs return them.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

class TTMSStylableForm : public QWidget, public IStylable {
    Q_OBJECT
public:
    explicit TTMSStylableForm(QWidget *parent = nullptr);
    ~TTMSStylableForm() override;

    // Colours the form itself: its background becomes the style's normal
    // back colour. Subclasses colour their own parts and call this.
    void SetComponentStyle(int AStyle) override;

    // Restyles the form when it is visible and CurrentTMSStyle differs from
    // the style it was last painted in.
    void ActivateEuzinho(QObject *Sender);
    // The form's activation handler; ActivateEuzinho unless a subclass puts
    // its own in place (which then calls ActivateEuzinho itself).
    std::function<void(QObject *Sender)> OnActivate;

    // Styles the form and everything on it in AStyle.
    void ApplyTMSStyleToForm(int AStyle);

    // The style the form was last painted in; TMSStyleNotStyled at first.
    uint8_t currentStyle = TMSStyleNotStyled;

    // Shows the form modally and returns its modal result once it is closed
    // or a result is set; closing without a result gives mrCancel.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    // A result other than mrNone ends a modal run.
    void SetModalResult(int result);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QEventLoop *modalLoop_ = nullptr;
    int modalResult_ = mrNone;
};

// Styles one control by its kind: memos, rich edits and panels get the
// style's normal back and text colours, plain list widgets the same, status
// bars the back colour, stylable controls style themselves; anything else is
// left alone.
void StyleOneControl(QWidget *control, int AStyle);
// Styles each control below `parent`, depth first, parents before children.
void StyleControlTree(QWidget *parent, int AStyle);
