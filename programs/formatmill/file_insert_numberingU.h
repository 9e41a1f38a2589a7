#pragma once
// The numbering dialog of the batch converter: which paragraphs get a
// number and what the number looks like.

#include "programs/formatmill/file_conversionU.h"
#include "shell/tmsstyleablef.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TRadioGroup;

class TFormInsertNumbering : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TFormInsertNumbering(QWidget *parent = nullptr);

    QLabel *ElLabel1 = nullptr;
    QLineEdit *ElEditRequiredText = nullptr;
    QLabel *ElLabel3 = nullptr;
    QLineEdit *ElEditTemplate = nullptr;
    QSpinBox *ElSpinEditMinCharacters = nullptr;
    TRadioGroup *ElRadioGroup1 = nullptr;  // "at the start", "at the end"
    QPushButton *ElPopupButtonOK = nullptr;

    // The settings last accepted with OK; at first those the dialog shows.
    TNumberInsertRec accepted_numbering;

    // Follows the style chosen in the settings store, then restyles.
    void FormActivate();
    // A template holding "#" is taken into accepted_numbering (the required text
    // trimmed, the template as typed) and the dialog closes with OK; one
    // without "#" is refused with a message, the dialog stays open and
    // accepted_numbering keeps what was accepted before.
    void ElPopupButtonOKClick();

private:
    void FormCreate();
};

// The dialog the program creates at start; null before.
extern TFormInsertNumbering *FormInsertNumbering;
