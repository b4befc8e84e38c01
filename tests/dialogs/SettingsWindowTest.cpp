// The settings window: N110 opens it, OK stores the save mode and the Save
// As choice (kept across a restart), Cancel stores nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "dialogs/ModalScope.h"
#include "document/recent/TRecents.h"
#include "document/save/SaveFormats.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/win/TIniFile.h"
#include "shell/dialogs/TSetta.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/settings/FotosList.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class SettingsWindowTest : public qvtest::MainFormFixture {
protected:
    // Runs N110 with `work` on the window; returns how often it showed.
    int RunSettings(const std::function<void(TSetta&)>& work)
    {
        qvtest::ModalScope scope([&](QDialog& d) {
            auto* setta = qobject_cast<TSetta*>(&d);
            ASSERT_NE(setta, nullptr);
            work(*setta);
        });
        form->Command(QStringLiteral("N110"))->trigger();
        return scope.shown;
    }
};

TEST_F(SettingsWindowTest, OkStoresTheModeAndTheRecentChoiceAndTheyPersist)
{
    // The application form, where a real start made them.
    CreateApplicationForms(form.get());
    auto* setta = qobject_cast<TSetta*>(ApplicationForm(QStringLiteral("TSetta")));
    ASSERT_NE(setta, nullptr);
    form->SavaModa = QStringLiteral("1");
    EXPECT_EQ(RunSettings([&](TSetta& s) {
                  EXPECT_EQ(&s, setta);
                  EXPECT_EQ(s.windowTitle(), QStringLiteral("Настройки программы"));
                  EXPECT_EQ(s.SetTabs->tabText(0), QStringLiteral("Общие"));
                  EXPECT_TRUE(s.chNow->isChecked());
                  s.chReq->click();
                  s.RecentAs->setChecked(!s.RecentAs->isChecked());
                  s.ButtonOk->click();
              }),
              1);
    EXPECT_EQ(form->SavaModa, QStringLiteral("2"));
    TFotosList before;
    before.SetLines(form->NSN);
    const bool recent = before.SaveAsToRecent();

    // A restart reads back what the close wrote.
    ForgetApplicationForms();
    ASSERT_TRUE(form->close());
    form.reset();
    EXPECT_EQ(TIniFile(GetUserDataPath(QStringLiteral("Confyg.ini"))).ReadInteger("Base", "SaveMode", -1), 2);
    qvtest::PrepareProgramRun();
    form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    EXPECT_EQ(form->SavaModa, QStringLiteral("2"));
    RunSettings([&](TSetta& s) {
        EXPECT_TRUE(s.chReq->isChecked());
        EXPECT_EQ(s.RecentAs->isChecked(), recent);
        s.ButtonCancel->click();
    });
}

TEST_F(SettingsWindowTest, CancelAndDefaultsThenCancelStoreNothing)
{
    form->SavaModa = QStringLiteral("2");
    const QStringList lines = form->NSN;
    RunSettings([](TSetta& s) {
        s.ButtonDefaults->click();
        EXPECT_TRUE(s.chAs->isChecked());
        EXPECT_TRUE(s.RecentAs->isChecked());
        s.ButtonCancel->click();
    });
    EXPECT_EQ(form->SavaModa, QStringLiteral("2"));
    EXPECT_EQ(form->NSN, lines);
    // The next showing reloads the stored state, not what was left.
    RunSettings([&](TSetta& s) {
        EXPECT_TRUE(s.chReq->isChecked());
        TFotosList fotos;
        fotos.SetLines(lines);
        EXPECT_EQ(s.RecentAs->isChecked(), fotos.SaveAsToRecent());
    });
    EXPECT_EQ(form->SavaModa, QStringLiteral("2"));
}

// Each option's caption lies beside its box so that it can wrap inside the
// fixed window; a click on the caption chooses the option as a click on the
// box does, and the box keeps the caption as its spoken name.
TEST_F(SettingsWindowTest, AClickOnACaptionChoosesItsOption)
{
    form->SavaModa = QStringLiteral("0");
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N110")); },
                                       [](QWidget& w) {
                                           auto* s = qobject_cast<TSetta*>(&w);
                                           ASSERT_NE(s, nullptr);
                                           auto captionOf = [s](QAbstractButton* box) -> QLabel* {
                                               for (QLabel* l : s->findChildren<QLabel*>())
                                                   if (l->buddy() == box && l->isVisible())
                                                       return l;
                                               return nullptr;
                                           };
                                           QLabel* now = captionOf(s->chNow);
                                           QLabel* recent = captionOf(s->RecentAs);
                                           ASSERT_TRUE(now && recent);
                                           EXPECT_EQ(now->text(), QStringLiteral("Сразу перезаписывать файл (исходный будет изменён)"));
                                           EXPECT_EQ(s->chNow->accessibleName(), now->text());
                                           qvtest::Click(now);
                                           EXPECT_TRUE(s->chNow->isChecked());
                                           EXPECT_FALSE(s->chAs->isChecked());
                                           const bool before = s->RecentAs->isChecked();
                                           qvtest::Click(recent);
                                           EXPECT_NE(s->RecentAs->isChecked(), before);
                                           qvtest::Click(s->ButtonCancel);
                                       }));
    EXPECT_EQ(form->SavaModa, QStringLiteral("0"));
}

// Save As follows what OK stored, never a box left ticked by Cancel.
TEST_F(SettingsWindowTest, SaveAsFollowsTheStoredChoiceOnly)
{
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(SaveImageFile(original, TIEBitmap(8, 6), TImageIOParams{}, nullptr));
    TFotosList fotos;
    fotos.SetLines(form->NSN);
    fotos.SetSaveAsToRecent(false);
    form->NSN = fotos.Lines();

    struct Step {
        bool ok;
        const char* copy;
        bool listed;
    };
    for (const Step& step : {Step{false, "cancelled.png", false}, Step{true, "stored.png", true}}) {
        SCOPED_TRACE(step.copy);
        RunSettings([&](TSetta& s) {
            EXPECT_FALSE(s.RecentAs->isChecked());
            s.RecentAs->setChecked(true);
            (step.ok ? s.ButtonOk : s.ButtonCancel)->click();
        });
        form->OpenNewFile(original);
        const QString copy = dir.filePath(QString::fromLatin1(step.copy));
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(copy, sfPng - 1);
        ASSERT_TRUE(form->mnSaveAsByExt(-1));
        EXPECT_EQ(RecentFilesList().Newest(0).FileName, step.listed ? copy : original);
    }
}

TEST(SettingsWindow, ActivationAndStoreRules)
{
    // A mode that is none of the three ("7" in a hand-edited settings file)
    // ticks no choice in a new window, and leaves a shown window's as they were.
    for (const char* mode : {"7", "x", ""}) {
        SCOPED_TRACE(mode);
        TSetta fresh;
        fresh.FormActivate(QString::fromLatin1(mode), {});
        EXPECT_FALSE(fresh.chAs->isChecked() || fresh.chNow->isChecked() || fresh.chReq->isChecked());
        QString stored = QString::fromLatin1(mode);
        QStringList lines;
        fresh.Store(stored, lines);
        EXPECT_EQ(stored, QString::fromLatin1(mode));
    }
    TSetta s;
    struct Case {
        const char* mode;
        QRadioButton* TSetta::*ticked;
    };
    const Case cases[] = {{"0", &TSetta::chAs}, {"1", &TSetta::chNow}, {"2", &TSetta::chReq},
                          {"7", &TSetta::chReq}, {"x", &TSetta::chReq}, {"", &TSetta::chReq}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        s.chReq->setChecked(true);
        s.FormActivate(QString::fromLatin1(c.mode), {});
        EXPECT_TRUE((s.*c.ticked)->isChecked());
    }

    // A short list is padded up to line 10, never indexed past its end.
    QString mode = QStringLiteral("7");
    QStringList lines = {QStringLiteral("a"), QStringLiteral("b")};
    s.FormActivate(mode, lines);
    EXPECT_FALSE(s.RecentAs->isChecked());
    s.RecentAs->setChecked(true);
    s.chNow->setChecked(true);
    s.Store(mode, lines);
    EXPECT_EQ(mode, QStringLiteral("1"));
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], QStringLiteral("a"));
    EXPECT_EQ(lines[10], QStringLiteral("1"));
    s.FormActivate(mode, lines);
    EXPECT_TRUE(s.RecentAs->isChecked());
}

}  // namespace
