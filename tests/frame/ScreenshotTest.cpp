// Renders the main window with a picture into docs/screenshots when asked:
//   QV_SCREENSHOT_DIR=docs/screenshots build/test_frame --gtest_filter=Screenshots.*
// Without the variable there is nothing to do.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <cmath>

#include "platform/gr32/TImgView32.h"
#include "shell/Globals.h"
#include "shell/controls/ImageButton.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace {

// A made-up landscape: sky, sun, hills and a lake.
void PaintLandscape(TBitmap32& bmp, int w, int h)
{
    bmp.SetSize(w, h);
    QImage img = bmp.ImageView();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(250, 200, 150));
    p.fillRect(QRectF(0, 0, w, h), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 140));
    p.drawEllipse(QPointF(w * 0.72, h * 0.3), h * 0.08, h * 0.08);
    const QColor hills[3] = {QColor(70, 110, 90), QColor(50, 100, 60), QColor(40, 80, 45)};
    for (int k = 0; k < 3; ++k) {
        QPainterPath path;
        path.moveTo(0, h);
        for (int x = 0; x <= w; x += 8)
            path.lineTo(x, h * (0.5 + 0.08 * k) - h * 0.08 * std::sin(x * (0.004 + 0.002 * k) + k));
        path.lineTo(w, h);
        path.closeSubpath();
        p.setBrush(hills[k]);
        p.drawPath(path);
    }
    QLinearGradient lake(0, h * 0.8, 0, h);
    lake.setColorAt(0, QColor(90, 140, 190));
    lake.setColorAt(1, QColor(40, 80, 130));
    p.fillRect(QRectF(0, h * 0.82, w, h * 0.18), lake);
    p.end();
    // The painter leaves premultiplied-looking alpha only where it drew;
    // the picture is opaque.
    for (int y = 0; y < h; ++y) {
        TColor32* row = bmp.ScanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] |= 0xFF000000u;
    }
}

}  // namespace

TEST(Screenshots, MainWindowWithAPicture)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
    qvtest::PrepareProgramRun();
    TMainForm form;
    form.show();
    form.resize(1280, 860);
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    PaintLandscape(form.ImgView->Bitmap(), 3000, 2000);
    form.ImgView->Changed();
    form.SetVisibleActionPanel(false);
    form.pnlImage->show();
    form.SetImageInterpolateCheck(true);
    QCoreApplication::processEvents();
    form.OtherMainForm->SetPanelNexPhotoSize();
    form.ScaleFitImg();
    // The hand tool's cursor for the picture; the shot tests no control.
    form.mtHand->Click();
    QCoreApplication::processEvents();
    QDir().mkpath(dir);
    ASSERT_TRUE(form.grab().save(QDir(dir).filePath(QStringLiteral("main-picture-1280x860.png"))));
}

// The main window maximized over a picture on the whole screen, as the user
// sees it: run under a virtual X server of the wanted size with a window
// manager (scripts/screenshots), or offscreen for the window alone.
TEST(Screenshots, MainWindowMaximizedWithAPicture)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
    qvtest::PrepareProgramRun();
    TMainForm form;
    form.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    PaintLandscape(form.ImgView->Bitmap(), 4000, 2667);
    form.ImgView->Changed();
    form.SetVisibleActionPanel(false);
    form.pnlImage->show();
    form.SetImageInterpolateCheck(true);
    form.StatusPanels[0]->setText(QStringLiteral("/home/user/Фото/Озеро.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }, qvtest::kWindowWaitMs));
    ASSERT_TRUE(qvtest::WaitShown(&form));
    form.OtherMainForm->SetPanelNexPhotoSize();
    form.ScaleFitImg();
    // The whole screen is taken below: what it shows must be the final paint.
    (void)qvtest::WaitScreenStill(&form);
    QScreen* screen = form.screen();
    ASSERT_TRUE(screen);
    const QSize size = screen->geometry().size();
    // The whole screen, window frame included, where the platform can show it.
    QPixmap shot = QGuiApplication::platformName() == QLatin1String("xcb") ? screen->grabWindow(0) : form.grab();
    ASSERT_FALSE(shot.isNull());
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(
        QDir(dir).filePath(QStringLiteral("main-photo-%1x%2.png").arg(size.width()).arg(size.height()))));
}
