#include "effects/oldscroll/OldScrollOps.h"

#include <algorithm>
#include <cmath>

#include "platform/gr32/Resamplers.h"

TEffectResult RenderOldScroll(TBitmap32& picture, const TOldScrollChoice& choice, TEffectEngineSettings& engine)
{
    engine.SvitKind = std::clamp(choice.Kind, 0, 4);
    engine.SvitApp = choice.App;
    engine.SvitRot = choice.Rot;
    engine.CanvasFileName = CanvasPathForKind(engine.SvitKind);
    return BlendMix(picture, 5, 100, 0, engine);
}

TBitmap32 OldScrollPreviewBase(const TBitmap32& picture, QSize box)
{
    TBitmap32 out;
    if (picture.Empty() || box.isEmpty())
        return out;
    const double k = std::min({1.0, double(box.width()) / picture.Width(), double(box.height()) / picture.Height()});
    const int w = std::max(1, int(std::lround(picture.Width() * k)));
    const int h = std::max(1, int(std::lround(picture.Height() * k)));
    if (w == picture.Width() && h == picture.Height())
        return picture;
    ResizeBitmap32(picture, out, w, h, TLinearResampler());
    return out;
}
