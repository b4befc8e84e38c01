// The thumbnail lists show their selected picture untinted, its caption
// kept, with a frame around it: each list is reached as a user reaches it
// and clicked with the mouse; the screen is compared before and after.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "corrections/autofix/TENH.h"
#include "corrections/crop/CropTool.h"
#include "corrections/toning/TFormToning.h"
#include "effects/catalogue/EffectArea.h"
#include "effects/catalogue/TFormEffect.h"
#include "effects/pickers/TBrowseEffect.h"
#include "effects/pickers/TSelectMix.h"
#include "effects/pickers/TTexturesCat.h"
#include "effects/stylize/TStylizePanels.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "shell/controls/ImageButton.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

using qvtest::Click;
using qvtest::ClickMenuItem;
using qvtest::WithNextWindow;

// Each case in the test's table walks from the main form to one list and hands it to
// ExpectFramedSelection. That function grabs the list's viewport, clicks a row that is not
// selected and grabs again, so the first grab is the reference for every later comparison. Pixels
// well inside the row must match it, while a line close to the row's top edge must mostly differ.
// All cases share one form and one photo, opened once before the loop.
class SelectionFrameTest : public qvtest::MainFormFixture {
protected:
    void OpenPhoto()
    {
        TIEBitmap bmp(160, 120);
        // The channels stay within a byte over the whole picture: red reaches 159, green 238, and
        // blue falls from 200 to 41, so no value wraps and the gradient has no jumps.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                bmp.SetPixel(x, y, uint8_t(x), uint8_t(y * 2), uint8_t(200 - x));
        const QString path = dir.filePath(QStringLiteral("p.png"));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
        ASSERT_TRUE(qvtest::WaitShown(form.get()));
    }
    QTemporaryDir dir;
};

// Compares colour channels one by one and ignores alpha. A difference of 2 still counts as equal,
// so 100 matches 102 but not 103.
bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// Clicks a row that is not selected yet: inside the frame the screen shows
// exactly what it showed unselected (picture and caption), and the frame's
// edge changed.
void ExpectFramedSelection(QAbstractItemView* list, const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->model());
    const QAbstractItemModel& model = *list->model();
    ASSERT_GE(model.rowCount(), 2);
    // Thumbnails decoded in the background finish first.
    if (auto* grid = qobject_cast<TThumbnailGrid*>(list)) {
        // Only a TThumbnailGrid has this busy state to wait for; other views go straight on. A
        // thumbnail arriving between the two grabs would be counted as a change made by the
        // selection.
        ASSERT_TRUE(QTest::qWaitFor([grid] { return !grid->Model()->IsBusy(); }, 5000));
    }
    // Takes row 1 unless it is already selected, then row 0, which is why two rows are required.
    // Clicking a selected row would put the frame in both grabs and leave nothing to compare.
    const int row = list->selectionModel()->isRowSelected(1, QModelIndex()) ? 0 : 1;
    const QModelIndex index = model.index(row, 0);
    // Scrolling comes before visualRect, whose result is in viewport coordinates and moves with
    // the scroll position.
    list->scrollTo(index);
    QCursor::setPos(list->window()->mapToGlobal(QPoint(-50, -50)));  // no hover on the row
    ASSERT_TRUE(qvtest::WaitShown(list));
    const QRect rect = list->visualRect(index);
    // The loops below use this rectangle to index the grabs, so the row has to lie wholly inside
    // the viewport.
    ASSERT_TRUE(list->viewport()->rect().contains(rect));
    // The scroll and the hover's end have reached the screen once two grabs agree.
    const QImage before = qvtest::WaitScreenStill(list->viewport());

    Click(list->viewport(), rect.center());
    // The pointer returns to where it was for the first grab, so that hover cannot be what differs
    // between the two.
    QCursor::setPos(list->window()->mapToGlobal(QPoint(-50, -50)));
    ASSERT_TRUE(list->selectionModel()->isRowSelected(row, QModelIndex()));
    // Counts the changed pixels on one horizontal line, one pixel below the row's top, leaving out
    // about 8 pixels at each end. For a row at x 0 that is 120 wide, x runs from 8 to 110, which
    // makes 103 samples.
    auto frameOf = [&](const QImage& shot) {
        int n = 0;
        for (int x = rect.left() + 8; x < rect.right() - 8; ++x)
            n += !Near(before.pixel(x, rect.top() + 1), shot.pixel(x, rect.top() + 1));
        return n;
    };
    // The selection's paint reaches the screen a moment after the click.
    const QImage after = qvtest::WaitScreen(list->viewport(), [&](const QImage& shot) {
        // The same limit as the final check: a 120 wide row needs more than 52 changed samples. A
        // few stray pixels therefore do not end the wait early.
        return frameOf(shot) > (rect.width() - 16) / 2;
    });

    // Five pixels off each side keep the frame itself out of the comparison; a 120 by 100 row is
    // compared over 110 by 90.
    const QRect inside = rect.adjusted(5, 5, -5, -5);
    int changed = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            changed += !Near(before.pixel(x, y), after.pixel(x, y));
    EXPECT_EQ(changed, 0) << "pixels inside the frame changed";
    const int frame = frameOf(after);
    EXPECT_GT(frame, (rect.width() - 16) / 2) << "no frame around the selected row";
}

// The check runs inside open, not after it, because most of the lists belong to a window that is
// handed only to a callback.
struct Case {
    const char* name;
    std::function<void(TMainForm&)> open;  // opens the list and checks it
};

TEST_F(SelectionFrameTest, SelectedThumbnailsKeepTheirColoursAndCaptionsInAFrame)
{
    OpenPhoto();
    // The effects catalogue and the pickers reached from it.
    auto catalogue = [](TMainForm& f, const char* item, const std::function<void(TFormEffect&)>& inside) {
        // The first lambda triggers the menu item and the second receives the window that appears,
        // so everything done in the catalogue has to happen inside it.
        WithNextWindow([&] { ClickMenuItem(f, QString::fromLatin1(item)); },
                       [&](QWidget& w) {
                           auto* effects = dynamic_cast<TFormEffect*>(&w);
                           ASSERT_TRUE(effects);
                           inside(*effects);
                       });
    };
    const Case cases[] = {
        {"effects catalogue",
         [&](TMainForm& f) {
             catalogue(f, "N105", [](TFormEffect& w) { ExpectFramedSelection(w.Presets[ecColour], "presets"); });
         }},
        {"wood list",
         [&](TMainForm& f) {
             catalogue(f, "N102", [](TFormEffect& w) {
                 // The stylize page is switched by index, and the wood list is used only after the
                 // switch has settled.
                 w.Modes[ecStylize]->setCurrentIndex(4);
                 qvtest::Settle();
                 ExpectFramedSelection(w.Stylize->WoodBase, "wood");
             });
         }},
        {"texture chooser",
         [&](TMainForm& f) {
             catalogue(f, "N102", [](TFormEffect& w) {
                 w.Modes[ecStylize]->setCurrentIndex(3);
                 qvtest::Settle();
                 Click(w.Stylize->PenDText);
                 // The chooser opens on top of the catalogue, so this call is nested in the
                 // catalogue's own callback.
                 WithNextWindow([&] { Click(w.Stylize->LoadPText); },
                                [](QWidget& d) {
                                    auto* textures = dynamic_cast<TTexturesCat*>(&d);
                                    ASSERT_TRUE(textures);
                                    ExpectFramedSelection(textures->MV1, "textures");
                                });
             });
         }},
        {"mix chooser",
         [&](TMainForm& f) {
             catalogue(f, "N105", [](TFormEffect& w) {
                 // The picker comes first: one of its buttons is clicked, and only afterwards is
                 // MixChoose pressed in the catalogue to open the list under test.
                 WithNextWindow([&] { w.PickerM->trigger(); },
                                [](QWidget& d) {
                                    auto* picker = dynamic_cast<TBrowseEffect*>(&d);
                                    ASSERT_TRUE(picker);
                                    Click(picker->Buttons[7]);
                                });
                 qvtest::Settle();
                 WithNextWindow([&] { Click(w.MixChoose); },
                                [](QWidget& d) {
                                    auto* mix = dynamic_cast<TSelectMix*>(&d);
                                    ASSERT_TRUE(mix);
                                    ExpectFramedSelection(mix->MV1, "mix");
                                });
             });
         }},
        {"toning presets",
         [](TMainForm& f) {
             WithNextWindow([&] { ClickMenuItem(f, QStringLiteral("ToningMI")); },
                            [](QWidget& w) {
                                auto* toning = dynamic_cast<TFormToning*>(&w);
                                ASSERT_TRUE(toning);
                                // The list may fill after the window appears, and
                                // ExpectFramedSelection demands two rows at once without waiting
                                // for them.
                                ASSERT_TRUE(QTest::qWaitFor([toning] { return toning->IENM0->count() >= 2; }, 5000));
                                // The thumbnails of the photo come with the presets; their
                                // paint is waited for on the screen.
                                ExpectFramedSelection(toning->IENM0, "toning");
                            });
         }},
        {"crop presets",
         [](TMainForm& f) {
             Click(f.BtCrop);
             TCropTool* crop = TCropTool::Of(&f);
             ASSERT_TRUE(crop && crop->IsOpen());
             ExpectFramedSelection(crop->CropPresetMView, "crop");
             // The crop panel is reached through the main form and not through WithNextWindow, so
             // the case closes it itself before the next one uses the form.
             Click(crop->CropCancel);
         }},
        {"enhancement variants",
         [](TMainForm& f) {
             WithNextWindow([&] { ClickMenuItem(f, QStringLiteral("N111")); },
                            [](QWidget& w) {
                                auto* enhance = dynamic_cast<TENH*>(&w);
                                ASSERT_TRUE(enhance);
                                ASSERT_TRUE(QTest::qWaitFor([enhance] { return enhance->MV1->count() >= 2; }, 5000));
                                ExpectFramedSelection(enhance->MV1, "enhance");
                            });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT leaves only the function or lambda it stands in, so the remaining lists
        // are still tried, each under its own trace name.
        c.open(*form);
    }
}

}  // namespace
