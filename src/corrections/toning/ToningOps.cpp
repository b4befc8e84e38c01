/*
 * Tints a photo with one colour and keeps the settings for it. A run goes through ApplyToning:
 * PrepareToningBase changes saturation and then contrast, and BlendToningLayer lays the colour
 * over the result. All of this happens in place, so a second run must start from an untouched copy
 * of the photo. LoadToningSettings clamps what it reads from the registry, while
 * SaveToningSettings writes the values as given. TToningChoice holds the only mutable state here
 * and decides what a strength change must redo.
 */
#include "corrections/toning/ToningOps.h"

#include <algorithm>
#include <cmath>

#include "corrections/ops/ToneOps.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/LayerBlend.h"
#include "platform/parallel/ParallelFor.h"
#include "platform/win/TRegistry.h"
#include "shell/lang/QovLocalization.h"

const QString kToningFormName = QStringLiteral("FormToning");

namespace {

struct TNamedColour {
    int value;
    const char* name;
};

// Windows colour values: red in the low byte, then green, then blue.
constexpr TNamedColour kColours[kToningColourCount] = {
    {35564, "Тёплый фильтр 85"},      {38650, "Тёплый фильтр LBA"},    {1290731, "Тёплый фильтр 81"},
    {16739584, "Холодный фильтр 80"}, {16735488, "Холодный фильтр LBB"}, {16758016, "Холодный фильтр 82"},
    {1710826, "Красный"},             {1541363, "Оранжевый"},           {1958905, "Жёлтый"},
    {1689881, "Зелёный"},             {15387421, "Голубой"},            {15349021, "Синий"},
    {15343003, "Фиолетовый"},         {14883043, "Пурпурный"},          {3373740, "Сепия"},
    {255, "Глубокий красный"},        {13443584, "Глубокий синий"},     {36096, "Глубокий изумрудный"},
    {54783, "Глубокий жёлтый"},       {11649536, "Под водой"},
};

// The position is the list index, so the order must match the captions in ToningBlendCaption.
// ToningBlendIndex searches this table the other way round, which also makes it the list of
// accepted codes.
constexpr int kBlendCodes[kToningBlendCount] = {ielNormal,  ielAdd,       ielSub,        ielAverage, ielScreen,
                                                ielOverlay, ielHardLight, ielSoftLight, ielColor};

// A value that throws on reading is handled like an absent one: both fall through to the end, set
// missing and return def.
int ReadInt(const TRegistry& r, const QString& name, int def, bool* missing = nullptr)
{
    if (missing)
        *missing = false;
    try {
        if (r.ValueExists(name))
            return r.ReadInteger(name);
    } catch (const std::exception&) {
    }
    if (missing)
        *missing = true;
    return def;
}

bool ReadBool(const TRegistry& r, const QString& name, bool def)
{
    try {
        if (r.ValueExists(name))
            return r.ReadBool(name);
    } catch (const std::exception&) {
    }
    return def;
}

QString Name(const char* value) { return kToningFormName + QLatin1String(value); }

}  // namespace

// The exact product with the double constant, rounded halves to even: long
// double holds it closely enough that 10 * 2.55 stays below 25.5.
int AutoContrastFor(int opaque) { return int(std::nearbyintl((long double)opaque * 3.3333333333333333)); }

// Strength 7 gives 17.85 and so 18. The clamp must come before the narrowing: 101 would give 258,
// which wraps to 2 in a byte.
uint8_t LayerTransparencyFor(int opaque)
{
    return uint8_t(std::clamp(int(std::nearbyintl((long double)opaque * 2.55)), 0, 255));
}

// With ContrastAuto set, the hand-set Contrast is ignored but kept, so switching back restores it.
// Strength 7 gives 23 and strength 30 gives 100, the top of the contrast range.
int TToningSettings::EffectiveContrast() const { return ContrastAuto ? AutoContrastFor(Opaque) : Contrast; }

TToningSettings ToningRegistryDefaults() { return TToningSettings{}; }

// The same look as a default TPresetRecord, and as the fallbacks ReadPresetLibrary uses for absent
// elements; change them together.
TToningSettings ToningBuiltInDefaults() { return TToningSettings{33023, 7, 14, 0, false, 0}; }

// Each cast keeps only the low eight bits, so the top byte of value is dropped. 33023 is 0x0080FF
// and gives red 255, green 128, blue 0.
TColor32 WindowsColorToColor32(int value)
{
    const uint32_t v = uint32_t(value);
    return Color32(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
}

// Alpha is left out, so the result stays within 0..0xFFFFFF, the range ClampToningSettings keeps.
int Color32ToWindowsColor(TColor32 c)
{
    return int(RedComponent(c)) | (int(GreenComponent(c)) << 8) | (int(BlueComponent(c)) << 16);
}

// The 0 for a bad index is not a value in the table, so ToningColourIndex turns it back into -1.
int ToningColourValue(int index) { return index >= 0 && index < kToningColourCount ? kColours[index].value : 0; }

QString ToningColourName(int index)
{
    return index >= 0 && index < kToningColourCount ? QString::fromUtf8(kColours[index].name) : QString();
}

int ToningColourIndex(int value)
{
    for (int i = 0; i < kToningColourCount; ++i)
        if (kColours[i].value == value)
            return i;
    return -1;
}

int ToningBlendCode(int index) { return index >= 0 && index < kToningBlendCount ? kBlendCodes[index] : 0; }

// The table holds addresses, so each call returns the caption's text as it is at that moment. Its
// order must follow kBlendCodes.
QString ToningBlendCaption(int index)
{
    const QString* captions[kToningBlendCount] = {&CAPTION_RENDER_0_NORMAL,     &CAPTION_RENDER_1_ADD_ADDITIVE,
                                                  &CAPTION_RENDER_2_SUB_DIFFERENCE, &CAPTION_RENDER_10_AVERAGE,
                                                  &CAPTION_RENDER_11_SCREEN,    &CAPTION_RENDER_14_OVERLAY,
                                                  &CAPTION_RENDER_15_HARDLIGHT, &CAPTION_RENDER_16_SOFTLIGHT,
                                                  &CAPTION_RENDER_36_COLOR};
    return index >= 0 && index < kToningBlendCount ? *captions[index] : QString();
}

int ToningBlendIndex(int code)
{
    for (int i = 0; i < kToningBlendCount; ++i)
        if (kBlendCodes[i] == code)
            return i;
    return -1;
}

TToningSettings ClampToningSettings(TToningSettings s)
{
    s.Opaque = std::clamp(s.Opaque, 0, 30);
    s.Contrast = std::clamp(s.Contrast, -100, 100);
    s.Saturation = std::clamp(s.Saturation, -100, 100);
    if (ToningBlendIndex(s.RenderOperaton) < 0)
        s.RenderOperaton = ielNormal;
    // Keeps the three colour bytes and makes a negative value valid: -1 becomes 0xFFFFFF.
    s.Colorize &= 0xFFFFFF;
    return s;
}

void ApplyToningSaturation(TBitmap32& bmp, int saturation)
{
    saturation = std::clamp(saturation, -100, 100);
    // Leaves before BitsKeepingAlpha, so a shared picture is not copied when nothing would change.
    if (saturation == 0 || bmp.Empty())
        return;
    // In hundredths: Y100 = 30 R + 59 G + 11 B exactly, so the result is
    // (100 Y100 + (100 v - Y100) * k) / 10000 with k = saturation + 100,
    // rounded half away from zero by integer arithmetic.
    const int k = saturation + 100;
    const int w = bmp.Width();
    // With saturation -10, k is 90. The pixel 200, 100, 50 has y100 = 12450, so red is (1245000 +
    // 7550 * 90) / 10000 = 192.45, stored as 192; green becomes 102 and blue 57. Above k = 100 a
    // channel can leave 0..255, hence the clamp.
    auto channel = [k](int v, int y100) {
        const int num = 100 * y100 + (100 * v - y100) * k;  // >= -2550000 * 2, fits easily
        const int r = num >= 0 ? (num + 5000) / 10000 : -((-num + 5000) / 10000);
        return TColor32(std::clamp(r, 0, 255));
    };
    TColor32* const bits = bmp.BitsKeepingAlpha();  // a shared picture gets its own memory here, once
    // Each pixel depends only on itself and each band writes only its own rows, so the bands need
    // no locking and no second bitmap.
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* p = bits + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const TColor32 c = p[x];
                const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
                const int y100 = 30 * r + 59 * g + 11 * b;
                p[x] = (c & 0xFF000000u) | (channel(r, y100) << 16) | (channel(g, y100) << 8) | channel(b, y100);
            }
        }
    });
}

// The order matters: contrast works on channels that saturation has already rounded and clamped,
// so swapping the calls would change the picture.
void PrepareToningBase(TBitmap32& bmp, const TToningSettings& s)
{
    ApplyToningSaturation(bmp, s.Saturation);
    ApplyContrast(bmp, s.EffectiveContrast());
}

// Repeats the checks on code and strength because s may come straight from a caller, without
// ClampToningSettings.
void BlendToningLayer(TBitmap32& bmp, const TToningSettings& s)
{
    const int code = ToningBlendIndex(s.RenderOperaton) < 0 ? ielNormal : s.RenderOperaton;
    BlendSolid32(bmp, WindowsColorToColor32(s.Colorize), TIELayerOp(code), LayerTransparencyFor(std::max(0, s.Opaque)));
}

void ApplyToning(TBitmap32& bmp, const TToningSettings& s)
{
    PrepareToningBase(bmp, s);
    BlendToningLayer(bmp, s);
}

// The longer side picks the side that is fitted: on a 1920 x 1080 screen, 4000 x 2000 becomes 1920
// x 960 and 3000 x 4000 becomes 810 x 1080. The computed side is held at 1 or more, so a very
// narrow photo never rounds to nothing.
QSize ToningScreenSize(QSize image, QSize screen)
{
    const int w = image.width(), h = image.height();
    const int sw = std::max(1, screen.width()), sh = std::max(1, screen.height());
    if (w <= 0 || h <= 0)
        return image;
    auto byWidth = [&] { return QSize(sw, std::max(1, int(std::lround(double(h) * sw / w)))); };
    auto byHeight = [&] { return QSize(std::max(1, int(std::lround(double(w) * sh / h))), sh); };
    if (w >= sw)
        return w < h ? byHeight() : byWidth();
    if (h >= sh)
        return h < w ? byWidth() : byHeight();
    return image;
}

// Smaller photos are enlarged too: 48 x 24 becomes 96 x 48. A square one takes the last return and
// gives 96 x 96.
QSize ToningThumbSize(QSize image)
{
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0)
        return image;
    if (h > w)
        return QSize(std::max(1, int(std::lround(double(w) * 96 / h))), 96);
    return QSize(96, std::max(1, int(std::lround(double(h) * 96 / w))));
}

void SharpenBox3(TBitmap32& bmp, int intensity)
{
    if (bmp.Empty() || intensity == 0)
        return;
    // The neighbours must be read from unchanged pixels; reading from bmp would mix in rows and
    // columns already sharpened.
    const TBitmap32 src(bmp);
    const int w = bmp.Width(), h = bmp.Height();
    const TColor32* const from = src.ConstBits();
    TColor32* const to = bmp.BitsKeepingAlpha();  // detaches from src before the bands start
    auto row = [&](int y) { return from + size_t(y) * size_t(w); };
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // Clamped row and column numbers keep the count at nine samples even at a corner, so
            // the divisor 9 inside the formula holds everywhere.
            const TColor32* rows[3] = {row(std::max(0, y - 1)), row(y), row(std::min(h - 1, y + 1))};
            TColor32* d = to + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const int xs[3] = {std::max(0, x - 1), x, std::min(w - 1, x + 1)};
                TColor32 out = rows[1][x] & 0xFF000000u;
                // Shifts 0, 8 and 16 cover blue, green and red; alpha was already taken from the
                // centre pixel. For v = 100 among eight neighbours of 90, sum is 820, and
                // intensity 6 gives num = 9480 and a result of 105. A flat area has 9 * v equal to
                // sum and stays as it is.
                for (int shift = 0; shift <= 16; shift += 8) {
                    int sum = 0;
                    for (const TColor32* r : rows)
                        for (int xi : xs)
                            sum += int((r[xi] >> shift) & 0xFF);
                    const int v = int((rows[1][x] >> shift) & 0xFF);
                    // v + (v - sum / 9) * intensity / 10, in ninetieths, rounded.
                    const int num = 90 * v + (9 * v - sum) * intensity;
                    const int r = num >= 0 ? (num + 45) / 90 : -((-num + 45) / 90);
                    out |= TColor32(std::clamp(r, 0, 255)) << shift;
                }
                d[x] = out;
            }
        }
    });
}

TBitmap32 ReduceForToningPreview(const TBitmap32& photo, QSize screen)
{
    const QSize size = ToningScreenSize(QSize(photo.Width(), photo.Height()), screen);
    // An empty photo also leaves here, since ToningScreenSize returns such a size unchanged.
    if (size == QSize(photo.Width(), photo.Height()))
        return photo;
    TBitmap32 reduced;
    ResizeBitmap32(photo, reduced, size.width(), size.height(), TLinearResampler());
    SharpenBox3(reduced, 6);
    return reduced;
}

// Only the colour's absence is reported; the other values fall back silently. Clamping comes last,
// so it covers every stored number.
TToningSettings LoadToningSettings(const TRegistry& registry, bool* colourMissing)
{
    const TToningSettings d = ToningRegistryDefaults();
    TToningSettings s;
    bool missing = false;
    s.Colorize = ReadInt(registry, Name("Colorize"), d.Colorize, &missing);
    if (colourMissing)
        *colourMissing = missing;
    s.Opaque = ReadInt(registry, Name("Opaque"), d.Opaque);
    s.RenderOperaton = ReadInt(registry, Name("RenderOperaton"), d.RenderOperaton);
    s.Contrast = ReadInt(registry, Name("Contrast"), d.Contrast);
    s.ContrastAuto = ReadBool(registry, Name("ContrastAuto"), d.ContrastAuto);
    s.Saturation = ReadInt(registry, Name("Saturation"), d.Saturation);
    return ClampToningSettings(s);
}

void SaveToningSettings(TRegistry& registry, const TToningSettings& s)
{
    registry.WriteInteger(Name("Colorize"), s.Colorize);
    registry.WriteInteger(Name("Opaque"), s.Opaque);
    registry.WriteInteger(Name("RenderOperaton"), s.RenderOperaton);
    registry.WriteBool(Name("ContrastAuto"), s.ContrastAuto);
    registry.WriteInteger(Name("Contrast"), s.Contrast);
    registry.WriteInteger(Name("Saturation"), s.Saturation);
}

int ReadToningLastIdActivePreset(const TRegistry& registry, int def)
{
    return ReadInt(registry, Name("LastIdActivePreset"), def);
}

void WriteToningLastIdActivePreset(TRegistry& registry, int id) { registry.WriteInteger(Name("LastIdActivePreset"), id); }

// Chooses how much the next run must redo. The caller carries out the returned action, while the
// process and the active ID are changed here.
TToningChoice::TStrengthAction TToningChoice::StrengthChanged(int selectedIndex)
{
    TStrengthAction a;
    if (NilPresetIsActive) {
        MainToningProcess = toprMakeToningCurrent;
        // An ID of 0 blocks DelayedRunAllowed, so it must become -1 or the timer started below
        // would lead to no run.
        if (LastIdActivePreset == 0) {
            LastIdActivePreset = -1;
            NilPresetIsActive = false;
        }
        a.restartTimer = true;
    } else if (selectedIndex != 0) {
        // A full run already waiting for own settings must not be narrowed to the strength step,
        // or their other changes would be lost.
        if (!(MainToningProcess == toprMakeToningCurrent && LastIdActivePreset == -1))
            MainToningProcess = toprOpaque;
        // Also reached with selectedIndex -1, when no thumbnail is selected.
        a.restartTimer = true;
    } else if (LastIdActivePreset < 1) {
        a.deselectStrip = true;
        MainToningProcess = toprMakeToningCurrent;
        a.restartTimer = true;
    } else {
        // The untoned entry is selected while a preset's ID is still active. The timer and
        // MainToningProcess are left alone, because the caller is asked to load that preset again.
        a.reloadActivePreset = true;
    }
    return a;
}
