/*
 * Shows a file as hex rows beside its decoded text, with search, colours for the characters, and a
 * way to bring the two panes to the same place. A load opens a TByteSource, which the hex rows
 * read on demand at paint time and which also feeds the line index behind the text grid. The
 * fields text_size, hex_columns and delicacy decide together how a row maps to file offsets, so a
 * change to the columns or the unit size must also bring the row count or row width up to date.
 * Loads and searches run on the window's own thread and let events through, so the flags loading
 * and searching_ hold off a second start and put off a close. Settings travel through the ini
 * file, and the two colour tables through a file beside it.
 */
#include "programs/bytescope/bytescopeU.h"

#include "programs/bytescope/bytescope_views.h"
#include "programs/bytescope/parameter_handling.h"
#include "programs/bytescope/unicode_names.h"
#include "core/chosenfilesbase_private.h"
#include "core/mvelin_minimal.h"
#include "core/tool_starter.h"
#include "outside/my_types.h"
#include "outside/code_pages.h"
#include "outside/dont_remind_me_dlg.h"
#include "outside/file_checks.h"
#include "outside/file_names.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "outside/user_input_wildcard_parsing.h"
#include "shell/activate_tool_main_form.h"
#include "shell/form_controls.h"
#include "shell/multi_tool_base.h"
#include "shell/readandsaveini.h"
#include "shell/shell_services.h"
#include "shell/suite_gui_startup.h"
#include "shell/tms_style_colours.h"
#include "shell/tool_data_module.h"
#include "shell/tool_imagelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QShortcut>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The window's searches and reads run in the process's run, where its
// Stop writes.
std::atomic<int> &stopLevel() { return ProcessRunContext().panic_mode; }

constexpr int kMaxHexColumns = 1024;
// Blank characters between the offset column and the first hex column.
constexpr int kOffsetGapChars = 2;
constexpr int kSearchFailedHelp = 1440;

// The hex digits use this font whatever the user picks for the text. HexRowWidth measures with it
// and ListBoxLeftDrawItem draws with it, so the scroll width fits the painted columns. The style
// hint asks for another typewriter face where Courier New is not installed.
QFont HexFont()
{
    QFont f(QStringLiteral("Courier New"), 10);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}

// Writes the low byte first whatever the machine's own order, so 0x00FF8040 becomes 40 80 FF 00.
// The shifts work on an unsigned copy, which keeps negative values well defined. Nothing checks
// the range: the caller must have sized `out` to hold at least `at` + 4 bytes.
void PutInt32(QByteArray &out, int64_t at, int32_t value)
{
    const auto v = uint32_t(value);
    char *to = out.data() + at;
    to[0] = char(v & 0xFF);
    to[1] = char((v >> 8) & 0xFF);
    to[2] = char((v >> 16) & 0xFF);
    to[3] = char(v >> 24);
}

// The reverse of PutInt32. The bytes are read as unsigned because a signed char of FF would widen
// to FFFFFFFF and overwrite the higher bytes when they are combined. The caller must make sure
// that four bytes are there from `at` on.
int32_t GetInt32(const QByteArray &in, int64_t at)
{
    const auto *b = reinterpret_cast<const uint8_t *>(in.constData() + at);
    return int32_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
}

// The answer is true when the dialog returns exactly the button `wanted`. The timeout result is
// dropped, so whatever the dialog returns after a timeout is compared in the same way as a press.
bool ShowConfirm(QObject *form, const QString &text, const QList<int> &buttons, int32_t help, int wanted)
{
    bool timedOut = false;
    return FormCentredMessageDlg(form, text, TNoticeKind::Confirmation, buttons, help, timedOut) == wanted;
}

void ShowChooseACharacter(QObject *form)
{
    bool timedOut = false;
    FormCentredMessageDlg(form, _MVChooseACharacterNumber, TNoticeKind::Error, {nbOK}, 0, timedOut);
}

bool AskShowInUnicode(QObject *form, const QString &FileName)
{
    return ShowConfirm(form, Format(_MVFileInUnicodeShowInUnicode, {FileName}), {nbYes, nbNo}, 0, nbYes);
}

void ShowSearchFailed(QObject *form, const QString &Text)
{
    ShowConfirm(form, Format(_MVSearchFailedToFindS, {Text}), {nbOK, nbHelp}, kSearchFailedHelp, nbOK);
}

}  // namespace

// ---------------------------------------------------------------- colours

void SetDefaultCharacterColours(TCharacterColours &fore, TCharacterColours &back)
{
    // assign() gives both tables their full length and wipes earlier colours, and the exceptions
    // are laid over that. The drawing code indexes the tables by character code without a length
    // check, so they must keep this length.
    fore.assign(CharacterCodeCount, clBlack);
    back.assign(CharacterCodeCount, clWhite);
    back[0] = clSilver;
    for (int code = 9; code <= 13; ++code)
        back[size_t(code)] = clYellow;
    for (int code = '0'; code <= '9'; ++code)
        fore[size_t(code)] = clBlue;
    // These codes overlap the background settings above. A tab (9) ends up red on yellow, a form
    // feed (12) blue on yellow, and code 0 olive on silver.
    for (int code = 0; code < 32; ++code) {
        switch (code) {
        case 9:
        case 10:
        case 13: fore[size_t(code)] = clRed; break;
        case 11:
        case 12: fore[size_t(code)] = clBlue; break;
        default: fore[size_t(code)] = clOlive; break;
        }
    }
}

// The file holds the whole foreground table and then the whole background table, four bytes for a
// colour. The foreground of 'A' (65) lies at byte 260 and its background 260 bytes into the second
// half. A table that is too short is filled up with black or white, so the length of the result
// stays the same.
QByteArray ColourFileBytes(const TCharacterColours &fore, const TCharacterColours &back)
{
    QByteArray bytes(kColourFileSize, '\0');
    for (int64_t code = 0; code < CharacterCodeCount; ++code) {
        PutInt32(bytes, code * 4, code < int64_t(fore.size()) ? fore[size_t(code)] : clBlack);
        PutInt32(bytes, CharacterCodeCount * 4 + code * 4, code < int64_t(back.size()) ? back[size_t(code)] : clWhite);
    }
    return bytes;
}

// On failure both tables are left as they were, because they are resized only after all the bytes
// have arrived. The caller can therefore keep its defaults without having to restore anything.
bool ReadColourFile(const QString &fileName, TCharacterColours &fore, TCharacterColours &back)
{
    QFile file(fileName);
    const QFileInfo info(fileName);
    if (!info.isFile() || info.size() != kColourFileSize || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(kColourFileSize);  // the size checked above
    // The file can shrink between the size check and the read. GetInt32 does not check bounds, so
    // a short read has to stop here.
    if (bytes.size() != kColourFileSize)
        return false;
    fore.resize(CharacterCodeCount);
    back.resize(CharacterCodeCount);
    for (int64_t code = 0; code < CharacterCodeCount; ++code) {
        fore[size_t(code)] = GetInt32(bytes, code * 4);
        back[size_t(code)] = GetInt32(bytes, CharacterCodeCount * 4 + code * 4);
    }
    return true;
}

// Gives the background of the character column at the right of the hex rows for a style number.
// Styles 16 to 23 share one grey. Numbers without an entry, such as 6, 12 or 24, get the button
// face colour.
TColor GetStyleTextColumnBackColour(int style)
{
    switch (style) {
    case 0: return 0xFADDC6;
    case 1: return 0xF7F3F3;
    case 2: return 0xCFF0EA;
    case 3: return 0xFFFFFF;
    case 4: return 0xF9E6D7;
    case 5: return 0x414141;
    case 7: return 0xF5F9FA;
    case 8: return 0xFFFFFF;
    case 9: return 0xEBE8E7;
    case 10: return 0xFFFFFF;
    case 11: return 0xEDEDF1;
    case 13: return 0xFDF6EF;
    case 14: return 0xFFFFFF;
    case 15: return 0xA6A6A6;
    default: return style >= 16 && style <= 23 ? TColor(0xF3F3F3) : clBtnFace;
    }
}

// ---------------------------------------------------------------- search patterns

QByteArray SearchBytesOf(const QString &text)
{
    // Writes a character's low byte, then its high byte when that is not zero, so the length
    // depends on the text. "A" gives 41, while U+05D0 gives D0 05. Characters up to U+00FF thus
    // take one byte each.
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        if (c.unicode() >> 8)
            bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// Writes two bytes for each UTF-16 unit, including a zero high byte: "A" is 41 00 in little-endian
// order and 00 41 in big-endian order. A character outside the basic plane is two units in the
// string and so gives four bytes.
QByteArray Utf16SearchBytes(const QString &text, bool bigEndian)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// An empty result means there is no further pattern to search for: either the code page cannot
// hold the text, or the bytes are those SearchBytesOf gives. In UTF-8 "abc" comes back empty for
// the second reason, while U+00E9 gives C3 A9, which differs from the single byte E9. In code page
// 1252 the euro sign gives 80, where SearchBytesOf gives AC 20.
QByteArray ShownEncodingBytes(const QString &text, TTextEncoding encoding)
{
    QByteArray bytes;
    switch (encoding) {
    case TTextEncoding::Utf8: bytes = text.toUtf8(); break;
    case TTextEncoding::Ansi1252:
        // Only a text the page holds whole: "?" for a missing character
        // would find what was not asked for.
        bytes = WideCharToMultiByte(1252, 0, text);
        if (MultiByteToWideChar(1252, 0, bytes) != text)
            bytes.clear();
        break;
    case TTextEncoding::Utf16LE: bytes = Utf16SearchBytes(text, false); break;
    case TTextEncoding::Utf16BE: bytes = Utf16SearchBytes(text, true); break;
    }
    return bytes == SearchBytesOf(text) ? QByteArray() : bytes;
}

// Both branches below add a pattern, so the list is not empty and the caller may take its first
// entry.
QList<TSearchPattern> SearchPatternsFor(const QString &text, TDelicacy delicacy, TTextEncoding shown)
{
    const bool utf16 = shown == TTextEncoding::Utf16LE || shown == TTextEncoding::Utf16BE;
    QList<TSearchPattern> patterns;
    // In the 1-byte mode the text is looked for as it stands and also with a blank between its
    // characters, so "ab" finds "a b" too. Both may start at any offset. In the 2-byte mode a
    // match has to start at an even file offset, as the units themselves do.
    if (delicacy == TDelicacy::as_bytes)
        patterns << TSearchPattern{SearchBytesOf(text), 1} << TSearchPattern{SearchBytesOf(InterspersedWithSpaces(text)), 1};
    else
        patterns << TSearchPattern{Utf16SearchBytes(text, shown == TTextEncoding::Utf16BE), 2};
    // The text is also found by the bytes it is shown from, whichever unit
    // the hex rows show: a UTF-16 text's units begin at even offsets.
    const QByteArray shownBytes = ShownEncodingBytes(text, shown);
    // In the 2-byte mode with a UTF-16 text this can repeat the pattern already listed. The search
    // takes the nearest offset of all patterns, so a repeat does not change its result.
    if (!shownBytes.isEmpty())
        patterns << TSearchPattern{shownBytes, utf16 ? 2 : 1};
    return patterns;
}

// The blanks go between the characters, with none at either end: "abc" becomes "a b c". An empty
// text or a single character comes back unchanged.
QString InterspersedWithSpaces(const QString &text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0)
            out += u' ';
        out += text.at(i);
    }
    return out;
}

// ---------------------------------------------------------------- the form

TFormBytescope::TFormBytescope(QWidget *parent) : TTMSStylableForm(parent)
{
    // The order matters. ConnectHandlers needs the controls to exist, and FormCreate restores
    // settings while the handlers are already connected, so a restored column count or font runs
    // its change handler at once. Those handlers must therefore cope with having no file open.
    BuildControls();
    ConnectHandlers();
    FormCreate();
}

TFormBytescope::~TFormBytescope() { FormDestroy(); }

void TFormBytescope::BuildControls()
{
    setObjectName(QStringLiteral("FormBytescope"));
    setWindowTitle(QGuiApplication::applicationDisplayName());
    resize(1200, 640);
    auto *main = new QVBoxLayout(this);
    AdvOfficePager1 = Named(new QTabWidget(this), "AdvOfficePager1");
    AdvOfficePagerMain = Named(new QWidget, "AdvOfficePagerMain");
    AdvOfficePagerSettings = Named(new QWidget, "AdvOfficePagerSettings");
    AdvOfficePager1->addTab(AdvOfficePagerMain, QStringLiteral("Main"));
    AdvOfficePager1->addTab(AdvOfficePagerSettings, QStringLiteral("Settings"));
    main->addWidget(AdvOfficePager1, 1);
    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    main->addWidget(StatusBar1);
    // Of the three panels, numbered from 0, ShowProgress writes panel 1 and the load writes the
    // file's name into panel 2.
    statusPanels_ = std::make_unique<TQtStatusPanelBar>(StatusBar1, 3);
    BuildMainPage();
    BuildSettingsPage();
}

void TFormBytescope::BuildMainPage()
{
    // Main: the hex rows on the left, the controls and the text on the right.
    auto *mainLayout = new QHBoxLayout(AdvOfficePagerMain);
    Splitter1 = Named(new QSplitter(Qt::Horizontal, AdvOfficePagerMain), "Splitter1");
    mainLayout->addWidget(Splitter1);
    PanelLeft = Named(new QWidget(Splitter1), "PanelLeft");
    auto *leftLayout = new QVBoxLayout(PanelLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    ListBoxLeft = Named(new THexListView(PanelLeft), "ListBoxLeft");
    leftLayout->addWidget(ListBoxLeft);
    auto *right = new QWidget(Splitter1);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    PanelTop = Named(new QWidget(right), "PanelTop");
    auto *top = new QGridLayout(PanelTop);
    LabelSearch = Named(new QLabel(QStringLiteral("Search"), PanelTop), "LabelSearch");
    ButtonShow = Named(new QPushButton(QStringLiteral("Show"), PanelTop), "ButtonShow");
    ButtonStop = Named(new QPushButton(QStringLiteral("Stop"), PanelTop), "ButtonStop");
    ElEdit1 = Named(new QLineEdit(PanelTop), "ElEdit1");
    ElPopupButtonSearch = Named(new QPushButton(QStringLiteral("Search"), PanelTop), "ElPopupButtonSearch");
    RadioButtonDelicacy = Named(new TRadioGroup(PanelTop), "RadioButtonDelicacy");
    RadioButtonDelicacy->setTitle(QStringLiteral("characters"));
    RadioButtonDelicacy->SetItems({QStringLiteral("1 byte"), QStringLiteral("2 bytes")});
    AdvFileNameEdit1 = Named(new TFileNameEdit(PanelTop), "AdvFileNameEdit1");
    AdvFileNameEdit1->setProperty("DefaultExt", QStringLiteral(".txt"));
    AdvGlowButtonSynch = Named(new QPushButton(QStringLiteral("Synch"), PanelTop), "AdvGlowButtonSynch");
    ElCheckBoxRightToLeft = Named(new QCheckBox(QStringLiteral("display right-to-left"), PanelTop), "ElCheckBoxRightToLeft");
    AdvOfficeCheckBoxShowTextToo = Named(new QCheckBox(QStringLiteral("display text"), PanelTop), "AdvOfficeCheckBoxShowTextToo");
    AdvOfficeCheckBoxShowTextToo->setChecked(true);
    top->addWidget(AdvFileNameEdit1, 0, 0, 1, 4);
    top->addWidget(ButtonShow, 0, 4);
    top->addWidget(ButtonStop, 0, 5);
    top->addWidget(LabelSearch, 1, 0);
    top->addWidget(ElEdit1, 1, 1, 1, 2);
    top->addWidget(ElPopupButtonSearch, 1, 3);
    top->addWidget(AdvGlowButtonSynch, 1, 4);
    top->addWidget(RadioButtonDelicacy, 2, 0, 1, 2);
    top->addWidget(ElCheckBoxRightToLeft, 2, 2, 1, 2);
    top->addWidget(AdvOfficeCheckBoxShowTextToo, 2, 4, 1, 2);
    rightLayout->addWidget(PanelTop);
    TextStringGridVirtual1 = Named(new TTextStringGridVirtual(right), "TextStringGridVirtual1");
    rightLayout->addWidget(TextStringGridVirtual1, 1);
    // The two addWidget calls fix the order of the panes. FormShow passes its sizes as left first,
    // then right, and relies on it.
    Splitter1->addWidget(PanelLeft);
    Splitter1->addWidget(right);
    // Dragged to an edge, a pane stops at its smallest size: the buttons of
    // the right one could not be found again once it had folded away.
    Splitter1->setChildrenCollapsible(false);
}

void TFormBytescope::BuildSettingsPage()
{
    auto *settings = new QGridLayout(AdvOfficePagerSettings);
    auto *showAs = Named(new QGroupBox(QStringLiteral("Show as"), AdvOfficePagerSettings), "GroupBoxShowAs");
    auto *showAsLayout = new QVBoxLayout(showAs);
    LabelSelectedCharacter = Named(new QLabel(showAs), "LabelSelectedCharacter");
    ListBoxCharacterColours = Named(new QListView(showAs), "ListBoxCharacterColours");
    // Lets the view measure one item and use that height for the rest, instead of asking for the
    // height of every character code. ApplyFont must make the view lay out again when the font
    // changes.
    ListBoxCharacterColours->setUniformItemSizes(true);
    ListBoxCharacterColours->setSelectionMode(QAbstractItemView::SingleSelection);
    // The model and the delegate have the list as their parent, so Qt deletes them with it. The
    // plain pointers kept here own nothing.
    codesModel_ = new TCharacterCodesModel(ListBoxCharacterColours);
    codesModel_->ItemText = [](int code) { return CharacterItemText(code); };
    codesDelegate_ = new TCharacterCodesDelegate(ListBoxCharacterColours);
    ListBoxCharacterColours->setModel(codesModel_);
    ListBoxCharacterColours->setItemDelegate(codesDelegate_);
    showAsLayout->addWidget(LabelSelectedCharacter);
    showAsLayout->addWidget(ListBoxCharacterColours, 1);
    settings->addWidget(showAs, 0, 0, 3, 1);

    auto *colours = Named(new QGroupBox(QStringLiteral("Character Colours"), AdvOfficePagerSettings), "GroupBoxColours");
    auto *coloursLayout = new QGridLayout(colours);
    coloursLayout->addWidget(new QLabel(QStringLiteral(" foreground"), colours), 0, 0);
    coloursLayout->addWidget(new QLabel(QStringLiteral("background"), colours), 0, 1);
    coloursLayout->addWidget(new QLabel(QStringLiteral("ON"), colours), 1, 0, 1, 2, Qt::AlignHCenter);
    LMDColorListBoxFore = Named(new TColourListBox(colours), "LMDColorListBoxFore");
    LMDColorListBoxBack = Named(new TColourListBox(colours), "LMDColorListBoxBack");
    coloursLayout->addWidget(LMDColorListBoxFore, 2, 0);
    coloursLayout->addWidget(LMDColorListBoxBack, 2, 1);
    ButtonFromHereDown = Named(new QPushButton(QStringLiteral("Colour from here down"), colours), "ButtonFromHereDown");
    coloursLayout->addWidget(ButtonFromHereDown, 3, 0, 1, 2);
    settings->addWidget(colours, 0, 1, 3, 1);
    BuildColumnsBox(settings);
    BuildFontBox(settings);
    settings->setRowStretch(2, 1);
}

void TFormBytescope::BuildColumnsBox(QGridLayout *settings)
{
    auto *columns = Named(new QGroupBox(QStringLiteral("Columns to show"), AdvOfficePagerSettings), "GroupBoxColumns");
    auto *columnsLayout = new QFormLayout(columns);
    ElSpinEditHexColumns = Named(new THexColumnsSpinBox(columns), "ElSpinEditHexColumns");
    // The lower limit of 1 matters because row numbers come from dividing offsets by the column
    // count. The code that reads the value clamps it to 1 once more.
    ElSpinEditHexColumns->setRange(1, kMaxHexColumns);
    ElSpinEditHexColumns->setValue(16);
    columnsLayout->addRow(new QLabel(QStringLiteral("2-digit Hex columns:"), columns), ElSpinEditHexColumns);
    ElCheckBoxMarginHex = Named(new QCheckBox(QStringLiteral("show file-byte numbers in hex"), columns), "ElCheckBoxMarginHex");
    columnsLayout->addRow(ElCheckBoxMarginHex);
    // These carry values through the ini file only.
    ElSpinEditDummyLeftPane = Named(new QSpinBox(columns), "ElSpinEditDummyLeftPane");
    ElSpinEditDummyTotalWidth = Named(new QSpinBox(columns), "ElSpinEditDummyTotalWidth");
    ElCheckBoxDummy = Named(new QCheckBox(columns), "ElCheckBoxDummy");
    // A spin box stops at 99 unless told otherwise, which would cut the pane and window widths
    // that pass through these two.
    for (QSpinBox *spin : {ElSpinEditDummyLeftPane, ElSpinEditDummyTotalWidth})
        spin->setRange(0, 100000);
    for (QWidget *hidden : {static_cast<QWidget *>(ElSpinEditDummyLeftPane),
                            static_cast<QWidget *>(ElSpinEditDummyTotalWidth), static_cast<QWidget *>(ElCheckBoxDummy)})
        hidden->hide();
    settings->addWidget(columns, 0, 2);
}

void TFormBytescope::BuildFontBox(QGridLayout *settings)
{
    auto *fontBox = Named(new QGroupBox(QStringLiteral("Font"), AdvOfficePagerSettings), "GroupBoxFont");
    auto *fontLayout = new QVBoxLayout(fontBox);
    LMDFontComboBox1 = Named(new QFontComboBox(fontBox), "LMDFontComboBox1");
    LMDFontSizeComboBox1 = Named(new QComboBox(fontBox), "LMDFontSizeComboBox1");
    LMDFontSizeComboBox1->setEditable(true);
    for (int size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        LMDFontSizeComboBox1->addItem(QString::number(size));
    LMDFontSizeComboBox1->setCurrentText(QStringLiteral("10"));
    fontLayout->addWidget(LMDFontComboBox1);
    fontLayout->addWidget(LMDFontSizeComboBox1);
    settings->addWidget(fontBox, 1, 2);
}

void TFormBytescope::ConnectHandlers()
{
    connect(ButtonShow, &QPushButton::clicked, this, [this] { ButtonShowClick(); });
    connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(); });
    connect(ElPopupButtonSearch, &QPushButton::clicked, this, [this] { ElPopupButtonSearchClick(); });
    connect(AdvGlowButtonSynch, &QPushButton::clicked, this, [this] { AdvGlowButtonSynchClick(); });
    // Qt sends clicked for a press but not for setChecked(), so code that selects an item itself
    // also has to set `delicacy`, as FormCreate and ButtonShowClick do.
    for (int i = 0; i < RadioButtonDelicacy->Count(); ++i)
        connect(RadioButtonDelicacy->Button(i), &QAbstractButton::clicked, this, [this] { RadioButtonDelicacyClick(); });
    connect(ElCheckBoxRightToLeft, &QCheckBox::clicked, this, [this] { ElCheckBoxRightToLeftClick(); });
    connect(AdvOfficeCheckBoxShowTextToo, &QCheckBox::clicked, this, [this] { AdvOfficeCheckBoxShowTextTooClick(); });
    connect(ElSpinEditHexColumns, &QSpinBox::valueChanged, this, [this] { ElSpinEditColumnsChange(); });
    // Decimal and hex offsets can differ in length, and the offset column is part of the row's
    // width, so the scroll range has to be worked out again.
    connect(ElCheckBoxMarginHex, &QCheckBox::toggled, this, [this] { ListBoxLeft->SetContentWidth(HexRowWidth()); });
    connect(ListBoxLeft, &THexListView::Clicked, this, [this] { ListBoxLeftClick(); });
    connect(TextStringGridVirtual1, &TTextStringGridVirtual::Clicked, this, [this] { TextStringGridVirtual1Click(); });
    // The current item also changes through the arrow keys, so the label and the two colour lists
    // follow the keyboard as well as the mouse.
    connect(ListBoxCharacterColours->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ListboxCharacterColoursClick(); });
    connect(LMDColorListBoxFore, &TColourListBox::ColourChosen, this, [this] { ColorGrid1Click(LMDColorListBoxFore); });
    connect(LMDColorListBoxBack, &TColourListBox::ColourChosen, this, [this] { ColorGrid1Click(LMDColorListBoxBack); });
    connect(ButtonFromHereDown, &QPushButton::clicked, this, [this] { ButtonFromHereDownClick(); });
    connect(LMDFontComboBox1, &QFontComboBox::currentFontChanged, this, [this] { LMDFontComboBox1SelectionChange(); });
    connect(LMDFontSizeComboBox1, &QComboBox::currentTextChanged, this, [this] { LMDFontComboBox1SelectionChange(); });
    // A file chosen in the dialog is shown at once; the edit's own handler
    // runs the dialog first.
    if (auto *browse = AdvFileNameEdit1->findChild<QToolButton *>())
        connect(browse, &QToolButton::clicked, this, [this] { AdvFileNameEdit1DialogExit(); });
    // A file that changed in size is read afresh at the next paint. This is left out during a
    // load, while the line index is being built from the same source.
    ListBoxLeft->OnBeforePaint = [this] {
        if (source && !loading)
            source->Refresh();
    };
    ListBoxLeft->OnDrawItem = [this](QPainter &canvas, int64_t row, const QRect &rect, bool selected) {
        ListBoxLeftDrawItem(canvas, row, rect, selected);
    };
    codesDelegate_->OnDrawItem = [this](QPainter &canvas, int code, const QRect &rect, bool selected) {
        ListBoxCharacterColoursDrawItem(canvas, code, rect, selected);
    };
    codesDelegate_->ItemHeight = [this] { return QFontMetrics(ListBoxCharacterColours->font()).height() + 2; };
}

void TFormBytescope::FormCreate()
{
    AYieldProcessProc = QtYieldProcess;
    // F1 opens the program's help topic from anywhere in the window.
    InstallHelpKey(this, kBytescopeHelpContext);
    SetUpToolForm(this, [this](uint32_t msg, qintptr wParam, qintptr lParam) -> qintptr {
        return HandleMessage(msg, wParam, lParam);
    });
    colours_altered = false;
    StartTool(4, QString(), false);
    PostStatusToShell(ShellToolStarted);

    LoadupTheImageLists();
    ButtonStop->setIcon(ImageListHelpOKCancel16.Icon(3));
    ElPopupButtonSearch->setIcon(ImageListMain.Icon(ToolTypeToImageListNumber(kBytescopeTool)));
    PrepareFormControls(this);

    // The single record holds the text pane's lines, colours, font and direction. Several handlers
    // write to element 0 without checking for it, so it must exist before the settings are
    // restored and until FormDestroy.
    right_display = std::make_shared<std::vector<TStringlistAndColour_rec>>(1);
    // The text shows in the style's colours from the start, not only once
    // the window has been activated.
    ApplyStyleColoursToGrid();
    list_clicked = nullptr;
    loading = false;
    delicacy = TDelicacy::as_bytes;
    LabelSelectedCharacter->clear();
    AdvFileNameEdit1->SetText(QString());
    ElEdit1->clear();
    AdvFileNameEdit1->SetFilter(MVTextAllFilesFilter);

    ElCheckBoxDummy->setChecked(false);
    RadioButtonDelicacy->SetItemIndex(0);
    // Starting values for when the ini file holds none, so they must be set before the settings
    // are restored. A window 1200 wide gets a left pane of 600.
    ElSpinEditDummyTotalWidth->setValue(width());
    ElSpinEditDummyLeftPane->setValue(width() / 2);
    RestoreSettingsAndColours();
    // Taken only now because RestoreSettingsAndColours sets the radio button from the stored check
    // box. Read earlier, it would give the default item selected above.
    delicacy = RadioButtonDelicacy->ItemIndex() == 1 ? TDelicacy::as_words : TDelicacy::as_bytes;
    hex_columns = ElSpinEditHexColumns->value();
    buffer_size = 1;
    AdvOfficePager1->setCurrentWidget(AdvOfficePagerMain);

    if (!QCoreApplication::arguments().value(1).isEmpty()) {
        TMVParamsFound found;
        ParseCommandLine(found);
        // The edit holds names as they are shown: bytes that are not UTF-8
        // as \xNN, taken back as those bytes when the file is opened.
        AdvFileNameEdit1->SetText(FileNameForDisplay(found.formatted_params));
    }

    OnActivate = [this](QObject *) { FormActivate(); };
    // At the first idle moment: show the file the edit names.
    QTimer::singleShot(0, this, [this] {
        ShowProgress(0);
        // Without this test a start with no file name, or with the name of a file that is gone,
        // would run into the not-found message of ButtonShowClick.
        if (DriveAndFileExist(TypedFileName(AdvFileNameEdit1->Text())))
            ButtonShowClick();
    });
}

// The colours, the ini file's settings and the colour file, over the defaults.
void TFormBytescope::RestoreSettingsAndColours()
{
    // Full default tables come first, so that a missing or rejected colour file still leaves a
    // colour for each code the lists can draw.
    SetDefaultCharacterColours(character_colours, background_colours);
    // Settings that cannot be read must not keep the window from opening. Values not reached
    // before the exception stay as they were set before.
    try {
        ReadFormSettingsFromIni(this, GetIniFilename());
    } catch (const std::exception &) {
    }
    // The ini file keeps only the chosen family; the full list comes back here.
    const QString family = LMDFontComboBox1->currentText();
    LMDFontComboBox1->setWritingSystem(QFontDatabase::Any);
    if (!family.isEmpty())
        LMDFontComboBox1->setCurrentFont(QFont(family));
    else
        LMDFontComboBox1->setCurrentFont(QFont(QStringLiteral("Arial")));
    // The hidden check box carries the unit size from one run to the next: checked means 2 bytes.
    // FormDestroy fills it from `delicacy` before the settings are saved.
    RadioButtonDelicacy->SetItemIndex(ElCheckBoxDummy->isChecked() ? 1 : 0);

    const QString colourFile = ColourFileName();
    // A missing colour file is the normal case before any colours were saved, and it passes
    // silently. A file that is there but cannot be used is logged.
    if (QFileInfo::exists(colourFile)) {
        TCharacterColours fore, back;
        if (ReadColourFile(colourFile, fore, back)) {
            character_colours = std::move(fore);
            background_colours = std::move(back);
        } else {
            AddToLogFile(QStringLiteral("Bytescope: colour file %1 unreadable or not %2 bytes; default colours")
                             .arg(colourFile)
                             .arg(kColourFileSize),
                         true);
        }
    }
}

// Saves the settings first and then lets go of the file. The first flag makes a second call do
// nothing. The other, destroying_, turns away the handlers that the changes below could still set
// off, such as a font change or a load.
void TFormBytescope::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    destroying_ = true;
    // The hidden controls take their final values just before the save, since the ini file stores
    // what the controls hold at that moment.
    ElCheckBoxDummy->setChecked(delicacy == TDelicacy::as_words);
    ElSpinEditDummyLeftPane->setValue(PanelLeft->width());
    ElSpinEditDummyTotalWidth->setValue(width());
    // Only the chosen family goes to the ini file, not every font.
    const QString family = LMDFontComboBox1->currentText();
    // Emptying the list changes the current font, which would otherwise send change signals while
    // the window is being taken down.
    LMDFontComboBox1->blockSignals(true);
    LMDFontComboBox1->clear();
    LMDFontComboBox1->addItem(family);
    LMDFontComboBox1->setCurrentIndex(0);
    SaveFormSettingsToIni(this, GetIniFilename());
    if (colours_altered) {
        // As the settings are: the user is told while the program still
        // runs, the log (when kept) says why.
        const QString colourFile = ColourFileName();
        QString error;
        if (!SaveBytesAtomically(colourFile, ColourFileBytes(character_colours, background_colours), &error)) {
            AddToLogFile(QStringLiteral("Bytescope: colour file not saved: ") + error, true);
            // A message box needs a running QApplication. When the application is already closing,
            // the log line above is all that is left.
            if (qobject_cast<QApplication *>(QCoreApplication::instance()) && !QCoreApplication::closingDown())
                ShowCannotWriteTo(this, colourFile);
        }
    }
    // The grid lets go of its strings first, because it draws from the records, the records point
    // to the line index, and the index reads from the byte source. The three resets follow the
    // same chain.
    TextStringGridVirtual1->SetupTheStrings(TArrayOfStringlistAndColour(), true);
    right_display.reset();
    lines.reset();
    source.reset();
    unshowablechars.clear();
    LogClosingTool();
    PostStatusToShell(ShellToolEnding);
}

// Puts the colours beside the ini file under the same name. Only the last suffix is replaced, so
// "dir/a.b.ini" gives "dir/a.b.colours".
QString TFormBytescope::ColourFileName() const
{
    const QString ini = GetIniFilename();
    const QFileInfo info(ini);
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".colours");
}

bool TFormBytescope::event(QEvent *e)
{
    // The close request arrives from inside the load or search, which is still on the stack and
    // using this object's fields. ButtonShowClick and ElPopupButtonSearchClick look at
    // closeWanted_ when they finish and then ask for the close again.
    if (e->type() == QEvent::Close && (loading || searching_)) {
        // The work under way unwinds first; the window closes after it.
        closeWanted_ = true;
        ButtonStopClick();
        e->ignore();
        return true;
    }
    return TTMSStylableForm::event(e);
}

void TFormBytescope::showEvent(QShowEvent *e)
{
    TTMSStylableForm::showEvent(e);
    // Qt sends a show event each time the window reappears. Running FormShow again would throw
    // away the size and the splitter position the user has chosen since.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

// The controls and the text beside the hex rows need about this much.
constexpr int MinimumRightPaneWidth = 480;
// Room beyond the rows' measured width, for the splitter handle and the
// layout's margins.
constexpr int RowsSlack = 16;

void TFormBytescope::FormShow()
{
    if (DataModuleMorvelin)
        DataModuleMorvelin->SetContextMenuHelp(this, DataModuleMorvelin->PopupActionBar1());
    if (LMDFontComboBox1->currentText().isEmpty())
        LMDFontComboBox1->setCurrentFont(QFont(QStringLiteral("Arial")));
    // Text that is not a number converts to 0 and so also becomes 10, as any size up to 6 does.
    if (LMDFontSizeComboBox1->currentText().toInt() <= 6)
        LMDFontSizeComboBox1->setCurrentText(QStringLiteral("10"));
    // The font has to be applied before the widths below are worked out, because this is what sets
    // the content width of the hex rows.
    ApplyFont();
    const int total = ElSpinEditDummyTotalWidth->value();
    if (total > 100)
        resize(total, height());
    int left = ElSpinEditDummyLeftPane->value();
    // The hex rows are shown whole where the window has room for them and
    // the controls beside them.
    const int rowsWidth = ListBoxLeft->ContentWidth() + ListBoxLeft->verticalScrollBar()->sizeHint().width() +
                          2 * ListBoxLeft->frameWidth() + RowsSlack;
    // The pane is widened only when 480 pixels remain for the right side. In a window 1200 wide
    // with a stored pane of 600, rows needing 700 widen it to 700, while rows needing 800 leave it
    // at 600, since only 720 are available.
    if (left > 0 && left < rowsWidth && rowsWidth <= width() - MinimumRightPaneWidth)
        left = rowsWidth;
    // A stored width of 0 leaves the splitter's own division alone. The max() keeps the right size
    // positive when the stored pane is wider than the window.
    if (left > 0)
        Splitter1->setSizes({left, std::max(width() - left, 1)});
}

void TFormBytescope::FormActivate()
{
    ActivateToolMainForm(this, nullptr, [this](int) { ApplyChangedTextSettings(); });
    ApplyStyleColoursToGrid();
}

void TFormBytescope::ApplyStyleColoursToGrid()
{
    const int style = CurrentTMSStyle;
    TextStringGridVirtual1->SetTheColours(GetStyleHeaderBackColour(style), GetStyleSelectionTextColour(style),
                                          GetStyleNormalBackColour(style), GetStyleNormalTextColour(style),
                                          GetStyleSelectionColour(style));
    // The style colours are kept twice, in the grid and in the record passed to it with the text.
    // Both are changed here so that a later SetupTheStrings does not bring back the colours of an
    // earlier style.
    if (right_display && !right_display->empty()) {
        TLangFilenameAndColour &lc = (*right_display)[0].lang_and_colour;
        lc.selected_text_colour = GetStyleSelectionTextColour(style);
        lc.selected_background = GetStyleSelectionColour(style);
        lc.text_colour = GetStyleNormalTextColour(style);
        lc.text_background = GetStyleNormalBackColour(style);
    }
}

void TFormBytescope::ApplyChangedTextSettings()
{
    textsett_rec32 settings;
    GetTextSettings(settings);
    ApplyFontToAllForms(settings.lang_details.font);
    if (DataModuleMorvelin)
        DataModuleMorvelin->SetAnyMenuItemsChecked();
    ApplyFont();
}

qintptr TFormBytescope::HandleMessage(uint32_t msg, qintptr wParam, qintptr lParam)
{
    int32_t command = 0;
    // `command` is filled by the call on the left of the &&, so it may be compared only after that
    // call has returned true.
    if (MessageFromCallingProgram(msg, wParam, lParam, command) && command == 233)
        ApplyChangedTextSettings();
    return 0;
}

// ---------------------------------------------------------------- fonts

QFont TFormBytescope::UserFont() const
{
    // Nothing below 8 points is used. The entries 6 and 7, and typed text that is not a number
    // (which converts to 0), all give 8.
    QFont f = LMDFontComboBox1->currentFont();
    f.setPointSize(std::max(8, LMDFontSizeComboBox1->currentText().toInt()));
    return f;
}

void TFormBytescope::ApplyFont()
{
    const QFont f = UserFont();
    ListBoxCharacterColours->setFont(f);
    ListBoxLeft->setFont(f);
    const int textHeight = QFontMetrics(f).height();
    // A row holds hex digits in the fixed font and characters in the user's font, so the taller of
    // the two sets its height, with 10 pixels to spare.
    ListBoxLeft->SetItemHeight(std::max(textHeight, QFontMetrics(HexFont()).height()) + 10);
    ListBoxLeft->SetContentWidth(HexRowWidth());
    // The list keeps one measured height for its items, so it has to be reset and laid out again
    // to take up the new font's height.
    ListBoxCharacterColours->reset();
    ListBoxCharacterColours->doItemsLayout();
    if (right_display && !right_display->empty()) {
        fixed_character_format_rec32 &font = (*right_display)[0].lang_and_colour.lang_details.font;
        SetWideText(font.name, f.family());
        // The record keeps the size in one byte. Without the upper limit a size of 300 would wrap
        // to 44.
        font.size = uint8_t(std::clamp(f.pointSize(), 8, 255));
        // With the text display off the grid holds no strings, so there is nothing to measure. The
        // new font stays in the record until the text is shown.
        if (TextStringGridVirtual1->GetLanguages() > 0)
            TextStringGridVirtual1->ComputeHeightsAndWidths();
    }
    ListBoxLeft->viewport()->update();
}

void TFormBytescope::LMDFontComboBox1SelectionChange()
{
    if (destroying_)
        return;
    ApplyFont();
}

// ---------------------------------------------------------------- showing

void TFormBytescope::ShowProgress(int percent)
{
    statusPanels_->SetPanelText(1, percent > 0 ? QString::number(percent) + u'%' : QString());
}

void TFormBytescope::SetRowCount()
{
    hex_columns = std::max(1, hex_columns);
    // With a file open, buffer_size is the file's size plus one row. For 100 bytes in 16 columns
    // that is 116 / 16 + 1 = 8 rows, starting at offsets 0 to 112. The last starts past the end,
    // and RowShown keeps it blank.
    ListBoxLeft->SetCount(source && text_size > 0 ? buffer_size / hex_columns + 1 : 0);
    // Must come after SetCount, because the width of the offset column depends on the number of
    // rows in the list.
    ListBoxLeft->SetContentWidth(HexRowWidth());
}

int TFormBytescope::OffsetColumnChars() const
{
    // As wide as the offset of the last row needs, and never narrower
    // than ten characters.
    const int64_t rows = std::max<int64_t>(ListBoxLeft->Count(), 1);
    const bool hex = ElCheckBoxMarginHex->isChecked();
    const int64_t lastStart = (rows - 1) * int64_t(std::max(1, hex_columns));
    const QString widest = hex ? QStringLiteral("%1").arg(qulonglong(lastStart), 8, 16, QLatin1Char('0'))
                               : IntToDecStr(lastStart);
    // One character is added to the digits of the last row's offset. An offset of 112 needs 4 and
    // so gets the minimum of 10, while 4294967296 in decimal has 10 digits and gets 11.
    return std::max(10, int(widest.size()) + 1);
}

// Adds up what ListBoxLeftDrawItem paints: the offset and its gap, the hex values with one blank
// after each, then one cell as wide as an M for each unit. With 16 columns of single bytes and a
// 10-character offset that is 12 + 16 * 3 + 1 = 61 X widths plus 16 M widths. A change to one of
// the two methods needs the same change in the other.
int TFormBytescope::HexRowWidth() const
{
    const QFontMetrics hexMetrics(HexFont());
    const int xWidth = std::max(1, hexMetrics.horizontalAdvance(u'X'));
    const int mWidth = std::max(1, QFontMetrics(UserFont()).horizontalAdvance(u'M'));
    // Rounds up, so 5 columns in 2-byte units count as 3 units, as many as the drawing loop steps
    // through.
    const int units = (std::max(1, hex_columns) + UnitBytes() - 1) / UnitBytes();
    const int digits = 2 * UnitBytes();
    return (OffsetColumnChars() + kOffsetGapChars) * xWidth + units * (digits + 1) * xWidth + units * mWidth + xWidth;
}

// The caller passes the address of loading or searching_. The buttons follow both flags, so ending
// one kind of work does not switch them on while the other still runs.
void TFormBytescope::SetBusy(bool *flag, bool on)
{
    *flag = on;
    // A press while a file loads or a search runs would be lost: the buttons
    // that start either are off until it ends; Stop stays on.
    const bool idle = !loading && !searching_;
    for (QPushButton *button : {ButtonShow, ElPopupButtonSearch, AdvGlowButtonSynch})
        button->setEnabled(idle);
}

// Gives the grid the loaded lines, or an empty array when the text is switched off or there is
// none. The line index stays in `lines`, so the text can be switched on again without reading the
// file anew.
void TFormBytescope::SetUpGrid()
{
    // The grid measures only the rows on screen, also long after the file
    // has loaded; what it reports then is no progress of the load.
    TextStringGridVirtual1->fOnLoadProgress = [this](int percent) {
        if (loading)
            ShowProgress(percent);
    };
    TextStringGridVirtual1->MinLineHeight = 2;
    if (AdvOfficeCheckBoxShowTextToo->isChecked() && lines && text_size > 0) {
        (*right_display)[0].Stringlist = lines;
        TextStringGridVirtual1->SetupTheStrings(right_display, true);
    } else {
        TextStringGridVirtual1->SetupTheStrings(TArrayOfStringlistAndColour(), true);
    }
}

// Drops the file shown before, opens the new one, shows its hex rows, builds the line index and
// then fills the text grid. Events are let through on the way, so this can be called again before
// it has finished, and the guard turns such calls away. The old file is dropped before the new
// name is checked, so a failed load leaves the window empty.
void TFormBytescope::ButtonShowClick()
{
    if (destroying_ || loading || searching_)
        return;
    escaping = false;
    // An earlier Stop would otherwise keep the grid from measuring any row.
    stopLevel().store(StopLevelGoOn);
    // The grid is emptied before `lines` and `source` are released below, so that it does not go
    // on drawing from the old file.
    TextStringGridVirtual1->SetupTheStrings(TArrayOfStringlistAndColour(), true);
    (*right_display)[0].Stringlist.reset();
    (*right_display)[0].lang_and_colour.right_to_left = ElCheckBoxRightToLeft->isChecked() ? 1 : 0;
    ListBoxLeft->Clear();
    unshowablechars.clear();
    ApplyFont();
    hex_columns = std::max(1, ElSpinEditHexColumns->value());
    lines.reset();
    source.reset();
    text_size = 0;
    buffer_size = 1;
    // Starts the search over in the new file. last_search is kept, so a repeat of the same text
    // would otherwise go on from an offset in the old file.
    last_found_pos = 0;

    const QString name = TypedFileName(AdvFileNameEdit1->Text());
    const QString shownName = FileNameForDisplay(name);
    if (name.isEmpty() || !NamedFileExists(name)) {
        // The file shown before is gone from the window: its name must not
        // stay in the status bar beside "Couldn't find".
        shown_file.clear();
        statusPanels_->SetPanelText(2, QString());
        FailedToFind(shownName);
        return;
    }
    statusPanels_->SetPanelText(2, Format(_MVLoadingX, {shownName}));
    auto opened = std::make_shared<TByteSource>();
    QString error;
    if (!opened->Open(name, &error)) {
        statusPanels_->SetPanelText(2, QString());
        NotifyMessage(TNoticeKind::Error, QCoreApplication::applicationName(), error);
        return;
    }
    // The failures above return before this point and have nothing to undo. A return between here
    // and the matching call below would leave the buttons off and further loads blocked.
    SetBusy(&loading, true);
    source = opened;
    text_size = source->Size();
    if (text_size == 0) {
        FileIsEmpty(shownName);
    } else {
        // The extra row's worth of bytes is what SetRowCount counts on. It has to be set before
        // that call.
        buffer_size = text_size + hex_columns;
        // The hex rows read the byte source on demand and show at once; the
        // line index the text grid needs is built while they are on screen.
        SetRowCount();
        ListBoxLeft->viewport()->update();
        // Lets the hex rows paint before the index is built, which can take long for a large file.
        // The handlers that could start other work check `loading`.
        QCoreApplication::processEvents();
        indexing_ = true;
        lines = std::make_shared<TFileTextLines>(source);
        lines->Build([this](int percent) { ShowProgress(percent); });
        indexing_ = false;
        // `delicacy` is looked at after the build because the user can press the radio buttons
        // meanwhile. No question is asked after a Stop or when 2-byte units are already chosen.
        if (lines->IsUtf16() && delicacy == TDelicacy::as_bytes && !escaping && AskShowInUnicode(this, shownName)) {
            RadioButtonDelicacy->SetItemIndex(1);
            delicacy = TDelicacy::as_words;
        }
        // The units may have changed from 1 to 2 bytes since the first call, which alters the
        // width of a row.
        SetRowCount();
        SetUpGrid();
    }
    shown_file = name;
    statusPanels_->SetPanelText(2, shownName);
    ShowProgress(0);
    SetBusy(&loading, false);
    ListBoxLeft->viewport()->update();
    // The zero timer lets this method return before the window closes. By then `loading` is off,
    // so event() lets the close through.
    if (closeWanted_)
        QTimer::singleShot(0, this, &QWidget::close);
}

void TFormBytescope::AdvFileNameEdit1DialogExit()
{
    // Qt runs the slots of a signal in the order they were connected, so the edit's own slot has
    // already put the chosen name in place. The test keeps an empty or missing name from raising a
    // message.
    if (DriveAndFileExist(TypedFileName(AdvFileNameEdit1->Text())))
        ButtonShowClick();
}

// Sets two flags for two readers: `escaping` tells this window's handlers that the user broke off,
// and the run's stop level is what the reading and searching code looks at. Both are reset when a
// load or a search starts.
void TFormBytescope::ButtonStopClick()
{
    escaping = true;
    stopLevel().store(StopLevelAtFileEnd);
}

void TFormBytescope::RadioButtonDelicacyClick()
{
    const TDelicacy wanted = RadioButtonDelicacy->ItemIndex() == 1 ? TDelicacy::as_words : TDelicacy::as_bytes;
    if (wanted == delicacy)
        return;
    // The number of rows stays the same because a row covers hex_columns bytes in either mode.
    // Only the row's width and its drawing change.
    delicacy = wanted;
    ListBoxLeft->SetContentWidth(HexRowWidth());
    ListBoxLeft->viewport()->update();
}

void TFormBytescope::ElCheckBoxRightToLeftClick()
{
    (*right_display)[0].lang_and_colour.right_to_left = ElCheckBoxRightToLeft->isChecked() ? 1 : 0;
    TextStringGridVirtual1->viewport()->update();
}

void TFormBytescope::AdvOfficeCheckBoxShowTextTooClick()
{
    // A load in progress calls SetUpGrid itself at its end and reads the check box then, so the
    // press is not lost.
    if (loading)
        return;
    SetUpGrid();
    TextStringGridVirtual1->viewport()->update();
}

void TFormBytescope::ElSpinEditColumnsChange()
{
    hex_columns = std::max(1, ElSpinEditHexColumns->value());
    // buffer_size includes one row of bytes, so it has to follow the new column count before the
    // rows are counted again. Without a file it keeps its value of 1.
    if (source && text_size > 0)
        buffer_size = text_size + hex_columns;
    SetRowCount();
}

void TFormBytescope::ListBoxLeftClick()
{
    // A click in the hex rows sends a repeated search back to the start of the file. It also makes
    // this list the one Synch takes its position from. A click in the text does the latter but
    // leaves the search position alone.
    last_found_pos = 0;
    list_clicked = ListBoxLeft;
}

void TFormBytescope::TextStringGridVirtual1Click() { list_clicked = TextStringGridVirtual1; }

// ---------------------------------------------------------------- hex rows

int TFormBytescope::UnitAt(int64_t offset) const
{
    // Returns the byte or 2-byte unit at an offset, or -1 where there is none. The result is at
    // most FFFF, so the drawing code can use it as an index into the colour tables.
    if (!source || offset < 0 || offset >= text_size)
        return -1;
    const int low = source->Byte(offset);
    if (low < 0)
        return -1;  // the file shrank while shown
    if (delicacy == TDelicacy::as_bytes)
        return low;
    // Past the end the buffer holds 0xFF, so an odd last byte shows as xxFF.
    // A big-endian text's units are shown in its own byte order.
    const int next = offset + 1 < text_size ? source->Byte(offset + 1) : -1;
    // The bytes 41 00 give 0041, and in a big-endian text 00 41 gives 0041 as well. A lone last
    // byte 41 gives FF41, or 41FF in a big-endian text.
    const int second = next < 0 ? 0xFF : next;
    return ShownEncoding() == TTextEncoding::Utf16BE ? (low << 8) | second : low | (second << 8);
}

bool TFormBytescope::RowShown(int64_t row) const
{
    // Keeps out the surplus rows at the end that SetRowCount allows for. The product is taken in
    // 64 bits because an offset can exceed what an int holds.
    return source && row >= 0 && row * int64_t(hex_columns) < text_size;
}

QString TFormBytescope::RowOffsetText(int64_t row) const
{
    const int64_t start = row * int64_t(hex_columns);
    // Row 3 of 16 columns reads 48, or 00000030 in hex. OffsetColumnChars reserves its width for
    // the same two formats, so they have to change together.
    if (ElCheckBoxMarginHex->isChecked())
        return QStringLiteral("%1").arg(qulonglong(start), 8, 16, QLatin1Char('0')).toUpper();
    return IntToDecStr(start);
}

QString TFormBytescope::RowHexText(int64_t row) const
{
    if (!RowShown(row))
        return QString();
    const int64_t start = row * int64_t(hex_columns);
    const int digits = 2 * UnitBytes();
    QStringList units;
    // The last row can be shorter than the others. A negative unit before text_size means the file
    // has shrunk since it was opened, and the row ends there.
    for (int64_t at = start; at < start + hex_columns && at < text_size; at += UnitBytes()) {
        const int unit = UnitAt(at);
        if (unit < 0)
            break;
        units << QStringLiteral("%1").arg(unit, digits, 16, QLatin1Char('0')).toUpper();
    }
    return units.join(u' ');
}

QString TFormBytescope::RowCharacterText(int64_t row) const
{
    if (!RowShown(row))
        return QString();
    const int64_t start = row * int64_t(hex_columns);
    QString text;
    for (int64_t at = start; at < start + hex_columns && at < text_size; at += UnitBytes()) {
        const int unit = UnitAt(at);
        if (unit < 0)
            break;
        // Each unit gives exactly one character, so the cells match the hex values one for one.
        // Control codes and the byte order mark become blanks. Half of a surrogate pair cannot be
        // drawn alone and becomes U+FFFD. In the 1-byte mode E9 shows as U+00E9 whatever encoding
        // the text pane uses.
        if (unit < 32 || unit == 0xFEFF)
            text += u' ';
        else if (QChar::isSurrogate(char32_t(unit)))
            text += QChar(0xFFFD);
        else
            text += QChar(char16_t(unit));
    }
    return text;
}

void TFormBytescope::ListBoxLeftDrawItem(QPainter &canvas, int64_t row, const QRect &rect, bool selected)
{
    const int style = CurrentTMSStyle;
    canvas.setFont(HexFont());
    // The surplus rows at the end are left unpainted, without even the selection colour.
    if (!RowShown(row))
        return;
    const QColor rowBack = ColorToQColor(selected ? GetStyleSelectionColour(style) : GetStyleNormalBackColour(style));
    const QColor rowText =
        ColorToQColor(selected ? GetStyleSelectionTextColour(style) : GetStyleNormalTextColour(style));
    canvas.fillRect(rect, rowBack);
    const QFontMetrics hexMetrics(canvas.font());
    const int xWidth = std::max(1, hexMetrics.horizontalAdvance(u'X'));
    const int textTop = rect.top() + (rect.height() - hexMetrics.height()) / 2;
    canvas.setPen(rowText);
    const QString offset = RowOffsetText(row);
    const int offsetChars = OffsetColumnChars();
    canvas.drawText(QRect(rect.left(), textTop, offsetChars * xWidth, hexMetrics.height()),
                    Qt::AlignRight | Qt::AlignVCenter, offset);

    const int64_t start = row * int64_t(hex_columns);
    const int digits = 2 * UnitBytes();
    int x = rect.left() + (offsetChars + kOffsetGapChars) * xWidth;
    // Unlike RowHexText, this loop goes on past the end of the file. The missing units draw
    // nothing but still move x on, so the character column of a short last row lines up with the
    // rows above.
    for (int64_t at = start; at < start + hex_columns; at += UnitBytes()) {
        const int unit = UnitAt(at);
        const QRect piece(x, rect.top(), digits * xWidth, rect.height());
        if (unit >= 0) {
            canvas.fillRect(piece, ColorToQColor(background_colours[size_t(unit)]));
            canvas.setPen(ColorToQColor(character_colours[size_t(unit)]));
            canvas.drawText(piece, Qt::AlignLeft | Qt::AlignVCenter,
                            QStringLiteral("%1").arg(unit, digits, 16, QLatin1Char('0')).toUpper());
        }
        x += digits * xWidth + xWidth;  // the value, then one blank in the row's colours
    }

    const QFont user = UserFont();
    canvas.setFont(user);
    const QFontMetrics userMetrics(user);
    const int mWidth = std::max(1, userMetrics.horizontalAdvance(u'M'));
    const QColor columnBack = ColorToQColor(GetStyleTextColumnBackColour(style));
    const QString characters = RowCharacterText(row);
    canvas.setPen(ColorToQColor(GetStyleNormalTextColour(style)));
    for (QChar c : characters) {
        // A character without a width of its own, such as a combining mark, is replaced by code 7F
        // so that it does not disappear from its cell.
        if (userMetrics.horizontalAdvance(c) < 1)
            c = QChar(0x7F);
        const QRect cell(x, rect.top(), mWidth, rect.height());
        canvas.fillRect(cell, columnBack);
        canvas.drawText(cell, Qt::AlignHCenter | Qt::AlignVCenter, QString(c));
        x += mWidth;
    }
    if (selected) {
        canvas.setPen(QPen(rowText, 1, Qt::DotLine));
        canvas.setBrush(Qt::NoBrush);
        // With a pen one pixel wide drawRect reaches one pixel beyond the rectangle's width and
        // height, so it is made smaller to keep the frame inside the row.
        canvas.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

void TFormBytescope::SelectHexRow(int64_t row, int64_t topRow)
{
    ListBoxLeft->SetTopIndex(topRow);
    ListBoxLeft->SetItemIndex(row);
}

// ---------------------------------------------------------------- search

void TFormBytescope::ElPopupButtonSearchClick()
{
    // The search lets events through while it runs, so this can be called again before it ends.
    // The busy flags turn such a call away.
    if (ElEdit1->text().isEmpty() || !source || text_size == 0 || loading || searching_)
        return;
    const QString work = MVFormattedReadableStringToWorkString(ElEdit1->text());
    if (work.isEmpty())
        return;
    int64_t from = 0;
    // A new text is looked for from the start of the file, and the same text again from just after
    // the last match. A position beyond the last row goes back to 0.
    if (work != last_search) {
        last_search = work;
        from = 0;
    } else {
        from = last_found_pos;
        if (from >= buffer_size)
            from = 0;
    }
    SetBusy(&searching_, true);
    escaping = false;
    // A Stop from earlier work would still be set and would make the search give up at once.
    stopLevel().store(StopLevelGoOn);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QList<TSearchPattern> patterns = SearchPatternsFor(work, delicacy, ShownEncoding());
    searchA = patterns.first().bytes;
    const int64_t found = source->FindNearest(patterns, from, text_size);
    QApplication::restoreOverrideCursor();
    SetBusy(&searching_, false);
    // Matches may overlap: in "aaa" the text "aa" is found at 0 and then at 1. With 16 columns a
    // match at offset 100 selects row 6, which is also put at the top.
    if (found >= 0) {
        // The next search starts just after this match, so an adjacent match
        // is the next one found.
        last_found_pos = found + UnitBytes();
        const int64_t row = found / hex_columns;
        SelectHexRow(row, row);
    } else if (!escaping) {
        // FindNearest returns -1 both for no match and for a stopped search. `escaping` tells them
        // apart, so a Stop does not bring up the not-found message.
        ShowSearchFailed(this, ElEdit1->text());
    }
    if (closeWanted_)
        QTimer::singleShot(0, this, &QWidget::close);
}

// ---------------------------------------------------------------- synchronising

void TFormBytescope::AdvGlowButtonSynchClick()
{
    // With the text switched off the grid holds no strings, and there is no second pane to line up
    // with.
    if (!source || text_size == 0 || TextStringGridVirtual1->GetLanguages() == 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The pane clicked last leads and the other follows. Until a pane has been clicked the hex
    // rows lead, provided a row is selected there.
    if (list_clicked == TextStringGridVirtual1) {
        // The grid is asked for a byte offset first, and for a character position when it has none
        // to give.
        int64_t offset = TextStringGridVirtual1->HighlightedRowMidByte(0);
        if (offset < 0)
            offset = TextStringGridVirtual1->HighlightedRowMidCharacter(0);
        const int64_t row = offset / hex_columns;
        // Ten rows are kept above the target. Offset 400 in 16 columns selects row 25 with row 15
        // at the top, and the first rows of the file stop at 0.
        SelectHexRow(row, std::max<int64_t>(row - 10, 0));
    } else if (ListBoxLeft->ItemIndex() >= 0) {
        const int64_t offset = ListBoxLeft->ItemIndex() * int64_t(hex_columns);
        // The start of the selected hex row is looked up as a byte offset. Where the grid cannot
        // place it, the same number is tried as a character position.
        if (!TextStringGridVirtual1->SetHighlightedRowToByte(offset, 0))
            TextStringGridVirtual1->SetHighlightedRowTo(offset, 0);
    }
    QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- colours

QString TFormBytescope::CharacterItemText(int code)
{
    // The uppercasing is applied to the number alone, before a name is added, so "formfeed" keeps
    // its small letters. Code 65 gives "0041 A".
    QString text = QStringLiteral("%1 ").arg(code, 4, 16, QLatin1Char('0')).toUpper();
    switch (code) {
    case 0: text += QChar(0); break;
    case 9: text += _MVTab; break;
    case 10: text += _MVLineFeed; break;
    case 11: text += QStringLiteral("vertical tab"); break;
    case 12: text += QStringLiteral("formfeed"); break;
    case 13: text += _MVCarriageReturn; break;
    default:
        // Blank (32) and the control codes without a name show their number alone.
        if (code > 32)
            text += QChar(char16_t(code));
        break;
    }
    return text;
}

void TFormBytescope::ListBoxCharacterColoursDrawItem(QPainter &canvas, int code, const QRect &rect, bool selected)
{
    if (code < 0 || code > 65535)
        return;
    canvas.fillRect(rect, ColorToQColor(background_colours[size_t(code)]));
    canvas.setPen(ColorToQColor(character_colours[size_t(code)]));
    canvas.setFont(ListBoxCharacterColours->font());
    canvas.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, CharacterItemText(code));
    if (selected) {
        canvas.setPen(QPen(ColorToQColor(clHighlight), 1, Qt::DotLine));
        canvas.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

int TFormBytescope::SelectedCode() const
{
    const QModelIndex current = ListBoxCharacterColours->currentIndex();
    // The list runs in code order from 0, so the row number is the character code. SelectCode
    // relies on the same match in the other direction.
    return current.isValid() ? current.row() : -1;
}

void TFormBytescope::SelectCode(int code)
{
    // A code out of range clears the selection. When that changes the current item,
    // ListboxCharacterColoursClick runs with no code and empties the label.
    if (code < 0 || code > 65535)
        ListBoxCharacterColours->setCurrentIndex(QModelIndex());
    else
        ListBoxCharacterColours->setCurrentIndex(codesModel_->index(code));
}

QString TFormBytescope::CharacterName(int code)
{
    // A call that arrives while another lookup is under way gets the label's present text. The
    // same text comes back when no name is found, so the label then stays unchanged.
    if (Getting_Library_info)
        return LabelSelectedCharacter->text();
    Getting_Library_info = true;
    char16_t buffer[101];
    const QString name = CardinalToUnicodeName(uint32_t(code), buffer) ? QString::fromUtf16(buffer)
                                                                        : LabelSelectedCharacter->text();
    Getting_Library_info = false;
    return name;
}

void TFormBytescope::ListboxCharacterColoursClick()
{
    const int code = SelectedCode();
    if (code < 0) {
        LabelSelectedCharacter->clear();
        LMDColorListBoxBack->SetSelectedColor(clBlack);
        LMDColorListBoxFore->SetSelectedColor(clWhite);
        return;
    }
    colours_altered = true;
    LabelSelectedCharacter->setText(CharacterName(code));
    // Both lists must be set to the character's own colours here. ColorGrid1Click stores the two
    // together, so a stale choice in one list would be written along with a new choice in the
    // other.
    LMDColorListBoxFore->SetSelectedColor(character_colours[size_t(code)]);
    LMDColorListBoxBack->SetSelectedColor(background_colours[size_t(code)]);
}

// Which list was clicked does not matter, since the colours of both are stored for the selected
// character. The two repaints are needed because the settings list and the hex rows draw from the
// same tables.
void TFormBytescope::ColorGrid1Click(TColourListBox *)
{
    const int code = SelectedCode();
    if (code < 0) {
        ShowChooseACharacter(this);
        return;
    }
    colours_altered = true;
    character_colours[size_t(code)] = LMDColorListBoxFore->SelectedColor();
    background_colours[size_t(code)] = LMDColorListBoxBack->SelectedColor();
    ListBoxCharacterColours->viewport()->update();
    ListBoxLeft->viewport()->update();
}

void TFormBytescope::ButtonFromHereDownClick()
{
    const int code = SelectedCode();
    if (code < 0) {
        ShowChooseACharacter(this);
        return;
    }
    colours_altered = true;
    const TColor fore = LMDColorListBoxFore->SelectedColor();
    const TColor back = LMDColorListBoxBack->SelectedColor();
    // Covers the selected code and all higher ones, so starting at 0041 leaves 0000 to 0040 as
    // they were. The counter is an int because a 16-bit one would wrap after 65535 and the loop
    // would not end.
    for (int c = code; c <= 65535; ++c) {
        character_colours[size_t(c)] = fore;
        background_colours[size_t(c)] = back;
    }
    ListBoxCharacterColours->viewport()->update();
    ListBoxLeft->viewport()->update();
}
