#pragma once
// A small dialog that asks for one line of text, with a prompt, a default
// answer, a history of earlier answers and a help topic.

#include "shell/tmsstyleablef.h"

#include <QString>

#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;

class TGeneralInputDlg : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TGeneralInputDlg(QWidget *parent = nullptr);

    QLabel *ElLabel1 = nullptr;
    QComboBox *ElComboBox1 = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonHelp = nullptr;

    // Shows the prompt and the default answer modally; true when closed
    // with OK, the answer then being Answer(). An accepted answer joins the
    // drop-down history (sorted, at most 512 entries).
    bool Execute(const QString &prompt, const QString &defaultText, int32_t helpContext);
    QString Answer() const;
    QString Prompt() const;
    int32_t HelpContext() const { return helpContext_; }

    void FormShow();
    void FormActivate();
    void ButtonHelpClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    int32_t helpContext_ = 0;
};

// The dialog the program creates at start; null before.
extern TGeneralInputDlg *GeneralInputDlg;
