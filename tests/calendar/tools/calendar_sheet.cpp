// Writes the fifteen calendar layouts of one year as PNG pictures, for
// reviewers: calendar_sheet [year] [folder]. Built with the tests, not shipped.

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

#include "calendar/generator/GeneratorCalendar.h"
#include "document/layers/MainFormLayers.h"
#include "platform/gr32/TLayers.h"

// Runs the calendar generator once per template number and saves each result as a numbered PNG.
// Each pass builds fresh settings, a page and a layer collection, lets the generator fill them,
// marks the layer edges, then flattens page and layers into one picture for saving. Year and
// folder come from the command line, or fall back to 2027 and calendar_sheets. A folder that
// cannot be made ends the run at once with 1, while a failed save is only counted, so the
// remaining layouts are still tried before the exit code becomes 1.
int main(int argc, char** argv)
{
    // Has to happen before QGuiApplication is constructed, because the platform plugin is chosen
    // there. A value set by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int year = argc > 1 ? std::atoi(argv[1]) : 2027;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("calendar_sheets");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make the folder %s\n", qPrintable(folder));
        return 1;
    }
    int failures = 0;
    for (int layout = 0; layout < kTemplateCount; ++layout) {
        const auto t = TTypeTemplate(layout);
        // Numbers 0, 1 and 8 to 10 get the upright 1240 x 1754 page, the others the same sides
        // swapped.
        const bool portrait = layout <= 1 || (layout >= 8 && layout <= 10);
        TInfoOfGen info;
        info.Width = portrait ? 1240 : 1754;
        info.Height = portrait ? 1754 : 1240;
        info.TypeCalendar = IsYearTemplate(t) ? TTypeCalendar::YearCalendar : TTypeCalendar::MonthCalendar;
        info.TypeTemplate = t;
        info.TypeAntiAliasing = 1;
        info.ValueBorderCalendar = 1;
        info.DataCalendar.Year = year;
        info.DataCalendar.Month = 1;
        info.DataPresentationCalendar.OrientationWeek =
            layout % 2 ? TOrientationWeek::Vertical : TOrientationWeek::Horizontal;
        info.DataPresentationCalendar.TypeOutDaysWeek = TTypeOutDays::BeforeAndAfterLineMonths;
        info.InfoHeadCalendar.HeadCalendarText = QString::number(year);
        info.InfoHeadCalendar.CoefSizeText = 1;
        info.InfoHeadCalendar.ColorHeadCalendar = 0xFF1F3F7F;
        info.InfoMonths.ColorSimpleDay = 0xFF000000;
        info.InfoMonths.ColorWeekendAndHoliday = 0xFFD00000;
        info.InfoMonths.InfoHead.ColorHeadMonth = 0xFF1F3F7F;
        info.InfoMonths.InfoHead.StyleFontHeadMonth = fsBold;

        TBitmap32 page;
        TLayerCollection layers;
        GeneratorCalendar gen(&page, &layers);
        gen.Generate(info);
        // Outline every layer but the backing so reviewers see where the parts lie.
        for (int i = 0; i < layers.Count(); ++i) {
            auto* l = dynamic_cast<TBitmapLayer*>(layers.Items(i));
            // A bitmap two pixels wide or high would be covered completely by its two one-pixel
            // edges, so it is skipped.
            if (l && l->Tag == 0 && l->Bitmap().Width() > 2 && l->Bitmap().Height() > 2) {
                TBitmap32& b = l->Bitmap();
                const TColor32 frame = 0x40808080;
                b.FillRect(0, 0, b.Width(), 1, frame);
                // The right and bottom bounds are exclusive: a height of 100 gives 99 to 100, just
                // the last row.
                b.FillRect(0, b.Height() - 1, b.Width(), b.Height(), frame);
                b.FillRect(0, 0, 1, b.Height(), frame);
                b.FillRect(b.Width() - 1, 0, b.Width(), b.Height(), frame);
            }
        }
        TBitmap32 flat;
        FlattenLayers(page, layers, flat);
        // Padding to two digits keeps the files in layout order when sorted by name: 3 gives
        // layout03.png.
        const QString file = QStringLiteral("%1/layout%2.png").arg(folder).arg(layout, 2, 10, QLatin1Char('0'));
        if (!flat.ToQImage().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(file));
        }
    }
    return failures ? 1 : 0;
}
