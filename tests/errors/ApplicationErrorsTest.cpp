#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>

#include "online/tracking/TTrackingAPI.h"
#include "shell/Globals.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/errors/TErrorForm.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "support/FakeLauncher.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"

namespace errtest {

class EffectFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Receives posted events the way the application object delivers them:
// every event handler runs inside the same guard TQovApplication::notify
// puts around each delivery.
class GuardedReceiver : public QObject {
public:
    std::function<void()> onEvent;
    int received = 0;
    int handled = 0;

    static void Post(QObject* receiver) { QCoreApplication::postEvent(receiver, new QEvent(QEvent::User)); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++received;
        return DeliverReportingErrors([&] {
            if (onEvent)
                onEvent();
            ++handled;
            return true;
        });
    }
};

// An operation that fails a few calls deep; kept out of line (and with
// external linkage) so that it shows in a stack trace by name.
__attribute__((noinline)) void SharpenRowsDeepInsideTheOperation(int depth)
{
    if (depth > 0) {
        SharpenRowsDeepInsideTheOperation(depth - 1);
        asm volatile("");  // no tail call: every level stays on the stack
        return;
    }
    throw EffectFailure("Сбой глубоко в операции");
}

}  // namespace errtest

namespace {

using errtest::EffectFailure;
using errtest::GuardedReceiver;

struct ShownReport {
    int shown = 0;
    QStringList lines;
    QString caption;
    bool supportButtonShown = false;
};

class ApplicationErrorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::PrepareProgramRun();
        TrackingAPI().InitSDK(QStringLiteral("QRVLINK"), ProgramVersion, QString(),
                              GetUserDataPath(QStringLiteral("LogsQRVLINK/")), QString(), QString());

        form = std::make_unique<TMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));

        panel = new QWidget(form.get());  // stands for a side panel holding the picture
        form->RegisterSidePanel(panel, [this] { ++panelHidden; });
        panel->show();
        form->SetBlockProcess(true);
        form->BlockText = QStringLiteral("Кадрирование");
        form->HList->addItems({QStringLiteral("Открытие"), QStringLiteral("Кадрирование")});
        form->HList->setCurrentRow(1);

        HistoryCaptionsHook = [] { return QStringList{QStringLiteral("Открытие"), QStringLiteral("Кадрирование")}; };
        ReturnToHistoryPointHook = [this] { ++historyReturns; };
        SelectArrowToolHook = [this] { ++arrowSelected; };
        ShowErrorFormHook = [this](TErrorForm& f) {
            ++report.shown;
            report.lines = f.ErrMemo->toPlainText().split('\n');
            report.caption = f.windowTitle();
            report.supportButtonShown = !f.BitBtn1->isHidden();
            f.sBitBtn2->click();
            EXPECT_EQ(f.result(), QDialog::Rejected);
        };
    }

    void TearDown() override
    {
        HistoryCaptionsHook = {};
        ReturnToHistoryPointHook = {};
        SelectArrowToolHook = {};
        ShowErrorFormHook = {};
        SupportPageURL.clear();
        form.reset();
        TrackingAPI().FinalSDK();
    }

    // Posts one event whose handler runs failing() and waits until the loop
    // has delivered it.
    void FailInEventLoop(std::function<void()> failing)
    {
        receiver.onEvent = std::move(failing);
        const int before = receiver.received;
        GuardedReceiver::Post(&receiver);
        ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.received == before + 1; }, 5000));
        EXPECT_EQ(receiver.handled, 0);
    }

    void ExpectRecovered()
    {
        EXPECT_FALSE(form->BlockProcess());
        EXPECT_TRUE(panel->isHidden());
        EXPECT_EQ(panelHidden, 1);
        EXPECT_EQ(historyReturns, 1);
        EXPECT_EQ(arrowSelected, 1);
        // The loop goes on: the next event is handled normally.
        receiver.onEvent = {};
        const int before = receiver.handled;
        GuardedReceiver::Post(&receiver);
        EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.handled == before + 1; }, 5000));
    }

    std::unique_ptr<TMainForm> form;
    QWidget* panel = nullptr;
    GuardedReceiver receiver;
    ShownReport report;
    int panelHidden = 0;
    int historyReturns = 0;
    int arrowSelected = 0;
};

}  // namespace

TEST_F(ApplicationErrorsTest, ErrorInEventIsReportedTrackedAndTheWindowRecovers)
{
    qvtest::ScriptedDialogs dialogs;  // no message box may appear
    FailInEventLoop([] { throw EffectFailure("Сбой эффекта"); });

    ASSERT_EQ(report.shown, 1);
    EXPECT_EQ(report.caption, CAPTION_ERRORFORM_CAPTION);
    EXPECT_FALSE(report.supportButtonShown);  // no support page configured
    const QStringList& lines = report.lines;
    EXPECT_EQ(lines.value(0), "App: Кварвелинк; Version: 17.0");
    EXPECT_TRUE(lines.value(1).startsWith("CompanyOS: "));
    EXPECT_TRUE(lines.contains(QStringLiteral("MainFormSize: %1X%2").arg(form->width()).arg(form->height())));
    EXPECT_TRUE(lines.contains("PhotoSize: Height=0; Width=0"));
    EXPECT_TRUE(lines.contains("ErrorName: errtest::EffectFailure"));
    EXPECT_TRUE(lines.contains("ErrorMessage: Сбой эффекта"));
    const qsizetype start = lines.indexOf("Start- ");
    const qsizetype finish = lines.indexOf("-Finish");
    ASSERT_GT(start, 0);
    EXPECT_EQ(lines.value(start - 1), "ErrorStackTrace: ");
    EXPECT_GT(finish, start + 1);  // at least one frame
    EXPECT_TRUE(lines.contains("HistoryPointCount: 2 0"));
    EXPECT_TRUE(lines.contains("HistoryItemIndex : 1"));
    EXPECT_TRUE(lines.contains("HistoryArrayIndex N1 : Кадрирование"));
    EXPECT_EQ(lines.value(lines.size() - 1), "CurrentOperationText: Кадрирование");

    const QString tracked = TrackingAPI().Messages().value(TrackingAPI().Messages().size() - 1);
    EXPECT_TRUE(tracked.startsWith("Exception_Show"));
    EXPECT_TRUE(tracked.contains("Class=errtest::EffectFailure\r\nMessage=Сбой эффекта"));

    ExpectRecovered();
    EXPECT_TRUE(dialogs.Seen().empty());
}

struct ReportFailure {
    const char* name;
    bool reportFails;
    bool formFails;
};

class ReportFailureTest : public ApplicationErrorsTest, public ::testing::WithParamInterface<ReportFailure> {};

TEST_P(ReportFailureTest, RecoveryStillRuns)
{
    const ReportFailure& c = GetParam();
    if (c.reportFails)
        HistoryCaptionsHook = []() -> QStringList { throw std::logic_error("history store gone"); };
    if (c.formFails) {
        ShowErrorFormHook = [this](TErrorForm&) {
            ++report.shown;
            throw std::runtime_error("no display");
        };
    }
    FailInEventLoop([] { throw EffectFailure("Сбой эффекта"); });

    EXPECT_EQ(report.shown, 1);
    if (c.reportFails) {
        // The user still learns what failed.
        EXPECT_TRUE(report.lines.contains("ErrorMessage: Сбой эффекта"));
        EXPECT_TRUE(report.lines.contains("ReportError: std::logic_error: history store gone"));
    }
    ExpectRecovered();
}

INSTANTIATE_TEST_SUITE_P(ErrorsWhileReporting, ReportFailureTest,
                         ::testing::Values(ReportFailure{"GatheringThrows", true, false},
                                           ReportFailure{"ShowingThrows", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplicationErrorsTest, CommandThatThrowsIsReportedAtItsBinding)
{
    // The exception stops at the command's binding: trigger() returns, the
    // report is shown once and the window recovers.
    form->BindCommand(QStringLiteral("N73"), [] { throw EffectFailure("Сбой команды"); });
    bool returned = false;
    try {
        form->Command(QStringLiteral("N73"))->trigger();
        returned = true;
    } catch (...) {
    }
    EXPECT_TRUE(returned);
    EXPECT_EQ(report.shown, 1);
    EXPECT_TRUE(report.lines.contains("ErrorMessage: Сбой команды"));
    ExpectRecovered();
}

TEST_F(ApplicationErrorsTest, ErrorWhileReportIsShownIsOnlyTracked)
{
    // A timer that keeps failing must not stack one report on another.
    ShowErrorFormHook = [this](TErrorForm&) {
        ++report.shown;
        GuardedReceiver nested;
        nested.onEvent = [] { throw EffectFailure("again"); };
        GuardedReceiver::Post(&nested);
        QCoreApplication::sendPostedEvents(&nested);
    };
    FailInEventLoop([] { throw EffectFailure("first"); });
    EXPECT_EQ(report.shown, 1);
    const QStringList& sent = TrackingAPI().Messages();
    EXPECT_EQ(sent.filter("Exception_Show").size(), 2);
    ExpectRecovered();
}

TEST_F(ApplicationErrorsTest, ExceptionsOfOtherTypesAreNamed)
{
    const struct {
        std::function<void()> raise;
        const char* name;
        const char* message;
    } cases[] = {
        {[] { throw 42; }, "ErrorName: int", "ErrorMessage: "},
        {[] { throw "plain text"; }, "ErrorName: const char*", "ErrorMessage: plain text"},
        {[] { throw std::out_of_range("index 7"); }, "ErrorName: std::out_of_range", "ErrorMessage: index 7"},
    };
    for (const auto& c : cases) {
        report = {};
        FailInEventLoop(c.raise);
        EXPECT_EQ(report.shown, 1) << c.name;
        EXPECT_TRUE(report.lines.contains(QString::fromUtf8(c.name))) << c.name;
        EXPECT_TRUE(report.lines.contains(QString::fromUtf8(c.message))) << c.message;
    }
}

TEST(ErrorForm, TextsComeFromTheLanguageTableAndSupportNeedsAnAddress)
{
    const QString savedCaption = CAPTION_ERRORFORM_CAPTION;
    CAPTION_ERRORFORM_CAPTION = QStringLiteral("Error found");
    TErrorForm form;
    CAPTION_ERRORFORM_CAPTION = savedCaption;
    EXPECT_EQ(form.windowTitle(), "Error found");
    EXPECT_EQ(form.sLabel7->text(), CAPTION_ERRORFORM_LABEL);
    EXPECT_EQ(form.BitBtn1->text(), CAPTION_ERRORFORM_SUPPORT_BTN);
    EXPECT_EQ(form.sBitBtn2->text(), CAPTION_ERRORFORM_CLOSE_BTN);
    EXPECT_EQ(form.ErrMemo->toPlainText(), CAPTION_ERRORFORM_MEMOITEM);
    EXPECT_TRUE(form.ErrMemo->isReadOnly());
    EXPECT_EQ(form.size(), QSize(476, 431));

    // The desktop's launcher is a stand-in: a test starts no program of the
    // desktop, whether or not the machine has one.
    qvtest::FakeLauncher desktop;
    EXPECT_TRUE(form.BitBtn1->isHidden());
    // The button is hidden, so no user reaches it; its routine still opens
    // nothing without an address.
    form.BitBtn1Click();  // no address: nothing is opened
    form.SetSupport_URL(QStringLiteral("https://support.example.org/ask"));
    EXPECT_FALSE(form.BitBtn1->isHidden());
    form.BitBtn1->click();
    ASSERT_TRUE(desktop.WaitForCalls(1));
    QTest::qWait(200);  // a second call would have come by now
    ASSERT_EQ(desktop.Calls().size(), 1);
    EXPECT_EQ(desktop.Calls()[0], QStringList{QStringLiteral("https://support.example.org/ask")});
}

TEST_F(ApplicationErrorsTest, ReportShowsTheStackWhereTheErrorWasRaised)
{
#ifdef QV_SANITIZED
    GTEST_SKIP() << "the frames checked here are the release compiler's (its inlining and .cold parts); "
                    "the sanitizer build lays the stack out otherwise";
#endif
    qvtest::ScriptedDialogs dialogs;
    FailInEventLoop([] { errtest::SharpenRowsDeepInsideTheOperation(3); });

    ASSERT_EQ(report.shown, 1);
    const QStringList& lines = report.lines;
    const qsizetype start = lines.indexOf("Start- ");
    const qsizetype finish = lines.indexOf("-Finish");
    ASSERT_GT(start, 0);
    ASSERT_GT(finish, start);
    const QStringList trace = lines.mid(start + 1, finish - start - 1);
    // The innermost frames are the failing function's, not the event loop's;
    // the very first, where the throw is, is named too (the compiler moves a
    // throw into an out-of-line ".cold" part, which no exported name covers).
    ASSERT_GE(trace.size(), 2);
    EXPECT_TRUE(trace[0].contains("SharpenRowsDeepInsideTheOperation")) << trace.join('\n').toStdString();
    EXPECT_GE(trace.filter("SharpenRowsDeepInsideTheOperation").size(), 3);
}
