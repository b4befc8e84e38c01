// The wait notice as the screen shows it while a long command works.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/dialogs/TWaitForm.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

class WaitNoticeOnScreen : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        SetWaitNoticeHook({});
        MainFormFixture::TearDown();
    }
};

// The notice's face: mostly its own background, with the dark letters of
// its two lines; an unpainted window shows whatever lay below it.
bool ShowsTheNotice(const QImage& grab, QRgb background)
{
    if (grab.isNull())
        return false;
    const QImage img = grab.convertToFormat(QImage::Format_RGB32);
    int plain = 0, dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            plain += (p & 0xFFFFFFu) == (background & 0xFFFFFFu);
            dark += qGray(p) < 90;
        }
    return plain > img.width() * img.height() / 2 && dark > 40;
}

// "Сильное размытие" chosen from its menu on a 24 MP photo: the notice is on
// the screen, painted, once it says so (the blur already runs behind it),
// and stays painted in every look the screen gives until the blur has ended
// (taken from a thread of the test, the interface thread waiting for the
// work).
TEST_F(WaitNoticeOnScreen, IsPaintedBeforeAndWhileALongBlurRuns)
{
    QTemporaryDir dir;
    TBitmap32 photo(6000, 4000);
    for (int y = 0; y < photo.Height(); ++y) {
        TColor32* row = photo.ScanLine(y);
        for (int x = 0; x < photo.Width(); ++x)
            row[x] = Color32(uint8_t(x), uint8_t(y), 90);
    }
    const QString path = dir.filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(SaveImageFile(path, Bitmap32ToNewIEBitmap(photo), TImageIOParams{}, nullptr));
    form->OpenNewFile(path);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));

    QScreen* screen = QGuiApplication::primaryScreen();
    std::mutex grabbing;  // held while a look is taken, so none straddles the hiding
    std::atomic<bool> working{false}, done{false};
    QRect area;
    QRgb background = 0;
    QImage atStart;
    std::vector<QImage> during;
    SetWaitNoticeHook([&](QWidget& notice, bool shown) {
        std::lock_guard<std::mutex> lock(grabbing);
        if (shown) {
            area = notice.geometry();
            background = notice.palette().color(QPalette::Window).rgb();
            atStart = qvtest::GrabScreen(&notice);
        }
        working = shown;
    });
    std::thread looker([&] {
        while (!done) {
            {
                std::lock_guard<std::mutex> lock(grabbing);
                if (working)
                    during.push_back(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // On one thread the blur lasts long enough for several looks on any
    // machine (on all cores of a fast one it may end within two).
    qv::SetParallelThreadCount(1);
    auto allCores = qScopeGuard([] { qv::SetParallelThreadCount(0); });
    qvtest::ClickMenuItem(*form, QStringLiteral("N153"));
    done = true;
    looker.join();
    SetWaitNoticeHook({});

    ASSERT_FALSE(area.isEmpty()) << "the notice never showed";
    EXPECT_TRUE(ShowsTheNotice(atStart, background)) << "blank when the work started";
    ASSERT_GE(during.size(), 3u) << "the blur was too short to look at";
    int blank = 0;
    for (const QImage& look : during)
        blank += !ShowsTheNotice(look, background);
    EXPECT_EQ(blank, 0) << "of " << during.size() << " looks while the blur ran";
}

}  // namespace
