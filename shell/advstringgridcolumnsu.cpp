/*
 * Shows and edits the column headings of a grid in a tabbed dialog: layout and format, computed
 * data, and extra set columns. One form serves whichever grid asked last: AssignDetails gives it a
 * working copy of that grid's headings, a snapshot to compare with, and the grid's callbacks, so
 * it has to run before the form is shown. A control's change is written to the selected rows of
 * the working copy, then NotifyIfHeadingsChanged hands the whole array to the grid if it differs
 * from the snapshot. ColumnsBusy keeps that notice quiet while the controls are being filled from
 * a heading. New and deleted columns are not made here but requested through
 * HandleComputeNewColumn, which calls the grid's own callbacks.
 */
#include "shell/advstringgridcolumnsu.h"

#include "core/headingsU.h"
#include "outside/dont_remind_me_dlg.h"
#include "outside/generalruntime_const.h"
#include "outside/maths_functions.h"
#include "outside/mdef.h"
#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "outside/mingenok.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/rtl_formatting.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "shell/form_controls.h"
#include "shell/shell_services.h"
#include "shell/tms_style_colours.h"
#include "shell/tool_data_module.h"
#include "shell/tool_imagelist.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <charconv>
#include <cmath>
#include <limits>

// Runs the dialog modally for ShowComputeColumnDialog, which calls it without testing it first, so
// it must hold a callable: an empty std::function would throw.
std::function<int(TFormColumns &dialog)> RunColumnsDialog = [](TFormColumns &dialog) { return dialog.ShowModal(); };
// Asks for a caption, with text as both the starting value and the result. On Cancel it returns
// false and text keeps its old value. ListBoxHeadingsDblClick does nothing when this function is
// empty.
std::function<bool(QWidget *form, const QString &caption, const QString &prompt, QString &text)> AskColumnCaption =
    [](QWidget *form, const QString &caption, const QString &prompt, QString &text) {
        bool ok = false;
        const QString answer = QInputDialog::getText(form, caption, prompt, QLineEdit::Normal, text, &ok);
        if (ok)
            text = answer;
        return ok;
    };

namespace {

// The one shared form. It is a child of a grid's window, so it can be destroyed along with that
// window; the QPointer then turns null and EnsureColumnsForm builds a new one.
QPointer<TFormColumns> TheColumnsForm;

struct TNamedColour {
    const char *name;
    TColor colour;
};

// The order here is the row order of both colour lists. A heading colour that is missing from the
// table has no row to select, and SelectColour reports false for it.
constexpr TNamedColour ColumnColours[] = {
    {"Black", clBlack},   {"Maroon", clMaroon},     {"Green", clGreen},
    {"Olive", clOlive},   {"Navy", clNavy},         {"Purple", clPurple},
    {"Teal", clTeal},     {"Gray", clGray},         {"Silver", clSilver},
    {"Red", clRed},       {"Lime", clLime},         {"Yellow", clYellow},
    {"Blue", clBlue},     {"Fuchsia", clFuchsia},   {"Aqua", clAqua},
    {"White", clWhite},   {"Window", clWindow},     {"Window text", clWindowText},
    {"Button face", clBtnFace}, {"Highlight", clHighlight}, {"Highlight text", clHighlightText},
};

// A threshold shows in the general number format with this many
// significant digits, rounded as every shown number is (half away from zero
// on the value's own 15 digits: 1.125 shows as "1.13").
constexpr int kThresholdDigits = 3;

QString ThresholdText(float threshold)
{
    return Format(QStringLiteral("%.*g"), {kThresholdDigits, double(threshold)});
}

// A number typed with the user's decimal separator (an exponent allowed);
// false for anything else or a value a heading's threshold cannot hold.
bool ReadThreshold(const QString &typed, QChar separator, float &value)
{
    // Leaves value untouched whenever the result is false, so a caller may only use it after a
    // true.
    QString text = typed.trimmed();
    // std::from_chars refuses a leading plus sign, so it is taken off first: "+5" is read as 5.
    if (text.startsWith(u'+'))
        text.remove(0, 1);
    if (text.isEmpty())
        return false;
    // std::from_chars knows only the point as decimal separator, whatever the locale, so the text
    // is rebuilt in that form. With a comma as separator "1,5" becomes "1.5", while a typed "1.5"
    // is refused.
    QByteArray latin;
    for (QChar c : text) {
        // This test comes before the one for a point, so that a point is accepted when it is the
        // user's separator.
        if (c == separator)
            latin += '.';
        else if (c == u'.' || c.unicode() > 127)
            return false;
        else
            latin += char(c.unicode());
    }
    double d = 0;
    const auto [end, error] = std::from_chars(latin.constData(), latin.constData() + latin.size(), d);
    // The whole text must be used up: "12abc" stops at the "a" and is refused. from_chars also
    // reads "inf" and "nan", hence the finite test, and 1e39 is a good double but too large for
    // the float that stores it.
    if (error != std::errc() || end != latin.constData() + latin.size() || !std::isfinite(d) ||
        std::fabs(d) > double(std::numeric_limits<float>::max()))
        return false;
    value = float(d);
    return true;
}

// Two headings are the same when their byte form, caption and hint all agree. A field that reaches
// none of these three could change without NotifyIfHeadingsChanged noticing.
bool SameHeading(const grid_head_type32 &a, const grid_head_type32 &b)
{
    return a.ToBytes() == b.ToBytes() && a.Caption == b.Caption && a.Hint == b.Hint;
}

// The range test protects the table lookup; a list type above MaxListType gives an empty name.
QString ListTypeName(list_type x)
{
    return x <= MaxListType ? QString::fromLatin1(list_type_as_string[x]) : QString();
}

// A control of the layout page that stands for one stored value: the
// member that holds it, its name and caption, and the value.
template <class Control> struct TStoredValueControl {
    // A pointer to member lets one loop both create the controls and store them in the form's own
    // fields through this->*entry.member.
    Control *TFormColumns::*member;
    const char *name;
    const char *caption;
    // A code to be stored as it is for the alignments, a single bit to be set or cleared for the
    // typeface boxes.
    uint8_t value;
};

// The alignment buttons, each for a stored alignment.
using TAlignmentButton = TStoredValueControl<QToolButton>;
// The order is that of the buttons on the bar, not of the stored values, so the right button has
// to be found by value, as showAlignmentOf does. A stored alignment above 3 has no button.
constexpr TAlignmentButton AlignmentButtons[] = {
    {&TFormColumns::ToolButtonLeft, "ToolButtonLeft", "left", 1},
    {&TFormColumns::ToolButtonCentre, "ToolButtonCentre", "centre", 0},
    {&TFormColumns::ToolButtonRight, "ToolButtonRight", "right", 2},
    {&TFormColumns::ToolButtonDecimal, "ToolButtonDecimal", "decimal", 3},
};

// The typeface boxes, each for a stored style bit.
using TTypefaceBox = TStoredValueControl<QCheckBox>;
// The values are separate bits that add up: bold and underlined together are stored as 2 + 8 = 10.
// Bits without a box here are left alone by TypefaceBoxClick.
constexpr TTypefaceBox TypefaceBoxes[] = {
    {&TFormColumns::CheckBoxBold, "CheckBoxBold", "Bold", 2},
    {&TFormColumns::CheckBoxItalics, "CheckBoxItalics", "Italics", 4},
    {&TFormColumns::CheckBoxUnderlined, "CheckBoxUnderlined", "Underlined", 8},
    {&TFormColumns::CheckBoxStrikeout, "CheckBoxStrikeout", "Strikeout", 16},
};

}  // namespace

// ---------------------------------------------------------------- colour list

TColumnsColourListBox::TColumnsColourListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    for (const TNamedColour &c : ColumnColours) {
        auto *item = new QListWidgetItem(QString::fromLatin1(c.name), this);
        // The colour travels with its row, so GetAColour reads it back without going through the
        // name or the table.
        item->setData(Qt::UserRole, c.colour);
        QPixmap swatch(14, 14);
        swatch.fill(ColorToQColor(c.colour));
        item->setIcon(QIcon(swatch));
    }
}

// item() gives null for a row outside the list, including the -1 of "no current row", and the
// answer is then clNone. ColourListClick relies on that to recognise that nothing is chosen.
TColor TColumnsColourListBox::GetAColour(int i) const
{
    const QListWidgetItem *it = item(i);
    return it ? TColor(it->data(Qt::UserRole).toInt()) : clNone;
}

TColor TColumnsColourListBox::SelectedColour() const { return GetAColour(currentRow()); }

// Takes the first row whose stored colour value is equal. When there is none it returns false and
// the earlier selection stays, so the list may then go on showing a colour that is not the
// heading's.
bool TColumnsColourListBox::SelectColour(TColor colour, bool scrollToTop)
{
    for (int i = 0; i < count(); ++i) {
        if (GetAColour(i) != colour)
            continue;
        // The list's own signals are held back, so selecting from code does not look like a choice
        // by the user.
        const QSignalBlocker blocker(this);
        setCurrentRow(i);
        if (scrollToTop)
            scrollToItem(item(i), QAbstractItemView::PositionAtTop);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- move arrows

void TMoveColumnUpDown::stepBy(int steps)
{
    // The spin box serves as a pair of arrows. Its up arrow counts upwards, but up in the list
    // means a lower row, so the sign is turned round: a positive step asks for -1. However large
    // the step is, one call moves a heading by one place at most.
    if (steps == 0)
        return;
    // The number changes only if the heading really moved; without a handler nothing happens at
    // all.
    if (OnChangingEx && OnChangingEx(steps > 0 ? -1 : 1))
        QSpinBox::stepBy(steps);
}

// ---------------------------------------------------------------- headings rows

class TFormColumns::THeadingRowDelegate : public QStyledItemDelegate {
public:
    // The form is the delegate's parent as well as the source of its texts. setItemDelegate does
    // not take ownership, so it is the parent that deletes the delegate.
    explicit THeadingRowDelegate(TFormColumns *form) : QStyledItemDelegate(form), form_(form) {}

    // Paints the whole row without the base class. The text comes from the form's heading rather
    // than from the list item, so a hidden column can appear in brackets while its item keeps the
    // plain caption.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        const int style = CurrentTMSStyle;
        painter->save();
        painter->fillRect(r, ColorToQColor(GetStyleNormalBackColour(style)));
        const int h = r.height();
        // Selection is marked by a square at the left instead of a coloured row. A row 20 pixels
        // high gets a 16 by 16 square, and its text starts 20 pixels in; the lower limit of 1
        // keeps the square valid in a very low row.
        if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
            const QRect square(r.left() + 2, r.top() + 2, std::max(1, h - 4), std::max(1, h - 4));
            painter->fillRect(square, ColorToQColor(clHighlight));
            painter->setPen(Qt::white);
            // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
            // height, so the outline is drawn one smaller to stay inside the filled square.
            painter->drawRect(square.adjusted(0, 0, -1, -1));
        }
        painter->setPen(ColorToQColor(GetStyleNormalTextColour(style)));
        painter->setFont(option.font);
        painter->drawText(r.adjusted(h, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          form_->HeadingRowText(index.row()));
        painter->restore();
    }

private:
    TFormColumns *form_;
};

// ---------------------------------------------------------------- creation

TFormColumns::TFormColumns(QWidget *parent) : TTMSStylableForm(parent)
{
    // While the controls are being built and given their first values, no change may be reported
    // to a grid; NotifyIfHeadingsChanged returns at once while this is set.
    ColumnsBusy = true;
    setObjectName(QStringLiteral("FormColumns"));
    setWindowTitle(QStringLiteral("Columns: Layout & Format"));
    SetHelpContext(this, ColumnsLayoutHelpContext);
    // A window of its own, with its own task-bar entry.
    setWindowFlag(Qt::Window);
    auto *outer = new QVBoxLayout(this);
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    outer->addWidget(PageControl1);
    buildLayoutPage();
    buildComputePage();
    buildSetColumnPage();
    // A hidden page is still built, so CheckAddDeleteSetColDisplay can fill its controls without
    // asking whether the page is shown.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheetSetColumn), Global_Reserved_For_Next_version);
    PageControl1->setCurrentWidget(TabSheetLayout);
    // Connected after the pages are in place, since adding the first tab and choosing the start
    // page also change the current tab.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        if (PageControl1->currentWidget() == TabSheetSetColumn)
            CheckAddDeleteSetColDisplay();
    });
    ColumnsBusy = false;
}

TFormColumns::~TFormColumns()
{
    Headings.clear();
    PreviousHeadings.clear();
}

// Builds the first page: the headings list on the left over rows 0 to 7, the format controls
// beside it and the buttons below. The list's signals are connected last, when the controls that
// ListBoxHeadingsAdjustToSelected touches all exist.
void TFormColumns::buildLayoutPage()
{
    TabSheetLayout = Named(new QWidget(PageControl1), "TabSheetLayout");
    PageControl1->addTab(TabSheetLayout, QStringLiteral("Layout"));
    auto *grid = new QGridLayout(TabSheetLayout);

    ListBoxHeadings = Named(new QListWidget(TabSheetLayout), "ListBoxHeadings");
    ListBoxHeadings->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBoxHeadings->setItemDelegate(new THeadingRowDelegate(this));
    // The form's event filter takes Insert and Delete from this list as show and hide.
    ListBoxHeadings->installEventFilter(this);
    grid->addWidget(ListBoxHeadings, 0, 0, 8, 1);

    LabelMove = Named(new QLabel(QStringLiteral("move"), TabSheetLayout), "LabelMove");
    UpDown1 = Named(new TMoveColumnUpDown(TabSheetLayout), "UpDown1");
    // A spin box disables an arrow at the end of its range. Starting at 0 in a wide range leaves
    // both arrows working; the number itself is not read here.
    UpDown1->setRange(-9999, 10000);
    UpDown1->setValue(0);
    UpDown1->OnChangingEx = [this](int step) { return UpDown1ChangingEx(step); };
    grid->addWidget(LabelMove, 0, 1);
    grid->addWidget(UpDown1, 0, 2);

    buildAlignmentBar(*grid);
    buildTypefaceBox(*grid);
    buildVisibilityAndCase(*grid);
    buildWidthBox(*grid);
    buildNumbersBox(*grid);
    buildColourLists(*grid);
    buildLayoutButtons(*grid);

    connect(ListBoxHeadings, &QListWidget::currentRowChanged, this, [this] { ListBoxHeadingsAdjustToSelected(); });
    // A Ctrl+click on the current row changes the selection but not the current row, so
    // currentRowChanged alone would leave the controls out of step with it.
    connect(ListBoxHeadings, &QListWidget::itemClicked, this, [this] { ListBoxHeadingsAdjustToSelected(); });
    connect(ListBoxHeadings, &QListWidget::itemDoubleClicked, this, [this] { ListBoxHeadingsDblClick(); });
}

// The alignment buttons, one of which is down.
void TFormColumns::buildAlignmentBar(QGridLayout &grid)
{
    ToolBarAlignment = Named(new QToolBar(TabSheetLayout), "ToolBarAlignment");
    // A QButtonGroup is exclusive by default, which tool buttons are not by themselves.
    auto *alignGroup = new QButtonGroup(this);
    for (const TAlignmentButton &entry : AlignmentButtons) {
        auto *button = Named(new QToolButton(ToolBarAlignment), entry.name);
        button->setText(QString::fromLatin1(entry.caption));
        button->setCheckable(true);
        alignGroup->addButton(button);
        ToolBarAlignment->addWidget(button);
        this->*entry.member = button;
        const uint8_t value = entry.value;
        // clicked is sent for a user's click but not for setChecked, so showAlignmentOf can press
        // a button without writing its value into the other selected rows.
        connect(button, &QToolButton::clicked, this, [this, value] { AlignmentButtonClick(value); });
    }
    grid.addWidget(ToolBarAlignment, 1, 1, 1, 2);
}

// The typeface boxes, each a stored style bit.
void TFormColumns::buildTypefaceBox(QGridLayout &grid)
{
    auto *typeface = new QGroupBox(QStringLiteral("typeface"), TabSheetLayout);
    GroupBoxTypeface = Named(typeface, "GroupBoxTypeface");
    auto *typefaceLayout = new QVBoxLayout(typeface);
    for (const TTypefaceBox &entry : TypefaceBoxes) {
        auto *box = Named(new QCheckBox(QString::fromLatin1(entry.caption), typeface), entry.name);
        typefaceLayout->addWidget(box);
        this->*entry.member = box;
        const uint8_t bit = entry.value;
        // Unlike clicked, toggled also fires when code changes the box.
        // ListBoxHeadingsAdjustToSelected depends on this to pass the focused heading's typeface
        // on to the other selected rows.
        connect(box, &QCheckBox::toggled, this, [this, bit](bool checked) { TypefaceBoxClick(bit, checked); });
    }
    grid.addWidget(GroupBoxTypeface, 2, 1, 1, 2);
}

// Show or hide, and the case the column is shown in.
void TFormColumns::buildVisibilityAndCase(QGridLayout &grid)
{
    RadioGroupVisibility = Named(new TRadioGroup(TabSheetLayout), "RadioGroupVisibility");
    RadioGroupVisibility->setTitle(QStringLiteral("visibility"));
    // The order matters: index 0 is read as Show by VisibilityClick and set for a visible heading
    // by enableControlsFor.
    RadioGroupVisibility->SetItems({QStringLiteral("Show"), QStringLiteral("Hide")});
    for (int i = 0; i < RadioGroupVisibility->Count(); ++i)
        connect(RadioGroupVisibility->Button(i), &QAbstractButton::clicked, this, [this] { VisibilityClick(); });
    grid.addWidget(RadioGroupVisibility, 3, 1);

    RadioGroupCase = Named(new TRadioGroup(TabSheetLayout), "RadioGroupCase");
    RadioGroupCase->setTitle(QStringLiteral("case"));
    // The index of the button is the stored LetterCase, from 0 for UPPER to 3 for source, so
    // reordering these would change the meaning of stored headings.
    RadioGroupCase->SetItems(
        {QStringLiteral("UPPER"), QStringLiteral("Title"), QStringLiteral("lower"), QStringLiteral("source")});
    for (int i = 0; i < RadioGroupCase->Count(); ++i)
        connect(RadioGroupCase->Button(i), &QAbstractButton::clicked, this, [this] { CaseClick(); });
    grid.addWidget(RadioGroupCase, 3, 2);
}

// The width in inches or centimetres.
void TFormColumns::buildWidthBox(QGridLayout &grid)
{
    auto *widthBox = new QGroupBox(QStringLiteral("width"), TabSheetLayout);
    auto *widthLayout = new QHBoxLayout(widthBox);
    SpinEditWidth = Named(new QDoubleSpinBox(widthBox), "SpinEditWidth");
    // Three decimals are enough to find the same pixel again at common resolutions: 100 pixels at
    // 96 per inch show as 1.042 inches, and 1.042 × 96 = 100.03 rounds back to 100.
    SpinEditWidth->setDecimals(3);
    SpinEditWidth->setRange(0, 1000);
    SpinEditWidth->setSingleStep(0.1);
    RadioButtonInches = Named(new QRadioButton(QStringLiteral("inches"), widthBox), "RadioButtonInches");
    RadioButtonCentimetres =
        Named(new QRadioButton(QStringLiteral("centimetres"), widthBox), "RadioButtonCentimetres");
    widthLayout->addWidget(SpinEditWidth);
    widthLayout->addWidget(RadioButtonInches);
    widthLayout->addWidget(RadioButtonCentimetres);
    connect(SpinEditWidth, &QDoubleSpinBox::valueChanged, this, [this] { WidthChange(); });
    connect(RadioButtonInches, &QRadioButton::clicked, this, [this] { UnitsClick(WidthInInches); });
    connect(RadioButtonCentimetres, &QRadioButton::clicked, this, [this] { UnitsClick(WidthInCentimetres); });
    grid.addWidget(widthBox, 4, 1, 1, 2);
}

// The decimals of numeric columns and their "only if" threshold.
void TFormColumns::buildNumbersBox(QGridLayout &grid)
{
    auto *numbers = new QGroupBox(QStringLiteral("numbers"), TabSheetLayout);
    auto *numbersLayout = new QGridLayout(numbers);
    SpinEditDecimals = Named(new QSpinBox(numbers), "SpinEditDecimals");
    SpinEditDecimals->setRange(0, MaxShownDecimalPlaces);
    ComboBoxThreshold = Named(new QComboBox(numbers), "ComboBoxThreshold");
    ComboBoxThreshold->setEditable(true);
    // Text that is typed and confirmed with Enter does not join the presets.
    ComboBoxThreshold->setInsertPolicy(QComboBox::NoInsert);
    // The presets follow the user's decimal separator.
    const QChar sep = FormatSettings().DecimalSeparator;
    ComboBoxThreshold->addItem(QStringLiteral("-999999") + sep + QLatin1Char('0'));
    ComboBoxThreshold->addItem(QStringLiteral("0") + sep + QLatin1Char('0'));
    // Puts n zeros between the separator and the 1: n = 0 gives 0.1, n = 2 gives 0.001 and n = 12
    // gives a 1 in the thirteenth decimal place. The texts have to use the user's separator
    // because ReadThreshold accepts no other.
    for (int n = 0; n <= 12; ++n)
        ComboBoxThreshold->addItem(QStringLiteral("0") + sep + QString(n, u'0') + QLatin1Char('1'));
    // Adding the first item to an empty combo box also selects it, so its text is cleared before
    // the signals are connected.
    ComboBoxThreshold->setEditText(QString());
    numbersLayout->addWidget(new QLabel(QStringLiteral("decimals"), numbers), 0, 0);
    numbersLayout->addWidget(SpinEditDecimals, 0, 1);
    numbersLayout->addWidget(new QLabel(QStringLiteral("only if"), numbers), 1, 0);
    numbersLayout->addWidget(ComboBoxThreshold, 1, 1);
    connect(SpinEditDecimals, &QSpinBox::valueChanged, this, [this] { DecimalsChange(); });
    // Runs at every keystroke, so a half-typed number is passed over in silence here; the message
    // about a wrong one waits for editingFinished.
    connect(ComboBoxThreshold, &QComboBox::editTextChanged, this, [this] { ThresholdChange(); });
    connect(ComboBoxThreshold->lineEdit(), &QLineEdit::editingFinished, this, [this] { ThresholdEditingFinished(); });
    grid.addWidget(numbers, 5, 1, 1, 2);
}

// The background and text colours.
void TFormColumns::buildColourLists(QGridLayout &grid)
{
    auto *colours = new QWidget(TabSheetLayout);
    auto *coloursLayout = new QGridLayout(colours);
    coloursLayout->setContentsMargins(0, 0, 0, 0);
    ColourListBoxBackground = Named(new TColumnsColourListBox(colours), "ColourListBoxBackground");
    ColourListBoxText = Named(new TColumnsColourListBox(colours), "ColourListBoxText");
    coloursLayout->addWidget(new QLabel(QStringLiteral("background"), colours), 0, 0);
    coloursLayout->addWidget(new QLabel(QStringLiteral("text"), colours), 0, 1);
    coloursLayout->addWidget(ColourListBoxBackground, 1, 0);
    coloursLayout->addWidget(ColourListBoxText, 1, 1);
    // itemClicked comes only from a mouse click, so selecting a colour from code in
    // ListBoxHeadingsAdjustToSelected does not recolour the other selected rows.
    connect(ColourListBoxBackground, &QListWidget::itemClicked, this, [this] { ColourListClick(true); });
    connect(ColourListBoxText, &QListWidget::itemClicked, this, [this] { ColourListClick(false); });
    grid.addWidget(colours, 6, 1, 1, 2);
}

// OK, help, restore, save, and the two buttons of computed columns.
void TFormColumns::buildLayoutButtons(QGridLayout &grid)
{
    auto *buttons = new QHBoxLayout;
    ButtonOK = Named(new QPushButton(QStringLiteral("OK"), TabSheetLayout), "ButtonOK");
    ButtonHelp = Named(new QPushButton(QStringLiteral("Help"), TabSheetLayout), "ButtonHelp");
    ButtonRestore = Named(new QPushButton(QStringLiteral("Restore"), TabSheetLayout), "ButtonRestore");
    ButtonSave = Named(new QPushButton(QStringLiteral("Save"), TabSheetLayout), "ButtonSave");
    ButtonDelComputed = Named(new QPushButton(QStringLiteral("Del"), TabSheetLayout), "ButtonDelComputed");
    ButtonEditComputed = Named(new QPushButton(QStringLiteral("Edit"), TabSheetLayout), "ButtonEditComputed");
    ButtonOK->setIcon(ImageListHelpOKCancel16.Icon(1));
    ButtonHelp->setIcon(ImageListHelpOKCancel16.Icon(0));
    ButtonRestore->setIcon(ImageListMain.Icon(14));
    ButtonSave->setIcon(ImageListMain.Icon(1));
    for (QPushButton *b : {ButtonOK, ButtonHelp, ButtonRestore, ButtonSave, ButtonDelComputed, ButtonEditComputed})
        buttons->addWidget(b);
    // Both stay hidden until enableControlsFor meets a heading for which computed columns' actions
    // make sense.
    ButtonDelComputed->hide();
    ButtonEditComputed->hide();
    grid.addLayout(buttons, 8, 0, 1, 3);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(ColumnsLayoutHelpContext); });
    connect(ButtonRestore, &QPushButton::clicked, this, [this] { ButtonRestoreClick(); });
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
    connect(ButtonDelComputed, &QPushButton::clicked, this, [this] { ButtonDelComputedClick(); });
    connect(ButtonEditComputed, &QPushButton::clicked, this, [this] { ButtonEditComputedClick(); });
}

// Builds the page on which a formula is put together. Calculator buttons, the two lists and the
// row box all insert at the caret of the formula box, which is also what HandleComputeNewColumn
// reads when OK is pressed.
void TFormColumns::buildComputePage()
{
    TabSheetCompute = Named(new QWidget(PageControl1), "TabSheetCompute");
    PageControl1->addTab(TabSheetCompute, QStringLiteral("Add computed data"));
    auto *grid = new QGridLayout(TabSheetCompute);

    ComboBoxFormula = Named(new QComboBox(TabSheetCompute), "ComboBoxFormula");
    ComboBoxFormula->setEditable(true);
    // Formulas join this list only from ButtonDelComputedClick, not by being typed.
    ComboBoxFormula->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxFormula->installEventFilter(this);
    // Both objects need the filter: focus changes are read from the combo box itself, while drags
    // and drops arrive at its line edit.
    ComboBoxFormula->lineEdit()->installEventFilter(this);
    ComboBoxFormula->lineEdit()->setAcceptDrops(true);
    grid->addWidget(ComboBoxFormula, 0, 0, 1, 3);

    auto *calculator = new QWidget(TabSheetCompute);
    auto *calcLayout = new QGridLayout(calculator);
    // Each caption is also the very text that gets inserted, so the signs ×, ÷ and · have to stay
    // ones that FormulaWithPrecedenceBrackets knows. The array order is the screen order, four to
    // a row.
    const QString captions[] = {QStringLiteral("("), QStringLiteral(")"), QStringLiteral("7"), QStringLiteral("8"),
                                QStringLiteral("9"), QStringLiteral("÷"), QStringLiteral("4"), QStringLiteral("5"),
                                QStringLiteral("6"), QStringLiteral("×"), QStringLiteral("1"), QStringLiteral("2"),
                                QStringLiteral("3"), QStringLiteral("-"), QStringLiteral("0"), QStringLiteral("·"),
                                QStringLiteral("+")};
    int i = 0;
    for (const QString &caption : captions) {
        auto *button = new QPushButton(caption, calculator);
        button->setObjectName(QStringLiteral("ButtonCalc%1").arg(i));
        // Without focus of their own the buttons leave the formula box focused, so no focus-out
        // message is posted between two clicks.
        button->setFocusPolicy(Qt::NoFocus);
        // The seventh button, i = 6, lands in row 1, column 2.
        calcLayout->addWidget(button, i / 4, i % 4);
        CalculatorButtons << button;
        // The caption is captured by value because the array it comes from ends with this method.
        connect(button, &QPushButton::clicked, this, [this, caption] { CalculatorButtonClick(caption); });
        ++i;
    }
    grid->addWidget(calculator, 1, 0, 2, 1);

    ListBoxCalcHeadings = Named(new QListWidget(TabSheetCompute), "ListBoxCalcHeadings");
    ListBoxFunctions = Named(new QListWidget(TabSheetCompute), "ListBoxFunctions");
    // The row number is used as the index into maths_functions by InsertFormulaPiece, so the order
    // must match entries 0 to 7 of that table.
    ListBoxFunctions->addItems({QStringLiteral("pi"), QStringLiteral("cumulative"), QStringLiteral("square root"),
                                QStringLiteral("exponential"), QStringLiteral("sine"), QStringLiteral("cosine"),
                                QStringLiteral("log"), QStringLiteral("squared")});
    for (QListWidget *list : {ListBoxCalcHeadings, ListBoxFunctions}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setDragEnabled(true);
        // Rows can be dragged out but nothing can be dropped in; the formula box's filter decides
        // what it takes.
        list->setDragDropMode(QAbstractItemView::DragOnly);
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list] { InsertFormulaPiece(list); });
    }
    grid->addWidget(ListBoxCalcHeadings, 1, 1);
    grid->addWidget(ListBoxFunctions, 1, 2);

    auto *options = new QHBoxLayout;
    CheckBoxCumulative = Named(new QCheckBox(QStringLiteral("cumulative"), TabSheetCompute), "CheckBoxCumulative");
    RadioButtonRelative = Named(new QRadioButton(QStringLiteral("Relative"), TabSheetCompute), "RadioButtonRelative");
    RadioButtonAbsolute = Named(new QRadioButton(QStringLiteral("Absolute"), TabSheetCompute), "RadioButtonAbsolute");
    RadioButtonRelative->setChecked(true);
    SpinEditAbsoluteRow = Named(new QSpinBox(TabSheetCompute), "SpinEditAbsoluteRow");
    SpinEditAbsoluteRow->setRange(1, 999999999);
    // Double clicks land on the line edit inside the spin box, not on the spin box, so that child
    // is the one to watch.
    if (auto *spinLine = SpinEditAbsoluteRow->findChild<QLineEdit *>())
        spinLine->installEventFilter(this);
    // The element type has to be spelled out because the pointers are of different widget classes
    // and none could be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{CheckBoxCumulative, RadioButtonRelative, RadioButtonAbsolute,
                                                      SpinEditAbsoluteRow})
        options->addWidget(w);
    grid->addLayout(options, 2, 1, 1, 2);

    auto *buttons = new QHBoxLayout;
    ButtonComputeOK = Named(new QPushButton(QStringLiteral("OK"), TabSheetCompute), "ButtonComputeOK");
    ButtonComputeHelp = Named(new QPushButton(QStringLiteral("Help"), TabSheetCompute), "ButtonComputeHelp");
    ButtonComputeOK->setIcon(ImageListHelpOKCancel16.Icon(1));
    ButtonComputeHelp->setIcon(ImageListHelpOKCancel16.Icon(0));
    buttons->addWidget(ButtonComputeOK);
    buttons->addWidget(ButtonComputeHelp);
    grid->addLayout(buttons, 3, 0, 1, 3);
    connect(ButtonComputeOK, &QPushButton::clicked, this, [this] { ButtonComputeOKClick(); });
    connect(ButtonComputeHelp, &QPushButton::clicked, this,
            [this] { ButtonHelpClick(ColumnsComputeHelpContext); });
}

// Builds the page for adding a set column and deleting one. The list is filled by
// CheckAddDeleteSetColDisplay whenever the page is opened or the layout dialog is shown.
void TFormColumns::buildSetColumnPage()
{
    TabSheetSetColumn = Named(new QWidget(PageControl1), "TabSheetSetColumn");
    PageControl1->addTab(TabSheetSetColumn, QStringLiteral("Extra Set column"));
    auto *layout = new QVBoxLayout(TabSheetSetColumn);
    ButtonAddSetColumn = Named(new QPushButton(QStringLiteral("Add"), TabSheetSetColumn), "ButtonAddSetColumn");
    ListBoxDeletable = Named(new QListWidget(TabSheetSetColumn), "ListBoxDeletable");
    ListBoxDeletable->setSelectionMode(QAbstractItemView::SingleSelection);
    ButtonDeleteSetColumn =
        Named(new QPushButton(QString(_MVDelete), TabSheetSetColumn), "ButtonDeleteSetColumn");
    layout->addWidget(ButtonAddSetColumn);
    layout->addWidget(ListBoxDeletable);
    layout->addWidget(ButtonDeleteSetColumn);
    connect(ButtonAddSetColumn, &QPushButton::clicked, this, [this] { ButtonAddSetColumnClick(); });
    connect(ButtonDeleteSetColumn, &QPushButton::clicked, this, [this] { ButtonDeleteSetColumnClick(); });
    connect(ListBoxDeletable, &QListWidget::itemClicked, this, [this] { ListBoxDeletableClick(); });
}

// ---------------------------------------------------------------- details

void TFormColumns::AssignDetails(TMVAdvStringGrid *AGrid, const TGrid_header_array &AHeadings, list_type AList_type,
                                 uint8_t AUnits, TMVAdvStringGrid::TMVAdvStringGridGridHeadersChangedEvent AOnChanged,
                                 TMVAdvStringGrid::TMVAdvStringBooleanFunctionEvent AOnSave)
{
    // Binds the form to a grid. Whatever was still in the working copy for an earlier grid is
    // replaced, and because the snapshot is taken from the same array nothing counts as changed
    // until the first edit. The controls are not refreshed here; FormShow does that.
    OnGridHeadersChanged = std::move(AOnChanged);
    OnSaveCustomisedHeadings = std::move(AOnSave);
    fList_type = AList_type;
    Grid = AGrid;
    Headings = AHeadings;
    // A copy by value, captions and hints included: edits of the working
    // headings never reach it.
    PreviousHeadings = Headings;
    fUnits = AUnits;
    // In an exclusive pair Qt will not let the checked button be unchecked directly, so the rule
    // is lifted while both are set from fUnits and then put back. setChecked sends no clicked
    // signal, so UnitsClick does not run and convert the width.
    RadioButtonInches->setAutoExclusive(false);
    RadioButtonCentimetres->setAutoExclusive(false);
    RadioButtonInches->setChecked(fUnits == WidthInInches);
    RadioButtonCentimetres->setChecked(fUnits == WidthInCentimetres);
    RadioButtonInches->setAutoExclusive(true);
    RadioButtonCentimetres->setAutoExclusive(true);
}

// A spontaneous event comes from the window system, for instance when a minimised window is
// restored. The user's place and selection should survive that, so only a show made by the program
// sets up the form.
void TFormColumns::showEvent(QShowEvent *event)
{
    TTMSStylableForm::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Brings the whole dialog into line with the assigned headings. The lists must be filled before a
// row can be selected, and as that selection sends no signal, the controls are adjusted by an
// explicit call at the end.
void TFormColumns::FormShow()
{
    if (Grid && Grid->window() != this)
        PositionFormBeside(this, Grid->window());
    // The starting colours, which stay in place when the heading's own colour is not in the list
    // or no row is current.
    ColourListBoxBackground->SelectColour(clWindow, true);
    ColourListBoxText->SelectColour(clWindowText, false);
    FillHeadingLists();
    SelectHeadingOfGridColumn();
    ListBoxHeadingsAdjustToSelected();
}

// Rebuilds both lists from the working copy and puts current row and selection back by row number,
// not by column. After a swap the same rows are therefore selected, not the same headings;
// UpDown1ChangingEx corrects this with selectOnly.
void TFormColumns::FillHeadingLists()
{
    const int current = ListBoxHeadings->currentRow();
    const QList<int> selected = selectedRows();
    // clear() would otherwise change the current row and run ListBoxHeadingsAdjustToSelected on a
    // half-filled list.
    const QSignalBlocker blocker(ListBoxHeadings);
    ListBoxHeadings->clear();
    ListBoxCalcHeadings->clear();
    for (const grid_head_type32 &h : Headings) {
        ListBoxHeadings->addItem(h.Caption);
        // Only numeric columns can be used in a formula. A computed column that is no set column
        // is listed by number, so one with OriginalColumn 7 appears as "#7"; the others go by
        // caption. InsertFormulaPiece puts this text between quotes.
        if (h.IsNumeric)
            ListBoxCalcHeadings->addItem(!h.IsComputed || h.IsSetColumn ? h.Caption
                                                                       : QStringLiteral("#%1").arg(h.OriginalColumn));
    }
    // The user keeps their place in the list.
    if (current >= 0 && current < ListBoxHeadings->count())
        ListBoxHeadings->setCurrentRow(current, QItemSelectionModel::NoUpdate);
    // Rows beyond the new end are dropped, as happens after a heading has been removed.
    for (int r : selected)
        if (r < ListBoxHeadings->count())
            ListBoxHeadings->item(r)->setSelected(true);
}

// The text the delegate paints: a hidden column "Dose" appears as "( Dose )". A row without a
// heading gives an empty text.
QString TFormColumns::HeadingRowText(int row) const
{
    if (row < 0 || row >= Headings.size())
        return QString();
    const grid_head_type32 &h = Headings.at(row);
    return h.Visible ? h.Caption : QStringLiteral("( ") + h.Caption + QStringLiteral(" )");
}

// Gives the selected rows in ascending order, limited to those that have a heading, so callers can
// index Headings without a test of their own.
QList<int> TFormColumns::selectedRows() const
{
    QList<int> rows;
    for (int r = 0; r < ListBoxHeadings->count(); ++r)
        if (ListBoxHeadings->item(r)->isSelected() && r < Headings.size())
            rows << r;
    return rows;
}

// The current row, or -1 if it has no heading. This is not the same as the selection: Ctrl+click
// can leave the current row unselected.
int TFormColumns::focusedRow() const
{
    const int r = ListBoxHeadings->currentRow();
    return r >= 0 && r < Headings.size() ? r : -1;
}

// Sends no signal, so a caller that wants the controls to follow must call
// ListBoxHeadingsAdjustToSelected itself. A row outside the list leaves nothing selected.
void TFormColumns::selectOnly(int row)
{
    const QSignalBlocker blocker(ListBoxHeadings);
    ListBoxHeadings->clearSelection();
    if (row >= 0 && row < ListBoxHeadings->count())
        ListBoxHeadings->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

// Uses the grid's current column number directly as a row number, which relies on the headings
// being in the order of the grid's columns. A column outside the list leaves the selection as it
// was.
void TFormColumns::SelectHeadingOfGridColumn()
{
    if (!Grid)
        return;
    const int c = Grid->CurrentCol();
    if (c >= 0 && c < ListBoxHeadings->count())
        selectOnly(c);
}

// At least 1, because showWidthOf divides by it.
double TFormColumns::pixelsPerInch() const { return std::max(1, logicalDpiX()); }

// Turns the width box into pixels without a sign; callers add the minus of a hidden column. At 96
// pixels per inch 1.5 inches give 144. The limit is applied before narrowing, since the box allows
// 1000 inches, and 96000 pixels would not fit in 16 bits: the result is then 32767.
int16_t TFormColumns::widthBoxPixels() const
{
    double inches = SpinEditWidth->value();
    if (fUnits == WidthInCentimetres)
        inches /= inch_to_cm;
    return int16_t(std::clamp<long>(std::lround(pixelsPerInch() * inches), 0, INT16_MAX));
}

// Replaces the text without running ThresholdChange; a caller that wants the value stored calls
// that itself.
void TFormColumns::setThresholdText(const QString &text)
{
    const QSignalBlocker blocker(ComboBoxThreshold);
    ComboBoxThreshold->setEditText(text);
}

// Fills the controls from the focused heading. It is run after a change of row or selection and
// again after most edits, and does nothing if no row is current.
void TFormColumns::ListBoxHeadingsAdjustToSelected()
{
    const int row = focusedRow();
    if (row < 0)
        return;
    // Changes made below go into Headings but are not reported to the grid, and TypefaceBoxClick
    // does not call back into this method. The former value is restored on leaving, so a nested
    // call does not end the quiet period of an outer one.
    const QScopedValueRollback<bool> busy(ColumnsBusy, true);
    // A copy, not a reference: the handlers run below write into Headings, and the remaining
    // controls must still see the values the heading had at the start.
    const grid_head_type32 h = Headings.at(row);
    enableControlsFor(h, row, selectedRows().size() == 1);
    // The controls take the focused heading's values; every one whose value
    // changes writes it into the other selected rows, as a user's change
    // would.
    showWidthOf(h);
    showNumberFormatOf(h);
    ColourListBoxBackground->SelectColour(h.BackgroundColour, true);
    ColourListBoxText->SelectColour(h.TextColour, true);
    const int oldCase = RadioGroupCase->ItemIndex();
    {
        const QSignalBlocker blocker(RadioGroupCase);
        // A stored case above 3 presses no button, and CaseClick then returns without writing
        // anything.
        RadioGroupCase->SetItemIndex(h.LetterCase <= 3 ? h.LetterCase : -1);
    }
    if (RadioGroupCase->ItemIndex() != oldCase)
        CaseClick();
    for (const TTypefaceBox &entry : TypefaceBoxes)
        (this->*entry.member)->setChecked((h.TypefaceBits & entry.value) != 0);  // a change runs TypefaceBoxClick
    showAlignmentOf(h);
}

// Sets which controls can be used. It has to come before showAlignmentOf, which may disable the
// alignment bar and typeface box again. The move arrows need exactly one selected row, and never
// work for row 0.
void TFormColumns::enableControlsFor(const grid_head_type32 &h, int row, bool single)
{
    SpinEditWidth->setEnabled(true);
    ToolBarAlignment->setEnabled(true);
    GroupBoxTypeface->setEnabled(true);
    UpDown1->setEnabled(row >= 1 && single);
    LabelMove->setEnabled(row >= 1 && single);
    RadioGroupVisibility->setEnabled(true);
    RadioGroupCase->setEnabled(h.CaseSettable != 0);
    {
        const QSignalBlocker blocker(RadioGroupVisibility);
        RadioGroupVisibility->SetItemIndex(h.Visible ? 0 : 1);
    }
    // Set columns are computed too, but they are deleted from their own page, so they get neither
    // of these buttons.
    const bool computed = h.IsComputed && h.IsSetColumn != 1;
    ButtonDelComputed->setVisible(computed);
    ButtonEditComputed->setVisible(computed);
}

// A hidden column stores its width as a negative number, so the size is shown without the sign:
// -96 pixels at 96 per inch show as 1 inch.
void TFormColumns::showWidthOf(const grid_head_type32 &h)
{
    double width = std::abs(h.ScreenWidth) / pixelsPerInch();
    if (fUnits == WidthInCentimetres)
        width *= inch_to_cm;
    const double oldWidth = SpinEditWidth->value();
    {
        const QSignalBlocker blocker(SpinEditWidth);
        SpinEditWidth->setValue(width);
    }
    // The comparison uses the value the box now holds, already rounded to its three decimals,
    // rather than the computed width, which would differ from it almost every time.
    if (SpinEditWidth->value() != oldWidth)
        WidthChange();
}

// Shows decimals and threshold, with 0 and an empty text for a column that is not numeric. The old
// contents are read first so that only a real difference is written to the selected rows. An empty
// threshold is never stored, as ThresholdChange passes over it.
void TFormColumns::showNumberFormatOf(const grid_head_type32 &h)
{
    const bool numeric = h.IsNumeric != 0;
    ComboBoxThreshold->setEnabled(numeric);
    ToolButtonDecimal->setEnabled(numeric);
    SpinEditDecimals->setEnabled(numeric);
    const int oldDecimals = SpinEditDecimals->value();
    const QString oldThreshold = ComboBoxThreshold->currentText();
    {
        const QSignalBlocker blocker(SpinEditDecimals);
        SpinEditDecimals->setValue(numeric ? h.DecimalPlaces : 0);
    }
    setThresholdText(numeric ? ThresholdText(h.VisibilityThreshold) : QString());
    if (SpinEditDecimals->value() != oldDecimals)
        DecimalsChange();
    if (ComboBoxThreshold->currentText() != oldThreshold)
        ThresholdChange();
}

// Presses the button of the stored alignment. If no button stands for it, the alignment bar and
// the typeface box are disabled until enableControlsFor runs for another heading.
void TFormColumns::showAlignmentOf(const grid_head_type32 &h)
{
    const auto *entry = std::find_if(std::begin(AlignmentButtons), std::end(AlignmentButtons),
                                     [&](const TAlignmentButton &e) { return e.value == h.Alignment; });
    if (entry != std::end(AlignmentButtons)) {
        (this->*entry->member)->setChecked(true);
    } else {
        ToolBarAlignment->setEnabled(false);
        GroupBoxTypeface->setEnabled(false);
    }
}

// ---------------------------------------------------------------- edits

void TFormColumns::AlignmentButtonClick(uint8_t alignment)
{
    // Rows whose alignment lies outside the four known values keep it. The controls are adjusted
    // before the notice; by then ColumnsBusy has its former value again, so the grid does hear of
    // the change.
    for (int r : selectedRows())
        if (Headings[r].Alignment < 4)
            Headings[r].Alignment = alignment;
    ListBoxHeadingsAdjustToSelected();
    NotifyIfHeadingsChanged();
    RefreshViews();
}

// Sets or clears one bit and leaves the others: from 10, unticking underlined (8) leaves 2. The
// cast is needed because ~ works on an int.
void TFormColumns::TypefaceBoxClick(uint8_t bit, bool checked)
{
    for (int r : selectedRows()) {
        if (checked)
            Headings[r].TypefaceBits |= bit;
        else
            Headings[r].TypefaceBits &= uint8_t(~bit);
    }
    // Reached this way when ListBoxHeadingsAdjustToSelected changes the box; going on would call
    // that method again from inside itself.
    if (ColumnsBusy)
        return;
    ListBoxHeadingsAdjustToSelected();
    NotifyIfHeadingsChanged();
    RefreshViews();
}

// Gives every selected row the width of the box, with the minus sign for hidden ones. Only the
// headings list is repainted here; the grid learns of the width through the notice.
void TFormColumns::WidthChange()
{
    const int16_t w = widthBoxPixels();
    for (int r : selectedRows())
        Headings[r].ScreenWidth = Headings[r].Visible ? w : int16_t(-w);
    NotifyIfHeadingsChanged();
    ListBoxHeadings->viewport()->update();
}

// Converts the number shown, so the stored pixel widths stay exactly as they are: 2 inches become
// 5.08 centimetres.
void TFormColumns::UnitsClick(uint8_t units)
{
    if (units != fUnits) {
        // With signals live, WidthChange would run while fUnits still held the old unit, and 5.08
        // centimetres would be stored as 5.08 inches.
        const QSignalBlocker blocker(SpinEditWidth);
        if (units == WidthInCentimetres) {
            SpinEditWidth->setValue(SpinEditWidth->value() * inch_to_cm);
        } else {
            SpinEditWidth->setValue(SpinEditWidth->value() / inch_to_cm);
        }
        fUnits = units;
    }
    NotifyIfHeadingsChanged();
}

// Writes to all selected rows, numeric or not. The range of the box keeps the value within what is
// shown.
void TFormColumns::DecimalsChange()
{
    const uint8_t d = uint8_t(SpinEditDecimals->value());
    for (int r : selectedRows())
        Headings[r].DecimalPlaces = d;
    NotifyIfHeadingsChanged();
    RefreshViews();
}

// Stores the typed threshold in the selected rows. It returns false only for a text that is no
// valid number; an empty text counts as fine and changes nothing.
bool TFormColumns::ThresholdChange()
{
    const QString text = ComboBoxThreshold->currentText();
    bool taken = true;
    if (!text.trimmed().isEmpty()) {
        float value = 0;
        // A text that is not a number changes no row at all.
        taken = ReadThreshold(text, FormatSettings().DecimalSeparator, value);
        if (taken) {
            for (int r : selectedRows())
                Headings[r].VisibilityThreshold = value;
            NotifyIfHeadingsChanged();
        }
    }
    RefreshViews();
    return taken;
}

// Complains about a wrong number once the user leaves the box or presses Enter, then puts the
// focused heading's stored threshold back. A valid number needs nothing more, because
// ThresholdChange already stored it while it was typed.
void TFormColumns::ThresholdEditingFinished()
{
    const QString text = ComboBoxThreshold->currentText();
    float value = 0;
    if (text.trimmed().isEmpty() || ReadThreshold(text, FormatSettings().DecimalSeparator, value))
        return;
    InvalidNumber(text);
    const int row = focusedRow();
    if (row >= 0 && Headings[row].IsNumeric)
        setThresholdText(ThresholdText(Headings[row].VisibilityThreshold));
}

void TFormColumns::ColourListClick(bool background)
{
    const TColor colour = (background ? ColourListBoxBackground : ColourListBoxText)->SelectedColour();
    if (colour == clNone)
        return;
    for (int r : selectedRows())
        (background ? Headings[r].BackgroundColour : Headings[r].TextColour) = colour;
    NotifyIfHeadingsChanged();
    RefreshViews();
}

// Stores the button's index as the case, skipping rows whose case may not be set. Also called by
// ListBoxHeadingsAdjustToSelected to pass on the focused heading's case.
void TFormColumns::CaseClick()
{
    const int index = RadioGroupCase->ItemIndex();
    if (index < 0)
        return;
    for (int r : selectedRows())
        if (Headings[r].CaseSettable)
            Headings[r].LetterCase = uint8_t(index);
    NotifyIfHeadingsChanged();
    RefreshViews();
}

// Showing gives each selected row the width in the box; hiding keeps each row's own width and
// makes it negative, so it is not lost.
void TFormColumns::VisibilityClick()
{
    const bool show = RadioGroupVisibility->ItemIndex() == 0;
    const int16_t w = widthBoxPixels();
    for (int r : selectedRows()) {
        grid_head_type32 &h = Headings[r];
        h.Visible = show ? 1 : 0;
        // The size is taken before the minus, so hiding a column that is already hidden leaves
        // -120 at -120 instead of turning it positive.
        h.ScreenWidth = show ? w : int16_t(-std::abs(int(h.ScreenWidth)));
    }
    RefreshViews();
    NotifyIfHeadingsChanged();
}

// Insert shows and Delete hides the focused heading only, not the whole selection, unlike the
// visibility buttons.
void TFormColumns::HeadingsKey(int key)
{
    const int row = focusedRow();
    if (row < 0 || (key != Qt::Key_Insert && key != Qt::Key_Delete))
        return;
    Headings[row].Visible = key == Qt::Key_Insert ? 1 : 0;
    FillHeadingLists();
    NotifyIfHeadingsChanged();
    RefreshViews();
}

// Renames the focused heading and marks its caption as edited. Cancelling leaves both untouched.
void TFormColumns::ListBoxHeadingsDblClick()
{
    const int row = focusedRow();
    if (row < 0 || !AskColumnCaption)
        return;
    // The item holds the plain caption; the brackets of a hidden column exist only in painting, so
    // they do not get into the edited text.
    QString text = ListBoxHeadings->item(row)->text();
    if (!AskColumnCaption(this, QStringLiteral("Change Heading"), QStringLiteral("Heading"), text))
        return;
    Headings[row].Caption = text;
    Headings[row].CaptionEdited = 1;
    FillHeadingLists();
    NotifyIfHeadingsChanged();
    RefreshViews();
}

// Moves the first selected heading that can go one place down (step 1) or up (step -1), and tells
// the spin box whether anything moved. In a list of five, row 4 cannot go down and row 1 cannot go
// up, so both give false.
bool TFormColumns::UpDown1ChangingEx(int step)
{
    const int last = int(Headings.size()) - 1;
    // Row 0 (the grid's first column) never moves, and nothing moves into
    // its place.
    for (int i = 1; i <= last && i < ListBoxHeadings->count(); ++i) {
        if (!ListBoxHeadings->item(i)->isSelected())
            continue;
        int j = -1;
        if (step == 1 && i < last)
            j = i + 1;
        else if (step == -1 && i >= 2)
            j = i - 1;
        if (j < 0)
            continue;
        Headings.swapItemsAt(i, j);
        FillHeadingLists();
        // Refilling the list selected the old row number again, where the neighbour now stands;
        // the selection has to follow the moved heading to j, so that a second press moves the
        // same one on.
        selectOnly(j);
        ListBoxHeadingsAdjustToSelected();
        NotifyIfHeadingsChanged();
        RefreshViews();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- change check and repaint

void TFormColumns::NotifyIfHeadingsChanged()
{
    // Compares with the snapshot taken by AssignDetails, not with the last notice. The snapshot is
    // not renewed here, so as long as the headings differ from it each call passes the complete
    // array on again.
    if (ColumnsBusy || !OnGridHeadersChanged)
        return;
    bool changed = Headings.size() != PreviousHeadings.size();
    for (qsizetype i = 0; !changed && i < Headings.size(); ++i)
        changed = !SameHeading(Headings.at(i), PreviousHeadings.at(i));
    if (changed)
        OnGridHeadersChanged(Grid, Headings);
}

// The flag stops a second round if refreshing the grid leads back to this method.
void TFormColumns::RefreshViews()
{
    if (busy_refreshing)
        return;
    busy_refreshing = true;
    ListBoxHeadings->viewport()->update();
    ListBoxCalcHeadings->viewport()->update();
    if (Grid)
        Grid->RefreshGrid();
    busy_refreshing = false;
}

// ---------------------------------------------------------------- buttons

void TFormColumns::ButtonSaveClick()
{
    // The grid's callback does the saving; this method asks first and reports the result
    // afterwards.
    if (!OnSaveCustomisedHeadings)
        return;
    const QString name = ListTypeName(fList_type);
    if (!AreYouSureYouWantTo(Format(_MVSaveTheseSettings, {name}), ColumnsLayoutHelpContext))
        return;
    const bool saved = OnSaveCustomisedHeadings(Grid);
    QString fileName = TGridHeaderList::CustomisedFilename(fList_type);
    // Only a name for the message: without a customised file name it is put together from the
    // user's folder, the list type's name and " customised.dat", with a slash added if the folder
    // lacks one.
    if (fileName.isEmpty()) {
        QString folder = Global_user_ReadWrite_folder;
        if (!folder.isEmpty() && !folder.endsWith(u'/'))
            folder += u'/';
        fileName = folder + name + QStringLiteral(" customised.dat");
    }
    if (saved)
        SavedOK(fileName);
    else
        FailedToSave(fileName);
}

// Goes back to the headings the dialog was given. The customised file is removed only if it exists
// and the user agrees, but the layout is restored whatever the answer.
void TFormColumns::ButtonRestoreClick()
{
    const QString fileName = TGridHeaderList::CustomisedFilename(fList_type);
    if (!fileName.isEmpty() && QFile::exists(fileName) && OKtoDelete(fileName))
        QFile::remove(fileName);  // a file that will not go is left; the layout is restored anyway
    const int row = ListBoxHeadings->currentRow();
    Headings = PreviousHeadings;
    for (const TTypefaceBox &entry : TypefaceBoxes) {
        // With signals live, unticking a box would run TypefaceBoxClick and clear that bit in the
        // selected rows of the headings just restored.
        const QSignalBlocker blocker(this->*entry.member);
        (this->*entry.member)->setChecked(false);
    }
    {
        // Left selected, several rows would be selected again by FillHeadingLists, and adjusting
        // the controls could then write the focused heading's values into the other restored rows.
        const QSignalBlocker blocker(ListBoxHeadings);
        ListBoxHeadings->clearSelection();
    }
    FillHeadingLists();
    if (row >= 0 && row < ListBoxHeadings->count())
        selectOnly(row);
    ListBoxHeadingsAdjustToSelected();
    // The snapshot now equals the headings, so the change check alone would
    // stay silent; the grid must still take the restored layout back.
    if (!ColumnsBusy && OnGridHeadersChanged)
        OnGridHeadersChanged(Grid, Headings);
    RefreshViews();
}

// There is nothing to apply here, since every edit went to the grid when it was made.
void TFormColumns::ButtonOKClick()
{
    SetModalResult(mrOk);
    hide();
}

// Posts to the grid's main window, or to the program's own window if there is no grid or it has no
// main window handle. The grid's window handle goes along as the last value, 0 without a grid.
void TFormColumns::postToMainWindow(uint32_t msg, qintptr wParam)
{
    const TWindowHandle main = Grid && Grid->MainWindowHandle ? Grid->MainWindowHandle : global_own_HWnd;
    PostMessage(main, msg, wParam, Grid ? Grid->WindowHandle() : 0);
}

void TFormColumns::ButtonHelpClick(int32_t helpContext) { postToMainWindow(MV_WM_HELP_REQUEST, helpContext); }

// ---------------------------------------------------------------- computed data

void TFormColumns::CalculatorButtonClick(const QString &caption) { ComboBoxFormula->lineEdit()->insert(caption); }

// Inserts a piece of formula at the caret, chosen by the widget it comes from. It serves double
// clicks and drops alike, and a source other than the three known ones inserts nothing.
void TFormColumns::InsertFormulaPiece(QObject *source)
{
    auto selectedText = [](QListWidget *list, int *index = nullptr) -> QString {
        QListWidgetItem *item = list->currentItem();
        // The current row can be unselected, and then it does not count as a choice.
        if (!item || !item->isSelected())
            return QString();
        if (index)
            *index = list->row(item);
        return item->text();
    };
    QString piece;
    if (source == SpinEditAbsoluteRow) {
        const QString heading = selectedText(ListBoxCalcHeadings);
        if (heading.isEmpty())
            return;
        // A value from a fixed row: for heading A and row 5 the function's name is followed by
        // ("A";5).
        piece = maths_functions[9].toString() + QStringLiteral("(\"") + heading + QStringLiteral("\";") +
                QString::number(SpinEditAbsoluteRow->value()) + QLatin1Char(')');
    } else if (source == ListBoxFunctions) {
        int index = -1;
        // Entries 8 and 9 of the table are the column functions used in the other two branches, so
        // the list may not reach beyond 7.
        if (selectedText(ListBoxFunctions, &index).isEmpty() || index < 0 || index > 7)
            return;
        piece = maths_functions[size_t(index)].toString();
        // pi, the first entry, takes no argument. The others get an opening bracket that the user
        // has to close; ButtonComputeOKClick refuses the formula until the count is right.
        if (index > 0)
            piece += QLatin1Char('(');
    } else if (source == ListBoxCalcHeadings) {
        const QString heading = selectedText(ListBoxCalcHeadings);
        if (heading.isEmpty())
            return;
        // A column's value: with the cumulative box ticked a C is put between the function's name
        // and the bracket.
        piece = maths_functions[8].toString() + (CheckBoxCumulative->isChecked() ? QStringLiteral("C") : QString()) +
                QStringLiteral("(\"") + heading + QStringLiteral("\")");
    } else {
        return;
    }
    ComboBoxFormula->lineEdit()->insert(QLatin1Char(' ') + piece + QLatin1Char(' '));
}

// Opening brackets minus closing ones, round and square in one count: "((1+2)" gives 1, and a
// surplus of closing brackets gives a negative number.
int FormulaBracketBalance(const QString &formula)
{
    int total = 0;
    for (QChar c : formula) {
        if (c == u'(' || c == u'[')
            ++total;
        else if (c == u')' || c == u']')
            --total;
    }
    return total;
}

// Proposes brackets round a multiplication or division that follows a plus or minus. "1+2×3": the
// plus sets additive, at × the left operand reaches back to just after the plus, and the result is
// "1+(2×3)". "1×2+3" stays as it is, because no plus or minus came before the ×.
QString FormulaWithPrecedenceBrackets(const QString &formula)
{
    auto isLeftOperand = [](QChar c) { return c == u' ' || c == u'.' || c.isDigit() || c == u'·'; };
    // Multiplication and division signs count as part of the right operand, so a chain gets a
    // single pair: "1+2×3×4" becomes "1+(2×3×4)".
    auto isRightOperand = [](QChar c) {
        return c == u' ' || c == u'*' || c == u'.' || c == u'/' || c.isDigit() || c == u';' || c == u'·' ||
               c == u'×' || c == u'÷';
    };
    QString text = formula;
    bool additive = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'(' || c == u')' || c == u'[' || c == u']') {
            // A bracket starts a new context, in which an earlier plus or minus no longer counts.
            additive = false;
        } else if (c == u'+' || c == u'-') {
            additive = true;
        } else if ((c == u'*' || c == u'/' || c == u'×' || c == u'÷') && additive) {
            // Cleared so that the next × of the same chain does not open another pair.
            additive = false;
            qsizetype left = i - 1;
            while (left >= 0 && isLeftOperand(text.at(left)))
                --left;
            text.insert(left + 1, u'(');
            ++i;  // the operator moved one place on
            const qsizetype lastIndex = text.size() - 1;
            qsizetype right = i + 1;
            while (right < lastIndex && isRightOperand(text.at(right)))
                ++right;
            // The search stops at the last character without testing it. In "1+2×3" that is the 3,
            // which belongs inside. In "(1+2×3)" it is a closing bracket, and adding another after
            // it gives "(1+(2×3))", the same text as inserting one before it.
            if (right >= lastIndex)
                text.append(u')');
            else
                text.insert(right, u')');
        }
    }
    return text;
}

// With unbalanced brackets the dialog stays open for a correction. Otherwise the column is
// requested from the grid and the form is hidden.
void TFormColumns::ButtonComputeOKClick()
{
    const QString formula = ComboBoxFormula->currentText();
    if (FormulaBracketBalance(formula) != 0) {
        UnMatchedBracketInX(formula);
        SetModalResult(mrNone);
        return;
    }
    const QString bracketed = FormulaWithPrecedenceBrackets(formula);
    // The bracketed text must be in the box before the call below, because HandleComputeNewColumn
    // reads the formula from there. If InsertBrackets returns false, the formula stays as typed.
    if (bracketed != formula && InsertBrackets(bracketed))
        ComboBoxFormula->setEditText(bracketed);
    SetModalResult(mrOk);
    if (Grid)
        HandleComputeNewColumn(*Grid, 0, 1, -1);
    hide();
}

// Takes the heading's caption as the formula text and opens the compute page. The existing column
// is not touched.
void TFormColumns::ButtonEditComputedClick()
{
    const int row = focusedRow();
    if (row < 0)
        return;
    ComboBoxFormula->setEditText(Headings[row].Caption);
    PageControl1->setCurrentWidget(TabSheetCompute);
}

// Removes a computed column from the working copy after a confirmation, and leaves its caption in
// the formula box so that it can be changed and computed again. The compute page is opened
// whatever the answer.
void TFormColumns::ButtonDelComputedClick()
{
    const int row = focusedRow();
    if (row >= 0 && Headings[row].IsComputed && Headings[row].IsSetColumn != 1) {
        const QString caption = Headings[row].Caption;
        const int answer = FormCentredMessageDlg(this, Format(_MVDeleteS, {caption}), TNoticeKind::Confirmation,
                                                 {nbYes, nbNo}, ColumnsLayoutHelpContext, Global_TimedOut);
        if (answer == nbYes) {
            // An exact search keeps the same formula from being listed twice.
            if (ComboBoxFormula->findText(caption, Qt::MatchExactly) < 0)
                ComboBoxFormula->addItem(caption);
            ComboBoxFormula->setEditText(caption);
            // The last column takes the deleted one's place.
            Headings.swapItemsAt(row, Headings.size() - 1);
            // From A, B, C, D with B deleted this leaves A, D, C. If the deleted heading is
            // already last, the swap changes nothing.
            Headings.removeLast();
            Global_Update_Parser = true;
            FillHeadingLists();
            NotifyIfHeadingsChanged();
        }
    }
    PageControl1->setCurrentWidget(TabSheetCompute);
    RefreshViews();
}

// ---------------------------------------------------------------- set columns

void TFormColumns::CheckAddDeleteSetColDisplay()
{
    // Refills the list of set columns that can be deleted. It runs when the page is opened and
    // from ShowLayoutDialog, where the headings may be new although the page did not change.
    SelectHeadingOfGridColumn();
    ListBoxDeletable->clear();
    for (qsizetype i = 0; i < Headings.size(); ++i) {
        const grid_head_type32 &h = Headings.at(i);
        if (h.IsComputed && h.IsSetColumn == 1) {
            auto *item = new QListWidgetItem(h.Caption, ListBoxDeletable);
            // Rows here do not match rows of Headings, so each item carries its index. It holds
            // only as long as Headings keeps its order, which is why the list is rebuilt on
            // opening.
            item->setData(Qt::UserRole, int(i));
        }
    }
    const bool any = ListBoxDeletable->count() > 0;
    ButtonDeleteSetColumn->setEnabled(any);
    ListBoxDeletable->setVisible(any);
    if (any)
        ListBoxDeletableClick();
    else
        ButtonDeleteSetColumn->setText(_MVDelete);
}

// Names the column on the delete button: the current one or, if there is none yet, the first.
void TFormColumns::ListBoxDeletableClick()
{
    QListWidgetItem *item = ListBoxDeletable->currentItem();
    if (!item)
        item = ListBoxDeletable->item(0);
    if (item)
        ButtonDeleteSetColumn->setText(Format(_MVDeleteXQ, {item->text()}));
}

// Type 1 asks for a set column, which needs no formula; the -1 says that no column is to be
// deleted.
void TFormColumns::ButtonAddSetColumnClick()
{
    SetModalResult(mrOk);
    if (Grid)
        HandleComputeNewColumn(*Grid, 1, 1, -1);
    hide();
}

// With a single set column no selection is needed, as there is nothing to confuse it with. With
// several, one must be current and selected, or the user is told so and the dialog stays open.
void TFormColumns::ButtonDeleteSetColumnClick()
{
    const int n = ListBoxDeletable->count();
    if (n == 0)
        return;
    QListWidgetItem *item = ListBoxDeletable->item(0);
    if (n > 1) {
        item = ListBoxDeletable->currentItem();
        if (!item || !item->isSelected()) {
            NoColumnSelected();
            return;
        }
    }
    const int index = item->data(Qt::UserRole).toInt();
    // The range is tested first, so the question is asked only for an index that has a heading.
    if (index < 0 || index >= Headings.size() || !OKtoDelete(Headings.at(index).Caption))
        return;
    SetModalResult(mrOk);
    if (Grid)
        HandleComputeNewColumn(*Grid, 1, 0, Headings.at(index).OriginalColumn);
    hide();
}

// ---------------------------------------------------------------- events

bool TFormColumns::eventFilter(QObject *watched, QEvent *event)
{
    // Insert and Delete are used up here, so the list itself does not see them.
    if (watched == ListBoxHeadings && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Insert || key == Qt::Key_Delete) {
            HeadingsKey(key);
            return true;
        }
    }
    // The filter is already on the headings list before the compute page is built, so the formula
    // box may not exist yet when an event arrives. Focus events are only reported, with 1 for in
    // and 0 for out, and go on to the base class.
    if (ComboBoxFormula && watched == ComboBoxFormula) {
        if (event->type() == QEvent::FocusIn)
            postToMainWindow(MV_WM_FORMULA_BOX_FOCUS, 1);
        else if (event->type() == QEvent::FocusOut)
            postToMainWindow(MV_WM_FORMULA_BOX_FOCUS, 0);
    }
    if (ComboBoxFormula && watched == ComboBoxFormula->lineEdit()) {
        // Only the function list, the headings list and the row box may be
        // dropped on the formula box.
        auto fromOurSource = [this](QObject *source) {
            return source == ListBoxCalcHeadings || source == ListBoxFunctions || source == SpinEditAbsoluteRow;
        };
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (fromOurSource(drag->source()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            if (fromOurSource(drop->source())) {
                QLineEdit *line = ComboBoxFormula->lineEdit();
                // The caret has to go to the drop point first, because InsertFormulaPiece inserts
                // at the caret. What it inserts comes from the source widget's own state, not from
                // the dragged data.
                line->setCursorPosition(line->cursorPositionAt(drop->position().toPoint()));
                InsertFormulaPiece(drop->source());
                drop->acceptProposedAction();
            } else {
                drop->ignore();
            }
            return true;
        }
    }
    // A double click in the row box inserts the piece for a fixed row, just as dropping it does.
    if (event->type() == QEvent::MouseButtonDblClick && SpinEditAbsoluteRow &&
        watched == SpinEditAbsoluteRow->findChild<QLineEdit *>()) {
        InsertFormulaPiece(SpinEditAbsoluteRow);
        return true;
    }
    return TTMSStylableForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the grid's side

TFormColumns *FormColumns() { return TheColumnsForm; }

// Creates the form on first use as a child of this grid's window, then binds it to the grid with
// freshly fetched headings. Later grids share the same form and take it over from the one before.
// The result is always true.
bool EnsureColumnsForm(TMVAdvStringGrid &grid)
{
    if (!TheColumnsForm)
        TheColumnsForm = new TFormColumns(grid.window());
    TGrid_header_array headings;
    grid.GetGridHeaders(grid._CurrentListType(), headings, grid.CurrentMVList);
    // The grid keeps no width unit of its own: the user's last choice stays.
    TheColumnsForm->AssignDetails(&grid, headings, grid._CurrentListType(), TheColumnsForm->fUnits,
                                  grid.On_GridHeadersChanged, grid.On_OKtoSaveCustomisedHeadings);
    return true;
}

// Shows the dialog without waiting for it. show() leads to FormShow through showEvent, but a form
// already visible gets no such event, hence the direct call.
void ShowLayoutDialog(TMVAdvStringGrid &grid)
{
    EnsureColumnsForm(grid);
    TFormColumns &form = *TheColumnsForm;
    // A dialog already on the screen takes the new grid's headings at once.
    if (form.isVisible())
        form.FormShow();
    else
        form.show();
    form.raise();
    form.CheckAddDeleteSetColDisplay();
    if (grid.On_Layout)
        grid.On_Layout(&grid);
}

// Runs the compute page modally, with the layout page closed off for that time. It does nothing
// unless the grid has both new-column callbacks. The dialog's result is not looked at, because its
// OK button has already requested the column.
void ShowComputeColumnDialog(TMVAdvStringGrid &grid)
{
    if (!grid.On_NewColumnCreating || !grid.On_NewColumnToTry)
        return;
    EnsureColumnsForm(grid);
    // The form can be destroyed while it runs, for instance with its parent window, so it is
    // watched and tested before it is touched again at the end.
    QPointer<TFormColumns> form = TheColumnsForm;
    form->PageControl1->setCurrentWidget(form->TabSheetCompute);
    const int layoutPage = form->PageControl1->indexOf(form->TabSheetLayout);
    // The compute page was made current first; disabling the current tab would make Qt switch
    // pages by itself.
    form->PageControl1->setTabEnabled(layoutPage, false);
    // A window already shown without being modal is taken down first, so
    // that the modal run really is modal.
    if (form->isVisible())
        form->hide();
    RunColumnsDialog(*form);
    if (grid.On_Layout)
        grid.On_Layout(&grid);
    if (form)
        form->PageControl1->setTabEnabled(layoutPage, true);
}

// Passes a request for a new or deleted column to the grid's callbacks, but only while the shared
// form is bound to that very grid. Type 0 is a column computed from the formula in the form, type
// 1 a set column; any other type is ignored.
void HandleComputeNewColumn(TMVAdvStringGrid &grid, TNewColumnType ANewColType, TDeleteOrKeep keeping,
                            int Col_to_delete)
{
    TFormColumns *form = TheColumnsForm;
    if (!form || form->Grid != &grid || !grid.On_NewColumnToTry || !grid.On_NewColumnCreating)
        return;
    if (ANewColType == 0) {
        const QString formula = form->ComboBoxFormula->currentText();
        if (formula.trimmed().isEmpty()) {
            FormCentredMessageDlg(grid.OwnerForm, MVPleaseCheckSettings, TNoticeKind::Warning, {nbOK}, 0,
                                  Global_TimedOut);
            return;
        }
        // The formula is tried first, and the column is requested only if the grid accepts it.
        if (grid.On_NewColumnToTry(&grid, 0, formula))
            grid.On_NewColumnCreating(&grid, 0, keeping, Col_to_delete);
    } else if (ANewColType == 1) {
        grid.On_NewColumnCreating(&grid, 1, keeping, Col_to_delete);
    }
}

// Connects the grid to this dialog unless it already has a handler, so a second call changes
// nothing. Page 1 opens the compute dialog and any other number the layout.
void InstallColumnsDialog(TMVAdvStringGrid &grid)
{
    if (grid.On_ShowColumnsDialog)
        return;
    // Captures nothing and works on the sender it is given, so the handler keeps no reference to
    // the grid passed in here.
    grid.On_ShowColumnsDialog = [](TMVAdvStringGrid *sender, int page) {
        if (!sender)
            return;
        if (page == 1)
            ShowComputeColumnDialog(*sender);
        else
            ShowLayoutDialog(*sender);
    };
}
