/*
 * Asks the user which paragraphs get a number and how that number is written, and keeps the answer
 * in accepted_numbering. The constructor builds the controls and then lets FormCreate copy their
 * starting values into that record. After that only a valid OK changes it, so closing the dialog
 * in another way keeps the earlier settings. The batch converter's window reads the record through
 * the global FormInsertNumbering pointer when it prepares a run.
 */
#include "programs/formatmill/file_insert_numberingU.h"

#include "outside/generalruntime_const.h"
#include "shell/form_controls.h"
#include "shell/shell_services.h"
#include "shell/tms_style_colours.h"
#include "shell/tool_imagelist.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

TFormInsertNumbering *FormInsertNumbering = nullptr;

TFormInsertNumbering::TFormInsertNumbering(QWidget *parent) : TTMSStylableForm(parent)
{
    setObjectName(QStringLiteral("FormInsertNumbering"));
    setWindowTitle(QStringLiteral("Insert Numbering"));

    ElLabel1 = new QLabel(QStringLiteral("only if containing (or leave blank)"), this);
    ElLabel1->setObjectName(QStringLiteral("ElLabel1"));
    ElEditRequiredText = new QLineEdit(this);
    ElEditRequiredText->setObjectName(QStringLiteral("ElEditRequiredText"));
    ElLabel3 = new QLabel(QStringLiteral("insertion template (# = the number)"), this);
    ElLabel3->setObjectName(QStringLiteral("ElLabel3"));
    ElEditTemplate = new QLineEdit(QStringLiteral("<para \"#\">"), this);
    ElEditTemplate->setObjectName(QStringLiteral("ElEditTemplate"));
    ElSpinEditMinCharacters = new QSpinBox(this);
    ElSpinEditMinCharacters->setObjectName(QStringLiteral("ElSpinEditMinCharacters"));
    // A QSpinBox stops at 99 unless it is given a range, so the upper limit is raised explicitly.
    // Zero is also the starting value.
    ElSpinEditMinCharacters->setRange(0, std::numeric_limits<int>::max());
    ElRadioGroup1 = new TRadioGroup(this);
    ElRadioGroup1->setObjectName(QStringLiteral("ElRadioGroup1"));
    ElRadioGroup1->setTitle(QStringLiteral("paragraph location"));
    ElRadioGroup1->SetItems({QStringLiteral("at the start"), QStringLiteral("at the end")});
    // Must agree with at_para_start = true in FormCreate, since the record starts out with what
    // the dialog shows.
    ElRadioGroup1->SetItemIndex(0);
    ElPopupButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ElPopupButtonOK->setObjectName(QStringLiteral("ElPopupButtonOK"));
    ElPopupButtonOK->setDefault(true);

    auto *fields = new QVBoxLayout;
    fields->addWidget(ElLabel1);
    fields->addWidget(ElEditRequiredText);
    fields->addWidget(ElLabel3);
    fields->addWidget(ElEditTemplate);
    fields->addWidget(ElSpinEditMinCharacters);
    fields->addWidget(ElRadioGroup1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ElPopupButtonOK);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(ElPopupButtonOK, &QPushButton::clicked, this, [this] { ElPopupButtonOKClick(); });
    // Has to come last, because FormCreate reads the template and spin boxes and sets the icon of
    // the OK button.
    FormCreate();
}

void TFormInsertNumbering::FormCreate()
{
    LoadupTheImageLists();
    ElPopupButtonOK->setIcon(ImageListHelpOKCancel16.Icon(1));
    OnActivate = [this](QObject *) { FormActivate(); };
    // Gives a run usable settings even if the dialog was never opened: a number at the start, the
    // template <para "#"> and a minimum of 0.
    accepted_numbering.at_para_start = true;
    accepted_numbering.template_ = ElEditTemplate->text();
    accepted_numbering.min_characters = ElSpinEditMinCharacters->value();
}

void TFormInsertNumbering::FormActivate()
{
    FollowStoredTMSStyle();
    ActivateEuzinho(this);
}

void TFormInsertNumbering::ElPopupButtonOKClick()
{
    const QString templateText = ElEditTemplate->text();
    // The test comes before any assignment, so the record changes as a whole or not at all. "[#]"
    // is accepted and "<p>" is refused.
    if (!templateText.contains(u'#')) {
        ShowFormNotFilledInRight(this, MVTemplateNeedsHash);
        return;
    }
    // Only index 1 means the end of the paragraph; any other index counts as the start.
    accepted_numbering.at_para_start = ElRadioGroup1->ItemIndex() != 1;
    accepted_numbering.required_text = ElEditRequiredText->text().trimmed();
    accepted_numbering.template_ = templateText;
    accepted_numbering.min_characters = ElSpinEditMinCharacters->value();
    SetModalResult(mrOk);
}
