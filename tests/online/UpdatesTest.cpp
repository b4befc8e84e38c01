// The update check: the list reader and the decision, the schedule on a fake
// clock, the menu command and the automatic check against the loopback
// server.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "LoopbackHttpServer.h"
#include "PromptsTestUtil.h"
#include "online/net/HttpClient.h"
#include "online/updates/TFormUpdate.h"
#include "online/updates/UpdatesFile.h"
#include "shell/lang/QovLocalization.h"

using namespace promptstest;

namespace {

const QString kChanges7 = "17.1\r\nsite\r\nc1\r\nc2\r\nc3\r\nc4\r\nc5\r\nc6\r\nc7\r\n";

TEST(UpdatesFile, DecodesUtf16LeAfterTheMarkOnly)
{
    EXPECT_EQ(DecodeUpdatesText(Utf16Le("17.1\r\nx")), "17.1\r\nx");
    // An odd last byte is dropped.
    EXPECT_EQ(DecodeUpdatesText(Utf16Le("17.1") + "7"), "17.1");
    // Without the mark (plain text, UTF-8, nothing) it is no update list.
    EXPECT_TRUE(DecodeUpdatesText("17.1\r\nx\r\ny").isEmpty());
    EXPECT_TRUE(DecodeUpdatesText(Utf16Le("17.1", false)).isEmpty());
    EXPECT_TRUE(DecodeUpdatesText("\xFF").isEmpty());
    EXPECT_TRUE(DecodeUpdatesText({}).isEmpty());
}

TEST(UpdatesFile, Decisions)
{
    const struct {
        const char* name;
        QString text;
        TUpdateDecision::TKind kind;
        int changes;
    } cases[] = {
        {"download failed", "", TUpdateDecision::Failed, 0},
        {"two lines, higher version", "18.0\r\nsite\r\n", TUpdateDecision::UpToDate, 0},
        {"same version", "17.0\r\nsite\r\nc1\r\n", TUpdateDecision::UpToDate, 0},
        {"same version, blanks", " 17.0 \r\nsite\r\nc1", TUpdateDecision::UpToDate, 0},
        {"older", "16.5\r\nsite\r\nc1", TUpdateDecision::UpToDate, 0},
        {"equal written otherwise", "17\r\nsite\r\nc1", TUpdateDecision::UpToDate, 0},
        {"unreadable", "seventeen\r\nsite\r\nc1", TUpdateDecision::UpToDate, 0},
        {"comma is no point", "17,5\r\nsite\r\nc1", TUpdateDecision::UpToDate, 0},
        {"not a finite number", "inf\r\nsite\r\nc1", TUpdateDecision::UpToDate, 0},
        {"seven changes", kChanges7, TUpdateDecision::Newer, 4},
        {"one change", "17.05\nsite\nc1", TUpdateDecision::Newer, 1},
    };
    for (const auto& c : cases) {
        const TUpdateDecision d = DecideUpdate(c.text, "17.0");
        EXPECT_EQ(d.Kind, c.kind) << c.name;
        EXPECT_EQ(d.Changes.size(), c.changes) << c.name;
    }
    const TUpdateDecision d = DecideUpdate(kChanges7, "17.0");
    EXPECT_EQ(d.Version, "17.1");
    EXPECT_EQ(d.Changes, QStringList({"• c1", "• c2", "• c3", "• c4"}));
}

TEST(UpdatesFile, VersionsReadTheSameInACommaLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    double v = 0;
    EXPECT_TRUE(ParseVersionNumber("17.5", v));
    EXPECT_DOUBLE_EQ(v, 17.5);
    EXPECT_EQ(DecideUpdate("17.5\r\nsite\r\nc1", "17.0").Kind, TUpdateDecision::Newer);
    QLocale::setDefault(before);
}

// ---- The window -------------------------------------------------------------------------

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"UpdatesAddress", "CheckUpdates", "WebSiteAddress"})
            SetValue(name, {});
        ASSERT_TRUE(server.Start());
        opened = HttpRequestsOpened();
    }
    void TearDown() override
    {
        delete CurrentUpdateWindow();
        SetValue("UpdatesAddress", {});
    }
    static bool Finished() { return CurrentUpdateWindow() && CurrentUpdateWindow()->ResultShown(); }

    PromptWorld world;
    LoopbackHttpServer server;
    QWidget mainWindow;
    int opened = 0;
};

TEST_F(UpdateCheck, WithoutAnAddressTheMenuShowsTheFailureAndWritesNothing)
{
    QString message;
    QString button;
    SetModalShowHook([&](QDialog& dialog) {
        auto& window = dynamic_cast<TFormUpdate&>(dialog);
        ASSERT_TRUE(QTest::qWaitFor(Finished, 5000));
        message = window.LabelCheck->text();
        button = window.ButtonCancel->text();
        EXPECT_FALSE(window.PanelClient->isVisible());
    });
    MenuItemCheckUpdateClick(&mainWindow);
    EXPECT_EQ(message, "Не удалось проверить обновления...");
    EXPECT_EQ(button, "Закрыть");
    EXPECT_FALSE(HasValue("CheckUpdates"));
    EXPECT_EQ(HttpRequestsOpened(), opened);
}

TEST_F(UpdateCheck, TheMenuShowsTheNewVersionWithFourChanges)
{
    SetValue("UpdatesAddress", server.BaseUrl() + "upd");
    SetValue("WebSiteAddress", "https://site.example");
    server.SetAnswer("/upd/updates.txt", 200, Utf16Le(kChanges7));
    QStringList labels;
    QString version;
    SetModalShowHook([&](QDialog& dialog) {
        auto& window = dynamic_cast<TFormUpdate&>(dialog);
        EXPECT_EQ(window.LabelCheck->text(), "Проверка наличия обновлений...");
        ASSERT_TRUE(QTest::qWaitFor(Finished, 5000));
        EXPECT_TRUE(window.PanelClient->isVisible());
        EXPECT_FALSE(window.PanelCheck->isVisible());
        version = window.LabelVersion->text();
        for (QLabel* l : window.Labels)
            labels << l->text();
        // The download page opens and the window stays.
        window.ButtonMiddle->click();
        EXPECT_TRUE(window.isVisible());
        window.ButtonClose->click();
    });
    MenuItemCheckUpdateClick(&mainWindow);
    EXPECT_EQ(version, "17.1");
    EXPECT_EQ(labels, QStringList({"• c1", "• c2", "• c3", "• c4"}));
    EXPECT_EQ(world.opened, QStringList({"https://site.example/download.php"}));
    EXPECT_EQ(DateValue("CheckUpdates"), world.now);
}

TEST_F(UpdateCheck, DamagedListsShowTheFailure)
{
    SetValue("UpdatesAddress", server.BaseUrl());
    QString message;
    SetModalShowHook([&](QDialog& dialog) {
        ASSERT_TRUE(QTest::qWaitFor(Finished, 5000));
        message = dynamic_cast<TFormUpdate&>(dialog).LabelCheck->text();
    });
    const QByteArray answers[] = {QByteArray("17.1\r\nsite\r\nc1\r\n"), Utf16Le("").left(1),
                                  Utf16Le(QString(40000, 'x'))};
    for (const QByteArray& answer : answers) {
        server.SetAnswer("/updates.txt", 200, answer);
        message.clear();
        MenuItemCheckUpdateClick(&mainWindow);
        EXPECT_EQ(message, "Не удалось проверить обновления...") << answer.left(20).toHex().constData();
    }
    server.SetAnswer("/updates.txt", 500, Utf16Le(kChanges7));
    MenuItemCheckUpdateClick(&mainWindow);
    EXPECT_EQ(message, "Не удалось проверить обновления...");
    EXPECT_FALSE(HasValue("CheckUpdates"));

    server.SetAnswer("/updates.txt", 200, Utf16Le("18.0\r\nsite\r\n"));
    MenuItemCheckUpdateClick(&mainWindow);
    EXPECT_EQ(message, "Вы используете самую последнюю версию.");
    EXPECT_EQ(DateValue("CheckUpdates"), world.now);
}

TEST_F(UpdateCheck, CancelDiscardsALateAnswer)
{
    SetValue("UpdatesAddress", server.BaseUrl());
    server.SetAnswer("/updates.txt", 200, Utf16Le(kChanges7));
    // The automatic check's window stays after Cancel; the answer that comes
    // afterwards changes nothing and writes nothing.
    int windowsShown = 0;
    SetModalShowHook([&](QDialog&) { ++windowsShown; });
    ASSERT_TRUE(CheckUpdatesIfDue(&mainWindow));
    TFormUpdate* window = CurrentUpdateWindow();
    ASSERT_NE(window, nullptr);
    window->ButtonCancel->click();
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->AnswerReceived(); }, 10000));
    EXPECT_TRUE(window->Cancelled());
    EXPECT_FALSE(window->ResultShown());
    EXPECT_FALSE(window->PanelClient->isVisibleTo(window));
    EXPECT_EQ(windowsShown, 0);
    EXPECT_FALSE(HasValue("CheckUpdates"));
}

TEST_F(UpdateCheck, TheScheduleAndTheAutomaticWindow)
{
    SetValue("UpdatesAddress", server.BaseUrl());
    server.SetAnswer("/updates.txt", 200, Utf16Le("17.0\r\nsite\r\nc1\r\n"));
    int windowsShown = 0;
    SetModalShowHook([&](QDialog&) { ++windowsShown; });

    // Absent: due. Up to date: nothing shows, the date moves.
    ASSERT_TRUE(CheckUpdatesIfDue(&mainWindow));
    ASSERT_TRUE(QTest::qWaitFor(Finished, 5000));
    EXPECT_EQ(windowsShown, 0);
    EXPECT_EQ(DateValue("CheckUpdates"), world.now);

    // Four days: not due; five: due, and a newer version shows the window.
    world.now = world.now.addDays(4).addSecs(23 * 3600);
    EXPECT_FALSE(CheckUpdatesIfDue(&mainWindow));
    world.now = world.now.addSecs(3600);
    server.SetAnswer("/updates.txt", 200, Utf16Le(kChanges7));
    ASSERT_TRUE(CheckUpdatesIfDue(&mainWindow));
    ASSERT_TRUE(QTest::qWaitFor(Finished, 5000));
    EXPECT_EQ(windowsShown, 1);

    // A failed check leaves the date, so the next start tries again.
    world.now = world.now.addDays(6);
    const QDateTime last = DateValue("CheckUpdates");
    server.SetAnswer("/updates.txt", 404, "");
    ASSERT_TRUE(CheckUpdatesIfDue(&mainWindow));
    ASSERT_TRUE(QTest::qWaitFor(Finished, 5000));
    EXPECT_EQ(windowsShown, 1);
    EXPECT_EQ(DateValue("CheckUpdates"), last);
}

TEST_F(UpdateCheck, AModalWindowKeepsTheAutomaticCheckQuiet)
{
    SetValue("UpdatesAddress", server.BaseUrl());
    server.SetAnswer("/updates.txt", 200, Utf16Le(kChanges7));
    QDialog modal;
    modal.setModal(true);
    modal.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return !NoModalFormOpen(); }, 2000));
    EXPECT_FALSE(CheckUpdatesIfDue(&mainWindow));
    modal.hide();

    // A modal window that opens while the answer is on its way.
    int windowsShown = 0;
    SetModalShowHook([&](QDialog&) { ++windowsShown; });
    ASSERT_TRUE(CheckUpdatesIfDue(&mainWindow));
    modal.show();
    ASSERT_TRUE(QTest::qWaitFor(Finished, 5000));
    EXPECT_EQ(windowsShown, 0);
}

}  // namespace
