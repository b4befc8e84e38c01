// The calendar command on the main window: the wizard, the panel's preview,
// OK and Cancel, the style dialog, the font buttons and the holder question.
#include <gtest/gtest.h>

#include <QAction>
#include <QDate>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "automation/dispatch/FunctionDispatcher.h"
#include "calendar/panel/TCalendarPanel.h"
#include "calendar/panel/TKindBrowser.h"
#include "calendar/panel/TTemplas.h"
#include "calendar/photo/TCalendarPhotoPage.h"
#include "document/history/BmpManager.h"
#include "online/notices/QovEventsButton.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/controls/TrackBar.h"
#include "shell/dialogs/TFontBrowser.h"
#include "shell/userdata/UserDataPath.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

// Drives the calendar panel on a real main window, from the menu command to OK or Cancel. Message
// boxes are answered by a handler that records their text, and modal dialogs are worked by a hook
// installed just before the click that opens them. A typical test opens a photo, runs the wizard,
// waits for the first generation, changes controls and presses Button1 for a preview, then
// Button40 to commit or Button41 to cancel. Results are read from the panel's state, the view's
// bitmap, the history list and the recorded messages.
class CalendarPanelTest : public qvtest::MainFormFixture {
protected:
    // The base class has to run first, because the panel is looked up from the form it creates.
    void SetUp() override
    {
        MainFormFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        panel = TCalendarPanel::Of(form.get());
        ASSERT_NE(panel, nullptr);
        // The answer is read when a message appears, so a test can set messageAnswer at any time
        // before the step that asks.
        SetDialogHandler([this](const TDialogRequest& r) {
            messages << r.text;
            return TDialogAnswer{messageAnswer, {}, 0, {}};
        });
    }
    // Hooks are removed before the window is torn down, since they capture the fixture. After a
    // failed ASSERT the modal hook may also still refer to locals of a test that has already
    // returned.
    void TearDown() override
    {
        SetModalShowHook({});
        SetDialogHandler({});
        MainFormFixture::TearDown();
    }

    // Writes a test picture and opens it the way a file is opened. The first two channels follow x
    // and y, so neighbouring pixels differ; they wrap after 255, which makes column 256 start at 0
    // again. An ASSERT in here leaves only this helper, not the calling test.
    void OpenPhoto(int w, int h)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x), uint8_t(y), 200);
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    // Works the wizard: format, kind, design (-1: none), then "Создать календарь".
    void RunWizard(int format, bool year, int design, bool landscape = true)
    {
        // The trigger below returns only after the modal wizard has closed, so all the work is
        // done inside the hook, which has to be installed first.
        int shown = 0;
        SetModalShowHook([&](QDialog& d) {
            auto* w = qobject_cast<TTemplas*>(&d);
            ASSERT_NE(w, nullptr);
            ++shown;
            // Puts the wizard on its first page with the matching caption, whatever state it was
            // in before.
            w->TeTabs->setCurrentIndex(0);
            w->CreateCnd->setText(QStringLiteral("Далее >>"));
            w->CndForm->setCurrentRow(format);
            w->CreateCnd->click();  // to "Настройки"
            (year ? w->KindYear : w->KindMonth)->setChecked(true);
            w->CreateCnd->click();  // to "Шаблон"
            EXPECT_EQ(w->CreateCnd->text(), QStringLiteral("Создать календарь"));
            (landscape ? w->Albuma : w->Booka)->setChecked(true);
            if (design >= 0) {
                ASSERT_GT(w->TempView->count(), design);
                w->TempView->setCurrentRow(design);
            } else {
                // With no row selected the wizard passes no design on, and the panel's own
                // settings decide the look.
                w->TempView->clearSelection();
            }
            w->CreateCnd->click();
        });
        form->Command(QStringLiteral("N188"))->trigger();
        // The hook holds a reference to the local counter and must not outlive this call.
        SetModalShowHook({});
        EXPECT_EQ(shown, 1);
    }

    // Waits for the first generation the start schedules.
    bool WaitForCalendar()
    {
        // Runs the event loop until Cndmake is no longer active, for at most five seconds. False
        // means the time ran out.
        return QTest::qWaitFor([this] { return !panel->Cndmake.isActive(); }, 5000);
    }

    int HistoryCount() const { return form->HList->count(); }

    // Holds the test photo; the folder is deleted together with the fixture.
    QTemporaryDir dir;
    TCalendarPanel* panel = nullptr;
    QStringList messages;
    // Given to every message box. Tests change it to mrNo or IDCANCEL before the question they
    // want to refuse.
    int messageAnswer = mrOk;
};

TEST_F(CalendarPanelTest, WizardStartsTheCalendarWithTheDesignAndOkCommitsOneStep)
{
    OpenPhoto(300, 200);
    form->SaveTemp(QStringLiteral("шаг"), TMacroOperationId(0));
    // Keeps the question about unsaved changes away; its text would otherwise land in messages,
    // which must stay empty here.
    ImageModified = false;
    RunWizard(0, true, 3);
    EXPECT_TRUE(panel->CalendarPan->isVisible());
    EXPECT_TRUE(panel->Showing());
    EXPECT_EQ(form->BlockText, QStringLiteral("Создание календаря"));
    // The old picture is the calendar photo now.
    const QString photo = panel->PhotoPage->AddFilename->text();
    EXPECT_TRUE(photo.endsWith(QStringLiteral("CalenPhoto.bmp")));
    EXPECT_TRUE(QFileInfo::exists(photo));
    ASSERT_TRUE(WaitForCalendar());
    // The design's mask and background came along from the program folder.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // The mask path is put together from the program folder, so the file's existence shows that
    // the design's resources were found.
    EXPECT_TRUE(QFileInfo::exists(panel->State().maskFile));
    // Design 3 of a landscape year: style 4, backing at 50, a gradient: the A4 page turned.
    const CalendarPanelState s = panel->State();
    EXPECT_EQ(s.yearStyle, 4);
    EXPECT_TRUE(s.backing);
    EXPECT_EQ(s.background, TCalBackground::Gradient);
    // Format 0 is 2480 x 3508, and year style 4 is a landscape one, so the sides arrive swapped.
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 3508);
    EXPECT_EQ(form->ImgView->Bitmap().Height(), 2480);
    // No layers remain over the page after a preview; the calendar is part of the bitmap itself.
    EXPECT_EQ(form->ImgView->Layers().Count(), 0);
    EXPECT_EQ(panel->NameCalendar->text(), QStringLiteral("Календарь ") + panel->YearBase->currentText());

    const int before = HistoryCount();
    // OK adds exactly one history entry, the last in the list, and releases the window for other
    // functions.
    qvtest::ClickWhenShown(panel->Button40);
    EXPECT_EQ(HistoryCount(), before + 1);
    EXPECT_EQ(form->HList->item(HistoryCount() - 1)->text(), QStringLiteral("Создание календаря"));
    EXPECT_FALSE(panel->CalendarPan->isVisible());
    EXPECT_FALSE(form->BlockProcess());
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 3508);
}

TEST_F(CalendarPanelTest, PreviewAppliesStyleBackgroundAndFontChanges)
{
    // No design is chosen, so the changes below start from the panel's own settings.
    RunWizard(6, true, -1);
    ASSERT_TRUE(WaitForCalendar());

    // A background change: a solid red page.
    panel->SK->setChecked(true);
    panel->SColor->SetColor(Color32(255, 0, 0));
    qvtest::ClickWhenShown(panel->Button1);
    // A pixel near the corner shows the bare background. The alpha byte is forced to opaque on the
    // left so that only the colour is compared.
    EXPECT_EQ(form->ImgView->Bitmap().Pixel(1, 1) | 0xFF000000u, Color32(255, 0, 0));

    // A font change through the chooser.
    SetModalShowHook([](QDialog& d) {
        auto* b = qobject_cast<TFontBrowser*>(&d);
        ASSERT_NE(b, nullptr);
        b->SetSelectedColor(QColor(0, 0, 255));
        b->BoldIt->click();
        b->ButtonOk->click();
    });
    // The click runs the font chooser to its end, so the hook can be removed right after it.
    panel->FontHeadCalendarT->click();  // the month names
    SetModalShowHook({});
    EXPECT_EQ(panel->State().monthFont.color, Color32(0, 0, 255));
    EXPECT_TRUE(panel->State().monthFont.style & fsBold);
    // Only the month names were changed; the title font must still be black.
    EXPECT_EQ(panel->State().titleFont.color, clBlack32);
    // A copy, because the next preview changes the view's bitmap. It is taken after the font
    // choice and before Button1, so a difference proves that the new font reached the drawing.
    const TBitmap32 redPage = form->ImgView->Bitmap();
    qvtest::ClickWhenShown(panel->Button1);
    EXPECT_NE(form->ImgView->Bitmap(), redPage);

    // A look of the style dialog regenerates at once.
    SetModalShowHook([](QDialog& d) {
        auto* k = qobject_cast<TKindBrowser*>(&d);
        ASSERT_NE(k, nullptr);
        // Look 7 has backing, a frame and the solid colour 0xC0DCC0, which the checks below
        // expect.
        k->BitBtn[7]->click();
    });
    panel->Button8->click();
    SetModalShowHook({});
    const CalendarPanelState s = panel->State();
    EXPECT_TRUE(s.backing);
    EXPECT_EQ(s.solidColor, VclColor(0xC0DCC0));
    EXPECT_EQ(s.decor, TCalDecor::Frame);
    // Button1 was not pressed after the dialog, so the new corner colour can only come from the
    // look's own regeneration.
    EXPECT_EQ(form->ImgView->Bitmap().Pixel(1, 1) | 0xFF000000u, VclColor(0xC0DCC0));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(CalendarPanelTest, CancelAfterSeveralPreviewsReturnsTheHistoryPicture)
{
    OpenPhoto(120, 80);
    ImageModified = false;
    RunWizard(2, false, 2);
    ASSERT_TRUE(WaitForCalendar());
    panel->HeadText->setChecked(true);
    panel->GK->setChecked(true);
    // The first of two more previews. The second also switches from month to year, so the view has
    // moved well away from the stored picture before Cancel.
    qvtest::ClickWhenShown(panel->Button1);
    panel->KindYear->setChecked(true);
    panel->ComboBox1->setCurrentIndex(6);
    qvtest::ClickWhenShown(panel->Button1);
    const int count = HistoryCount();
    // The picture to come back is the one stored at the selected history row, read before Cancel
    // is pressed.
    const auto expected = form->BmpManager->GetBitmap(form->HList->currentRow());
    ASSERT_TRUE(expected);
    panel->Button41->click();
    // Previews and Cancel add no history entry and remove none.
    EXPECT_EQ(HistoryCount(), count);
    EXPECT_TRUE(form->ImgView->Bitmap() == *expected);
    EXPECT_FALSE(panel->CalendarPan->isVisible());
    EXPECT_FALSE(form->BlockProcess());
}

// "Нет" to the unsaved-changes question, then Cancel: the blank page of the
// start is back, and the status bar tells its size, not the size of the
// page the landscape design had turned.
TEST_F(CalendarPanelTest, CancelAfterNotSavingShowsTheSizeOfThePageThatIsBack)
{
    OpenPhoto(160, 120);
    ImageModified = true;
    // Declines to save, so the start goes on and the photo is replaced by a blank page.
    messageAnswer = mrNo;
    RunWizard(6, true, 3);  // 1200 x 1600 points, a landscape year design
    ASSERT_TRUE(WaitForCalendar());
    EXPECT_TRUE(messages.contains(QStringLiteral("Сохранить изменения?")));
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 1600);  // the design turned the page
    panel->Button41->click();
    const TBitmap32& page = form->ImgView->Bitmap();
    // The page returns upright at 1200 x 1600, although the preview was 1600 wide. The white
    // centre pixel shows that no calendar is left on it.
    EXPECT_EQ(page.Width(), 1200);
    EXPECT_EQ(page.Height(), 1600);
    EXPECT_EQ(page.Pixel(600, 800) | 0xFF000000u, clWhite32);
    EXPECT_EQ(form->StatusPanels[1]->text(), QStringLiteral("1200x1600"));
}

TEST_F(CalendarPanelTest, HeadKKeepsTheSliderValueOnALargePage)
{
    // An upright page of 2480 x 3508 is large enough for GenerationHeadK to shrink a free title to
    // 80.
    RunWizard(0, true, -1, false);
    ASSERT_TRUE(WaitForCalendar());
    panel->HeadText->setChecked(true);
    qvtest::TypeKeys(panel->NameCalendar, QStringLiteral("Наша семья"));
    // Three previews in a row would expose a shrunken factor written back to the slider: it would
    // drop further each time and not stay at 100.
    for (int i = 0; i < 3; ++i)
        qvtest::ClickWhenShown(panel->Button1);
    EXPECT_EQ(panel->HeadK->Position(), 100);
    EXPECT_EQ(form->ImgView->Bitmap().Height(), 3508);
}

TEST_F(CalendarPanelTest, ARefusedHolderQuestionChangesNothing)
{
    OpenPhoto(100, 100);
    // Plays the part of another function that holds the window, so the calendar command has to ask
    // before it may start.
    form->SetBlockProcess(true);
    form->BlockText = QStringLiteral("Другая функция");
    const TBitmap32 before = form->ImgView->Bitmap();
    messageAnswer = IDCANCEL;
    int wizardShown = 0;
    // Counts dialogs without working them; after the refusal none may open.
    SetModalShowHook([&](QDialog&) { ++wizardShown; });
    form->Command(QStringLiteral("N188"))->trigger();
    SetModalShowHook({});
    EXPECT_EQ(wizardShown, 0);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(panel->CalendarPan->isVisible());
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
    EXPECT_EQ(form->BlockText, QStringLiteral("Другая функция"));
    // Releases the hold that the test itself placed, so the window is torn down in its normal
    // state.
    form->SetBlockProcess(false);
    form->BlockText.clear();
}

TEST_F(CalendarPanelTest, CancellingTheFontChooserKeepsTheFont)
{
    const CalendarPanelState before = panel->State();
    SetModalShowHook([](QDialog& d) {
        auto* b = qobject_cast<TFontBrowser*>(&d);
        ASSERT_NE(b, nullptr);
        // Changes colour and style before cancelling, so a chooser that passed its choice on early
        // would be caught.
        b->SetSelectedColor(QColor(0, 255, 0));
        b->ItaIt->setChecked(true);
        b->ButtonCancel->click();
    });
    // Goes through the day, weekend, month and title font buttons. The wizard is not needed, since
    // the state can be read without a started calendar.
    for (QPushButton* button : {panel->Button2, panel->Button3, panel->FontHeadCalendarT, panel->FontHeadMonthT})
        button->click();
    SetModalShowHook({});
    const CalendarPanelState after = panel->State();
    EXPECT_EQ(after.dayFont, before.dayFont);
    EXPECT_EQ(after.weekendFont, before.weekendFont);
    EXPECT_EQ(after.monthFont, before.monthFont);
    EXPECT_EQ(after.titleFont, before.titleFont);
}

TEST_F(CalendarPanelTest, APhotoThatCannotBeSavedStopsTheStart)
{
    OpenPhoto(90, 60);
    ImageModified = false;
    // A folder where the photo file should go makes the write fail.
    const QString target = GetUserDataPath(QStringLiteral("CalenPhoto.bmp"));
    ASSERT_FALSE(target.isEmpty());
    // A plain file with that name would make mkpath fail, so it is removed first.
    QFile::remove(target);  // left by an earlier start
    ASSERT_TRUE(QDir().mkpath(target)) << target.toStdString();
    // The start must give up before it touches the page, so the picture is compared with this copy
    // afterwards.
    const TBitmap32 before = form->ImgView->Bitmap();
    RunWizard(6, true, 0);
    EXPECT_FALSE(panel->CalendarPan->isVisible());
    EXPECT_FALSE(form->BlockProcess());
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains(QStringLiteral("фотографию"))) << messages.last().toStdString();
    // Left in place, the folder would block the photo of every later start that uses the same data
    // path.
    QDir(target).removeRecursively();
}

TEST_F(CalendarPanelTest, AMissingBackgroundPictureStopsThePreview)
{
    RunWizard(6, true, -1);
    ASSERT_TRUE(WaitForCalendar());
    const TBitmap32 before = form->ImgView->Bitmap();
    panel->MFL->setChecked(true);
    // An empty file name is what counts as a missing picture for the file background.
    panel->BackFile->clear();
    qvtest::ClickWhenShown(panel->Button1);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("Пожалуйста, выберите фоновое изображение."));
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
    // OK with nothing to generate commits nothing and keeps the panel.
    const int count = HistoryCount();
    // Cleared so that the comparison below proves that OK brings exactly one message, not the one
    // left from the preview.
    messages.clear();
    qvtest::ClickWhenShown(panel->Button40);
    EXPECT_EQ(messages, QStringList({QStringLiteral("Пожалуйста, выберите фоновое изображение.")}));
    EXPECT_EQ(HistoryCount(), count);
    EXPECT_TRUE(panel->Showing());
}

TEST_F(CalendarPanelTest, ControlRulesEnableWhatTheChoicesNeed)
{
    panel->KindMonth->setChecked(true);
    EXPECT_TRUE(panel->MonthBase->isEnabled());
    // The panel is not shown in this test, so isVisible would be false for both lists. isVisibleTo
    // asks whether the list would appear once CalendarPan does.
    EXPECT_FALSE(panel->ComboBox1->isVisibleTo(panel->CalendarPan));
    EXPECT_TRUE(panel->ComboBox3->isVisibleTo(panel->CalendarPan));
    panel->KindYear->setChecked(true);
    EXPECT_FALSE(panel->MonthBase->isEnabled());
    // Each background choice enables its own controls and disables those of the others; the card
    // and file choices are checked as examples.
    panel->GCard->setChecked(true);
    EXPECT_TRUE(panel->Button10->isEnabled());
    EXPECT_FALSE(panel->BackFile->isEnabled());
    EXPECT_FALSE(panel->GradType->isEnabled());
    panel->MFL->setChecked(true);
    EXPECT_TRUE(panel->BackFile->isEnabled());
    EXPECT_TRUE(panel->FMatte->isEnabled());
    EXPECT_FALSE(panel->SColor->isEnabled());
    panel->PodCnd->setChecked(false);
    EXPECT_FALSE(panel->PodOpa->isEnabled());
    panel->HeadText->setChecked(true);
    EXPECT_TRUE(panel->NameCalendar->isEnabled());
    // Number edits take digits only and keep to their range.
    panel->BetweenMonthHor->setValue(500);
    // 500 is over the limit, so the box holds the maximum instead.
    EXPECT_EQ(panel->BetweenMonthHor->value(), kCalendarGapMax);
    panel->HeaderCollapse->click();
    EXPECT_EQ(panel->CalendarPan->height(), TCalendarPanel::kCollapsedHeight);
    panel->HeaderExpand->click();
    // The expanded height is a lower bound, while the collapsed height must match exactly.
    EXPECT_GE(panel->CalendarPan->height(), TCalendarPanel::kExpandedHeight);
}

TEST_F(CalendarPanelTest, SocialPageOpensOnlyAWebAddressUnderTheSite)
{
    QAction* vk = form->Command(QStringLiteral("VkMI"));
    ASSERT_NE(vk, nullptr);
    QList<QUrl> opened;
    // Collects the addresses so that no browser is started.
    SetEventLinkOpener([&](const QUrl& url) { opened << url; });
    // Writes the site address to the program's settings. It is changed between clicks, so the
    // command has to read it anew each time.
    auto site = [](const QString& address) {
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        reg.WriteString(QStringLiteral("WebSiteAddress"), address);
    };
    site(QString());
    vk->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("не задан")));
    EXPECT_TRUE(opened.isEmpty());
    // A scheme that is not a web one is refused with a message, and nothing is opened.
    site(QStringLiteral("file:///etc"));
    vk->trigger();
    EXPECT_EQ(messages.size(), 2);
    EXPECT_TRUE(opened.isEmpty());
    site(QStringLiteral("https://example.org"));
    vk->trigger();
    EXPECT_EQ(messages.size(), 2);
    ASSERT_EQ(opened.size(), 1);
    // The page name is appended to the stored site address with a single slash.
    EXPECT_EQ(opened.first().toString(), QStringLiteral("https://example.org/add-vk.php"));
    // The opener refers to the local list and has to go before the test returns.
    SetEventLinkOpener({});
    // Leaves the stored address empty again for the tests that follow.
    site(QString());
}

}  // namespace

namespace {

// The year box shows this year; Down gives the next one and Up the one
// before, from the year shown (never from a row of its list the text left
// behind), in the wizard and in the panel, and the calendar the wizard
// starts is drawn for the year chosen.
TEST_F(CalendarPanelTest, TheYearBoxStepsFromTheYearShown)
{
    OpenPhoto(64, 48);
    const int year = QDate::currentDate().year();
    // Presses the keys one after another and checks the shown year after each, so every expected
    // value builds on the one before.
    const auto steps = [](QComboBox* box, std::initializer_list<std::pair<Qt::Key, int>> keys) {
        box->setFocus(Qt::TabFocusReason);
        for (const auto& [key, shows] : keys) {
            QTest::keyClick(box, key);
            EXPECT_EQ(box->currentText(), QString::number(shows)) << "after " << (key == Qt::Key_Down ? "Down" : "Up");
        }
    };
    int shown = 0;
    SetModalShowHook([&](QDialog& d) {
        auto* w = qobject_cast<TTemplas*>(&d);
        ASSERT_NE(w, nullptr);
        ++shown;
        // The box needs a window that is really on screen before it can take the focus.
        ASSERT_TRUE(qvtest::WaitShown(w));
        w->TeTabs->setCurrentIndex(0);
        w->CndForm->setCurrentRow(0);
        w->CreateCnd->click();  // to "Настройки"
        ASSERT_EQ(w->YearBase->currentText(), QString::number(year));
        // Goes down one year, back, and one further, ending on next year. That is the year the
        // panel must take over below.
        steps(w->YearBase, {{Qt::Key_Up, year - 1}, {Qt::Key_Down, year}, {Qt::Key_Down, year + 1}});
        w->CreateCnd->click();  // to "Шаблон"
        w->TempView->clearSelection();
        w->CreateCnd->click();
    });
    form->Command(QStringLiteral("ToolButton2"))->trigger();
    SetModalShowHook({});
    ASSERT_EQ(shown, 1);
    ASSERT_TRUE(panel->CalendarPan->isVisible());
    EXPECT_EQ(panel->YearBase->currentText(), QString::number(year + 1));
    EXPECT_EQ(panel->NameCalendar->text(), QStringLiteral("Календарь %1").arg(year + 1));
    // The panel's list holds other years than the one shown.
    steps(panel->YearBase, {{Qt::Key_Down, year + 2}, {Qt::Key_Up, year + 1}});
}

TEST_F(CalendarPanelTest, ToolBarAndDispatcherOpenTheWizardAndClosingChangesNothing)
{
    OpenPhoto(64, 48);
    const TBitmap32 before = form->ImgView->Bitmap();
    int shown = 0;
    const int firstYear = QDate::currentDate().year();  // the run may pass midnight of the 31st
    SetModalShowHook([&](QDialog& d) {
        auto* w = qobject_cast<TTemplas*>(&d);
        ASSERT_NE(w, nullptr);
        ++shown;
        const int year = w->YearBase->currentText().toInt();
        EXPECT_TRUE(year >= firstYear && year <= QDate::currentDate().year()) << year;
        // Closes the wizard without starting a calendar.
        w->Button2->click();
    });
    form->Command(QStringLiteral("ToolButton2"))->trigger();
    EXPECT_TRUE(CallFunction(form.get(), 5040, ftSimple));
    SetModalShowHook({});
    // The tool button and the dispatcher call each bring up the wizard once.
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(panel->CalendarPan->isVisible());
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
}

TEST_F(CalendarPanelTest, WizardPagesAndDesignFolders)
{
    // Takes the wizard directly and shows it without a modal loop, so the test can work it in
    // plain sequence with no hook.
    TTemplas* w = Templas(form.get());
    ASSERT_NE(w, nullptr);
    w->show();
    ASSERT_TRUE(qvtest::WaitShown(w));
    w->TeTabs->setCurrentIndex(1);
    w->KindMonth->setChecked(true);
    EXPECT_TRUE(w->MonthBase->isEnabled());
    w->KindYear->setChecked(true);
    EXPECT_FALSE(w->MonthBase->isEnabled());
    // Changing the tab directly must update the button's caption too, not only the steps made with
    // the button.
    w->TeTabs->setCurrentIndex(2);
    EXPECT_EQ(w->CreateCnd->text(), QStringLiteral("Создать календарь"));
    for (bool year : {true, false})
        for (bool landscape : {true, false}) {
            (year ? w->KindYear : w->KindMonth)->setChecked(true);  // on the page before
            qvtest::ClickWhenShown(landscape ? w->Albuma : w->Booka);
            ASSERT_TRUE((landscape ? w->Albuma : w->Booka)->isChecked());
            // Each of the four design folders has to supply one entry for every preset, because
            // the row number is used as the preset index.
            EXPECT_EQ(w->TempView->count(), kDesignPresetCount) << w->TemplateSubPath().toStdString();
            EXPECT_FALSE(w->TempView->item(0)->icon().isNull());
            EXPECT_TRUE(w->TempView->item(0)->text().isEmpty());
        }
    // Switching between the lists selects nothing. -1 is also the index that ApplyDesignPreset
    // takes as no design.
    EXPECT_EQ(w->SelectedDesign(), -1);
}

}  // namespace
