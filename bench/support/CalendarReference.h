#pragma once

// What the calendar benchmarks share: the photo, mask and frame tile files,
// the ImageMagick text of a generated year calendar (the same texts at the
// same places) and the vips reference for a photo shaped by a mask.

#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/BenchPicture.h"
#include "bench/support/BenchTiming.h"
#include "calendar/layout/TextMeasure.h"
#include "calendar/layout/TypeCalendar.h"
#include "platform/gr32/TBitmap32.h"

namespace benchsupport {

inline std::string ShellQuote(const std::string& s)
{
    std::string quoted;
    quoted.reserve(s.size() + 2);
    quoted.append(1, '\'').append(s).append(1, '\'');
    return quoted;
}
inline std::string ShellQuote(const QString& s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return ShellQuote(q.toStdString());
}

// The 24 MP photo as a JPEG, an oval mask and a small frame tile.
struct CalendarInputs {
    std::string photo, mask, tile;
    CalendarInputs()
    {
        const Workspace& w = Files();
        photo = w.File("photo.jpg");
        mask = w.File("mask.png");
        tile = w.File("tile.png");
        Picture().ImageView().save(QString::fromStdString(photo), "JPEG", 90);
        TBitmap32 m(400, 300);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const double dx = (x - 200) / 200.0, dy = (y - 150) / 150.0;
                const uint8_t v = dx * dx + dy * dy < 1 ? 255 : 0;
                m.SetPixel(x, y, Color32(v, v, v));
            }
        m.ImageView().save(QString::fromStdString(mask), "PNG");
        TBitmap32 t(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                t.SetPixel(x, y, Color32(uint8_t(120 + x), uint8_t(60 + y), uint8_t(40 + (x ^ y))));
        t.ImageView().save(QString::fromStdString(tile), "PNG");
    }
};

inline const CalendarInputs& CalendarFiles()
{
    static CalendarInputs in;
    return in;
}

// The -font and -annotate arguments writing the calendar's month names, day
// numbers (weekends in red) and weekday labels where the generator put them
// (baseline at the cell's top plus the ascent).
inline std::string CalendarAnnotations(const TYearCalendar& c, const QString& fontName)
{
    const QString face = QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    std::string cmd = " -font " + (QFileInfo::exists(face) ? ShellQuote(face) : std::string("Liberation-Sans"));
    const int dayEm = CalendarFontEmPixels({fontName, 0, c.SizeFontElementMonth, false}, 1.149);
    const int ascent = dayEm * 905 / 1000;
    for (int m = 0; m < 12; ++m) {
        const TMonthCalendar& month = c.data()->GetMonth(m);
        const int x0 = month.Rect().Left, y0 = month.Rect().Top;
        const int headEm = CalendarFontEmPixels({fontName, 0, month.HeadMonth.SizeText, true}, 1.149);
        cmd += " -fill black -pointsize " + std::to_string(headEm) + " -annotate +" +
               std::to_string(x0 + month.HeadMonth.pointName.x()) + "+" +
               std::to_string(y0 + month.HeadMonth.pointName.y() + headEm * 905 / 1000) + " " +
               ShellQuote(month.HeadMonth.Text);
        cmd += " -pointsize " + std::to_string(dayEm);
        for (int fill = 0; fill < 2; ++fill) {
            cmd += fill ? " -fill red" : " -fill black";
            for (int i = 0; i < month.GetCountDays(); ++i) {
                const TDayCalendar& d = month.GetDay(i);
                if (d.IsWeekendOrHoliday() != bool(fill))
                    continue;
                cmd += " -annotate +" + std::to_string(x0 + d.pointText.x()) + "+" +
                       std::to_string(y0 + d.pointText.y() + ascent) + " " + std::to_string(d.Number);
            }
            if (month.IsOwnDayWeek)
                for (int i = fill ? 5 : 0; i < (fill ? 7 : 5); ++i)
                    cmd += " -annotate +" + std::to_string(x0 + month.GetDayWeekPoint(i).x()) + "+" +
                           std::to_string(y0 + month.GetDayWeekPoint(i).y() + ascent) + " " +
                           ShellQuote(c.data()->dispatcherLocationNames().GetShortDayName(i));
        }
    }
    return cmd;
}

// The best of three runs of a shell command, in seconds.
inline double BestCommandSeconds(const std::string& command)
{
    return BestSeconds([&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
    }, 3);
}

// vips (one thread): the photo cut to the area's size and the mask joined as
// its alpha, less a plain copy of the cut photo. Negative without vips.
inline double VipsMaskedPhotoSeconds(int aw, int ah)
{
    const std::string vips = OneThreadVips();
    if (vips.empty() || aw <= 0 || ah <= 0)
        return -1;
    const Workspace& w = Files();
    const CalendarInputs& in = CalendarFiles();
    const std::string q = ShellQuote(vips);
    const std::string thumb = w.File("thumb.v"), maskv = w.File("maskv.v");
    if (std::system((q + " thumbnail " + ShellQuote(in.mask) + " " + ShellQuote(maskv) + " " + std::to_string(aw) +
                     " --height " + std::to_string(ah) + " --size force")
                        .c_str()) != 0 ||
        std::system((q + " extract_band " + ShellQuote(maskv) + " " + ShellQuote(w.File("mask1.v")) + " 0").c_str()) != 0)
        return -1;
    const double thumbnail = BestCommandSeconds(q + " thumbnail " + ShellQuote(in.photo) + " " + ShellQuote(thumb) + " " +
                                                std::to_string(aw) + " --height " + std::to_string(ah) + " --crop centre");
    const double join = BestCommandSeconds(q + " bandjoin " + ShellQuote(thumb + " " + w.File("mask1.v")) + " " +
                                           ShellQuote(w.File("o_join.v")));
    const double copy = BestCommandSeconds(q + " copy " + ShellQuote(thumb) + " " + ShellQuote(w.File("o_copy.v")));
    return thumbnail + (join - copy);
}

}  // namespace benchsupport
