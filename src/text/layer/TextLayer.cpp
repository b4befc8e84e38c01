/*
 * Renders a text into the layer's own bitmap and keeps the layer's location matched to the
 * bitmap's size. RepaintText measures, sizes, draws and then places, so the text, renderer
 * settings and location must be set before it. AdaptiveText only changes the font height, which
 * shows after the next RepaintText.
 */
#include "text/layer/TextLayer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

double RoundEven(double v) { return std::nearbyint(v); }

int Side(double v)
{
    // NaN would pass through the clamp, and converting it to int is undefined; infinity also ends
    // as 1 here, not as the maximum.
    if (!std::isfinite(v))
        return 1;
    return int(std::clamp(RoundEven(v), 1.0, double(MaxTextLayerSide)));
}

}  // namespace

TTextLayer::TTextLayer(TLayerCollection* owner) : TVqBitmapLayer(owner)
{
    AlphaHit = false;
    Scaled = true;
    Cropped = true;
    Smooth = true;
    Bitmap().SetDrawMode(TDrawMode::dmBlend);
    Text.SetFontName(QStringLiteral("Arial"));
    Text.SetFontHeight(72);
    Text.SetContureEnable(false);
    Text.SetContureLength(3);
    Text.SetCoreHAlign(tahLeft);
    Text.SetFillMode(tfmSolid);
    Text.SetFillSolid(clWhite32);
}

TTextLayer::~TTextLayer() = default;

void TTextLayer::RepaintText()
{
    // Must be read before SetSize below, as it decides how the layer is placed at the end.
    const bool wasEmpty = Bitmap().Empty();

    // The text and a single "0", each measured without and with the
    // outline allowance; the layer is never smaller than the "0".
    double w = 0, h = 0, wf = 0, hf = 0, w0 = 0, h0 = 0, wf0 = 0, hf0 = 0;
    Text.SetText(OriginalText);
    Text.CallSize(w, h, true);
    Text.FullSize(wf, hf, true);
    Text.SetText(QStringLiteral("0\r\n"));
    Text.CallSize(w0, h0, true);
    Text.FullSize(wf0, hf0, true);
    if (!(w >= w0 && h >= h0)) {
        w = std::max(w, w0);
        h = std::max(h, h0);
    }
    if (!(wf >= wf0 && hf >= hf0)) {
        wf = std::max(wf, wf0);
        hf = std::max(hf, hf0);
    }
    // The outline allowance has to be taken before wf and hf are replaced by the turned box.
    const double dw = wf - w, dh = hf - h;
    Text.SetText(OriginalText);

    TBitmap32& bmp = Bitmap();
    const double angle = Text.CoreAngle();
    TTextRect rect{0, 0, w, h};
    if (angle != 0) {
        // The bounding box of the full block turned by the angle.
        const double a = angle * kPi / 180.0, c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
        // Both sides are computed before either is overwritten: a 200 x 50 block turned by 90
        // degrees needs a box of 50 x 200.
        const double tw = wf * c + hf * s, th = wf * s + hf * c;
        wf = tw;
        hf = th;
        // The unturned text block is centred in the turned box, so its edges may lie outside the
        // bitmap: w 190 in a box 50 wide starts at -70.
        rect = {wf / 2 - w / 2, hf / 2 - h / 2, wf / 2 - w / 2 + w, hf / 2 - h / 2 + h};
        double mx = 0, my = 0;
        if (angle == 90) {
            mx = -dw / 2;
            my = dh / 2;
        } else if (angle == -90) {
            mx = dw / 2;
            my = -dh / 2;
        }
        rect.Left += mx;
        rect.Right += mx;
        rect.Top += my;
        rect.Bottom += my;
    }
    bmp.SetSize(Side(wf), Side(hf));
    Text.Draw(bmp, rect);
    bmp.SetDrawMode(TDrawMode::dmBlend);

    const TLayerRect old = Location();
    const double bw = bmp.Width(), bh = bmp.Height();
    double left, top;
    // With a location from 100 to 300 and a new width of 120, the first rendering starts at 180
    // and a later one at 140.
    if (wasEmpty) {
        left = old.Right - bw;
        top = old.Top;
    } else {
        left = old.Left + (old.Right - old.Left - bw) / 2;
        top = old.Top + (old.Bottom - old.Top - bh) / 2;
    }
    SetLocation({left, top, left + bw, top + bh});
    Changed();
}

void TTextLayer::AdaptiveText(const TLayerRect& location)
{
    // An empty bitmap has no height to scale by.
    if (Bitmap().Height() <= 0)
        return;
    const double scale = (location.Bottom - location.Top) / Bitmap().Height();
    if (std::isfinite(scale))
        Text.AdaptiveFontHeight(scale);
}

void TTextLayer::CopyFrom(TVqBitmapLayer* layer, bool noRepaint)
{
    auto* other = dynamic_cast<TTextLayer*>(layer);
    if (!other || other == this)
        return;
    // The location comes first because RepaintText places the new bitmap relative to it.
    SetLocation(other->Location());
    OriginalText = other->OriginalText;
    Text.Assign(other->Text);
    Proportionality = other->Proportionality;
    ProportionalValue = other->ProportionalValue;
    Bitmap().SetMasterAlpha(other->Bitmap().MasterAlpha());
    Text.CopyFrom(other->Text);
    if (!noRepaint)
        RepaintText();
}
