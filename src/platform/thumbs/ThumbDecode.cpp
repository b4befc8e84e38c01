#include "platform/thumbs/ThumbDecode.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <new>

#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TIEBitmap.h"

QImage DecodeThumbnail(const QString& path, int maxSide, QSize* sourceSize, QString* error)
{
    maxSide = std::max(1, maxSide);
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("Файл не найден");
        return {};
    }
    TImageLoadOptions options;
    options.RequestedWidth = maxSide;
    options.RequestedHeight = maxSide;
    options.ApplyOrientation = true;
    options.RawPreview = true;
    const TImageFileFormat format = ImageFormatFromName(path);
    if (format == TImageFileFormat::Pdf)
        options.ForceFormat = TImageFileFormat::Tiff;
    // The other formats decode at full size before they are shrunk: the
    // readers refuse a larger picture from its declared size, before any
    // pixel is decoded.
    if (format != TImageFileFormat::Jpeg && format != TImageFileFormat::CameraRaw)
        options.MaxPixels = kThumbnailMaxFullDecodePixels;
    TIEBitmap bitmap;
    TImageIOParams params;
    QString reason;
    try {
        if (!LoadImageFile(path, bitmap, &params, &reason, options) || bitmap.Width() <= 0 || bitmap.Height() <= 0) {
            if (error)
                *error = reason;
            return {};
        }
    } catch (const std::bad_alloc&) {
        if (error)
            *error = QStringLiteral("Недостаточно памяти");
        return {};
    }
    if (sourceSize) {
        QSize s(params.SourceWidth, params.SourceHeight);
        if (s.isEmpty())
            s = QSize(bitmap.Width(), bitmap.Height());
        else if (params.EXIF_Orientation >= 5 && params.EXIF_Orientation <= 8)
            s.transpose();
        *sourceSize = s;
    }
    QImage image = bitmap.ToQImage();
    bitmap.Clear();
    if (image.width() > maxSide || image.height() > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QSize> ReadPictureSize(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const TImageFileFormat format = ImageFormatFromName(path);
    // Qt's readers give the size from the header for the common formats.
    if (format == TImageFileFormat::Jpeg || format == TImageFileFormat::Png || format == TImageFileFormat::Bmp ||
        format == TImageFileFormat::Gif || format == TImageFileFormat::Tiff) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        QSize size = reader.size();
        if (size.isValid() && !size.isEmpty()) {
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                size.transpose();
            return size;
        }
    }
    QSize size;
    if (DecodeThumbnail(path, 64, &size).isNull() || size.isEmpty())
        return std::nullopt;
    return size;
}
