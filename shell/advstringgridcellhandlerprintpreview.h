#pragma once
// The print-preview window of the results grid.
//
// The window draws nothing of the grid: the grid records one page into the
// form's picture (BeginMetaFileCanvas, PrepareBlankPage, its own page
// drawing, SaveToAStream) and the window shows that page scaled to the
// current zoom. Every command that needs another page goes back to the grid
// through CellHandler. The grid's printing record is edited in place through
// a pointer, and the owner hears of every change through the change event.
//
// Page geometry: the page is recorded in preview pixels, a millimetre value
// v being round(v x mm_to_inch x pixels per inch) with the record's pixels
// per inch (offset 488).

#include "shell/tmsstyleablef.h"

#include <QByteArray>
#include <QImage>
#include <QPicture>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPainter;
class QScrollArea;
class QTabWidget;
class QMouseEvent;
class QToolButton;
struct TMVPrinter_rec;

// Receives the page commands of the preview window.
class TBaseHandler {
public:
    // The codes the preview window sends.
    enum : int {
        NextPage = 256,
        PreviousPage = 257,
        RedrawPage = 258,
        PrintPages = 259,
        PreviewHelp = 1340,
    };
    virtual ~TBaseHandler() = default;
    virtual void PageCommand(int code) = 0;
};

class TMVFormPrintPreview;
using TPrinterInfoChangeEvent = std::function<void(TMVFormPrintPreview *Sender, TMVPrinter_rec *info)>;

// The picture of the page; pressing and dragging with the left button move
// it within the bounds the form sets (LX, LY).
class TPreviewImage : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewImage(QWidget *parent = nullptr);
    void SetImage(const QImage &image);
    const QImage &Image() const { return image_; }

    std::function<void(QMouseEvent *)> OnMouseDown;
    std::function<void(QMouseEvent *)> OnMouseMove;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QImage image_;
};

class TMVFormPrintPreview : public TTMSStylableForm {
    Q_OBJECT
public:
    // aPrintInfo is the grid's record (not owned; it must outlive the form).
    // The form is a top-level window of its own; `owner` only ties its
    // lifetime to another object when given.
    TMVFormPrintPreview(QWidget *owner, TMVPrinter_rec *aPrintInfo, TPrinterInfoChangeEvent onChanged);
    ~TMVFormPrintPreview() override;

    // Receives the page commands; not owned.
    TBaseHandler *CellHandler = nullptr;

    // Empties the page picture (and the painter recording into it, if any).
    void ClearMetaFile();
    // Starts recording a new page into the picture and returns the painter to
    // draw it with; it exists until SaveToAStream.
    QPainter *BeginMetaFileCanvas();
    // The painter of the page being recorded; null when none is.
    QPainter *MetaFileCanvas() const { return metaFileCanvas_.get(); }
    const QPicture &MetaFile() const { return metaFile_; }
    // The page's size in hundredths of a millimetre (paper width and height).
    QSize MetaFileSizeHundredthsMm() const { return metaFileSize_; }

    // Draws the empty page on MetaFileCanvas: the paper silver cross-hatched,
    // the printable area white with a silver outline one pixel wider.
    void PrepareBlankPage();
    // Finishes the page being recorded and keeps it; nothing without a page
    // being recorded.
    void SaveToAStream();
    // Shows the kept page at the current zoom.
    void ShowTheMetafile();
    bool AnythingToShow() const { return fAnythingToShow; }
    // The last kept page, as the picture's own data.
    QByteArray Stream() const { return stream_; }

    // The caption: printer name and orientation.
    QString PrinterAndOrientation() const;

    // The zoom step: takes the zoom box's text (see the .cpp).
    void ComboBoxZoomChange();

    // Named controls.
    QFrame *AdvPanelTop = nullptr;
    QToolButton *AdvGlowButton100 = nullptr;
    QToolButton *AdvGlowButtonFitToPage = nullptr;
    QToolButton *AdvGlowButtonBackOne = nullptr;
    QToolButton *AdvGlowButtonForwardAPage = nullptr;
    QToolButton *AdvGlowButtonPrint = nullptr;
    QToolButton *AdvGlowButtonPortrait = nullptr;
    QToolButton *AdvGlowButtonLandscape = nullptr;
    QToolButton *AdvGlowButtonColour = nullptr;
    QToolButton *AdvGlowButtonHelp = nullptr;
    QComboBox *ComboBoxZoom = nullptr;
    QTabWidget *AdvPageControl1 = nullptr;
    QWidget *AdvTabSheetPreview = nullptr;
    QFrame *PanelRight = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    TPreviewImage *Image1 = nullptr;
    QWidget *AdvTabSheetSettings = nullptr;
    QGroupBox *GroupBoxHeader = nullptr;
    QGroupBox *GroupBoxFooter = nullptr;
    QLineEdit *EditHeader = nullptr;
    QLineEdit *EditFooter = nullptr;
    QCheckBox *CheckBoxHeaderVisible = nullptr;
    QCheckBox *CheckBoxFooterVisible = nullptr;

    // State read by the tests and the grid.
    bool PPBusy = true;
    int LX = 0, LY = 0;
    int SX = 0, SY = 0;
    int page_fits_scrollbox_percent = 50;
    // The image index the colour button shows (9 colour byte 0, else 8).
    int ColourImageIndex() const { return colourImageIndex_; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TMVPrinter_rec *fPrintInfo_ptr;
    TPrinterInfoChangeEvent fPrintSettingsChanged;
    bool fAnythingToShow = false;
    QByteArray stream_;
    QPicture metaFile_;
    QSize metaFileSize_;
    std::unique_ptr<QPainter> metaFileCanvas_;
    int colourImageIndex_ = 9;
};

// Shared by every preview window of the program, kept from one opening to
// the next: the zoom percentage (50 at start) and the window rectangle.
extern int PrintPreviewZoom;
extern bool PrintPreviewRectRemembered;
extern QRect PrintPreviewRect;
