#pragma once
// The column-template dialog of the batch converter: the template that turns
// tab-separated columns into tagged running text.
//
// A template is cut at every "/" into parts; in each part the first digit 1
// to 9 names the column whose cell goes there and is replaced by the marker
// character (ColumnTemplateMarker). Later digits stay as text, so "12" names
// column 1 followed by "2", and columns 10 and above cannot be named. A part
// without such a digit gives the pair (empty, 0), which the conversion passes
// over: "<POS=\"2\">/1" is column 2 inside a POS tag, then column 1.

#include "programs/formatmill/file_conversion_steps.h"
#include "shell/tmsstyleablef.h"

#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

// The help topics of the dialog and of its "no valid columns" message.
constexpr int32_t ColumnTaggedHelp = 4857;
constexpr int32_t NoValidColumnsHelp = 4853;

// The pairs of a template, one per part; true when at least one part names
// a column.
bool ParsedColumnTemplate(const QString &templateText, TColumnTemplate &templates);

class TFormColumnTagged : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TFormColumnTagged(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *ElEditTemplate = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonHelp = nullptr;

    // The template last accepted with OK; at first the default template's,
    // so that the step has the template the dialog shows before it is ever
    // opened. A refused template leaves it as it was.
    TColumnTemplate Templates;

    void FormActivate();
    // Shows the dialog's help topic.
    void ButtonHelpClick();
    // Parses the template: with a column named the dialog closes with OK;
    // otherwise it stays open and says that the template has no valid
    // columns.
    void ButtonOKClick();

private:
    void FormCreate();
};

// The dialog the program creates at start; null before.
extern TFormColumnTagged *FormColumnTagged;
