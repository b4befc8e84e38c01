/*
 * Paints a backing in passes through RealTexture, one for a tiled texture and three for a picture.
 * Each pass cuts a range of source columns, resamples it to its final size and lets
 * UniversalTexture copy it into the destination columns. The picture passes depend on their order:
 * the two caps record their inner edges in TStickerPaintState, and the centre then fills the
 * columns between them. The file variants load the image first and start painting only when that
 * succeeded.
 */
#include "text/sticker/StickerPaint.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// Nearest integer, halves to the even neighbour.
int RoundEven(double v)
{
    // Converting NaN or an out-of-range double to int is undefined; the check and the clamp to one
    // billion either way keep the cast valid.
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(std::nearbyint(v), -1e9, 1e9));
}

// Rounds up for a >= 0: 10 / 3 is (10 + 2) / 3 = 4. A divisor of zero or less returns a unchanged.
int CeilDiv(int a, int b) { return b <= 0 ? a : (a + b - 1) / b; }

// Columns first..last (inclusive) of src over all its rows.
TBitmap32 CropColumns(const TBitmap32& src, int first, int last)
{
    TBitmap32 out;
    // Both ends count, so 3..7 is 5 columns. The caller must already have clipped the range to the
    // source, as nothing is checked here.
    const int w = last - first + 1, h = src.Height();
    // The buffer may start uninitialized because the loop below writes each row in full.
    out.SetSizeUninitialized(w, h);
    TColor32* dst = out.Bits();
    const TColor32* s = src.ConstBits();
    const int sw = src.Width();
    for (int y = 0; y < h; ++y)
        std::memcpy(dst + size_t(y) * w, s + size_t(y) * sw + first, size_t(w) * sizeof(TColor32));
    return out;
}

// The slice of a pass: the source's column range for picture kinds (the
// whole picture when the range is one column), the whole source else.
// Empty when the range holds no column of the picture.
TBitmap32 CutSlice(const TBitmap32& source, TReapeaterRow row, const TStickerPaintParams& p)
{
    if (row != rrrrleftPic && row != rrrrRightPic && row != rrrrcentrePic)
        return source;
    int first = 0, last = 0;
    PictureSliceColumns(row, source.Width(), p.PicturePXLeft, p.PicturePXRight, first, last);
    // Tested before clipping, so a range that shrinks to one column only through the clipping
    // below is still cropped.
    if (first == last)
        return source;
    // Cap widths can exceed the picture: Wp 100 with pxLeft 150 asks for 0..150 and gets 0..99.
    // Without this CropColumns would read outside the rows.
    first = std::max(first, 0);
    last = std::min(last, source.Width() - 1);
    if (last < first)
        return TBitmap32();
    return CropColumns(source, first, last);
}

TBitmap32 Resampled(const TBitmap32& slice, int w, int h)
{
    TBitmap32 out;
    ResizeBitmap32Alpha(slice, out, w, h, TLinearResampler());
    return out;
}

}  // namespace

int getTexturesVerticalRepeat(TReapeaterRow row, int texturePercent)
{
    return row == rrrrTextures ? std::clamp(texturePercent, 1, 10) : 1;
}

void SetStartFinishX(int bitmapWidth, int& StX, int& FinX, TReapeaterRow row, int newW, int /*newH*/)
{
    switch (row) {
    case rrrrTextures: StX = 0; FinX = bitmapWidth; break;
    case rrrrleftPic: StX = 0; FinX = newW; break;
    // StX turns negative when the cap is wider than the bitmap; UniversalTexture clips it.
    case rrrrRightPic: StX = bitmapWidth - newW; FinX = bitmapWidth; break;
    default: break;
    }
}

int TextureTileHeight(int H, int texturePercent, int textLines)
{
    const int R = std::clamp(texturePercent, 1, 10);
    const int L = std::max(textLines, 1);
    // Rounded up so that the rows cover the whole height: H 100 with percent 2 and 3 lines gives
    // 100 / 6, raised to 17, and six rows reach 102.
    return std::max(1, CeilDiv(std::max(H, 0), R * L));
}

void PictureSliceColumns(TReapeaterRow row, int Wp, int pxLeft, int pxRight, int& first, int& last)
{
    switch (row) {
    // Neighbouring slices share their border column: with Wp 100 and caps of 10 the left cap takes
    // 0..10, the centre 10..89 and the right cap 89..99.
    case rrrrleftPic: first = 0; last = pxLeft; break;
    case rrrrRightPic: first = Wp - pxRight - 1; last = Wp - 1; break;
    case rrrrcentrePic: first = pxLeft; last = Wp - pxRight - 1; break;
    default: first = 0; last = 0; break;
    }
}

void UniversalTexture(TBitmap32& dest, const TBitmap32& slice, TReapeaterRow row, int newW, int newH, int StartPX,
                      int FinishPX)
{
    const int W = dest.Width(), H = dest.Height();
    // The slice must be at least newW x newH, otherwise the copies below would read past it; newH
    // must also be positive for the modulo.
    if (newW <= 0 || newH <= 0 || slice.Width() < newW || slice.Height() < newH || W <= 0 || H <= 0)
        return;
    const bool repeat = row == rrrrTextures || row == rrrrcentrePic;
    const int x0 = std::max(StartPX, 0), x1 = std::min(FinishPX, W);
    if (x1 <= x0)
        return;
    // A cap stops after newH rows and leaves what lies below alone; repeating kinds go on to the
    // bottom.
    const int rows = repeat ? H : std::min(newH, H);
    TColor32* const out = dest.Bits();
    const TColor32* const in = slice.ConstBits();
    const int sw = slice.Width();
    // Each row of dest is written from its own y and the slice is only read, so row ranges can run
    // in parallel without locking.
    qv::ParallelFor(rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* src = in + size_t(y % newH) * sw;
            TColor32* dst = out + size_t(y) * W;
            // Copies from StartPX on, one after another; the first may start
            // left of the bitmap, the last is cut at FinishPX.
            for (int c = StartPX; c < x1; c += newW) {
                // Clips one copy to the target columns. With StartPX -30, newW 80 and a bitmap 50
                // wide, a is 0 and b is 50, and reading starts at slice column 30.
                const int a = std::max(c, x0), b = std::min(c + newW, x1);
                if (b > a)
                    std::memcpy(dst + a, src + (a - c), size_t(b - a) * sizeof(TColor32));
                if (!repeat)
                    break;
            }
        }
    }, 64);
}

void RealTexture(TBitmap32& bmp, const TBitmap32& source, TReapeaterRow row, const TStickerPaintParams& params,
                 TStickerPaintState& state)
{
    const int W = bmp.Width(), H = bmp.Height();
    if (W <= 0 || H <= 0 || source.Empty())
        return;
    // A cap of no width draws nothing.
    if ((row == rrrrleftPic && params.PicturePXLeft <= 0) || (row == rrrrRightPic && params.PicturePXRight <= 0)) {
        // The edge is still recorded, so the centre extends to the bitmap's border where a cap is
        // missing.
        if (row == rrrrleftPic)
            state.StartXc = 0;
        else
            state.FinXc = W;
        return;
    }
    // Caps that meet or overlap leave no columns for the centre.
    if (row == rrrrcentrePic && state.FinXc <= state.StartXc)
        return;
    const TBitmap32 slice = CutSlice(source, row, params);
    if (slice.Empty())
        return;
    const int Wt = slice.Width(), Ht = slice.Height();
    const double scale = double(H) / Ht;
    const double aspect = double(Ht) / Wt;
    const int R = getTexturesVerticalRepeat(row, params.TexturePercent);
    // For picture slices R is 1, so the band is the full height H.
    const int bandH = CeilDiv(H, R);
    int stX = 0, finX = 0;
    switch (row) {
    case rrrrTextures: {
        const int tileH = TextureTileHeight(H, params.TexturePercent, params.TextLines);
        // Keeps the tile's proportions: a 200 x 100 source has aspect 0.5, so a tile 17 high is 34
        // wide. The minimum of 1 matters because UniversalTexture ignores a zero width.
        const int tileW = std::max(1, RoundEven(tileH / aspect));
        SetStartFinishX(W, stX, finX, row, tileW, tileH);
        UniversalTexture(bmp, Resampled(slice, tileW, tileH), row, tileW, tileH, stX, finX);
        break;
    }
    case rrrrleftPic:
    case rrrrRightPic: {
        // A slice 11 wide and 50 high on a backing 100 high has scale 2 and becomes 22 wide. The
        // edge is stored before the zero check, so a cap that rounds away still leaves the centre
        // a valid border.
        const int capW = RoundEven(Wt * scale);
        if (row == rrrrleftPic)
            state.StartXc = capW;
        else
            state.FinXc = W - capW;
        if (capW <= 0)
            return;
        SetStartFinishX(W, stX, finX, row, capW, bandH);
        UniversalTexture(bmp, Resampled(slice, capW, bandH), row, capW, bandH, stX, finX);
        break;
    }
    case rrrrcentrePic: {
        // The slice is resampled to exactly the gap between the caps, so a single copy fills it
        // although this kind may repeat.
        const int w = state.FinXc - state.StartXc;
        UniversalTexture(bmp, Resampled(slice, w, bandH), row, w, bandH, state.StartXc, state.FinXc);
        break;
    }
    default: break;
    }
}

bool LoadStickerPicture(const QString& fileName, TBitmap32& dst)
{
    const QFileInfo info(fileName);
    // The size is tested before decoding, so an oversized file is never read into memory here.
    if (fileName.isEmpty() || !info.isFile() || info.size() > MaxStickerPictureBytes)
        return false;
    // Decoding goes into a local bitmap, which replaces dst only after both the error text and the
    // emptiness have been checked.
    TBitmap32 loaded;
    QString error;
    LoadPictureToBitmap32(&loaded, fileName, -1, -1, false, false, error);
    if (!error.isEmpty() || loaded.Empty())
        return false;
    dst = std::move(loaded);
    return true;
}

void PaintTexture(TBitmap32& dest, const TBitmap32& texture, const TStickerPaintParams& params)
{
    // RealTexture needs a state argument, but the texture pass neither reads nor changes it.
    TStickerPaintState state;
    RealTexture(dest, texture, rrrrTextures, params, state);
}

bool ApplayTexture(const QString& textureFileName, TBitmap32& dest, const TStickerPaintParams& params)
{
    TBitmap32 texture;
    if (!LoadStickerPicture(textureFileName, texture))
        return false;
    PaintTexture(dest, texture, params);
    return true;
}

void PaintPicture(TBitmap32& dest, const TBitmap32& picture, const TStickerPaintParams& params,
                  TStickerPaintState* state)
{
    TStickerPaintState local;
    TStickerPaintState& s = state ? *state : local;
    // Both edges are reset on each call, so values from an earlier painting cannot leak in through
    // the caller's state. Afterwards that state holds the cap edges of this painting.
    s.StartXc = 0;
    s.FinXc = dest.Width();
    RealTexture(dest, picture, rrrrleftPic, params, s);
    RealTexture(dest, picture, rrrrRightPic, params, s);
    RealTexture(dest, picture, rrrrcentrePic, params, s);
}

bool ApplayPicture(const QString& pictureFileName, TBitmap32& dest, const TStickerPaintParams& params,
                   TStickerPaintState* state)
{
    TBitmap32 picture;
    if (!LoadStickerPicture(pictureFileName, picture))
        return false;
    PaintPicture(dest, picture, params, state);
    return true;
}
