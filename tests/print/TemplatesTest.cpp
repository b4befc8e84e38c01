// Layout templates without a window: the text format, the cell count of a
// name, the grid arithmetic and which photo fills which cell.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "output/print/Templates.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "support/TestEnv.h"

namespace {

TLayoutTemplate Parse(const char* text, QChar system = QLatin1Char('.'))
{
    return ParseLayoutTemplate(QString::fromUtf8(text), system, QStringLiteral("LANDSCAPE"),
                               QStringLiteral("PORTRAIT"));
}

}  // namespace

TEST(LayoutTemplateText, TheSeparatorOfTheWidthLineHoldsForTheLinesAfterIt)
{
    // A comma file on a point system: 210,5 is 210.5 and every later comma is a point.
    const TLayoutTemplate t = Parse("LANDSCAPE\r\n210,5\r\n148\r\n2\r\n3\r\n1,5\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
                                    "0\r\n0\r\n70,25\r\n74\r\n");
    EXPECT_EQ(t.Orientation, TTemplateOrientation::Landscape);
    ASSERT_TRUE(t.PageSizeRead);
    EXPECT_DOUBLE_EQ(t.W, 210.5);
    EXPECT_DOUBLE_EQ(t.H, 148);
    EXPECT_EQ(t.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(t.Rows, 2);
    EXPECT_EQ(t.Cols, 3);
    EXPECT_DOUBLE_EQ(t.Margins[0], 1.5);
    ASSERT_EQ(t.Cells.size(), 1u);
    EXPECT_TRUE(t.Cells[0].Valid);
    EXPECT_DOUBLE_EQ(t.Cells[0].W, 70.25);

    // On a comma system a point file reads the same; a point left in a
    // comma file's later line does not read.
    const TLayoutTemplate c = Parse("PORTRAIT\n210.5\n297\n1\n1\n0\n0\n0\n0\n0\n0\n0\n0\n10.5\n20\n", QLatin1Char(','));
    EXPECT_EQ(c.Orientation, TTemplateOrientation::Portrait);
    EXPECT_DOUBLE_EQ(c.W, 210.5);
    EXPECT_DOUBLE_EQ(c.Cells.at(0).W, 10.5);
    const TLayoutTemplate mixed =
        Parse("PORTRAIT\n210,5\n297\n1\n1\n0\n0\n0\n0\n0\n0\n0\n0\n10.5\n20\n", QLatin1Char(','));
    EXPECT_FALSE(mixed.Cells.at(0).Valid);
    // A whole width gives no separator: the system's holds.
    EXPECT_EQ(Parse("PORTRAIT\n210\n297\n").DecimalSeparator, QLatin1Char('.'));
}

TEST(LayoutTemplateText, DefaultsUnreadableValuesAndCutShortCells)
{
    const TLayoutTemplate t = Parse("portrait\n100\n100\nx\n\nA\n0\n0\n0\n0\n0\n"
                                    "0\n0\n50\n50\n"     // a good cell
                                    "q\n0\n50\n50\n"     // an unreadable x
                                    "50\n50\n50\n");     // cut short by the end
    EXPECT_EQ(t.Orientation, TTemplateOrientation::Portrait);  // any case
    EXPECT_EQ(t.Rows, 1);
    EXPECT_EQ(t.Cols, 1);
    EXPECT_DOUBLE_EQ(t.Margins[0], 0);
    ASSERT_EQ(t.Cells.size(), 2u);
    EXPECT_TRUE(t.Cells[0].Valid);
    EXPECT_FALSE(t.Cells[1].Valid);
    EXPECT_DOUBLE_EQ(t.Cells[1].X, -1);

    EXPECT_EQ(Parse("SIDEWAYS\n1\n1\n").Orientation, TTemplateOrientation::Unknown);
    EXPECT_FALSE(Parse("LANDSCAPE\nwide\n100\n").PageSizeRead);
    EXPECT_FALSE(Parse("LANDSCAPE\n100\n").PageSizeRead);
    EXPECT_FALSE(Parse("").PageSizeRead);
    EXPECT_FALSE(Parse("LANDSCAPE\nnan\n100\n").PageSizeRead);
    EXPECT_EQ(Parse("LANDSCAPE\n100\n100\n0\n2\n").Rows, 0);  // refused when opened
}

TEST(LayoutTemplateText, NumbersReadAsTheSystemReadsThem)
{
    struct Case {
        const char* text;
        char sep;
        bool ok;
        double value;
    } cases[] = {
        {"12.5", '.', true, 12.5}, {" -3 ", '.', true, -3},   {"1e2", '.', true, 100},
        {"12,5", ',', true, 12.5}, {"12.5", ',', false, 0},   {"", '.', false, 0},
        {"inf", '.', false, 0},    {"0x10", '.', false, 0},  {"1 000", '.', false, 0},
    };
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(ParseSystemNumber(QString::fromUtf8(c.text), QLatin1Char(c.sep), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

TEST(LayoutTemplateFiles, CellCountComesFromTheFirstThreeCharactersOfTheName)
{
    EXPECT_EQ(TemplateCellCount(QStringLiteral("/x/004_grid.jpg")), 4);
    EXPECT_EQ(TemplateCellCount(QStringLiteral("012.txt")), 12);
    EXPECT_EQ(TemplateCellCount(QStringLiteral("0000000000.jpg")), 0);
    EXPECT_EQ(TemplateCellCount(QStringLiteral("4.jpg")), 0);
    EXPECT_EQ(TemplateCellCount(QStringLiteral("-12grid.jpg")), 0);
    EXPECT_EQ(TemplateCellCount(QStringLiteral("grid.jpg")), 0);
    EXPECT_TRUE(IsEmptyTemplatePreview(QStringLiteral("/a/0000000000.JPG")));
    EXPECT_FALSE(IsEmptyTemplatePreview(QStringLiteral("/a/00000000001.jpg")));
    EXPECT_EQ(TemplateTextFile(QStringLiteral("/a/b/004_grid.jpg")), QStringLiteral("/a/b/004_grid.txt"));
}

TEST(LayoutTemplateFiles, FoldersAreLocalisedAndTheEmptyTemplateIsRefreshed)
{
    qvtest::PrepareProgramRun();
    const QString h = TemplateFolder(true), v = TemplateFolder(false);
    EXPECT_TRUE(h.endsWith(QStringLiteral("/Composition/Horizontal/"))) << h.toStdString();
    EXPECT_TRUE(v.endsWith(QStringLiteral("/Composition/Vertical/"))) << v.toStdString();
    ASSERT_TRUE(RefreshEmptyTemplates(qvtest::BuiltProgramDir()));
    for (const QString& folder : {h, v}) {
        QFile f(folder + QStringLiteral("0000000000.jpg"));
        ASSERT_TRUE(f.exists());
        // The user's stale copy is overwritten.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("old");
        f.close();
    }
    ASSERT_TRUE(RefreshEmptyTemplates(qvtest::BuiltProgramDir()));
    EXPECT_GT(QFileInfo(h + QStringLiteral("0000000000.jpg")).size(), 100);
    EXPECT_TRUE(IsEmptyTemplatePreview(ListTemplatePreviews(h).value(0)));
    // The shipped templates: previews with their text files, as many cells
    // as their names say, each cell landing on the grid.
    for (bool landscape : {true, false}) {
        const QStringList previews = ListTemplatePreviews(
            qvtest::BuiltProgramDir() + (landscape ? QStringLiteral("/Composition/Horizontal") : QStringLiteral("/Composition/Vertical")));
        ASSERT_GE(previews.size(), 8);
        ASSERT_LE(previews.size(), 12);
        for (const QString& p : previews) {
            TLayoutTemplate t;
            ASSERT_TRUE(ReadLayoutTemplateFile(TemplateTextFile(p), t)) << p.toStdString();
            EXPECT_EQ(t.Orientation, landscape ? TTemplateOrientation::Landscape : TTemplateOrientation::Portrait);
            EXPECT_EQ(int(t.Cells.size()), TemplateCellCount(p)) << p.toStdString();
            const TCellGrid g = MakeCellGrid({0, 0, landscape ? 600.0 : 400.0, landscape ? 400.0 : 600.0}, 1, 5, 5,
                                             t.Rows, t.Cols);
            for (const TTemplateCell& c : t.Cells) {
                TLayerRect r;
                EXPECT_TRUE(TemplateCellRect(g, t.W, t.H, c, r)) << p.toStdString();
            }
        }
    }
    EXPECT_TRUE(ListTemplatePreviews(QString()).isEmpty());
    EXPECT_TRUE(ListTemplatePreviews(QStringLiteral("/nonexistent/folder")).isEmpty());

    // A language file may rename the folders.
    const QString keptH = CAPTION_H_DIR;
    CAPTION_H_DIR = QStringLiteral("\\Альбомные");
    EXPECT_TRUE(TemplateFolder(true).endsWith(QStringLiteral("/Composition/Альбомные/")));
    CAPTION_H_DIR = keptH;
}

TEST(LayoutTemplateGrid, CellsFollowThePagesMarginsAndGaps)
{
    // 2 x 2 on a 400 x 300 margin rectangle with 10 px gaps.
    const TCellGrid g = MakeCellGrid({20, 30, 420, 330}, 2.0, 5, 5, 2, 2);
    EXPECT_DOUBLE_EQ(g.CellW(), 185);
    EXPECT_DOUBLE_EQ(g.CellH(), 135);
    // The file's page 200 x 150: cells of 100 x 75 pick the grid positions.
    struct Case {
        TTemplateCell cell;
        bool ok;
        TLayerRect rect;
    } cases[] = {
        {{0, 0, 100, 75, true}, true, {30, 40, 215, 175}},
        {{100, 0, 100, 75, true}, true, {225, 40, 410, 175}},       // column 2 at ML + 205
        {{0, 75, 200, 75, true}, true, {30, 185, 410, 320}},        // two columns: 380 wide
        {{0, 0, 100, 150, true}, true, {30, 40, 215, 320}},         // two rows
        {{-1, 0, 100, 75, false}, false, {}},                       // unreadable
        {{0, 0, 20, 75, true}, false, {}},                          // a span of no cell
        {{-200, 0, 100, 75, true}, false, {}},                      // left of the page
    };
    for (const Case& c : cases) {
        TLayerRect r;
        EXPECT_EQ(TemplateCellRect(g, 200, 150, c.cell, r), c.ok) << c.cell.X << "," << c.cell.Y;
        if (c.ok) {
            EXPECT_EQ(r, c.rect) << c.cell.X << "," << c.cell.Y;
        }
    }
    TLayerRect r;
    EXPECT_FALSE(TemplateCellRect(g, 0, 150, {0, 0, 100, 75, true}, r));
}

TEST(LayoutTemplateGrid, PhotosMoveFromTheOldGridToTheNewOne)
{
    const TCellGrid before = MakeCellGrid({20, 30, 420, 330}, 2.0, 5, 5, 2, 2);
    const TPreviousLayout old{10, 10, before.CellW(), before.CellH(), 20, 30};
    // Wider margins and no gaps: the second column's photo stays in the second column.
    const TCellGrid after = MakeCellGrid({40, 30, 400, 330}, 2.0, 0, 0, 2, 2);
    TLayerRect r;
    ASSERT_TRUE(RelayoutRect({225, 40, 410, 175}, old, after, r));
    EXPECT_EQ(r, (TLayerRect{220, 30, 400, 180}));
    ASSERT_TRUE(RelayoutRect({30, 185, 410, 320}, old, after, r));  // a span of two columns
    EXPECT_EQ(r, (TLayerRect{40, 180, 400, 330}));
    EXPECT_FALSE(RelayoutRect({-300, 40, -200, 175}, old, after, r));
    EXPECT_FALSE(RelayoutRect({30, 40, 215, 175}, TPreviousLayout{}, after, r));
}

TEST(LayoutTemplateGrid, CellsTakePhotosInTheOrderTheyWereAdded)
{
    struct Case {
        std::vector<int> porNos;
        int cells;
        std::vector<int> expected;
    } cases[] = {
        {{1, 2, 3}, 4, {0, 1, 2, -1}},          // three photos and four cells: one placeholder
        {{3, 1, 2}, 3, {1, 2, 0}},              // by number, not by stacking
        {{1, 2, 3, 4, 5}, 4, {0, 1, 2, 3}},     // the fifth is left over
        {{2, 2, 5}, 3, {0, 2, 1}},              // a duplicated number: each photo once
        {{}, 2, {-1, -1}},
        {{4, 1}, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AssignTemplateCells(c.porNos, c.cells), c.expected);
}
