// Draws the calendar wizard's design thumbnails "Templates/{Year,Month}/
// {Hor,Vert}/0.jpg".."9.jpg", the style dialog's eight pictures
// "Data/CalendarStyles/1.jpg".."8.jpg" and the root masks the designs name
// ("Masks/Waves.jpg", "Masks/Mass.jpg", "Masks/19.jpg") with a few more for
// the mask dialog. Each thumbnail is a real calendar made by the panel's own
// preview with its preset: style, background, backing, frame or mask.
// Runs after the backgrounds, the frames and the fonts (generators run in
// the order of their names).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "calendar/generator/GeneratorCalendar.h"
#include "calendar/panel/CalendarPanelState.h"
#include "calendar/panel/CalendarPreview.h"
#include "compositions/backgrounds/BackgroundOps.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TLayers.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "tools/datagen/Generators.h"

namespace {

// Bump when a picture changes so that existing files are drawn again.
constexpr const char* kStamp = "calendar designs 1";
// The page a thumbnail is made on (A-series proportions), and the thumbnail's long side.
constexpr int kPageShort = 566, kPageLong = 800;
constexpr int kThumbLong = 240;

double Smooth(double d, double soft) { return std::clamp(0.5 - d / soft, 0.0, 1.0); }

using MaskFn = std::function<double(double x, double y)>;

struct RootMask {
    const char* name;
    MaskFn fn;
};

// x in -1..1 across, y scaled by the height so circles stay round.
std::vector<RootMask> RootMasks()
{
    return {
        {"Waves", [](double x, double y) {
             const double edge = 0.62 + 0.06 * std::sin(x * 14.0);
             return Smooth(std::max(std::abs(x) - 0.9, std::abs(y) - edge), 0.02);
         }},
        {"Mass", [](double x, double y) {
             // a soft oval that fades out towards its rim
             const double r = std::hypot(x / 0.9, y / 0.66);
             return std::clamp((1.0 - r) / 0.35, 0.0, 1.0);
         }},
        {"19", [](double x, double y) {
             // an arch window: round top, straight sides
             const double arch = y < -0.1 ? std::hypot(x, y + 0.1) - 0.55 : std::abs(x) - 0.55;
             return Smooth(std::max(arch, y - 0.68), 0.02);
         }},
        {"Oval", [](double x, double y) { return Smooth(std::hypot(x / 0.88, y / 0.66) - 1.0, 0.03); }},
        {"Diamond", [](double x, double y) { return Smooth(std::abs(x) / 0.9 + std::abs(y) / 0.7 - 1.0, 0.02); }},
        {"Soft", [](double x, double y) {
             const double d = std::max(std::abs(x) - 0.75, std::abs(y) - 0.5);
             return std::clamp(0.5 - d / 0.3, 0.0, 1.0);
         }},
    };
}

// One calendar made as the panel makes it, shrunk to a thumbnail.
bool WriteThumbnail(const QString& path, const CalendarPanelState& state)
{
    TBitmap32 page;
    page.SetSize(state.pageWidth, state.pageHeight);
    page.Clear(clWhite32);
    TLayerCollection layers;
    GeneratorCalendar generator(&page, &layers);
    TCalendarPreviewInput input;
    input.state = &state;
    input.headK = state.headK;
    const TCalendarPreviewResult r = MakeCalendarPreview(page, layers, generator, input);
    if (!r.generated)
        return false;
    for (const QString& m : r.messages)
        std::fprintf(stderr, "calendar designs: %s: %s\n", qPrintable(QFileInfo(path).fileName()), qPrintable(m));
    const QImage small = page.ImageView().scaled(kThumbLong, kThumbLong, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    TBitmap32 thumb(small.width(), small.height());
    for (int y = 0; y < small.height(); ++y) {
        const auto* src = reinterpret_cast<const TColor32*>(small.constScanLine(y));
        std::copy(src, src + small.width(), thumb.ScanLine(y));
    }
    TImageIOParams params;
    params.JPEG_Quality = 88;
    return SaveBitmap32AsJpeg(path, thumb, params, nullptr);
}

CalendarPanelState BaseState(const QString& programDir, bool year, bool landscape)
{
    CalendarPanelState s;
    s.yearKind = year;
    s.year = QStringLiteral("2026");
    s.month = 0;
    s.antiAlias = 1;
    s.pageWidth = landscape ? kPageLong : kPageShort;
    s.pageHeight = landscape ? kPageShort : kPageLong;
    s.photoFile = programDir + QStringLiteral("/Data/Cards/Nature/01.jpg");
    s.titleText = QStringLiteral("Календарь 2026");
    return s;
}

bool WriteCalendarDesigns(const QString& programDir)
{
    const QString stamp = programDir + QStringLiteral("/Templates/.designs");
    const QString masks = programDir + QStringLiteral("/Masks/");
    const QString styles = programDir + QStringLiteral("/Data/CalendarStyles/");
    struct Group {
        const char* folder;
        bool year;
        bool landscape;
    } const groups[] = {{"Year/Hor", true, true}, {"Year/Vert", true, false}, {"Month/Hor", false, true},
                        {"Month/Vert", false, false}};
    auto designFile = [&](const Group& g, int i) {
        return programDir + QStringLiteral("/Templates/") + QLatin1String(g.folder) + QStringLiteral("/%1.jpg").arg(i);
    };
    QFile st(stamp);
    if (st.open(QIODevice::ReadOnly) && st.readAll() == kStamp) {
        bool all = true;
        for (const Group& g : groups)
            for (int i = 0; i < kDesignPresetCount; ++i)
                all = all && QFile::exists(designFile(g, i));
        for (int i = 1; i <= kCalendarLookCount; ++i)
            all = all && QFile::exists(styles + QStringLiteral("%1.jpg").arg(i));
        for (const RootMask& m : RootMasks())
            all = all && QFile::exists(masks + QLatin1String(m.name) + QStringLiteral(".jpg"));
        if (all)
            return true;
    }
    st.close();

    if (!QDir().mkpath(masks) || !QDir().mkpath(styles))
        return false;
    for (const RootMask& m : RootMasks()) {
        const QString file = masks + QLatin1String(m.name) + QStringLiteral(".jpg");
        if (!WriteShapeMask(file, m.fn)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    for (const Group& g : groups) {
        if (!QDir().mkpath(QFileInfo(designFile(g, 0)).absolutePath()))
            return false;
        for (int i = 0; i < kDesignPresetCount; ++i) {
            CalendarPanelState s = BaseState(programDir, g.year, g.landscape);
            ApplyDesignPreset(s, DesignGroup(g.year, g.landscape), i, false, false, programDir);
            TurnPageForStyle(s, QSize(s.pageWidth, s.pageHeight));
            if (!WriteThumbnail(designFile(g, i), s)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(designFile(g, i)));
                return false;
            }
        }
    }
    for (int look = 0; look < kCalendarLookCount; ++look) {
        CalendarPanelState s = BaseState(programDir, true, false);
        ApplyCalendarLook(s, look, programDir);
        const QString file = styles + QStringLiteral("%1.jpg").arg(look + 1);
        if (!WriteThumbnail(file, s)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    QFile done(stamp);
    return done.open(QIODevice::WriteOnly | QIODevice::Truncate) && done.write(kStamp) > 0;
}

[[maybe_unused]] const bool registered =
    RegisterDataGenerator({"templates: calendar designs and styles", &WriteCalendarDesigns});

}  // namespace
