/*
 * Lists card templates from disk, builds the card layer from a template and its mask, and does the
 * size and position arithmetic for the photo layer. The functions keep no state of their own; what
 * a turn must remember is passed in as TCardTurnState. Templates are known by full path while in
 * use and by category and file name when stored, with CardTemplateKey and ResolveCardTemplate
 * converting between the two. Sizes are rounded to whole pixels and mostly held at 1 or more,
 * while boxes stay fractional so that their centres do not drift.
 */
#include "compositions/postcards/CardOps.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "compositions/backgrounds/BackgroundOps.h"
#include "compositions/compos3d/ProjectiveOps.h"
#include "document/layers/ResizeRules.h"
#include "effects/filters/PictureMix.h"
#include "platform/gr32/AffineTransform.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/text/NaturalCompare.h"
#include "shell/userdata/UserDataPath.h"

QString CardsFolder() { return GetUserDataPath(QStringLiteral("Cards/")); }

QStringList CardCategories()
{
    QStringList names = QDir(CardsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return NaturalCompare(a, b) < 0; });
    return names;
}

// "tree.jpg" has the mask "tree.jpg.jpeg". That name does not match the "*.jpg" filter in
// CardTemplates, so masks are not listed as templates.
QString CardMaskFile(const QString& templateFile) { return templateFile + QStringLiteral(".jpeg"); }

QStringList CardTemplates(const QString& category)
{
    // The category has to be the name of one sub-folder: an empty one would list the card folder
    // itself, and a slash or ".." would lead elsewhere.
    if (category.isEmpty() || category.contains(QLatin1Char('/')) || category == QLatin1String(".."))
        return {};
    const QDir dir(CardsFolder() + category);
    QStringList files;
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files)) {
        // A template without its mask cannot make a card: it is not offered.
        if (info.isFile() && QFileInfo(CardMaskFile(info.filePath())).isFile())
            files << info.filePath();
    }
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return NaturalCompare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
    });
    return files;
}

QSize CardSize(TCardSizeMode mode, QSize t, QSize p)
{
    switch (mode) {
    case TCardSizeMode::PhotoSize: return p;
    case TCardSizeMode::PhotoProportions:
        // A 1000 x 700 template with a 3000 x 2000 photo gives 1000 / 1.5, so 1000 x 667. A photo
        // without a size would divide by zero, and the template's size is used instead.
        if (p.width() > 0 && p.height() > 0)
            return QSize(t.width(), std::max(1, RoundSize(t.width() / (double(p.width()) / p.height()))));
        return t;
    case TCardSizeMode::Template: break;
    }
    return t;
}

bool BuildCardLayer(const QString& templateFile, TCardSizeMode mode, QSize photoSize, TBitmap32& card, QString* error)
{
    TBitmap32 picture, mask;
    if (!LoadBackgroundPicture(templateFile, picture, error))
        return false;
    if (!LoadBackgroundPicture(CardMaskFile(templateFile), mask, error))
        return false;
    const QSize size = CardSize(mode, QSize(picture.Width(), picture.Height()), photoSize);
    if (size != QSize(picture.Width(), picture.Height()))
        Resize32(picture, size.width(), size.height(), QStringLiteral("Bicube"));
    MakeOpaque(mask);
    // Done after the resize, so that the mask is fitted to the final size. All work happens on
    // local bitmaps, and the card is replaced only once everything has succeeded.
    SetAlphaFromMask(picture, mask);
    picture.SetDrawMode(TDrawMode::dmBlend);
    card = std::move(picture);
    return true;
}

QSize CardPhotoSize(QSize photo, QSize card)
{
    const double pw = photo.width(), ph = photo.height();
    const int W = card.width(), H = card.height();
    int w = photo.width(), e = photo.height();
    if (pw <= 0 || ph <= 0)
        return photo;
    // Only a photo that is too large is changed; one that fits keeps its size. A 4000 x 3000 photo
    // on an 800 x 800 card first becomes 960 x 720, then, being too wide, 720 x 540. The second
    // step can only lower the height, so the first limit still holds.
    if (e > H) {
        e = RoundSize(H * 0.9);
        w = RoundSize(pw / ph * e);
    }
    if (w > W) {
        w = RoundSize(W * 0.9);
        e = RoundSize(ph / pw * w);
    }
    return QSize(std::max(1, w), std::max(1, e));
}

TBitmap32 TurnCardPhoto(const TBitmap32& photo, int width, int height, int angle)
{
    TBitmap32 sized = photo;
    sized.SetDrawMode(TDrawMode::dmOpaque);
    ResizeBitmap32(&sized, std::max(1, width), std::max(1, height), true, 0);
    if (angle == 0 || sized.Empty()) {
        sized.SetDrawMode(TDrawMode::dmBlend);
        return sized;
    }
    TAffineTransformation t;
    t.Rotate(sized.Width() / 2.0, sized.Height() / 2.0, angle);
    // Turning about the centre can push corners below zero. For 200 x 100 turned by 90 degrees the
    // bounds start at (50, -50) and measure 100 x 200; the translation moves them to (0, 0), where
    // the new bitmap begins.
    QRectF b = t.GetTransformedBounds(QRectF(0, 0, sized.Width(), sized.Height()));
    t.Translate(-b.left(), -b.top());
    b = t.GetTransformedBounds(QRectF(0, 0, sized.Width(), sized.Height()));
    TBitmap32 turned(std::max(1, int(std::lround(b.width()))), std::max(1, int(std::lround(b.height()))));
    Transform(turned, sized, t, TDraftResampler());
    turned.SetDrawMode(TDrawMode::dmBlend);
    return turned;
}

QSize CardUnturnedSize(double boxW, double boxH, int angle, QSize proportions)
{
    // Written as a negated comparison so that a NaN box ends up here too.
    if (!(boxW > 0) || !(boxH > 0) || proportions.isEmpty())
        return QSize(std::max(1, RoundSize(boxW)), std::max(1, RoundSize(boxH)));
    const double a = angle * M_PI / 180.0;
    // Absolute values, because the box of a turned rectangle is the same size in all four
    // quadrants. Sine and cosine are never both zero, so the divisors below stay positive.
    const double c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
    const double ratio = double(proportions.width()) / proportions.height();  // width per height
    // Width W and height W / ratio turned span W (c + s / ratio) across and
    // W (s + c / ratio) down.
    const double w = std::min(boxW / (c + s / ratio), boxH / (s + c / ratio));
    return QSize(std::max(1, RoundSize(w)), std::max(1, RoundSize(w / ratio)));
}

void ScaleUnturnedSize(TCardTurnState& s, int boxW, int boxH)
{
    // A stored box of 0 means there is no earlier turn to compare with, and the size stays.
    // Otherwise a box grown from 200 to 300 takes an unturned width of 160 to 240. The stored box
    // is not updated here; that is left to the caller.
    if (s.OldLocationW > 0)
        s.OldBitmapW = RoundSize(double(boxW) / s.OldLocationW * s.OldBitmapW);
    if (s.OldLocationH > 0)
        s.OldBitmapH = RoundSize(double(boxH) / s.OldLocationH * s.OldBitmapH);
    s.OldBitmapW = std::max(1, s.OldBitmapW);
    s.OldBitmapH = std::max(1, s.OldBitmapH);
}

TLayerRect TurnedBox(const TLayerRect& box, int nw, int nh)
{
    // The exact centre: whole-pixel halves would walk the photo a little
    // with every turn.
    const double cx = (box.Left + box.Right) / 2, cy = (box.Top + box.Bottom) / 2;
    // The edges may be fractional: a box from 10 to 110 with a new width of 75 runs from 22.5 to
    // 97.5, and its centre stays at 60.
    const double left = cx - nw / 2.0, top = cy - nh / 2.0;
    return {left, top, left + nw, top + nh};
}

bool CardAfterRotateBox(const TLayerRect& now, double W, double H, TLayerRect& out)
{
    // Here out is not written at all, so a caller should read it only after a true result.
    if (IsValidNewLocation(now, W, H))
        return false;
    const double w = now.Right - now.Left, h = now.Bottom - now.Top;
    if (!(w > 0 && h > 0) || !(W > 0 && H > 0)) {
        out = now;
        return false;
    }
    // Too large for the card: shrunk about its centre, proportions kept, so
    // that turning back and forth never walks the photo across the card.
    const double k = std::min({1.0, W / w, H / h});
    const double nw = w * k, nh = h * k;
    const double cx = (now.Left + now.Right) / 2, cy = (now.Top + now.Bottom) / 2;
    // Then moved in past the edges it crosses.
    out.Left = std::clamp(cx - nw / 2, 0.0, W - nw);
    out.Top = std::clamp(cy - nh / 2, 0.0, H - nh);
    out.Right = out.Left + nw;
    out.Bottom = out.Top + nh;
    return true;
}

QString CardTemplateKey(const QString& templateFile)
{
    const QFileInfo info(templateFile);
    return info.dir().dirName() + QLatin1Char('/') + info.fileName();
}

QString ResolveCardTemplate(const QString& name)
{
    QString n = name;
    // Stored names may use backslashes. Only the last two parts count, so a full path from another
    // machine finds the same category and file in this user's folder.
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = n.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return QString();
    const QString category = parts.at(parts.size() - 2), file = parts.last();
    // These parts would point outside the category's folder or at no category at all.
    if (category == QLatin1String("..") || category == QLatin1String(".") || file == QLatin1String(".."))
        return QString();
    const QString path = CardsFolder() + category + QLatin1Char('/') + file;
    // Only the template is looked for; a missing mask shows up later, when BuildCardLayer fails to
    // load it.
    return QFileInfo(path).isFile() ? path : QString();
}
