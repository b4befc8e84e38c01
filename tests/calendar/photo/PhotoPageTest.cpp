/*
 * Tests the photo page apart from the main form: its outside actions go through host callbacks,
 * which here only count calls or return prepared answers. Clicks on the page's buttons and radios
 * then show which callbacks run and which controls become enabled. The last test checks the button
 * effect dialog in a similar way, with a callback that passes its picture on to a layer.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "calendar/photo/TCalendarPhotoPage.h"
#include "platform/dialogs/Dialogs.h"
#include "support/WindowDriver.h"

namespace {

// What the page asked of its host, plus the status text and file name the host will answer with.
// Tests change those two between clicks.
struct Calls {
    int placed = 0, flattened = 0, crop = 0;
    QString status;
    QString chosen;
};

// The callbacks hold a reference to the Calls object, so it must be declared before the page and
// outlive it.
TCalendarPhotoPage::THost HostFor(Calls& c)
{
    TCalendarPhotoPage::THost h;
    h.statusText = [&c] { return c.status; };
    h.addAutoPhoto = [&c] { ++c.placed; };
    h.flatten = [&c] { ++c.flattened; };
    h.isImageExt = [](const QString& f) { return f.endsWith(QStringLiteral(".jpg")); };
    h.openImageFileName = [&c] { return c.chosen; };
    // The frame dialog answers OK and the mask dialog Cancel, so both outcomes are covered without
    // opening either.
    h.execFrameDialog = [] { return int(mrOk); };
    h.execMaskDialog = [] { return int(mrCancel); };
    h.execCropDialog = [&c] { ++c.crop; return int(mrOk); };
    return h;
}

}  // namespace

TEST(CalendarPhotoPage, ChoosingAFilePlacesThePhotoUnlessANewCalendarIsBeingSetUp)
{
    Calls c;
    TCalendarPhotoPage page(HostFor(c));
    page.show();
    ASSERT_TRUE(qvtest::WaitShown(&page));
    QStringList messages;
    SetDialogHandler([&](const TDialogRequest& r) {
        messages << r.caption + QLatin1Char('|') + r.text;
        return TDialogAnswer{mrOk, {}, 0, {}};
    });

    // Refused by its extension alone: the message appears, the name field stays empty and nothing
    // is placed.
    c.chosen = QStringLiteral("/tmp/notes.txt");
    qvtest::Click(page.Button4);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Внимание!|Выбранный файл не является изображением."));
    EXPECT_TRUE(page.AddFilename->text().isEmpty());
    EXPECT_EQ(c.placed, 0);

    // Switched on so that the next choice of a file has something to reset. An earlier crop does
    // not carry over to a new photo.
    qvtest::Click(page.ManualCrop);
    EXPECT_TRUE(page.Cadros->isEnabled());
    c.chosen = QStringLiteral("/tmp/a.jpg");
    qvtest::Click(page.Button4);
    EXPECT_EQ(page.AddFilename->text(), c.chosen);
    EXPECT_FALSE(page.ManualCrop->isChecked());
    EXPECT_FALSE(page.Cadros->isEnabled());
    EXPECT_EQ(c.placed, 1);
    EXPECT_EQ(c.flattened, 1);

    // With this status text the photo is not placed, but flatten is still called, so only the
    // second count grows.
    c.status = QStringLiteral("Новый календарь");
    qvtest::Click(page.Button4);
    EXPECT_EQ(c.placed, 1);
    EXPECT_EQ(c.flattened, 2);
    // The handler refers to the local message list and must not stay installed after the test
    // ends.
    SetDialogHandler({});
}

TEST(CalendarPhotoPage, RadiosEnableTheirButtons)
{
    Calls c;
    TCalendarPhotoPage page(HostFor(c));
    page.show();
    ASSERT_TRUE(qvtest::WaitShown(&page));
    qvtest::Click(page.DFrame);
    EXPECT_TRUE(page.AddDFrame->isEnabled());
    qvtest::Click(page.AddDFrame);  // OK: placed again
    EXPECT_EQ(c.placed, 1);
    qvtest::Click(page.DSimple);  // back to the plain photo after an OK frame: placed again
    EXPECT_FALSE(page.AddDFrame->isEnabled());
    EXPECT_EQ(c.placed, 2);
    // The mask choice is kept out of sight (presets still choose it), so its
    // button's routine is called as a preset's choice reaches it.
    page.AddDMaskClick();  // cancelled: nothing
    EXPECT_EQ(c.placed, 2);

    qvtest::Click(page.ManualCrop);
    ASSERT_TRUE(page.Cadros->isEnabled());
    qvtest::Click(page.NoPhoto);
    EXPECT_FALSE(page.Button4->isEnabled());
    EXPECT_FALSE(page.ManualCrop->isEnabled());
    EXPECT_FALSE(page.Cadros->isEnabled());
    // A click on a disabled button does nothing, so the crop count stays at 0.
    qvtest::Click(page.Cadros);
    EXPECT_EQ(c.crop, 0);
    qvtest::Click(page.AutoPhoto);  // the manual crop chosen before holds again
    // NoPhoto only disabled the manual crop and did not uncheck it, so returning to AutoPhoto
    // enables the button again.
    EXPECT_TRUE(page.Cadros->isEnabled());
    EXPECT_EQ(page.Cadros->text(), QStringLiteral("Кадрирование фото"));
    qvtest::Click(page.Cadros);
    EXPECT_EQ(c.crop, 1);
}

#include "calendar/photo/TEButos.h"
#include "platform/gr32/TLayers.h"

TEST(CalendarButtonEffect, OkHandsThePictureToTheLayer)
{
    TLayerCollection layers;
    // Constructing the layer with the collection enters it there, which makes it index 0 for
    // ReBord.
    auto* layer = new TBitmapLayer(&layers);
    TEButos dlg(nullptr, [&](const TBitmap32& b, int index, const TLayerRect& r) { ReBord(layers, b, index, r); });
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Эффект кнопки"));
    TBitmap32 pic;
    pic.SetSize(12, 8);
    pic.Clear(clWhite32);
    // The rectangle is 12 x 8 at (5, 6), the picture's own size. It is handed on unchanged when OK
    // is clicked.
    dlg.SetPicture(pic, 0, TLayerRect{5, 6, 17, 14});
    dlg.OkButton->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(layer->Bitmap().Width(), 12);
    EXPECT_EQ(layer->Location(), (TLayerRect{5, 6, 17, 14}));
}
