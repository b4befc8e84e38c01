#pragma once

// What the calendar benchmarks share: the photo, mask and frame tile files,
// the ImageMagick labels of a generated year calendar (the same texts at the
// same places) and the libvips reference for a photo shaped by a mask.

#include <QFileInfo>
#include <QString>

#include <string>
#include <vector>

#include "bench/support/BenchPicture.h"
#include "bench/support/MagickReference.h"
#include "bench/support/VipsReference.h"
#include "calendar/layout/TextMeasure.h"
#include "calendar/layout/TypeCalendar.h"
#include "platform/gr32/TBitmap32.h"

namespace benchsupport {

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

// The face the labels are drawn in.
inline QString CalendarLabelFont()
{
    const QString face = QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    return QFileInfo::exists(face) ? face : QStringLiteral("Liberation-Sans");
}

// The calendar's month names, day numbers (weekends in red) and weekday
// labels where the generator put them (baseline at the cell's top plus the
// ascent).
inline std::vector<MagickLabel> CalendarLabels(const TYearCalendar& c, const QString& fontName)
{
    std::vector<MagickLabel> labels;
    const int dayEm = CalendarFontEmPixels({fontName, 0, c.SizeFontElementMonth, false}, 1.149);
    const int ascent = dayEm * 905 / 1000;
    for (int m = 0; m < 12; ++m) {
        const TMonthCalendar& month = c.data()->GetMonth(m);
        const int x0 = month.Rect().Left, y0 = month.Rect().Top;
        const int headEm = CalendarFontEmPixels({fontName, 0, month.HeadMonth.SizeText, true}, 1.149);
        labels.push_back({month.HeadMonth.Text, double(x0 + month.HeadMonth.pointName.x()),
                          double(y0 + month.HeadMonth.pointName.y() + headEm * 905 / 1000), double(headEm), false});
        for (int i = 0; i < month.GetCountDays(); ++i) {
            const TDayCalendar& d = month.GetDay(i);
            labels.push_back({QString::number(d.Number), double(x0 + d.pointText.x()),
                              double(y0 + d.pointText.y() + ascent), double(dayEm), d.IsWeekendOrHoliday()});
        }
        if (month.IsOwnDayWeek)
            for (int i = 0; i < 7; ++i)
                labels.push_back({c.data()->dispatcherLocationNames().GetShortDayName(i),
                                  double(x0 + month.GetDayWeekPoint(i).x()),
                                  double(y0 + month.GetDayWeekPoint(i).y() + ascent), double(dayEm), i >= 5});
    }
    return labels;
}

// libvips: the photo file fitted to the area's size (cut at the centre) and
// the area-sized mask joined as its alpha. The mask is read and sized once.
struct VipsMaskedPhoto {
    VipsRef mask;
    std::string photo;
    int width, height;
    VipsMaskedPhoto(int aw, int ah) : photo(CalendarFiles().photo), width(aw), height(ah)
    {
        StartVips();
        VipsRef sized, band;
        VipsCheck(vips_thumbnail(CalendarFiles().mask.c_str(), sized.out(), aw, "height", ah, "size", VIPS_SIZE_FORCE,
                                 nullptr),
                  "thumbnail");
        VipsCheck(vips_extract_band(sized, band.out(), 0, nullptr), "extract_band");
        mask = VipsMaterialize(band);
    }
    Work Run() const
    {
        return VipsWork([this](VipsImage** out) {
            VipsRef thumb;
            if (vips_thumbnail(photo.c_str(), thumb.out(), width, "height", height, "crop", VIPS_INTERESTING_CENTRE,
                               nullptr) != 0)
                return -1;
            return vips_bandjoin2(thumb, mask, out, nullptr);
        });
    }
};

}  // namespace benchsupport
