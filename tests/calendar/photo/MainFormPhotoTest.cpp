/*
 * Runs the photo page against a real main form with a generated year calendar, from the page's
 * controls to the layer on the form's image view. The fixture generates the calendar first,
 * because the area for the photo is taken from its result. Dialog texts are collected and answered
 * with OK, so no test waits for a user. Regeneration is only counted, and the tests place the
 * photo themselves by calling MainFormAddAutoPhoto.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "calendar/generator/GeneratorCalendar.h"
#include "calendar/layout/TypeCalendar.h"
#include "calendar/photo/MainFormCalendarPhoto.h"
#include "calendar/photo/TCropLa.h"
#include "effects/pickers/THolderForms.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

QString Save(const QString& path, int w, int h, TColor32 c)
{
    TBitmap32 b;
    b.SetSize(w, h);
    b.Clear(c);
    EXPECT_TRUE(b.ImageView().save(path, "PNG"));
    return path;
}

class CalendarPhotoOnMainForm : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        TInfoOfGen info;
        info.Width = 900;
        info.Height = 1200;
        info.TypeCalendar = TTypeCalendar::YearCalendar;
        info.TypeTemplate = TTypeTemplate::Year_Portrait_HeadTop1;
        info.TypeAntiAliasing = 1;
        info.DataCalendar.Year = 2026;
        info.InfoHeadCalendar.HeadCalendarText = "2026";
        info.InfoHeadCalendar.CoefSizeText = 1;
        gen = std::make_unique<GeneratorCalendar>(form->ImgView);
        ASSERT_TRUE(gen->Generate(info));
        area = gen->source1()->freeRectRegion;
        // The photo area comes from the layout, so a calendar that leaves no room would make the
        // later checks meaningless.
        ASSERT_GT(area.Width(), 10);
        // The host has to exist before the page does, so it gets the address of pagePtr and not
        // the page itself. The pointer must be set right after construction, before a callback
        // needs it.
        page = new TCalendarPhotoPage(MainFormPhotoHost(
            form.get(), &pagePtr, [this] { return area; }, [this] { ++regenerated; }));
        pagePtr = page;
        page->AddFilename->setText(Save(dir.filePath("photo.png"), 400, 300, Color32(0, 200, 0)));
        // Stands in for message boxes: the text is kept for the checks and the answer is OK at
        // once.
        SetDialogHandler([this](const TDialogRequest& r) {
            messages << r.text;
            return TDialogAnswer{mrOk, {}, 0, {}};
        });
    }
    // The handlers are cleared first because the dialog handler captures this fixture. The page
    // and the generator were both built on the form, so they go before the base class tears it
    // down.
    void TearDown() override
    {
        SetDialogHandler({});
        SetModalShowHook({});
        delete page;
        gen.reset();
        MainFormFixture::TearDown();
    }
    // Counts by tag alone, because the calendar itself may have layers on the same view.
    int PhotoLayers() const
    {
        int n = 0;
        for (int i = 0; i < form->ImgView->Layers().Count(); ++i)
            n += form->ImgView->Layers().Items(i)->Tag == kCalendarPhotoTag;
        return n;
    }

    QTemporaryDir dir;
    std::unique_ptr<GeneratorCalendar> gen;
    TCalRect area;
    TCalendarPhotoPage* page = nullptr;
    TCalendarPhotoPage* pagePtr = nullptr;
    QStringList messages;
    int regenerated = 0;
};

TEST_F(CalendarPhotoOnMainForm, PhotoWithMaskAndFrameLandsInThePhotoArea)
{
    // The mask and frame are chosen by writing paths into the fields of their own windows, which
    // the placement reads through the form.
    Maska(form.get())->MaskFile->setText(Save(dir.filePath("mask.png"), 20, 20, clWhite32));
    Frama(form.get())->PhotoFrame->setText(Save(dir.filePath("23.png"), 16, 16, Color32(90, 40, 10)));
    Frama(form.get())->Dal->setValue(5);
    // The mask first (the decoration radios choose one of the two), then the frame.
    page->DMask->setChecked(true);
    MainFormAddAutoPhoto(form.get(), page, area);
    page->DFrame->setChecked(true);
    MainFormAddAutoPhoto(form.get(), page, area);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(';').toStdString();
    // Two placements but one layer: the framed photo replaced the masked one.
    ASSERT_EQ(PhotoLayers(), 1);
    TBitmapLayer* photo = nullptr;
    for (int i = 0; i < form->ImgView->Layers().Count(); ++i)
        if (form->ImgView->Layers().Items(i)->Tag == kCalendarPhotoTag)
            photo = dynamic_cast<TBitmapLayer*>(form->ImgView->Layers().Items(i));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->Location(), (TLayerRect{double(area.Left), double(area.Top), double(area.Right),
                                             double(area.Bottom)}));
    // The frame enlarges the bitmap, while the location stays equal to the area, so the layer
    // scales the framed picture down into it.
    EXPECT_GT(photo->Bitmap().Width(), area.Width());   // framed inside its place

    page->DMask->setChecked(true);
    // The mask gone: the message, and no photo layer is left on the page.
    Maska(form.get())->MaskFile->setText(dir.filePath("gone.png"));
    // Switching back to the mask with its file missing has to remove the framed photo that is
    // still on the page.
    MainFormAddAutoPhoto(form.get(), page, area);
    EXPECT_TRUE(messages.contains(QStringLiteral("Пожалуйста, выберите маску.")));
    EXPECT_EQ(PhotoLayers(), 0);
}

TEST_F(CalendarPhotoOnMainForm, CropWindowOkStoresTheCropAndRegenerates)
{
    page->show();
    ASSERT_TRUE(qvtest::WaitShown(page));
    // The crop button depends on this choice, so manual crop is selected before Cadros is clicked.
    qvtest::Click(page->ManualCrop);
    // Must be installed before the click on Cadros, as the crop dialog runs modally inside it. The
    // cast lets other dialogs pass untouched.
    SetModalShowHook([](QDialog& d) {
        if (auto* crop = qobject_cast<TCropLa*>(&d)) {
            // Reaches past the top left corner of the 400 x 300 photo, so clamping gives 0..200 by
            // 0..150, the size expected below.
            crop->FSelection->SetLocation(TLayerRect{-50, -50, 200, 150});
            crop->Button2->click();
        }
    });
    qvtest::Click(page->Cadros);
    EXPECT_EQ(regenerated, 1);
    EXPECT_EQ(page->ManualCropResult.Width(), 200);
    EXPECT_EQ(page->ManualCropResult.Height(), 150);
    // The regeneration callback only counts, so the stored crop is put on the page here.
    MainFormAddAutoPhoto(form.get(), page, area);
    EXPECT_EQ(PhotoLayers(), 1);
}

}  // namespace
