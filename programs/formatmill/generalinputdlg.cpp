/*
 * Builds and runs a modal one-line prompt whose combo box holds both the text being edited and the
 * earlier answers. The constructor makes the widgets and ends with FormCreate; each Execute then
 * loads the prompt, text and help topic, blocks in ShowModal and files an accepted answer. The
 * answers live only in the combo box, so they last as long as the dialog object.
 */
#include "programs/formatmill/generalinputdlg.h"

#include "outside/mdef.h"
#include "outside/tokvault.h"
#include "shell/shell_services.h"
#include "shell/tool_data_module.h"
#include "shell/tool_imagelist.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Not an owner: main points it at a local dialog and sets it back to null after the event loop.
TGeneralInputDlg *GeneralInputDlg = nullptr;

namespace {
constexpr int MaxAnswerHistory = 512;
}

TGeneralInputDlg::TGeneralInputDlg(QWidget *parent) : TTMSStylableForm(parent)
{
    setObjectName(QStringLiteral("GeneralInputDlg"));
    setWindowTitle(QStringLiteral("Input"));
    ElLabel1 = new QLabel(this);
    ElLabel1->setObjectName(QStringLiteral("ElLabel1"));
    ElComboBox1 = new QComboBox(this);
    ElComboBox1->setObjectName(QStringLiteral("ElComboBox1"));
    ElComboBox1->setEditable(true);
    // Execute does the inserting; the combo box adding entries by itself on Enter would break the
    // sorted order.
    ElComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ElComboBox1->setMaxCount(MaxAnswerHistory);
    // The completer exists only once the box is editable, so setEditable must come first.
    ElComboBox1->completer()->setCompletionMode(QCompleter::InlineCompletion);
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonHelp);
    buttons->addWidget(ButtonOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ElLabel1);
    layout->addWidget(ElComboBox1);
    layout->addLayout(buttons);

    connect(ButtonOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
    FormCreate();
}

void TGeneralInputDlg::FormCreate()
{
    ElComboBox1->setEditText(QString());
    LoadupTheImageLists();
    ButtonHelp->setIcon(ImageListHelpOKCancel16.Icon(0));
    ButtonOK->setIcon(ImageListHelpOKCancel16.Icon(1));
    OnActivate = [this](QObject *) { FormActivate(); };
    textsett_rec32 settings;
    GetTextSettings(settings);
    ApplyFontToForm(this, settings.lang_details.font);
}

bool TGeneralInputDlg::Execute(const QString &prompt, const QString &defaultText, int32_t helpContext)
{
    ElLabel1->setText(prompt);
    ElComboBox1->setEditText(defaultText);
    helpContext_ = helpContext;
    const bool ok = ShowModal() == mrOk;
    if (ok) {
        const QString answer = Answer();
        // Case counts: "abc" and "Abc" are two entries. An empty answer is still accepted, just
        // not stored.
        if (!answer.isEmpty() && ElComboBox1->findText(answer, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            // Sorted history: insert in place, dropping the last when full.
            int at = 0;
            // Compares by character code, so "Zebra" sorts before "apple".
            while (at < ElComboBox1->count() && ElComboBox1->itemText(at) < answer)
                ++at;
            // A full combo box ignores insertions, so room is made first. If the answer sorts
            // after all 512, at is 512 with 511 entries left, and insertItem appends.
            if (ElComboBox1->count() >= MaxAnswerHistory)
                ElComboBox1->removeItem(ElComboBox1->count() - 1);
            ElComboBox1->insertItem(at, answer);
            // Changing the list can change the current item and with it the edit text, which
            // Answer() reads.
            ElComboBox1->setEditText(answer);
        }
    }
    return ok;
}

QString TGeneralInputDlg::Answer() const { return ElComboBox1->currentText(); }

QString TGeneralInputDlg::Prompt() const { return ElLabel1->text(); }

void TGeneralInputDlg::showEvent(QShowEvent *event)
{
    TTMSStylableForm::showEvent(event);
    FormShow();
}

void TGeneralInputDlg::FormShow()
{
    ElComboBox1->setFocus();
}

void TGeneralInputDlg::FormActivate()
{
    ActivateEuzinho(this);
}

void TGeneralInputDlg::ButtonHelpClick()
{
    if (DataModuleMorvelin)
        DataModuleMorvelin->HandleAHelpFileChoice(helpContext_);
}
