// The calendar's windows as a user meets them on the 1366x768 screen: the
// wizard's design list, the panel's collapse button and its "Фотография"
// page, the photo crop window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "calendar/panel/TCalendarPanel.h"
#include "calendar/panel/TTemplas.h"
#include "calendar/photo/TCalendarPhotoPage.h"
#include "calendar/photo/TCropLa.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"
#include "platform/imagesuite/ImageIO.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

constexpr int kPhotoW = 600, kPhotoH = 300;

// The photo's own colour at a point: red follows x, green follows y.
QRgb PhotoColour(int x, int y) { return qRgb(x * 255 / kPhotoW, y * 255 / kPhotoH, 200); }

// Where a user presses a radio button: on its circle and caption. The row
// the layout gives it may be wider, and a press in the empty part past the
// caption does not choose it.
QPoint CaptionPoint(QRadioButton* b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    return b->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &opt, b).center();
}

class CalendarWindowsOnScreen : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        panel = TCalendarPanel::Of(form.get());
        ASSERT_NE(panel, nullptr);
        TIEBitmap bmp(kPhotoW, kPhotoH);
        for (int y = 0; y < kPhotoH; ++y)
            for (int x = 0; x < kPhotoW; ++x) {
                const QRgb c = PhotoColour(x, y);
                bmp.SetPixel(x, y, uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
            }
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    // "Календарь" from the menu, the wizard walked with its own button to
    // the design page, where `onDesigns` looks, then "Создать календарь".
    void StartCalendar(const std::function<void(TTemplas&)>& onDesigns = {})
    {
        qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N188")); },
                               [&](QWidget& w) {
                                   auto* wizard = qobject_cast<TTemplas*>(&w);
                                   ASSERT_NE(wizard, nullptr);
                                   for (int i = 0; i < 3 && wizard->TeTabs->currentIndex() != 2; ++i)
                                       qvtest::Click(wizard->CreateCnd);
                                   ASSERT_EQ(wizard->TeTabs->currentIndex(), 2);
                                   ASSERT_TRUE(qvtest::WaitShown(wizard->TempView));
                                   if (onDesigns)
                                       onDesigns(*wizard);
                                   qvtest::Click(wizard->CreateCnd);
                               });
        ASSERT_TRUE(panel->CalendarPan->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !panel->Cndmake.isActive(); }, 5000));
        ASSERT_TRUE(qvtest::WaitShown(panel->CalendarPan));
    }

    QTemporaryDir dir;
    TCalendarPanel* panel = nullptr;
};

// How many pixels of the ring `width` pixels wide just outside `r` have the colour.
int RingPixels(const QImage& img, const QRect& r, int width, QRgb colour, int* total)
{
    int n = 0;
    *total = 0;
    const QRect outer = r.adjusted(-width, -width, width, width);
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (r.contains(x, y) || !img.rect().contains(x, y))
                continue;
            ++*total;
            const QRgb p = img.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                     std::abs(qBlue(p) - qBlue(colour)) < 30;
        }
    return n;
}

// The chosen design is framed in the highlight colour, its picture left as
// it is; the other designs have no frame.
TEST_F(CalendarWindowsOnScreen, WizardFramesTheChosenDesign)
{
    StartCalendar([](TTemplas& wizard) {
        QListWidget* list = wizard.TempView;
        ASSERT_GE(list->count(), 2);
        const QRect second = list->visualItemRect(list->item(1));
        qvtest::Click(list->viewport(), second.center());
        ASSERT_EQ(list->currentRow(), 1);
        const QRgb highlight = list->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        // The picture's place in the cell; the frame lies within 6 pixels around it.
        auto pictureAt = [list](int row) {
            const QRect cell = list->visualItemRect(list->item(row));
            const QSize picture = list->item(row)->icon().actualSize(list->iconSize());
            return QRect(cell.center().x() - picture.width() / 2, cell.center().y() - picture.height() / 2,
                         picture.width(), picture.height());
        };
        // The click's paint reaches the screen a moment later.
        const QImage screen = qvtest::WaitScreen(list->viewport(), [&](const QImage& shot) {
                                  int total = 0;
                                  const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
                                  return RingPixels(rgb, pictureAt(1), 6, highlight, &total) > total * 4 / 10;
                              }).convertToFormat(QImage::Format_RGB32);
        for (int row : {0, 1}) {
            const QRect at = pictureAt(row);
            const QSize picture = at.size();
            int total = 0;
            const int framed = RingPixels(screen, at, 6, highlight, &total);
            if (row == 1)
                EXPECT_GT(framed, total * 4 / 10) << "the chosen design's frame";
            else
                EXPECT_LT(framed, total / 20) << "an unchosen design framed";
            // The picture itself untinted: its centre as the thumbnail has it.
            const QImage thumb = list->item(row)->icon().pixmap(picture).toImage();
            const QRgb want = thumb.pixel(thumb.width() / 2, thumb.height() / 2);
            const QRgb got = screen.pixel(at.center());
            EXPECT_LT(std::abs(qRed(want) - qRed(got)) + std::abs(qGreen(want) - qGreen(got)) +
                          std::abs(qBlue(want) - qBlue(got)),
                      24)
                << "row " << row;
        }
    });
}

// The collapse button leaves the header with its title and both buttons;
// the expand button brings OK and Cancel back.
TEST_F(CalendarWindowsOnScreen, CollapsedPanelKeepsItsHeaderAndExpandsAgain)
{
    StartCalendar();
    qvtest::Click(panel->HeaderCollapse);
    ASSERT_TRUE(QTest::qWaitFor([this] { return panel->HeaderExpand->isVisible(); }, 5000));
    ASSERT_TRUE(qvtest::WaitShown(panel->CalendarPan));
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(panel->HeaderExpand),
                               static_cast<QAbstractButton*>(panel->HeaderCollapse)}) {
        EXPECT_TRUE(b->isVisible());
        EXPECT_TRUE(panel->CalendarPan->rect().contains(b->geometry())) << b->objectName().toStdString();
        EXPECT_GE(b->height(), 16);
    }
    EXPECT_FALSE(panel->Button40->isVisible());
    qvtest::Click(panel->HeaderExpand);
    ASSERT_TRUE(QTest::qWaitFor([this] { return panel->Button40->isVisible(); }, 5000));
    ASSERT_TRUE(qvtest::WaitShown(panel->CalendarPan));
    for (QWidget* w : {static_cast<QWidget*>(panel->Button40), static_cast<QWidget*>(panel->Button41),
                       static_cast<QWidget*>(panel->PageControl1)}) {
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
    }
}

// Every control of the "Фотография" page gets at least the height it needs.
TEST_F(CalendarWindowsOnScreen, PhotoPageControlsAreNotSquashed)
{
    StartCalendar();
    qvtest::Click(panel->PageControl1->tabBar(), panel->PageControl1->tabBar()->tabRect(
                                                     panel->PageControl1->indexOf(panel->PhotoPage)).center());
    ASSERT_TRUE(qvtest::WaitShown(panel->PhotoPage));
    ASSERT_EQ(panel->PageControl1->currentWidget(), panel->PhotoPage);
    for (QAbstractButton* b : panel->PhotoPage->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(panel->PhotoPage))
            continue;
        EXPECT_GE(b->height(), b->sizeHint().height()) << b->text().toStdString();
    }
}

// "Кадрирование фото" opens the crop window with the photo fitted to its
// view; a frame dragged past the photo's edge lights only the part OK cuts,
// in its place, and OK cuts that part.
TEST_F(CalendarWindowsOnScreen, CropWindowShowsWhatOkCuts)
{
    StartCalendar();
    qvtest::Click(panel->PageControl1->tabBar(), panel->PageControl1->tabBar()->tabRect(
                                                     panel->PageControl1->indexOf(panel->PhotoPage)).center());
    // "Точная обрезка >>" pressed on its caption once that is on screen.
    QRadioButton* manual = panel->PhotoPage->ManualCrop;
    ASSERT_TRUE(qvtest::WaitShown(panel->PhotoPage));
    ASSERT_TRUE(QTest::qWaitFor([manual] { return manual->visibleRegion().contains(CaptionPoint(manual)); },
                                qvtest::kWindowWaitMs));
    qvtest::Click(manual, CaptionPoint(manual));
    ASSERT_TRUE(manual->isChecked());
    ASSERT_TRUE(panel->PhotoPage->Cadros->isEnabled());
    TBitmap32 result;
    qvtest::WithNextWindow([&] { qvtest::Click(panel->PhotoPage->Cadros); },
                           [&](QWidget& w) {
                               auto* crop = qobject_cast<TCropLa*>(&w);
                               ASSERT_NE(crop, nullptr);
                               QWidget* vp = crop->Cropos->viewport();
                               const QSize d = crop->DisplaySize();
                               // Fitted once the view has its size.
                               (void)QTest::qWaitFor([&] {
                                   const double s = crop->Cropos->Scale();
                                   return d.width() * s >= vp->width() * 0.9 || d.height() * s >= vp->height() * 0.9;
                               }, qvtest::kWindowWaitMs);
                               const double s = crop->Cropos->Scale();
                               // Fitted: it fills the view's width or its height.
                               EXPECT_TRUE(d.width() * s >= vp->width() * 0.9 || d.height() * s >= vp->height() * 0.9)
                                   << d.width() * s << " x " << d.height() * s << " in " << vp->width() << " x "
                                   << vp->height();

                               // Drag the frame by its middle far to the right.
                               const TLayerMapping m = crop->Cropos->LayerMapping();
                               const TLayerRect before = crop->FSelection->Location();
                               const QPointF mid = m.ToBuffer((before.Left + before.Right) / 2, (before.Top + before.Bottom) / 2);
                               const QPoint from = mid.toPoint();
                               qvtest::Drag(vp, from, from + QPoint(int(d.width() * s * 0.5), 0));
                               const TLayerRect r = crop->FSelection->Location();
                               ASSERT_GT(r.Right, d.width()) << "the frame stayed on the photo";
                               // Inside the part on the photo: the photo's own colour at that place,
                               // once the drag's paint has reached the screen.
                               const double fx = d.width() / double(kPhotoW);
                               auto showsThePhoto = [&](const QImage& shot) {
                                   const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
                                   for (double t : {0.5, 0.9}) {
                                       const double px = r.Left + (d.width() - r.Left) * t;
                                       const double py = r.Top + (r.Bottom - r.Top) * t;
                                       const QRgb got = rgb.pixel(m.ToBuffer(px, py).toPoint());
                                       const QRgb want = PhotoColour(int(px / fx), int(py / fx));
                                       if (qBlue(got) == 0 ||
                                           std::abs(double(qRed(got)) / qBlue(got) - double(qRed(want)) / qBlue(want)) > 0.05 ||
                                           std::abs(double(qGreen(got)) / qBlue(got) - double(qGreen(want)) / qBlue(want)) > 0.05)
                                           return false;
                                   }
                                   return true;
                               };
                               const QImage screen = qvtest::WaitScreen(vp, showsThePhoto).convertToFormat(QImage::Format_RGB32);
                               // The preview is brighter than the photo, so the colour's
                               // proportions tell the place: red and green against blue.
                               for (double t : {0.5, 0.9}) {
                                   const double px = r.Left + (d.width() - r.Left) * t;
                                   const double py = r.Top + (r.Bottom - r.Top) * t;
                                   const QRgb got = screen.pixel(m.ToBuffer(px, py).toPoint());
                                   const QRgb want = PhotoColour(int(px / fx), int(py / fx));
                                   ASSERT_GT(qBlue(got), 0);
                                   EXPECT_NEAR(double(qRed(got)) / qBlue(got), double(qRed(want)) / qBlue(want), 0.05)
                                       << "at " << t << ": the screen shows another part of the photo";
                                   EXPECT_NEAR(double(qGreen(got)) / qBlue(got), double(qGreen(want)) / qBlue(want), 0.05)
                                       << "at " << t << ": the screen shows another part of the photo";
                               }
                               qvtest::Click(crop->Button2);
                               result = crop->Result;
                           });
    // OK cut the part on the photo, up to its right edge.
    ASSERT_FALSE(result.Empty());
    EXPECT_GE(RedComponent(result.Pixel(result.Width() - 1, 0)), 250);
}

}  // namespace
