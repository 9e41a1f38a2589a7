/*
 * Drives the print preview window through its real widgets, with a fake cell handler in the grid's
 * place. A button makes the form change the printer record or send a page code; on the redraw code
 * the fake records a page on the form's canvas, has the form keep and show it, and sets the
 * caption. Form, fake and tests work on one record owned by the fixture. Zoom, window place and
 * printer orientation are globals that outlive a form, so the fixture resets them. The tests then
 * read widgets, rendered pixels, sent codes and the record's bytes.
 */
#include "shell/advstringgridcellhandlerprintpreview.h"

#include "outside/generalruntime_const.h"
#include "outside/mdef.h"
#include "outside/mingenok.h"
#include "outside/sysutils_format.h"
#include "shell/printutilities.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QTabWidget>
#include <QtEndian>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// qRgb sets full alpha, so these compare directly with what QImage::pixel returns for an opaque
// pixel.
const QRgb kSilverRgb = qRgb(0xC0, 0xC0, 0xC0);
const QRgb kWhiteRgb = qRgb(0xFF, 0xFF, 0xFF);
const QRgb kMarkRgb = qRgb(0x10, 0x20, 0x30);

// Stands in for the grid: records every code, and on 258 records a page the
// way the grid's preview does, with a small block at the printable area's
// top-left corner.
class TFakeHandler : public TBaseHandler {
public:
    void PageCommand(int code) override
    {
        codes.append(code);
        if (code == RedrawPage && form)
            DrawPage();
    }
    // The order matters. The canvas must be open before the blank page is painted on it, and the
    // blank page comes before the record is read, because preparing it can turn the record's
    // rectangles to the orientation. SaveToAStream then ends the recording, and only after that is
    // there a kept page to show.
    void DrawPage()
    {
        QPainter *canvas = form->BeginMetaFileCanvas();
        form->PrepareBlankPage();
        const int ppi = rec->preview_pixels_per_inch;
        // Millimetres become whole page pixels: at 96 pixels per inch, 20 mm is 20 / 25.4 * 96 =
        // 75.6, so 76. The fixture's Px rounds the same way, and the pixel checks rely on the two
        // agreeing.
        const auto px = [ppi](int mm) { return int(std::lround(mm * mm_to_inch * ppi)); };
        // The block covers left + 2 to left + 11 across and top + 2 to top + 7 down. The pixel
        // tests count on these numbers.
        canvas->fillRect(QRect(px(rec->printable_mm[0]) + 2, px(rec->printable_mm[1]) + 2, 10, 6), QColor(mark));
        form->SaveToAStream();
        if (showsPage)
            form->ShowTheMetafile();
        else
            form->update();
        form->setWindowTitle(form->PrinterAndOrientation());
    }
    TMVFormPrintPreview *form = nullptr;
    TMVPrinter_rec *rec = nullptr;
    QList<int> codes;
    // False: leaves the showing to the form's next repaint.
    bool showsPage = true;
    QRgb mark = kMarkRgb;
};

class PrintPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 50 is one of the zoom box's own entries, so a form opens with box and zoom in agreement
        // unless a test sets another value before Make.
        PrintPreviewZoom = 50;
        PrintPreviewRectRemembered = false;
        PrintPreviewRect = QRect();
        CurrentPrinter().setPageOrientation(QPageLayout::Portrait);
        rec = std::make_unique<TMVPrinter_rec>();
    }
    void TearDown() override
    {
        // The form goes first because it still works with the record and the handler, which it
        // holds by plain pointer.
        form.reset();
        CurrentPrinter().setPageOrientation(QPageLayout::Portrait);
    }

    // Makes the form as the grid does; `show` also shows it and draws the
    // first page.
    void Make(bool show = true)
    {
        // The callback compares the sender with form.get(), which is set only once the constructor
        // has returned, so a notification sent during construction would fail the check. When Make
        // is called again, the new form is built while the old one still exists, and the
        // assignment then destroys the old one.
        form = std::make_unique<TMVFormPrintPreview>(nullptr, rec.get(),
                                                     [this](TMVFormPrintPreview *sender, TMVPrinter_rec *info) {
                                                         EXPECT_EQ(sender, form.get());
                                                         EXPECT_EQ(info, rec.get());
                                                         ++notified;
                                                     });
        handler.form = form.get();
        handler.rec = rec.get();
        form->CellHandler = &handler;
        if (show) {
            handler.DrawPage();
            form->resize(600, 700);
            form->show();
            QApplication::processEvents();
            // Showing the window can itself cause activation and redraws. Clearing the codes and
            // the count here leaves a test with only what its own actions bring about.
            handler.codes.clear();
            notified = 0;
        }
    }

    // Return goes to the combo box itself, not to its line edit, and sendEvent delivers it at
    // once, so the new zoom is in force when this returns and no keyboard focus is needed.
    void TypeZoom(const QString &text)
    {
        QLineEdit *edit = form->ComboBoxZoom->lineEdit();
        edit->setText(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(form->ComboBoxZoom, &press);
    }

    QStringList ZoomEntries() const
    {
        QStringList out;
        for (int i = 0; i < form->ComboBoxZoom->count(); ++i)
            out << form->ComboBoxZoom->itemText(i);
        return out;
    }

    // The page's pixel size at 100 %.
    QSizeF PagePixels() const
    {
        const double ppi = rec->preview_pixels_per_inch;
        return QSizeF(rec->paper_width_mm * mm_to_inch * ppi, rec->paper_height_mm * mm_to_inch * ppi);
    }

    int Px(int mm) const { return int(std::lround(mm * mm_to_inch * rec->preview_pixels_per_inch)); }

    // The record is serialised anew at each call, so the byte reflects its present state. The
    // tests read 572 and 573 for header and footer shown, 917 for the colour setting and 918 for
    // the orientation.
    uint8_t Byte(int offset) const { return uint8_t(rec->ToBytes().at(offset)); }

    // `at` is relative to the picture, which itself moves during a drag, so the global position is
    // mapped from where the picture stands now. Qt reports a move with no causing button; the held
    // ones are passed in `buttons`.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), form->Image1->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(form->Image1, &e);
    }

    // The record and the handler are declared before the form, so they are destroyed after it and
    // its pointers to them stay valid.
    std::unique_ptr<TMVPrinter_rec> rec;
    TFakeHandler handler;
    std::unique_ptr<TMVFormPrintPreview> form;
    int notified = 0;
};

TEST_F(PrintPreviewTest, ControlsCarryTheirNamesAndTexts)
{
    Make(false);
    for (const char *name :
         {"AdvPanelTop", "AdvGlowButton100", "AdvGlowButtonFitToPage", "AdvGlowButtonBackOne",
          "AdvGlowButtonForwardAPage", "AdvGlowButtonPrint", "AdvGlowButtonPortrait", "AdvGlowButtonLandscape",
          "AdvGlowButtonColour", "AdvGlowButtonHelp", "ComboBoxZoom", "AdvPageControl1", "AdvTabSheetPreview",
          "PanelRight", "ScrollBox1", "Image1", "AdvTabSheetSettings", "GroupBoxHeader", "GroupBoxFooter",
          "EditHeader", "EditFooter", "CheckBoxHeaderVisible", "CheckBoxFooterVisible"})
        EXPECT_NE(form->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Print Preview"));
    EXPECT_EQ(form->parentWidget(), nullptr);
    EXPECT_TRUE(form->isWindow());
    EXPECT_EQ(form->AdvGlowButtonFitToPage->toolTip(), QStringLiteral("fit to page"));
    EXPECT_EQ(form->AdvGlowButtonColour->toolTip(), QStringLiteral("monochrome or colour"));
    // A single & in a tab's text marks a shortcut key in Qt; the doubled one is shown as a plain
    // ampersand.
    EXPECT_EQ(form->AdvPageControl1->tabText(1), QStringLiteral("header && footer"));
    EXPECT_EQ(form->CheckBoxHeaderVisible->text(), QStringLiteral("Show"));
}

TEST_F(PrintPreviewTest, ZoomBoxOpensOnTheEntryNearestTheSharedZoom)
{
    // 63 is 3 from 60 and 7 from 70, so it opens on "60%". 55 lies midway and goes up to "60%",
    // and 200 stops at the last entry. 10, below the first percentage, opens on "100%".
    struct Case {
        int zoom;
        const char *selected;
    } cases[] = {{50, "50%"}, {63, "60%"}, {10, "100%"}, {55, "60%"}, {200, "150%"}};
    for (const Case &c : cases) {
        PrintPreviewZoom = c.zoom;
        Make(false);
        EXPECT_EQ(form->ComboBoxZoom->currentText(), QString::fromLatin1(c.selected)) << c.zoom;
    }
    QStringList expected{MVFitToPage};
    for (int p = 20; p <= 150; p += 10)
        expected << QString::number(p) + "%";
    EXPECT_EQ(ZoomEntries(), expected);
}

TEST_F(PrintPreviewTest, TypedZoomIsInsertedInOrderAndKeptInRange)
{
    // The cases share one form and build on each other: "75" adds an entry that "75%" then finds,
    // and "0" adds the "10%" that "5" finds. Values are held between 10 and 1000, including one
    // too large for a 32-bit integer. With the fit entry at 0 and "20%" at 1, "70%" is at 6, so
    // "75%" goes in at 7.
    struct Case {
        const char *typed;
        int zoom;
        const char *shown;
        int insertedAt;  // -1: the list is unchanged
    } cases[] = {
        {"75", 75, "75%", 7},        // between "70%" (6) and "80%"
        {"75%", 75, "75%", -1},      // now in the list
        {"60", 60, "60%", -1},       // already there
        {"200", 200, "200%", -1},    // above every entry: used, not added
        {"99999", 1000, "1000%", -1},
        {"99999999999999", 1000, "1000%", -1},
        {"0", 10, "10%", 1},         // below every entry: before "20%", after the fit entry
        {"5", 10, "10%", -1},
    };
    Make();
    for (const Case &c : cases) {
        const QStringList before = ZoomEntries();
        TypeZoom(QString::fromLatin1(c.typed));
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(PrintPreviewZoom, c.zoom);
        EXPECT_EQ(form->ComboBoxZoom->currentText(), QString::fromLatin1(c.shown));
        const QStringList after = ZoomEntries();
        if (c.insertedAt < 0) {
            EXPECT_EQ(after, before);
        } else {
            ASSERT_EQ(after.size(), before.size() + 1);
            EXPECT_EQ(after.at(c.insertedAt), QString::fromLatin1(c.shown));
        }
        const QSizeF page = PagePixels();
        EXPECT_EQ(form->Image1->width(), int(std::lround(c.zoom * page.width() / 100)));
        EXPECT_EQ(form->Image1->height(), int(std::lround(c.zoom * page.height() / 100)));
        // A new zoom is expected to leave the picture at the top-left corner.
        EXPECT_EQ(form->Image1->pos(), QPoint(0, 0));
    }
    const QStringList entries = ZoomEntries();
    // The entry is looked up by its text because the later "10%", put in at 1, has moved the
    // others down by one: "75%" is now at 8.
    EXPECT_EQ(entries.mid(entries.indexOf("60%"), 4), (QStringList{"60%", "70%", "75%", "80%"}));
}

TEST_F(PrintPreviewTest, HundredAndFitToPageButtons)
{
    Make();
    form->AdvGlowButton100->click();
    EXPECT_EQ(PrintPreviewZoom, 100);
    EXPECT_EQ(form->ComboBoxZoom->currentText(), QStringLiteral("100%"));

    form->AdvGlowButtonFitToPage->click();
    EXPECT_EQ(form->ComboBoxZoom->currentText(), QString(MVFitToPage));
    // With the fit entry chosen, the box shows its text while the shared zoom holds the percentage
    // worked out from the window's size.
    EXPECT_EQ(PrintPreviewZoom, form->PageFitsScrollboxPercent());
    const int viewport = form->ScrollBox1->viewport()->height();
    // The height need only come close to the viewport's: for a viewport 600 pixels high the
    // tolerance is 600 / 100 + 2 = 8.
    EXPECT_NEAR(form->Image1->height(), viewport, viewport / 100 + 2);

    // Picking an entry from the list.
    const int index = form->ComboBoxZoom->findText(QStringLiteral("120%"));
    ASSERT_GE(index, 0);
    form->ComboBoxZoom->setCurrentIndex(index);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it.
    emit form->ComboBoxZoom->activated(index);
    EXPECT_EQ(PrintPreviewZoom, 120);
}

TEST_F(PrintPreviewTest, ButtonsSendPageCommandsOnlyOnceShown)
{
    // Until it is shown, the form counts as busy and must send no code, neither for a click nor
    // for an activation. The same buttons are clicked again after showing, when each must send
    // exactly its own code.
    Make(false);
    const std::pair<QToolButton *, int> buttons[] = {
        {form->AdvGlowButtonForwardAPage, 256}, {form->AdvGlowButtonBackOne, 257},
        {form->AdvGlowButtonPrint, 259},       {form->AdvGlowButtonHelp, 1340},
        {form->AdvGlowButtonColour, 258},      {form->AdvGlowButtonLandscape, 258},
    };
    for (const auto &[button, code] : buttons)
        button->click();
    // The activation is sent by hand, so the test doesn't depend on the window system giving the
    // form focus.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(form.get(), &activate);
    EXPECT_TRUE(form->PPBusy());
    EXPECT_TRUE(handler.codes.isEmpty());

    handler.DrawPage();
    form->show();
    QApplication::processEvents();
    EXPECT_FALSE(form->PPBusy());
    for (const auto &[button, code] : buttons) {
        handler.codes.clear();
        button->click();
        EXPECT_EQ(handler.codes, QList<int>{code}) << button->objectName().toStdString();
    }
    handler.codes.clear();
    QApplication::sendEvent(form.get(), &activate);
    EXPECT_EQ(handler.codes, QList<int>{258});
}

TEST_F(PrintPreviewTest, BlankPageIsHatchedPaperWithAWhitePrintableArea)
{
    // At 100 % one picture pixel is one page pixel, so the results of Px can be used as picture
    // coordinates without scaling.
    PrintPreviewZoom = 100;
    Make();
    ASSERT_TRUE(form->AnythingToShow());
    const QImage image = form->Image1->Rendered();
    ASSERT_EQ(image.size(), form->Image1->size());
    const int left = Px(rec->printable_mm[0]), top = Px(rec->printable_mm[1]);
    const int right = Px(rec->printable_mm[2]), bottom = Px(rec->printable_mm[3]);
    // The checks below read the column at left - 1 and the margin before it, so they need margins
    // of some width to mean anything.
    ASSERT_GT(left, 3);
    ASSERT_GT(top, 3);
    const int midY = (top + bottom) / 2, midX = (left + right) / 2;

    // Printable area white, its outline one pixel outside it.
    EXPECT_EQ(image.pixel(midX, midY), kWhiteRgb);
    EXPECT_EQ(image.pixel(left, midY), kWhiteRgb);
    EXPECT_EQ(image.pixel(right - 1, midY), kWhiteRgb);
    EXPECT_EQ(image.pixel(midX, top), kWhiteRgb);
    EXPECT_EQ(image.pixel(midX, bottom - 1), kWhiteRgb);
    EXPECT_EQ(image.pixel(left - 1, midY), kSilverRgb);
    EXPECT_EQ(image.pixel(right, midY), kSilverRgb);
    EXPECT_EQ(image.pixel(midX, top - 1), kSilverRgb);
    EXPECT_EQ(image.pixel(midX, bottom), kSilverRgb);

    // The margin is silver lines on white, and nothing else.
    int silver = 0, white = 0, other = 0;
    // The loop stops short of left - 1, the outline's column, so only the hatching is counted. A
    // blended colour from smoothed lines would land in `other` and fail the test.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < left - 1; ++x) {
            const QRgb p = image.pixel(x, y);
            (p == kSilverRgb ? silver : p == kWhiteRgb ? white : other)++;
        }
    EXPECT_GT(silver, 0);
    EXPECT_GT(white, silver);
    EXPECT_EQ(other, 0);

    // The page the grid drew stands where it drew it.
    EXPECT_EQ(image.pixel(left + 3, top + 3), kMarkRgb);
}

TEST_F(PrintPreviewTest, ZoomScalesThePage)
{
    PrintPreviewZoom = 100;
    Make();
    TypeZoom(QStringLiteral("200"));
    const QImage image = form->Image1->Rendered();
    const int left = Px(rec->printable_mm[0]), top = Px(rec->printable_mm[1]);
    // At 200 % page pixel p covers picture pixels 2p and 2p + 1. The mark begins at left + 2, so
    // this reads inside its first pixel. It ends with left + 11, so 2 * (left + 12) is the first
    // column past it, and the next check reads two columns further on, where the page must be
    // white again.
    EXPECT_EQ(image.pixel(2 * (left + 2) + 1, 2 * (top + 2) + 1), kMarkRgb);
    EXPECT_EQ(image.pixel(2 * (left + 12) + 2, 2 * (top + 2) + 1), kWhiteRgb);
}

TEST_F(PrintPreviewTest, EmptyRecordingLeavesNothingToShow)
{
    Make(false);
    form->SaveToAStream();  // nothing being recorded
    EXPECT_FALSE(form->AnythingToShow());
    EXPECT_TRUE(form->Stream().isEmpty());

    // This recording is begun and ended with nothing drawn. The canvas is given up all the same,
    // but no page is kept, and showing must then leave the picture's size alone.
    form->BeginMetaFileCanvas();
    ASSERT_NE(form->MetaFileCanvas(), nullptr);
    form->SaveToAStream();
    EXPECT_EQ(form->MetaFileCanvas(), nullptr);
    EXPECT_FALSE(form->AnythingToShow());
    const QSize before = form->Image1->size();
    form->ShowTheMetafile();
    EXPECT_EQ(form->Image1->size(), before);

    handler.DrawPage();
    EXPECT_TRUE(form->AnythingToShow());
    // The kept stream is QPicture data. Loading it into a fresh picture shows that it can be
    // replayed, and a non-empty bounding rectangle shows that something was drawn.
    QPicture back;
    back.setData(form->Stream().constData(), uint(form->Stream().size()));
    EXPECT_FALSE(back.isNull());
    EXPECT_FALSE(back.boundingRect().isEmpty());
}

TEST_F(PrintPreviewTest, RepaintShowsANewlyKeptPage)
{
    PrintPreviewZoom = 100;
    Make();
    // From here on the fake only calls update(), which queues a repaint. The old mark must
    // therefore still be there right after DrawPage, and the new one appears once processEvents
    // has let the form paint.
    handler.showsPage = false;
    const QPoint mark(Px(rec->printable_mm[0]) + 3, Px(rec->printable_mm[1]) + 3);
    ASSERT_EQ(form->Image1->Rendered().pixel(mark), kMarkRgb);
    handler.mark = qRgb(0xF0, 0x10, 0x10);
    handler.DrawPage();
    EXPECT_EQ(form->Image1->Rendered().pixel(mark), kMarkRgb);
    QApplication::processEvents();
    EXPECT_EQ(form->Image1->Rendered().pixel(mark), handler.mark);
}

TEST_F(PrintPreviewTest, LandscapeAndBackTurnsTheRectanglesAndTheCaption)
{
    Make();
    // The rectangles are left, top, right, bottom. Comparing bottom with right is enough to tell
    // upright from across here, and a square counts as upright.
    const auto upright = [](const std::array<int32_t, 4> &r) { return r[3] >= r[2]; };
    ASSERT_TRUE(upright(rec->paper_mm));
    ASSERT_TRUE(upright(rec->printable_mm));
    EXPECT_TRUE(form->windowTitle().endsWith(QString(MVPortrait)));
    const int32_t width = rec->paper_width_mm, height = rec->paper_height_mm;

    form->AdvGlowButtonLandscape->click();
    EXPECT_EQ(Byte(918), 1);
    EXPECT_EQ(CurrentPrinter().pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_FALSE(upright(rec->paper_mm));
    EXPECT_FALSE(upright(rec->printable_mm));
    EXPECT_EQ(rec->paper_width_mm, height);
    EXPECT_EQ(rec->paper_height_mm, width);
    // The recording's size is in hundredths of a millimetre with the sides already exchanged:
    // paper of 210 by 297 mm gives 29700 by 21000.
    EXPECT_EQ(form->MetaFileSizeHundredthsMm(), QSize(height * 100, width * 100));
    EXPECT_EQ(form->PrinterAndOrientation(), Format(MVPrinternameAndPortraitOrLandScape,
                                                    {CurrentPrinterName(), QString(MVLandscape)}));
    // The fake sets the caption while answering the redraw code, so this match shows that the
    // orientation was changed before the redraw was requested.
    EXPECT_EQ(form->windowTitle(), form->PrinterAndOrientation());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(handler.codes, QList<int>{258});
    EXPECT_GT(form->Image1->width(), form->Image1->height());

    form->AdvGlowButtonPortrait->click();
    EXPECT_EQ(Byte(918), 0);
    EXPECT_TRUE(upright(rec->paper_mm));
    EXPECT_TRUE(upright(rec->printable_mm));
    EXPECT_EQ(rec->paper_width_mm, width);
    EXPECT_TRUE(form->windowTitle().endsWith(QString(MVPortrait)));
    EXPECT_EQ(notified, 2);
    EXPECT_LT(form->Image1->width(), form->Image1->height());
}

TEST_F(PrintPreviewTest, BlankPageTurnsRectanglesToTheOrientation)
{
    // Rectangles stored across for a portrait record are turned upright, and
    // upright ones across for a landscape record.
    Make(false);
    // Turning exchanges x and y within each corner: the printable {15, 20, 282, 190} becomes {20,
    // 15, 190, 282}. The second and fourth cases already fit their orientation and must come out
    // unchanged, so preparing a page repeatedly does not flip them back and forth.
    struct Case {
        uint8_t orientation;
        std::array<int32_t, 4> paper, printable;
        std::array<int32_t, 4> paperAfter, printableAfter;
    } cases[] = {
        {0, {0, 0, 297, 210}, {15, 20, 282, 190}, {0, 0, 210, 297}, {20, 15, 190, 282}},
        {0, {0, 0, 210, 297}, {20, 15, 190, 282}, {0, 0, 210, 297}, {20, 15, 190, 282}},
        {1, {0, 0, 210, 297}, {20, 15, 190, 282}, {0, 0, 297, 210}, {15, 20, 282, 190}},
        {1, {0, 0, 297, 210}, {15, 20, 282, 190}, {0, 0, 297, 210}, {15, 20, 282, 190}},
    };
    for (const Case &c : cases) {
        rec->orientation = c.orientation;
        rec->paper_mm = c.paper;
        rec->printable_mm = c.printable;
        // Each case needs its own recording, since PrepareBlankPage paints on the open canvas and
        // SaveToAStream closes it.
        form->BeginMetaFileCanvas();
        form->PrepareBlankPage();
        form->SaveToAStream();
        EXPECT_EQ(rec->paper_mm, c.paperAfter);
        EXPECT_EQ(rec->printable_mm, c.printableAfter);
    }
}

TEST_F(PrintPreviewTest, ColourButtonFlipsTheByteAndItsImage)
{
    Make();
    EXPECT_EQ(Byte(917), 0);
    EXPECT_EQ(form->ColourImageIndex(), 9);
    // QIcon has no comparison operator, so the icons are compared by the 16 by 16 pixels they
    // draw. Byte 0 goes with image 9 and byte 1 with image 8.
    const QImage colourImage = form->AdvGlowButtonColour->icon().pixmap(16, 16).toImage();
    form->AdvGlowButtonColour->click();
    EXPECT_NE(form->AdvGlowButtonColour->icon().pixmap(16, 16).toImage(), colourImage);
    EXPECT_EQ(Byte(917), 1);
    EXPECT_EQ(form->ColourImageIndex(), 8);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(handler.codes, QList<int>{258});
    form->AdvGlowButtonColour->click();
    EXPECT_EQ(Byte(917), 0);
    EXPECT_EQ(form->ColourImageIndex(), 9);
    EXPECT_FALSE(form->AdvGlowButtonColour->icon().isNull());
}

TEST_F(PrintPreviewTest, ShowBoxesNeedATextToTurnHeaderOrFooterOn)
{
    // A shown flag can become 1 only if its text is not empty. Ticking a box with no text leaves
    // 0, entering a text sets 1, and entering an empty one sets 0. Leaving the settings page
    // stores what was typed but doesn't turn the header on.
    enum Action { TickHeader, TickFooter, EnterHeader, EnterFooter, LeaveSettingsPage };
    struct Case {
        const char *name;
        const char16_t *header;
        uint8_t headerShown;
        const char16_t *footer;
        uint8_t footerShown;
        Action action;
        const char16_t *typedText;  // into the acted-on edit, or null
        uint8_t header572, footer573;
    } cases[] = {
        {"tick with empty header", u"", 0, u"", 0, TickHeader, nullptr, 0, 0},
        {"untick header with text", u"Page <page number>", 1, u"", 0, TickHeader, nullptr, 0, 0},
        {"tick header with text", u"Title", 0, u"", 0, TickHeader, nullptr, 1, 0},
        {"untick footer keeps header", u"Title", 1, u"foot", 1, TickFooter, nullptr, 1, 0},
        {"tick footer with text", u"", 0, u"foot", 0, TickFooter, nullptr, 0, 1},
        {"enter header text", u"", 0, u"", 0, EnterHeader, u"New", 1, 0},
        {"enter empty header", u"Old", 1, u"", 0, EnterHeader, u"", 0, 0},
        {"enter footer text", u"", 0, u"", 0, EnterFooter, u"F", 0, 1},
        {"leaving the page stores typed text", u"", 0, u"", 0, LeaveSettingsPage, u"Typed", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing the record is possible only because the previous round ended with
        // form.reset(); a living form would be left pointing at the destroyed record.
        rec = std::make_unique<TMVPrinter_rec>();
        SetHeader(QString::fromUtf16(c.header), *rec);
        SetFooter(QString::fromUtf16(c.footer), *rec);
        rec->header_shown = c.headerShown;
        rec->footer_shown = c.footerShown;
        Make();
        EXPECT_EQ(form->CheckBoxHeaderVisible->isChecked(), c.headerShown != 0);
        EXPECT_EQ(form->EditHeader->text(), QString::fromUtf16(c.header));
        EXPECT_EQ(form->EditFooter->text(), QString::fromUtf16(c.footer));
        // The counters were cleared in Make, before this switch, so the single notification and
        // the single redraw expected below cover the switch and the action together.
        form->AdvPageControl1->setCurrentWidget(form->AdvTabSheetSettings);
        const QString typed = c.typedText ? QString::fromUtf16(c.typedText) : QString();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        switch (c.action) {
        // click() toggles, so whether this ticks or unticks depends on the shown flag the case
        // started with.
        case TickHeader: form->CheckBoxHeaderVisible->click(); break;
        case TickFooter: form->CheckBoxFooterVisible->click(); break;
        case EnterHeader:
            form->EditHeader->setText(typed);
            QApplication::sendEvent(form->EditHeader, &enter);
            break;
        case EnterFooter:
            form->EditFooter->setText(typed);
            QApplication::sendEvent(form->EditFooter, &enter);
            break;
        case LeaveSettingsPage:
            form->EditHeader->setText(typed);
            form->AdvPageControl1->setCurrentWidget(form->AdvTabSheetPreview);
            EXPECT_EQ(HeaderText(*rec), typed);
            break;
        }
        EXPECT_EQ(Byte(572), c.header572);
        EXPECT_EQ(Byte(573), c.footer573);
        EXPECT_EQ(notified, 1);
        EXPECT_EQ(handler.codes, QList<int>{258});
        if (c.action == EnterHeader) {
            EXPECT_EQ(HeaderText(*rec), typed);
            // The box has to follow the stored byte: entering "New" ticks it and entering an empty
            // text unticks it, without a click.
            EXPECT_EQ(form->CheckBoxHeaderVisible->isChecked(), c.header572 != 0);
        }
        form.reset();
    }
}

TEST_F(PrintPreviewTest, EditedRecordReadsBackByteForByte)
{
    Make();
    form->AdvGlowButtonLandscape->click();
    form->AdvGlowButtonColour->click();
    form->EditHeader->setText(QStringLiteral("Kopf <page number>"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->EditHeader, &enter);

    const QByteArray bytes = rec->ToBytes();
    ASSERT_EQ(bytes.size(), 920);
    EXPECT_EQ(uint8_t(bytes.at(572)), 1);
    EXPECT_EQ(uint8_t(bytes.at(917)), 1);
    EXPECT_EQ(uint8_t(bytes.at(918)), 1);
    // The header starts at offset 574 in little-endian UTF-16, two bytes a letter, so "Kopf" takes
    // 8. The length is given explicitly because the literal contains zero bytes, at the first of
    // which it would otherwise end.
    EXPECT_EQ(bytes.mid(574, 8), QByteArray("K\0o\0p\0f\0", 8));
    EXPECT_NE(qFromLittleEndian<int16_t>(bytes.constData()), 0);
    EXPECT_EQ(qFromLittleEndian<int32_t>(bytes.constData() + 488), rec->preview_pixels_per_inch);
    EXPECT_EQ(qFromLittleEndian<int32_t>(bytes.constData() + 560), rec->paper_width_mm);

    TMVPrinter_rec back;
    ASSERT_TRUE(back.FromBytes(bytes));
    // Writing the reloaded record out again compares the whole 920 bytes, so a field lost or
    // altered in reading would show up here.
    EXPECT_EQ(back.ToBytes(), bytes);
    EXPECT_EQ(HeaderText(back), QStringLiteral("Kopf <page number>"));
}

TEST_F(PrintPreviewTest, UnfilledOrDamagedRecordIsFilledBeforeUse)
{
    // Apart from the zeroed record, each case starts from a properly filled one and then breaks
    // some values with `filled` still set to 1. The form must therefore judge the values
    // themselves and not rely on that flag. The lambdas capture nothing, which is what lets them
    // convert to the plain function pointer.
    struct Case {
        const char *name;
        bool filledFirst;
        void (*spoil)(TMVPrinter_rec &);
    } cases[] = {
        {"zeroed", false, [](TMVPrinter_rec &) {}},
        {"no paper", true, [](TMVPrinter_rec &r) { r.filled = 1; r.paper_width_mm = 0; r.paper_height_mm = 0; }},
        {"no resolution", true, [](TMVPrinter_rec &r) { r.filled = 1; r.preview_pixels_per_inch = 0; }},
        {"margins beyond the paper", true, [](TMVPrinter_rec &r) {
             r.filled = 1;
             r.margins = {500, 500, 500, 500};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rec = std::make_unique<TMVPrinter_rec>();
        if (c.filledFirst)
            ApplyRecordMargins(*rec);
        c.spoil(*rec);
        Make();
        EXPECT_NE(rec->filled, 0);
        EXPECT_GT(rec->preview_pixels_per_inch, 0);
        EXPECT_GT(rec->paper_width_mm, 0);
        EXPECT_GT(rec->paper_height_mm, 0);
        // The left edge must lie before the right one; margins larger than the paper would
        // otherwise turn the printable area inside out.
        EXPECT_LT(rec->printable_mm[0], rec->printable_mm[2]);
        EXPECT_TRUE(form->AnythingToShow());
        EXPECT_GT(form->Image1->width(), 0);
        EXPECT_GT(form->Image1->height(), 0);
        EXPECT_GT(form->PageFitsScrollboxPercent(), 0);
        form.reset();
    }
}

TEST_F(PrintPreviewTest, PictureDragsWithinTheWindow)
{
    Make();
    TypeZoom(QStringLiteral("300"));
    // LX and LY are the furthest left and up the picture may go: viewport size less picture size.
    // A viewport 580 wide and a picture 2380 wide give -1800. They are negative only while the
    // picture is larger than the window.
    ASSERT_LT(form->LX(), 0);
    ASSERT_LT(form->LY(), 0);
    EXPECT_EQ(form->LX(), form->ScrollBox1->viewport()->width() - form->Image1->width());

    Mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    // The picture moves by the distance from the pressed point: 50 - 100 = -50 across and 40 - 100
    // = -60 down, starting from (0, 0).
    Mouse(QEvent::MouseMove, {50, 40}, Qt::LeftButton);
    EXPECT_EQ(form->Image1->pos(), QPoint(-50, -60));
    // Moving without the button held does nothing.
    Mouse(QEvent::MouseMove, {0, 0}, Qt::NoButton);
    EXPECT_EQ(form->Image1->pos(), QPoint(-50, -60));

    // Far beyond the picture's end it stops at the bounds, and back at 0.
    Mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    Mouse(QEvent::MouseMove, {100 - 100000, 100 - 100000}, Qt::LeftButton);
    EXPECT_EQ(form->Image1->pos(), QPoint(form->LX(), form->LY()));
    Mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    Mouse(QEvent::MouseMove, {100000, 100000}, Qt::LeftButton);
    EXPECT_EQ(form->Image1->pos(), QPoint(0, 0));

    // A picture smaller than the window stays where it is.
    TypeZoom(QStringLiteral("10"));
    // A positive LX means that the picture is narrower than the viewport, so there is nothing to
    // drag into view and the position must not change.
    ASSERT_GT(form->LX(), 0);
    Mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    Mouse(QEvent::MouseMove, {20, 30}, Qt::LeftButton);
    EXPECT_EQ(form->Image1->pos(), QPoint(0, 0));
}

TEST_F(PrintPreviewTest, ZoomAndWindowPlaceAreKeptForTheNextOpening)
{
    Make();
    TypeZoom(QStringLiteral("75"));
    const QRect place(120, 90, 560, 610);
    // Qt would not let the window become narrower than its layout's minimum, and the geometry
    // check below would then fail for a reason unrelated to remembering the place.
    ASSERT_LE(form->minimumSizeHint().width(), place.width());
    form->setGeometry(place);
    QApplication::processEvents();
    form->close();
    form.reset();
    EXPECT_EQ(PrintPreviewZoom, 75);

    Make();
    // Make resizes the form to 600 by 700 before showing it, so finding the old place here means
    // that it was applied after that resize.
    EXPECT_EQ(form->geometry(), place);
    // The typed "75%" belonged to the first form's list. The new box has only its standard
    // entries, and 75, midway between 70 and 80, goes up to "80%". Only the displayed entry is
    // rounded: the page is still drawn at 75 %, as the height below shows.
    EXPECT_EQ(form->ComboBoxZoom->currentText(), QStringLiteral("80%"));
    const QSizeF page = PagePixels();
    EXPECT_EQ(form->Image1->height(), int(std::lround(75 * page.height() / 100)));
}

}  // namespace
