#include "shell/advstringgridcellhandlerprintpreview.h"

#include "outside/mdef.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

int PrintPreviewZoom = 50;
bool PrintPreviewRectRemembered = false;
QRect PrintPreviewRect;

TPreviewImage::TPreviewImage(QWidget *parent) : QWidget(parent) {}

void TPreviewImage::SetImage(const QImage &image)
{
    image_ = image;
    resize(image.size());
    update();
}

void TPreviewImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, image_);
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

TMVFormPrintPreview::TMVFormPrintPreview(QWidget *owner, TMVPrinter_rec *aPrintInfo,
                                         TPrinterInfoChangeEvent onChanged)
    : TTMSStylableForm(nullptr), fPrintInfo_ptr(aPrintInfo), fPrintSettingsChanged(std::move(onChanged))
{
    if (owner)
        connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
}

TMVFormPrintPreview::~TMVFormPrintPreview() = default;

void TMVFormPrintPreview::ClearMetaFile()
{
    metaFileCanvas_.reset();
    metaFile_ = QPicture();
}

QPainter *TMVFormPrintPreview::BeginMetaFileCanvas()
{
    metaFileCanvas_.reset();
    metaFile_ = QPicture();
    metaFileCanvas_ = std::make_unique<QPainter>(&metaFile_);
    return metaFileCanvas_.get();
}

void TMVFormPrintPreview::PrepareBlankPage() {}

void TMVFormPrintPreview::SaveToAStream()
{
    if (!metaFileCanvas_)
        return;
    metaFileCanvas_.reset();
    stream_ = QByteArray(metaFile_.data(), int(metaFile_.size()));
    fAnythingToShow = !stream_.isEmpty();
}

void TMVFormPrintPreview::ShowTheMetafile() {}

QString TMVFormPrintPreview::PrinterAndOrientation() const { return QString(); }

void TMVFormPrintPreview::ComboBoxZoomChange() {}

void TMVFormPrintPreview::showEvent(QShowEvent *event) { TTMSStylableForm::showEvent(event); }
void TMVFormPrintPreview::closeEvent(QCloseEvent *event) { TTMSStylableForm::closeEvent(event); }
void TMVFormPrintPreview::resizeEvent(QResizeEvent *event) { TTMSStylableForm::resizeEvent(event); }
void TMVFormPrintPreview::paintEvent(QPaintEvent *event) { TTMSStylableForm::paintEvent(event); }
