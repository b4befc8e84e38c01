// Buttons and menu items that lead to the program's web site: with the site
// address set they open the page under it; with none set they say so
// instead of doing nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

#include "automation/panel/TMacrosInfoDlg.h"
#include "corrections/toning/TFormToning.h"
#include "effects/catalogue/TFormEffect.h"
#include "corrections/vignette/TFormVignette.h"
#include "online/notices/QovEventsButton.h"
#include "online/prompts/SocialForm.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/util/ShellUtils.h"
#include "support/FakeLauncher.h"
#include "support/MainFormFixture.h"
#include "windows/OpenPicture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// The tests press menu items, buttons and keys, then look at where the address ended up: in a
// replaced opener that records it, or in a fake launcher whose exit status the test picks.
// Addresses come from registry values, which SetSite writes or deletes before the press.
// ScriptedDialogs supplies the OK for an expected message and keeps what was shown, so a silent
// run can be told from one with a message. The openers outlive a single press and are reset in
// TearDown.
const QString kNoSite = QStringLiteral("Адрес сайта программы не задан в настройках программы.");

class SitePagesTest : public qvtest::MainFormFixture {
protected:
    // The base fixture goes first because the picture is opened in its form. The opener captures
    // this, so it must not stay installed after the test object is gone.
    void SetUp() override
    {
        MainFormFixture::SetUp();
        SetEventLinkOpener([this](const QUrl& url) { opened << url.toString(); });
        qvtest::OpenGradientPicture(*form, dir);
    }
    // Undoes SetUp in reverse, the base fixture last. The desktop opener is cleared here too,
    // since the Help menu test installs one that refers to its own local variable. Only the
    // default setting is deleted; a test that writes another one removes it itself.
    void TearDown() override
    {
        SetEventLinkOpener({});
        SetDesktopOpener({});
        SetSite(QString());
        MainFormFixture::TearDown();
    }
    // An empty site deletes the value instead of storing an empty string, so the program meets a
    // setting that is absent.
    static void SetSite(const QString& site, const QString& setting = QStringLiteral("WebSiteAddress"))
    {
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        if (site.isEmpty())
            reg.DeleteValue(setting);
        else
            reg.WriteString(setting, site);
    }

    // Filled by the replaced openers in the order of the calls. It is cleared before each press
    // that is checked against it, so an exact comparison also catches a page opened twice.
    QStringList opened;
    QTemporaryDir dir;
};

// Clicks `button` of the window the menu item opens.
std::function<void(TMainForm&)> InWindow(const char* item, std::function<QPushButton*(QWidget&)> button)
{
    // The closure keeps the item pointer as it is, so callers pass string literals, which live as
    // long as the program. The button finder is copied in.
    return [item, button](TMainForm& form) {
        qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(form, QString::fromLatin1(item)); },
                               [&](QWidget& w) {
                                   QPushButton* b = button(w);
                                   // The finder may return null, as the vignette case does when
                                   // the window has another type; that ends here as a failed check
                                   // and not as a click on nothing.
                                   ASSERT_TRUE(b && b->isVisible());
                                   qvtest::Click(b);
                               });
    };
}

// Clicks a button of the window that invites the user to the social pages.
std::function<void(TMainForm&)> InSocialWindow(QPushButton* TFormSocial::*button)
{
    // The member pointer selects the button once the window exists. The window is built here
    // directly, without a menu item, and is destroyed when the closure returns.
    return [button](TMainForm& form) {
        TFormSocial social(&form);
        social.show();
        ASSERT_TRUE(qvtest::WaitShown(&social));
        qvtest::Click(social.*button);
    };
}

TEST_F(SitePagesTest, PagesOpenUnderTheSiteOrTheUserIsTold)
{
    const struct {
        const char* name;
        std::function<void(TMainForm&)> press;
        const char* page;
    } cases[] = {
        {"Предложить новую функцию",
         [](TMainForm& f) { qvtest::ClickMenuItem(f, QStringLiteral("N219")); }, "add-new-feature.php"},
        {"vignette video lesson",
         InWindow("VignetteMI", [](QWidget& w) { auto* v = dynamic_cast<TFormVignette*>(&w); return v ? v->ButtonVideo : nullptr; }),
         "vignette-effect-video.php"},
        {"toning video lesson",
         InWindow("ToningMI", [](QWidget& w) { return qobject_cast<TFormToning*>(&w)->VideoLessonBnt; }),
         "toning-video.php"},
        {"Вступить", InSocialWindow(&TFormSocial::ButtonVkontakte), "add-vk.php"},
        {"Подписаться", InSocialWindow(&TFormSocial::ButtonYoutube), "add-youtube.php"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The unset address runs first, then the set one. The latter ends in a slash, so the page
        // name is simply appended to it.
        for (const QString& site : {QString(), QStringLiteral("https://site.example/")}) {
            SetSite(site);
            opened.clear();
            qvtest::ScriptedDialogs dialogs;
            // An answer is queued only where a message is expected; in the other run the record of
            // dialogs must stay empty.
            if (site.isEmpty())
                dialogs.Message(IDOK);
            c.press(*form);
            if (site.isEmpty()) {
                EXPECT_TRUE(opened.isEmpty());
                EXPECT_EQ(dialogs.LastText(), kNoSite);
            } else {
                EXPECT_EQ(opened, QStringList{site + QString::fromLatin1(c.page)});
                EXPECT_TRUE(dialogs.Seen().empty());
            }
        }
    }
}

// The Help menu's pages: with no address set, or no program to open one,
// a message says so (a status bar line goes unseen); with both, the page
// opens and nothing is said.
TEST_F(SitePagesTest, HelpMenuPagesOpenOrAMessageSaysWhyNot)
{
    const struct {
        const char* item;
        const char* setting;
        const char* unset;
    } cases[] = {
        {"N41", "WebSiteAddress", "Адрес сайта программы не задан в настройках программы."},
        {"Online1", "WebTutorialAddress", "Адрес страницы не задан в настройках программы."},
        {"N44", "WebSupportAddress", "Адрес страницы не задан в настройках программы."},
        {"YouTubeLessonsMI", "WebVideoLessonsAddress", "Адрес страницы не задан в настройках программы."},
        {"N202", "WebExamplesAddress", "Адрес страницы не задан в настройках программы."},
    };
    // The opener below holds this by reference, so changing it switches the answer of the opener
    // already installed.
    bool canOpen = true;
    SetDesktopOpener([&](const QUrl& url) {
        // The address is recorded before the answer is given, so a refused page is still found in
        // the list.
        opened << url.toString();
        return canOpen;
    });
    const QString page = QStringLiteral("https://site.example/page");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const QString setting = QString::fromLatin1(c.setting);
        {
            SetSite(QString(), setting);
            opened.clear();
            qvtest::ScriptedDialogs dialogs;
            dialogs.Message(IDOK);
            qvtest::ClickMenuItem(*form, QString::fromLatin1(c.item));
            EXPECT_EQ(dialogs.LastText(), QString::fromUtf8(c.unset));
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty());
        }
        // The address stays set for both runs that follow; only the opener's answer changes
        // between them.
        SetSite(page, setting);
        for (const bool desktopOpens : {true, false}) {
            canOpen = desktopOpens;
            opened.clear();
            qvtest::ScriptedDialogs dialogs;
            if (!desktopOpens)
                dialogs.Message(IDOK);
            qvtest::ClickMenuItem(*form, QString::fromLatin1(c.item));
            EXPECT_EQ(opened, QStringList{page});
            if (desktopOpens)
                EXPECT_TRUE(dialogs.Seen().empty());
            else
                EXPECT_EQ(dialogs.LastText(), QStringLiteral("Не удалось открыть страницу: ") + page);
            EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty());
        }
        // TearDown deletes WebSiteAddress alone, so each case removes its own setting here.
        SetSite(QString(), setting);
    }
}

// The local help pages (F1 in the main window and in the effects catalogue,
// "Основы работы со сценариями" of the macros' information window): with no
// program to show them, a message names the help file's place.
TEST_F(SitePagesTest, LocalHelpPagesSayWhenNothingCanShowThem)
{
    // A launcher that starts but finds no program for the page answers 3.
    qvtest::FakeLauncher desktop;
    const struct {
        const char* name;
        const char* file;
        std::function<void()> press;
    } cases[] = {
        {"F1", "Help/index.html",
         [this] {
             // A key press depends on keyboard focus, so the window is made active first; the
             // catalogue case does the same.
             ASSERT_TRUE(qvtest::Activate(form.get()));
             qvtest::PressKey(form.get(), Qt::Key_F1);
         }},
        {"Справка in the effects catalogue", "Help/effects-catalogue.html",
         [this] {
             qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N105")); },
                                    [&](QWidget& w) {
                                        auto* effects = dynamic_cast<TFormEffect*>(&w);
                                        ASSERT_TRUE(effects);
                                        ASSERT_TRUE(qvtest::Activate(effects));
                                        qvtest::PressKey(effects, Qt::Key_F1);
                                    });
         }},
        {"Основы работы со сценариями", "Help/actions-basics.html",
         [this] {
             TRegistry reg;
             ASSERT_TRUE(OpenProgramRegistryKey(&reg));
             // The case is pressed twice, and deleting the value each time gives both presses the
             // same starting state.
             reg.DeleteValue(QStringLiteral("FirstMacrosPageON"));
             // The hook shows the window, clicks its help button and rejects it, all in one call,
             // so no user is needed to end it. It has to be set before the tab changes below.
             TMacrosInfoDlg::ShowHook() = [](TMacrosInfoDlg& d) {
                 d.show();
                 EXPECT_TRUE(qvtest::WaitShown(&d));
                 qvtest::Click(d.sSpeedButton1);
                 d.reject();
                 return d.result();
             };
             form->NavigationMacrosPC->setCurrentWidget(form->MacrosTS);
             TMacrosInfoDlg::ShowHook() = nullptr;
             // Going back to the other tab makes the next press a real change of tab again.
             form->NavigationMacrosPC->setCurrentWidget(form->Imagos);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = ProgramDir + QString::fromLatin1(c.file);
        // With the page known to exist, a message in the failing run can be put down to the
        // launcher's status and not to an absent file.
        ASSERT_TRUE(QFileInfo(file).isFile());
        for (const bool desktopOpens : {false, true}) {
            desktop.SetExitStatus(desktopOpens ? 0 : 3);
            // The launcher's calls add up over all runs, so the wait is for one more than before:
            // after two earlier calls it waits for the third.
            const qsizetype before = desktop.Calls().size();
            qvtest::ScriptedDialogs dialogs;
            if (!desktopOpens)
                dialogs.Message(IDOK);
            c.press();
            ASSERT_TRUE(desktop.WaitForCalls(int(before) + 1));
            // The launcher gets a file URL with the absolute path percent-encoded, so the
            // expectation is built the same way and holds for a program folder with blanks or
            // Cyrillic letters.
            EXPECT_EQ(desktop.Calls().back(),
                      QStringList{QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded)});
            if (desktopOpens) {
                // There is no event to wait for when nothing should happen, so a wrong message
                // gets 300 ms to appear before the record is checked.
                QTest::qWait(300);
                EXPECT_TRUE(dialogs.Seen().empty());
            } else {
                // The call is recorded separately from the message about its failure, so the
                // message is polled for.
                ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.Seen().empty(); }, 5000));
                ASSERT_EQ(dialogs.Seen().size(), 1u);
                EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("Не удалось открыть справку")));
                // The message gives the plain file path, not the encoded URL handed to the
                // launcher.
                EXPECT_TRUE(dialogs.LastText().contains(file)) << dialogs.LastText().toStdString();
            }
        }
    }
}

// A site address with a blank in it is encoded, not dropped, and the
// launcher's failure is said.
TEST_F(SitePagesTest, ASitePageWithABlankReachesTheLauncherEncoded)
{
    // Removes the recording opener from SetUp, which would otherwise take the address before it
    // reached the launcher.
    SetEventLinkOpener({});
    qvtest::FakeLauncher desktop;
    SetSite(QStringLiteral("https://site.example/my site/"));
    // The blank inside the site's path becomes %20, and the page name follows the final slash.
    const QString handed = QStringLiteral("https://site.example/my%20site/add-new-feature.php");
    for (const bool desktopOpens : {true, false}) {
        SCOPED_TRACE(desktopOpens);
        desktop.SetExitStatus(desktopOpens ? 0 : 3);
        const qsizetype before = desktop.Calls().size();
        qvtest::ScriptedDialogs dialogs;
        if (!desktopOpens)
            dialogs.Message(IDOK);
        qvtest::ClickMenuItem(*form, QStringLiteral("N219"));
        ASSERT_TRUE(desktop.WaitForCalls(int(before) + 1));
        EXPECT_EQ(desktop.Calls().back(), QStringList{handed});
        if (desktopOpens) {
            QTest::qWait(300);
            EXPECT_TRUE(dialogs.Seen().empty());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.Seen().empty(); }, 5000));
            // The message quotes the address in its encoded form, exactly as the launcher received
            // it.
            EXPECT_EQ(dialogs.LastText(), QStringLiteral("Не удалось открыть страницу: ") + handed);
        }
    }
}

}  // namespace
