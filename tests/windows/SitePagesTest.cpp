// Buttons and menu items that lead to the program's web site: with the site
// address set they open the page under it; with none set they say so
// instead of doing nothing.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

#include "corrections/toning/TFormToning.h"
#include "corrections/vignette/TFormVignette.h"
#include "online/notices/QovEventsButton.h"
#include "online/prompts/SocialForm.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "windows/OpenPicture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

const QString kNoSite = QStringLiteral("Адрес сайта программы не задан в настройках программы.");

class SitePagesTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        SetEventLinkOpener([this](const QUrl& url) { opened << url.toString(); });
        qvtest::OpenGradientPicture(*form, dir);
    }
    void TearDown() override
    {
        SetEventLinkOpener({});
        SetSite(QString());
        MainFormFixture::TearDown();
    }
    static void SetSite(const QString& site)
    {
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        if (site.isEmpty())
            reg.DeleteValue(QStringLiteral("WebSiteAddress"));
        else
            reg.WriteString(QStringLiteral("WebSiteAddress"), site);
    }

    QStringList opened;
    QTemporaryDir dir;
};

// Clicks `button` of the window the menu item opens.
std::function<void(TMainForm&)> InWindow(const char* item, std::function<QPushButton*(QWidget&)> button)
{
    return [item, button](TMainForm& form) {
        qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(form, QString::fromLatin1(item)); },
                               [&](QWidget& w) {
                                   QPushButton* b = button(w);
                                   ASSERT_TRUE(b && b->isVisible());
                                   qvtest::Click(b);
                               });
    };
}

// Clicks a button of the window that invites the user to the social pages.
std::function<void(TMainForm&)> InSocialWindow(QPushButton* TFormSocial::*button)
{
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
        for (const QString site : {QString(), QStringLiteral("https://site.example/")}) {
            SetSite(site);
            opened.clear();
            qvtest::ScriptedDialogs dialogs;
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

}  // namespace
