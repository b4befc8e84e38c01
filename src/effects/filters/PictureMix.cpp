/*
 * Mixes a photo with a picture from disk, and draws frames and nested copies of a photo. BlendMix
 * and ApplyPictureMix load their files first, stretch the picture to the photo's size, work on
 * that copy and move it into the photo last, so a failed load leaves the photo as it was. Both can
 * print the photo as a channel offset through PrintIntoPaper; ApplyPictureMix can also lay it on
 * as a layer. Tonnel builds on Butos for its raised edges. The mix settings live in a child object
 * of the form, or in one shared object when there is no form.
 */
#include "effects/filters/PictureMix.h"

#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "corrections/filters/FilterOps.h"
#include "effects/filters/HueSatLight.h"
#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"

// ---- the main window's settings ---------------------------------------------------

namespace {

// Ties the settings to the form's lifetime: Qt deletes the holder together with its parent. The
// class has no Q_OBJECT, so the lookup in EffectEngineSettings relies on the object name, which
// must stay the same in both places.
class TEffectEngineSettingsHolder : public QObject {
public:
    explicit TEffectEngineSettingsHolder(QObject* parent) : QObject(parent)
    {
        setObjectName(QStringLiteral("EffectEngineSettings"));
    }
    TEffectEngineSettings Settings;
};

// The fallback is read as UTF-8 because it holds Cyrillic text, while keys are plain Latin-1.
QString Text(const char* key, const char* fallback)
{
    const QString t = LangText(QLatin1String(key));
    return t.isEmpty() ? QString::fromUtf8(fallback) : t;
}

QString SelectPictureText()
{
    return Text("MSG_SELECT_IMG_FOR_MOUNT", "Пожалуйста, выберите изображение для монтажа.");
}

QString CannotOpen(const QString& path) { return Text("MSG_FILE_NOT_OPEN", "Невозможно открыть файл.") + '\n' + path; }

QString WithSlash(QString dir)
{
    if (dir.isEmpty())  // the folder the program found at start-up, where it has been set
        dir = !ProgramDir.isEmpty() ? ProgramDir : DetectProgramDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// Reads a picture file made opaque. A path that names no file gives the
// "choose a picture" message when missingMeansChoose, else (and for damaged
// or empty pictures, folders, devices) "cannot open" with the path.
TEffectResult LoadPicture(const QString& path, bool missingMeansChoose, TBitmap32& out)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return TEffectResult::Failed(missingMeansChoose ? SelectPictureText() : CannotOpen(path));
    QString error;
    TBitmap32 picture;
    // The file check comes first so that the decoder is not called for a folder or device.
    // Decoding goes into a local bitmap, which leaves out untouched on failure.
    if (!info.isFile() || !LoadImageFile32(path, picture, nullptr, &error, TImageLoadOptions{}) || picture.Empty())
        return TEffectResult::Failed(CannotOpen(path));
    MakeOpaque(picture);
    out = std::move(picture);
    return {};
}

// The photo printed into the paper: the photo, shrunk into the inset
// rectangle and laid by its soft mask (its red) over a grey field, moves every
// paper channel by round((t - 180) * k), per channel (colour) or by its red
// (monochrome). The mask is stretched straight to the inset rectangle, as the
// photo is. paper (photo's size) becomes the result.
void PrintIntoPaper(const TBitmap32& photo, TBitmap32& paper, double k, bool colour, int inset, const TBitmap32* mask,
                    bool lightField, const TEffectProgress& progress)
{
    const int W = photo.Width(), H = photo.Height();
    // The inset is the same number of pixels on all four sides: 1000 x 600 with an inset of 50
    // leaves 900 x 500, so the photo's proportions shift slightly.
    const int iw = W - 2 * inset, ih = H - 2 * inset;
    TBitmap32 scaled, scaledMask;
    const TBitmap32* inner = &photo;
    if (iw > 0 && ih > 0) {
        if (iw != W || ih != H) {
            ResizeBitmap32(photo, scaled, iw, ih, TLinearResampler());
            inner = &scaled;
        }
        if (mask)
            ResizeBitmap32(*mask, scaledMask, iw, ih, TLinearResampler());
    }
    // Once the inset takes up half of either side nothing of the photo is left, and the whole
    // paper gets the offset of the grey field.
    const bool hasInner = iw > 0 && ih > 0;
    // At k = 1 the grey of 128 lowers the paper by 52, while the light one of 192 raises it by 12.
    const uint8_t grey = lightField ? 192 : 128;
    // The offset of every printed value t, as a table.
    std::array<int16_t, 256> offset{};
    // The limit makes the value fit int16_t without changing the result, since an offset beyond
    // 255 either way already saturates a channel.
    for (int t = 0; t < 256; ++t)
        offset[size_t(t)] = int16_t(std::clamp(RoundHalfEven((t - 180) * k), -1000, 1000));
    TColor32* const out = paper.Bits();
    const TColor32* const in = hasInner ? inner->ConstBits() : nullptr;
    const TColor32* const m = hasInner && mask ? scaledMask.ConstBits() : nullptr;
    ForRowsWithProgress(H, progress, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* d = out + size_t(y) * size_t(W);
            // Rows outside the inset rectangle leave s and a null, which the pixel loop takes as
            // field only.
            const bool rowInside = hasInner && y >= inset && y < inset + ih;
            const TColor32* s = rowInside ? in + size_t(y - inset) * size_t(iw) : nullptr;
            const TColor32* a = rowInside && m ? m + size_t(y - inset) * size_t(iw) : nullptr;
            for (int x = 0; x < W; ++x) {
                int tr = grey, tg = grey, tb = grey;
                if (s && x >= inset && x < inset + iw) {
                    const TColor32 p = s[x - inset];
                    // Where the mask is 0 the printed value equals the surrounding field, so soft
                    // edges run into the margin without a seam. Without a mask the photo counts as
                    // fully opaque.
                    const uint8_t alpha = a ? RedComponent(a[x - inset]) : 255;
                    tr = CompositeChannel(grey, RedComponent(p), alpha);
                    tg = CompositeChannel(grey, GreenComponent(p), alpha);
                    tb = CompositeChannel(grey, BlueComponent(p), alpha);
                }
                const TColor32 c = d[x];
                const int orr = offset[size_t(tr)];
                const int og = colour ? offset[size_t(tg)] : orr;
                const int ob = colour ? offset[size_t(tb)] : orr;
                // A printed value of 200 at k = 0.5 adds 10, so a paper channel of 240 becomes
                // 250.
                d[x] = Color32(uint8_t(std::clamp(RedComponent(c) + orr, 0, 255)),
                               uint8_t(std::clamp(GreenComponent(c) + og, 0, 255)),
                               uint8_t(std::clamp(BlueComponent(c) + ob, 0, 255)));
            }
        }
    });
}

}  // namespace

// Creates the holder on first use and finds it again later. The returned reference is good only
// while the form lives. Callers without a form all share one static object.
TEffectEngineSettings& EffectEngineSettings(TMainForm* form)
{
    if (!form) {
        static TEffectEngineSettings own;
        return own;
    }
    // Only direct children are searched, so the holder of a form nested inside this one is not
    // picked up.
    auto* holder = form->findChild<TEffectEngineSettingsHolder*>(QStringLiteral("EffectEngineSettings"),
                                                                 Qt::FindDirectChildrenOnly);
    if (!holder)
        holder = new TEffectEngineSettingsHolder(form);
    return holder->Settings;
}

// Kinds count from 0 and files from 1: kind 2 gives 3.jpg, and anything above 4 gives 5.jpg.
QString CanvasPathForKind(int kind)
{
    return GetUserDataPath(QStringLiteral("Data/Canvas/") + QString::number(std::clamp(kind, 0, 4) + 1) +
                           QStringLiteral(".jpg"));
}

QString MixPicturePath(const QString& programDir, int number)
{
    return WithSlash(programDir) + QStringLiteral("Data/Mix/") + QString::number(number) + QStringLiteral(".jpg");
}

QString CenterMaskPath(const QString& programDir) { return WithSlash(programDir) + QStringLiteral("Area/Center.jpg"); }

// ---- the picture mix ----------------------------------------------------------------

TEffectResult BlendMix(TBitmap32& Bitmap, int /*Mode*/, int Amount, int /*Pack*/, const TEffectEngineSettings& s,
                       const TEffectContext& ctx)
{
    if (Bitmap.Empty())
        return {};
    const int W = Bitmap.Width(), H = Bitmap.Height();
    TBitmap32 paper;
    if (TEffectResult r = LoadPicture(s.CanvasFileName, true, paper); !r)
        return r;
    TBitmap32 mask;
    if (s.MixBlur) {
        // The soft edges' mask of the per-user data folder (copied there from
        // the program folder on first use); a caller with its own program
        // folder takes that folder's.
        const QString path = ctx.ProgramDir.isEmpty() ? GetUserDataPath(QStringLiteral("Area/Center.jpg"))
                                                      : CenterMaskPath(ctx.ProgramDir);
        if (TEffectResult r = LoadPicture(path, false, mask); !r)
            return r;
    }
    // Turning swaps the sides, so it has to come before the stretch to W x H, the size
    // PrintIntoPaper indexes by.
    if (s.SvitRot)
        Rotate270(paper);
    TBitmap32 sized;
    ResizeBitmap32(paper, sized, W, H, TLinearResampler());
    // The width alone sets the margin: W = 1000 with MixPole 5 gives 50 pixels at the top and
    // bottom as well.
    const int inset = RoundHalfEven(W * s.MixPole / 100.0);
    PrintIntoPaper(Bitmap, sized, Amount / 100.0, s.SvitApp == 0, inset, s.MixBlur ? &mask : nullptr, s.MixLa,
                   ctx.Progress);
    Bitmap = std::move(sized);
    return {};
}

TEffectResult ApplyPictureMix(TBitmap32& Imaga, const TPictureMixParams& p, const TEffectContext& ctx)
{
    if (Imaga.Empty())
        return {};
    const int W = Imaga.Width(), H = Imaga.Height();
    TBitmap32 picture;
    // With MixReady an empty name falls back to picture 7, and a missing file is reported as one
    // that cannot be opened. Otherwise the user has to name a picture, and a missing one brings
    // the request to choose.
    if (p.MixReady) {
        const QString path = p.PictureFile.isEmpty() ? MixPicturePath(ctx.ProgramDir, 7) : p.PictureFile;
        if (TEffectResult r = LoadPicture(path, false, picture); !r)
            return r;
    } else if (TEffectResult r = LoadPicture(p.PictureFile, true, picture); !r) {
        return r;
    }
    TBitmap32 mask;
    if (p.MixBlur)
        if (TEffectResult r = LoadPicture(CenterMaskPath(ctx.ProgramDir), false, mask); !r)
            return r;
    TBitmap32 sized;
    ResizeBitmap32(picture, sized, W, H, TLinearResampler());
    const double insetExact = W * p.MixPole / 100.0;
    const int inset = RoundHalfEven(insetExact);
    // Methods outside 2..5 print the photo into the picture, in colour for 1 and by its red for
    // the rest. The check also keeps the kOps index below within 0..3.
    if (p.MixMethod < 2 || p.MixMethod > 5) {
        PrintIntoPaper(Imaga, sized, p.MixOp / 100.0, p.MixMethod == 1, inset, p.MixBlur ? &mask : nullptr, p.MixLa,
                       ctx.Progress);
        Imaga = std::move(sized);
        return {};
    }
    // The photo as a layer over the picture, inset and blended by the method,
    // its transparency the mask's red stretched with it.
    static constexpr TIELayerOp kOps[4] = {ielNormal, ielScreen, ielMIN, ielMAX};
    const TIELayerOp op = kOps[p.MixMethod - 2];
    const int iw = W - 2 * inset, ih = H - 2 * inset;
    if (iw > 0 && ih > 0) {
        TBitmap32 photo, scaledMask;
        ResizeBitmap32(Imaga, photo, iw, ih, TLinearResampler());
        if (p.MixBlur)
            ResizeBitmap32(mask, scaledMask, iw, ih, TLinearResampler());
        TColor32* const out = sized.Bits();
        // Read through pointers taken here: no lock in the bands.
        const TColor32* const photoBits = photo.ConstBits();
        const TColor32* const maskBits = p.MixBlur ? scaledMask.ConstBits() : nullptr;
        ForRowsWithProgress(ih, ctx.Progress, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                // Row y of the shrunken photo lands inset rows down and inset pixels in, so the
                // margin keeps the plain picture.
                TColor32* d = out + size_t(y + inset) * size_t(W) + size_t(inset);
                const TColor32* s = photoBits + size_t(y) * size_t(iw);
                const TColor32* a = maskBits ? maskBits + size_t(y) * size_t(iw) : nullptr;
                for (int x = 0; x < iw; ++x) {
                    // A mask value of 0 keeps the picture's pixel and 255 takes the full blend
                    // result; values between mix the two.
                    const uint8_t t = a ? RedComponent(a[x]) : 255;
                    const TColor32 b = d[x];
                    const TColor32 m = BlendPixel(op, b, s[x]);
                    d[x] = Color32(CompositeChannel(RedComponent(b), RedComponent(m), t),
                                   CompositeChannel(GreenComponent(b), GreenComponent(m), t),
                                   CompositeChannel(BlueComponent(b), BlueComponent(m), t));
                }
            }
        });
    } else if (ctx.Progress.Done) {
        // No rows were run in this case, so completion is signalled here; the result is the
        // picture alone.
        ctx.Progress.Done();
    }
    Imaga = std::move(sized);
    return {};
}

// ---- resize, rings, tunnel -------------------------------------------------------------

void Resize32(TBitmap32& Bitmap, int NW, int NH, const QString& Filter)
{
    if (Bitmap.Empty() || (NW == Bitmap.Width() && NH == Bitmap.Height()))
        return;
    const double aspect = double(Bitmap.Width()) / Bitmap.Height();
    // A side of -1 follows from the other one: 800 x 600 with NH = 300 gives NW = 400. If both are
    // -1, the results stay below 1 and the bitmap is left unchanged.
    if (NW == -1)
        NW = RoundHalfEven(NH * aspect);
    if (NH == -1)
        NH = RoundHalfEven(NW / aspect);
    if (NW < 1 || NH < 1)
        return;
    // Names are compared exactly, and one that matches none of the three gets nearest-neighbour
    // sampling.
    std::unique_ptr<TCustomResampler> resampler;
    if (Filter == QLatin1String("Biline"))
        resampler = std::make_unique<TDraftResampler>();
    else if (Filter == QLatin1String("Spline"))
        resampler = std::make_unique<TKernelResampler>(std::make_shared<TCubicKernel>());
    else if (Filter == QLatin1String("Bicube"))
        resampler = std::make_unique<TKernelResampler>(std::make_shared<TSplineKernel>());
    else
        resampler = std::make_unique<TNearestResampler>();
    TBitmap32 out;
    ResizeBitmap32(Bitmap, out, NW, NH, *resampler);
    // The new bitmap replaces the old one whole, so its drawing settings have to be carried over.
    out.SetDrawMode(Bitmap.DrawMode());
    out.SetMasterAlpha(Bitmap.MasterAlpha());
    Bitmap = std::move(out);
}

// Draws N nested one-pixel rectangles whose strength falls by r * k per step inwards. For W =
// 1000, s = 2 and mt = 50, N is 20 and k is 2.4: with r = 1 the strength runs from 48 down to 2,
// with r = 2 it crosses zero at the tenth step and ends at -43. Dividing by W in k keeps the outer
// strength about the same at any picture width.
void Butos(TBitmap32& Bitmap, int r, int mt, double s)
{
    if (Bitmap.Empty())
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const int N = RoundHalfEven(W / 100.0 * s);
    const double k = (2400.0 / W) * (mt / 50.0);
    for (int X1 = 0; X1 < N; ++X1)
        RaiseRect(Bitmap, X1, X1, W - X1, H - X1, RoundHalfEven((N - r * X1) * k));
}

// Draws num ever smaller copies of the picture centred over each other. Each is resampled from C
// and not from the copy before it, so blurring does not build up from level to level.
void Tonnel(TBitmap32& Bitmap, int num, int blur)
{
    if (Bitmap.Empty() || blur < 0)
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    TBitmap32 C = Bitmap;
    if (blur == 0 || blur == 3) {
        const int n = RoundHalfEven(W * 0.03 / 2);
        // For W = 1000, n is 15 and the strength goes from -10 at the first rectangle to -80 at
        // the last. When n rounds to 0 the loop body, and with it the division by n, is not
        // reached.
        for (int X1 = 1; X1 <= n; ++X1)
            RaiseRect(C, X1, X1, W - X1, H - X1, -(X1 * RoundHalfEven(70.0 / n)) - 5);
    }
    if (blur == 1) {
        Butos(C, 1, 70, 2.0);
        // Copied back so that the outermost picture shows the raised edge too, not just the nested
        // ones.
        Bitmap = C;
    }
    const bool rings = blur >= 3;
    const double step = rings ? 0.02 : 0.03;
    TBitmap32 copy;
    for (int i = 1; i <= num; ++i) {
        // Margins come from i and not from a running sum, so rounding errors do not add up. A 1000
        // x 600 picture at step 0.03 and i = 2 has margins of 60 and 36, leaving 880 x 528 in the
        // same proportions.
        const int a = RoundHalfEven(W * step * i), b = RoundHalfEven(H * step * i);
        // Only the innermost copy gets the colour change, which is why C is altered on the last
        // pass, before it is resampled.
        if (rings && i == num) {
            const TBitmap32 before = C;
            AdjustHueSatLight32(before, C, 0, 150, 30);
        }
        const int cw = W - 2 * a, ch = H - 2 * b;
        if (cw > 0 && ch > 0) {
            ResizeBitmap32(C, copy, cw, ch, TDraftResampler());
            copy.SetDrawMode(TDrawMode::dmOpaque);
            copy.DrawTo(Bitmap, a, b);
        }
        // Works on the edge of the whole picture, not of the copy just drawn, so the effect builds
        // up there with each level.
        if (rings)
            Butos(Bitmap, 2, 5, 2.0);
    }
}
