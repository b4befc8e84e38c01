// Every test program starts here: the tests run against temporary HOME and XDG
// folders (never the real user's files) on a private X server with a window
// manager, as a user's windows would, unless a test program asks for the
// offscreen platform (QT_QPA_PLATFORM=offscreen in its CTest properties).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "online/prompts/StartupPrompts.h"
#include "platform/rawproc/RawProcess.h"
#include "shell/Globals.h"
#include "support/TestEnv.h"

namespace {

// The offscreen platform warns about every window that sizes itself; the
// noise hides what matters in a failing test's output.
QtMessageHandler g_previousHandler = nullptr;

void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(message));
}

// The folder of this executable (the program folder of the build).
std::string ExecutableDir()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    buf[n] = 0;
    std::string path(buf);
    return path.substr(0, path.rfind('/'));
}

// Our own X server, when this process had to start one.
pid_t g_xvfb = 0;
pid_t g_wm = 0;

void StopPrivateDisplay()
{
    if (g_wm > 0)
        kill(g_wm, SIGTERM);
    if (g_xvfb > 0)
        kill(g_xvfb, SIGTERM);
    g_wm = g_xvfb = 0;
}

// True when an X server takes connections on display `number`: its local
// socket, in the abstract namespace or as the file of /tmp/.X11-unix. A
// server that died leaves the file behind, but nothing answers on it.
bool DisplayAnswers(const std::string& number)
{
    const std::string path = "/tmp/.X11-unix/X" + number;
    for (const bool abstract : {true, false}) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;
        if (offset + path.size() + 1 > sizeof addr.sun_path)
            return true;  // cannot tell: the test will say
        std::memcpy(addr.sun_path + offset, path.c_str(), path.size() + 1);
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return true;
        const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0;
        close(fd);
        if (answered)
            return true;
    }
    return false;
}

// Chooses the X display of this run. Under scripts/test CTest hands every
// test one display of a pool (resource "displays", its id the display
// number), so tests running at once never share a screen or its focus. A test
// program started by hand gets a private server of its own; QV_TEST_DISPLAY
// names one to use instead (to watch a test on a visible server). The
// desktop's own DISPLAY is never used. QV_TEST_SCREEN ("768x1366", or
// "1024x600@120" with the desktop font's dots per inch) asks for a screen of
// another size than the pool's: the program then starts a server of its own
// of that size.
bool ChooseDisplay()
{
    const char* screenSize = getenv("QV_TEST_SCREEN");
    const bool ownSize = screenSize && *screenSize;
    if (const char* group = getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS"); group && !ownSize) {
        // "id:93,slots:1"
        const char* id = strstr(group, "id:");
        if (id) {
            std::string number(id + 3);
            number = number.substr(0, number.find(','));
            // A server of the pool can die during a run (killed, out of
            // memory); the programs after it then start one of their own
            // instead of failing every window test on the dead one.
            if (DisplayAnswers(number)) {
                setenv("DISPLAY", (":" + number).c_str(), 1);
                return true;
            }
            fprintf(stderr, "The X server :%s of the test run does not answer (it has died); "
                            "this test program starts one of its own.\n",
                    number.c_str());
        }
    }
    if (const char* chosen = getenv("QV_TEST_DISPLAY"); chosen && *chosen && !ownSize) {
        setenv("DISPLAY", chosen, 1);
        return true;
    }
    const std::string script = ExecutableDir() + "/test-xsession";
    std::string command = "'" + script + "' start " + std::to_string(getpid());
    if (ownSize) {
        std::string size(screenSize);
        size = size.substr(0, size.find('@'));
        if (size.find_first_not_of("0123456789x") != std::string::npos) {
            fprintf(stderr, "QV_TEST_SCREEN is not WIDTHxHEIGHT: %s\n", screenSize);
            return false;
        }
        command += " " + size;
    }
    int display = -1;
    long xvfb = 0, wm = 0;
    int read = 0;
    // A server started by another program at the same moment can take the
    // display number being tried: a second or third try finds another.
    for (int attempt = 0; attempt < 3 && (read != 3 || display < 0); ++attempt) {
        FILE* out = popen(command.c_str(), "r");
        if (!out)
            return false;
        read = fscanf(out, "%d %ld %ld", &display, &xvfb, &wm);
        pclose(out);
    }
    if (read != 3 || display < 0) {
        fprintf(stderr, "No X server for the window tests (Xvfb and openbox missing?)\n");
        return false;
    }
    g_xvfb = static_cast<pid_t>(xvfb);
    g_wm = static_cast<pid_t>(wm);
    atexit(StopPrivateDisplay);
    char name[16];
    std::snprintf(name, sizeof name, ":%d", display);
    setenv("DISPLAY", name, 1);
    return true;
}

// A dark desktop palette: light text on dark panels, boxes and buttons.
QPalette DarkPalette()
{
    QPalette p;
    const auto all = [&p](QPalette::ColorRole role, const QColor& colour) { p.setColor(role, colour); };
    all(QPalette::Window, QColor(0x32, 0x32, 0x32));
    all(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    all(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
    all(QPalette::AlternateBase, QColor(0x38, 0x38, 0x38));
    all(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    all(QPalette::Button, QColor(0x3C, 0x3C, 0x3C));
    all(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    all(QPalette::BrightText, Qt::white);
    all(QPalette::Light, QColor(0x55, 0x55, 0x55));
    all(QPalette::Midlight, QColor(0x48, 0x48, 0x48));
    all(QPalette::Mid, QColor(0x28, 0x28, 0x28));
    all(QPalette::Dark, QColor(0x1E, 0x1E, 0x1E));
    all(QPalette::Shadow, Qt::black);
    all(QPalette::Highlight, QColor(0x2F, 0x65, 0xCA));
    all(QPalette::HighlightedText, Qt::white);
    all(QPalette::ToolTipBase, QColor(0x45, 0x45, 0x45));
    all(QPalette::ToolTipText, QColor(0xEE, 0xEE, 0xEE));
    all(QPalette::Link, QColor(0x9C, 0xC8, 0xFF));
    all(QPalette::LinkVisited, QColor(0xC0, 0x9A, 0xFF));
    all(QPalette::PlaceholderText, QColor(0xA0, 0xA0, 0xA0));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x8A, 0x8A, 0x8A));
    return p;
}

// Each test starts in an empty HOME (the X server's runtime folder and the
// font caches aside), as it does when CTest runs it alone.
class FreshHomeForEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        qvtest::ResetTestHome();
        // The program folder is the build's, as the program finds its own at
        // start-up; a test that points it elsewhere does so for itself only.
        ProgramDir = qvtest::BuiltProgramDir();
    }
    // The pool keeps an idle helper for the next request; the next test has
    // another home and counts its own children, so it starts without one.
    void OnTestEnd(const ::testing::TestInfo&) override { TRawDecoderProcess::EndIdleHelpers(); }
};

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/qvtest-XXXXXX");
    if (!home.isValid())
        return 2;
    const QByteArray root = home.path().toUtf8();
    setenv("HOME", root.constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
    QDir().mkpath(home.path() + "/config");
    QDir().mkpath(home.path() + "/data");
    QDir().mkpath(home.path() + "/runtime");
    chmod((root + "/runtime").constData(), 0700);

    // A test never starts the desktop's programs, even on a desktop that has
    // them: the desktop's launcher found first on PATH opens nothing and
    // answers "no program for it" (3). A test that looks at what would be
    // opened puts its own stand-in before this one (support/FakeLauncher.h).
    QTemporaryDir launcher(QDir::tempPath() + "/qvtest-bin-XXXXXX");
    if (!launcher.isValid())
        return 2;
    {
        QFile script(launcher.filePath(QStringLiteral("xdg-open")));
        if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\nexit 3\n") < 0)
            return 2;
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    setenv("PATH", (launcher.path().toLocal8Bit() + (path.isEmpty() ? QByteArray() : ':' + path)).constData(), 1);

    const char* platform = getenv("QT_QPA_PLATFORM");
    const bool offscreen = platform && strcmp(platform, "offscreen") == 0;
    // Listing the tests (CTest's discovery) needs no screen.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || strcmp(argv[i], "--gtest_list_tests") == 0;
    if (listing)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    else if (!offscreen) {
        if (!ChooseDisplay())
            return 2;
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

    g_previousHandler = qInstallMessageHandler(QuietMessages);
    QApplication app(argc, argv);
    // "--qv-dark-palette": the whole run under a dark desktop palette, as a
    // dark theme of the desktop gives the program.
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--qv-dark-palette") == 0)
            QApplication::setPalette(DarkPalette());
    qvtest::SetTestHome(home.path());
    // Camera RAW files and metadata are read by the helper process the build
    // lays beside the program, as the program finds it in its own folder.
    TRawDecoderProcess::SetProgram(qvtest::BuiltProgramDir() + QLatin1String(rawwire::kDecoderProgramName));
    // The start-up prompts (news, review, update check) and the close's
    // social window are modal and keep dates of their own; the tests of the
    // online services turn them on where they test them.
    SetStartupPromptsEnabled(false);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeForEachTest);
    int result = RUN_ALL_TESTS();
    // The sanitizer build keeps the helper processes' standard error: a
    // report there (already printed) fails the test that started the helper.
    TRawDecoderProcess::EndIdleHelpers();
    if (TRawDecoderProcess::SanitizerReports() > 0) {
        fprintf(stderr, "A sanitizer reported an error in %d helper process(es)\n",
                TRawDecoderProcess::SanitizerReports());
        result = result ? result : 1;
    }
    return result;
}
