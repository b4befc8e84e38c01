/*
 * Works out the rectangles that tie a text to its sticker backing, in floating point and without
 * state of its own. StickerShapeOf reduces a sticker definition to the numbers the rules read, and
 * the rules then branch on its type: colour and texture share one formula, a picture has another.
 * The click functions turn two widths into a ratio, from which StickerByKoef can rebuild the
 * backing. Rules that can fail build a local rectangle and write their output only once it has
 * proved finite.
 */
#include "text/sticker/StickerGeometry.h"

#include <cmath>

namespace {

// Guards divisors: zero, NaN and infinity are refused, negative values pass.
bool Usable(double v) { return std::isfinite(v) && v != 0; }

// A nonzero divisor can still overflow a quotient, and NaN can arrive with the input, so the
// finished rectangle is checked as well as the divisors.
bool Finite(const TLayerRect& r)
{
    return std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Right) && std::isfinite(r.Bottom);
}

}  // namespace

TStickerShape StickerShapeOf(const TStickerCreator& c)
{
    TStickerShape s;
    s.Type = c.StickerType;
    s.Wp = c.PictureMainWidth;
    s.Hp = c.PictureMainHeight;
    s.PXLeft = c.PicturePXLeft();
    s.PXRight = c.PicturePXRight();
    s.PXLeftTxt = c.PicturePXLeftTxt;
    s.PXRightTxt = c.PicturePXRightTxt;
    s.PXTopTxt = c.PicturePXTopTxt;
    s.PXBottomTxt = c.PicturePXBottomTxt;
    return s;
}

int StickerMargin(double zeroFontHeight)
{
    // Three tenths by integer arithmetic first, so 45 gives exactly 13.5.
    const double v = zeroFontHeight * 3 / 10;
    // Halves go to the even neighbour: height 45 gives 13.5 and then 14, height 15 gives 4.5 and
    // then 4. Converting NaN or infinity to int is undefined, hence the 0.
    return std::isfinite(v) ? int(std::nearbyint(v)) : 0;
}

bool StickerAroundText(const TStickerShape& s, const TLayerRect& text, double fullW, double fullH, int margin,
                       TLayerRect& backing)
{
    TLayerRect r;
    if (s.Type == sttyColorSolid || s.Type == sttyTexture) {
        // Only the centre is rounded. A text from 10 to 21 has centre 15.5, rounded to 16; with
        // fullW 30 and margin 5 the backing runs from -4 to 36, which is 30 + 2 x 5 wide.
        const double cx = std::nearbyint((text.Left + text.Right) / 2);
        const double cy = std::nearbyint((text.Top + text.Bottom) / 2);
        r = {cx - fullW / 2 - margin, cy - fullH / 2 - margin, cx + fullW / 2 + margin, cy + fullH / 2 + margin};
    } else if (s.Type == sttyPicture) {
        // The part of the picture left for text: Wp 200 with caps of 20 and insets of 10 on both
        // sides leaves 140, so a text 280 wide gives SX = 2.
        const double AW = double(s.Wp) - s.PXRight - s.PXRightTxt - s.PXLeft - s.PXLeftTxt;
        const double AH = double(s.Hp) - s.PXBottomTxt - s.PXTopTxt;
        if (!Usable(AW) || !Usable(AH))
            return false;
        // The scales are narrowed to float and widened again below; keeping them in double would
        // shift the resulting coordinates slightly.
        const float SX = float(text.Width() / AW), SY = float(text.Height() / AH);
        // Caps scale with the height so that they keep their shape, side insets with the width.
        // Inset 10 at SX 2 and cap 20 at SY 0.5 put the left edge 20 + 10 = 30 before the text.
        r.Left = text.Left - s.PXLeftTxt * double(SX) - s.PXLeft * double(SY);
        r.Right = text.Right + s.PXRightTxt * double(SX) + s.PXRight * double(SY);
        r.Top = text.Top - s.PXTopTxt * double(SY);
        r.Bottom = text.Bottom + s.PXBottomTxt * double(SY);
    } else {
        return false;
    }
    if (!Finite(r))
        return false;
    backing = r;
    return true;
}

double TextClickKoef(double textWidth, double backingWidth)
{
    // Equal widths would divide by zero, so the width itself stands in. Otherwise text 100 in
    // backing 150 gives 100 / 50 = 2.
    if (textWidth != backingWidth)
        return textWidth / (backingWidth - textWidth);
    return textWidth;
}

double BackingClickKoef(double backingWidth, double textWidth)
{
    if (textWidth != backingWidth)
        return backingWidth / (backingWidth - textWidth);
    return backingWidth;
}

bool StickerByKoef(const TStickerShape& s, const TLayerRect& text, double koefBaseTxt, TLayerRect& backing)
{
    if (s.Type != sttyColorSolid && s.Type != sttyTexture)
        return false;
    if (!Usable(koefBaseTxt))
        return false;
    // Undoes TextClickKoef: width 100 and ratio 2 give X = 25, so the backing is 150 wide again.
    // The same X goes above and below, whatever the text's height.
    const double X = text.Width() / koefBaseTxt / 2;
    const TLayerRect r{text.Left - X, text.Top - X, text.Right + X, text.Bottom + X};
    if (!Finite(r))
        return false;
    backing = r;
    return true;
}

bool TextInBacking(const TStickerShape& s, const TLayerRect& backing, const TLayerRect& text, double koefSimple,
                   TLayerRect& result, TStickerOffsets* offsets)
{
    const double L = backing.Left, T = backing.Top, BW = backing.Width(), BH = backing.Height();
    TLayerRect r;
    if (s.Type == sttyColorSolid || s.Type == sttyTexture) {
        if (!Usable(text.Height()) || !Usable(koefSimple))
            return false;
        const double A = text.Width() / text.Height();
        // With BW 300 and koefSimple 1.5 the text becomes 200 wide and the gap G is 50. At
        // proportion A = 4 it is 50 high, so the bottom edge follows from A and not from the
        // backing's height.
        const double C = BW / koefSimple;
        const double G = (BW - C) / 2;
        // A text of zero width passes the height check but makes A zero, and C / A needs it as a
        // divisor.
        if (!Usable(A))
            return false;
        r = {L + G, T + G, L + G + C, T + G + C / A};
    } else if (s.Type == sttyPicture) {
        const double D = double(s.Wp) - s.PXLeft - s.PXRight;
        if (!Usable(double(s.Hp)) || !Usable(D))
            return false;
        // K scales the caps by height, Q is the backing's width between them. Wp 200, caps 20, Hp
        // 100 and a backing 340 x 50 give D = 160, K = 0.5 and Q = 320; a left inset of 10 then
        // puts the text 10 + 20 = 30 from the left edge.
        const double K = BH / s.Hp;
        const double Q = BW - s.PXLeft * K - s.PXRight * K;
        r.Left = L + s.PXLeft * K + s.PXLeftTxt * Q / D;
        r.Right = backing.Right - s.PXRight * K - s.PXRightTxt * Q / D;
        r.Top = T + s.PXTopTxt * K;
        r.Bottom = backing.Bottom - s.PXBottomTxt * K;
    } else {
        return false;
    }
    if (!Finite(r))
        return false;
    result = r;
    // Reached only on success, so a failed call leaves the stored offsets as they were.
    if (s.Type == sttyPicture && offsets) {
        offsets->Left = r.Left - L;
        offsets->Top = r.Top - T;
    }
    return true;
}

TLayerRect BackingFollowsText(const TLayerRect& backing, const TLayerRect& newText)
{
    // Half the surplus on each side: backing 150 around text 100 gives 25. A text larger than the
    // backing makes it negative, and the size is still kept.
    const double DX = (backing.Width() - newText.Width()) / 2;
    const double DY = (backing.Height() - newText.Height()) / 2;
    return {newText.Left - DX, newText.Top - DY, newText.Right + DX, newText.Bottom + DY};
}

TLayerRect TextFollowsBacking(const TStickerShape& s, const TLayerRect& newBacking, const TLayerRect& text,
                              double koefSimple, TStickerOffsets& offsets)
{
    if (s.Type == sttyColorSolid || s.Type == sttyTexture) {
        const double w = text.Width(), h = text.Height();
        const double cx = (newBacking.Left + newBacking.Right) / 2, cy = (newBacking.Top + newBacking.Bottom) / 2;
        return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
    }
    if (s.Type == sttyPicture) {
        if (offsets.Left == -1) {
            TLayerRect r = text;
            // On failure the offsets stay at -1, so the next move tries again.
            if (TextInBacking(s, newBacking, text, koefSimple, r, &offsets))
                return r;
            return text;
        }
        // Once offsets are stored only the position changes; the text keeps its own size and
        // koefSimple is not read.
        const double w = text.Width(), h = text.Height();
        const double l = newBacking.Left + offsets.Left, t = newBacking.Top + offsets.Top;
        return {l, t, l + w, t + h};
    }
    return text;
}
