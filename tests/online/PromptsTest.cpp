// The start-up prompts: the order of the start-up sequence, the review
// window's schedule on a fake clock, the social window at the second close
// of a build and the counter of committed operations.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "PromptsTestUtil.h"
#include "automation/MacroOperationTable.h"
#include "platform/gr32/TImgView32.h"
#include "online/news/NewsCheck.h"
#include "online/prompts/LikeFunctionManager.h"
#include "online/prompts/PromptWidgets.h"
#include "online/prompts/ReviewForm.h"
#include "online/prompts/SocialForm.h"
#include "online/prompts/StartupPrompts.h"
#include "online/updates/TFormUpdate.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

using namespace promptstest;

namespace {

// Drives the prompts through stored settings and a clock moved by hand, so days pass without
// waiting. The step runner and the operation counter are tested alone, and the review and social
// windows are called directly, with a modal-show hook acting as the user. PromptsOnMainWindow then
// goes through the real form, where closing, the start-up timer, commits and the menu lead to the
// same prompts. Each fixture clears the settings it depends on first, since a leftover date or
// counter decides whether a window comes.
const QString kSocialRuns = QStringLiteral("FormSocialRuns%1").arg(ProgramVersionNumber);
// The key ends in the version number, so another version counts its closes from the start.
const QString kClosers = QStringLiteral("CountClosers%1").arg(ProgramVersionNumber);

TEST(StartupPrompts, TheSequenceStopsAtTheFirstTrue)
{
    const struct {
        std::vector<bool> answers;
        int ran;
        bool result;
    } cases[] = {
        {{false, false, false}, 3, false},
        {{true, true, true}, 1, true},
        {{false, true, true}, 2, true},
        {{false, false, true}, 3, true},
    };
    for (const auto& c : cases) {
        int ran = 0;
        std::vector<std::function<bool()>> steps;
        // answer is captured by value because the loop variable is gone by the time the steps run;
        // ran is shared by reference so that all steps count into it.
        for (bool answer : c.answers)
            steps.push_back([&ran, answer] {
                ++ran;
                return answer;
            });
        EXPECT_EQ(RunStartupSteps(steps), c.result);
        EXPECT_EQ(ran, c.ran);
    }
}

TEST(LikeFunctionManager, CountsDistinctOperationsUpToTheDrawnNumber)
{
    TLikeFunctionManager m;
    m.InitialSelf([] { return 3; });
    // The empty name and the repeated one do not count, so four calls give a count of 2, one short
    // of the number drawn.
    for (const char* name : {"Яркость", "", "Яркость", "Резкость"})
        m.ShowDialog(name);
    EXPECT_EQ(m.Count, 2);
    EXPECT_FALSE(m.Finished);
    m.ShowDialog("Кадрирование");
    EXPECT_TRUE(m.Finished);
    // Once finished, the counter takes no more names: the count stays at 3 and the last stored
    // name is the third.
    m.ShowDialog("Поворот");
    EXPECT_EQ(m.Count, 3);
    EXPECT_EQ(m.massUsedFunction[2], "Кадрирование");

    // Starting again clears the count and the finished state. With 1 drawn, the first name
    // finishes it and the second is ignored.
    m.InitialSelf([] { return 1; });
    EXPECT_EQ(m.Count, 0);
    m.ShowDialog("Яркость");
    m.ShowDialog("Резкость");
    EXPECT_TRUE(m.Finished);
    EXPECT_EQ(m.Count, 1);
    // Without an argument the number is picked inside, so its range is checked over 50 rounds and
    // not one fixed value.
    for (int i = 0; i < 50; ++i) {
        m.InitialSelf();
        EXPECT_TRUE(m.ShowNumder >= 1 && m.ShowNumder <= 3);
    }
}

// ---- The review window -----------------------------------------------------------------

class ReviewSchedule : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"ReviewNoShow", "LastReviewDate", "ReviewShow5Days", "WebSiteAddress"})
            SetValue(name, {});
        SetValue("WebSiteAddress", "https://site.example/");
        SetModalShowHook([this](QDialog& dialog) {
            // A cast to a reference throws when the dialog is of another type, so a wrong window
            // cannot pass unnoticed.
            auto& review = dynamic_cast<TFormReview&>(dialog);
            ++shown;
            EXPECT_EQ(review.size(), QSize(600, 364));
            if (act)
                act(review);
        });
    }
    PromptWorld world;
    int shown = 0;
    std::function<void(TFormReview&)> act;
};

TEST_F(ReviewSchedule, FirstStartThenDayFiveThenEveryFifteenDays)
{
    // Day 0 only stores the date, day 4 is too early and day 5 shows the window. The next fifteen
    // days count from that showing, so day 19 is too early and day 20 shows it again.
    const QDateTime first = world.now;
    EXPECT_FALSE(ShowReviewIfDue(nullptr));
    EXPECT_EQ(DateValue("LastReviewDate"), first);

    world.now = first.addDays(4);
    EXPECT_FALSE(ShowReviewIfDue(nullptr));
    EXPECT_FALSE(HasValue("ReviewShow5Days"));

    // The close button moves the date and asks again later.
    world.now = first.addDays(5);
    act = [](TFormReview& r) { r.BtnClose->click(); };
    EXPECT_TRUE(ShowReviewIfDue(nullptr));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(IntValue("ReviewShow5Days"), 1);
    EXPECT_FALSE(HasValue("ReviewNoShow"));
    EXPECT_EQ(DateValue("LastReviewDate"), world.now);

    const QDateTime shownAt = world.now;
    world.now = shownAt.addDays(14);
    EXPECT_FALSE(ShowReviewIfDue(nullptr));
    // A link: the page opens and the window is not asked for again.
    world.now = shownAt.addDays(15);
    act = [](TFormReview& r) {
        ASSERT_TRUE(qvtest::WaitShown(&r));
        qvtest::Click(r.LblRewiew2);
    };
    EXPECT_TRUE(ShowReviewIfDue(nullptr));
    EXPECT_EQ(world.opened, QStringList({"https://site.example/add-new-feature.php"}));
    // From here ReviewNoShow outweighs the date: even 100 days later nothing is shown and the
    // count stays at 2.
    EXPECT_EQ(IntValue("ReviewNoShow"), 1);
    world.now = world.now.addDays(100);
    EXPECT_FALSE(ShowReviewIfDue(nullptr));
    EXPECT_EQ(shown, 2);
}

TEST_F(ReviewSchedule, AModalWindowStillSpendsTheFirstChance)
{
    const QDateTime first = world.now;
    ShowReviewIfDue(nullptr);
    world.now = first.addDays(6);
    QDialog modal;
    modal.setModal(true);
    modal.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return !NoModalFormOpen(); }, 2000));
    // On day 6 the five-day showing is due, but the open dialog prevents it. The chance is marked
    // as used while LastReviewDate stays at the first start, so the fifteen days count from there.
    EXPECT_FALSE(ShowReviewIfDue(nullptr));
    modal.hide();
    EXPECT_EQ(IntValue("ReviewShow5Days"), 1);
    EXPECT_EQ(DateValue("LastReviewDate"), first);
    // The next chance is fifteen days after the first start.
    world.now = first.addDays(14);
    EXPECT_FALSE(ShowReviewIfDue(nullptr));
    world.now = first.addDays(15);
    act = [](TFormReview& r) {
        // "Do not show again", by its caption, then the small close button.
        ASSERT_TRUE(qvtest::WaitShown(&r));
        qvtest::Click(r.LblNoShow);
        EXPECT_TRUE(r.BtnNoShow->isChecked());
        r.BtnCloseX->click();
    };
    EXPECT_TRUE(ShowReviewIfDue(nullptr));
    EXPECT_EQ(IntValue("ReviewNoShow"), 1);
    EXPECT_TRUE(world.opened.isEmpty());
}

// ---- The social window ----------------------------------------------------------------

TEST(SocialWindow, ShownOnceAndClosedAfterBothGroups)
{
    PromptWorld world;
    // This address has no closing slash, unlike the one in ReviewSchedule, and the links must
    // still have exactly one before the page name.
    SetValue("WebSiteAddress", "https://site.example");
    SetValue(kSocialRuns, {});
    QStringList steps;
    SetModalShowHook([&](QDialog& dialog) {
        auto& social = dynamic_cast<TFormSocial&>(dialog);
        EXPECT_EQ(social.size(), QSize(654, 474));
        // A click in one group leaves the window open; it closes with Accepted only after the
        // other group has been used as well.
        social.ButtonVkontakte->click();
        steps << (social.isVisible() ? "open" : "closed");
        social.ButtonYoutube->click();
        steps << (social.isVisible() ? "open" : "closed");
        steps << (social.result() == QDialog::Accepted ? "OK" : "not OK");
    });
    EXPECT_TRUE(ShowSocialFormOnce(nullptr));
    EXPECT_EQ(steps, QStringList({"open", "closed", "OK"}));
    EXPECT_EQ(world.opened, QStringList({"https://site.example/add-vk.php", "https://site.example/add-youtube.php"}));
    // The first call left the counter at 1. Later calls show nothing but still count, up to 4,
    // where it stops.
    for (int expected : {2, 3, 4, 4}) {
        EXPECT_FALSE(ShowSocialFormOnce(nullptr));
        EXPECT_EQ(IntValue(kSocialRuns), expected);
    }
    EXPECT_EQ(steps.size(), 3);
}

// ---- On the main window ---------------------------------------------------------------------

class PromptsOnMainWindow : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        for (const QString& name : {kSocialRuns, kClosers, QString("NewsAddress"), QString("QovNews2Last"),
                                    QString("LastReviewDate"), QString("ReviewNoShow"), QString("ReviewShow5Days"),
                                    QString("CheckUpdates"), QString("UpdatesAddress")})
            SetValue(name, {});
        SetStartupPromptsEnabled(true);
        qvtest::MainFormFixture::SetUp();
    }
    void TearDown() override
    {
        // The start-up sequence can leave an update window behind. Deleting a null pointer does
        // nothing, so no check is needed when there is none.
        delete CurrentUpdateWindow();
        SetValue("NewsAddress", {});
        qvtest::MainFormFixture::TearDown();
        SetStartupPromptsEnabled(false);
    }
    void Close()
    {
        form->close();
        if (!form->closeform_started)
            form->FormClose();
    }
    PromptWorld world;
};

TEST_F(PromptsOnMainWindow, TheSocialWindowComesAtTheSecondCloseOnly)
{
    int shown = 0;
    SetModalShowHook([&](QDialog& dialog) {
        EXPECT_NE(dynamic_cast<TFormSocial*>(&dialog), nullptr);
        ++shown;
    });
    // The counter goes from 1 to 2 in this close, and 2 is the value that brings the window.
    SetValue(kClosers, 1);
    Close();
    EXPECT_EQ(IntValue(kClosers), 2);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(IntValue(kSocialRuns), 1);

    SetValue(kClosers, 3);
    // With the social counter cleared the window has never been shown as far as the settings tell,
    // so only the close number, now 4, can keep it away.
    SetValue(kSocialRuns, {});
    // Puts the flag back to its state before a close, so the same form can go through FormClose
    // again.
    form->closeform_started = false;
    form->FormClose();
    EXPECT_EQ(IntValue(kClosers), 4);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(HasValue(kSocialRuns));
}

TEST_F(PromptsOnMainWindow, TheStartUpSequence)
{
    // Nothing configured: no news, the review's first start, then the
    // update check in the background.
    SetValue("LastReviewDate", {});
    delete CurrentUpdateWindow();
    EXPECT_TRUE(TimerOnActivateTimer(form.get()));
    EXPECT_EQ(DateValue("LastReviewDate"), world.now);
    ASSERT_NE(CurrentUpdateWindow(), nullptr);
    // The update window exists but stays hidden while the check runs in the background.
    EXPECT_FALSE(CurrentUpdateWindow()->isVisible());
    EXPECT_FALSE(form->TimerOnActivate.isActive());

    // A day the news fetch starts: neither the review nor the update check runs.
    delete CurrentUpdateWindow();
    // Clearing the date and deleting the update window removes the traces of the first run, so
    // anything found afterwards would come from a step that should not have run.
    SetValue("LastReviewDate", {});
    // The fetch need not succeed: starting it is enough to end the sequence with true, and the
    // wait below lets it finish before the form goes.
    SetValue("NewsAddress", "http://127.0.0.1:9/");
    EXPECT_TRUE(TimerOnActivateTimer(form.get()));
    EXPECT_FALSE(HasValue("LastReviewDate"));
    EXPECT_EQ(CurrentUpdateWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([] { return NewsFetchesUnderWay() == 0; }, 15000));
}

TEST_F(PromptsOnMainWindow, CommitsFeedTheCounterAndTheMenuChecks)
{
    TLikeFunctionManager* manager = LikeFunctionManagerOf(form.get());
    ASSERT_NE(manager, nullptr);
    // A fixed 3 replaces the drawn number, since with 1 the first commit would finish the counter
    // and the repeated name would prove nothing.
    manager->InitialSelf([] { return 3; });
    form->ImgView->Bitmap().SetSize(8, 8);
    form->SaveTemp("Яркость", TMacroOperationId::None);
    form->SaveTemp("Яркость", TMacroOperationId::None);
    EXPECT_EQ(manager->Count, 1);
    EXPECT_EQ(manager->massUsedFunction[0], "Яркость");

    int shown = 0;
    SetModalShowHook([&](QDialog& dialog) {
        // Only update windows are counted, so another prompt appearing meanwhile does not disturb
        // the result.
        if (dynamic_cast<TFormUpdate*>(&dialog))
            ++shown;
    });
    QAction* check = form->Command("MenuItemCheckUpdate");
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isEnabled());
    check->trigger();
    // The count is read right after trigger(), so the window must be shown within that call and
    // not by a later event.
    EXPECT_EQ(shown, 1);
}

}  // namespace
