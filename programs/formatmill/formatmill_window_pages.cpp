// The page builders of Formatmill's main window: the files page, the
// conversion pager (its within-file rules, the whole-file alternatives and
// the extraction page), the filters page and the buttons and status bar
// below them. They make and name the controls only; the window's unit
// connects and restores them.

#include "programs/formatmill/formatmill_window.h"

#include "shell/form_controls.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Captions and preset texts pass through here and are read as UTF-8, so one with accents survives
// if the source file is saved that way. Object names do not: they go to Named() as plain character
// strings.
QString S(const char *text) { return QString::fromUtf8(text); }

// Makes a combo box that takes typed text as well as its items. The caller may still change the
// insert policy, as BuildFiltersPage does for the one box whose items must stay as loaded.
QComboBox *EditableCombo(QWidget *parent, const char *name)
{
    auto *box = Named(new QComboBox(parent), name);
    box->setEditable(true);
    // What was typed joins the box's history, so the ini file keeps it.
    box->setInsertPolicy(QComboBox::InsertAtTop);
    return box;
}

// One page of the whole-file alternatives, named as the ini knows it.
QWidget *AlternativePage(QTabWidget *alternatives, const char *name, const char *caption)
{
    // The page is added as the last tab, so the order in which the page builders are called is the
    // order of the tabs. The caller still has to give the page a layout.
    auto *page = Named(new QWidget(alternatives), name);
    alternatives->addTab(page, QString::fromUtf8(caption));
    return page;
}

// The group that keeps one choice of a page on at a time.
QButtonGroup *ExclusiveButtonGroup(QObject *owner, const char *name)
{
    // The group belongs to the owner passed in, here the window, and does not own its buttons;
    // those belong to their page. It starts with nothing chosen. Once a button is on, neither a
    // click on it nor setChecked(false) turns it off while the group is exclusive: another button
    // must be chosen, or exclusivity lifted first.
    auto *group = new QButtonGroup(owner);
    group->setObjectName(QString::fromLatin1(name));
    group->setExclusive(true);
    return group;
}

}  // namespace

// PageControl1 must exist before this runs, since the page is made as its child and added to it as
// a tab. The texts and ticks set here are only the first state of the controls; restoring the
// settings comes later and may replace them.
void TFormTextConvert::BuildFilesPage()
{
    TabSheetFiles = Named(new QWidget(PageControl1), "TabSheetFiles");
    PageControl1->addTab(TabSheetFiles, S("Files"));
    auto *page = new QVBoxLayout(TabSheetFiles);
    GroupBoxFiles = Named(new QGroupBox(S("Files to alter"), TabSheetFiles), "GroupBoxFiles");
    page->addWidget(GroupBoxFiles);
    // The stretch takes up the spare height, so the group box stays at the top in its natural size
    // when the window grows.
    page->addStretch();
    auto *grid = new QGridLayout(GroupBoxFiles);
    ElFolderNameEditSource = Named(new TFolderNameEdit(GroupBoxFiles), "ElFolderNameEditSource");
    ELFilterCombo = EditableCombo(GroupBoxFiles, "ELFilterCombo");
    ELFilterCombo->addItems({S("All files (*.*)"), S("Text files (*.txt)"), S("Web files (*.xml;*.htm;*.html)"),
                             S("Excel files (*.xls;*.xlsx)"), S("Word files (*.doc;*.docx)")});
    // This has to follow addItems(): filling an empty editable box selects its first item and
    // would put "All files (*.*)" in the edit field. Setting the edit text adds no item, so the
    // list keeps its five entries and the field shows the bare mask.
    ELFilterCombo->setEditText(S("*.*"));
    SubDirsCheckBox = Named(new QCheckBox(S("process sub-folders too"), GroupBoxFiles), "SubDirsCheckBox");
    SubDirsCheckBox->setChecked(true);
    Label5 = Named(new TElidedLabel(GroupBoxFiles), "Label5");
    Label6 = Named(new QLabel(GroupBoxFiles), "Label6");
    LabelTitle = Named(new QLabel(S("Formatmill"), GroupBoxFiles), "LabelTitle");
    QFont big = LabelTitle->font();
    // Works on a copy of the label's font and hands it back below, so only this label changes. The
    // title follows the inherited font: 9 points become 18.
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    LabelTitle->setFont(big);
    grid->addWidget(LabelTitle, 0, 0, 1, 2);
    grid->addWidget(ElFolderNameEditSource, 1, 0, 1, 2);
    grid->addWidget(ELFilterCombo, 2, 0);
    grid->addWidget(SubDirsCheckBox, 2, 1);
    grid->addWidget(Label5, 3, 0, 1, 2);
    grid->addWidget(Label6, 4, 0, 1, 2);
}

// Builds the frame of the conversion page, then has the other builders fill its inner pager. The
// controls above the pager, for switching conversion on and choosing where results go, stay
// visible whichever inner page is in front.
void TFormTextConvert::BuildConversionPage()
{
    TabSheetConversion = Named(new QWidget(PageControl1), "TabSheetConversion");
    PageControl1->addTab(TabSheetConversion, S("Conversion"));
    auto *page = new QVBoxLayout(TabSheetConversion);
    GroupBoxTextConversion = Named(new QGroupBox(S("Text Conversion"), TabSheetConversion), "GroupBoxTextConversion");
    page->addWidget(GroupBoxTextConversion);
    auto *top = new QGridLayout(GroupBoxTextConversion);
    CheckBoxTextConvert = Named(new QCheckBox(S("activated"), GroupBoxTextConversion), "CheckBoxTextConvert");
    // This button and the next one have the same parent and no button group, so Qt itself keeps
    // just one of them on. Moving either to another parent would end that.
    RadioButtonConvertOverwrite =
        Named(new QRadioButton(S("over-write source texts"), GroupBoxTextConversion), "RadioButtonConvertOverwrite");
    RadioButtonConvertCopy =
        Named(new QRadioButton(S("or (safer) copy to"), GroupBoxTextConversion), "RadioButtonConvertCopy");
    // Copying is the first choice, so over-writing the source texts takes a deliberate click or a
    // restored setting.
    RadioButtonConvertCopy->setChecked(true);
    ElFolderNameEditTarget = Named(new TFolderNameEdit(GroupBoxTextConversion), "ElFolderNameEditTarget");
    top->addWidget(CheckBoxTextConvert, 0, 0);
    top->addWidget(RadioButtonConvertOverwrite, 0, 1);
    top->addWidget(RadioButtonConvertCopy, 0, 2);
    top->addWidget(ElFolderNameEditTarget, 0, 3);

    // Must be made before the three builders below, which use it as the parent of their pages and
    // add their tabs to it.
    PageControl2 = Named(new QTabWidget(TabSheetConversion), "PageControl2");
    page->addWidget(PageControl2, 1);
    // These calls fix the tab order: within files, whole files, extraction, and then the results
    // page, which is added after them.
    BuildWithinFilesPage();
    BuildWholeFilesPage();
    BuildExtractPage();
    AdvOfficePageResults = Named(new QWidget(PageControl2), "AdvOfficePageResults");
    PageControl2->addTab(AdvOfficePageResults, S("Results"));
    auto *results = new QVBoxLayout(AdvOfficePageResults);
    StyledColumnListboxResults = Named(new QListWidget(AdvOfficePageResults), "StyledColumnListboxResults");
    // With this policy the list shows no menu of its own; it only emits
    // customContextMenuRequested. PopupMenuResults appears when a handler of that signal opens it,
    // which is not connected here.
    StyledColumnListboxResults->setContextMenuPolicy(Qt::CustomContextMenu);
    results->addWidget(StyledColumnListboxResults);
    // The menu is a child of the window rather than of the list, and the two actions made from it
    // are owned by the menu.
    PopupMenuResults = Named(new QMenu(this), "PopupMenuResults");
    ViewSource1 = Named(PopupMenuResults->addAction(S("View source file")), "ViewSource1");
    Viewconvertedfile1 = Named(PopupMenuResults->addAction(S("View converted file")), "Viewconvertedfile1");
}

// The work is split in two: BuildConversionRuleControls makes the controls as children of the
// group box, then LayOutConversionRules puts them in the grid. The order matters, because the
// member pointers the second step places are null until the first has run.
void TFormTextConvert::BuildWithinFilesPage()
{
    TabSheetWithinFiles = Named(new QWidget(PageControl2), "TabSheetWithinFiles");
    PageControl2->addTab(TabSheetWithinFiles, S("Within files"));
    auto *page = new QVBoxLayout(TabSheetWithinFiles);
    auto *g = GroupBoxConversionRules =
        Named(new QGroupBox(S("Conversion rules"), TabSheetWithinFiles), "GroupBoxConversionRules");
    page->addWidget(g);
    auto *grid = new QGridLayout(g);
    BuildConversionRuleControls(g);
    LayOutConversionRules(grid);
}

// The five radio buttons made here are the alternative rules. They share the group box as parent
// and are in no button group, so Qt keeps one on at a time; the check boxes can be combined with
// them freely. Creation order is also the default Tab-key order, so ElListBox1 is reached after
// the header box although it is laid out beside the first row.
void TFormTextConvert::BuildConversionRuleControls(QGroupBox *g)
{
    RadioButtonOneChange = Named(new QRadioButton(S("just one change, so"), g), "RadioButtonOneChange");
    // One rule has to be on from the start, as auto-exclusive radio buttons begin with none
    // chosen.
    RadioButtonOneChange->setChecked(true);
    ElComboBoxAntes = EditableCombo(g, "ElComboBoxAntes");
    LabelArrow = Named(new QLabel(S("->"), g), "LabelArrow");
    ElComboBoxDepois = EditableCombo(g, "ElComboBoxDepois");
    CheckBoxCaseSensitive = Named(new QCheckBox(S("case sensitive"), g), "CheckBoxCaseSensitive");
    CheckBoxCaseSensitive->setChecked(true);
    CheckboxWholeWord = Named(new QCheckBox(S("whole word"), g), "CheckboxWholeWord");
    CheckboxConfirm = Named(new QCheckBox(S("confirm each"), g), "CheckboxConfirm");
    ElCheckBoxLiteral = Named(new QCheckBox(S("literal"), g), "ElCheckBoxLiteral");
    RadioButtonTransFile =
        Named(new QRadioButton(S("or more, using conversion file:"), g), "RadioButtonTransFile");
    ElFileNameEditConversionFile = Named(new TFileNameEdit(g), "ElFileNameEditConversionFile");
    ButtonEditConversionFile = Named(new QPushButton(S("Edit"), g), "ButtonEditConversionFile");
    CheckBoxRemoveHeader = Named(new QCheckBox(S("cut header up to here:"), g), "CheckBoxRemoveHeader");
    // Unticked until a header is chosen: ticked with an empty box it would
    // make every within-files run a one-off change asking for a text.
    ElComboBoxHeader = EditableCombo(g, "ElComboBoxHeader");
    ElListBox1 = Named(new QListWidget(g), "ElListBox1");
    // The entries are tokens spelled out as text: "<Enter>" is seven characters, not a line end.
    // They are what gets dropped into a combo box, so whatever reads that box has to translate
    // them.
    ElListBox1->addItems({S("<Enter>"), S("<Enter><Enter>"), S("<Tab>"), S("<Tab><Tab>"), S("*"), S("#"), S("?"),
                          S("~")});
    ElListBox1->setToolTip(S("drag as needed"));
    ElListBox1->setDragEnabled(true);
    // Drag-only also makes the list refuse drops, so tokens can be taken from it but not
    // rearranged or added to by the mouse.
    ElListBox1->setDragDropMode(QAbstractItemView::DragOnly);
    ElCheckBoxEnters = Named(new QCheckBox(S("cut redundant line ends"), g), "ElCheckBoxEnters");
    ElCheckBoxCutSpaces = Named(new QCheckBox(S("cut redundant spaces"), g), "ElCheckBoxCutSpaces");
    ElRadioButtonInsertNumbering =
        Named(new QRadioButton(S("or insert numbering"), g), "ElRadioButtonInsertNumbering");
    ElPopupButtonNumbering = Named(new QPushButton(S("specify numbering"), g), "ElPopupButtonNumbering");
    ElCheckBoxWithinFileIntoUnicode = Named(new QCheckBox(S("into Unicode"), g), "ElCheckBoxWithinFileIntoUnicode");
    ElCheckBoxWithinFileIntoUnicode->setChecked(true);
    AdvOfficeRadioButtonReplaceChars =
        Named(new QRadioButton(S("or replace any of these"), g), "AdvOfficeRadioButtonReplaceChars");
    EditCharsToReplace = Named(new QLineEdit(g), "EditCharsToReplace");
    LabelReplaceChar = Named(new QLabel(S("with this character"), g), "LabelReplaceChar");
    EditReplaceChar = Named(new QLineEdit(g), "EditReplaceChar");
    // However many characters are listed in EditCharsToReplace, they all share this one
    // replacement. The limit is an upper one only: the box can still be empty.
    EditReplaceChar->setMaxLength(1);
    AdvOfficeRadioButtonUnderscoring =
        Named(new QRadioButton(S("or multi-words linking"), g), "AdvOfficeRadioButtonUnderscoring");
    AdvFileNameEditUnderscoring = Named(new TFileNameEdit(g), "AdvFileNameEditUnderscoring");
    AdvGlowButtonUnderscoring = Named(new QPushButton(S("Edit"), g), "AdvGlowButtonUnderscoring");
    AdvOfficeCheckBoxMWUCaseSensitive =
        Named(new QCheckBox(S("case sensitive"), g), "AdvOfficeCheckBoxMWUCaseSensitive");
    AdvOfficeCheckBoxMWUCaseSensitive->setChecked(true);
    // Starts with an underscore. Unlike EditReplaceChar it has no length limit, so a longer
    // linking text can be typed.
    ElEditMWU_UnderscoreChar = Named(new QLineEdit(S("_"), g), "ElEditMWU_UnderscoreChar");
}

// One row of the grid for each rule, its options beside or below it.
void TFormTextConvert::LayOutConversionRules(QGridLayout *grid)
{
    // The row counter goes up once after each finished row, giving rows 0 to 7. A new rule can be
    // put in between without renumbering the rows after it, but the row span of ElListBox1 has to
    // be checked by hand.
    int r = 0;
    grid->addWidget(RadioButtonOneChange, r, 0);
    grid->addWidget(ElComboBoxAntes, r, 1);
    grid->addWidget(LabelArrow, r, 2);
    grid->addWidget(ElComboBoxDepois, r, 3);
    // The token list fills column 4 from row 0 through row 3, beside the first two rules and the
    // header row. Column 4 is free again from row 4 on, which is why ElEditMWU_UnderscoreChar can
    // stand there in row 7.
    grid->addWidget(ElListBox1, r, 4, 4, 1);
    ++r;
    auto *options = new QHBoxLayout;
    options->addWidget(CheckBoxCaseSensitive);
    options->addWidget(CheckboxWholeWord);
    options->addWidget(CheckboxConfirm);
    options->addWidget(ElCheckBoxLiteral);
    // The options span columns 1 to 3, so they sit right under the two combo boxes and the arrow
    // of the rule they refine.
    grid->addLayout(options, r, 1, 1, 3);
    ++r;
    grid->addWidget(RadioButtonTransFile, r, 0);
    grid->addWidget(ElFileNameEditConversionFile, r, 1, 1, 2);
    grid->addWidget(ButtonEditConversionFile, r, 3);
    ++r;
    grid->addWidget(CheckBoxRemoveHeader, r, 0);
    grid->addWidget(ElComboBoxHeader, r, 1, 1, 3);
    ++r;
    grid->addWidget(ElCheckBoxEnters, r, 0);
    grid->addWidget(ElCheckBoxCutSpaces, r, 1);
    grid->addWidget(ElCheckBoxWithinFileIntoUnicode, r, 3);
    ++r;
    grid->addWidget(ElRadioButtonInsertNumbering, r, 0);
    grid->addWidget(ElPopupButtonNumbering, r, 1);
    ++r;
    grid->addWidget(AdvOfficeRadioButtonReplaceChars, r, 0);
    grid->addWidget(EditCharsToReplace, r, 1);
    grid->addWidget(LabelReplaceChar, r, 2);
    grid->addWidget(EditReplaceChar, r, 3);
    ++r;
    grid->addWidget(AdvOfficeRadioButtonUnderscoring, r, 0);
    grid->addWidget(AdvFileNameEditUnderscoring, r, 1);
    grid->addWidget(AdvGlowButtonUnderscoring, r, 2);
    grid->addWidget(AdvOfficeCheckBoxMWUCaseSensitive, r, 3);
    grid->addWidget(ElEditMWU_UnderscoreChar, r, 4);
}

// The options in the top row stand outside the pager of alternatives, so they stay in view and can
// be combined with whatever is chosen below. The pager then holds the choices page by page, each
// page made by its own builder.
void TFormTextConvert::BuildWholeFilesPage()
{
    TabSheetWholeFiles = Named(new QWidget(PageControl2), "TabSheetWholeFiles");
    PageControl2->addTab(TabSheetWholeFiles, S("Whole files"));
    auto *page = new QVBoxLayout(TabSheetWholeFiles);
    auto *g = GroupBoxConversionType =
        Named(new QGroupBox(S("Conversion Type"), TabSheetWholeFiles), "GroupBoxConversionType");
    page->addWidget(g);
    auto *box = new QVBoxLayout(g);
    auto *opts = new QHBoxLayout;
    RadioButtonToUnicode = Named(new QCheckBox(S("into Unicode"), g), "RadioButtonToUnicode");
    RadioButtonToUnicode->setChecked(true);
    ElCheckBoxCurlies = Named(new QCheckBox(S("curly quotes etc."), g), "ElCheckBoxCurlies");
    // Unticked: a code-page or mark-up run changes no quotes the user did
    // not ask to change.
    ElCheckBoxTXT = Named(new QCheckBox(S(".TXT file-extensions"), g), "ElCheckBoxTXT");
    ElCheckBoxTXT->setChecked(true);
    ElCheckBoxRemoveLineBreaks = Named(new QCheckBox(S("removing line-breaks"), g), "ElCheckBoxRemoveLineBreaks");
    // The preset text uses the same written-out tokens as the token list on the within-files page:
    // two "<Enter>" in a row, fourteen characters, not two real line ends.
    ElEditRemoveLinebreaksParaStr = Named(new QLineEdit(S("<Enter><Enter>"), g), "ElEditRemoveLinebreaksParaStr");
    opts->addWidget(RadioButtonToUnicode);
    opts->addWidget(ElCheckBoxCurlies);
    opts->addWidget(ElCheckBoxTXT);
    opts->addWidget(ElCheckBoxRemoveLineBreaks);
    opts->addWidget(ElEditRemoveLinebreaksParaStr);
    box->addLayout(opts);

    auto *alt = AdvOfficePagerWholeFileAlternatives =
        Named(new QTabWidget(g), "AdvOfficePagerWholeFileAlternatives");
    box->addWidget(alt, 1);
    BuildNoChangesPage(alt);
    BuildMarkupPage(alt);
    BuildWordExcelPDFPage(alt);
    BuildPreUnicodePage(alt);
    BuildOtherChangesPage(alt);
    // Must come after the builders: the page pointer is set by BuildOtherChangesPage, and a tab
    // widget otherwise keeps the first tab added, here "None", in front.
    alt->setCurrentWidget(AdvOfficePageOther);
}

// The button shares neither a parent nor a group with the radio buttons of the other pages, so Qt
// does not keep it in step with them. It is left off here, like the choices on the other
// alternatives pages.
void TFormTextConvert::BuildNoChangesPage(QTabWidget *alt)
{
    AdvOfficePageNone = AlternativePage(alt, "AdvOfficePageNone", "None");
    auto *l = new QVBoxLayout(AdvOfficePageNone);
    AdvOfficeRadioButtonNoOtherChanges = Named(new QRadioButton(S("no other changes"), AdvOfficePageNone),
                                               "AdvOfficeRadioButtonNoOtherChanges");
    // Alone on its page and in no group: switching it off comes from the
    // other pages' choices, so it must be free to be on or off.
    AdvOfficeRadioButtonNoOtherChanges->setAutoExclusive(false);
    l->addWidget(AdvOfficeRadioButtonNoOtherChanges);
    l->addStretch();
}

// Six of the seven radio buttons go into the exclusive group and start switched off. The texts,
// files and buttons beside them are separate controls: choosing a radio button here neither
// enables nor clears them, as nothing is connected in this unit.
void TFormTextConvert::BuildMarkupPage(QTabWidget *alt)
{
    AdvOfficePageMarkup = AlternativePage(alt, "AdvOfficePageMarkup", "Mark-up");
    QWidget *p = AdvOfficePageMarkup;
    auto *l = new QGridLayout(p);
    GroupMarkup99 = ExclusiveButtonGroup(this, "GroupMarkup99");
    RadioButtonRemoveTags = Named(new QRadioButton(S("removing all tags"), p), "RadioButtonRemoveTags");
    ElEditHeaderEnds = Named(new QLineEdit(S("</teiHeader>"), p), "ElEditHeaderEnds");
    ElSpinEditMarkupSpan = Named(new QSpinBox(p), "ElSpinEditMarkupSpan");
    // The range has to be set before the value. A new spin box allows 0 to 99, so setValue(250)
    // would be cut to 99 if it came first.
    ElSpinEditMarkupSpan->setRange(10, 100000);
    ElSpinEditMarkupSpan->setSingleStep(10);
    ElSpinEditMarkupSpan->setValue(250);
    // The prefix is only shown: the box reads "span 250" while value() still gives 250.
    ElSpinEditMarkupSpan->setPrefix(S("span "));
    Radio_COCOA_To_Tag_Word = Named(new QRadioButton(S("word_TAG to <TAG>word"), p), "Radio_COCOA_To_Tag_Word");
    Radio_Cocoa_to_Word_Tag = Named(new QRadioButton(S("word_TAG to word<TAG>"), p), "Radio_Cocoa_to_Word_Tag");
    // In no group: it may be on together with one other mark-up choice.
    Radio_Cocoa_to_Word_Tag->setAutoExclusive(false);
    RadioSwapTagAndWord = Named(new QRadioButton(S("swap tag and word"), p), "RadioSwapTagAndWord");
    ElEditTagsNotToSwap = Named(new QLineEdit(S("<s>,</s>,<p>,</p>"), p), "ElEditTagsNotToSwap");
    RadioFromColumnedText = Named(new QRadioButton(S("from column tagged"), p), "RadioFromColumnedText");
    AdvGlowButtonColumnTag = Named(new QPushButton(S("template"), p), "AdvGlowButtonColumnTag");
    RadioEntityTranslate =
        Named(new QRadioButton(S("entitities to characters using"), p), "RadioEntityTranslate");
    ElFileNameEditHTMLEntities = Named(new TFileNameEdit(p), "ElFileNameEditHTMLEntities");
    AdvOfficeRadioButtonXMLSimplification =
        Named(new QRadioButton(S("XLM simplification"), p), "AdvOfficeRadioButtonXMLSimplification");
    AdvGlowButtonSimplifyXML = Named(new QPushButton(S("options"), p), "AdvGlowButtonSimplifyXML");
    // A further mark-up choice that must exclude the others has to be added to this list. Qt does
    // not weigh grouped buttons against ungrouped ones, so a button left out could stay on beside
    // the chosen one, as is wanted for Radio_Cocoa_to_Word_Tag.
    for (QRadioButton *b : {RadioButtonRemoveTags, Radio_COCOA_To_Tag_Word, RadioSwapTagAndWord,
                            RadioFromColumnedText, RadioEntityTranslate, AdvOfficeRadioButtonXMLSimplification})
        GroupMarkup99->addButton(b);
    l->addWidget(RadioButtonRemoveTags, 0, 0);
    l->addWidget(ElEditHeaderEnds, 0, 1);
    l->addWidget(ElSpinEditMarkupSpan, 0, 2);
    l->addWidget(Radio_COCOA_To_Tag_Word, 1, 0);
    l->addWidget(Radio_Cocoa_to_Word_Tag, 1, 1);
    l->addWidget(RadioSwapTagAndWord, 2, 0);
    l->addWidget(ElEditTagsNotToSwap, 2, 1, 1, 2);
    l->addWidget(RadioFromColumnedText, 3, 0);
    l->addWidget(AdvGlowButtonColumnTag, 3, 1);
    l->addWidget(RadioEntityTranslate, 4, 0);
    l->addWidget(ElFileNameEditHTMLEntities, 4, 1, 1, 2);
    l->addWidget(AdvOfficeRadioButtonXMLSimplification, 5, 0);
    l->addWidget(AdvGlowButtonSimplifyXML, 5, 1);
}

// Both choices start off. Because their group is exclusive, clicking the one that is on does not
// clear it; it goes off when the other is chosen or when code lifts the exclusivity.
void TFormTextConvert::BuildWordExcelPDFPage(QTabWidget *alt)
{
    AdvOfficePageWordExcelPDF = AlternativePage(alt, "AdvOfficePageWordExcelPDF", "Word/Excel/PDF");
    QWidget *p = AdvOfficePageWordExcelPDF;
    auto *l = new QVBoxLayout(p);
    GroupWordExcelPDF99 = ExclusiveButtonGroup(this, "GroupWordExcelPDF99");
    RadioFromWordOrExcel =
        Named(new QRadioButton(S("from MS Word or Excel to .txt"), p), "RadioFromWordOrExcel");
    RadioFromPDF = Named(new QRadioButton(S("from Adobe PDF"), p), "RadioFromPDF");
    GroupWordExcelPDF99->addButton(RadioFromWordOrExcel);
    GroupWordExcelPDF99->addButton(RadioFromPDF);
    l->addWidget(RadioFromWordOrExcel);
    l->addWidget(RadioFromPDF);
    l->addStretch();
}

// Differs from the other grouped pages in that its group ends up non-exclusive. In an exclusive
// group even setChecked(false) would be ignored for the checked button, so code could not clear it
// either.
void TFormTextConvert::BuildPreUnicodePage(QTabWidget *alt)
{
    AdvOfficePagePreUnicode = AlternativePage(alt, "AdvOfficePagePreUnicode", "non-Unicode");
    QWidget *p = AdvOfficePagePreUnicode;
    auto *l = new QHBoxLayout(p);
    GroupPreUnicode99 = ExclusiveButtonGroup(this, "GroupPreUnicode99");
    RadioCodepageConvert = Named(new QRadioButton(S("codepage conversion"), p), "RadioCodepageConvert");
    // Alone in its group: a click may switch it off again.
    GroupPreUnicode99->setExclusive(false);
    GroupPreUnicode99->addButton(RadioCodepageConvert);
    // Not editable and made without items, so the user can pick something only after the list has
    // been filled elsewhere.
    ComboBoxWinCodepage = Named(new QComboBox(p), "ComboBoxWinCodepage");
    l->addWidget(RadioCodepageConvert);
    l->addWidget(ComboBoxWinCodepage, 1);
}

// Four choices exclude each other through GroupOther99. Three have a field beside them for their
// detail; the Unix choice needs none. BuildWholeFilesPage brings this page to the front, so its
// pointer must be set when this returns.
void TFormTextConvert::BuildOtherChangesPage(QTabWidget *alt)
{
    AdvOfficePageOther = AlternativePage(alt, "AdvOfficePageOther", "Other");
    QWidget *p = AdvOfficePageOther;
    auto *l = new QGridLayout(p);
    GroupOther99 = ExclusiveButtonGroup(this, "GroupOther99");
    RadioEncrypting = Named(new QRadioButton(S("encrypting:"), p), "RadioEncrypting");
    ElEditEncrypt = Named(new QLineEdit(p), "ElEditEncrypt");
    RadioButtonLemmatising = Named(new QRadioButton(S("lemmatising:"), p), "RadioButtonLemmatising");
    ElFileNameEditLemmaFile = Named(new TFileNameEdit(p), "ElFileNameEditLemmaFile");
    ElFileNameEditLemmaFile->setToolTip(S("lemma file"));
    RadioFromUnix = Named(new QRadioButton(S("Unix to Windows"), p), "RadioFromUnix");
    AdvOfficeRadioButtonSRT = Named(new QRadioButton(S("SRT transcripts"), p), "AdvOfficeRadioButtonSRT");
    AdvSpinEditSRTSeconds = Named(new QSpinBox(p), "AdvSpinEditSRTSeconds");
    // The range reaches below zero so that times can be moved back as well as forward: -5 means
    // five seconds earlier. A new spin box starts at 0 and would not take a negative number.
    AdvSpinEditSRTSeconds->setRange(-1000000, 1000000);
    AdvSpinEditSRTSeconds->setValue(0);
    AdvSpinEditSRTSeconds->setToolTip(S("seconds to add"));
    for (QRadioButton *b : {RadioEncrypting, RadioButtonLemmatising, RadioFromUnix, AdvOfficeRadioButtonSRT})
        GroupOther99->addButton(b);
    l->addWidget(RadioEncrypting, 0, 0);
    l->addWidget(ElEditEncrypt, 0, 1);
    l->addWidget(RadioButtonLemmatising, 1, 0);
    l->addWidget(ElFileNameEditLemmaFile, 1, 1);
    l->addWidget(RadioFromUnix, 2, 0);
    l->addWidget(AdvOfficeRadioButtonSRT, 3, 0);
    l->addWidget(AdvSpinEditSRTSeconds, 3, 1);
}

// The four fields are named and kept as members because their contents are settings; the labels
// beside them are neither, so they cannot be reached by name or pointer later.
void TFormTextConvert::BuildExtractPage()
{
    TabSheetExtract = Named(new QWidget(PageControl2), "TabSheetExtract");
    PageControl2->addTab(TabSheetExtract, S("Extract from files"));
    auto *page = new QVBoxLayout(TabSheetExtract);
    auto *g = GroupBoxExtracting = Named(new QGroupBox(S("Extracting"), TabSheetExtract), "GroupBoxExtracting");
    page->addWidget(g);
    auto *l = new QGridLayout(g);
    ElEditExtractBegin = Named(new QLineEdit(g), "ElEditExtractBegin");
    // A multi-line field, unlike its neighbours: its content is read with toPlainText() and can
    // contain line ends.
    ElEditExtractContains = Named(new QPlainTextEdit(g), "ElEditExtractContains");
    ElEditExtractEnd = Named(new QLineEdit(g), "ElEditExtractEnd");
    ElEditExtractChunkMarker = Named(new QLineEdit(g), "ElEditExtractChunkMarker");
    l->addWidget(new QLabel(S("start"), g), 0, 0);
    l->addWidget(ElEditExtractBegin, 0, 1);
    l->addWidget(new QLabel(S("containing"), g), 1, 0);
    l->addWidget(ElEditExtractContains, 1, 1);
    l->addWidget(new QLabel(S("end"), g), 2, 0);
    l->addWidget(ElEditExtractEnd, 2, 1);
    l->addWidget(new QLabel(S("chunk marker"), g), 3, 0);
    l->addWidget(ElEditExtractChunkMarker, 3, 1);
}

// The three inner group boxes do more than frame the page. The place buttons and the action
// buttons rely on Qt keeping one radio button on per parent, so choosing "before" leaves "delete"
// or "move to:" untouched. Putting both sets under one parent would make them switch each other
// off.
void TFormTextConvert::BuildFiltersPage()
{
    TabSheetFilters = Named(new QWidget(PageControl1), "TabSheetFilters");
    PageControl1->addTab(TabSheetFilters, S("Filters"));
    auto *page = new QVBoxLayout(TabSheetFilters);
    auto *g = GroupBoxFilters = Named(new QGroupBox(S("Files not to convert"), TabSheetFilters), "GroupBoxFilters");
    page->addWidget(g);
    auto *l = new QVBoxLayout(g);
    CheckBoxFilter = Named(new QCheckBox(S("activated"), g), "CheckBoxFilter");
    l->addWidget(CheckBoxFilter);

    auto *c = GroupBoxContaining = Named(new QGroupBox(S("if containing"), g), "GroupBoxContaining");
    l->addWidget(c);
    auto *cl = new QGridLayout(c);
    ElComboBoxContaining = EditableCombo(c, "ElComboBoxContaining");
    // Its items are the filter list the run searches for: typed texts stay
    // out of it.
    ElComboBoxContaining->setInsertPolicy(QComboBox::NoInsert);
    RadioButtonAnywhere = Named(new QRadioButton(S("anywhere"), c), "RadioButtonAnywhere");
    RadioButtonAnywhere->setChecked(true);
    RadioButtonBefore = Named(new QRadioButton(S("before"), c), "RadioButtonBefore");
    ElComboBoxBefore = EditableCombo(c, "ElComboBoxBefore");
    ElComboBoxBefore->setEditText(S("<body>\n"));
    RadioButtonBetween = Named(new QRadioButton(S("between"), c), "RadioButtonBetween");
    ElComboBoxBetween1 = EditableCombo(c, "ElComboBoxBetween1");
    // The text stops before the closing bracket, so it is the beginning of a bare classCode tag
    // and equally of one that has attributes.
    ElComboBoxBetween1->setEditText(S("<classCode"));
    ElComboBoxBetween2 = EditableCombo(c, "ElComboBoxBetween2");
    ElComboBoxBetween2->setEditText(S("</classCode>"));
    ElPopupButtonLoadRefcorpWorld = Named(new QPushButton(S("load Refcorp World"), c), "ElPopupButtonLoadRefcorpWorld");
    ElPopupButtonLoadRefcorpXML = Named(new QPushButton(S("load Refcorp XML"), c), "ElPopupButtonLoadRefcorpXML");
    cl->addWidget(ElComboBoxContaining, 0, 0, 1, 4);
    cl->addWidget(RadioButtonAnywhere, 1, 0);
    cl->addWidget(RadioButtonBefore, 2, 0);
    cl->addWidget(ElComboBoxBefore, 2, 1, 1, 3);
    cl->addWidget(RadioButtonBetween, 3, 0);
    cl->addWidget(ElComboBoxBetween1, 3, 1);
    cl->addWidget(new QLabel(S("and"), c), 3, 2);
    cl->addWidget(ElComboBoxBetween2, 3, 3);
    cl->addWidget(ElPopupButtonLoadRefcorpWorld, 4, 0, 1, 2);
    cl->addWidget(ElPopupButtonLoadRefcorpXML, 4, 2, 1, 2);

    auto *a = GroupBoxAction = Named(new QGroupBox(S("if so, action"), g), "GroupBoxAction");
    l->addWidget(a);
    auto *al = new QGridLayout(a);
    RadioButtonIgnore = Named(new QRadioButton(S("no filtering"), a), "RadioButtonIgnore");
    // The first choice leaves files alone, so deleting, moving or copying happens only after the
    // user, or a restored setting, picks it.
    RadioButtonIgnore->setChecked(true);
    RadioButtonDelete = Named(new QRadioButton(S("delete"), a), "RadioButtonDelete");
    RadioButtonMove = Named(new QRadioButton(S("move to:"), a), "RadioButtonMove");
    RadioButtonCopyTo = Named(new QRadioButton(S("copy to:"), a), "RadioButtonCopyTo");
    // One folder field serves both moving and copying, hence its place in the row those two
    // buttons share.
    ElFolderNameEditCopyOrMove = Named(new TFolderNameEdit(a), "ElFolderNameEditCopyOrMove");
    CheckBoxBuildSubFolder = Named(new QCheckBox(S("build sub-folder"), a), "CheckBoxBuildSubFolder");
    CheckBoxAddTxt = Named(new QCheckBox(S("add .txt"), a), "CheckBoxAddTxt");
    CheckBoxAddTxt->setChecked(true);
    ElCheckBoxFilterIntoUnicode = Named(new QCheckBox(S("in Unicode"), a), "ElCheckBoxFilterIntoUnicode");
    ElCheckBoxFilterIntoUnicode->setChecked(true);
    al->addWidget(RadioButtonIgnore, 0, 0);
    al->addWidget(RadioButtonDelete, 0, 1);
    al->addWidget(RadioButtonMove, 1, 0);
    al->addWidget(RadioButtonCopyTo, 1, 1);
    al->addWidget(ElFolderNameEditCopyOrMove, 1, 2);
    al->addWidget(CheckBoxBuildSubFolder, 2, 0);
    al->addWidget(CheckBoxAddTxt, 2, 1);
    al->addWidget(ElCheckBoxFilterIntoUnicode, 2, 2);

    auto *o = GroupBoxOtherwise = Named(new QGroupBox(S("otherwise"), g), "GroupBoxOtherwise");
    l->addWidget(o);
    auto *ol = new QHBoxLayout(o);
    ElCheckBoxMissingFromFilter = Named(new QCheckBox(S("copy any missed to"), o), "ElCheckBoxMissingFromFilter");
    ElFolderNameEditMissingFromFilter = Named(new TFolderNameEdit(o), "ElFolderNameEditMissingFromFilter");
    ol->addWidget(ElCheckBoxMissingFromFilter);
    ol->addWidget(ElFolderNameEditMissingFromFilter, 1);
    // Added to the page, not to the group box, so the spare height falls below all the filter
    // settings.
    page->addStretch();
}

// Needs the window to have a QVBoxLayout already, as the casts below are not checked at run time.
// It should run after the main pages have been put in that layout, since each addition goes to its
// end: first the button row, then the status bar.
void TFormTextConvert::BuildButtonsAndStatus()
{
    auto *row = new QHBoxLayout;
    ButtonHelp = Named(new QPushButton(S("Help"), this), "ButtonHelp");
    ButtonOK = Named(new QPushButton(S("OK"), this), "ButtonOK");
    ButtonStop = Named(new QPushButton(S("Stop"), this), "ButtonStop");
    row->addWidget(ButtonHelp);
    // The stretch between them keeps Help at the left edge and moves OK and Stop to the right.
    row->addStretch();
    row->addWidget(ButtonOK);
    row->addWidget(ButtonStop);
    static_cast<QVBoxLayout *>(layout())->addLayout(row);

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    // The status widgets are made without Named(), unlike the bar itself, so they have no object
    // name and are reached through their members only.
    StatusClock = new QLabel(StatusBar1);
    StatusText = new QLabel(StatusBar1);
    StatusFilesProgress = new QProgressBar(StatusBar1);
    // The range is 0 to 1 rather than 0 to 0, because a progress bar with both ends at zero shows
    // a moving busy sign. With the value at 0 the bar simply looks empty until a run sets real
    // figures.
    StatusFilesProgress->setRange(0, 1);
    StatusFilesProgress->setValue(0);
    StatusFilePanel = new QStackedWidget(StatusBar1);
    StatusFileText = new QLabel(StatusFilePanel);
    StatusFileProgress = new QProgressBar(StatusFilePanel);
    // The bar counts in per cent, so progress must be scaled before it is set: step 1 of 4 is
    // shown as 25.
    StatusFileProgress->setRange(0, 100);
    // The first widget added to a stack is the one shown, so the panel starts with the text; the
    // progress bar has to be brought to the front explicitly.
    StatusFilePanel->addWidget(StatusFileText);
    StatusFilePanel->addWidget(StatusFileProgress);
    // The clock has no stretch and takes just the width its text needs; the other three panels
    // share the rest evenly. Being ordinary rather than permanent widgets, all four are hidden
    // while the bar shows a temporary message through showMessage().
    StatusBar1->addWidget(StatusClock);
    StatusBar1->addWidget(StatusText, 1);
    StatusBar1->addWidget(StatusFilesProgress, 1);
    StatusBar1->addWidget(StatusFilePanel, 1);
    static_cast<QVBoxLayout *>(layout())->addWidget(StatusBar1);
}
