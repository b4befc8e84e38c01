// What a tool shows over the photo (the brush ring, a crop frame) stays on
// the screen: a save, a copy, full screen and save for the web take the
// picture the arrow tool would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include "document/save/SaveFormats.h"
#include "document/view/TFull.h"
#include "output/web/TFormWebSaver.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/controls/ImageButton.h"
#include "shell/mainform/TMainForm.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// The largest difference of one channel between two pictures of one size.
int MaxDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

class SaveWithToolsTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        TIEBitmap photo(900, 700);
        for (int y = 0; y < photo.Height(); ++y)
            for (int x = 0; x < photo.Width(); ++x)
                photo.SetPixel(x, y, uint8_t(x / 4), uint8_t(y / 3), uint8_t(120 + (x + y) % 60));
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        QString error;
        ASSERT_TRUE(SaveImageFile(path, photo, TImageIOParams{}, &error)) << error.toStdString();
        form->resize(1100, 800);
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
        picture = form->ImgView->Bitmap();
        qvtest::Settle();
    }

    // Picks the tool with a click and rests the mouse on the middle of the
    // photo, at 100 %, where a brush draws its ring.
    void Pick(TImageButtonIndex* tool)
    {
        qvtest::Click(tool);
        form->ImgView->SetScale(1.0);
        QWidget* viewport = form->ImgView->viewport();
        QTest::mouseMove(viewport, viewport->rect().center() + QPoint(7, 5));
        qvtest::Settle();
    }

    // "Сохранить как..." by its key, as PNG; the picture read back.
    QImage SaveAs(const QString& name, bool holdsPicture)
    {
        const QString path = dir.filePath(name);
        qvtest::ScriptedDialogs dialogs;
        if (holdsPicture)
            dialogs.Message(IDNO);  // "Принять текущие изменения?": the tool gives the picture back
        dialogs.File(path, sfPng - 1);
        // The shortcut reaches only the active window.
        EXPECT_TRUE(qvtest::Activate(form.get()));
        qvtest::PressKey(form->ImgView->viewport(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.Pending() == 0; }, 5000)) << "the save dialog never opened";
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir dir;
    TBitmap32 picture;
};

}  // namespace

TEST_F(SaveWithToolsTest, EveryToolSavesThePictureTheArrowToolSaves)
{
    Pick(form->mtArrow);
    const QImage arrow = SaveAs(QStringLiteral("arrow.png"), false);
    ASSERT_EQ(arrow.size(), QSize(900, 700));
    EXPECT_EQ(arrow, picture.ToQImage().convertToFormat(QImage::Format_RGB32));
    struct Tool {
        TImageButtonIndex* TMainForm::*button;
        bool holdsPicture;
    };
    const Tool tools[] = {
        {&TMainForm::mtHand, false},     {&TMainForm::mtZoom, false},    {&TMainForm::BtBrush, false},
        {&TMainForm::btBluren, false},   {&TMainForm::btSharpen, false}, {&TMainForm::btStamp, false},
        {&TMainForm::btContrast, false}, {&TMainForm::BtLight, false},   {&TMainForm::BtDark, false},
        {&TMainForm::btSat, false},      {&TMainForm::btColorize, false}, {&TMainForm::btLastik, false},
        {&TMainForm::BtCrop, true},
    };
    for (const Tool& t : tools) {
        TImageButtonIndex* button = form.get()->*t.button;
        SCOPED_TRACE(button->objectName().toStdString());
        Pick(button);
        EXPECT_EQ(SaveAs(button->objectName() + QStringLiteral(".png"), t.holdsPicture), arrow);
        Pick(form->mtArrow);
    }
}

// The other roads from the one merge: copy, full screen and save for the
// web, each with the brush ring on the photo.
TEST_F(SaveWithToolsTest, CopyFullScreenAndWebTakeThePictureWithoutTheRing)
{
    const QImage expected = picture.ToQImage().convertToFormat(QImage::Format_RGB32);
    Pick(form->BtBrush);
    qvtest::PressKey(form->ImgView->viewport(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), expected);

    // The full-screen window is answered from a poll once it is up (its own
    // showing is not what this test looks at); it gives up after a while.
    Pick(form->BtBrush);
    QImage fullScreen;
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (TFull* full : form->findChildren<TFull*>())
            if (full->isVisible()) {
                poll.stop();
                fullScreen = full->Image321->Bitmap().ToQImage().convertToFormat(QImage::Format_RGB32);
                full->reject();
                return;
            }
        if (++tries > 300)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->reject();
    });
    poll.start(10);
    qvtest::ClickMenuItem(*form, QStringLiteral("N11"));
    poll.stop();
    EXPECT_EQ(fullScreen, expected);

    // The original page of save for the web shows the photo as a quality-100
    // JPEG once its timer ran, a few levels off the photo at sharp edges; the
    // picture it shows with the ring on the photo is the one it shows with
    // the arrow tool.
    const auto webPicture = [&] {
        QImage shown;
        EXPECT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("WebSaverMI")); },
                                           [&](QWidget& window) {
                                               auto* web = qobject_cast<TFormWebSaver*>(&window);
                                               ASSERT_NE(web, nullptr);
                                               ASSERT_TRUE(QTest::qWaitFor([web] { return web->Encodings() > 0; }, 10000));
                                               shown = web->OriginalImg->Bitmap().ToQImage().convertToFormat(
                                                   QImage::Format_RGB32);
                                           }));
        return shown;
    };
    Pick(form->mtArrow);
    const QImage webArrow = webPicture();
    ASSERT_EQ(webArrow.size(), expected.size());
    Pick(form->BtBrush);
    const QImage webBrush = webPicture();
    EXPECT_EQ(MaxDifference(webBrush, webArrow), 0) << "the ring reached the web saver's picture";
}
