/*
 * Turns the print page into one bitmap and sends it to a printer as one job per copy. DoPrinting
 * leads: it picks a resolution, converts the paper to pixels and divides by the preview page's
 * size to get two scale factors. The photos are then copied out of their layers into plain
 * records, and RenderPrintPage loads, turns, cuts, resizes and draws them one by one in stacking
 * order. Preview coordinates become print pixels through those scale factors, measured from the
 * margin rectangle's corner. The progress callback can stop the work after a photo or between
 * copies.
 */
#include "output/print/Printing.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/layers/ImageLayer.h"
#include "output/print/PrintPage.h"
#include "output/print/PrinterBackend.h"
#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double v) { return int(std::nearbyint(v)); }

// The picture of a photo at full size, turned and mirrored as the page
// shows it (the same order as the picture layer: turn, vertical, horizontal).
bool LoadTurned(const TPrintPhoto& photo, TBitmap32& picture)
{
    if (photo.Picture) {
        picture = *photo.Picture;  // shared until turned
    } else {
        QString error;
        LoadPictureToBitmap32(&picture, photo.FileName, -1, -1, false, false, error);
        if (!error.isEmpty() || picture.Empty())
            return false;
    }
    // The angle runs opposite to the function names: 90 calls Rotate270 and -90 calls Rotate90.
    // Angles not listed leave the picture unturned.
    switch (photo.Angle) {
    case -90: case 270: Rotate90(picture); break;
    case 90: case -270: Rotate270(picture); break;
    case 180: case -180: Rotate180(picture); break;
    default: break;
    }
    // The mirrors act on the turned picture. After a quarter turn the axes have changed places, so
    // flipping before turning would mirror the other way.
    if (photo.FlipVert)
        FlipVertical(picture);
    if (photo.FlipHoriz)
        FlipHorizontal(picture);
    return !picture.Empty();
}

// The shown part of the picture in whole pixels, at least one each way.
QRect CropPixels(const TLayerRect& crop, int w, int h)
{
    // Fractions outside 0 to 1 are clamped and swapped edges are put in order. A crop of 0.25 to
    // 0.75 on 1001 pixels gives 250 to 751.
    const auto axis = [](double a, double b, int size, int& lo, int& hi) {
        a = std::clamp(a, 0.0, 1.0);
        b = std::clamp(b, 0.0, 1.0);
        lo = RoundEven(size * std::min(a, b));
        hi = RoundEven(size * std::max(a, b));
        // An empty crop still yields one pixel: 1.0 to 1.0 on 100 pixels rounds to 100 and 100,
        // the length becomes 1 and lo moves back to 99. The size must be at least 1, which holds
        // because LoadTurned refuses empty pictures.
        const int len = std::clamp(hi - lo, 1, size);
        lo = std::clamp(lo, 0, size - len);
        hi = lo + len;
    };
    int l, r, t, b;
    axis(crop.Left, crop.Right, w, l, r);
    axis(crop.Top, crop.Bottom, h, t, b);
    return QRect(l, t, r - l, b - t);
}

// Draws src with its top-left corner at (x, y) of dst, clipped, blended by
// its alpha and master alpha (copied where it is opaque).
void DrawPhoto(const TBitmap32& src, TBitmap32& dst, int x, int y, uint8_t master)
{
    const QRect dest = QRect(x, y, src.Width(), src.Height()).intersected(QRect(0, 0, dst.Width(), dst.Height()));
    if (dest.isEmpty())
        return;
    // The first source pixel to draw: a photo placed at x = -30 starts at its column 30.
    const int sx = dest.left() - x, sy = dest.top() - y, w = dest.width();
    TColor32* const dstBits = dst.Bits();
    const int dstStride = dst.Width();
    const TColor32* const srcBits = src.ConstBits();
    const int srcStride = src.Width();
    // Each row belongs to one band, so the threads never write the same pixels. The restrict
    // pointers require src and dst to be different bitmaps.
    qv::ParallelFor(dest.height(), [&](int y0, int y1) {
        for (int row = y0; row < y1; ++row) {
            const TColor32* __restrict s = srcBits + size_t(sy + row) * size_t(srcStride) + sx;
            TColor32* __restrict d = dstBits + size_t(dest.top() + row) * size_t(dstStride) + dest.left();
            // The mask drops the colours and keeps only alpha bits set in each pixel of the row.
            // It stays unchanged only when the whole row is opaque, and then a plain copy gives
            // the same result as blending.
            TColor32 all = 0xFF000000u;
            for (int i = 0; i < w; ++i)
                all &= s[i];
            if (master == 255 && all == 0xFF000000u) {
                std::memcpy(d, s, size_t(w) * sizeof(TColor32));
            } else {
                for (int i = 0; i < w; ++i)
                    d[i] = BlendOver(s[i], d[i], master);
            }
        }
    });
}

}  // namespace

int PrintDpi(int printerDpi, int paperIndex)
{
    // A 1200 dpi printer is held to 600 for paper 0 and to 300 for paper 5, while a 203 dpi
    // printer keeps its 203.
    const int cap = paperIndex < 3 ? 600 : 300;
    return printerDpi > 0 ? std::min(printerDpi, cap) : cap;
}

int MarginMinimumMm(double unprintableMm)
{
    // Written as a negation so that NaN is caught as well; infinity is stopped before the
    // conversion to int, which could not hold it. Of the ordinary values, 4.2 becomes 5.
    if (!(unprintableMm > 0) || !std::isfinite(unprintableMm))
        return 0;
    // A reported 5 mm may arrive as 5.0000001 after the unit conversions.
    return int(std::ceil(unprintableMm - 1e-6));
}

TPageSizePx PrintPaperSizePx(const TPageFormat& format, bool landscape, int dpi)
{
    // The page is laid out from the format's sizes in millimetres; so is the print.
    const auto px = [&](double mm) {
        return RoundEven(double(ConvertPageUnit(TPageUnits::puMm, TPageUnits::puPx, float(mm), float(dpi))));
    };
    // A 210 x 297 mm format at 300 dpi gives 2480 x 3508. Landscape swaps the rounded numbers, so
    // both orientations have the same pixel count.
    const int w = px(format.PageWidth), h = px(format.PageHeight);
    return landscape ? TPageSizePx{h, w} : TPageSizePx{w, h};
}

std::vector<TPrintPhoto> PrintPhotosOf(const TPrintPage& page)
{
    std::vector<TPrintPhoto> out;
    for (TImageLayer* layer : page.PhotoLayers()) {
        TPrintPhoto p;
        // A picture held in memory is taken from its layer; otherwise only the file name is kept
        // and the file is read during rendering.
        if (page.FromMemory(layer) && layer->ReSourceBitmap)
            p.Picture = std::make_shared<const TBitmap32>(*layer->ReSourceBitmap);  // shares the pixels
        else
            p.FileName = layer->FileName();
        p.Angle = layer->Angle();
        p.FlipHoriz = layer->FlipHoriz();
        p.FlipVert = layer->FlipVert();
        p.Crop = layer->CropLocation();
        p.Location = layer->Location();
        p.MasterAlpha = layer->Bitmap().MasterAlpha();
        out.push_back(std::move(p));
    }
    return out;
}

bool RenderPrintPage(const TLayerRect& margin, double sx, double sy, const std::vector<TPrintPhoto>& photos,
                     TBitmap32& out, const std::function<bool(int)>& onPhoto, QStringList* failed)
{
    const int W = RoundEven(sx * margin.Right - sx * margin.Left);
    const int H = RoundEven(sy * margin.Bottom - sy * margin.Top);
    // Also catches a scale of 0, which DoPrinting passes when the page has no size; out is left
    // untouched.
    if (W <= 0 || H <= 0)
        return false;
    // The new pixels hold no defined values until Clear fills them.
    out.SetSizeUninitialized(W, H);
    out.Clear(0xFFFFFFFFu);  // the page is plain white paper
    out.SetDrawMode(TDrawMode::dmBlend);
    const double ox = sx * margin.Left, oy = sy * margin.Top;
    for (size_t i = 0; i < photos.size(); ++i) {
        const TPrintPhoto& photo = photos[i];
        const TLayerRect& r = photo.Location;
        // Edges are rounded one by one and the size is their difference, so photos that touch on
        // the page also touch in print. At scale 2.5 with no left margin, photos at 0 to 101 and
        // 101 to 203 share edge 252 and come out 252 and 256 pixels wide.
        const int l = RoundEven(sx * std::min(r.Left, r.Right) - ox), t = RoundEven(sy * std::min(r.Top, r.Bottom) - oy);
        const int rr = RoundEven(sx * std::max(r.Left, r.Right) - ox), b = RoundEven(sy * std::max(r.Top, r.Bottom) - oy);
        const int dw = rr - l, dh = b - t;
        // Photos wholly outside the printed part are not read at all.
        if (dw > 0 && dh > 0 && rr > 0 && b > 0 && l < W && t < H) {
            TBitmap32 picture;
            if (!LoadTurned(photo, picture)) {
                if (failed)
                    failed->append(photo.FileName);
            } else {
                const QRect part = CropPixels(photo.Crop, picture.Width(), picture.Height());
                // The copy is made only for a real crop; a photo shown whole goes straight to
                // resizing.
                if (part != QRect(0, 0, picture.Width(), picture.Height())) {
                    TBitmap32 cut;
                    cut.SetSizeUninitialized(part.width(), part.height());
                    const TColor32* const src = picture.ConstBits();
                    TColor32* const dst = cut.Bits();
                    const int pw = picture.Width();
                    qv::ParallelFor(part.height(), [&](int y0, int y1) {
                        for (int y = y0; y < y1; ++y)
                            std::memcpy(dst + size_t(y) * size_t(part.width()),
                                        src + size_t(part.top() + y) * size_t(pw) + part.left(),
                                        size_t(part.width()) * sizeof(TColor32));
                    });
                    picture = std::move(cut);
                }
                TBitmap32 placed;
                // Resized to its full place even when part lies outside the bitmap; DrawPhoto does
                // the clipping.
                ResizeBitmap32(picture, placed, dw, dh, TDraftResampler());
                picture.Delete();  // the full-size picture goes before the next is read
                DrawPhoto(placed, out, l, t, photo.MasterAlpha);
            }
        }
        // Called for skipped and unreadable photos too, so the step count stays in line with the
        // list. After a stop, out holds a partly drawn page.
        if (onPhoto && !onPhoto(int(i)))
            return false;
    }
    return true;
}

TPrintResult DoPrinting(TPrintPage& page, TPrinterBackend& backend, const TPrintRequest& request,
                        const TPrintProgress& progress)
{
    TPrintResult result;
    page.SetSelection(nullptr);
    const TPageFormat* format = page.Format;
    // Checked before any photo is read. A page without a format and an unlisted printer both
    // report the printer's name.
    if (!format || !backend.PrinterNames().contains(request.Printer)) {
        result.Failed = true;
        result.Error = request.Printer;
        return result;
    }
    const int dpi = PrintDpi(backend.Resolution(request.Printer), request.PaperIndex);
    const TPageSizePx paper = PrintPaperSizePx(*format, page.Landscape, dpi);
    // Print pixels per preview pixel: a paper 2480 wide over a page 620 wide gives 4. The two
    // directions are scaled separately, since rounding can make them differ slightly.
    const double sx = page.PageW > 0 ? paper.Width / page.PageW : 0;
    const double sy = page.PageH > 0 ? paper.Height / page.PageH : 0;

    const std::vector<TPrintPhoto> photos = PrintPhotosOf(page);
    // One step for each photo and one for the finished page: 3 photos announce 4 steps.
    if (progress.Start)
        progress.Start(int(photos.size()) + 1);
    TBitmap32 image;
    // Set only while the photos are drawn, and cleared before the result is looked at, so a
    // stopped rendering does not leave it on.
    page.PrintProcessed = true;
    const bool rendered = RenderPrintPage(
        page.MarginRectangle(), sx, sy, photos, image,
        [&](int i) { return !progress.Step || progress.Step(i + 1); }, &result.MissingFiles);
    page.PrintProcessed = false;
    if (!rendered) {
        result.Stopped = progress.Step != nullptr;
        result.Failed = !result.Stopped;
        return result;
    }
    result.Size = {image.Width(), image.Height()};
    // The last chance to stop before anything reaches the printer.
    if (progress.Step && !progress.Step(int(photos.size()) + 1)) {
        result.Stopped = true;
        return result;
    }

    TPrintJobPage job;
    job.Printer = request.Printer;
    job.DocumentName = request.DocumentName;
    job.PaperName = format->FormatName;
    job.PaperWidthMm = format->PageWidth;
    job.PaperHeightMm = format->PageHeight;
    job.Landscape = page.Landscape;
    // The job's paper size stays portrait, but the target is measured on the turned page. A 210 x
    // 297 landscape page with 10 mm margins gets a target of 277 x 190.
    const double paperW = page.Landscape ? format->PageHeight : format->PageWidth;
    const double paperH = page.Landscape ? format->PageWidth : format->PageHeight;
    // Exactly where the page shows its margins, from the paper's edge.
    job.TargetMm = QRectF(page.FieldLeft, page.FieldTop, paperW - page.FieldLeft - page.FieldRight,
                          paperH - page.FieldTop - page.FieldBottom);
    job.Image = image.ToQImage();
    image.Delete();
    // Zero or fewer copies send nothing and still return without Failed or Stopped; 150 becomes
    // 99.
    const int copies = std::clamp(request.Copies, 0, 99);
    for (int c = 0; c < copies; ++c) {
        QString error;
        if (!backend.PrintPage(job, &error)) {
            // Later copies are not tried, and JobsSent still tells how many went out before the
            // failure.
            result.Failed = true;
            result.Error = error;
            return result;
        }
        ++result.JobsSent;
        // Cancel takes effect between copies.
        if (c + 1 < copies && progress.Step && !progress.Step(int(photos.size()) + 1)) {
            result.Stopped = true;
            return result;
        }
    }
    return result;
}
