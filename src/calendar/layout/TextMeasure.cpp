#include "calendar/layout/TextMeasure.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace {

// The faces the calendar's settings name, and the open faces with the same
// metrics that stand in for them.
void InstallCalendarSubstitutes()
{
    static const bool done = [] {
        for (const char* name : {"Arial", "Arial Cyr"})
            if (QFont::substitutes(QLatin1String(name)).isEmpty())
                QFont::insertSubstitution(QLatin1String(name), QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)done;
}

// Rounds a × b / c half away from zero.
int MulDiv(int a, int b, int c)
{
    const long long p = (long long)a * b;
    return int(p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c));
}

// A face the calendar cannot find is drawn in Liberation Sans, said once per name.
QString InstalledFamily(const QString& name)
{
    InstallCalendarSubstitutes();
    if (name.isEmpty() || IsFontInstalled(name))
        return name.isEmpty() ? QStringLiteral("Liberation Sans") : name;
    static QSet<QString> told;
    if (!told.contains(name)) {
        told.insert(name);
        qInfo("calendar: font \"%s\" is not installed, Liberation Sans is used", qUtf8Printable(name));
    }
    return QStringLiteral("Liberation Sans");
}

QFont BaseFont(const QString& name, TFontStyles style)
{
    QFont f(InstalledFamily(name));
    f.setBold(style & fsBold);
    f.setItalic(style & fsItalic);
    f.setUnderline(style & fsUnderline);
    f.setStrikeOut(style & fsStrikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

// Metrics of one face and style at a large em, from which every size is
// scaled: glyph outlines are unhinted, so advances grow with the em, and a
// layout's fitting loops then cost no font lookup per size tried.
constexpr double kReferenceEm = 1000.0;

struct TFaceMetrics {
    double cellPerEm = 1.0;
    QFont font;
    QHash<QString, double> widths;  // advance at the reference em

    double Width(const QString& text)
    {
        auto it = widths.constFind(text);
        if (it != widths.constEnd())
            return *it;
        const double w = QFontMetricsF(font).horizontalAdvance(text);
        if (widths.size() < 4096)
            widths.insert(text, w);
        return w;
    }
};

TFaceMetrics& Face(const QString& name, TFontStyles style)
{
    static QHash<QString, TFaceMetrics> cache;
    const QString key = name + QLatin1Char('\n') + QString::number(style);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    TFaceMetrics m;
    m.font = BaseFont(name, style);
    m.font.setPixelSize(int(kReferenceEm));
    const QFontMetricsF fm(m.font);
    m.cellPerEm = fm.height() > 0 ? fm.height() / kReferenceEm : 1.0;
    return *cache.insert(key, m);
}

double CellPerEm(const QString& name, TFontStyles style) { return Face(name, style).cellPerEm; }

}  // namespace

int CalendarFontEmPixels(const TCalFont& font, double cellPerEm)
{
    // A point size becomes a negative height (the em), as the old canvas did.
    const int height = font.ByHeight ? font.Size : -MulDiv(font.Size, 96, 72);
    if (height < 0)
        return -height;
    if (height == 0)
        return 0;
    return std::max(1, int(std::lround(height / cellPerEm)));
}

QFont MakeCalendarFont(const TCalFont& font)
{
    const TFaceMetrics& face = Face(font.Name, font.Style);
    QFont f = face.font;
    f.setPixelSize(std::max(1, CalendarFontEmPixels(font, face.cellPerEm)));
    return f;
}

int TQtCalendarTextMeasurer::TextWidth(const TCalFont& font, const QString& text) const
{
    TFaceMetrics& face = Face(font.Name, font.Style);
    const int em = CalendarFontEmPixels(font, face.cellPerEm);
    return em <= 0 ? 0 : int(std::lround(face.Width(text) * em / kReferenceEm));
}

int TQtCalendarTextMeasurer::TextHeight(const TCalFont& font, const QString&) const
{
    TFaceMetrics& face = Face(font.Name, font.Style);
    const int em = CalendarFontEmPixels(font, face.cellPerEm);
    return em <= 0 ? 0 : int(std::lround(face.cellPerEm * em));
}

struct TCalendarTextPainter::Impl {
    QImage image;
    QPainter painter;
    bool smooth = true;
};

TCalendarTextPainter::TCalendarTextPainter(TBitmap32& target, int antiAliasing) : m(std::make_unique<Impl>())
{
    m->smooth = antiAliasing > 0;
    if (target.Empty())
        return;
    m->image = target.ImageView();
    m->painter.begin(&m->image);
    m->painter.setRenderHint(QPainter::TextAntialiasing, m->smooth);
    m->painter.setRenderHint(QPainter::Antialiasing, m->smooth);
}

TCalendarTextPainter::~TCalendarTextPainter()
{
    if (m->painter.isActive())
        m->painter.end();
}

void TCalendarTextPainter::Draw(const TCalFont& font, int x, int y, const QString& text, TColor32 color)
{
    if (!m->painter.isActive() || text.isEmpty())
        return;
    if (CalendarFontEmPixels(font, CellPerEm(font.Name, font.Style)) <= 0)
        return;
    QFont f = MakeCalendarFont(font);
    if (!m->smooth)
        f.setStyleStrategy(QFont::NoAntialias);
    m->painter.setFont(f);
    m->painter.setPen(QColor::fromRgba(color));
    const QFontMetrics fm(f);
    m->painter.drawText(QPoint(x, y + fm.ascent()), text);
}
