/*
 * Runs row loops with progress reports, finds and loads overlay pictures, and merges a blended
 * layer through a weight map. A loaded overlay is scaled to the requested size and made opaque
 * before it is handed back. The merge is separate from the loading and works on whatever bitmaps
 * it is given, splitting rows across threads.
 */
#include "effects/filters/EffectSupport.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"

void ForRowsWithProgress(int rows, const TEffectProgress& progress, const std::function<void(int, int)>& body)
{
    // With no rows no Step is sent, but Done below still runs, so a caller can rely on it to put
    // its bar away.
    if (rows > 0) {
        if (!progress.Step) {
            qv::ParallelFor(rows, body);
        } else {
            // Slices of a few hundred rows keep every thread busy and the bar moving.
            const int slice = std::max(256, rows / 32);
            progress.Step(0, rows);
            for (int y = 0; y < rows; y += slice) {
                const int end = std::min(rows, y + slice);
                // ParallelFor counts from 0 within the slice; adding y gives the body absolute row
                // numbers.
                qv::ParallelFor(end - y, [&](int a, int b) { body(y + a, y + b); });
                progress.Step(end, rows);
            }
        }
    }
    if (progress.Done)
        progress.Done();
}

namespace {
struct TSetInfo {
    const char* folder;
    int count;
};
// Indexed by the numeric value of TOverlaySet, so the entries must stay in the enum's order and a
// new set needs a change in both places and in kOverlaySetCount.
constexpr std::array<TSetInfo, kOverlaySetCount> kSets{{
    {"Gradients", 14}, {"Lights", 14}, {"SpecLights", 14}, {"ColorLights", 14}, {"Night", 18}, {"Spot", 14},
    {"Stars", 12}, {"Atmos", 12}, {"FireLight", 12}, {"Textures", 12}, {"Ancient", 12},
}};

QString FileNotOpenText()
{
    // The fallback keeps the message from being blank when the language table yields no text.
    const QString t = LangText(QStringLiteral("MSG_FILE_NOT_OPEN"));
    return t.isEmpty() ? QStringLiteral("Невозможно открыть файл.") : t;
}
}  // namespace

const char* OverlaySetFolder(TOverlaySet set) { return kSets[size_t(set)].folder; }
int OverlaySetSize(TOverlaySet set) { return kSets[size_t(set)].count; }

QString OverlayPath(const QString& programDir, TOverlaySet set, int number, bool small)
{
    // The folder the program found at start-up, where it has been set.
    QString dir = !programDir.isEmpty() ? programDir : !ProgramDir.isEmpty() ? ProgramDir : DetectProgramDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // For "/opt/app", Night, 3 and full size this gives "/opt/app/Data/Full/Night/3.jpg". The
    // number is not checked here.
    return dir + QStringLiteral("Data/") + (small ? QStringLiteral("Small/") : QStringLiteral("Full/")) +
           QLatin1String(OverlaySetFolder(set)) + QLatin1Char('/') + QString::number(number) + QStringLiteral(".jpg");
}

TEffectResult LoadOverlay(const TEffectContext& ctx, TOverlaySet set, int number, bool small, int width, int height,
                          TBitmap32& out)
{
    const QString path = OverlayPath(ctx.ProgramDir, set, number, small);
    const QString failed = FileNotOpenText() + QStringLiteral("\n") + path;
    // Numbers start at 0, so a set of 14 accepts 0 to 13. The set itself is used as an index
    // unchecked and must be a real enum value.
    if (number < 0 || number >= OverlaySetSize(set) || width <= 0 || height <= 0)
        return TEffectResult::Failed(failed);
    // Decoding goes into a local bitmap, so a failed load leaves out untouched.
    TBitmap32 picture;
    QString error;
    if (!QFileInfo(path).isFile() || !LoadImageFile32(path, picture, nullptr, &error, TImageLoadOptions{}) ||
        picture.Empty())
        return TEffectResult::Failed(failed);
    ResizeBitmap32(picture, out, width, height, TLinearResampler());
    // Overlays are read as colour only.
    TColor32* bits = out.Bits();
    const size_t n = out.PixelCount();
    for (size_t i = 0; i < n; ++i)
        bits[i] |= 0xFF000000u;
    return {};
}

void MergeWeighted(TBitmap32& base, const TBitmap32& top, const TBitmap32& weight, TIELayerOp op)
{
    const int w = std::min({base.Width(), top.Width(), weight.Width()});
    const int h = std::min({base.Height(), top.Height(), weight.Height()});
    if (w <= 0 || h <= 0)
        return;
    TColor32* const b = base.BitsKeepingAlpha();
    const TColor32* const t = top.ConstBits();
    // The weight is read as a picture, and the three bitmaps may differ in width, so each gets its
    // own row stride below.
    const TColor32* const a = weight.ConstBits();
    const size_t bs = size_t(base.Width()), ts = size_t(top.Width()), as = size_t(weight.Width());
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* d = b + size_t(y) * bs;
            const TColor32* s = t + size_t(y) * ts;
            const TColor32* m = a + size_t(y) * as;
            for (int x = 0; x < w; ++x) {
                const uint8_t k = RedComponent(m[x]);
                // Zero weight would give back the base pixel, so the blend is skipped.
                if (k == 0)
                    continue;
                const TColor32 bp = d[x];
                const TColor32 mp = BlendPixel(op, bp, s[x]);
                // With base 100, blend result 200 and weight 128 the channel becomes 150. Taking
                // alpha from bp keeps the promise made by BitsKeepingAlpha.
                d[x] = Color32(CompositeChannel(RedComponent(bp), RedComponent(mp), k),
                               CompositeChannel(GreenComponent(bp), GreenComponent(mp), k),
                               CompositeChannel(BlueComponent(bp), BlueComponent(mp), k), AlphaComponent(bp));
            }
        }
    });
}
