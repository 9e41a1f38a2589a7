#pragma once
// Glyphcensus's main window: the user names a folder (or a file) and a
// mask, and the open page decides the analysis: "CharGrams" counts
// character n-grams, any other page every character (code point) with its letter
// positions. The results are two sortable grids, copied as tab-separated text.
//
// Every control keeps its name as objectName(), also its ini section.

#include "programs/glyphcensus/glyphcensus_analysis.h"
#include "outside/my_types.h"
#include "outside/myfilehandling.h"
#include "shell/elided_label.h"
#include "shell/tmsstyleablef.h"

#include <QAbstractTableModel>
#include <QColor>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTableView;
class QVBoxLayout;
class TFolderNameEdit;
class TQtStatusPanelBar;

inline constexpr int kGlyphcensusTool = GlyphcensusTool;
inline constexpr int kGlyphcensusHelpContext = 5410;
// The suite's shell, which holds the suite's mutex while it runs.

// Starts the suite's shell when the suite's mutex is absent. True when a
// start was tried; a missing shell file makes it a silent no-op.
bool StartShellWhenSuiteMutexAbsent();

// One attempt to put the text on the clipboard, true when it reads back; an
// empty function means the application's clipboard. Tests put their own.
extern std::function<bool(const QString &text)> ClipboardAttemptProc;

// Puts the text on the clipboard: up to three attempts, 100 ms and then
// 200 ms apart; an attempt fails when the text does not read back. A third
// failure raises "Cannot set clipboard".
bool SetClipboardText(const QString &text);

class TGlyphGridModel;

// How one data cell of a grid is painted.
struct TGlyphCellLook {
    QString text;
    QColor back;
    QColor fore;
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class TFormGlyphcensus : public TTMSStylableForm {
public:
    explicit TFormGlyphcensus(QWidget *parent = nullptr);
    ~TFormGlyphcensus() override;

    void ButtonAnalyseClick();
    void ButtonStopClick();
    void ElPopupButtonCopyClick();
    void FontComboBoxChange();
    void AdvStringGridCharactersClickCell(int column);
    void AdvStringGridCharGramsFixedCellClick(int column);
    void ButtonHelpClick();
    void FormActivate();

    // The look of row `row` (0 = the first list row), column `column`.
    TGlyphCellLook CellLook(bool grams, int row, int column) const;
    // The theme the grids are drawn in, kept by FormActivate.
    int StyleNumber() const { return styleNum_; }
    TQtStatusPanelBar *StatusPanels() const { return statusPanels_.get(); }

    // The headings of the two grids.
    QStringList CharacterHeadings() const;
    QStringList CharGramHeadings() const;
    // The headings over the rows Copy writes for the characters page.
    QStringList CharacterCopyHeadings() const;
    // The text Copy puts on the clipboard.
    QString CopyText() const;
    // The "$XXXX " list of counted codes from 256 on that the font lacks.
    QString MissingGlyphText(const QString &family) const;
    bool Running() const { return running_; }

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheetCharacters = nullptr, *AdvOfficePageCharGrams = nullptr, *TabSheetSettings = nullptr,
            *TabSheetHelp = nullptr;
    QLabel *Label1 = nullptr, *LabelFileInfo = nullptr, *LabelTotalCharacters = nullptr;
    // Names a folder or a run's summary: shortened, so that it never widens the window.
    TElidedLabel *LabelResults = nullptr;
    TFolderNameEdit *ElFolderNameEdit1 = nullptr;
    QComboBox *ElComboBoxFileSpecs = nullptr;
    QCheckBox *CheckBoxZips = nullptr, *CheckBoxFolders = nullptr;
    QPushButton *ButtonAnalyse = nullptr, *ButtonStop = nullptr, *ElPopupButtonCopy = nullptr, *ButtonHelp = nullptr;
    QProgressBar *PCProgressBar1 = nullptr;
    QTableView *AdvStringGridCharacters = nullptr, *AdvStringGridCharGrams = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QSpinBox *AdvSpinEditCharGramLength = nullptr, *ElSpinEditFontSize = nullptr;
    QFontComboBox *ElFontComboBox1 = nullptr;
    QLineEdit *ElEditHeaderToCut = nullptr;
    QCheckBox *ElCheckBoxCopyCharactersOnly = nullptr, *AdvOfficeCheckBoxCaseINsensitive = nullptr,
              *AdvOfficeCheckBoxIncludeSpacesInCharGrams = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QWidget *PanelTop = nullptr;

    TFileAndDirIterator FileAndDirIterator1;
    TGlyphAnalysis work;
    TCharGramList CharGramList;
    TCharDataList CharDataList;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window's areas, built in this order by the constructor.
    void BuildTopPanel(QVBoxLayout *main);
    void BuildProgressRow(QVBoxLayout *main);
    void BuildPages(QVBoxLayout *main);
    void BuildCharactersPage();
    void BuildCharGramsPage();
    void BuildSettingsPage();
    void BuildSourceTextPage();
    void BuildGrids();
    void ConnectControls();
    // Icons, help, the shell's commands, the ini and the first look.
    void FormCreate();
    int PrepareAndSearch();
    void FileAndDirIterator1FoundFile(const QString &name, const TMySearchRec &rec);
    // The labels after a run over `found` files.
    void SetFileLabels(int found);
    // Why a file found was not analysed; a run that analysed none says how
    // many went for each reason.
    enum class TNotAnalysed { NotAText, Empty, OverTheCap, Unreadable, UnreadableZipMember, Gone, NotARegularFile };
    static constexpr size_t kNotAnalysedReasons = 7;
    void NotAnalysed(TNotAnalysed why) { ++notAnalysed_[size_t(why)]; }
    // The results label of a run that found files and analysed none.
    QString NoneAnalysedText(int found) const;
    void RefreshGrids();
    void FormResize();
    // Column widths from the grids' font: headings and cells whole.
    void FitCharacterColumns();
    void FitCharGramColumns();
    // Puts the last text of the run into the "Source Text" page's memo.
    void ShowSourceText();

    TGlyphGridModel *charModel_ = nullptr;
    TGlyphGridModel *gramModel_ = nullptr;
    std::unique_ptr<TQtStatusPanelBar> statusPanels_;
    int styleNum_ = 0;
    bool running_ = false;
    bool closeWanted_ = false;
    bool saved_ = false;
    bool memoPending_ = false;
    std::array<int, kNotAnalysedReasons> notAnalysed_{};
};
