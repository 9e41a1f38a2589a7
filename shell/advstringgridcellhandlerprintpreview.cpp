/*
 * Builds the preview window and carries a page through it: a caller draws with the painter from
 * BeginMetaFileCanvas, SaveToAStream freezes the recording into a byte copy, and ShowTheMetafile
 * replays that copy in Image1 at the shared zoom. User actions run the other way: they change the
 * printing record, tell the owner and then ask CellHandler for a fresh page. Commands are dropped
 * until the first showing has ended. The zoom and the window rectangle are globals, so they
 * outlive a single window.
 */
#include "shell/advstringgridcellhandlerprintpreview.h"

#include "outside/generalruntime_const.h"
#include "outside/mdef.h"
#include "outside/mingenok.h"
#include "outside/sysutils_format.h"
#include "shell/form_controls.h"
#include "shell/printutilities.h"
#include "shell/shell_services.h"
#include "shell/tool_imagelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

// Process-wide: the print preview window's zoom and place, kept between
// its showings.
int PrintPreviewZoom = 50;
// PrintPreviewRect holds a usable place only once this is true; until then showEvent places the
// window itself.
bool PrintPreviewRectRemembered = false;
QRect PrintPreviewRect;

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);

// Image indexes of the printing list for the buttons; the colour button's
// two come from the colour byte.
constexpr int kImagePrint = 0;
constexpr int kImageZoomIn = 2;
constexpr int kImagePrevious = 5;
constexpr int kImageNext = 6;
constexpr int kImageMonochrome = 8;
constexpr int kImageColour = 9;
// The help button's picture comes from the help list.
constexpr int kImageHelp = 1000;

// A colour or grey tile for an index the shared list does not hold.
QIcon ColourTile(bool colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor quarters[4] = {colour ? QColor(Qt::red) : QColor(0x40, 0x40, 0x40),
                                colour ? QColor(Qt::green) : QColor(0x80, 0x80, 0x80),
                                colour ? QColor(Qt::blue) : QColor(0xA0, 0xA0, 0xA0),
                                colour ? QColor(Qt::yellow) : QColor(0xE0, 0xE0, 0xE0)};
    // Column i % 2 and row i / 2 lay out four 8 x 8 quarters: i = 1 is the top right one, i = 3
    // starts at (8, 8).
    for (int i = 0; i < 4; ++i)
        p.fillRect((i % 2) * 8, (i / 2) * 8, 8, 8, quarters[i]);
    return QIcon(pixmap);
}

// The shared printing list holds no colour or monochrome picture (its 8 is
// "close"): the colour button draws its own two.
QIcon PrintingImage(int index)
{
    // kImageHelp is a marker, not an index into the printing list, so it has to be caught before
    // the lookup at the end.
    if (index == kImageHelp)
        return ImageListHelpOKCancel16.Icon(0);
    if (index == kImageColour || index == kImageMonochrome)
        return ColourTile(index == kImageColour);
    return ImageListPrinting.Icon(index);
}

int32_t MmToPixels(int32_t mm, int pixelsPerInch)
{
    // The limits leave room for the later arithmetic on these values: a difference of two, or one
    // pixel more or less, still fits an int.
    return std::clamp(MillimetresToPixels(mm, pixelsPerInch), -10000000, 10000000);
}

// The number the zoom box's text holds: its digits, read as one number;
// -1 when it holds none, INT_MAX when they make a number too large.
int ZoomDigits(const QString &text)
{
    // Everything but the digits is skipped, signs and points included: "75 %" gives 75, "-50"
    // gives 50 and "1.5" gives 15.
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    if (digits.isEmpty())
        return -1;
    bool ok = false;
    const int n = digits.toInt(&ok);
    // An overflowing number becomes the largest int rather than an error, so the caller's clamp
    // turns it into the highest zoom.
    return ok ? n : std::numeric_limits<int>::max();
}

QString ZoomText(int percent) { return QString::number(percent) + QLatin1Char('%'); }

}  // namespace

// ---------------------------------------------------------------- picture

TPreviewImage::TPreviewImage(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TPreviewImage::SetPage(const QPicture &page, double scale, const QSize &size)
{
    page_ = page;
    scale_ = scale;
    resize(size);
    // A resize to the size the widget already has paints nothing, so a new page of the same size
    // needs this explicit repaint.
    update();
}

void TPreviewImage::paintPage(QPainter &p) const
{
    // The widget is marked as painting itself opaquely, so Qt does not clear it first; the whole
    // area must be filled here, even without a page.
    p.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
    if (page_.isNull())
        return;
    // Scaling comes after the fill, which is measured in widget pixels; only the recorded page is
    // in unscaled preview pixels.
    p.scale(scale_, scale_);
    p.drawPicture(0, 0, page_);
}

QImage TPreviewImage::Rendered() const
{
    QImage image(size(), QImage::Format_RGB32);
    // An image of an empty size, or one that could not be allocated, is null and cannot be painted
    // on; it is returned as it is.
    if (image.isNull())
        return image;
    QPainter p(&image);
    paintPage(p);
    return image;
}

void TPreviewImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPage(p);
}

void TPreviewImage::mousePressEvent(QMouseEvent *event)
{
    if (OnMouseDown)
        OnMouseDown(event);
}

void TPreviewImage::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(event);
}

// ---------------------------------------------------------------- form

TMVFormPrintPreview::TMVFormPrintPreview(QWidget *owner, TMVPrinter_rec *aPrintInfo,
                                         TPrinterInfoChangeEvent onChanged)
    : TTMSStylableForm(nullptr),
      fPrintInfo_ptr(aPrintInfo),
      fPrintSettingsChanged(std::move(onChanged)),
      placeBeside_(owner)
{
    setWindowTitle(QStringLiteral("Print Preview"));
    // The lists must be loaded before buildControls, which takes the button icons from them.
    LoadupTheImageLists();
    buildControls();
    // A starting value only: resizeStep replaces it once the scroll box and the page both have a
    // height.
    page_fits_scrollbox_percent = PrintPreviewZoom;
    // Sets metaFileSize_, from which PagePixels and so the fit-to-page percentage are worked out.
    applyMargins();
    fillZoomBox();
    OnActivate = [this](QObject *) { formActivate(); };
    resize(640, 720);
}

TMVFormPrintPreview::~TMVFormPrintPreview()
{
    // A window that was never shown has no place of the user's choosing, so it must not overwrite
    // the remembered one.
    if (shownOnce_)
        rememberRect();
    // The painter records into metaFile_ and has to end before that picture is destroyed.
    metaFileCanvas_.reset();
}

void TMVFormPrintPreview::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolBar());
    buildPreviewPage();
    buildSettingsPage();
    layout->addWidget(AdvPageControl1, 1);
    // The connecting steps use controls from the tool bar and both pages, so they can run only
    // after all of these are built.
    connectControls();
    connectImageDragging();
}

// The panel of zoom, page, print, orientation, colour and help buttons.
QFrame *TMVFormPrintPreview::buildToolBar()
{
    AdvPanelTop = Named(new QFrame(this), "AdvPanelTop");
    auto *top = new QHBoxLayout(AdvPanelTop);
    top->setContentsMargins(4, 4, 4, 4);
    // Pictures only, their hints telling them apart; a button without a
    // picture of its own (image -1) shows its hint.
    const auto button = [this, top](const char *name, const char *hint, int image) {
        auto *b = Named(new QToolButton(AdvPanelTop), name);
        b->setToolTip(QString::fromUtf8(hint));
        b->setText(QString::fromUtf8(hint));
        if (image >= 0) {
            b->setIcon(PrintingImage(image));
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        } else {
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        b->setAutoRaise(true);
        top->addWidget(b);
        return b;
    };
    AdvGlowButton100 = button("AdvGlowButton100", "100%", -1);
    AdvGlowButtonFitToPage = button("AdvGlowButtonFitToPage", "fit to page", kImageZoomIn);
    ComboBoxZoom = Named(new QComboBox(AdvPanelTop), "ComboBoxZoom");
    ComboBoxZoom->setEditable(true);
    // Enter must not append the typed text to the list; ComboBoxZoomChange inserts the value
    // itself, in ascending order.
    ComboBoxZoom->setInsertPolicy(QComboBox::NoInsert);
    // The box's default completer would extend typed text to a listed entry, for instance "12" to
    // "120%", and Enter would then take the wrong zoom.
    ComboBoxZoom->setCompleter(nullptr);
    top->addWidget(ComboBoxZoom);
    AdvGlowButtonBackOne = button("AdvGlowButtonBackOne", "back 1 page", kImagePrevious);
    AdvGlowButtonForwardAPage = button("AdvGlowButtonForwardAPage", "forward 1 page", kImageNext);
    AdvGlowButtonPrint = button("AdvGlowButtonPrint", "print", kImagePrint);
    AdvGlowButtonPortrait = button("AdvGlowButtonPortrait", "portrait", -1);
    AdvGlowButtonLandscape = button("AdvGlowButtonLandscape", "landscape", -1);
    AdvGlowButtonColour = button("AdvGlowButtonColour", "monochrome or colour", kImageColour);
    AdvGlowButtonHelp = button("AdvGlowButtonHelp", "help", kImageHelp);
    top->addStretch(1);
    return AdvPanelTop;
}

// The page control and its first page, the picture of the page shown.
void TMVFormPrintPreview::buildPreviewPage()
{
    AdvPageControl1 = Named(new QTabWidget(this), "AdvPageControl1");
    AdvTabSheetPreview = Named(new QWidget(AdvPageControl1), "AdvTabSheetPreview");
    auto *previewLayout = new QVBoxLayout(AdvTabSheetPreview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    PanelRight = Named(new QFrame(AdvTabSheetPreview), "PanelRight");
    auto *rightLayout = new QVBoxLayout(PanelRight);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = Named(new QScrollArea(PanelRight), "ScrollBox1");
    // The picture is moved by dragging, not by scroll bars.
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // The picture is a plain child of the viewport and is not handed to the scroll area with
    // setWidget, so its position is entirely up to the move calls in this form.
    Image1 = Named(new TPreviewImage(ScrollBox1->viewport()), "Image1");
    Image1->move(0, 0);
    rightLayout->addWidget(ScrollBox1);
    previewLayout->addWidget(PanelRight);
    AdvPageControl1->addTab(AdvTabSheetPreview, QStringLiteral("preview"));
    AdvPageControl1->setTabToolTip(0, QStringLiteral("drag the image"));
}

// The page of the header and footer texts and whether each shows.
void TMVFormPrintPreview::buildSettingsPage()
{
    AdvTabSheetSettings = Named(new QWidget(AdvPageControl1), "AdvTabSheetSettings");
    auto *settingsLayout = new QVBoxLayout(AdvTabSheetSettings);
    // Makes one group with its text and its box. The last two parameters are references to the
    // form's own pointers, which are filled in here and used later by connectControls and
    // showEvent.
    const auto group = [this, settingsLayout](const char *name, const char *title, const char *editName,
                                              const char *boxName, QLineEdit *&edit, QCheckBox *&box) {
        auto *g = Named(new QGroupBox(QString::fromUtf8(title), AdvTabSheetSettings), name);
        auto *row = new QHBoxLayout(g);
        edit = Named(new QLineEdit(g), editName);
        edit->setMaxLength(80);
        box = Named(new QCheckBox(QStringLiteral("Show"), g), boxName);
        row->addWidget(edit, 1);
        row->addWidget(box);
        settingsLayout->addWidget(g);
        return g;
    };
    GroupBoxHeader = group("GroupBoxHeader", "header", "EditHeader", "CheckBoxHeaderVisible", EditHeader,
                           CheckBoxHeaderVisible);
    GroupBoxFooter = group("GroupBoxFooter", "footer", "EditFooter", "CheckBoxFooterVisible", EditFooter,
                           CheckBoxFooterVisible);
    settingsLayout->addStretch(1);
    // Tab texts treat a single ampersand as a shortcut mark; the doubled one shows as one.
    AdvPageControl1->addTab(AdvTabSheetSettings, QStringLiteral("header && footer"));
}

void TMVFormPrintPreview::connectControls()
{
    connect(AdvGlowButton100, &QToolButton::clicked, this, [this] {
        // Setting the index in code does not emit the activated signal, so the zoom step has to be
        // called by hand afterwards.
        selectZoomEntry(QStringLiteral("100%"));
        ComboBoxZoomChange();
    });
    connect(AdvGlowButtonFitToPage, &QToolButton::clicked, this, [this] {
        selectZoomEntry(MVFitToPage);
        ComboBoxZoomChange();
    });
    // The activated signal comes from the user's picks only. ComboBoxZoomChange sets the index
    // itself, and a signal for every index change would call it again from within.
    connect(ComboBoxZoom, &QComboBox::activated, this, [this] { ComboBoxZoomChange(); });
    connect(ComboBoxZoom->lineEdit(), &QLineEdit::returnPressed, this, [this] { ComboBoxZoomChange(); });
    connect(AdvGlowButtonBackOne, &QToolButton::clicked, this, [this] { sendCommand(TBaseHandler::PreviousPage); });
    connect(AdvGlowButtonForwardAPage, &QToolButton::clicked, this,
            [this] { sendCommand(TBaseHandler::NextPage); });
    connect(AdvGlowButtonPrint, &QToolButton::clicked, this, [this] { sendCommand(TBaseHandler::PrintPages); });
    connect(AdvGlowButtonHelp, &QToolButton::clicked, this, [this] { sendCommand(TBaseHandler::PreviewHelp); });
    connect(AdvGlowButtonPortrait, &QToolButton::clicked, this, [this] { orientationClick(true); });
    connect(AdvGlowButtonLandscape, &QToolButton::clicked, this, [this] { orientationClick(false); });
    connect(AdvGlowButtonColour, &QToolButton::clicked, this, [this] { colourClick(); });
    connect(EditHeader, &QLineEdit::returnPressed, this, [this] { headerOrFooterEnter(true); });
    connect(EditFooter, &QLineEdit::returnPressed, this, [this] { headerOrFooterEnter(false); });
    // Only the user's clicks: the boxes are also set while the form loads
    // them from the record, which must not write the record back.
    connect(CheckBoxHeaderVisible, &QCheckBox::clicked, this, [this] { showBoxesOrPageLeft(); });
    connect(CheckBoxFooterVisible, &QCheckBox::clicked, this, [this] { showBoxesOrPageLeft(); });
    // Leaving the settings page takes over texts that were typed without Enter. The signal carries
    // only the new index, so lastTab_ remembers which page was left.
    connect(AdvPageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        const int left = lastTab_;
        lastTab_ = index;
        if (left == AdvPageControl1->indexOf(AdvTabSheetSettings) && index != left)
            showBoxesOrPageLeft();
    });
}

// The picture is moved by dragging it.
void TMVFormPrintPreview::connectImageDragging()
{
    Image1->OnMouseDown = [this](QMouseEvent *e) {
        // The press point is kept in the picture's own coordinates, so the drag can hold that
        // point under the pointer while the picture moves.
        sx_ = int(e->position().x());
        sy_ = int(e->position().y());
    };
    Image1->OnMouseMove = [this](QMouseEvent *e) {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        // Kept within the bounds, so that a quick drag still ends at an edge.
        const int x = int(e->position().x()) + Image1->x() - sx_;
        const int y = int(e->position().y()) + Image1->y() - sy_;
        // The lower bound is lx_ when the picture is wider than the view, and 0 otherwise. With
        // lx_ = -300 the left edge stays within -300..0; with lx_ = 150 the picture fits and stays
        // at 0. Without the min the lower bound could exceed the upper one, which std::clamp does
        // not allow.
        const int left = std::clamp(x, std::min(lx_, 0), 0);
        const int topPos = std::clamp(y, std::min(ly_, 0), 0);
        Image1->move(left, topPos);
    };
}

void TMVFormPrintPreview::fillZoomBox()
{
    ComboBoxZoom->clear();
    ComboBoxZoom->addItem(MVFitToPage);
    int selected = -1;
    // Entries run from 20% to 150%. The last one no more than 5 above the remembered zoom is
    // selected, which rounds to the nearest ten within the list: 54 selects 50%, 55 selects 60%.
    for (int percent = 20; percent < 160; percent += 10) {
        ComboBoxZoom->addItem(ZoomText(percent));
        if (percent - PrintPreviewZoom <= 5)
            selected = ComboBoxZoom->count() - 1;
    }
    if (selected < 0)
        selected = ComboBoxZoom->findText(QStringLiteral("100%"));
    ComboBoxZoom->setCurrentIndex(selected);
}

void TMVFormPrintPreview::selectZoomEntry(const QString &text)
{
    const int index = ComboBoxZoom->findText(text);
    if (index >= 0)
        ComboBoxZoom->setCurrentIndex(index);
    else
        ComboBoxZoom->setEditText(text);
}

void TMVFormPrintPreview::applyMargins()
{
    TMVPrinter_rec &rec = *fPrintInfo_ptr;
    // A record never filled has no margins of its own; a damaged one (no
    // paper, no resolution) is recomputed from its margins.
    if (PrinterInfoNeedsFilling(rec))
        FillPrinterInfoWhenNeeded(rec);
    else
        ApplyRecordMargins(rec);
    // Widened to 64 bits before multiplying, so a huge value in the record cannot overflow, then
    // held to 0..1000000. A paper width of 210 mm becomes 21000.
    metaFileSize_ = QSize(int(std::clamp<int64_t>(int64_t(rec.paper_width_mm) * 100, 0, 1000000)),
                          int(std::clamp<int64_t>(int64_t(rec.paper_height_mm) * 100, 0, 1000000)));
}

void TMVFormPrintPreview::notifyOwner()
{
    if (fPrintSettingsChanged)
        fPrintSettingsChanged(this, fPrintInfo_ptr);
}

void TMVFormPrintPreview::sendCommand(int code)
{
    // A command sent while the window is busy or has no handler is dropped, not queued for later.
    if (!ppBusy_ && CellHandler)
        CellHandler->PageCommand(code);
}

void TMVFormPrintPreview::formActivate()
{
    ActivateEuzinho(this);
    // Each activation asks for the page anew, so the preview follows what the grid holds at that
    // moment.
    sendCommand(TBaseHandler::RedrawPage);
}

void TMVFormPrintPreview::ClearMetaFile()
{
    // The painter has to end before the picture it draws on is replaced. The bytes in stream_ are
    // left alone, so the last kept page can still be shown while a new one is being recorded.
    metaFileCanvas_.reset();
    metaFile_ = QPicture();
}

QPainter *TMVFormPrintPreview::BeginMetaFileCanvas()
{
    ClearMetaFile();
    metaFileCanvas_ = std::make_unique<QPainter>(&metaFile_);
    // The form keeps ownership; the pointer is dangling after SaveToAStream, ClearMetaFile or the
    // next call of this method.
    return metaFileCanvas_.get();
}

QSizeF TMVFormPrintPreview::PagePixels() const
{
    const double ppi = fPrintInfo_ptr->preview_pixels_per_inch;
    // Left as fractions on purpose: ShowTheMetafile rounds once, after applying the zoom, so no
    // rounding error is magnified.
    return QSizeF(metaFileSize_.width() / 100.0 * mm_to_inch * ppi,
                  metaFileSize_.height() / 100.0 * mm_to_inch * ppi);
}

void TMVFormPrintPreview::PrepareBlankPage()
{
    QPainter *canvas = metaFileCanvas_.get();
    if (!canvas)
        return;
    TMVPrinter_rec &rec = *fPrintInfo_ptr;
    // Each rectangle is first brought upright and only then turned for landscape. Since the record
    // keeps the result, this makes repeated calls agree: a landscape rectangle 297 wide and 210
    // high goes back to 210 x 297 and is turned to 297 x 210 again.
    for (auto *rect : {&rec.paper_mm, &rec.printable_mm}) {
        if ((*rect)[3] < (*rect)[2])
            InvertTheRect(*rect);
        if (rec.orientation == 1)
            InvertTheRect(*rect);
    }
    const int ppi = rec.preview_pixels_per_inch;
    const auto px = [ppi](const std::array<int32_t, 4> &r) {
        return std::array<int32_t, 4>{MmToPixels(r[0], ppi), MmToPixels(r[1], ppi), MmToPixels(r[2], ppi),
                                      MmToPixels(r[3], ppi)};
    };
    // Pen, brush and background are put back at the end, so the page drawing that follows on this
    // painter does not inherit them.
    canvas->save();
    // A pen of width 0 is cosmetic: the outline stays one pixel wide however the recorded page is
    // scaled.
    canvas->setPen(QPen(kSilver, 0));
    // A rectangle (l, t, r, b) covers the pixels l..r-1 and t..b-1, its
    // outline on the outermost ones.
    const auto outlined = [](const std::array<int32_t, 4> &r) {
        // With such a pen drawRect covers one pixel more than the given width and height, hence
        // the extra minus one: l = 0 and r = 10 give a width of 9 and touch pixels 0 to 9. An
        // inverted or empty rectangle is held at 0.
        return QRect(r[0], r[1], std::max(0, r[2] - r[0] - 1), std::max(0, r[3] - r[1] - 1));
    };
    const std::array<int32_t, 4> paper = px(rec.paper_mm);
    // In opaque mode the gaps between the hatch lines are filled with the white background.
    canvas->setBackgroundMode(Qt::OpaqueMode);
    canvas->setBackground(Qt::white);
    canvas->setBrush(QBrush(kSilver, Qt::CrossPattern));
    canvas->drawRect(outlined(paper));
    std::array<int32_t, 4> printable = px(rec.printable_mm);
    // Grown by one pixel on each side, so the silver outline lies just outside the printable area
    // and does not use up its edge.
    printable = {printable[0] - 1, printable[1] - 1, printable[2] + 1, printable[3] + 1};
    canvas->setBrush(Qt::white);
    canvas->drawRect(outlined(printable));
    canvas->restore();
}

void TMVFormPrintPreview::SaveToAStream()
{
    if (!metaFileCanvas_)
        return;
    stream_.clear();
    // The recording is complete only after the painter has ended, so this must come before the
    // picture's data is read.
    metaFileCanvas_->end();
    metaFileCanvas_.reset();
    if (!metaFile_.isNull() && !metaFile_.boundingRect().isEmpty())
        stream_ = QByteArray(metaFile_.data(), qsizetype(metaFile_.size()));
    fAnythingToShow = !stream_.isEmpty();
    // Tells paintEvent that a page is waiting; ShowTheMetafile clears it again.
    pageNotShown_ = fAnythingToShow;
}

void TMVFormPrintPreview::ShowTheMetafile()
{
    if (!fAnythingToShow)
        return;
    // Cleared before the work, so a page that cannot be read back is not tried again at every
    // repaint.
    pageNotShown_ = false;
    // A picture of its own: the form's picture may be recording the next
    // page while the window repaints.
    QPicture page;
    page.setData(stream_.constData(), uint(stream_.size()));
    if (page.isNull())
        return;
    const QSizeF pixels = PagePixels();
    const double zoom = PrintPreviewZoom;
    // The widget's size and the painting scale come from the same zoom and must agree: at zoom 50
    // a page 800 pixels wide gets a widget 400 wide and a scale of 0.5.
    const QSize size(int(std::lround(zoom * pixels.width() / 100.0)), int(std::lround(zoom * pixels.height() / 100.0)));
    updateDragBounds();
    Image1->SetPage(page, zoom / 100.0, size);
    // SetPage has just resized the picture, and the drag limits depend on its new size.
    updateDragBounds();
}

void TMVFormPrintPreview::updateDragBounds()
{
    // A viewport 600 wide and a picture 900 wide give -300, the furthest left the picture may go.
    lx_ = ScrollBox1->viewport()->width() - Image1->width();
    ly_ = ScrollBox1->viewport()->height() - Image1->height();
}

void TMVFormPrintPreview::putPictureTopLeft() { Image1->move(0, 0); }

QString TMVFormPrintPreview::PrinterAndOrientation() const
{
    const QString orientation = fPrintInfo_ptr->orientation == 1 ? QString(MVLandscape) : QString(MVPortrait);
    return Format(MVPrinternameAndPortraitOrLandScape, {CurrentPrinterName(), orientation});
}

void TMVFormPrintPreview::ComboBoxZoomChange()
{
    if (ppBusy_)
        return;
    // A text without digits means fit to page. It takes the percentage last measured by
    // resizeStep; resizing the window later changes that measure but not the zoom in use.
    const int number = ZoomDigits(ComboBoxZoom->currentText());
    int zoom;
    if (number < 0) {
        zoom = std::clamp(page_fits_scrollbox_percent, MinPreviewZoom, MaxPreviewZoom);
    } else {
        // Typing 5 gives 10, and typing 5000 gives 1000.
        zoom = std::clamp(number, MinPreviewZoom, MaxPreviewZoom);
        const QString entry = ZoomText(zoom);
        int index = ComboBoxZoom->findText(entry);
        if (index < 0) {
            for (int i = 0; i < ComboBoxZoom->count(); ++i) {
                const int value = ZoomDigits(ComboBoxZoom->itemText(i));
                // A new value goes before the first larger entry: 75 is inserted ahead of 80%.
                // Entries without digits read as -1 and are passed over. When no entry is larger,
                // as for 200 in the initial list, nothing is inserted and only the edit text shows
                // the value.
                if (value > zoom) {
                    ComboBoxZoom->insertItem(i, entry);
                    index = i;
                    break;
                }
            }
        }
        if (index >= 0)
            ComboBoxZoom->setCurrentIndex(index);
        // Also brings the typed text into the usual form, so "75" becomes "75%" and an
        // out-of-range number shows the value really used.
        ComboBoxZoom->setEditText(entry);
    }
    PrintPreviewZoom = zoom;
    // The drag bounds change with the zoom, so an old offset could lie outside them; the corner is
    // valid at every size.
    putPictureTopLeft();
    ShowTheMetafile();
    update();
}

void TMVFormPrintPreview::setColourImage()
{
    colourImageIndex_ = fPrintInfo_ptr->colour == 0 ? kImageColour : kImageMonochrome;
    AdvGlowButtonColour->setIcon(PrintingImage(colourImageIndex_));
}

void TMVFormPrintPreview::orientationClick(bool portrait)
{
    fPrintInfo_ptr->orientation = portrait ? 0 : 1;
    CurrentPrinter().setPageOrientation(portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    // Has to follow the change of the record and come before the page is shown, because it renews
    // the page size that ShowTheMetafile uses.
    applyMargins();
    notifyOwner();
    sendCommand(TBaseHandler::RedrawPage);
    // Shows whatever page is kept by now, so the picture takes the new page size even if the
    // redraw command was dropped.
    ShowTheMetafile();
    update();
}

void TMVFormPrintPreview::colourClick()
{
    // Any value other than 0 counts as set and goes back to 0.
    fPrintInfo_ptr->colour = fPrintInfo_ptr->colour == 0 ? 1 : 0;
    setColourImage();
    applyMargins();
    notifyOwner();
    sendCommand(TBaseHandler::RedrawPage);
    ShowTheMetafile();
    update();
}

void TMVFormPrintPreview::headerOrFooterEnter(bool header)
{
    TMVPrinter_rec &rec = *fPrintInfo_ptr;
    if (header) {
        SetHeader(EditHeader->text(), rec);
        // Enter on a text shows it and Enter on an empty field hides it, whatever the box said
        // before.
        rec.header_shown = EditHeader->text().isEmpty() ? 0 : 1;
        // The box follows, or the next click of either box would undo this.
        CheckBoxHeaderVisible->setChecked(rec.header_shown != 0);
    } else {
        SetFooter(EditFooter->text(), rec);
        rec.footer_shown = EditFooter->text().isEmpty() ? 0 : 1;
        CheckBoxFooterVisible->setChecked(rec.footer_shown != 0);
    }
    notifyOwner();
    sendCommand(TBaseHandler::RedrawPage);
}

void TMVFormPrintPreview::showBoxesOrPageLeft()
{
    TMVPrinter_rec &rec = *fPrintInfo_ptr;
    // Both texts are stored together with the boxes, so a click on either box also takes over text
    // still waiting for Enter.
    SetHeader(EditHeader->text(), rec);
    SetFooter(EditFooter->text(), rec);
    // A ticked box with an empty text counts as not shown in the record.
    rec.header_shown = CheckBoxHeaderVisible->isChecked() && !EditHeader->text().isEmpty() ? 1 : 0;
    rec.footer_shown = CheckBoxFooterVisible->isChecked() && !EditFooter->text().isEmpty() ? 1 : 0;
    applyMargins();
    notifyOwner();
    sendCommand(TBaseHandler::RedrawPage);
}

void TMVFormPrintPreview::resizeStep()
{
    // The page height fits where the picture shows: the scroll box.
    const double pageHeight = PagePixels().height();
    const int client = ScrollBox1->viewport()->height();
    // Skipped while either height is 0, as before the first layout, which also avoids dividing by
    // zero. A view 600 high and a page 1200 high give 50; the cap keeps the result for a tiny page
    // within an int.
    if (pageHeight > 0 && client > 0)
        page_fits_scrollbox_percent = int(std::lround(std::min(client * 100.0 / pageHeight, 1e6)));
    // The new view size changes the drag bounds, so the picture returns to the corner before they
    // are computed.
    putPictureTopLeft();
    updateDragBounds();
}

void TMVFormPrintPreview::rememberRect()
{
    PrintPreviewRect = geometry();
    PrintPreviewRectRemembered = true;
}

void TMVFormPrintPreview::showEvent(QShowEvent *event)
{
    TTMSStylableForm::showEvent(event);
    // The remembered rectangle wins over placing beside another window, so only the first preview
    // of the program, or one before any was remembered, is placed by its neighbour.
    if (PrintPreviewRectRemembered) {
        setGeometry(PrintPreviewRect);
    } else {
        QWidget *beside = placeBeside_ ? placeBeside_->window() : QApplication::activeWindow();
        // The active window may be this form itself, which cannot be placed beside itself.
        if (beside && beside != this)
            PositionFormBeside(this, beside);
        rememberRect();
    }
    shownOnce_ = true;
    const TMVPrinter_rec &rec = *fPrintInfo_ptr;
    setWindowTitle(PrinterAndOrientation());
    // The controls are loaded from the record at each showing, so edits left unconfirmed at the
    // last closing are replaced by what the record holds.
    CheckBoxHeaderVisible->setChecked(rec.header_shown != 0);
    CheckBoxFooterVisible->setChecked(rec.footer_shown != 0);
    EditHeader->setText(HeaderText(rec));
    EditFooter->setText(FooterText(rec));
    setColourImage();
    // Runs after the window has its final geometry, so the fit-to-page percentage is measured on
    // the real view.
    resizeStep();
    {
        // Going back to the preview page must not count as leaving the settings page, which would
        // write the record and notify the owner. With the signal blocked, lastTab_ has to be set
        // by hand.
        const QSignalBlocker block(AdvPageControl1);
        AdvPageControl1->setCurrentWidget(AdvTabSheetPreview);
        lastTab_ = AdvPageControl1->currentIndex();
    }
    putPictureTopLeft();
    // Comes last, so nothing done while loading the controls can send a page command.
    ppBusy_ = false;
}

void TMVFormPrintPreview::closeEvent(QCloseEvent *event)
{
    rememberRect();
    TTMSStylableForm::closeEvent(event);
}

void TMVFormPrintPreview::resizeEvent(QResizeEvent *event)
{
    TTMSStylableForm::resizeEvent(event);
    resizeStep();
}

void TMVFormPrintPreview::paintEvent(QPaintEvent *event)
{
    TTMSStylableForm::paintEvent(event);
    // Picks up a page that was kept without being shown; the flag limits this to one showing per
    // kept page.
    if (pageNotShown_)
        ShowTheMetafile();
}
