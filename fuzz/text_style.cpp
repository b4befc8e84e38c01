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
    Check(again.SC == style.SC && again.BcColo == style.BcColo &&
          again.GaugeBarTextAngle == style.GaugeBarTextAngle && StyleFill(again) == StyleFill(style));
    return 0;
}
