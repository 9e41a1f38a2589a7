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
#include <QSizeF>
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

// The picture of the page: plays the kept page scaled, so that even a large
// zoom needs no picture buffer of its own. Pressing and moving the mouse are
// handed to the form, which drags the picture within its bounds (LX, LY).
class TPreviewImage : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewImage(QWidget *parent = nullptr);
    // Shows `page` scaled by `scale`, in a picture of `size` pixels.
    void SetPage(const QPicture &page, double scale, const QSize &size);
    const QPicture &Page() const { return page_; }
    double Scale() const { return scale_; }
    // The picture as it is painted.
    QImage Rendered() const;

    std::function<void(QMouseEvent *)> OnMouseDown;
    std::function<void(QMouseEvent *)> OnMouseMove;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void paintPage(QPainter &p) const;
    QPicture page_;
    double scale_ = 1;
};

class TMVFormPrintPreview : public TTMSStylableForm {
    Q_OBJECT
public:
    // aPrintInfo is the grid's record, edited in place (not owned; it must
    // outlive the form). The form is a parentless top-level window with a
    // task-bar button of its own: whoever creates it owns it. `owner`, when
    // given, is the window it is first placed beside.
    TMVFormPrintPreview(QWidget *owner, TMVPrinter_rec *aPrintInfo, TPrinterInfoChangeEvent onChanged);
    ~TMVFormPrintPreview() override;

    // Receives the page commands; not owned.
    TBaseHandler *CellHandler = nullptr;

    // Empties the page picture, ending a recording still open.
    void ClearMetaFile();
    // Starts recording a new page into the picture and returns the painter
    // to draw it with (the picture is emptied first). The painter exists
    // until SaveToAStream or ClearMetaFile.
    QPainter *BeginMetaFileCanvas();
    // The painter of the page being recorded; null when none is.
    QPainter *MetaFileCanvas() const { return metaFileCanvas_.get(); }
    const QPicture &MetaFile() const { return metaFile_; }
    // The page's size in hundredths of a millimetre: the paper's width and
    // height (record offsets 560 and 564), set whenever the margins are
    // applied.
    QSize MetaFileSizeHundredthsMm() const { return metaFileSize_; }
    // The page's size in preview pixels at 100 %.
    QSizeF PagePixels() const;

    // Draws the empty page on MetaFileCanvas: the paper silver cross-hatched,
    // the printable area white with a silver outline one pixel wider. Turns
    // the record's paper and printable rectangles upright, then across for
    // landscape; the record keeps them so.
    void PrepareBlankPage();
    // Finishes the page being recorded and keeps it; nothing without a page
    // being recorded. A page with nothing drawn leaves nothing to show.
    void SaveToAStream();
    // Shows the kept page at the current zoom; nothing when there is none.
    // A repaint of the form shows a page kept since the last showing; the
    // picture replays the shown page on every repaint of its own.
    void ShowTheMetafile();
    bool AnythingToShow() const { return fAnythingToShow; }
    // The last kept page, as the picture's own data (QPicture::data).
    QByteArray Stream() const { return stream_; }

    // The caption: the current printer's name and the orientation.
    QString PrinterAndOrientation() const;

    // The zoom step, run when an entry is picked or a value typed (Enter)
    // in the zoom box; see the .cpp.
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

    // True from creation until the first showing is over; no page command
    // is sent meanwhile.
    bool PPBusy() const { return ppBusy_; }
    // How far left and up the picture may be dragged: the scroll box's
    // client size minus the picture's (negative when the picture is larger).
    int LX() const { return lx_; }
    int LY() const { return ly_; }
    // The zoom percentage at which the page height fits the scroll box.
    int PageFitsScrollboxPercent() const { return page_fits_scrollbox_percent; }
    // The image index the colour button shows: 9 for colour byte 0, else 8.
    int ColourImageIndex() const { return colourImageIndex_; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildControls();
    // The steps of buildControls, in the order the controls are made.
    QFrame *buildToolBar();
    void buildPreviewPage();
    void buildSettingsPage();
    void connectControls();
    void connectImageDragging();
    void fillZoomBox();
    void applyMargins();
    void notifyOwner();
    void sendCommand(int code);
    void formActivate();
    void resizeStep();
    void putPictureTopLeft();
    void updateDragBounds();
    void setColourImage();
    void orientationClick(bool portrait);
    void colourClick();
    void headerOrFooterEnter(bool header);
    void showBoxesOrPageLeft();
    void selectZoomEntry(const QString &text);
    void rememberRect();

    TMVPrinter_rec *fPrintInfo_ptr;
    TPrinterInfoChangeEvent fPrintSettingsChanged;
    QWidget *placeBeside_;
    bool ppBusy_ = true;
    bool shownOnce_ = false;
    int lx_ = 0, ly_ = 0;
    int sx_ = 0, sy_ = 0;
    int page_fits_scrollbox_percent = 50;
    int colourImageIndex_ = 9;
    int lastTab_ = 0;
    bool fAnythingToShow = false;
    QByteArray stream_;
    bool pageNotShown_ = false;
    QPicture metaFile_;
    QSize metaFileSize_;
    std::unique_ptr<QPainter> metaFileCanvas_;
};

// The zoom box's texts are kept within these; any number typed is moved
// into the range before it is used.
inline constexpr int MinPreviewZoom = 10;
inline constexpr int MaxPreviewZoom = 1000;

// Shared by every preview window of the program, kept from one opening to
// the next: the zoom percentage (50 at start) and the window rectangle.
extern int PrintPreviewZoom;
extern bool PrintPreviewRectRemembered;
extern QRect PrintPreviewRect;
