// Writes the print page's data: Resources/formats.ini, the paper formats the
// page offers (group 6, in millimetres, portrait), and zaglushka.jpg, the
// placeholder picture of an empty template cell: a light grey card with a
// simple picture sign.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <iterator>

#include "platform/fs/SafeFile.h"
#include "tools/datagen/Generators.h"

namespace {

struct Paper {
    const char* name;
    int w, h;  // mm
};

// Photo papers first, then the office sizes; index 2 (15x21) is the default.
// The American office paper has no Russian name of its own: it is named by
// its size, as the photo papers are (the printer matches papers by size).
constexpr Paper kPapers[] = {
    {"10x15 см", 100, 150}, {"13x18 см", 130, 180}, {"15x21 см", 150, 210}, {"A5", 148, 210},
    {"A4", 210, 297},       {"A3", 297, 420},       {"21,6x27,9 см", 216, 279},
};

bool WriteFormats(const QString& programDir)
{
    const QString dir = programDir + QStringLiteral("/Resources");
    if (!QDir().mkpath(dir))
        return false;
    QString text = QStringLiteral("[Formats]\r\nCount=%1\r\n").arg(int(std::size(kPapers)));
    int i = 1;
    for (const Paper& p : kPapers)
        text += QStringLiteral("\r\n[Format%1]\r\nGroup=6\r\nName=%2\r\nUnits=1\r\nW=%3\r\nH=%4\r\nDPI=300\r\n")
                    .arg(i++)
                    .arg(QString::fromUtf8(p.name))
                    .arg(p.w)
                    .arg(p.h);
    QString error;
    return WriteFileAtomic(dir + QStringLiteral("/formats.ini"), text.toUtf8(), &error);
}

bool WritePlaceholder(const QString& programDir)
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(0xE4, 0xE6, 0xEA));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xB0, 0xB4, 0xBC), 12));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(250, 190, 300, 220), 24, 24);
    // A sun and two hills inside the frame.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xB0, 0xB4, 0xBC));
    p.drawEllipse(QPointF(470, 250), 26, 26);
    QPainterPath hills;
    hills.moveTo(262, 398);
    hills.lineTo(350, 290);
    hills.lineTo(420, 360);
    hills.lineTo(460, 320);
    hills.lineTo(538, 398);
    hills.closeSubpath();
    p.drawPath(hills);
    p.end();
    return image.save(programDir + QStringLiteral("/zaglushka.jpg"), "JPEG", 90);
}

bool WritePrintPageData(const QString& programDir)
{
    return WriteFormats(programDir) && WritePlaceholder(programDir);
}

const bool registered = RegisterDataGenerator({"print page formats and placeholder", &WritePrintPageData});

}  // namespace
