// What a screen reader is told while the user works: the events the
// program hands the accessibility bridge, with the bridge on as under a
// reader. Before the application starts, this program gets a session bus of
// its own with the accessibility bus launcher on it (a reader's desktop has
// both) and the bridge is told to come on; the events are listened to where
// the bridge takes them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QWindow>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "corrections/resize/TRasm.h"
#include "platform/gr32/TImgView32.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"
#include "windows/OpenPicture.h"

namespace {

constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";

// The session bus's and the launcher's process ids, ended with the program.
std::vector<pid_t> g_buses;

void EndBuses()
{
    for (pid_t pid : g_buses)
        kill(pid, SIGTERM);
}

// Runs `command` through the shell and returns its first lines.
std::vector<std::string> Lines(const std::string& command)
{
    std::vector<std::string> out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[1024];
        while (fgets(line, sizeof line, p)) {
            std::string s(line);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            out.push_back(s);
        }
        pclose(p);
    }
    return out;
}

// Before the application: the bridge looks for the buses as it starts.
// Empty when they are there, else why not.
const std::string kBusesMissing = []() -> std::string {
    if (access(kLauncher, X_OK) != 0)
        return std::string(kLauncher) + " is not installed (at-spi2-core)";
    const std::vector<std::string> daemon =
        Lines("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 </dev/null 2>/dev/null");
    if (daemon.size() < 2 || daemon[0].empty())
        return "no session bus could be started (dbus-daemon)";
    g_buses.push_back(pid_t(std::atoi(daemon[1].c_str())));
    std::atexit(&EndBuses);
    setenv("DBUS_SESSION_BUS_ADDRESS", daemon[0].c_str(), 1);
    const std::vector<std::string> launcher = Lines(std::string(kLauncher) +
                                                    " --launch-immediately --a11y=1 --screen-reader=1 "
                                                    ">/dev/null 2>&1 </dev/null & echo $!");
    if (launcher.empty())
        return "the accessibility bus launcher did not start";
    g_buses.push_back(pid_t(std::atoi(launcher[0].c_str())));
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    setenv("QT_ACCESSIBILITY", "1", 1);
    return {};
}();

// What the bridge is given, in order, while a test listens.
struct TTold {
    QAccessible::Event type;
    QPointer<QObject> object;
    // A text change: the text the bridge reads of the control (it passes
    // on no text change of a control without text). A change of value:
    // whether the control gives a number the bridge would read.
    QString text;
    bool number = false;
};
std::vector<TTold>* g_told = nullptr;

void Listen(QAccessibleEvent* event)
{
    if (!g_told)
        return;
    TTold told{event->type(), event->object(), {}, false};
    QAccessibleInterface* a = event->accessibleInterface();
    if (event->type() == QAccessible::TextUpdated) {
        QAccessibleTextInterface* t = a ? a->textInterface() : nullptr;
        told.text = t ? t->text(0, t->characterCount()) : QStringLiteral("(no text)");
    }
    if (event->type() == QAccessible::ValueChanged)
        told.number = a && a->valueInterface();
    g_told->push_back(told);
}

class ReaderEventsTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        if (!kBusesMissing.empty())
            GTEST_SKIP() << kBusesMissing;
        MainFormFixture::SetUp();
        qvtest::OpenGradientPicture(*form, dir);
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, qvtest::kWindowWaitMs))
            << "the accessibility bridge did not come on";
        // Listens where the bridge would (the program's own handler stands
        // in front of it while it keeps events back).
        before = QAccessible::installUpdateHandler(&Listen);
    }
    void TearDown() override
    {
        g_told = nullptr;
        QAccessible::installUpdateHandler(before);
        MainFormFixture::TearDown();
    }

    QTemporaryDir dir;
    QAccessible::UpdateHandler before = nullptr;
};

// A date box of the print wizard stepped by a key tells the reader the date
// it now shows, as its text changing, and no number (a count of days is no
// word to the user).
TEST_F(ReaderEventsTest, ADateBoxSteppedByAKeyTellsTheDateItShows)
{
    std::vector<TTold> told;
    QString shown;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("mnPrint")); },
                                       [&](QWidget& w) {
                                           QDateEdit* from = nullptr;
                                           for (QDateEdit* d : w.findChildren<QDateEdit*>())
                                               if (d->accessibleName() == QStringLiteral("Дата с"))
                                                   from = d;
                                           ASSERT_TRUE(from);
                                           from->setFocus(Qt::TabFocusReason);
                                           ASSERT_TRUE(QTest::qWaitFor([&] { return from->hasFocus(); },
                                                                       qvtest::kWindowWaitMs));
                                           const QDate before = from->date();
                                           g_told = &told;
                                           qvtest::PressKey(from, Qt::Key_Up);
                                           ASSERT_TRUE(QTest::qWaitFor([&] { return from->date() != before; },
                                                                       qvtest::kWindowWaitMs))
                                               << "the key left the date";
                                           qvtest::Settle(100);
                                           g_told = nullptr;
                                           shown = from->text();
                                           std::erase_if(told, [&](const TTold& t) { return t.object != from; });
                                           w.close();
                                       }));
    ASSERT_FALSE(shown.isEmpty());
    QStringList texts;
    for (const TTold& t : told) {
        if (t.type == QAccessible::TextUpdated)
            texts << t.text;
        EXPECT_FALSE(t.number) << "the date box gave its change as a number";
    }
    EXPECT_EQ(texts, QStringList{shown}) << "the date box told " << texts.join(QStringLiteral(", ")).toStdString();
}

// "Размер изображения" confirmed: the reader hears that the window closed,
// the new step in the history and the focus back in the main window; it is
// not told that each control of the closed window was hidden with it (a
// burst of events in the user's wait that says nothing the window's own
// event does not).
TEST_F(ReaderEventsTest, ADialogClosedByItsOkIsToldAsTheWindowNotControlByControl)
{
    std::vector<TTold> told;
    QPointer<QWidget> dialog;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N89")); },
                                       [&](QWidget& w) {
                                           auto* rasm = qobject_cast<TRasm*>(&w);
                                           ASSERT_NE(rasm, nullptr);
                                           dialog = rasm;
                                           rasm->PxW->setValue(rasm->PxW->value() / 2);
                                           g_told = &told;
                                           qvtest::Click(rasm->Button1);
                                       }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && !dialog->isVisible() && form->HList->count() == 2; },
                                qvtest::kWindowWaitMs));
    // The focus is told back in the main window once it is active again.
    const auto focusBack = [&] {
        for (const TTold& t : told)
            if (auto* w = qobject_cast<QWidget*>(t.object.data());
                t.type == QAccessible::Focus && w && w->window() == form.get())
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(focusBack, qvtest::kWindowWaitMs));
    qvtest::Settle(300);
    g_told = nullptr;

    QStringList hiddenControls;
    bool windowClosed = false;
    bool historyRow = false;
    for (const TTold& t : told) {
        auto* w = qobject_cast<QWidget*>(t.object.data());
        if (!w)
            continue;
        if (t.type == QAccessible::ObjectHide && w == dialog)
            windowClosed = true;
        else if (t.type == QAccessible::ObjectHide && w->window() == dialog)
            hiddenControls << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        if (w == form->HList && (t.type == QAccessible::Focus || t.type == QAccessible::SelectionAdd ||
                                 t.type == QAccessible::Selection))
            historyRow = true;
    }
    EXPECT_TRUE(windowClosed);
    EXPECT_TRUE(historyRow);
    EXPECT_TRUE(hiddenControls.isEmpty()) << hiddenControls.join(QLatin1String(", ")).toStdString();
}

// A photo opened through "Файл > Открыть фото" with the file dialog, as a
// user of the keys does: once the dialog is gone the main window is the
// active one, so Tab is told to the reader and the control it reaches shows
// its ring (keys acting on a control nobody can see, unspoken, is what
// happened instead).
TEST_F(ReaderEventsTest, AfterAPhotoOpenedThroughTheFileDialogTabIsToldAndRinged)
{
    ASSERT_TRUE(qvtest::Activate(form.get()));
    form->ImgView->setFocus(Qt::OtherFocusReason);
    const QString second = dir.filePath(QStringLiteral("second.png"));
    {
        QImage photo(120, 90, QImage::Format_RGB32);
        photo.fill(QColor(40, 120, 200));
        ASSERT_TRUE(photo.save(second, "PNG"));
    }
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N68")); },
                                       [&](QWidget& window) {
                                           auto* dialog = qobject_cast<QFileDialog*>(&window);
                                           ASSERT_TRUE(dialog);
                                           auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                           ASSERT_TRUE(name);
                                           qvtest::TypeKeys(name, second);
                                           qvtest::PressKey(name, Qt::Key_Return);
                                       }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->CurrentFileName == QFileInfo(second).absoluteFilePath(); },
                                qvtest::kWindowWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }, qvtest::kWindowWaitMs))
        << "no window of the program is active; the keys are with "
        << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->title().toStdString()
                                            : std::string("no window of the program"))
        << ", the active window is "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString()
                                         : std::string("none"));
    qvtest::Settle(300);

    // Tab as the window system hands it to the window that has the keys.
    std::vector<TTold> told;
    g_told = &told;
    const auto tab = [&] {
        QWindow* keys = QGuiApplication::focusWindow();
        ASSERT_TRUE(keys) << "no window has the keys";
        QTest::keyClick(keys, Qt::Key_Tab);
        qvtest::Settle(100);
    };
    tab();
    QPointer<QWidget> reached = QApplication::focusWidget();
    ASSERT_TRUE(reached && reached->window() == form.get()) << "Tab reached no control of the main window";
    const auto toldFocus = [&] {
        for (const TTold& t : told)
            if (t.type == QAccessible::Focus && t.object == reached)
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(toldFocus, qvtest::kWindowWaitMs)) << "the reader was not told of the focus";
    g_told = nullptr;
    EXPECT_TRUE(reached->hasFocus());
    const QImage ringed = qvtest::WaitScreenStill(reached);
    tab();
    ASSERT_NE(QApplication::focusWidget(), reached.data());
    EXPECT_TRUE(ringed != qvtest::WaitScreenStill(reached)) << "the control Tab reached showed no ring";
}

// "Размер изображения" left open with the bridge on, its caret in a number
// box, and the main window under it: once the user has left the program
// alone nothing paints (each repaint is also news the bridge passes on to a
// screen reader).
TEST_F(ReaderEventsTest, AWindowLeftOpenPaintsNothing)
{
    bool inspected = false;
    ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N89")); },
                                       [&](QWidget& w) {
                                           auto* rasm = qobject_cast<TRasm*>(&w);
                                           ASSERT_NE(rasm, nullptr);
                                           rasm->PxW->setFocus(Qt::TabFocusReason);
                                           ASSERT_TRUE(QTest::qWaitFor([&] { return rasm->PxW->hasFocus(); },
                                                                       qvtest::kWindowWaitMs));
                                           const QStringList painted = qvtest::PaintsWhileIdle(3000);
                                           EXPECT_TRUE(painted.isEmpty())
                                               << painted.join(QStringLiteral(", ")).toStdString();
                                           inspected = true;
                                       }));
    EXPECT_TRUE(inspected);
}

}  // namespace
