// The maker's news: the description reader, the decisions of FillNews, the
// links, the schedule on a fake clock and the window against the loopback
// server.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <QWidget>

#include "LoopbackHttpServer.h"
#include "PromptsTestUtil.h"
#include "online/news/NewsCheck.h"
#include "online/news/NewsFile.h"
#include "online/news/TFormNews2.h"
#include "support/TestFiles.h"

using namespace promptstest;

namespace {

// Follows the maker's news from the raw bytes of a description to a click in the shown window. The
// plain tests call the decoding and decision functions with literal input; NewsSchedule adds a
// fake clock, stored settings and the server, and NewsWindow adds a hook that notes each title and
// runs onShow in the user's place. BaseNews gives id 7 and two areas of 100 by 100 side by side,
// and since the first line of a name counts, lines passed in extra add names but do not override
// these. Fetches go on after ShowNewsIfDue returns, so results are read once NewsFetchesUnderWay
// is zero.
QStringList BaseNews(const QStringList& extra = {})
{
    QStringList lines = {"Active=1", "NewsID=7", "Title=Весенняя акция", "ButtonsCountA=2",
                         "ButtonA1_URL=https://shop.example/a1", "ButtonA1_Rect=(0,0,100,100)",
                         "ButtonA2_URL=https://shop.example/a2", "ButtonA2_Rect=(100,0,200,100)"};
    return lines + extra;
}

TEST(NewsFile, LinesAreUtf16LeWithOrWithoutMark)
{
    // The text mixes CRLF, LF and a bare CR and its last line has no ending, yet exactly four
    // entries are expected, with no empty one between CR and LF.
    EXPECT_EQ(DecodeNewsLines(Utf16Le("Active=1\r\nTitle=Новость\nAB=1\rX=2")),
              QStringList({"Active=1", "Title=Новость", "AB=1", "X=2"}));
    // A closing line break adds no empty entry at the end.
    EXPECT_EQ(DecodeNewsLines(Utf16Le("A=1\r\n", false)), QStringList({"A=1"}));
    // An odd last byte is dropped; UTF-8 bytes read this way are no description.
    EXPECT_EQ(DecodeNewsLines(Utf16Le("A=1") + "\x41"), QStringList({"A=1"}));
    // The ten bytes pair up into five UTF-16 units, "A" with "c" first, so no line is named Active
    // and the lookup gives an empty value.
    EXPECT_TRUE(NewsValue(DecodeNewsLines(QByteArray("Active=1\r\n")), "Active").isEmpty());
    EXPECT_TRUE(DecodeNewsLines({}).isEmpty());
    // Names without regard to case; the first line of a name counts.
    bool found = false;
    // The value starts after the first equals sign, so "title=a=b" keeps its second one and gives
    // "a=b".
    EXPECT_EQ(NewsValue({"title=a=b", "TITLE=c"}, "Title", &found), "a=b");
    EXPECT_TRUE(found);
    // A name must match as a whole: "Titl" is only the start of "Title". found is still true from
    // the call above, so the lookup has to write false itself.
    NewsValue({"Title=a"}, "Titl", &found);
    EXPECT_FALSE(found);
}

TEST(NewsFile, AreaRectangles)
{
    // Blanks around numbers and negative values are accepted; a missing bracket, three or five
    // numbers, or a letter is not. 99999999999 does not fit a 32-bit int and must be refused, not
    // wrapped to some other number.
    const struct {
        const char* text;
        bool ok;
        TNewsRect rect;
    } cases[] = {
        {"(10,20,110,70)", true, {10, 20, 110, 70}},
        {"( 1, 2 ,3 ,4 )", true, {1, 2, 3, 4}},
        {"(-5,0,5,5)", true, {-5, 0, 5, 5}},
        {"10,20,110,70", false, {}},
        {"(10,20,110)", false, {}},
        {"(10,20,110,70,1)", false, {}},
        {"(a,20,110,70)", false, {}},
        {"(10,20,110,70", false, {}},
        {"()", false, {}},
        {"(99999999999,0,1,1)", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        TNewsRect rect;
        EXPECT_EQ(ParseNewsRect(c.text, rect), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(rect, c.rect) << c.text;
        }
    }
    // Left and top inside, right and bottom outside.
    const TNewsRect r{10, 20, 30, 40};
    EXPECT_TRUE(r.Contains({10, 20}));
    EXPECT_TRUE(r.Contains({29, 39}));
    EXPECT_FALSE(r.Contains({30, 25}));
    EXPECT_FALSE(r.Contains({15, 40}));
    EXPECT_FALSE(r.Contains({9, 25}));
}

TEST(NewsFile, LinksAndAppCode)
{
    EXPECT_EQ(NewsAppCode("Quarvelink"), "Quarvelink");
    EXPECT_EQ(ProgramNewsAppCode(), "Quarvelink");
    // Ten Cyrillic letters and the blank become eleven underscores, one for each character, and
    // the dot becomes one more between 2 and 0.
    EXPECT_EQ(NewsAppCode("Кварвелинк 2.0"), "___________2_0");
    // With an empty last argument the link ends after utm_campaign; the next case shows that
    // utm_term is added only when there is a name to put in it.
    EXPECT_EQ(NewsLink("https://shop.example/a", "Quarvelink", ""),
              "https://shop.example/a?utm_source=soft2news&utm_medium=full&utm_campaign=Quarvelink");
    EXPECT_EQ(NewsLink("https://shop.example/a", "Quarvelink", "blue"),
              "https://shop.example/a?utm_source=soft2news&utm_medium=full&utm_campaign=Quarvelink&utm_term=blue");
}

TEST(NewsFile, FillNewsDecisions)
{
    const QSize picture(200, 100);
    // The id must be above lastShown: 7 after 6 is shown, 7 after 7 is NotNewer, and a missing or
    // unreadable id after 3 is NotNewer as well. An area needs both a count that reaches it and a
    // URL that is not empty. The IgnoreApp lines are read from 1 upwards until a number is
    // missing, and match the app and the kind "full" without regard to case.
    const struct {
        const char* name;
        QStringList lines;
        QSize picture;
        bool bTest;
        int lastShown;
        TNewsRefusal refusal;
        int areas;
    } cases[] = {
        {"shown", BaseNews(), picture, false, 6, TNewsRefusal::None, 2},
        {"no description", {}, picture, false, -1, TNewsRefusal::NoContent, 0},
        {"no picture", BaseNews(), QSize(), false, -1, TNewsRefusal::NoContent, 0},
        {"not active", BaseNews({}).replaceInStrings("Active=1", "Active=0"), picture, false, -1,
         TNewsRefusal::NotActive, 0},
        {"same id", BaseNews(), picture, false, 7, TNewsRefusal::NotNewer, 0},
        {"id missing", QStringList({"Active=1", "ButtonsCountA=1", "ButtonA1_URL=https://x.example/"}), picture,
         false, 3, TNewsRefusal::NotNewer, 0},
        {"id not a number", QStringList({"Active=1", "NewsID=seven", "ButtonsCountA=1", "ButtonA1_URL=https://x.example/"}),
         picture, false, 3, TNewsRefusal::NotNewer, 0},
        {"no count", QStringList({"Active=1", "NewsID=9", "ButtonA1_URL=https://x.example/"}), picture, false, 3,
         TNewsRefusal::NoArea, 0},
        {"empty urls skipped", QStringList({"Active=1", "NewsID=9", "ButtonsCountA=2", "ButtonA1_URL=",
                                            "ButtonA2_URL=https://x.example/", "ButtonA2_Rect=(0,0,5,5)"}),
         picture, false, 3, TNewsRefusal::None, 1},
        {"all urls empty", QStringList({"Active=1", "NewsID=9", "ButtonsCountA=1"}), picture, false, 3,
         TNewsRefusal::NoArea, 0},
        {"ignored app", BaseNews({"IgnoreApp1=Other,full", "IgnoreApp2=quarvelink,FULL"}), picture, false, 3,
         TNewsRefusal::IgnoredApp, 2},
        {"other kind", BaseNews({"IgnoreApp1=Quarvelink,lite"}), picture, false, 3, TNewsRefusal::None, 2},
        {"gap ends the list", BaseNews({"IgnoreApp1=Other,full", "IgnoreApp3=Quarvelink,full"}), picture, false, 3,
         TNewsRefusal::None, 2},
        {"huge count", QStringList({"Active=1", "NewsID=9", "ButtonsCountA=2000000000",
                                    "ButtonA1_URL=https://x.example/"}),
         picture, false, 3, TNewsRefusal::None, 1},
    };
    for (const auto& c : cases) {
        // bTest is false in every row, so only the lines of variant A decide here; the choice of B
        // has its own test below.
        const TNewsContent news = FillNewsContent(c.lines, c.picture, c.bTest, c.lastShown, "Quarvelink");
        EXPECT_EQ(news.Refusal, c.refusal) << c.name;
        // The areas of refused news are not part of the contract, so the last column of the table
        // counts only for rows that expect None.
        if (c.refusal == TNewsRefusal::None) {
            EXPECT_EQ(news.Areas.size(), c.areas) << c.name;
        }
    }
}

TEST(NewsFile, VariantsAndWholePictureAreas)
{
    // Both variants stand in one description, with different names and numbers of areas, so a
    // mix-up of A and B shows at once. A has a readable rectangle that must be ignored, B one
    // broken and one good, so the fallback is seen next to an area that keeps its own rectangle.
    const QStringList ab = {"Active=1", "NewsID=3", "AB=1", "TestNameA=red", "TestNameB=blue",
                            "ButtonsCountA=1", "ButtonA1_URL=https://a.example/", "ButtonA1_Rect=(1,1,2,2)",
                            "ButtonsCountB=2", "ButtonB1_URL=https://b.example/1", "ButtonB1_Rect=broken",
                            "ButtonB2_URL=https://b.example/2", "ButtonB2_Rect=(5,5,10,10)"};
    const QSize size(200, 100);
    // One area always covers the whole picture, whatever its rectangle says.
    TNewsContent a = FillNewsContent(ab, size, false, 0, "Quarvelink");
    ASSERT_EQ(a.Areas.size(), 1);
    EXPECT_EQ(a.Areas[0].Rect, (TNewsRect{0, 0, 200, 100}));
    EXPECT_EQ(a.TestName, "red");
    EXPECT_EQ(a.NewsId, 3);
    // Variant B: an unreadable rectangle is the whole picture too.
    TNewsContent b = FillNewsContent(ab, size, true, 0, "Quarvelink");
    ASSERT_EQ(b.Areas.size(), 2);
    EXPECT_EQ(b.TestName, "blue");
    EXPECT_EQ(b.Areas[0].Rect, (TNewsRect{0, 0, 200, 100}));
    EXPECT_EQ(b.Areas[1].Rect, (TNewsRect{5, 5, 10, 10}));
    // The B choice counts only while the test runs.
    QStringList noTest = ab;
    // replaceInStrings changes the list in place. Only the entry "AB=1" contains that text, and ab
    // itself stays as it was because noTest is a copy.
    noTest.replaceInStrings("AB=1", "AB=0");
    EXPECT_EQ(FillNewsContent(noTest, size, true, 0, "Quarvelink").TestName, "red");
}

TEST(NewsFile, PictureCaps)
{
    EXPECT_EQ(DecodeNewsPicture(NewsPng(200, 100)).size(), QSize(200, 100));
    // Each of these two pictures is too large on one side only, so width and height must be
    // checked separately; a limit on the number of pixels alone would let 1601 by 10 through.
    EXPECT_TRUE(DecodeNewsPicture(NewsPng(1601, 10)).isNull());
    EXPECT_TRUE(DecodeNewsPicture(NewsPng(10, 1201)).isNull());
    // Cut off after 60 bytes the data still begins like a picture, but the result must be null and
    // not a partly filled image.
    EXPECT_TRUE(DecodeNewsPicture(NewsPng(200, 100).left(60)).isNull());
    EXPECT_TRUE(DecodeNewsPicture("not a picture").isNull());
    // A picture of a hundred bytes whose text chunk declares 2 GB.
    for (const char* chunk : {"zTXt", "tEXt", "iTXt"}) {
        SCOPED_TRACE(chunk);
        const QByteArray lying = qvtest::LyingPng(chunk);
        // The limit is 100 * 1024 KB, or 100 MB, far below the 2 GB the chunk declares. The null
        // result alone would not show that the decoder had reserved the memory first and failed
        // afterwards.
        EXPECT_LT(qvtest::PeakRssGrowthKb([&] { EXPECT_TRUE(DecodeNewsPicture(lying).isNull()); }), 100 * 1024);
    }
}

// ---- The schedule ----------------------------------------------------------------

class NewsSchedule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Values left by an earlier test would change the outcome: an old QovNews2Last makes the
        // news not due, and an old QovNews2LastId makes it not newer.
        for (const char* name : {"NewsAddress", "QovNews2Check", "QovNews2Last", "QovNews2LastId"})
            SetValue(name, {});
        ASSERT_TRUE(server.Start());
        // The server answers 200 "OK" to targets it was not told about, so the description needs
        // its own 404 for a fetch to end without news.
        server.SetAnswer("/news2/news2.dat", 404, "");
    }
    void TearDown() override
    {
        // The server and mainWindow are destroyed after this, so fetches have to end first.
        // qWaitFor keeps handling events meanwhile, which a plain sleep would not do.
        EXPECT_TRUE(QTest::qWaitFor([] { return NewsFetchesUnderWay() == 0; }, 15000));
        SetValue("NewsAddress", {});
    }
    // Tests move world.now by hand instead of waiting for days, and read the links that were
    // opened from world.opened.
    PromptWorld world;
    LoopbackHttpServer server;
    QWidget mainWindow;
};

TEST_F(NewsSchedule, EmptyAddressFetchesAndWritesNothing)
{
    // No date is written here, because a written one would hold back the first fetch for two days
    // once an address is set.
    EXPECT_FALSE(ShowNewsIfDue(&mainWindow));
    EXPECT_FALSE(HasValue("QovNews2Last"));
    EXPECT_EQ(NewsFetchesUnderWay(), 0);
}

TEST_F(NewsSchedule, DueEveryTwoDaysUnlessTurnedOff)
{
    SetValue("NewsAddress", server.BaseUrl());
    // Absent counts as due; the date is written before the fetch.
    EXPECT_TRUE(ShowNewsIfDue(&mainWindow));
    EXPECT_EQ(DateValue("QovNews2Last"), world.now);
    ASSERT_TRUE(server.WaitForRequests(1, 5000));

    // This makes 47 hours since the first fetch, one short of two days. The next step adds 3600
    // seconds, and at exactly 48 hours the news is due again.
    world.now = world.now.addDays(1).addSecs(23 * 3600);
    EXPECT_FALSE(ShowNewsIfDue(&mainWindow));
    world.now = world.now.addSecs(3600);
    EXPECT_TRUE(ShowNewsIfDue(&mainWindow));
    EXPECT_EQ(DateValue("QovNews2Last"), world.now);

    world.now = world.now.addDays(3);
    SetValue("QovNews2Check", false);
    EXPECT_FALSE(ShowNewsIfDue(&mainWindow));
    // While the check is turned off the date stays at the last fetch, three days back, so turning
    // it on again makes the news due at once.
    EXPECT_EQ(DateValue("QovNews2Last"), world.now.addDays(-3));
    SetValue("QovNews2Check", true);
    EXPECT_TRUE(ShowNewsIfDue(&mainWindow));
}

// ---- The window against the loopback server -------------------------------------------

class NewsWindow : public NewsSchedule {
protected:
    void SetUp() override
    {
        NewsSchedule::SetUp();
        // The address has to be set after the base SetUp, which clears it.
        SetValue("NewsAddress", server.BaseUrl());
        SetModalShowHook([this](QDialog& dialog) {
            auto* news = dynamic_cast<TFormNews2*>(&dialog);
            ASSERT_NE(news, nullptr);
            // The title is noted before onShow runs, since onShow may click the window closed.
            shown << news->LabelTitle->text();
            if (onShow)
                onShow(*news);
        });
    }
    // The two pictures differ in size, 200 by 100 for A and 300 by 150 for B, so a test can tell
    // from the pixmap which variant was fetched.
    void Serve(const QStringList& lines)
    {
        server.SetAnswer("/news2/news2.dat", 200, Utf16Le(NewsText(lines)));
        server.SetAnswer("/news2/news2_a.png", 200, NewsPng());
        server.SetAnswer("/news2/news2_b.png", 200, NewsPng(300, 150));
    }
    // The news must be due when this is called, so a test that fetches twice moves the clock by
    // two days in between. A failed ASSERT leaves only this helper, not the test that called it.
    void FetchAndWait()
    {
        ASSERT_TRUE(ShowNewsIfDue(&mainWindow));
        ASSERT_TRUE(QTest::qWaitFor([] { return NewsFetchesUnderWay() == 0; }, 15000));
    }
    QStringList Targets() const
    {
        QStringList targets;
        for (const TRecordedRequest& r : server.Requests())
            targets << QString::fromLatin1(r.Target);
        return targets;
    }
    QStringList shown;
    std::function<void(TFormNews2&)> onShow;
};

TEST_F(NewsWindow, AClickInAnAreaOpensItsLinkWithTheCampaign)
{
    Serve(BaseNews({"TestNameA=spring"}));
    // The news has id 7, so a last id of 6 is the closest one that still lets it through.
    SetValue("QovNews2LastId", 6);
    bool stillOpen = false;
    onShow = [&](TFormNews2& news) {
        EXPECT_EQ(news.Image32->pixmap().size(), QSize(200, 100));
        // The second area: right half, its left edge included.
        QTest::mouseClick(news.Image32, Qt::LeftButton, {}, QPoint(100, 50));
        stillOpen = news.isVisible();  // two areas: the window stays
        // (99,99) is the last point inside the first area, whose right and bottom edges at 100 lie
        // outside it.
        QTest::mouseClick(news.Image32, Qt::LeftButton, {}, QPoint(99, 99));
        news.CheckBoxShowNews->setChecked(false);
    };
    FetchAndWait();
    EXPECT_EQ(shown, QStringList({"Весенняя акция"}));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(world.opened,
              QStringList({"https://shop.example/a2?utm_source=soft2news&utm_medium=full&utm_campaign=Quarvelink&utm_term=spring",
                           "https://shop.example/a1?utm_source=soft2news&utm_medium=full&utm_campaign=Quarvelink&utm_term=spring"}));
    EXPECT_EQ(Targets(), QStringList({"/news2/news2.dat", "/news2/news2_a.png"}));
    // The window remembers the news and the unticked box.
    EXPECT_EQ(IntValue("QovNews2LastId"), 7);
    EXPECT_EQ(IntValue("QovNews2Check"), 0);
    EXPECT_FALSE(ShowNewsIfDue(&mainWindow));
}

TEST_F(NewsWindow, OneAreaClosesTheWindowAndOnlyHttpLinksOpen)
{
    Serve({"Active=1", "NewsID=2", "ButtonsCountA=1", "ButtonA1_URL=https://shop.example/one",
           "ButtonA1_Rect=(0,0,1,1)"});
    bool closed = false;
    onShow = [&](TFormNews2& news) {
        // The click is far outside the rectangle (0,0,1,1) and still opens the link, because a
        // single area covers the whole picture.
        QTest::mouseClick(news.Image32, Qt::LeftButton, {}, QPoint(150, 80));
        closed = !news.isVisible();
    };
    FetchAndWait();
    EXPECT_TRUE(closed);
    ASSERT_EQ(world.opened.size(), 1);
    EXPECT_TRUE(world.opened[0].startsWith("https://shop.example/one?utm_source=soft2news"));

    world.opened.clear();
    TFormNews2 window;
    // FillNews is called without a server here. It accepts the file link as an area and returns
    // true; the link is held back only when the picture is clicked.
    ASSERT_TRUE(window.FillNews({"Active=1", "NewsID=9", "ButtonsCountA=1", "ButtonA1_URL=file:///etc/passwd"},
                                QImage(20, 20, QImage::Format_ARGB32), false));
    window.ClickPicture({5, 5});
    EXPECT_TRUE(world.opened.isEmpty());
}

// The title comes from the server and is shown as it is written: tags and
// entities are text, never markup (nor a picture fetched by an <img>).
TEST_F(NewsWindow, TheTitleIsShownAsPlainText)
{
    const QString title = QStringLiteral("<b>Скидка</b> &lt;50%&gt; <img src=\"https://tracker.example/p.png\">");
    QStringList lines = BaseNews();
    // The title line is replaced and not appended, because a second Title line would not count.
    lines.replaceInStrings(QStringLiteral("Title=Весенняя акция"), QStringLiteral("Title=") + title);
    Serve(lines);
    int shownWidth = 0, textWidth = 0;
    onShow = [&](TFormNews2& news) {
        shownWidth = news.LabelTitle->sizeHint().width();
        textWidth = news.LabelTitle->fontMetrics().horizontalAdvance(title);
    };
    FetchAndWait();
    ASSERT_EQ(shown, QStringList({title}));
    // The label's text() gives back the raw string however it is drawn, so it proves little. As
    // markup the tags would take no room and the label would ask for less width than the literal
    // text needs.
    EXPECT_GE(shownWidth, textWidth);
}

TEST_F(NewsWindow, OddMinutesFetchVariantB)
{
    Serve(BaseNews({"AB=1", "ButtonsCountB=1", "ButtonB1_URL=https://shop.example/b", "TestNameB=b"}));
    // Minute 7 is odd and chooses B, while the AB=1 line above makes that choice count.
    world.now.setTime(QTime(12, 7));
    onShow = [&](TFormNews2& news) {
        EXPECT_EQ(news.Image32->pixmap().size(), QSize(300, 150));
        EXPECT_EQ(news.ActiveABTest(), "b");
    };
    FetchAndWait();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(Targets(), QStringList({"/news2/news2.dat", "/news2/news2_b.png"}));
}

TEST_F(NewsWindow, OldOrDamagedNewsShowsNothing)
{
    SetValue("QovNews2LastId", 7);
    Serve(BaseNews());
    FetchAndWait();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(IntValue("QovNews2LastId"), 7);

    // A description in another encoding, or a damaged picture.
    world.now = world.now.addDays(2);
    // With the last id cleared, 7 would be new enough, so what keeps the window away in the next
    // two fetches is the damaged data and not the id.
    SetValue("QovNews2LastId", {});
    server.SetAnswer("/news2/news2.dat", 200, NewsText(BaseNews()).toUtf8());
    FetchAndWait();
    world.now = world.now.addDays(2);
    Serve(BaseNews());
    // This must follow Serve, which has just put the good picture back along with a readable
    // description.
    server.SetAnswer("/news2/news2_a.png", 200, NewsPng().left(50));
    FetchAndWait();
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(NewsWindow, WaitsWhileTheProgramIsMinimised)
{
    Serve(BaseNews());
    // Minimised once the window manager has it: a state asked for before the
    // window is mapped may be undone by the mapping.
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    mainWindow.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(QTest::qWaitFor([this] { return mainWindow.isMinimized() && !mainWindow.windowHandle()->isExposed(); }, 5000));
    // The counter runs on from test to test, so the waits are measured against its value now.
    const int waits = NewsMinimisedWaits();
    ASSERT_TRUE(ShowNewsIfDue(&mainWindow));
    // Two requests mean that the description and the picture have both been asked for.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.Requests().size() >= 2; }, 5000));
    // Fetched, and found minimised more than once: the news has waited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return NewsMinimisedWaits() >= waits + 2; }, 5000));
    EXPECT_TRUE(shown.isEmpty());
    // News that is held back still counts as a fetch under way, so the count reaches zero only
    // after the window has been shown.
    EXPECT_EQ(NewsFetchesUnderWay(), 1);
    mainWindow.setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(QTest::qWaitFor([] { return NewsFetchesUnderWay() == 0; }, 5000));
    EXPECT_EQ(shown.size(), 1);
}

}  // namespace
