/*
 * Checks which entries of the recent list pass FilterImages, and the two helpers beside it,
 * IncMonth and IsEquilExts. The current date and the function that finds a picture's size are
 * passed in, so the results depend on neither the clock nor real files. Most tests run a table of
 * cases: each case fills a TRecentFilter, puts every entry through it and compares the names that
 * remain.
 */
#include <gtest/gtest.h>

#include <QFileInfo>

#include <map>

#include "document/recent/RecentList.h"

namespace {

QDateTime Day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

TEST(RecentFilterTest, IncMonthTakesTheLastDayWhenTheDayIsMissing)
{
    // A day that the earlier month lacks becomes its last day, so 31 March gives 28 February, or
    // 29 in the leap year 2024. From January the year goes back too.
    const struct {
        QDate from;
        QDate expected;
    } cases[] = {
        {QDate(2026, 3, 31), QDate(2026, 2, 28)},
        {QDate(2024, 3, 31), QDate(2024, 2, 29)},
        {QDate(2026, 1, 15), QDate(2025, 12, 15)},
        {QDate(2026, 5, 31), QDate(2026, 4, 30)},
        {QDate(2026, 7, 1), QDate(2026, 6, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IncMonth(-1, c.from), c.expected) << c.from.toString(Qt::ISODate).toStdString();
}

TEST(RecentFilterTest, DateTabsNarrowTheList)
{
    // The 31st is chosen so that a month back falls on the shortened 28 February, with entries on
    // both sides of that edge.
    const QDate today(2026, 3, 31);
    const std::vector<TRecientElement> entries = {
        {"/p/today.jpg", Day(2026, 3, 31)},      {"/p/yesterday.jpg", Day(2026, 3, 30)},
        {"/p/week.jpg", Day(2026, 3, 24)},       {"/p/eightdays.jpg", Day(2026, 3, 23)},
        {"/p/feb28.jpg", Day(2026, 2, 28)},      {"/p/feb27.jpg", Day(2026, 2, 27)},
        {"/p/old.jpg", Day(2019, 6, 1)},
    };
    // The edges belong to the range: tab 3 reaches back 7 days, so 24 March is in and 23 March
    // out, and tab 4 takes 28 February but not the 27th. In tab 5 both end dates count, and equal
    // dates select a single day.
    const struct {
        int tab;
        QDate from, to;
        std::vector<std::string> shown;
    } cases[] = {
        {0, {}, {}, {"today", "yesterday", "week", "eightdays", "feb28", "feb27", "old"}},
        {1, {}, {}, {"today"}},
        {2, {}, {}, {"yesterday"}},
        {3, {}, {}, {"today", "yesterday", "week"}},
        {4, {}, {}, {"today", "yesterday", "week", "eightdays", "feb28"}},
        // The period takes the earlier and later of the two dates, whichever edit holds them.
        {5, QDate(2026, 3, 24), QDate(2026, 2, 28), {"week", "eightdays", "feb28"}},
        {5, QDate(2019, 6, 1), QDate(2019, 6, 1), {"old"}},
    };
    for (const auto& c : cases) {
        TRecentFilter f;
        f.DateTab = c.tab;
        f.PeriodFrom = c.from;
        f.PeriodTo = c.to;
        std::vector<std::string> shown;
        // An empty size function is enough here, because the orientation filter is left at its
        // default.
        for (const auto& e : entries)
            if (FilterImages(e, f, today, {}))
                shown.push_back(QFileInfo(e.FileName).completeBaseName().toStdString());
        EXPECT_EQ(shown, c.shown) << "tab " << c.tab;
    }
}

TEST(RecentFilterTest, TypeNameAndOrientationFilters)
{
    const QDate today(2026, 3, 31);
    // The names are picked for the edges: capitals in name and extension, a folder called IMG that
    // the name search must not match, a square picture, and a text file that no filter may show.
    const std::map<QString, QSize> sizes = {
        {"/p/IMG_0001.jpg", QSize(300, 200)}, {"/d/img_0002.jpg", QSize(200, 300)},
        {"/p/square.png", QSize(100, 100)},   {"/r/SHOT.NEF", QSize(600, 400)},
        {"/r/shot.nrw", QSize(400, 600)},     {"/IMG/folder.tif", QSize(10, 10)},
        {"/p/notes.txt", QSize(1, 1)},
    };
    auto sizeOf = [&](const QString& name) -> std::optional<QSize> {
        auto it = sizes.find(name);
        return it == sizes.end() ? std::nullopt : std::optional<QSize>(it->second);
    };
    // A square counts as horizontal and not as vertical, so the test is width >= height. With
    // several filters set an entry has to pass each of them: "shot" in lower case leaves out
    // SHOT.NEF, and the vertical size keeps shot.nrw.
    const struct {
        const char* what;
        int ext;
        const char* search;
        int orientation;
        QStringList shown;
    } cases[] = {
        {"all pictures, never a text file", 0, "", 0,
         {"/p/IMG_0001.jpg", "/d/img_0002.jpg", "/p/square.png", "/r/SHOT.NEF", "/r/shot.nrw", "/IMG/folder.tif"}},
        {"RAW, capitals and the uncaptioned nrw", 10, "", 0, {"/r/SHOT.NEF", "/r/shot.nrw"}},
        {"JPEG", 3, "", 0, {"/p/IMG_0001.jpg", "/d/img_0002.jpg"}},
        {"case-sensitive name search, not in folder or extension", 0, "IMG", 0, {"/p/IMG_0001.jpg"}},
        {"extension text is not searched", 0, "jpg", 0, {}},
        {"horizontal takes a square", 0, "", 1, {"/p/IMG_0001.jpg", "/p/square.png", "/r/SHOT.NEF", "/IMG/folder.tif"}},
        {"vertical", 0, "", 2, {"/d/img_0002.jpg", "/r/shot.nrw"}},
        {"filters combine", 10, "shot", 2, {"/r/shot.nrw"}},
    };
    for (const auto& c : cases) {
        TRecentFilter f;
        f.ExtIndex = c.ext;
        f.Search = QString::fromUtf8(c.search);
        f.Orientation = c.orientation;
        QStringList shown;
        for (const auto& [name, size] : sizes)
            if (FilterImages({name, Day(2026, 3, 31)}, f, today, sizeOf))
                shown << name;
        // The map gives the names in its own order and the table lists them in another, so both
        // sides are sorted before the comparison.
        shown.sort();
        QStringList expected = c.shown;
        expected.sort();
        EXPECT_EQ(shown, expected) << c.what;
    }
}

TEST(RecentFilterTest, OrientationFilterReadsSizesOnlyWhenAsked)
{
    int calls = 0;
    auto sizeOf = [&](const QString&) -> std::optional<QSize> {
        ++calls;
        return QSize(10, 20);
    };
    TRecentFilter f;
    // Tab 1 lets through today's entries alone, so the one from 2020 is turned down before its
    // size is needed. Reading a size can mean opening the picture, which is why the order of the
    // tests matters.
    f.DateTab = 1;
    f.Orientation = 1;
    // Failing the date test, the picture is never looked at.
    EXPECT_FALSE(FilterImages({"/p/a.jpg", Day(2020, 1, 1)}, f, QDate(2026, 3, 31), sizeOf));
    EXPECT_EQ(calls, 0);
    // This entry passes the date test, so its size is asked for once; 10x20 is vertical and fails
    // the horizontal filter.
    EXPECT_FALSE(FilterImages({"/p/a.jpg", Day(2026, 3, 31)}, f, QDate(2026, 3, 31), sizeOf));
    EXPECT_EQ(calls, 1);
}

TEST(RecentFilterTest, TypeGroupsMatchWithoutRegardToCase)
{
    // With 11 groups the last valid index is 10, so 11 below is the first one past the end and
    // must give false.
    EXPECT_EQ(RecentTypeGroupCount(), 11);
    EXPECT_TRUE(IsEquilExts(".TIFF", 1));
    EXPECT_TRUE(IsEquilExts(".Jpe", 3));
    EXPECT_FALSE(IsEquilExts(".jpg", 5));
    // The extension has to come with its dot.
    EXPECT_FALSE(IsEquilExts("jpg", 3));
    EXPECT_FALSE(IsEquilExts(".jpg", 0));
    EXPECT_FALSE(IsEquilExts(".jpg", 11));
}

}  // namespace
