/*
 * Decides whether the news is due, fetches it in two steps and shows it in a modal window.
 * ShowNewsIfDue checks the settings and the date of the last try, then StartNewsFetch requests the
 * description and, from its callback, the picture of the chosen variant. ShowWhenRestored holds
 * the result back while the program is minimised and then calls ShowNews. Each pending step
 * carries a copy of one token, so the count of running fetches falls by itself wherever the chain
 * ends.
 */
#include "online/news/NewsCheck.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>

#include "online/net/HttpClient.h"
#include "online/news/NewsFile.h"
#include "online/news/TFormNews2.h"
#include "online/notices/QovEvents.h"
#include "online/prompts/PromptSettings.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

const QString kCheckValue = QStringLiteral("QovNews2Check");
const QString kLastValue = QStringLiteral("QovNews2Last");
constexpr int kDueDays = 2;
constexpr int kRequestTimeoutMs = 10000;
constexpr int kMinimisedPollMs = 100;

std::atomic<int> g_underWay{0};
std::atomic<int> g_minimisedWaits{0};
// Clears itself when the window is destroyed, so ShowNews needs no reset on its return paths.
QPointer<TFormNews2> g_window;

// Held by every step of one fetch; the fetch is over when the last goes
// (shown, refused, or dropped with its window).
using TFetchToken = std::shared_ptr<void>;
TFetchToken NewFetchToken()
{
    ++g_underWay;
    // The pointer is null on purpose: a shared_ptr runs its custom deleter even then, when the
    // last copy goes.
    return TFetchToken(nullptr, [](void*) { --g_underWay; });
}

THttpRequest NewsRequest(const QString& url, qint64 cap)
{
    THttpRequest request;
    request.Url = QUrl(url);
    request.TimeoutMs = kRequestTimeoutMs;
    request.MaxAnswerBytes = cap;
    request.UserAgent = EventsUserAgent();
    return request;
}

// An answer that came whole and holds at least two bytes, else nothing.
QByteArray Usable(const THttpResult& result)
{
    // An answer cut at the cap can still be Ok, so Truncated needs its own test.
    if (!result.Ok || result.Truncated || result.Body.size() < 2)
        return {};
    return result.Body;
}

// Waits while the program is minimised, then shows the news.
void ShowWhenRestored(TFetchToken token, QPointer<QWidget> window, QByteArray description, QByteArray picture,
                      bool bTest)
{
    if (!window)
        return;
    if (window->window()->isMinimized()) {
        ++g_minimisedWaits;
        // The timer is bound to the window, so the wait ends if the window is destroyed. The
        // lambda's copy of the token keeps the fetch counted meanwhile, and each poll is a fresh
        // call from the event loop, not a deeper recursion.
        QTimer::singleShot(kMinimisedPollMs, window.data(),
                           [=] { ShowWhenRestored(token, window, description, picture, bTest); });
        return;
    }
    try {
        ShowNews(window, description, picture, bTest);
    } catch (...) {
        // The news is a courtesy; a failure ends silently.
    }
}

}  // namespace

bool ShowNewsIfDue(QWidget* mainWindow)
{
    try {
        const QString address = PromptServiceAddress(QStringLiteral("NewsAddress"));
        if (address.isEmpty())
            return false;
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return false;
        if (!ReadRegBool(reg, kCheckValue, true))
            return false;
        const QDateTime now = PromptNow();
        QDateTime last;
        // With no stored date the news counts as due at once. Otherwise a result of 1 day returns
        // false and 2 goes on to the fetch.
        const int days = ReadRegDateTime(reg, kLastValue, last) ? WholeDaysBetween(last, now) : kDueDays;
        if (days < kDueDays)
            return false;
        // Stamped before the outcome is known, so a failed fetch is also not repeated until the
        // two days have passed.
        WriteRegDateTime(reg, kLastValue, now);
        StartNewsFetch(mainWindow, address);
        return true;
    } catch (...) {
        return false;
    }
}

void StartNewsFetch(QWidget* mainWindow, const QString& address)
{
    // The callbacks copy the token. If one is dropped uncalled because the window is gone, its
    // copy goes with it and the count still falls.
    const TFetchToken token = NewFetchToken();
    QPointer<QWidget> window(mainWindow);
    std::shared_ptr<THttpClient> client = MakeHttpClient(address);
    // The file name is appended as it is, so the address has to end in '/'.
    StartHttpRequest(client, NewsRequest(address + QStringLiteral("news2/news2.dat"), kMaxNewsFileBytes), mainWindow,
                     [=](const THttpResult& result) {
                         const QByteArray description = Usable(result);
                         if (description.isEmpty() || !window)
                             return;
                         const bool abTest = NewsValue(DecodeNewsLines(description), QStringLiteral("AB")) ==
                                             QLatin1String("1");
                         // The clock picks the variant: with "AB" set to 1, a fetch at 10:07 takes
                         // B and one at 10:08 takes A. Without the test it is A.
                         const bool bTest = abTest && PromptNow().time().minute() % 2 == 1;
                         const QString picture =
                             address + (bTest ? QStringLiteral("news2/news2_b.png") : QStringLiteral("news2/news2_a.png"));
                         StartHttpRequest(client, NewsRequest(picture, kMaxNewsPictureBytes), window.data(),
                                          [=](const THttpResult& image) {
                                              // An unusable picture is passed on as empty bytes;
                                              // it decodes to a null image and FillNews then
                                              // refuses the news.
                                              ShowWhenRestored(token, window, description, Usable(image), bTest);
                                          });
                     });
}

bool ShowNews(QWidget* owner, const QByteArray& description, const QByteArray& picture, bool isBTest)
{
    const QStringList lines = DecodeNewsLines(description);
    if (lines.isEmpty())
        return false;
    const QImage image = DecodeNewsPicture(picture);
    // One news window at a time.
    if (g_window)
        return false;
    // The window is a local object that lives until ExecDialog returns. Its destructor stores the
    // news settings, also when FillNews refuses.
    TFormNews2 window(owner);
    g_window = &window;
    if (!window.FillNews(lines, image, isBTest))
        return false;
    ExecDialog(window);
    return true;
}

int NewsFetchesUnderWay() { return g_underWay; }

int NewsMinimisedWaits() { return g_minimisedWaits; }
