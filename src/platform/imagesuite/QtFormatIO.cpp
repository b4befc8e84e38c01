#include "platform/imagesuite/ImageIOInternal.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <mutex>

namespace imageio {
namespace {

void RaiseQtAllocationLimit()
{
    // Our own size guard decides what is too large; Qt's smaller default
    // would refuse ordinary big photos.
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(2100); });
}

}  // namespace

bool ReadWithQt(const QByteArray& data, const char* format, TIEBitmap& out, TImageIOParams& params,
                QString& error)
{
    RaiseQtAllocationLimit();
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(false);
    // Icons hold several pictures: take the largest.
    int best = -1;
    qint64 bestArea = -1;
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count && i < 256; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QSize s = reader.size();
        if (s.isValid() && !CheckImageSize(s.width(), s.height(), &error))
            return false;
        if (qint64(s.width()) * s.height() > bestArea) {
            bestArea = qint64(s.width()) * s.height();
            best = i;
        }
    }
    if (count > 1) {
        buffer.seek(0);
        QImageReader again(&buffer, format);
        again.setAutoTransform(false);
        if (best > 0)
            again.jumpToImage(best);
        const QImage img = again.read();
        if (img.isNull()) {
            error = QStringLiteral("Файл повреждён: %1").arg(again.errorString());
            return false;
        }
        out.FromQImage(img);
    } else {
        buffer.seek(0);
        QImageReader single(&buffer, format);
        single.setAutoTransform(false);
        const QImage img = single.read();
        if (img.isNull()) {
            error = QStringLiteral("Файл повреждён: %1").arg(single.errorString());
            return false;
        }
        if (!CheckImageSize(img.width(), img.height(), &error))
            return false;
        out.FromQImage(img);
        if (img.dotsPerMeterX() > 0 && img.dotsPerMeterY() > 0) {
            params.DpiX = img.dotsPerMeterX() * 0.0254;
            params.DpiY = img.dotsPerMeterY() * 0.0254;
        }
    }
    return !out.Empty();
}

bool WriteWithQt(const TIEBitmap& bmp, const char* format, const TImageIOParams& params, QByteArray& out,
                 QString& error)
{
    QImage img = bmp.ToQImage();
    if (params.DpiX > 0 && params.DpiY > 0) {
        img.setDotsPerMeterX(qRound(params.DpiX / 0.0254));
        img.setDotsPerMeterY(qRound(params.DpiY / 0.0254));
    }
    out.clear();
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(img)) {
        error = QStringLiteral("Ошибка записи: %1").arg(writer.errorString());
        return false;
    }
    return true;
}

// One page exactly the picture's size at its resolution.
bool WritePdf(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error)
{
    double dpi = params.DpiX > 0 ? params.DpiX : 96.0;
    // Keep the page within the 200-inch side that PDF viewers accept.
    dpi = std::max(dpi, std::max(bmp.Width(), bmp.Height()) / 200.0);
    out.clear();
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Quarvelink"));
        pdf.setResolution(qRound(dpi));
        const QSizeF points(bmp.Width() * 72.0 / qRound(dpi), bmp.Height() * 72.0 / qRound(dpi));
        pdf.setPageSize(QPageSize(points, QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&pdf)) {
            error = QStringLiteral("Не удалось создать PDF");
            return false;
        }
        painter.drawImage(QRect(0, 0, bmp.Width(), bmp.Height()), bmp.ToQImage());
        painter.end();
    }
    if (out.isEmpty()) {
        error = QStringLiteral("Не удалось создать PDF");
        return false;
    }
    return true;
}

}  // namespace imageio
