// The template text and the grid arithmetic: no files, no settings (the
// fuzz harness builds this file on its own). Files and folders are in
// TemplateFiles.cpp.
#include "output/print/Templates.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// In the default rounding mode halves go to the even neighbour: 0.5 gives 0, 1.5 and 2.5 both give
// 2.
int RoundEven(double v) { return int(std::nearbyint(v)); }

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The whole-number spans and positions come from divisions by sizes that
// may be zero or tiny; anything not finite or absurdly large is refused.
bool RoundIndex(double v, int& out)
{
    // The limit also keeps the conversion to int in range, which would otherwise be undefined. On
    // refusal the output is left alone.
    if (!std::isfinite(v) || std::fabs(v) > 1e6)
        return false;
    out = RoundEven(v);
    return true;
}

}  // namespace

bool ParseSystemNumber(const QString& text, QChar systemSeparator, double& value)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    if (systemSeparator != QLatin1Char('.')) {
        if (s.contains(QLatin1Char('.')))
            return false;
        s.replace(systemSeparator, QLatin1Char('.'));
    }
    for (QChar c : s)
        if (!IsAsciiDigit(c) && c != QLatin1Char('.') && c != QLatin1Char('+') && c != QLatin1Char('-') &&
            c != QLatin1Char('e') && c != QLatin1Char('E'))
            return false;
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

TLayoutTemplate ParseLayoutTemplate(const QString& text, QChar systemSeparator, const QString& landscapeWord,
                                    const QString& portraitWord)
{
    TLayoutTemplate t;
    QStringList lines = text.split(QLatin1Char('\n'));
    // The end of the last line is no further line.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (QString& l : lines) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        l = l.trimmed();
    }
    if (!lines.isEmpty()) {
        const QString word = lines[0];
        if (word.compare(landscapeWord, Qt::CaseInsensitive) == 0)
            t.Orientation = TTemplateOrientation::Landscape;
        else if (word.compare(portraitWord, Qt::CaseInsensitive) == 0)
            t.Orientation = TTemplateOrientation::Portrait;
    }
    // The file's decimal separator, from the page width's line.
    QChar sep = systemSeparator;
    if (lines.size() > 1) {
        const QString& w = lines[1];
        // The last character is not looked at, so "297,5" gives a comma while "297," leaves the
        // system's separator.
        for (int i = 0; i + 1 < w.size(); ++i)
            if (!IsAsciiDigit(w[i])) {
                sep = w[i];
                break;
            }
    }
    t.DecimalSeparator = sep;
    // On a comma system a file with "297.5" is turned into "297,5" here, since ParseSystemNumber
    // would refuse the point.
    const auto line = [&](int n) -> QString {  // 1-based, separators the system's
        QString s = lines[n - 1];
        if (sep != systemSeparator)
            s.replace(sep, systemSeparator);
        return s;
    };
    const auto number = [&](int n, double& v) { return n <= lines.size() && ParseSystemNumber(line(n), systemSeparator, v); };
    // Only text that is not a whole number falls back: "2.0" gives the fallback, while 0 or a
    // negative passes through and is left to the caller.
    const auto integer = [&](int n, int fallback) {
        if (n > lines.size())
            return fallback;
        bool ok = false;
        const int v = line(n).toInt(&ok);
        return ok ? v : fallback;
    };
    double w = 0, h = 0;
    t.PageSizeRead = number(2, w) && number(3, h);
    t.W = w;
    t.H = h;
    // Without a page size the cells could not be scaled, so the rest is not read: the grid stays 1
    // by 1 and there are no cells.
    if (!t.PageSizeRead)
        return t;
    t.Rows = integer(4, 1);
    t.Cols = integer(5, 1);
    for (int i = 0; i < 6; ++i) {
        double v = 0;
        t.Margins[i] = number(6 + i, v) ? v : 0;
    }
    // A cell needs all four of its lines: 19 lines hold two cells, 18 only one.
    for (int first = 12; first + 3 <= lines.size(); first += 4) {
        TTemplateCell c;
        double v[4];
        bool all = true;
        for (int i = 0; i < 4; ++i)
            if (!number(first + i, v[i])) {
                v[i] = -1;
                all = false;
            }
        c.X = v[0];
        c.Y = v[1];
        c.W = v[2];
        c.H = v[3];
        c.Valid = all;
        // An unreadable cell is still added, marked invalid; TemplateCellRect refuses it later.
        t.Cells.push_back(c);
    }
    return t;
}

// "012_a.jpg" gives 12. A preview and its text file share the base name, so either gives the same
// count.
int TemplateCellCount(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    if (name.size() < 3 || !IsAsciiDigit(name[0]) || !IsAsciiDigit(name[1]) || !IsAsciiDigit(name[2]))
        return 0;
    return name.left(3).toInt();
}

// The folder is ignored. The name must match the one RefreshEmptyTemplates writes.
bool IsEmptyTemplatePreview(const QString& fileName)
{
    return QFileInfo(fileName).fileName().compare(QStringLiteral("0000000000.jpg"), Qt::CaseInsensitive) == 0;
}

QString TemplateTextFile(const QString& previewFile)
{
    const QFileInfo fi(previewFile);
    // Only the last extension is replaced: "004.a.jpg" leads to "004.a.txt".
    return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".txt"));
}

TCellGrid MakeCellGrid(const TLayerRect& margin, double k, double gapHmm, double gapVmm, int rows, int cols)
{
    TCellGrid g;
    g.ML = margin.Left;
    g.MT = margin.Top;
    g.MW = margin.Width();
    g.MH = margin.Height();
    g.GapH = gapHmm * k;
    g.GapV = gapVmm * k;
    // Both are divisors in CellW and CellH, so a lower count is raised to 1.
    g.Rows = std::max(1, rows);
    g.Cols = std::max(1, cols);
    return g;
}

// The cell is first snapped to whole columns and rows of a grid without gaps, then measured on the
// real one. Take a margin rectangle 400 wide starting at 0, two columns, gaps of 10 and a file
// page 200 wide: X 100 scales to 200, which is column 1, and W 100 is one column. Cells are (400 -
// 30) / 2 = 185 wide, so the photo starts at 10 + 195 = 205.
bool TemplateCellRect(const TCellGrid& grid, double fileW, double fileH, const TTemplateCell& cell, TLayerRect& out)
{
    if (!cell.Valid || !(fileW > 0) || !(fileH > 0))
        return false;
    const double sx = grid.MW / fileW, sy = grid.MH / fileH;
    const double cw0 = grid.MW / grid.Cols, ch0 = grid.MH / grid.Rows;
    if (!(cw0 > 0) || !(ch0 > 0))
        return false;
    int j, i, n, m;
    if (!RoundIndex(cell.X * sx / cw0, j) || !RoundIndex(cell.Y * sy / ch0, i) ||
        !RoundIndex(cell.W * sx / cw0, n) || !RoundIndex(cell.H * sy / ch0, m))
        return false;
    const double cw = grid.CellW(), ch = grid.CellH();
    const double left = grid.ML + grid.GapH + j * (cw + grid.GapH);
    const double top = grid.MT + grid.GapV + i * (ch + grid.GapV);
    // A span also covers the gaps between its cells, one fewer than the cells.
    const double width = n * cw + (n - 1) * grid.GapH;
    const double height = m * ch + (m - 1) * grid.GapV;
    // A span of no cell would make a photo without size.
    if (n < 1 || m < 1 || left < 0 || top < 0 || !(width > 0) || !(height > 0))
        return false;
    out = {left, top, left + width, top + height};
    return true;
}

// Works back from pixels to cell numbers. With an old gap of 10 and cells of 100 the pitch is 110:
// a width of 210 gives (210 + 10) / 110 = 2 columns, and a left edge 120 from the margin gives
// (120 - 10) / 110 = column 1. Rounding absorbs small shifts.
bool RelayoutRect(const TLayerRect& r, const TPreviousLayout& old, const TCellGrid& now, TLayerRect& out)
{
    const double px = old.GapH + old.CellW, py = old.GapV + old.CellH;
    // A pitch of zero, as before any layout was recorded, would be divided by below.
    if (!(px > 0) || !(py > 0))
        return false;
    int n, m, j, i;
    if (!RoundIndex((r.Width() + old.GapH) / px, n) || !RoundIndex((r.Height() + old.GapV) / py, m) ||
        !RoundIndex((r.Left - old.Left - old.GapH) / px, j) || !RoundIndex((r.Top - old.Top - old.GapV) / py, i))
        return false;
    const double cw = now.CellW(), ch = now.CellH();
    const double left = now.ML + now.GapH + j * (now.GapH + cw);
    const double top = now.MT + now.GapV + i * (now.GapV + ch);
    const double width = n * cw + (n - 1) * now.GapH;
    const double height = m * ch + (m - 1) * now.GapV;
    if (n < 1 || m < 1 || left < 0 || top < 0 || !(width > 0) || !(height > 0))
        return false;
    out = {left, top, left + width, top + height};
    return true;
}

// For numbers 5, 2, 9 and four cells the answer is 1, 0, 2, -1. No photo is given twice.
std::vector<int> AssignTemplateCells(const std::vector<int>& porNos, int cells)
{
    std::vector<int> out;
    const int count = int(porNos.size());
    std::vector<bool> used(size_t(count), false);
    int usedCount = 0;
    bool first = true;
    int previous = 0;
    for (int t = 0; t < cells; ++t) {
        if (usedCount >= count) {
            out.push_back(-1);
            continue;
        }
        int pick = -1;
        // The strict comparison gives equal numbers to the lower stacking position.
        for (int p = 0; p < count; ++p)
            if (!used[size_t(p)] && (first || porNos[size_t(p)] > previous) &&
                (pick < 0 || porNos[size_t(p)] < porNos[size_t(pick)]))
                pick = p;
        // Happens when the unused numbers are not above the previous one, as with duplicates. For
        // 3, 3, 7 the first two cells take positions 0 and 2; position 2 is then used, so the
        // third cell takes the first unused, 1. One is always left, as usedCount is below count
        // here.
        if (pick < 0)
            pick = t < count && !used[size_t(t)]
                       ? t
                       : int(std::find(used.begin(), used.end(), false) - used.begin());
        used[size_t(pick)] = true;
        ++usedCount;
        previous = porNos[size_t(pick)];
        first = false;
        out.push_back(pick);
    }
    return out;
}
