#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

#include "automation/MacroPlayer.h"
#include "automation/MacroRecorder.h"
#include "automation/MacrosManager.h"
#include "automation/TMacrosProgressingDlg.h"

namespace {

// A picture is one pixel whose value the test operations change, and a
// history of such pictures with a selected point, as the main window keeps.
struct FakeDocument {
    struct Point {
        QString caption;
        TColor32 pixel;
    };
    std::vector<Point> history{{"Открыть", 100}};
    int selected = 0;
    TColor32 pixel = 100;

    // The commit call: drops the undone points, adds one, selects it.
    int Commit(const QString& caption)
    {
        history.resize(size_t(selected) + 1);
        history.push_back({caption, pixel});
        return ++selected;
    }
    void Undo() { pixel = history[size_t(--selected)].pixel; }
    void Redo() { pixel = history[size_t(++selected)].pixel; }
};

// Replays over the fake document: id 6 adds its first piece to the pixel,
// id 16 doubles it; id 3 fails when its first piece is "fail", throws on "throw".
class FakeHost : public IMacroPlayerHost {
public:
    FakeHost(TMacrosManager& m, FakeDocument& d) : manager(m), doc(d) {}

    TBitmap32 Picture() const override
    {
        TBitmap32 b(1, 1);
        b.SetPixel(0, 0, doc.pixel);
        return b;
    }
    void RestorePicture(const TBitmap32& p) override
    {
        doc.pixel = p.Pixel(0, 0);
        ++restores;
    }
    bool RunOperation(int id, const QStringList& pieces, QString* error) override
    {
        if (++runs == cancelAtRun)
            manager.CancelPressed = true;  // pressed while this step runs: it completes
        if (manager.PenUltimateBitmap())
            penBefore.push_back(manager.PenUltimateBitmap()->Pixel(0, 0));
        if (id == 3 && pieces.value(0) == "fail") {
            *error = "player failed";
            return false;
        }
        if (id == 3 && pieces.value(0) == "throw")
            throw std::runtime_error("player threw");
        if (id == 6)
            doc.pixel += TColor32(pieces.value(0).toInt());
        if (id == 16)
            doc.pixel *= 2;
        // The players' own commits are suppressed during a replay.
        if (!manager.CommitSuppressed(false))
            doc.Commit("inner");
        return true;
    }
    void ProcessEvents() override
    {
        if (++events == cancelAtEvent)
            manager.CancelPressed = true;
    }
    void CommitReplay(const QString& caption) override { doc.Commit(caption); }
    void SetProgress(int position) override { progress.push_back(position); }
    void SendUsageEvent(const QString& name, const QStringList& values) override
    {
        eventName = name;
        eventValues = values;
    }

    TMacrosManager& manager;
    FakeDocument& doc;
    int runs = 0, events = 0, restores = 0, cancelAtEvent = -1, cancelAtRun = -1;
    std::vector<int> progress;
    std::vector<TColor32> penBefore;
    QString eventName;
    QStringList eventValues;
};

class MacroReplay : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TMacrosManager manager{dir.filePath("Actions"), QString()};
    FakeDocument doc;
    FakeHost host{manager, doc};
    TMacros macros;

    void SetUp() override
    {
        macros.Name = "Тест";
        doc.Commit("Яркость и контрастность");  // the user's own last history point
        doc.pixel = 100;
        doc.history.back().pixel = 100;
    }
};

}  // namespace

TEST_F(MacroReplay, ReplayLeavesOneHistoryPoint)
{
    macros.AddOperation(6, "5/|\\", true);
    macros.AddOperation(16, "", false);
    macros.AddOperation(16, "", true);
    macros.AddOperation(6, "1/|\\", true);
    macros.AddOperation(16, "", false);  // after the last checked step: never visited
    EXPECT_EQ(macros.Play(manager, host), playmaOK);
    EXPECT_EQ(doc.pixel, TColor32((100 + 5) * 2 + 1));
    ASSERT_EQ(doc.history.size(), 3u);
    EXPECT_EQ(doc.history.back().caption, "Сценарий Тест");
    EXPECT_EQ(host.runs, 3);
    EXPECT_EQ(host.progress, (std::vector<int>{1, 2, 3, 4}));
    // Before each step the fade picture is the one from before the previous step.
    EXPECT_EQ(host.penBefore, (std::vector<TColor32>{100, 100, 105}));
    EXPECT_EQ(manager.PenUltimateBitmap(), nullptr);
    EXPECT_FALSE(manager.Processing);
    EXPECT_EQ(host.eventName, "Сценарий: Выполнен");
    EXPECT_EQ(host.eventValues.mid(0, 5), (QStringList{"Тест", "5", "3", "3", "Успешно"}));

    // Undo of the replay's point returns the picture from before the replay.
    doc.Undo();
    EXPECT_EQ(doc.pixel, 100u);
}

TEST_F(MacroReplay, NothingCheckedChangesNothing)
{
    macros.AddOperation(6, "5/|\\", false);
    EXPECT_EQ(macros.Play(manager, host), playmaOK);
    EXPECT_EQ(host.runs, 0);
    EXPECT_EQ(doc.history.size(), 2u);
    EXPECT_EQ(host.eventValues.value(3), "0");
}

// Cancel before the last step: the picture returns to where the replay began
// and the user's own last history point stays.
TEST_F(MacroReplay, CancelRestoresAndKeepsEarlierHistory)
{
    struct Case {
        int atEvent, atRun, runs;
    };
    for (const Case c : {Case{2, -1, 1}, Case{3, -1, 2}, Case{-1, 3, 3}}) {  // mid-way, before and during the last step
        doc.pixel = 100;
        host.runs = host.events = 0;
        host.cancelAtEvent = c.atEvent;
        host.cancelAtRun = c.atRun;
        macros.Operations.clear();
        macros.AddOperation(6, "5/|\\", true);
        macros.AddOperation(16, "", true);
        macros.AddOperation(6, "7/|\\", true);
        EXPECT_EQ(macros.Play(manager, host), playmaOK);
        EXPECT_EQ(doc.pixel, 100u) << c.runs;
        ASSERT_EQ(doc.history.size(), 2u) << c.runs;
        EXPECT_EQ(doc.history.back().caption, "Яркость и контрастность");
        EXPECT_EQ(host.runs, c.runs);
    }
}

// A player that declines its step refuses the replay (the reason names the
// macro and the step); one that raises an error fails it. Both restore.
TEST_F(MacroReplay, FailingPlayerRestoresAndReports)
{
    for (const char* how : {"fail", "throw"}) {
        doc.pixel = 100;
        macros.Operations.clear();
        macros.AddOperation(6, "5/|\\", true);
        macros.AddOperation(3, QString(how) + "/|\\", true);
        macros.AddOperation(6, "9/|\\", true);
        QString error;
        const bool declined = QString(how) == "fail";
        EXPECT_EQ(macros.Play(manager, host, &error), declined ? playmaRefused : playmaNone);
        EXPECT_EQ(error, declined ? QStringLiteral("Сценарий «Тест» не выполнен.\nШаг 2 («Цветовой баланc»): player failed")
                                  : QStringLiteral("player threw"));
        EXPECT_EQ(doc.pixel, 100u) << how;
        EXPECT_EQ(doc.history.size(), 2u);
        EXPECT_EQ(host.eventValues.value(4), "НеУспешно");
        EXPECT_FALSE(manager.Processing);
    }
}

// Record brightness, undo it, record a blur, stop: only the blur is kept.
// Steps undone and redone stay; steps undone at the stop are left out;
// commits that name no operation record nothing but still count in the history.
TEST(MacroRecorder, MacroHoldsWhatThePictureShows)
{
    QTemporaryDir dir;
    TMacrosManager manager(dir.filePath("Actions"), QString());
    FakeDocument doc;
    TMacros temp;
    TMacroRecorder rec(manager);
    rec.Start(&temp);
    EXPECT_TRUE(manager.Recording);

    // Steps are recorded by their operation id alone: the caption is only
    // what the history shows (a language file may change it).
    auto commit = [&](TMacroOperationId id, const QString& params = {}) {
        return rec.Commit(id, doc.Commit(QStringLiteral("renamed")), [&](int) { return params; });
    };
    ASSERT_TRUE(commit(TMacroOperationId::Contrast, "10/|\\20/|\\"));
    doc.Undo();
    ASSERT_TRUE(commit(TMacroOperationId::Blur, "ignored"));
    EXPECT_EQ(temp.OperationsCount(), 1);
    EXPECT_EQ(temp.Operation(0)->ID, 16);
    EXPECT_EQ(temp.Operation(0)->Parametrs, "");  // no parameters for this operation

    EXPECT_FALSE(commit(TMacroOperationId::None));  // not a macro operation
    ASSERT_TRUE(commit(TMacroOperationId::Rotate, "15/|\\"));
    doc.Undo();
    doc.Undo();  // undoes the rotation and the toning
    doc.Redo();
    doc.Redo();  // both back
    EXPECT_EQ(rec.StepsShown(doc.selected), 2);
    doc.Undo();
    doc.Undo();
    ASSERT_TRUE(commit(TMacroOperationId::AutoBalance));  // replaces toning and rotation
    ASSERT_TRUE(commit(TMacroOperationId::Invert));
    doc.Undo();  // still undone when the recording stops

    TMacros* done = rec.Stop(doc.selected);
    EXPECT_EQ(done, &temp);
    EXPECT_FALSE(manager.Recording);
    ASSERT_EQ(temp.OperationsCount(), 2);
    EXPECT_EQ(temp.Operation(0)->ID, 16);
    EXPECT_EQ(temp.Operation(1)->ID, 31);

    // Nothing is recorded while a replay runs.
    rec.Start(&temp);
    manager.Processing = true;
    EXPECT_FALSE(commit(TMacroOperationId::Invert));
    manager.Processing = false;
    rec.Stop(doc.selected);
}

TEST(MacroProgress, CancelSetsFlagsAndTimerStartsReplayThenCloses)
{
    QTemporaryDir dir;
    TMacrosManager manager(dir.filePath("Actions"), QString());
    TMacrosProgressingDlg dlg(&manager);
    EXPECT_EQ(MacrosProgressingDlg, &dlg);
    EXPECT_EQ(dlg.windowTitle(), "Выполнение скрипта");
    dlg.Prepare("Тест", 4);
    dlg.show();
    EXPECT_FALSE(dlg.CancelPressed);
    dlg.CancelBtn->click();
    EXPECT_TRUE(dlg.CancelPressed);
    EXPECT_TRUE(manager.CancelPressed);

    bool ran = false;
    dlg.StartReplay([&] {
        ran = true;
        dlg.SetProgress(3);
    });
    EXPECT_EQ(dlg.PlayMacrosTimer->interval(), 300);
    EXPECT_FALSE(ran);
    QElapsedTimer t;
    t.start();
    while (!ran && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(ran);
    EXPECT_EQ(dlg.MacProgress->value(), 3);
    EXPECT_FALSE(dlg.isVisible());
}
