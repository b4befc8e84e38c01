// The notices download against the loopback server: the fixture merged (five
// at most), its pictures kept, hostile names and over-size answers refused,
// and nothing fetched without an address.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTest>

#include "NoticesTestUtil.h"
#include "online/LoopbackHttpServer.h"
#include "online/net/HttpClient.h"
#include "online/notices/QovEvents.h"
#include "support/TestFiles.h"

using namespace noticestest;

namespace {

// GoogleTest builds a new fixture object for each test, so a test starts with its own server,
// request record and temporary folder.
class QovEventsDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs against a server that did
        // not start.
        ASSERT_TRUE(server.Start());
        root = dir.path() + "/data/";
        folder = root + "Events/";
    }

    // Runs the download of a fresh list over the saved notices; true when it
    // finished (the change after the merge came).
    bool Download(TQovEventList& list)
    {
        // The internal-notice hook runs last, after the merge.
        internalHooks = 0;
        // The capture holds this fixture, not a local of Download, so the hook stays valid if the
        // list calls it after Download has returned.
        list.OnInitInternalEvents = [&](TQovEventList*) { ++internalHooks; };
        list.StartCheckEventsOnSite(std::make_shared<TNetworkHttpClient>());
        // qWaitFor keeps the event loop turning, so replies and hooks delivered through it can
        // arrive while the test waits; false means 15 seconds passed without the hook.
        return QTest::qWaitFor([&] { return internalHooks > 0; }, 15000);
    }

    QStringList Targets() const
    {
        // Keeps the server's order, so a test can check the sequence of requests as well as their
        // number.
        QStringList targets;
        for (const TRecordedRequest& r : server.Requests())
            targets << QString::fromLatin1(r.Target);
        return targets;
    }

    LoopbackHttpServer server;
    QTemporaryDir dir;
    QString root, folder;
    int internalHooks = 0;
};

TEST_F(QovEventsDownload, MergesTheFixtureWithItsPictures)
{
    QString fixture;
    // Seven notices against a limit of five, so two must drop out. The first two name a picture
    // and the rest carry a type instead, which later limits the expected requests to two pictures.
    for (int i = 1; i <= 7; ++i)
        fixture += Block(QStringLiteral("web%1").arg(i), {"Title=Заметка " + QString::number(i),
                                                          i <= 2 ? QStringLiteral("ImageFileName=pic%1.png").arg(i)
                                                                 : QStringLiteral("Type=3")});
    server.SetAnswer("/events/events.dat", 200, Utf16File(fixture));
    server.SetAnswer("/events/pic1.png", 200, PngBytes(48, 38));
    // A missing picture must not cost web2 its place: the notice is expected with an empty
    // PngImage and no file for it in Sessions.
    server.SetAnswer("/events/pic2.png", 404, "no");
    // A notice saved by an earlier run stays behind the new ones, or drops out.
    ASSERT_TRUE(WriteBytes(folder + "events.dat", Utf16File(Block("older"))));

    {
        // The block destroys the list before the files it left on disk are checked.
        TQovEventList list(folder, server.BaseUrl() + "events/");
        list.LoadFromAppData();
        ASSERT_TRUE(Download(list));
        ASSERT_EQ(list.GetCount(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(list.Event(i)->EventID, QStringLiteral("web%1").arg(i + 1));
        EXPECT_EQ(list.Event(0)->PngImage.size(), QSize(48, 38));
        EXPECT_TRUE(list.Event(1)->PngImage.isNull());
        // The fetched notices go in front, giving web1 to web7 and then older. Trimming eight to
        // five takes from the end, so the dropped ids are recorded as older, web7, web6.
        EXPECT_EQ(list.EventListDeleted(), QStringList({"older", "web7", "web6"}));
        EXPECT_EQ(list.GetCountActive(), 5);
    }
    EXPECT_TRUE(QFile::exists(folder + "Sessions/events.dat"));
    EXPECT_EQ(QImage(folder + "pic1.png").size(), QSize(48, 38));
    EXPECT_FALSE(QFile::exists(folder + "Sessions/pic2.png"));
    EXPECT_EQ(Targets(), QStringList({"/events/events.dat", "/events/pic1.png", "/events/pic2.png"}));
    const QList<TRecordedRequest> requests = server.Requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first().Headers.value("user-agent"), QByteArray("Quarvelink/17.0"));
}

TEST_F(QovEventsDownload, HostileNamesDropTheirNoticesAndWriteNothingOutside)
{
    server.SetAnswer("/events/events.dat", 200,
                     Utf16File(Block("bad1", {"ImageFileName=../../x.png"}) +
                               Block("bad2", {"imagefilename=/tmp/abs.png"}) + Block("good", {"ImageFileName=ok.png"})));
    server.SetAnswer("/events/ok.png", 200, PngBytes(10, 10));
    // The climbing name would resolve to this address from /events/. Having an answer ready means
    // a wrongly made request would succeed and show up in the checks below.
    server.SetAnswer("/x.png", 200, PngBytes(10, 10));
    TQovEventList list(folder, server.BaseUrl() + "events/");
    ASSERT_TRUE(Download(list));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Event(0)->EventID, "good");
    EXPECT_EQ(Targets(), QStringList({"/events/events.dat", "/events/ok.png"}));
    list.SaveToAppData();
    QStringList pngs;
    // The walk starts at the temporary folder, above Events. A picture saved as ../../x.png from
    // Events/Sessions would land in /data and be found here.
    QDirIterator it(dir.path(), {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pngs << it.next().mid(dir.path().size());
    // QDirIterator promises no order, so the names are sorted; the capital S puts the Sessions
    // copy first.
    pngs.sort();
    EXPECT_EQ(pngs, QStringList({"/data/Events/Sessions/ok.png", "/data/Events/ok.png"}));
}

TEST_F(QovEventsDownload, OverSizeAnswersAreRefused)
{
    // The notices file over its cap: nothing is merged and nothing kept.
    QByteArray big = Utf16File(Block("big"));
    // The valid block stays at the front and the padding alone equals the cap, so the answer is
    // over it by the block's length. Reading just the beginning would still yield a notice, which
    // the count of 0 rules out.
    big += QByteArray(int(kMaxEventsFileBytes), ' ');
    server.SetAnswer("/a/events.dat", 200, big);
    // Left by an earlier run: a refused download must neither merge this file nor leave it behind.
    ASSERT_TRUE(WriteBytes(folder + "Sessions/events.dat", Utf16File(Block("stale"))));
    {
        TQovEventList list(folder, server.BaseUrl() + "a/");
        ASSERT_TRUE(Download(list));
        EXPECT_EQ(list.GetCount(), 0);
    }
    EXPECT_FALSE(QFile::exists(folder + "Sessions/events.dat"));

    // Pictures over the byte cap or the side cap: the notice comes without one.
    QByteArray hugeBytes = PngBytes(8, 8) + QByteArray(int(kMaxEventPictureBytes), '\0');
    // And a picture of a hundred bytes whose text chunk declares 2 GB: it is
    // refused without the process growing by more than a little.
    server.SetAnswer("/b/events.dat", 200,
                     Utf16File(Block("p1", {"ImageFileName=heavy.png"}) + Block("p2", {"ImageFileName=wide.png"}) +
                               Block("p3", {"ImageFileName=lying.png"})));
    // A valid 8 by 8 picture with zeros added after it, so its size in bytes is what rules it out.
    server.SetAnswer("/b/heavy.png", 200, hugeBytes);
    // The opposite case: few bytes, but one pixel over the side cap.
    server.SetAnswer("/b/wide.png", 200, PngBytes(kMaxEventPictureSide + 1, 2));
    server.SetAnswer("/b/lying.png", 200, qvtest::LyingPng("zTXt"));
    TQovEventList list(folder, server.BaseUrl() + "b/");
    bool downloaded = false;
    // The growth is counted in kilobytes, so the bound is 150 MB, far below the 2 GB the chunk
    // declares. The result goes out through a variable because the measuring call returns the
    // growth.
    EXPECT_LT(qvtest::PeakRssGrowthKb([&] { downloaded = Download(list); }), 150 * 1024);
    ASSERT_TRUE(downloaded);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(list.Event(0)->PngImage.isNull());
    EXPECT_TRUE(list.Event(1)->PngImage.isNull());
    EXPECT_TRUE(list.Event(2)->PngImage.isNull());
    EXPECT_FALSE(QFile::exists(folder + "Sessions/heavy.png"));
    EXPECT_FALSE(QFile::exists(folder + "Sessions/wide.png"));
    EXPECT_FALSE(QFile::exists(folder + "Sessions/lying.png"));
}

TEST_F(QovEventsDownload, AFailedDownloadKeepsEarlierNotices)
{
    server.SetAnswer("/gone/events.dat", 404, "missing");
    ASSERT_TRUE(WriteBytes(folder + "events.dat", Utf16File(Block("kept"))));
    TQovEventList list(folder, server.BaseUrl() + "gone/");
    list.LoadFromAppData();
    // The hook also runs after a failed download, so true here means that the attempt ended, not
    // that anything was fetched.
    ASSERT_TRUE(Download(list));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Event(0)->EventID, "kept");
}

TEST_F(QovEventsDownload, NoAddressFetchesNothing)
{
    // The test compares the counter before and after, so requests opened earlier in the process do
    // not matter.
    const int before = HttpRequestsOpened();
    TQovEventList list(folder, QString());
    bool changed = false;
    list.OnChangeEvents = [&](TQovEventList*) { changed = true; };
    list.StartCheckEventsOnSite(MakeHttpClient(QString()));
    // The change notification still comes when there is nothing to fetch, so whoever waits for it
    // is not left hanging.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed; }, 5000));
    EXPECT_EQ(HttpRequestsOpened(), before);
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(QovEventsDownload, ClosingDuringADownloadStopsIt)
{
    server.SetDead(true);
    QElapsedTimer timer;
    timer.start();
    {
        TQovEventList list(folder, server.BaseUrl() + "slow/");
        list.StartCheckEventsOnSite(std::make_shared<TNetworkHttpClient>());
        // Waits until the request has reached the server, so that the end of the block destroys
        // the list in mid-download.
        ASSERT_TRUE(server.WaitForRequests(1, 5000));
    }
    // The clock started before the list was made, so the five seconds cover both the request's
    // arrival and the destructor.
    EXPECT_LT(timer.elapsed(), 5000);
}

}  // namespace
