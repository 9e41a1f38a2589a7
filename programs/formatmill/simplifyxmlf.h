#pragma once
// The XML simplification dialog of the batch converter: which elements to
// simplify and which attributes to take out of them.

#include "programs/formatmill/file_conversionU.h"
#include "shell/tmsstyleablef.h"

class QLabel;
class QLineEdit;
class QPushButton;

constexpr int32_t SimplifyXMLHelp = 4857;

// The removal text cut at each double quote, asterisk, double quote: each
// piece before a marker, trimmed, loses one leading ";" or "'" (and is
// trimmed again); non-empty pieces are the removals, text after the last
// marker is ignored.
QStringList XMLRemovalsFromText(const QString &text);

class TFormSimplifyXML : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TFormSimplifyXML(QWidget *parent = nullptr);

    QLineEdit *ElEditStart = nullptr;
    QLineEdit *ElEditEnd = nullptr;
    QLineEdit *ElEditRemove = nullptr;
    QLabel *LabelExample = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonHelp = nullptr;

    // The settings last accepted with OK.
    TXML_SimplicationRec XML_Simplifications;

    void FormActivate();
    // Takes the boxes into XML_Simplifications (the start always begins
    // with "<") and closes the dialog with OK.
    void ButtonOKClick();
    void ButtonHelpClick();

private:
    void FormCreate();
};
