// Feeds bytes to the text style reader: any container, XML or garbage must
// be read or refused without a crash; a refused input leaves the style as
// it was, and a written style reads back unchanged.
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "text/styles/TextStyle.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TTextStyle style;
    style.SC = 12345;
    if (!ReadTextStyle(bytes, style)) {
        Check(style.SC == 12345);
        return 0;
    }
    // What was read writes and reads back the same (within the keys the
    // writer keeps for the style's fill and backing).
    TTextStyle again;
    Check(ReadTextStyle(WriteTextStyle(style), again));
    Check(StyleFill(again) == StyleFill(style));
    Check(again.FoSize == style.FoSize && again.BoldButton == style.BoldButton && again.ItBut == style.ItBut &&
          again.AlphaCheck == style.AlphaCheck && again.BcColo == style.BcColo &&
          again.LayerOpacity == style.LayerOpacity && again.EnProp == style.EnProp && again.Ratios == style.Ratios &&
          again.Contas == style.Contas && again.SC == style.SC && again.ContColor == style.ContColor &&
          again.Shadas == style.Shadas && again.ShadColor == style.ShadColor &&
          again.CheckBoxTextAngle == style.CheckBoxTextAngle && again.GaugeBarTextAngle == style.GaugeBarTextAngle &&
          again.BaseLayerAkaStickerVisible == style.BaseLayerAkaStickerVisible);
    switch (StyleFill(style)) {
    case TTextStyleFill::Gradient:
        Check(again.ColorSelectGradient1 == style.ColorSelectGradient1 &&
              again.ColorSelectGradient2 == style.ColorSelectGradient2);
        break;
    case TTextStyleFill::Solid: Check(again.FoColo == style.FoColo); break;
    case TTextStyleFill::Texture: break;
    }
    return 0;
}
