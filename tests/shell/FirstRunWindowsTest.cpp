// The program's first start, as a user starts it, watched through the window
// manager's list of the windows it manages: the window that shows while the
// data folders are copied is a splash, never a second main window that goes
// away and comes back; a close asked for while it shows ends the program
// once the copy is done, and never cuts the copy short.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/Globals.h"
#include "shell/userdata/FirstCopyData.h"
#include "shell/userdata/UserDataPath.h"
#include "support/TestEnv.h"
#include "support/XSend.h"

namespace {

struct TFreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using TReply = std::unique_ptr<T, TFreeReply>;

// A connection of the test's own to the X server the program shows on.
class TWindowManagerList {
public:
    TWindowManagerList() : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_clientList = Atom("_NET_CLIENT_LIST");
        m_pid = Atom("_NET_WM_PID");
        m_type = Atom("_NET_WM_WINDOW_TYPE");
        m_splash = Atom("_NET_WM_WINDOW_TYPE_SPLASH");
        m_protocols = Atom("WM_PROTOCOLS");
        m_delete = Atom("WM_DELETE_WINDOW");
    }
    ~TWindowManagerList() { xcb_disconnect(m_c); }
    bool Ok() const { return !xcb_connection_has_error(m_c) && m_root != 0; }

    // The managed windows of the process `pid`, in the window manager's order.
    std::vector<xcb_window_t> WindowsOf(qint64 pid)
    {
        std::vector<xcb_window_t> out = Cardinals(m_root, m_clientList, XCB_ATOM_WINDOW);
        std::erase_if(out, [&](xcb_window_t w) {
            const std::vector<uint32_t> owner = Cardinals(w, m_pid, XCB_ATOM_CARDINAL);
            return owner.size() != 1 || qint64(owner[0]) != pid;
        });
        return out;
    }
    bool IsSplash(xcb_window_t w)
    {
        for (uint32_t t : Cardinals(w, m_type, XCB_ATOM_ATOM))
            if (t == m_splash)
                return true;
        return false;
    }
    // The close request a window manager passes on to a window (its close
    // button, Alt+F4): WM_DELETE_WINDOW. Window managers offer no close of
    // their own for a splash, so the test hands it over itself.
    void AskToClose(xcb_window_t w)
    {
        qvtest::SendCloseRequest(m_c, w, m_protocols, m_delete);
        xcb_flush(m_c);
    }

private:
    xcb_atom_t Atom(const char* name) { return qvtest::InternAtom(m_c, name); }
    std::vector<uint32_t> Cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
    {
        TReply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, property, type, 0, 4096), nullptr));
        if (!r || r->format != 32)
            return {};
        std::vector<uint32_t> values(size_t(xcb_get_property_value_length(r.get())) / 4);
        if (!values.empty())
            std::memcpy(values.data(), xcb_get_property_value(r.get()), values.size() * 4);
        return values;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_atom_t m_clientList = 0, m_pid = 0, m_type = 0, m_splash = 0, m_protocols = 0, m_delete = 0;
};

// A first start: an empty per-user folder, the program as the user runs it.
class FirstRunStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::ResetTestHome();
        qvtest::PrepareProgramRun();
        ASSERT_TRUE(wm.Ok());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(qvtest::BuiltProgramDir() + QStringLiteral("quarvelink"), {});
        ASSERT_TRUE(program.waitForStarted(30000));
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }
    // Every window of the program the window manager listed so far, whether
    // a splash.
    void Look()
    {
        for (xcb_window_t w : wm.WindowsOf(program.processId()))
            if (!seen.count(w))
                seen[w] = wm.IsSplash(w);
    }
    int MainWindowsSeen() const
    {
        int n = 0;
        for (const auto& [w, splash] : seen)
            n += splash ? 0 : 1;
        return n;
    }

    TWindowManagerList wm;
    QProcess program;
    std::map<xcb_window_t, bool> seen;
};

TEST_F(FirstRunStart, TheCopyWindowIsASplashAndTheMainWindowComesOnce)
{
    const bool mainShown = QTest::qWaitFor(
        [&] {
            Look();
            return MainWindowsSeen() > 0 || program.state() == QProcess::NotRunning;
        },
        120000);
    ASSERT_TRUE(mainShown);
    ASSERT_EQ(program.state(), QProcess::Running);
    // The start goes on (recent previews, the start-up hooks): the main
    // window stays the one window the user was shown.
    for (int i = 0; i < 150; ++i) {
        QTest::qWait(20);
        Look();
    }
    int splashes = 0;
    for (const auto& [w, splash] : seen)
        splashes += splash ? 1 : 0;
    EXPECT_EQ(splashes, 1) << "the window of the first copy";
    EXPECT_EQ(MainWindowsSeen(), 1) << seen.size() << " windows of the program listed";
}

TEST_F(FirstRunStart, ACloseWhileTheDataIsCopiedEndsTheProgramWithTheDataWhole)
{
    xcb_window_t first = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            Look();
            if (!seen.empty())
                first = seen.begin()->first;
            return first != 0 || program.state() == QProcess::NotRunning;
        },
        120000));
    ASSERT_NE(first, 0u) << "the program ended before it showed a window";
    ASSERT_TRUE(seen[first]) << "the first window shown is the first-copy splash";
    wm.AskToClose(first);

    const bool ended = QTest::qWaitFor(
        [&] {
            Look();
            return program.state() == QProcess::NotRunning;
        },
        120000);
    ASSERT_TRUE(ended) << "the close was lost: the program goes on";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(MainWindowsSeen(), 0) << "a main window came up after the close";
    // The copy ran to its end: every data folder the program ships is the
    // user's now, and none is left empty.
    for (const QString& folder : TFirstCopyData::DataFolders()) {
        const QDir shipped(ProgramDir + folder);
        if (!shipped.exists() || shipped.isEmpty())
            continue;
        const QDir copied(GetUserDataPath(folder));
        EXPECT_TRUE(copied.exists() && !copied.isEmpty()) << folder.toStdString();
    }
}

}  // namespace
