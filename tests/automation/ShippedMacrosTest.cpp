/*
 * Walks the category folders under the program's Actions folder, loads each macro file and plays
 * it on a freshly opened photo, expecting success, no error text and changed pixels.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "automation/MacrosManager.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/Globals.h"
#include "support/MainFormFixture.h"

namespace {

class ShippedMacrosTest : public qvtest::MainFormFixture {};

}  // namespace

// Every macro the program ships replays on a photo: each of its steps has a
// player, so none stops with "operation not available".
TEST_F(ShippedMacrosTest, EveryShippedMacroReplaysOnAPhoto)
{
    QTemporaryDir dir;
    // The channels run in different directions and none wraps: red reaches 236, green 139, and
    // blue falls to 141. The photo is neither flat nor grey, so tone and colour steps have
    // something to change.
    TIEBitmap photo(60, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            photo.SetPixel(x, y, uint8_t(x * 4), uint8_t(100 + y), uint8_t(200 - x));
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(SaveImageFile(path, photo, TImageIOParams{}, nullptr));

    const QDir actions(ProgramDir + QStringLiteral("/Actions"));
    int played = 0;
    for (const QString& category : actions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(actions.filePath(category));
        for (const QString& file : folder.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
            SCOPED_TRACE((category + QLatin1Char('/') + file).toStdString());
            QString error;
            std::unique_ptr<TMacros> macros = TMacros::Load(folder.filePath(file), &error);
            ASSERT_TRUE(macros) << error.toStdString();
            ASSERT_GT(macros->OperationsCount(), 0);
            // Reopened for each macro, so one macro's result is not the next one's input.
            form->OpenNewFile(path);
            ASSERT_TRUE(form->HasPicture());
            const TBitmap32 before = form->ImgView->Bitmap();
            EXPECT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            // A macro that reports success but leaves the photo alone fails here.
            EXPECT_NE(form->ImgView->Bitmap(), before);
            ++played;
        }
    }
    // With an empty or absent folder the loops would run no checks and the test would pass without
    // this.
    EXPECT_GT(played, 0);
}
