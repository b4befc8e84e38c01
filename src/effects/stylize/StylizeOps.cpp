#include "effects/stylize/StylizeOps.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>

#include "automation/batch/BatchOps.h"
#include "corrections/autofix/AutoFixes.h"
#include "corrections/filters/FilterOps.h"
#include "effects/filters/GaussianBlur.h"
#include "effects/filters/TileImage.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/ImageProcOps.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"

namespace {

inline uint8_t Clamp8(int v) { return uint8_t(std::clamp(v, 0, 255)); }

QString Folder(const QString& programDir)
{
    // The folder the program found at start-up, where it has been set.
    QString dir = !programDir.isEmpty() ? programDir : !ProgramDir.isEmpty() ? ProgramDir : DetectProgramDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

TEffectResult CannotOpen(const QString& path)
{
    QString text = LangText(QStringLiteral("MSG_FILE_NOT_OPEN"));
    if (text.isEmpty())
        text = QStringLiteral("Невозможно открыть файл.");
    return TEffectResult::Failed(text + QLatin1Char('\n') + path);
}

// A picture the effect lays over the photo: a regular, readable, whole file.
TEffectResult LoadPicture(const QString& path, TBitmap32& out)
{
    QString error;
    if (path.isEmpty() || !QFileInfo(path).isFile() || !LoadImageFile32(path, out, nullptr, &error, {}) || out.Empty())
        return CannotOpen(path);
    MakeOpaque(out);
    return {};
}

// Identity, negative and their compositions with contrast tables.
void IdentityTable(uint8_t (&t)[256])
{
    for (int v = 0; v < 256; ++v)
        t[v] = uint8_t(v);
}
void Then(uint8_t (&t)[256], const uint8_t (&next)[256])
{
    for (int v = 0; v < 256; ++v)
        t[v] = next[t[v]];
}
void NegativeThenContrast(uint8_t (&t)[256], double amount, int times)
{
    for (int v = 0; v < 256; ++v)
        t[v] = uint8_t(255 - v);
    uint8_t c[256];
    ContrastTable(amount, c);
    for (int i = 0; i < times; ++i)
        Then(t, c);
}

// Per pixel: base + (top - base) * a / 255 per channel, as a layer whose
// alpha is a is merged onto the one below.
inline TColor32 Merge(TColor32 base, TColor32 top, uint8_t a)
{
    return Color32(CompositeChannel(RedComponent(base), RedComponent(top), a),
                   CompositeChannel(GreenComponent(base), GreenComponent(top), a),
                   CompositeChannel(BlueComponent(base), BlueComponent(top), a));
}

// The squared Sobel magnitude s (at most 2 * 1020^2) to
// clamp(lround(sqrt(s))): every s from 255.5^2 up gives 255, so the table
// stops there and the last entry stands for everything above.
constexpr int kSobelTableSize = 65282;
const std::vector<uint8_t>& SobelMagnitudeTable()
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(kSobelTableSize);
        for (int s = 0; s < kSobelTableSize; ++s)
            t[size_t(s)] = Clamp8(int(std::lround(std::sqrt(double(s)))));
        return t;
    }();
    return table;
}

}  // namespace

TColor32 PickerColour32(int value)
{
    return Color32(uint8_t(value & 0xFF), uint8_t((value >> 8) & 0xFF), uint8_t((value >> 16) & 0xFF));
}

void ContrastTable(double amount, uint8_t (&t)[256])
{
    const double k = 1 + amount / 100;
    for (int v = 0; v < 256; ++v)
        t[v] = Clamp8(int(std::nearbyint(128 + (v - 128) * k)));
}

std::vector<uint8_t> SobelRedThrough(const TBitmap32& picture, const uint8_t (&tone)[256])
{
    const int w = picture.Width(), h = picture.Height();
    std::vector<uint8_t> out(picture.PixelCount());
    if (picture.Empty())
        return out;
    // The magnitude table and the tone in one lookup.
    std::vector<uint8_t> lut(kSobelTableSize);
    const std::vector<uint8_t>& mag = SobelMagnitudeTable();
    for (int s = 0; s < kSobelTableSize; ++s)
        lut[size_t(s)] = tone[mag[size_t(s)]];
    const TColor32* const src = picture.ConstBits();
    uint8_t* const dst = out.data();
    const uint8_t* const table = lut.data();
    qv::ParallelFor(h, [&](int y0, int y1) {
        // Three rows of red values with the edge pixel repeated on both sides.
        std::vector<int> rows[3];
        for (auto& r : rows)
            r.resize(size_t(w) + 2);
        auto load = [&](std::vector<int>& r, int y) {
            const TColor32* s = src + size_t(std::clamp(y, 0, h - 1)) * size_t(w);
            int* d = r.data() + 1;
            for (int x = 0; x < w; ++x)
                d[x] = int((s[x] >> 16) & 0xFF);
            r[0] = d[0];
            r[size_t(w) + 1] = d[w - 1];
        };
        load(rows[0], y0 - 1);
        load(rows[1], y0);
        for (int y = y0; y < y1; ++y) {
            load(rows[2], y + 1);
            const int* __restrict a = rows[0].data();
            const int* __restrict b = rows[1].data();
            const int* __restrict c = rows[2].data();
            uint8_t* __restrict o = dst + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                // Positions x, x + 1, x + 2 of the padded rows are the
                // columns left of, at and right of x.
                const int gx = a[x + 2] + 2 * b[x + 2] + c[x + 2] - a[x] - 2 * b[x] - c[x];
                const int gy = c[x] + 2 * c[x + 1] + c[x + 2] - a[x] - 2 * a[x + 1] - a[x + 2];
                const int s = std::min(gx * gx + gy * gy, kSobelTableSize - 1);
                o[x] = table[s];
            }
            std::swap(rows[0], rows[1]);
            std::swap(rows[1], rows[2]);
        }
    });
    return out;
}

void BoxFilterPlane(std::vector<uint8_t>& plane, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const std::vector<uint8_t> src = plane;
    const uint8_t* const s = src.data();
    uint8_t* const d = plane.data();
    qv::ParallelFor(h, [&](int y0, int y1) {
        std::vector<int> sums(size_t(w) + 2);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* r0 = s + size_t(std::max(y - 1, 0)) * size_t(w);
            const uint8_t* r1 = s + size_t(y) * size_t(w);
            const uint8_t* r2 = s + size_t(std::min(y + 1, h - 1)) * size_t(w);
            int* col = sums.data() + 1;
            for (int x = 0; x < w; ++x)
                col[x] = r0[x] + r1[x] + r2[x];
            sums[0] = col[0];
            sums[size_t(w) + 1] = col[w - 1];
            uint8_t* o = d + size_t(y) * size_t(w);
            const int* p = sums.data();
            for (int x = 0; x < w; ++x) {
                const int t = p[x] + p[x + 1] + p[x + 2];
                o[x] = uint8_t((t * 2 + 9) / 18);
            }
        }
    });
}

// ---- Pencil drawing ---------------------------------------------------------------

TEffectResult PenArt(TBitmap32& picture, const TPencilDrawing& p, const QString& programDir)
{
    if (picture.Empty())
        return {};
    const int w = picture.Width(), h = picture.Height();
    // The pictures first, so a failure leaves the photo as it was.
    TBitmap32 canvas;
    if (p.Canvas == TPencilCanvas::Texture && !p.TextureFile.isEmpty()) {
        TBitmap32 tile;
        if (auto r = LoadPicture(p.TextureFile, tile); !r)
            return r;
        canvas.SetSizeUninitialized(w, h);
        TileImageBT(tile, canvas);
    }
    TBitmap32 paper;
    if (p.Canvas == TPencilCanvas::Hatching) {
        const QString path = Folder(programDir) + QStringLiteral("Data/Pencil.jpg");
        TBitmap32 loaded;
        if (auto r = LoadPicture(path, loaded); !r)
            return r;
        ResizeBitmap32(loaded, paper, w, h, TNearestResampler());
    }

    uint8_t twice[256];
    IdentityTable(twice);
    uint8_t c[256];
    ContrastTable(p.Detail, c);
    Then(twice, c);
    Then(twice, c);
    const std::vector<uint8_t> alpha = SobelRedThrough(picture, twice);

    TBitmap32 lines;  // the line layer when it is a picture
    if (p.Pencils == 1 || p.Pencils == 2) {
        lines = picture;
        ConvertTo(lines, p.Pencils == 1 ? 4 : 20);
    }
    const TColor32 lineColour = (p.Canvas == TPencilCanvas::Hatching ? clBlack32 : p.LineColour) | 0xFF000000u;
    const TColor32 canvasColour =
        (p.Canvas == TPencilCanvas::Hatching ? clWhite32 : p.CanvasColour) | 0xFF000000u;
    const bool solidCanvas = p.Canvas == TPencilCanvas::Colour || p.Canvas == TPencilCanvas::Hatching;

    TColor32* const out = picture.Bits();
    const TColor32* const tex = canvas.Empty() ? nullptr : canvas.ConstBits();
    const TColor32* const pic = lines.Empty() ? nullptr : lines.ConstBits();
    const TColor32* const pap = paper.Empty() ? nullptr : paper.ConstBits();
    const uint8_t* const a = alpha.data();
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const size_t row = size_t(y) * size_t(w);
            TColor32* __restrict o = out + row;
            const uint8_t* __restrict al = a + row;
            for (int x = 0; x < w; ++x) {
                const TColor32 base = solidCanvas ? canvasColour : tex ? tex[row + x] : o[x];
                const TColor32 top = pic ? pic[row + x] : lineColour;
                TColor32 m = Merge(base, top, al[x]);
                if (pap) {
                    const TColor32 q = pap[row + x];
                    const TColor32 lo = Color32(std::min(RedComponent(m), RedComponent(q)),
                                                std::min(GreenComponent(m), GreenComponent(q)),
                                                std::min(BlueComponent(m), BlueComponent(q)));
                    m = Merge(m, lo, 153);
                }
                o[x] = m;
            }
        }
    });
    return {};
}

// ---- Wood burning -----------------------------------------------------------------

QString WoodPicturePath(const QString& programDir, int index)
{
    return Folder(programDir) + QStringLiteral("Data/Full/Wood/") + QString::number(index) + QStringLiteral(".jpg");
}

QString WoodThumbnailFolder(const QString& programDir) { return Folder(programDir) + QStringLiteral("Data/Small/Wood/"); }

TEffectResult FireWood(TBitmap32& picture, const TWoodBurning& p, const QString& programDir)
{
    if (picture.Empty())
        return {};
    const int w = picture.Width(), h = picture.Height();
    const int index = p.WoodIndex < 0 ? kDefaultWoodIndex : p.WoodIndex;
    TBitmap32 loaded;
    if (auto r = LoadPicture(WoodPicturePath(programDir, index), loaded); !r)
        return r;
    TBitmap32 wood;
    ResizeBitmap32(loaded, wood, w, h, TNearestResampler());
    loaded.Delete();

    uint8_t tone[256];
    NegativeThenContrast(tone, p.Brightness, 2);
    std::vector<uint8_t> mask = SobelRedThrough(picture, tone);
    BoxFilterPlane(mask, w, h);
    // DarkenPic's offsets: round((mask - 185) * Amount / 100).
    std::array<int, 256> offset{};
    for (int m = 0; m < 256; ++m)
        offset[size_t(m)] = RoundHalfEven((m - 185) * p.Brightness / 100.0);

    TColor32* const wb = wood.Bits();
    const uint8_t* const mk = mask.data();
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const size_t row = size_t(y) * size_t(w);
            TColor32* __restrict o = wb + row;
            const uint8_t* __restrict m = mk + row;
            for (int x = 0; x < w; ++x) {
                const int d = offset[m[x]];
                const TColor32 c = o[x];
                o[x] = Color32(Clamp8(int(RedComponent(c)) + d), Clamp8(int(GreenComponent(c)) + d),
                               Clamp8(int(BlueComponent(c)) + d));
            }
        }
    });
    if (p.Press)
        SharpenBox(wood, 10, 4);
    picture = std::move(wood);
    return {};
}

// ---- Book illustration -------------------------------------------------------------

void AccentAges(TBitmap32& picture, int Mode, int Amount, int ContSat, bool bw, bool obvod)
{
    if (picture.Empty())
        return;
    const int w = picture.Width(), h = picture.Height();
    TBitmap32 bright = picture;
    AdjustBrightnessContrastSaturation32(bright, Amount, 0, Mode);
    if (bw)
        MonochromeBitmap(bright);

    uint8_t tone[256];
    NegativeThenContrast(tone, Amount, 2);
    std::vector<uint8_t> mask = SobelRedThrough(picture, tone);
    BoxFilterPlane(mask, w, h);

    if (obvod)
        picture.Clear(clBlack32);
    else if (std::abs(ContSat) > 3)
        AdjustSaturation(picture, ContSat);

    TColor32* const out = picture.Bits();
    const TColor32* const top = bright.ConstBits();
    const uint8_t* const mk = mask.data();
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const size_t row = size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                out[row + x] = Merge(out[row + x], top[row + x], mk[row + x]);
        }
    });
}

const TComicPreset& ComicPreset(int index)
{
    static constexpr TComicPreset kPresets[kComicPresetCount] = {
        {0, 0, false, 0, false},     // "Стандартная"
        {30, 80, false, 0, false},   // "Ультра-яркая"
        {80, -80, false, 80, false}, // "Светлые тона"
        {80, 0, true, -100, false},  // "Чёрно-белая"
        {70, 0, false, 0, true},     // "С обводкой"
    };
    return kPresets[std::clamp(index, 0, kComicPresetCount - 1)];
}

// ---- Glowing contours ---------------------------------------------------------------

void GlowSAges(TBitmap32& picture, int Mode, bool bw)
{
    if (picture.Empty())
        return;
    const int w = picture.Width(), h = picture.Height();
    uint8_t tone[256];
    NegativeThenContrast(tone, 90, 1);
    std::vector<uint8_t> mask = SobelRedThrough(picture, tone);
    if (bw) {
        // Blur(5) of the edge layer: only its red is read afterwards.
        TBitmap32 grey;
        grey.SetSizeUninitialized(w, h);
        TColor32* const g = grey.Bits();
        uint8_t* const m = mask.data();
        qv::ParallelFor(h, [&](int y0, int y1) {
            for (size_t i = size_t(y0) * size_t(w); i < size_t(y1) * size_t(w); ++i)
                g[i] = Color32(m[i], m[i], m[i]);
        });
        GaussianBlurBitmap32(grey, 5);
        const TColor32* const b = grey.ConstBits();
        qv::ParallelFor(h, [&](int y0, int y1) {
            for (size_t i = size_t(y0) * size_t(w); i < size_t(y1) * size_t(w); ++i)
                m[i] = RedComponent(b[i]);
        });
    }
    AdjustBrightnessContrastSaturation32(picture, 30, 0, Mode + 250);
    TColor32* const out = picture.Bits();
    const uint8_t* const mk = mask.data();
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const size_t row = size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                out[row + x] = Merge(out[row + x], clBlack32, mk[row + x]);
        }
    });
    if (!bw)
        BoxFilter3x3(picture);
}
