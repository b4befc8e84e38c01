// Writes the print page's layout templates: Composition/zero_composition_ru.jpg
// (the "no template" picture) and, in Composition/Horizontal and
// Composition/Vertical, ten templates each: a preview picture and a text
// file of the same name whose first three characters give the number of
// photo cells. The text gives the page (A4 in millimetres, written with a
// decimal point so the file names its separator), the grid and every
// cell's rectangle; some cells span two or more grid cells.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <string>
#include <vector>

#include "platform/fs/SafeFile.h"
#include "tools/datagen/Generators.h"

namespace {

struct Cell {
    int col, row, cols, rows;
};

struct Layout {
    const char* name;  // after the three digits of the cell count
    int rows, cols;    // of the landscape page
    std::vector<Cell> cells;
};

// Landscape layouts; the portrait ones are the same turned (rows and
// columns swapped).
const std::vector<Layout>& Layouts()
{
    static const std::vector<Layout> layouts = {
        {"_single", 1, 1, {{0, 0, 1, 1}}},
        {"_pair", 1, 2, {{0, 0, 1, 1}, {1, 0, 1, 1}}},
        {"_one_big_two_small", 2, 2, {{0, 0, 1, 2}, {1, 0, 1, 1}, {1, 1, 1, 1}}},
        {"_row", 1, 3, {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}}},
        {"_grid", 2, 2, {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}}},
        {"_wide_top", 2, 3, {{0, 0, 3, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}}},
        {"_big_left", 2, 4, {{0, 0, 2, 2}, {2, 0, 1, 1}, {3, 0, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 1}}},
        {"_grid", 2, 3, {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}}},
        {"_grid", 2, 4, {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1},
                         {0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 1}}},
        {"_grid", 3, 3, {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1},
                         {2, 1, 1, 1}, {0, 2, 1, 1}, {1, 2, 1, 1}, {2, 2, 1, 1}}},
    };
    return layouts;
}

QString Number(double v) { return QString::number(v, 'f', 1); }

// The page in millimetres, rows and columns, six unused margin and gap
// values, then x, y, width, height of each cell.
QByteArray TemplateText(const Layout& l, bool landscape)
{
    const double W = landscape ? 297 : 210, H = landscape ? 210 : 297;
    const int rows = landscape ? l.rows : l.cols, cols = landscape ? l.cols : l.rows;
    const double cw = W / cols, ch = H / rows;
    QStringList lines{landscape ? QStringLiteral("LANDSCAPE") : QStringLiteral("PORTRAIT"), Number(W), Number(H),
                      QString::number(rows), QString::number(cols)};
    for (int i = 0; i < 6; ++i)
        lines << QStringLiteral("0.0");
    for (const Cell& c : l.cells) {
        const int col = landscape ? c.col : c.row, row = landscape ? c.row : c.col;
        const int spanC = landscape ? c.cols : c.rows, spanR = landscape ? c.rows : c.cols;
        lines << Number(col * cw) << Number(row * ch) << Number(spanC * cw) << Number(spanR * ch);
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
}

// A small white page with the cells as soft blue photos.
QImage Preview(const Layout& l, bool landscape)
{
    const int w = landscape ? 180 : 128, h = landscape ? 128 : 180;
    const int rows = landscape ? l.rows : l.cols, cols = landscape ? l.cols : l.rows;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0xD8, 0xDC, 0xE2));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF page(6, 6, w - 12, h - 12);
    p.fillRect(page, Qt::white);
    const double gap = 4;
    const double cw = (page.width() - (cols + 1) * gap) / cols, ch = (page.height() - (rows + 1) * gap) / rows;
    for (const Cell& c : l.cells) {
        const int col = landscape ? c.col : c.row, row = landscape ? c.row : c.col;
        const int spanC = landscape ? c.cols : c.rows, spanR = landscape ? c.rows : c.cols;
        const QRectF r(page.left() + gap + col * (cw + gap), page.top() + gap + row * (ch + gap),
                       spanC * cw + (spanC - 1) * gap, spanR * ch + (spanR - 1) * gap);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(0x9C, 0xC4, 0xE8));
        g.setColorAt(1, QColor(0x5E, 0x8F, 0xC0));
        p.fillRect(r, g);
        // A hill in each photo.
        QPainterPath hill;
        hill.moveTo(r.left(), r.bottom());
        hill.quadTo(r.center().x(), r.top() + r.height() * 0.45, r.right(), r.bottom());
        hill.closeSubpath();
        p.fillPath(hill, QColor(0x6F, 0xA8, 0x5A));
    }
    p.end();
    return image;
}

// "No template": an empty page with a crossed frame.
QImage EmptyTemplatePicture()
{
    QImage image(180, 128, QImage::Format_RGB32);
    image.fill(QColor(0xD8, 0xDC, 0xE2));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF page(6, 6, 168, 116);
    p.fillRect(page, Qt::white);
    QPen pen(QColor(0xB0, 0xB4, 0xBC), 3, Qt::DashLine);
    p.setPen(pen);
    p.drawRect(page.adjusted(12, 12, -12, -12));
    p.setPen(QPen(QColor(0xC8, 0x50, 0x50), 4));
    p.drawLine(QPointF(70, 44), QPointF(110, 84));
    p.drawLine(QPointF(110, 44), QPointF(70, 84));
    p.end();
    return image;
}

bool WritePrintTemplates(const QString& programDir)
{
    const QString root = programDir + QStringLiteral("/Composition");
    if (!QDir().mkpath(root) || !EmptyTemplatePicture().save(root + QStringLiteral("/zero_composition_ru.jpg"), "JPEG", 90))
        return false;
    for (bool landscape : {true, false}) {
        const QString dir = root + (landscape ? QStringLiteral("/Horizontal") : QStringLiteral("/Vertical"));
        if (!QDir().mkpath(dir))
            return false;
        for (const Layout& l : Layouts()) {
            const QString base = dir + QLatin1Char('/') + QStringLiteral("%1").arg(int(l.cells.size()), 3, 10, QLatin1Char('0')) +
                                 QString::fromLatin1(l.name) +
                                 (l.name == std::string("_grid") ? QStringLiteral("_%1x%2").arg(l.rows).arg(l.cols) : QString());
            QString error;
            if (!Preview(l, landscape).save(base + QStringLiteral(".jpg"), "JPEG", 90) ||
                !WriteFileAtomic(base + QStringLiteral(".txt"), TemplateText(l, landscape), &error))
                return false;
        }
    }
    return true;
}

const bool registered = RegisterDataGenerator({"print layout templates", &WritePrintTemplates});

}  // namespace
