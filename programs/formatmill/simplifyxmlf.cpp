#include "programs/formatmill/simplifyxmlf.h"

#include "shell/tool_data_module.h"
#include "shell/tool_imagelist.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QStringList XMLRemovalsFromText(const QString &text)
{
    static const QString marker = QStringLiteral("\"*\"");
    QStringList removals;
    qsizetype p = 0;
    for (;;) {
        const qsizetype q = text.indexOf(marker, p);
        if (q < 0)
            break;
        QString item = text.mid(p, q - p).trimmed();
        if (item.startsWith(u';') || item.startsWith(u'\''))
            item = item.mid(1).trimmed();
        if (!item.isEmpty())
            removals.append(item);
        p = q + marker.size();
    }
    return removals;
}

TFormSimplifyXML::TFormSimplifyXML(QWidget *parent) : TTMSStylableForm(parent)
{
    setObjectName(QStringLiteral("FormSimplifyXML"));
    setWindowTitle(QStringLiteral("Simplify XML"));
    ElEditStart = new QLineEdit(QStringLiteral("<WRD"), this);
    ElEditStart->setObjectName(QStringLiteral("ElEditStart"));
    ElEditEnd = new QLineEdit(QStringLiteral("</WRD>"), this);
    ElEditEnd->setObjectName(QStringLiteral("ElEditEnd"));
    ElEditRemove = new QLineEdit(QStringLiteral("id=\"*\";lemma=\"*\";start=\"*\""), this);
    ElEditRemove->setObjectName(QStringLiteral("ElEditRemove"));
    LabelExample = new QLabel(
        QStringLiteral("e.g. for <SONG title=\"x\" singer=\"y\">...</SONG>: <SONG, </SONG>, title=\"*\";singer=\"*\""),
        this);
    LabelExample->setObjectName(QStringLiteral("LabelExample"));
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonHelp = new QPushButton(QStringLiteral("Help"), this);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("For XML starting"), ElEditStart);
    fields->addRow(QStringLiteral("and ending"), ElEditEnd);
    fields->addRow(QStringLiteral("remove these:"), ElEditRemove);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonHelp);
    buttons->addWidget(ButtonOK);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(LabelExample);
    layout->addLayout(buttons);

    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
    FormCreate();
}

void TFormSimplifyXML::FormCreate()
{
    LoadupTheImageLists();
    ButtonHelp->setIcon(ImageListHelpOKCancel16.Icon(0));
    ButtonOK->setIcon(ImageListHelpOKCancel16.Icon(1));
    OnActivate = [this](QObject *) { FormActivate(); };
    XML_Simplifications.Removals.clear();
}

void TFormSimplifyXML::FormActivate()
{
    ActivateEuzinho(this);
}

void TFormSimplifyXML::ButtonHelpClick()
{
    if (DataModuleMorvelin)
        DataModuleMorvelin->HandleAHelpFileChoice(SimplifyXMLHelp);
}

void TFormSimplifyXML::ButtonOKClick()
{
    XML_Simplifications.Removals.clear();
    QString start = ElEditStart->text();
    if (!start.startsWith(u'<'))
        start.prepend(u'<');
    XML_Simplifications.XML_start = start;
    XML_Simplifications.XML_End = ElEditEnd->text();
    XML_Simplifications.Removals = XMLRemovalsFromText(ElEditRemove->text());
    SetModalResult(mrOk);
}
