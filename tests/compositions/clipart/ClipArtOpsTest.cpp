#include <gtest/gtest.h>

#include "automation/MacroParams.h"
#include "compositions/clipart/ClipArtOps.h"

namespace {

void ExpectRect(const TLayerRect& r, double l, double t, double rt, double b)
{
    EXPECT_DOUBLE_EQ(r.Left, l);
    EXPECT_DOUBLE_EQ(r.Top, t);
    EXPECT_DOUBLE_EQ(r.Right, rt);
    EXPECT_DOUBLE_EQ(r.Bottom, b);
}

const QString kProgram = QStringLiteral("/opt/qv/");

}  // namespace

// A clip goes into the centred third of the picture with its proportion
// fitted in, centred across the other axis.
TEST(ClipArtOps, CentredThirdWithTheClipsProportion)
{
    const TLayerRect box = ClipArtCentredBox(900, 600);
    ExpectRect(box, 300, 200, 600, 400);
    ExpectRect(FitClipInBox(box, 300, 100), 300, 250, 600, 350);
    // A tall clip is centred across the width.
    ExpectRect(FitClipInBox(box, 100, 200), 400, 200, 500, 400);
    // Odd sizes divide as whole numbers: 1001 div 3 = 333, (1001 - 333) div 2 = 334.
    ExpectRect(ClipArtCentredBox(1001, 7), 334, 2, 667, 4);
}

// A drop puts the clip under the pointer where the thumbnail was held, and a
// clip that would stick out of the picture is pushed back inside.
TEST(ClipArtOps, DropFollowsTheGrabPointAndStaysInside)
{
    struct Case {
        const char* what;
        QPointF at;
        double grabX, grabY;
        TLayerRect expected;
    };
    const Case cases[] = {
        {"held by its middle", {450, 300}, 0.5, 0.5, {300, 250, 600, 350}},
        {"held by its top-left", {100, 40}, 0, 0, {100, 40, 400, 140}},
        {"dropped at the bottom-right corner", {900, 600}, 0, 0, {600, 500, 900, 600}},
        {"dropped past the top-left", {-80, -30}, 0.2, 0.2, {0, 0, 300, 100}},
        {"dropped past the right edge only", {890, 100}, 0, 0, {600, 100, 900, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TLayerRect r = ClipArtDropBox(c.at, 900, 600, 300, 100, c.grabX, c.grabY);
        ExpectRect(r, c.expected.Left, c.expected.Top, c.expected.Right, c.expected.Bottom);
    }
}

// The stored name loses the program folder only when the file lies in it;
// the player takes both forms back and refuses names that climb out.
TEST(ClipArtOps, StoredNamesAndWhatTheyResolveTo)
{
    EXPECT_EQ(ClipArtStoredName(QStringLiteral("/opt/qv/Images/Clipart/Auto/car.png"), kProgram),
              QStringLiteral("Images/Clipart/Auto/car.png"));
    // A path that merely starts with the same characters keeps its folder.
    EXPECT_EQ(ClipArtStoredName(QStringLiteral("/opt/qvx/car.png"), kProgram), QStringLiteral("/opt/qvx/car.png"));
    EXPECT_EQ(ClipArtStoredName(QStringLiteral("/home/u/my clip.png"), kProgram),
              QStringLiteral("/home/u/my clip.png"));
    EXPECT_EQ(ClipArtStoredName(QStringLiteral("/opt/qv/car.png"), QStringLiteral("/opt/qv")),
              QStringLiteral("car.png"));

    struct Case {
        const char* stored;
        const char* resolved;
    };
    const Case cases[] = {
        {"Images/Clipart/Auto/car.png", "/opt/qv/Images/Clipart/Auto/car.png"},
        {"Images\\Clipart\\Auto\\car.png", "/opt/qv/Images/Clipart/Auto/car.png"},
        // Older steps: the program folder's path was cut without its last separator.
        {"\\Images\\Clipart\\Auto\\car.png", "/opt/qv/Images/Clipart/Auto/car.png"},
        {"\\640", "/opt/qv/640"},
        {"\\", ""},
        {"/home/u/my clip.png", "/home/u/my clip.png"},
        {"../../etc/passwd", ""},
        {"Images/../../secret.png", ""},
        {"Images\\..\\..\\secret.png", ""},
        {"/home/u/../v/clip.png", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveClipArtName(QString::fromUtf8(c.stored), kProgram), QString::fromUtf8(c.resolved))
            << c.stored;
}

// A step recorded at 2000 px wide replays at 1000 px with every coordinate
// halved on both axes; a clip from outside the program folder keeps its
// full path through the round trip.
TEST(ClipArtOps, StepRoundTripScalesByTheWidthRatio)
{
    const std::vector<TRecClipArt> clips = {
        {QStringLiteral("/opt/qv/Images/Clipart/Auto/car.png"), 100, 700, 40, 640},
        {QStringLiteral("/home/u/Pictures/star.png"), 1200.5, 1800, 300, 900},
    };
    const QString text = WriteClipArtStep(2000, clips, kProgram);
    const QStringList pieces = SplitMacroParams(text);
    ASSERT_EQ(pieces.size(), 12);
    EXPECT_EQ(pieces[0], QStringLiteral("2000"));
    EXPECT_EQ(pieces[1], QStringLiteral("2"));
    EXPECT_EQ(pieces[2], QStringLiteral("Images/Clipart/Auto/car.png"));
    // Left, top, right, bottom as written; reals with a decimal comma.
    EXPECT_EQ(pieces.mid(3, 4), (QStringList{"100", "40", "700", "640"}));
    EXPECT_EQ(pieces[8], QStringLiteral("1200,5"));

    std::vector<TClipArtReplayItem> items;
    ASSERT_TRUE(ReadClipArtStep(pieces, 1000, 750, kProgram, items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].FileName, QStringLiteral("/opt/qv/Images/Clipart/Auto/car.png"));
    ExpectRect(items[0].Record.Rect(), 50, 20, 350, 320);
    EXPECT_EQ(items[1].FileName, QStringLiteral("/home/u/Pictures/star.png"));
    ExpectRect(items[1].Record.Rect(), 600.25, 150, 900, 450);
    EXPECT_EQ(items[1].Index, 1);
}

// A replayed step written again keeps the names as it read them, the older
// backslash form too, while they still name the same files.
TEST(ClipArtOps, StoredNamesAreWrittenBackAsTheyWereRead)
{
    const QStringList stored = {"900", "3", "\\640", "1", "2", "3", "4", "\\Images\\Clipart\\1.png", "5", "6", "7", "8",
                                "Images/Clipart/2.png", "9", "10", "11", "12"};
    std::vector<TClipArtReplayItem> items;
    ASSERT_TRUE(ReadClipArtStep(stored, 900, 600, kProgram, items));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].FileName, QStringLiteral("/opt/qv/640"));
    std::vector<TRecClipArt> records;
    for (const TClipArtReplayItem& item : items)
        records.push_back(item.Record);
    EXPECT_EQ(SplitMacroParams(WriteClipArtStep(900, records, kProgram)), stored);
    // A clip moved to another file is written under its new name.
    records[0].FileName = QStringLiteral("/opt/qv/Images/Clipart/3.png");
    EXPECT_EQ(SplitMacroParams(WriteClipArtStep(900, records, kProgram)).value(2),
              QStringLiteral("Images/Clipart/3.png"));
}

// Damaged steps: no width does nothing, a count past the pieces stops at
// the last complete clip, pieces that are no numbers take their defaults,
// a name that climbs out is kept as refused.
TEST(ClipArtOps, DamagedStepsReadSafely)
{
    std::vector<TClipArtReplayItem> items;
    EXPECT_FALSE(ReadClipArtStep({"0", "1", "a.png", "1", "2", "3", "4"}, 900, 600, kProgram, items));
    EXPECT_FALSE(ReadClipArtStep({"900", "1", "a.png", "1", "2", "3", "4"}, 0, 0, kProgram, items));
    EXPECT_FALSE(ReadClipArtStep({"wide"}, 900, 600, kProgram, items));

    ASSERT_TRUE(ReadClipArtStep({"900", "5", "a.png", "1", "2", "3", "4", "b.png", "5", "6"}, 900, 600, kProgram,
                                items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Stored, QStringLiteral("a.png"));

    ASSERT_TRUE(ReadClipArtStep({"1800", "2", "../x.png", "10", "20", "30", "40", "b.png", "x", "", "y", "z"}, 900,
                                600, kProgram, items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].FileName.isEmpty());
    ExpectRect(items[1].Record.Rect(), 0, 0, 300, 200);

    // Places far outside any picture stay finite and bounded.
    ASSERT_TRUE(ReadClipArtStep({"1", "1", "a.png", "1e300", "-1e300", "inf", "nan"}, 900, 600, kProgram, items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_LE(items[0].Record.RLeft, 1e6);
    EXPECT_GE(items[0].Record.RTop, -1e6);
    EXPECT_DOUBLE_EQ(items[0].Record.RRight, 300);
    EXPECT_DOUBLE_EQ(items[0].Record.RBottom, 200);
}
