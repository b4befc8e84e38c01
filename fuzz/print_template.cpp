// Feeds bytes to the layout template reader as a template's text file
// arrives (encoding detection first), with a point and a comma system
// separator, lays every cell on a grid and checks what comes out: a cell
// rectangle is finite, inside the positive quarter and at least one cell
// in size; the photos handed to the cells are each used once.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "output/print/Templates.h"
#include "platform/text/Encoding.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void LayOut(const TLayoutTemplate& t)
{
    if (!t.PageSizeRead || t.Rows < 1 || t.Cols < 1)
        return;
    Check(std::isfinite(t.W) && std::isfinite(t.H));
    const TCellGrid grid = MakeCellGrid({12, 20, 612, 820}, 2.5, 5, 3, t.Rows, t.Cols);
    const TPreviousLayout old{12.5, 7.5, grid.CellW(), grid.CellH(), 12, 20};
    const TCellGrid wider = MakeCellGrid({30, 20, 600, 800}, 2.5, 0, 8, t.Rows, t.Cols);
    int valid = 0;
    for (const TTemplateCell& c : t.Cells) {
        TLayerRect r;
        if (!TemplateCellRect(grid, t.W, t.H, c, r))
            continue;
        ++valid;
        Check(c.Valid);
        Check(std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Right) && std::isfinite(r.Bottom));
        Check(r.Left >= 0 && r.Top >= 0 && r.Width() > 0 && r.Height() > 0);
        TLayerRect moved;
        if (RelayoutRect(r, old, wider, moved))
            Check(moved.Left >= 0 && moved.Top >= 0 && moved.Width() > 0 && moved.Height() > 0);
    }
    std::vector<int> porNos;
    for (size_t i = 0; i < t.Cells.size() && i < 64; ++i) {
        const double x = t.Cells[i].X;  // sequence numbers with repeats, from the data
        porNos.push_back(std::isfinite(x) && std::fabs(x) < 1e6 ? int(x) % 7 : 0);
    }
    const std::vector<int> assigned = AssignTemplateCells(porNos, valid);
    Check(int(assigned.size()) == valid);
    std::vector<bool> seen(porNos.size(), false);
    for (int a : assigned) {
        if (a < 0)
            continue;
        Check(a < int(porNos.size()) && !seen[size_t(a)]);
        seen[size_t(a)] = true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(kMaxTemplateFileBytes))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = DecodeTextAuto(bytes);
    for (QChar sep : {QLatin1Char('.'), QLatin1Char(',')}) {
        const TLayoutTemplate t =
            ParseLayoutTemplate(text, sep, QStringLiteral("LANDSCAPE"), QStringLiteral("PORTRAIT"));
        for (const TTemplateCell& c : t.Cells)
            Check(c.Valid || c.X == -1 || c.Y == -1 || c.W == -1 || c.H == -1);
        LayOut(t);
    }
    TemplateCellCount(text.left(8));
    return 0;
}
