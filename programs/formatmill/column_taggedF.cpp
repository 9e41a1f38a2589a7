/*
 * Parses a column template into pairs of marked text and column number, and runs the dialog in
 * which the user edits it. The constructor builds the widgets, then FormCreate parses the default
 * text into Templates. From then on a click on OK parses the edit line again, and either replaces
 * Templates and closes the dialog or reports the text as unusable.
 */
#include "programs/formatmill/column_taggedF.h"

#include "outside/conversion_string_routines.h"
#include "outside/generalruntime_const.h"
#include "programs/formatmill/file_conversion_dlgs.h"
#include "shell/tool_data_module.h"
#include "shell/tool_imagelist.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormColumnTagged *FormColumnTagged = nullptr;

// Clears templates even when the result is false, so a caller that must keep its old pairs passes
// a separate list. "1/<3>" gives (marker, 1) and ("<" marker ">", 3). A closing tag does not
// survive the cut: "</s>/1" gives (empty, 0) twice, then (marker, 1).
bool ParsedColumnTemplate(const QString &templateText, TColumnTemplate &templates)
{
    templates.clear();
    bool valid = false;
    const QStringList parts = WideStringListFromWideString(templateText, u'/');
    templates.reserve(parts.size());
    for (const QString &part : parts) {
        qsizetype digit = -1;
        // A 0 is passed over as text: "01" keeps its 0 and names column 1.
        for (qsizetype i = 0; i < part.size(); ++i)
            if (part[i] >= u'1' && part[i] <= u'9') {
                digit = i;
                break;
            }
        if (digit < 0) {
            templates.append({QString(), 0});
            continue;
        }
        QString marked = part;
        const int32_t column = part[digit].unicode() - u'0';
        marked[digit] = QChar(ColumnTemplateMarker);
        templates.append({marked, column});
        valid = true;
    }
    return valid;
}

TFormColumnTagged::TFormColumnTagged(QWidget *parent) : TTMSStylableForm(parent)
{
    setObjectName(QStringLiteral("FormColumnTagged"));
    setWindowTitle(QStringLiteral("Column Tagged template"));

    Label1 = new QLabel(QStringLiteral("Template"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Examples:\n1/<3>/<2>\n<POS=\"2\">/1"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ElEditTemplate = new QLineEdit(QStringLiteral("<POS=\"2\">/1"), this);
    ElEditTemplate->setObjectName(QStringLiteral("ElEditTemplate"));
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
    SetHelpContext(ButtonHelp, ColumnTaggedHelp);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ElEditTemplate);
    layout->addWidget(Label2);
    layout->addLayout(buttons);

    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
    // Comes last because FormCreate uses both buttons and reads the edit line.
    FormCreate();
}

void TFormColumnTagged::FormCreate()
{
    LoadupTheImageLists();
    ButtonHelp->setIcon(ImageListHelpOKCancel16.Icon(0));
    ButtonOK->setIcon(ImageListHelpOKCancel16.Icon(1));
    OnActivate = [this](QObject *) { FormActivate(); };
    ParsedColumnTemplate(ElEditTemplate->text(), Templates);
}

void TFormColumnTagged::FormActivate()
{
    ActivateEuzinho(this);
}

void TFormColumnTagged::ButtonHelpClick()
{
    if (DataModuleMorvelin)
        DataModuleMorvelin->HandleAHelpFileChoice(ColumnTaggedHelp);
}

void TFormColumnTagged::ButtonOKClick()
{
    const QString templateText = ElEditTemplate->text();
    // Parsed into a local list, since parsing straight into Templates would wipe the accepted
    // template when the new one is refused.
    TColumnTemplate parsed;
    if (ParsedColumnTemplate(templateText, parsed)) {
        Templates = parsed;
        SetModalResult(mrOk);
        return;
    }
    ShowFoundIn(this, MVNoValidColumns, templateText, NoValidColumnsHelp);
}
