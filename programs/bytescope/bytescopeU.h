#pragma once
// Bytescope's main window: one file shown row by row as its offset, its
// bytes or 16-bit code units in hexadecimal in per-code colours and the same
// units as characters; beside it, optionally, the decoded text in the
// virtual text grid. A settings page holds the colours of all 65536 codes,
// the name of a selected character, the column count and the font.
//
// The file is never read whole: the hex rows come from a byte source with a
// small bounded cache, and the text lines from a sparse index of line starts.
// Every control keeps its name as objectName(), also its ini section.

#include "programs/bytescope/byte_source.h"
#include "outside/my_types.h"
#include "programs/bytescope/file_text_lines.h"
#include "programs/bytescope/textstringgridU.h"
#include "outside/rtl_graphics.h"
#include "shell/tmsstyleablef.h"

#include <QByteArray>
#include <QFont>
#include <QList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTabWidget;
class TCharacterCodesDelegate;
class TCharacterCodesModel;
class TColourListBox;
class TFileNameEdit;
class THexColumnsSpinBox;
class THexListView;
class TQtStatusPanelBar;
class TRadioGroup;

inline constexpr int kBytescopeTool = BytescopeTool;
// The help topic F1 opens: the program's overview.
inline constexpr int kBytescopeHelpContext = 5000;

enum class TDelicacy { as_bytes, as_words };

// A colour per character code 0 to 65535.
using TCharacterColours = std::vector<TColor>;

// The colour file: 65536 foreground then 65536 background colours, each
// four bytes little-endian.
inline constexpr int64_t kColourFileSize = 2 * 65536 * 4;

// Every foreground black and background white, with the control characters,
// line ends and digits marked.
void SetDefaultCharacterColours(TCharacterColours &fore, TCharacterColours &back);
// The bytes of the colour file.
QByteArray ColourFileBytes(const TCharacterColours &fore, const TCharacterColours &back);
// Reads a colour file; false (the colours untouched) when it is missing,
// unreadable or not exactly kColourFileSize bytes.
bool ReadColourFile(const QString &fileName, TCharacterColours &fore, TCharacterColours &back);

// The back colour of the character column in a visual style.
TColor GetStyleTextColumnBackColour(int style);

// The bytes searched for in "1 byte" mode: each character's low byte, then
// its high byte when that is not zero.
QByteArray SearchBytesOf(const QString &text);
// The same text with a blank after every character but the last.
QString InterspersedWithSpaces(const QString &text);
// The text's UTF-16 units, each low byte first or, big-endian, high byte
// first.
QByteArray Utf16SearchBytes(const QString &text, bool bigEndian);
// The bytes of the text in the encoding a file is shown in (UTF-8, code page
// 1252 when the page holds the whole text, UTF-16 in the text's byte order);
// empty when they are the "1 byte" pattern itself.
QByteArray ShownEncodingBytes(const QString &text, TTextEncoding encoding);
// What a search looks for: in "1 byte" mode the text's bytes and their
// spaced form, in "2 bytes" mode its UTF-16 units (in a big-endian text's
// own order), and in either the bytes of the encoding the text is shown in.
QList<TSearchPattern> SearchPatternsFor(const QString &text, TDelicacy delicacy, TTextEncoding shown);


class TFormBytescope : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TFormBytescope(QWidget *parent = nullptr);
    ~TFormBytescope() override;

    void FormShow();
    void FormActivate();
    void ButtonShowClick();
    void ButtonStopClick();
    void AdvFileNameEdit1DialogExit();
    void ElPopupButtonSearchClick();
    void AdvGlowButtonSynchClick();
    void RadioButtonDelicacyClick();
    void ElCheckBoxRightToLeftClick();
    void AdvOfficeCheckBoxShowTextTooClick();
    void ElSpinEditColumnsChange();
    void ListBoxLeftClick();
    void TextStringGridVirtual1Click();
    void ListboxCharacterColoursClick();
    void ColorGrid1Click(TColourListBox *sender);
    void ButtonFromHereDownClick();
    void LMDFontComboBox1SelectionChange();
    void ApplyChangedTextSettings();
    // The window's message handler (1025 with command 233 re-reads the text
    // settings).
    qintptr HandleMessage(uint32_t msg, qintptr wParam, qintptr lParam);

    // What a hex row shows: its offset text, its units as hexadecimal digits
    // joined by blanks (only the units inside the file), and its characters.
    QString RowOffsetText(int64_t row) const;
    // The offset column's width in characters: what the last row's offset
    // needs, at least ten.
    int OffsetColumnChars() const;
    // The pixel width of a whole hex row: offsets, hex units and characters.
    int HexRowWidth() const;
    QString RowHexText(int64_t row) const;
    QString RowCharacterText(int64_t row) const;
    // Whether a row draws anything beyond its background.
    bool RowShown(int64_t row) const;
    // The text of item `code` of the colour list.
    static QString CharacterItemText(int code);
    // The colour list's selected code, -1 for none; selecting one runs the
    // click handler.
    int SelectedCode() const;
    void SelectCode(int code);
    QString ColourFileName() const;

    void ListBoxLeftDrawItem(QPainter &canvas, int64_t row, const QRect &rect, bool selected);
    void ListBoxCharacterColoursDrawItem(QPainter &canvas, int code, const QRect &rect, bool selected);

    // Controls.
    QTabWidget *AdvOfficePager1 = nullptr;
    QWidget *AdvOfficePagerMain = nullptr, *AdvOfficePagerSettings = nullptr;
    QSplitter *Splitter1 = nullptr;
    QWidget *PanelLeft = nullptr, *PanelTop = nullptr;
    THexListView *ListBoxLeft = nullptr;
    QLabel *LabelSearch = nullptr, *LabelSelectedCharacter = nullptr;
    QPushButton *ButtonShow = nullptr, *ButtonStop = nullptr, *ElPopupButtonSearch = nullptr,
                *AdvGlowButtonSynch = nullptr, *ButtonFromHereDown = nullptr;
    QLineEdit *ElEdit1 = nullptr;
    TRadioGroup *RadioButtonDelicacy = nullptr;
    TFileNameEdit *AdvFileNameEdit1 = nullptr;
    QCheckBox *ElCheckBoxRightToLeft = nullptr, *AdvOfficeCheckBoxShowTextToo = nullptr,
              *ElCheckBoxMarginHex = nullptr, *ElCheckBoxDummy = nullptr;
    TTextStringGridVirtual *TextStringGridVirtual1 = nullptr;
    QListView *ListBoxCharacterColours = nullptr;
    TColourListBox *LMDColorListBoxFore = nullptr, *LMDColorListBoxBack = nullptr;
    THexColumnsSpinBox *ElSpinEditHexColumns = nullptr;
    QSpinBox *ElSpinEditDummyLeftPane = nullptr, *ElSpinEditDummyTotalWidth = nullptr;
    QFontComboBox *LMDFontComboBox1 = nullptr;
    QComboBox *LMDFontSizeComboBox1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;

    // State.
    QObject *list_clicked = nullptr;
    TArrayOfStringlistAndColour right_display;
    QByteArray searchA;
    QString last_search;
    TDelicacy delicacy = TDelicacy::as_bytes;
    int64_t last_found_pos = 0;
    int64_t text_size = 0;
    int64_t buffer_size = 1;
    int32_t hex_columns = 16;
    QString unshowablechars;
    bool colours_altered = false;
    bool Getting_Library_info = false;
    bool loading = false;
    bool escaping = false;
    // The line index is being built; the hex rows show meanwhile.
    bool IndexingLines() const { return indexing_; }
    TCharacterColours background_colours, character_colours;
    std::shared_ptr<TByteSource> source;
    std::shared_ptr<TFileTextLines> lines;
    QString shown_file;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildControls();
    // The pages and the settings page's boxes.
    void BuildMainPage();
    void BuildSettingsPage();
    void BuildColumnsBox(QGridLayout *settings);
    void BuildFontBox(QGridLayout *settings);
    void RestoreSettingsAndColours();
    void ConnectHandlers();
    void FormCreate();
    void FormDestroy();
    void ApplyFont();
    void ApplyStyleColoursToGrid();
    QFont UserFont() const;
    // The unit at `offset` in the present mode: a byte, or the 16-bit
    // little-endian unit whose missing high byte reads as 0xFF.
    int UnitAt(int64_t offset) const;
    int UnitBytes() const { return delicacy == TDelicacy::as_words ? 2 : 1; }
    // The encoding the text is shown in; 1252 until it is known.
    TTextEncoding ShownEncoding() const { return lines ? lines->Encoding() : TTextEncoding::Ansi1252; }
    void SetRowCount();
    void SetUpGrid();
    // Sets `loading` or `searching_` and turns the buttons that would start
    // either on or off.
    void SetBusy(bool *flag, bool on);
    void ShowProgress(int percent);
    void SelectHexRow(int64_t row, int64_t top);
    QString CharacterName(int code);

    TCharacterCodesModel *codesModel_ = nullptr;
    TCharacterCodesDelegate *codesDelegate_ = nullptr;
    std::unique_ptr<TQtStatusPanelBar> statusPanels_;
    bool shownOnce_ = false;
    bool indexing_ = false;
    bool destroyed_ = false;
    bool destroying_ = false;
    bool searching_ = false;
    bool closeWanted_ = false;
};
