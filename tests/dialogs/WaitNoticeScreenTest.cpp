// The wait notice as the screen shows it while a long command works.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPalette>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/dialogs/TWaitForm.h"
#include "support/HeldWork.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "support/WindowDriver.h"

namespace {

class WaitNoticeOnScreen : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        SetWaitNoticeHook({});
        SetWaitWorkEndHook({});
        SetDialogHandler({});
        MainFormFixture::TearDown();
    }
};

// The notice's face: mostly its own background, with the dark letters of
// its two lines; an unpainted window shows whatever lay below it.
bool ShowsTheNotice(const QImage& grab, QRgb background)
{
    if (grab.isNull())
        return false;
    const QImage img = grab.convertToFormat(QImage::Format_RGB32);
    int plain = 0, dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            plain += (p & 0xFFFFFFu) == (background & 0xFFFFFFu);
            dark += qGray(p) < 90;
        }
    return plain > img.width() * img.height() / 2 && dark > 40;
}

// The screen as the X server holds it and another program's doings on it,
// through a connection of the test's own: the program's interface thread
// may be busy meanwhile.
class TOtherProgram {
public:
    TOtherProgram()
    {
        int screenNumber = 0;
        m_c = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_c))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            m_screen = it.data;
    }
    ~TOtherProgram()
    {
        Uncover();
        xcb_disconnect(m_c);
    }
    TOtherProgram(const TOtherProgram&) = delete;
    TOtherProgram& operator=(const TOtherProgram&) = delete;

    bool Ok() const { return m_screen && m_screen->root_depth == 24; }

    // The part `r` of the screen, grabbed from the root window.
    QImage Grab(const QRect& r)
    {
        const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(m_c,
                                xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, int16_t(r.x()),
                                              int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height()), ~0u),
                                nullptr),
            &std::free);
        if (!reply || xcb_get_image_data_length(reply.get()) != r.width() * r.height() * 4)
            return {};
        return QImage(xcb_get_image_data(reply.get()), r.width(), r.height(), r.width() * 4, QImage::Format_RGB32).copy();
    }

    // A window of one colour over `r`, above every other (a pop-up of the
    // other program); gone again with Uncover.
    void Cover(const QRect& r, QRgb colour)
    {
        Uncover();
        m_cover = xcb_generate_id(m_c);
        const uint32_t values[] = {colour & 0xFFFFFFu, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_cover, m_screen->root, int16_t(r.x()), int16_t(r.y()),
                          uint16_t(r.width()), uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, m_cover);
        Sync();
    }
    void Uncover()
    {
        if (!m_cover)
            return;
        xcb_destroy_window(m_c, m_cover);
        m_cover = 0;
        Sync();
    }

    // What the window manager sends when the user presses a window's close
    // button in its title bar.
    void AskToClose(xcb_window_t window)
    {
        Send(window, "WM_PROTOCOLS", {Atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME, 0, 0, 0});
        Sync();
    }

    // Drags the file `uri` over from this program, as a file manager does,
    // onto the point `at` of the screen in `target` (a top-level window of
    // the program under test), and lets go of it there when the target
    // says it takes it. True when it did.
    bool DragFileOnto(xcb_window_t target, QPoint at, const QByteArray& uri)
    {
        const xcb_window_t source = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, source, m_screen->root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = Atom("XdndSelection"), uriList = Atom("text/uri-list");
        xcb_set_selection_owner(m_c, source, selection, XCB_CURRENT_TIME);
        Send(target, "XdndEnter", {source, 5u << 24, uriList, 0, 0});
        Send(target, "XdndPosition",
             {source, 0, uint32_t(at.x()) << 16 | uint32_t(at.y()), XCB_CURRENT_TIME, Atom("XdndActionCopy")});
        bool taken = false;
        const xcb_atom_t status = Atom("XdndStatus"), finished = Atom("XdndFinished");
        if (const auto answer = WaitClientMessage(status, 5000))
            taken = (answer->data.data32[1] & 1) != 0;
        if (!taken) {
            Send(target, "XdndLeave", {source, 0, 0, 0, 0});
        } else {
            Send(target, "XdndDrop", {source, 0, XCB_CURRENT_TIME, 0, 0});
            // The target asks for the file's name, then says it is done.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < end) {
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(m_c), &std::free);
                if (!event) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                const int type = event->response_type & ~0x80;
                if (type == XCB_SELECTION_REQUEST) {
                    const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event.get());
                    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, uriList, 8,
                                        uint32_t(uri.size()), uri.constData());
                    xcb_selection_notify_event_t notify{};
                    notify.response_type = XCB_SELECTION_NOTIFY;
                    notify.time = request->time;
                    notify.requestor = request->requestor;
                    notify.selection = request->selection;
                    notify.target = request->target;
                    notify.property = request->property;
                    xcb_send_event(m_c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                                   reinterpret_cast<const char*>(&notify));
                    xcb_flush(m_c);
                } else if (type == XCB_CLIENT_MESSAGE &&
                           reinterpret_cast<const xcb_client_message_event_t*>(event.get())->type == finished) {
                    break;
                }
            }
        }
        xcb_destroy_window(m_c, source);
        Sync();
        return taken;
    }

private:
    void Send(xcb_window_t target, const char* type, std::array<uint32_t, 5> data)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = target;
        message.type = Atom(type);
        std::copy(data.begin(), data.end(), message.data.data32);
        xcb_send_event(m_c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(m_c);
    }
    std::optional<xcb_client_message_event_t> WaitClientMessage(xcb_atom_t type, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(m_c), &std::free);
            if (!event) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
                if (message->type == type)
                    return *message;
            }
        }
        return std::nullopt;
    }
    void Sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    xcb_atom_t Atom(const char* name)
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_connection_t* m_c = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_cover = 0;
};

// Looks at the screen until `shows` holds for the look or `ms` have passed;
// the last look.
QImage LookUntil(TOtherProgram& screen, const QRect& area, const std::function<bool(const QImage&)>& shows, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    QImage look;
    do {
        look = screen.Grab(area);
        if (shows(look))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return look;
}

bool AllOf(const QImage& look, QRgb colour)
{
    if (look.isNull())
        return false;
    for (int y = 0; y < look.height(); ++y)
        for (int x = 0; x < look.width(); ++x)
            if ((look.pixel(x, y) & 0xFFFFFFu) != (colour & 0xFFFFFFu))
                return false;
    return true;
}

// A photo to open or drop: the command's work is held as long as the test
// needs, whatever the size.
QString SavePhoto(const QTemporaryDir& dir, const QString& name, int width, int height)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(qvtest::WriteGradientPhoto(path, width, height));
    return path;
}

void OpenSmallPhoto(TMainForm& form, const QTemporaryDir& dir)
{
    form.OpenNewFile(SavePhoto(dir, QStringLiteral("small.png"), 600, 400));
    ASSERT_TRUE(qvtest::WaitShown(&form));
    ASSERT_EQ(form.ImgView->Bitmap().Width(), 600);
}

// "Сильное размытие" chosen from its menu on a 24 MP photo: the notice is on
// the screen, painted, once it says so (the blur already runs behind it),
// and stays painted in every look the screen gives until the blur has ended
// (taken from a thread of the test).
TEST_F(WaitNoticeOnScreen, IsPaintedBeforeAndWhileALongBlurRuns)
{
    QTemporaryDir dir;
    TBitmap32 photo(6000, 4000);
    for (int y = 0; y < photo.Height(); ++y) {
        TColor32* row = photo.ScanLine(y);
        for (int x = 0; x < photo.Width(); ++x)
            row[x] = Color32(uint8_t(x), uint8_t(y), 90);
    }
    const QString path = dir.filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(SaveImageFile(path, Bitmap32ToNewIEBitmap(photo), TImageIOParams{}, nullptr));
    form->OpenNewFile(path);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));

    // The looks come through a connection of the test's own: the interface
    // thread serves its windows meanwhile.
    TOtherProgram other;
    ASSERT_TRUE(other.Ok()) << "no X server of 24 bits to look at";
    std::mutex grabbing;  // held while a look is taken, so none straddles the hiding
    std::atomic<bool> working{false}, done{false};
    QRect area;
    QRgb background = 0;
    QImage atStart;
    std::vector<QImage> during;
    SetWaitNoticeHook([&](QWidget& notice, bool shown) {
        std::lock_guard<std::mutex> lock(grabbing);
        if (shown) {
            area = notice.geometry();
            background = notice.palette().color(QPalette::Window).rgb();
            atStart = qvtest::GrabScreen(&notice);
        }
        working = shown;
    });
    std::thread looker([&] {
        while (!done) {
            {
                std::lock_guard<std::mutex> lock(grabbing);
                if (working)
                    during.push_back(other.Grab(area));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // On one thread the blur lasts long enough for several looks on any
    // machine (on all cores of a fast one it may end within two).
    qv::SetParallelThreadCount(1);
    auto allCores = qScopeGuard([] { qv::SetParallelThreadCount(0); });
    qvtest::ClickMenuItem(*form, QStringLiteral("N153"));
    done = true;
    looker.join();
    SetWaitNoticeHook({});

    ASSERT_FALSE(area.isEmpty()) << "the notice never showed";
    EXPECT_TRUE(ShowsTheNotice(atStart, background)) << "blank when the work started";
    ASSERT_GE(during.size(), 3u) << "the blur was too short to look at";
    int blank = 0;
    for (const QImage& look : during)
        blank += !ShowsTheNotice(look, background);
    EXPECT_EQ(blank, 0) << "of " << during.size() << " looks while the blur ran";
}

// The notice's face with its picture: the lines (ShowsTheNotice) and, in the
// picture's square, more than a few pixels of something else than the
// notice's own background.
bool ShowsTheNoticeAndPicture(const QImage& grab, QRgb background, const QRect& picture)
{
    if (!ShowsTheNotice(grab, background))
        return false;
    const QImage img = grab.convertToFormat(QImage::Format_RGB32);
    int drawn = 0;
    for (int y = picture.top(); y <= picture.bottom(); ++y)
        for (int x = picture.left(); x <= picture.right(); ++x)
            drawn += img.valid(x, y) && (img.pixel(x, y) & 0xFFFFFFu) != (background & 0xFFFFFFu);
    return drawn > picture.width() * picture.height() / 8;
}

// While "Сильное размытие" works, a window of another program comes up over
// the notice and goes away again (a message, a menu): the notice and its
// picture are on the screen before, and again once the other window is
// gone, not the black the other window left there.
TEST_F(WaitNoticeOnScreen, IsDrawnAgainAfterAnotherWindowPassedOverIt)
{
    QTemporaryDir dir;
    OpenSmallPhoto(*form, dir);
    const int steps = form->HList->count();
    TOtherProgram other;
    ASSERT_TRUE(other.Ok()) << "no X server of 24 bits to look at";

    qvtest::THeldWork held;
    std::atomic<bool> shown{false};
    QRect area, picture;  // on the screen; the picture within the area
    QRgb background = 0;
    SetWaitNoticeHook([&](QWidget& notice, bool isShown) {
        if (!isShown || shown)
            return;
        area = notice.geometry();
        background = notice.palette().color(QPalette::Window).rgb();
        if (auto* form = qobject_cast<TWaitForm*>(&notice))
            picture = QRect(form->Picture->mapTo(&notice, QPoint(0, 0)), form->Picture->size());
        shown = true;
    });
    QImage before, covered, after;
    std::thread looker([&] {
        const auto release = qScopeGuard([&held] { held.Release(); });
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(qvtest::kWindowWaitMs);
        while (!shown && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!shown)
            return;
        const auto face = [&](const QImage& look) { return ShowsTheNoticeAndPicture(look, background, picture); };
        before = LookUntil(other, area, face, 5000);
        other.Cover(area, qRgb(0, 0, 0));
        covered = LookUntil(other, area, [](const QImage& look) { return AllOf(look, qRgb(0, 0, 0)); }, 5000);
        other.Uncover();
        after = LookUntil(other, area, face, 5000);
    });
    qvtest::ClickMenuItem(*form, QStringLiteral("N153"));
    looker.join();

    ASSERT_TRUE(shown) << "the notice never showed";
    EXPECT_TRUE(ShowsTheNoticeAndPicture(before, background, picture)) << "not drawn while the blur ran";
    ASSERT_TRUE(AllOf(covered, qRgb(0, 0, 0))) << "the other window never showed over the notice";
    EXPECT_TRUE(ShowsTheNoticeAndPicture(after, background, picture))
        << "not drawn again once the other window had gone";
    EXPECT_EQ(form->HList->count(), steps + 1) << "the blur was not made";
}

// The user presses the main window's close button while the blur works: the
// window stays under the work, the blur is made, and then the close is taken
// as ever, with its question about the changed photo (answered "Отмена"
// here, so the window stays).
TEST_F(WaitNoticeOnScreen, AClosePressedWhileTheBlurWorksIsTakenAfterIt)
{
    QTemporaryDir dir;
    OpenSmallPhoto(*form, dir);
    const int steps = form->HList->count();
    TOtherProgram other;
    ASSERT_TRUE(other.Ok()) << "no X server of 24 bits to look at";
    const auto mainWindow = xcb_window_t(form->windowHandle()->winId());

    std::vector<int> stepsWhenAsked;
    SetDialogHandler([&](const TDialogRequest&) {
        stepsWhenAsked.push_back(form->HList->count());
        TDialogAnswer answer;
        answer.result = IDCANCEL;
        return answer;
    });
    qvtest::THeldWork held;
    std::atomic<bool> shown{false};
    SetWaitNoticeHook([&](QWidget&, bool isShown) {
        if (isShown)
            shown = true;
    });
    std::thread presser([&] {
        const auto release = qScopeGuard([&held] { held.Release(); });
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(qvtest::kWindowWaitMs);
        while (!shown && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        other.AskToClose(mainWindow);
        // Time for the interface thread to take the request, were it to.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    });
    qvtest::ClickMenuItem(*form, QStringLiteral("N153"));
    presser.join();
    EXPECT_EQ(form->HList->count(), steps + 1) << "the blur was not made";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stepsWhenAsked.empty(); }, qvtest::kWindowWaitMs))
        << "the close was lost";
    EXPECT_EQ(stepsWhenAsked, std::vector<int>{steps + 1}) << "asked before the blur was made, or more than once";
    EXPECT_TRUE(form->isVisible());
}

// A file manager's file dragged onto the main window while the blur works
// is refused: it would open beside the work. The blur is made on the photo
// that was there, and nothing asks anything.
TEST_F(WaitNoticeOnScreen, AFileDraggedOnWhileTheBlurWorksIsRefused)
{
    QTemporaryDir dir;
    OpenSmallPhoto(*form, dir);
    const int steps = form->HList->count();
    const QByteArray uri = QUrl::fromLocalFile(SavePhoto(dir, QStringLiteral("dropped.png"), 300, 200)).toEncoded() + "\r\n";
    TOtherProgram other;
    ASSERT_TRUE(other.Ok()) << "no X server of 24 bits to look at";
    const auto mainWindow = xcb_window_t(form->windowHandle()->winId());
    const QPoint overThePhoto = form->ImgView->mapToGlobal(QPoint(20, 20));

    qvtest::ScriptedDialogs dialogs;  // none expected
    qvtest::THeldWork held;
    std::atomic<bool> shown{false};
    SetWaitNoticeHook([&](QWidget&, bool isShown) {
        if (isShown)
            shown = true;
    });
    bool taken = true;
    std::thread dragger([&] {
        const auto release = qScopeGuard([&held] { held.Release(); });
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(qvtest::kWindowWaitMs);
        while (!shown && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        taken = other.DragFileOnto(mainWindow, overThePhoto, uri);
    });
    qvtest::ClickMenuItem(*form, QStringLiteral("N153"));
    dragger.join();
    QTest::qWait(300);  // an open the drop may have left queued

    EXPECT_FALSE(taken) << "the window took the file while the blur worked";
    EXPECT_EQ(form->HList->count(), steps + 1) << "the blur was not made";
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 600) << "the dropped file was opened";
    EXPECT_TRUE(dialogs.Seen().empty());
}

}  // namespace
