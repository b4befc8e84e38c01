/*
 * Does the pixel, geometry and macro-step work for picture watermarks, keeping no state between
 * calls. A tiled watermark runs from a fitted tile through a diagonal-sized canvas of repeats to a
 * single transform that turns and merges it into the photo. Separately placed pictures go from
 * boxes in photo coordinates to sized bitmaps, blended one after another in list order. The macro
 * writers and readers turn the same parameters into numbered text pieces and back, rescaling
 * placed boxes when the replayed photo has another size. The clip-list helpers gather, add and
 * delete picture files in a user folder and a default folder.
 */
#include "text/watermark/WatermarkPictureOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "automation/MacroParams.h"
#include "automation/MacrosManager.h"
#include "platform/gr32/AffineTransform.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TLayers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "platform/win/TIniFile.h"
#include "shell/Globals.h"
#include "shell/userdata/UserDataPath.h"
#include "text/watermark/WatermarkOps.h"

namespace {

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// std::lround, used in Turn, sends halves away from zero, so the two are not interchangeable.
double RoundEven(double v) { return std::nearbyint(v); }

// An empty folder stays empty; adding the slash would turn it into the file system root.
QString WithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QStringList PicturesOf(const QString& folder)
{
    QStringList out;
    // QDir takes an empty path as the current directory, so without this check an unset folder
    // would list unrelated files.
    if (folder.isEmpty())
        return out;
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : entries)
        if (fi.isFile() && IsWatermarkImageExt(fi.fileName()))
            out << fi.absoluteFilePath();
    return out;
}

// The picture's proportions fitted into box, centred.
QRectF FitCentred(const QRectF& box, int picW, int picH)
{
    // A degenerate picture or box yields the box itself, which avoids a division by zero; callers
    // that need whole pixels raise the result to at least 1 themselves.
    if (picW <= 0 || picH <= 0 || box.width() <= 0 || box.height() <= 0)
        return box;
    // The smaller ratio wins so both sides fit. A 200x100 picture in a 90x90 box gets s = 0.45, so
    // it becomes 90x45 and sits 22.5 below the box's top.
    const double s = std::min(box.width() / picW, box.height() / picH);
    const double w = picW * s, h = picH * s;
    return QRectF(box.left() + (box.width() - w) / 2, box.top() + (box.height() - h) / 2, w, h);
}

// The turn of a bitmap by -angle degrees about its centre, moved so the
// turned bounds start at the origin; the turned size is the bounds rounded.
TAffineTransformation Turn(int w, int h, int angle, QSize& turned)
{
    TAffineTransformation t;
    if (angle != 0)
        t.Rotate(w / 2.0, h / 2.0, -angle);
    QRectF b = t.GetTransformedBounds(QRectF(0, 0, w, h));
    // Rotating about the centre can push the bounds below zero. A 100x50 bitmap turned by 90
    // degrees spans x 25..75 and y -25..75, so it moves by (-25, +25) and its turned size is
    // 50x100. Callers can then place it by adding just the left top of their box.
    t.Translate(-b.left(), -b.top());
    b = t.GetTransformedBounds(QRectF(0, 0, w, h));
    turned = QSize(std::max(1, int(std::lround(b.width()))), std::max(1, int(std::lround(b.height()))));
    return t;
}

// Pieces are numbered from 1; a number outside the list reads as an empty string, so short steps
// fall through to the readers' defaults.
QString Piece(const QStringList& pieces, int n) { return n >= 1 && n <= pieces.size() ? pieces[n - 1] : QString(); }

// Leaves out untouched on failure. Infinities and NaN are refused because later clamping and
// rounding to int could not handle a NaN.
bool ReadNumber(const QStringList& pieces, int n, double& out)
{
    double v = 0;
    if (!ParseDecimal(Piece(pieces, n).trimmed(), v) || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

double ReadReal(const QStringList& pieces, int n, double def)
{
    double v = 0;
    return ReadNumber(pieces, n, v) ? v : def;
}

int ReadInt(const QStringList& pieces, int n, int def, int lo, int hi)
{
    double v = 0;
    if (!ReadNumber(pieces, n, v))
        return def;
    // Clamped while still a double: converting an out-of-range double to int is undefined, so the
    // cast has to come last.
    return int(std::clamp(RoundEven(v), double(lo), double(hi)));
}

}  // namespace

// ---- Clip lists ------------------------------------------------------------------------------

QString UserClipFolder() { return WithSlash(GetUserDataPath(QStringLiteral("WatermarkClips/"))); }

QString DefaultClipFolder()
{
    const QString sub = WithSlash(ProgramDir) + QStringLiteral("WatermarkDefaultClips/");
    // Falls back to the program folder itself when the subfolder does not exist, so the default
    // logo is then looked for beside the program.
    return QFileInfo(sub).isDir() ? sub : WithSlash(ProgramDir);
}

QString DefaultLogoPath(const QString& defaultFolder) { return WithSlash(defaultFolder) + QStringLiteral("yourlogo.png"); }

bool IsWatermarkImageExt(const QString& fileName) { return IsOpenableImageName(fileName); }

// User pictures come first, then the default ones, each group sorted by name. When both paths name
// the same folder it is listed once, otherwise every picture would appear twice.
QStringList ClipListFiles(const QString& userFolder, const QString& defaultFolder)
{
    QStringList out = PicturesOf(userFolder);
    const QString u = QFileInfo(userFolder).absoluteFilePath(), d = QFileInfo(defaultFolder).absoluteFilePath();
    if (u != d)
        out += PicturesOf(defaultFolder);
    return out;
}

// The default logo alone is enough for true; other pictures in the default folder are not
// considered, while one openable picture in the user folder is.
bool ExistsAppDataCliparts(const QString& userFolder, const QString& defaultFolder)
{
    if (QFileInfo(DefaultLogoPath(defaultFolder)).isFile())
        return true;
    return !PicturesOf(userFolder).isEmpty();
}

QString UniqueClipTarget(const QString& fileName, const QString& folder)
{
    const QFileInfo fi(fileName);
    const QString dir = WithSlash(folder);
    QString target = dir + fi.fileName();
    const QString base = fi.completeBaseName();
    const QString ext = fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix();
    // Tries the plain name first, then numbers from 0: logo.png, logo_0.png, logo_1.png. Only the
    // last suffix counts as the extension, so a.b.png becomes a.b_0.png.
    for (int n = 0; QFileInfo::exists(target); ++n)
        target = dir + base + QStringLiteral("_") + QString::number(n) + ext;
    return target;
}

// Returns the path of the copy, or an empty string when there is no folder, no source file or the
// copy fails. The folder must already exist, as it is not created here.
QString AddClipToAppData(const QString& fileName, const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(fileName).isFile())
        return QString();
    const QString target = UniqueClipTarget(fileName, folder);
    if (!QFile::copy(fileName, target) || !QFileInfo(target).isFile())
        return QString();
    return target;
}

bool IsUserAddedFile(const QString& fileName, const QString& userFolder)
{
    const QFileInfo fi(fileName);
    if (!fi.isFile() || userFolder.isEmpty())
        return false;
    // Only files directly in the user folder count, not those in its subfolders. Both sides get a
    // trailing slash so that the two spellings of a folder compare equal.
    return WithSlash(fi.absolutePath()) == WithSlash(QFileInfo(userFolder).absoluteFilePath());
}

bool DelClipFile(const QString& fileName, const QString& userFolder)
{
    // This check limits deletion to the user's own clips; a default picture is refused with false
    // and stays on disk.
    if (!IsUserAddedFile(fileName, userFolder))
        return false;
    return QFile::remove(fileName);
}

// ---- Tiled picture ---------------------------------------------------------------------------

TTiledImageParams ClampTiledImageParams(TTiledImageParams p)
{
    p.Size = std::clamp(p.Size, 1, 10);
    p.Density = std::clamp(p.Density, 1, 10);
    p.Opacity = std::clamp(p.Opacity, 0, 100);
    p.Angle = std::clamp(p.Angle, -180, 180);
    return p;
}

// The result divides the photo's sides, so a higher step gives a larger tile: step 1 gives 11,
// step 10 gives 2.
int GetkoefClipartSize(int sizeStep) { return 12 - std::clamp(sizeStep, 1, 10); }

int GetDensityImgOffset(int density, int tileWidth, int tileHeight)
{
    static const double f[] = {2.5, 2.2, 1.8, 1.3, 1.0, 0.7, 0.5, 0.3, 0.2, 0.1};
    // A density of 10 lies past the table and gives factor 0, so the tiles touch. For a 100x60
    // tile the mean side is 80: density 1 leaves a gap of 176 pixels, density 4 leaves 80.
    const double k = density >= 0 && density <= 9 ? f[density] : 0.0;
    const int x = (tileWidth + tileHeight) / 2;
    return int(RoundEven(x * k));
}

QSize TiledImageTileSize(int W, int H, int sizeStep, int srcW, int srcH)
{
    const int k = GetkoefClipartSize(sizeStep);
    // The divisions are whole-number ones. A 1200x800 photo at step 4 has k = 8 and a 150x100 box,
    // so a square picture becomes 100x100. A photo side shorter than k gives a box side of 0,
    // which the next line raises to 1 pixel.
    const QRectF r = FitCentred(QRectF(0, 0, W / k, H / k), srcW, srcH);
    return QSize(std::max(1, int(RoundEven(r.width()))), std::max(1, int(RoundEven(r.height()))));
}

// Decodes into a local bitmap and moves it out only on success, so a failed load leaves out as it
// was. Stored orientation is not applied, so the picture keeps the sides it has in the file.
bool LoadSrcImg(const QString& fileName, TBitmap32& out, QString* error)
{
    TImageLoadOptions options;
    options.ApplyOrientation = false;
    TBitmap32 loaded;
    QString why;
    if (!LoadImageFile32(fileName, loaded, nullptr, &why, options) || loaded.Empty()) {
        if (error)
            *error = why;
        return false;
    }
    loaded.SetDrawMode(TDrawMode::dmBlend);
    out = std::move(loaded);
    return true;
}

TBitmap32 MakeTile(const TBitmap32& src, QSize tile)
{
    TBitmap32 out;
    if (src.Empty() || tile.isEmpty())
        return out;
    out.SetSize(tile.width(), tile.height());
    out.Clear(0);
    ResizeBitmap32Alpha(src, out, tile.width(), tile.height(), TLinearResampler());
    out.SetDrawMode(TDrawMode::dmBlend);
    return out;
}

TBitmap32 FillWatermakrImgLayer(const TBitmap32& tile, int canvasW, int canvasH, int gap)
{
    TBitmap32 canvas;
    if (canvasW <= 0 || canvasH <= 0)
        return canvas;
    // The memory starts undefined, so every pixel has to be written below: by the clear for an
    // empty tile, otherwise by the tile rows, the gaps beside them or the gap rows.
    canvas.SetSizeUninitialized(canvasW, canvasH);
    const TColor32 clear = 0x00FFFFFFu;
    if (tile.Empty()) {
        canvas.Clear(clear);
        return canvas;
    }
    const int tw = tile.Width(), th = tile.Height();
    // A negative gap counts as 0. That keeps the steps at least as large as the tile, which both
    // the copying without blending and the end of the column loop depend on.
    const int stepX = tw + std::max(gap, 0), stepY = th + std::max(gap, 0);
    // Tiles never overlap, so a canvas pixel is either the tile blended on
    // transparent white once, or transparent white.
    TBitmap32 cell;
    cell.SetSizeUninitialized(tw, th);
    for (int y = 0; y < th; ++y) {
        const TColor32* s = tile.ScanLine(y);
        TColor32* d = cell.ScanLine(y);
        // Blending once into this cell, with the tile's master alpha included, lets the canvas be
        // filled by plain row copies.
        for (int x = 0; x < tw; ++x)
            d[x] = BlendOver(s[x], clear, tile.MasterAlpha());
    }
    TColor32* bits = canvas.Bits();
    const TColor32* const cellBits = cell.ConstBits();  // read only: no lock in the bands
    // Each band writes only its own rows and reads the shared cell, so the bands need no order.
    // The bit pointers are taken before the bands start and must stay valid until they finish.
    qv::ParallelFor(canvasH, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* d = bits + size_t(y) * size_t(canvasW);
            const int ty = y % stepY;
            if (ty >= th) {
                std::fill(d, d + canvasW, clear);
                continue;
            }
            const TColor32* s = cellBits + size_t(ty) * size_t(tw);
            for (int x0 = 0; x0 < canvasW; x0 += stepX) {
                // Cuts the last tile at the right edge. With a 100-pixel tile, a gap of 20 and a
                // canvas 250 wide, tiles start at 0, 120 and 240, and the last one copies 10
                // pixels.
                const int n = std::min(tw, canvasW - x0);
                std::copy(s, s + n, d + x0);
                const int gapEnd = std::min(canvasW, x0 + stepX);
                std::fill(d + x0 + n, d + gapEnd, clear);
            }
        }
    });
    canvas.SetDrawMode(TDrawMode::dmBlend);
    return canvas;
}

// Returns false with the photo untouched when either bitmap is empty. Parameters are clamped here,
// so callers may pass raw values.
bool ApplyTiledImageWatermark(TBitmap32& photo, const TBitmap32& picture, const TTiledImageParams& params)
{
    if (photo.Empty() || picture.Empty())
        return false;
    const TTiledImageParams p = ClampTiledImageParams(params);
    const int W = photo.Width(), H = photo.Height();
    const QSize tileSize = TiledImageTileSize(W, H, p.Size, picture.Width(), picture.Height());
    const TBitmap32 tile = MakeTile(picture, tileSize);
    // A square with the diagonal as its side, centred on the photo, covers the photo at any angle,
    // because the circle inside it already reaches the corners.
    const double hip = Diagonal(W, H);
    const int side = std::max(1, int(RoundEven(hip)));
    TBitmap32 canvas = FillWatermakrImgLayer(tile, side, side, GetDensityImgOffset(p.Density, tile.Width(), tile.Height()));
    // The layer's square, its turn and re-centred box as on the page; the
    // turned layer itself is never made.
    const TLayerRect square{W / 2 - hip / 2, H / 2 - hip / 2, W / 2 - hip / 2 + hip, H / 2 - hip / 2 + hip};
    QSize turned;
    TAffineTransformation t = Turn(side, side, p.Angle, turned);
    const TLayerRect box = RecentredTiledBox(square, turned.width(), turned.height());
    // Has to follow Turn, which leaves the turned bounds starting at the origin; the box's corner
    // is then the whole remaining offset.
    t.Translate(box.Left, box.Top);
    // Opacity travels as the canvas's master alpha, with blend mode set beside it, so both must be
    // in place before the transform merges the canvas into the photo.
    canvas.SetMasterAlpha(OpacityToMasterAlpha(p.Opacity));
    canvas.SetDrawMode(TDrawMode::dmBlend);
    Transform(photo, canvas, t, TDraftResampler());
    return true;
}

// ---- Pictures on the photo -------------------------------------------------------------------

QRectF CentredThirdBox(int W, int H, int picW, int picH)
{
    // Whole-number thirds: a 1000x600 photo gives a 333x200 box at (333, 200), into which the
    // picture is then fitted.
    const QRectF third((W - W / 3) / 2, (H - H / 3) / 2, W / 3, H / 3);
    return FitCentred(third, picW, picH);
}

// Places a dropped picture so that the point held on the thumbnail stays under (x, y), then pushes
// the box back inside the photo.
QRectF DropBox(int W, int H, int picW, int picH, double x, double y, int grabX, int grabY, int thumbW, int thumbH)
{
    QRectF box(x, y, W / 3, H / 3);
    const QRectF fitted = FitCentred(box, picW, picH);
    box = QRectF(x, y, fitted.width(), fitted.height());  // aligned to the left top
    // The grab point scales from thumbnail to box: held at 20 of 80 pixels, a box 300 wide moves
    // left by 75. A thumbnail side of 0 skips the shift and so avoids dividing by zero.
    if (thumbW > 0)
        box.translate(-double(grabX) / thumbW * box.width(), 0);
    if (thumbH > 0)
        box.translate(0, -double(grabY) / thumbH * box.height());
    if (box.left() < 0)
        box.translate(-box.left(), 0);
    if (box.top() < 0)
        box.translate(0, -box.top());
    // Box sides are at most a third of the photo's, so pulling back from the right or bottom edge
    // cannot push the box past the left or top one.
    if (box.right() > W)
        box.translate(W - box.right(), 0);
    if (box.bottom() > H)
        box.translate(0, H - box.bottom());
    return FitCentred(box, picW, picH);
}

bool IsValidNewLocation(const QRectF& b, int W, int H)
{
    // Edges lying exactly on the photo's border are allowed, and so is a box of zero size; a NaN
    // coordinate fails the comparisons.
    return b.left() >= 0 && b.left() <= W && b.right() >= 0 && b.right() <= W && b.left() <= b.right() &&
           b.top() >= 0 && b.top() <= H && b.bottom() >= 0 && b.bottom() <= H && b.top() <= b.bottom();
}

QRectF CardAfterRotate(const QRectF& b, double oldWidth, int W, int H)
{
    if (IsValidNewLocation(b, W, H))
        return b;
    // The width is rebuilt from oldWidth, not from the box, and the height shrinks by the same
    // share. With W = 1000, left 900 and oldWidth 200, only 100 remains, so a height of 80 becomes
    // 40.
    const double left = std::min(std::max(b.left(), 0.0), double(W));
    const double right = std::clamp(left + oldWidth, 0.0, double(W));
    const double newWidth = right - left;
    const double height = oldWidth > 0 ? b.height() * newWidth / oldWidth : b.height();
    const double top = std::min(std::max(b.top(), 0.0), double(H));
    return QRectF(QPointF(left, top), QPointF(right, top + height));
}

QRectF DuplicateBox(const QRectF& b, int W, int H)
{
    const double dx = RoundEven(b.width() / 2), dy = RoundEven(b.height() / 2);
    QRectF r = b;
    // The copy moves by half its own size towards the photo's middle on each axis. With W = 1000,
    // a box at 100 that is 200 wide has its centre at 200, left of 500, so it moves right to 200.
    // A box already centred moves left and up.
    r.translate(W / 2.0 > b.left() + dx ? dx : -dx, H / 2.0 > b.top() + dy ? dy : -dy);
    return r;
}

int ReorderIndex(int index, int count, int tag)
{
    // The highest place handed out is count - 2, so the last index is never a target. With count
    // 5, tag 1 moves to 3, tag 2 to 0, and tags 3 and 4 go one place up or down.
    switch (tag) {
    case 1: return std::max(0, count - 2);
    case 2: return 0;
    case 3: return index < count - 2 ? index + 1 : index;
    case 4: return std::max(0, index - 1);
    default: return index;
    }
}

bool ReorderEnabled(int index, int count, int tag)
{
    if (index < 0)
        return false;
    // Mirrors the limits of ReorderIndex: tags 1 and 3 need room below count - 2, the others need
    // an index above 0.
    return (tag == 1 || tag == 3) ? index < count - 2 : index > 0;
}

int ScaledBitmapSide(double boxSide, int oldLocationSide, int oldBitmapSide)
{
    if (oldLocationSide <= 0)
        return std::max(1, int(RoundEven(boxSide)));
    // Keeps the old ratio of bitmap to box: a box going from 100 to 150 with a 400-pixel bitmap
    // gives 600. Without an old box side the new one is used directly.
    return std::max(1, int(RoundEven(boxSide / oldLocationSide * oldBitmapSide)));
}

TBitmap32 RenderClipPicture(const TBitmap32& unrotated, int w, int h, int angle)
{
    TBitmap32 out;
    if (unrotated.Empty() || w <= 0 || h <= 0)
        return out;
    TBitmap32 sized;
    if (unrotated.Width() == w && unrotated.Height() == h) {
        sized = unrotated;
    } else {
        sized = unrotated;
        // Resizes the local copy in place; the caller's unturned picture stays intact, so later
        // turns can start from it again.
        ResizeBitmap32(&sized, w, h, true, 0);
    }
    if (angle == 0) {
        sized.SetDrawMode(TDrawMode::dmBlend);
        sized.SetMasterAlpha(255);
        return sized;
    }
    QSize turned;
    const TAffineTransformation t = Turn(sized.Width(), sized.Height(), angle, turned);
    // Opaque mode carries the picture's own alpha into the cleared bitmap. Blending is switched on
    // only for the result, so transparency is applied once, when the result is drawn.
    sized.SetDrawMode(TDrawMode::dmOpaque);
    out.SetSize(turned.width(), turned.height());
    out.Clear(0);
    Transform(out, sized, t, TLinearResampler());
    out.SetDrawMode(TDrawMode::dmBlend);
    return out;
}

QRectF RecentredClipBox(const QRectF& oldBox, int b, int d)
{
    const int left = int(RoundEven(oldBox.left())), top = int(RoundEven(oldBox.top()));
    const int w = int(RoundEven(oldBox.width())), h = int(RoundEven(oldBox.height()));
    // Integer halving drops the fraction toward zero. A box at 10 with width 100 turned to 141
    // moves by 20 to -10; one shrinking to 61 moves by 19 to 29.
    return QRectF(left - (b - w) / 2, top - (d - h) / 2, b, d);
}

QSize UnturnedClipSize(const QRectF& box, int picW, int picH, int angle)
{
    double w = box.width(), h = box.height();
    if (angle % 360 != 0 && picW > 0 && picH > 0) {
        // Undoes the growth of a turned picture's bounds. A 200x100 picture at 90 degrees has
        // bounds of 100x200, so a 50x100 box is half that size and gives an unturned 100x50.
        const double a = angle * std::numbers::pi / 180.0;
        const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
        const double b0 = picW * c + picH * s, d0 = picW * s + picH * c;
        w = b0 > 0 ? box.width() / b0 * picW : w;
        h = d0 > 0 ? box.height() / d0 * picH : h;
    }
    return QSize(std::max(1, int(RoundEven(w))), std::max(1, int(RoundEven(h))));
}

void ApplyPicturesOnPhoto(TBitmap32& photo, const std::vector<TPlacedPicture>& pictures)
{
    if (photo.Empty())
        return;
    // Later pictures blend over earlier ones, so the list order is the stacking order. The negated
    // comparisons below also skip boxes whose sides are NaN.
    for (const TPlacedPicture& pic : pictures) {
        if (pic.Picture.Empty() || !(pic.Box.width() > 0) || !(pic.Box.height() > 0))
            continue;
        const QSize size = UnturnedClipSize(pic.Box, pic.Picture.Width(), pic.Picture.Height(), pic.Angle);
        const int w = size.width(), h = size.height();
        TBitmap32 sized;
        if (pic.Picture.Width() == w && pic.Picture.Height() == h)
            sized = pic.Picture;  // shared, never written
        else
            ResizeBitmap32(pic.Picture, sized, w, h, TDraftResampler());
        // The unturned picture's left top on whole pixels, its centre on the box's.
        const QPointF c = pic.Box.center();
        // The box holds the turned bounds, so only its centre is shared with the unturned picture.
        // A 100x50 picture for a 50x100 box at (100, 100) starts at (75, 125) before it turns.
        const double left = RoundEven(c.x() - w / 2.0), top = RoundEven(c.y() - h / 2.0);
        TAffineTransformation t;
        // The rotation centre is in the picture's own coordinates, so the turn must come before
        // the move onto the photo.
        if (pic.Angle % 360 != 0)
            t.Rotate(w / 2.0, h / 2.0, -pic.Angle);
        t.Translate(left, top);
        sized.SetDrawMode(TDrawMode::dmBlend);
        sized.SetMasterAlpha(OpacityToMasterAlpha(std::clamp(pic.Opacity, 0, 100)));
        // Without a turn the picture lands on whole pixels and needs no interpolation. The casts
        // give both branches one type, and the temporary resampler lives until the call ends.
        Transform(photo, sized, t, pic.Angle % 360 == 0 ? static_cast<const TCustomResampler&>(TDraftResampler())
                                                        : static_cast<const TCustomResampler&>(TLinearResampler()));
    }
}

void ApplyClipRecords(TBitmap32& photo, const std::vector<DlgWatermark::TRecClipArt>& records,
                      const std::vector<TBitmap32>& pictures)
{
    std::vector<TPlacedPicture> placed;
    placed.reserve(records.size());
    // Records and pictures pair up by index, so a picture that could not be loaded must hold its
    // place as an empty bitmap; dropping it would shift the later ones onto the wrong boxes.
    for (size_t i = 0; i < records.size() && i < pictures.size(); ++i) {
        if (pictures[i].Empty())
            continue;
        TPlacedPicture p;
        p.Picture = pictures[i];
        p.Box = records[i].Box();
        p.Angle = records[i].RAngle;
        p.Opacity = records[i].RTransparency;
        placed.push_back(std::move(p));
    }
    ApplyPicturesOnPhoto(photo, placed);
}

// Sends the edges through the same text form the macro step uses, so the result has the precision
// a replay would read back. A value that does not parse again stays as it was.
DlgWatermark::TRecClipArt StoredClipRecord(DlgWatermark::TRecClipArt r)
{
    auto stored = [](double v) {
        double out = v;
        return ParseDecimal(FormatDecimalComma(v), out) ? out : v;
    };
    r.RLeft = stored(r.RLeft);
    r.RTop = stored(r.RTop);
    r.RRight = stored(r.RRight);
    r.RBottom = stored(r.RBottom);
    r.RAngle = std::clamp(r.RAngle, -180, 180);
    r.RTransparency = std::clamp(r.RTransparency, 0, 100);
    return r;
}

// ---- Macro operations 48 and 49 --------------------------------------------------------------

QString ExpandAppDir(const QString& fileName)
{
    if (!fileName.startsWith(kMacroAppDirMark, Qt::CaseInsensitive))
        return fileName;
    return CurrentMacrosAppDir() + fileName.mid(kMacroAppDirMark.size());
}

QString WriteWtmImgOnceStep(int width, int height, const std::vector<DlgWatermark::TRecClipArt>& records)
{
    QStringList p;
    // Three leading pieces, then seven per record: file, left, top, right, bottom, angle and
    // opacity. ReadWtmImgOnceStep relies on this order and starts record i, counted from 0, at
    // piece 7i + 4.
    p << QString::number(width) << QString::number(height) << QString::number(records.size());
    for (const DlgWatermark::TRecClipArt& r : records) {
        p << r.FileName << FormatDecimalComma(r.RLeft) << FormatDecimalComma(r.RTop) << FormatDecimalComma(r.RRight)
          << FormatDecimalComma(r.RBottom) << FormatDecimalComma(r.RAngle)
          << FormatDecimalComma(std::clamp(r.RTransparency, 0, 100));
    }
    return JoinMacroPieces(p);
}

bool ReadWtmImgOnceStep(const QStringList& pieces, int W, int H, TWtmImgOnceReplay& out, QString* error)
{
    out = TWtmImgOnceReplay();
    const double W0 = ReadReal(pieces, 1, 0), H0 = ReadReal(pieces, 2, 0);
    // Unusable sizes are not an error: the step succeeds with Nothing set, and no division by a
    // zero size is reached.
    if (W0 <= 0 || H0 <= 0 || W <= 0 || H <= 0) {
        out.Nothing = true;
        return true;
    }
    const int n = ReadInt(pieces, 3, 0, 0, 1 << 20);
    // Checked before any record is read, so a truncated step fails as a whole: two records need at
    // least 17 pieces.
    if (qint64(n) * 7 + 3 > pieces.size()) {
        if (error)
            *error = QStringLiteral("Недостаточно параметров шага");
        return false;
    }
    // One factor for both axes keeps the boxes' proportions, and the larger ratio makes them fit
    // the tighter axis. From 1000x800 to 500x600 the ratios are 2 and 1.33, so K is 2.
    const double K = std::max(W0 / W, H0 / H);
    for (int i = 0; i < n; ++i) {
        const int at = 7 * i + 4;
        DlgWatermark::TRecClipArt r;
        r.FileName = ExpandAppDir(Piece(pieces, at));
        // A missing file drops only its own record. The ID still comes from the position in the
        // step, so IDs may have gaps.
        if (!QFileInfo(r.FileName).isFile())
            continue;
        r.ID = i + 1;
        r.RAngle = ReadInt(pieces, at + 5, 0, -180, 180);
        const double left = ReadReal(pieces, at + 1, 0), top = ReadReal(pieces, at + 2, 0);
        const double right = ReadReal(pieces, at + 3, W / 3.0), bottom = ReadReal(pieces, at + 4, H / 3.0);
        if (W0 == W && H0 == H) {
            // The same size: the stored box as it stands (the formula below
            // is the identity, but not to the last bit).
            r.RLeft = left;
            r.RTop = top;
            r.RRight = right;
            r.RBottom = bottom;
        } else {
            // The centre scales by each axis's own ratio and the size by K. From 1000x800 to
            // 500x600, edges 100..300 across become 50..150, and 200..300 down become
            // 162.5..212.5.
            const double cx = (left + right) / 2, cy = (top + bottom) / 2;
            r.RLeft = cx * W / W0 - (right - left) / 2 / K;
            r.RRight = r.RLeft + (right - left) / K;
            r.RTop = cy * H / H0 - (bottom - top) / 2 / K;
            r.RBottom = r.RTop + (bottom - top) / K;
        }
        int opacity = ReadInt(pieces, at + 6, 100, 0, 255);
        // Steps stored before the slider moved hold the layer's 255.
        if (opacity > 100)
            opacity = 100;
        r.RTransparency = opacity;
        out.Records.push_back(r);
    }
    return true;
}

QString WriteWtmImgSqStep(const TTiledImageParams& params)
{
    const TTiledImageParams p = ClampTiledImageParams(params);
    // The piece order is file, size, density, opacity, angle, matching the numbers
    // ReadWtmImgSqStep asks for.
    return JoinMacroPieces({p.FileName, FormatDecimalComma(p.Size), FormatDecimalComma(p.Density), FormatDecimalComma(p.Opacity),
                   FormatDecimalComma(p.Angle)});
}

bool ReadWtmImgSqStep(const QStringList& pieces, TTiledImageParams& out)
{
    // Reset first, so on a false return out holds defaults plus the expanded file name, not the
    // caller's earlier values.
    out = TTiledImageParams();
    out.FileName = ExpandAppDir(Piece(pieces, 1));
    if (!QFileInfo(out.FileName).isFile())
        return false;
    out.Size = ReadInt(pieces, 2, 4, 1, 10);
    out.Density = ReadInt(pieces, 3, 4, 1, 10);
    out.Opacity = ReadInt(pieces, 4, 60, 0, 100);
    out.Angle = ReadInt(pieces, 5, -28, -180, 180);
    return true;
}
