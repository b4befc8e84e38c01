// A smooth photo saved as GIF the way a user saves it: "Сохранить как..."
// from the menu, the GIF entry of the file dialog's list; the file written
// shows no bands.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "GifBanding.h"
#include "platform/imagesuite/ImageIO.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class GifSaveWindowTest : public qvtest::MainFormFixture {
protected:
    QTemporaryDir dir;
};

}  // namespace

TEST_F(GifSaveWindowTest, ASkySavedAsGifFromTheMenuShowsNoBands)
{
    const TIEBitmap sky = imgtest::SkyRamp(512, 256);
    const QString source = dir.filePath(QStringLiteral("sky.png"));
    ASSERT_TRUE(SaveImageFile(source, sky, TImageIOParams{}, nullptr));
    form->OpenNewFile(source);
    ASSERT_TRUE(form->HasPicture());
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(dir.filePath(QStringLiteral("sky")), 1);  // the second entry of the list: GIF
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs"));
        ASSERT_FALSE(dialogs.Seen().empty()) << "no file dialog";
    }
    const QString written = dir.filePath(QStringLiteral("sky.gif"));
    ASSERT_TRUE(QFile::exists(written));
    TIEBitmap back;
    QString error;
    ASSERT_TRUE(LoadImageFile(written, back, nullptr, &error)) << error.toStdString();
    imgtest::ExpectNoBands(sky, back);
}
