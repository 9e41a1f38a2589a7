/*
 * Drives the XML simplification form and the general input dialog through their own boxes and
 * buttons, with no user present. The first is clicked without being shown, and its result is read
 * from the settings it fills on OK. The second blocks inside Execute, so the action that ends it
 * is queued beforehand. Each test makes its own dialogs and shares nothing with the others.
 */
#include "programs/formatmill/generalinputdlg.h"
#include "programs/formatmill/simplifyxmlf.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(SimplifyXML, RemovalTextIsCutAtEachMarker)
{
    struct Case {
        const char *name;
        const char *text;
        QStringList expected;
    };
    // An item is the text before a quoted asterisk, less separators and blanks. So id="*"; pos=
    // gives id= alone, since no marker follows pos=.
    const Case cases[] = {
        {"the default", R"(id="*";lemma="*";start="*")",
         {QStringLiteral("id="), QStringLiteral("lemma="), QStringLiteral("start=")}},
        {"a trailing semicolon adds nothing", R"(id="*";)", {QStringLiteral("id=")}},
        {"text after the last marker is ignored", R"(id="*"; pos=)", {QStringLiteral("id=")}},
        {"apostrophe separators dropped", R"(a="*"'b="*" ' c="*")",
         {QStringLiteral("a="), QStringLiteral("b="), QStringLiteral("c=")}},
        {"blanks round the items", R"(  x= "*" ; y="*")", {QStringLiteral("x="), QStringLiteral("y=")}},
        {"no marker", "id=;lemma=", {}},
        {"empty", "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XMLRemovalsFromText(QString::fromUtf8(c.text)), c.expected) << c.name;
}

TEST(SimplifyXML, OKTakesTheBoxesAndStartAlwaysBeginsWithAngle)
{
    struct Case {
        const char *start;
        const char *expected;
    };
    // The angle is added only where it is missing: <s stays as it is, and an empty box gives a
    // lone angle.
    const Case cases[] = {{"WRD", "<WRD"}, {"<s", "<s"}, {"", "<"}};
    for (const Case &c : cases) {
        TFormSimplifyXML form;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Simplify XML"));
        EXPECT_TRUE(form.XML_Simplifications.Removals.isEmpty());
        form.ElEditStart->setText(QString::fromUtf8(c.start));
        form.ButtonOK->click();
        EXPECT_EQ(form.ModalResult(), int(mrOk));
        EXPECT_EQ(form.XML_Simplifications.XML_start, QString::fromUtf8(c.expected));
        EXPECT_EQ(form.XML_Simplifications.XML_End, QStringLiteral("</WRD>"));
        // ElEditRemove is left alone here, so these three come from the text the form starts with.
        EXPECT_EQ(form.XML_Simplifications.Removals,
                  (QStringList{QStringLiteral("id="), QStringLiteral("lemma="), QStringLiteral("start=")}));
    }
}

TEST(SimplifyXML, ARemovalTextWithoutMarkerEmptiesEarlierRemovals)
{
    TFormSimplifyXML form;
    form.ButtonOK->click();
    ASSERT_EQ(form.XML_Simplifications.Removals.size(), 3);
    // Without a marker this gives no items, and the second OK must replace the list of three, not
    // keep it.
    form.ElEditRemove->setText(QStringLiteral("id="));
    form.ButtonOK->click();
    EXPECT_TRUE(form.XML_Simplifications.Removals.isEmpty());
}

TEST(GeneralInput, ExecuteShowsPromptAndDefaultAndReportsOK)
{
    TGeneralInputDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Input"));
    // Queued, the lambda waits for the event loop inside Execute; run directly, it would read the
    // prompt before Execute had set it.
    QMetaObject::invokeMethod(
        &dlg,
        [&] {
            EXPECT_EQ(dlg.Prompt(), QStringLiteral("divider?"));
            EXPECT_EQ(dlg.Answer(), QStringLiteral("/"));
            dlg.ElComboBox1->setEditText(QStringLiteral("|"));
            dlg.ButtonOK->click();
        },
        Qt::QueuedConnection);
    EXPECT_TRUE(dlg.Execute(QStringLiteral("divider?"), QStringLiteral("/"), 4855));
    EXPECT_EQ(dlg.Answer(), QStringLiteral("|"));
    EXPECT_EQ(dlg.HelpContext(), 4855);
    // The answer joins the history.
    EXPECT_EQ(dlg.ElComboBox1->findText(QStringLiteral("|")), 0);
}

TEST(GeneralInput, ACancelledExecuteReturnsFalse)
{
    TGeneralInputDlg dlg;
    QMetaObject::invokeMethod(&dlg, [&] { dlg.close(); }, Qt::QueuedConnection);
    EXPECT_FALSE(dlg.Execute(QStringLiteral("p"), QStringLiteral("x"), 0));
    // A cancelled answer must not join the history.
    EXPECT_EQ(dlg.ElComboBox1->count(), 0);
}

}  // namespace
