#include "effects/oneclick/OneClickEffects.h"

#include <QFileInfo>

#include <iterator>

#include "corrections/autofix/AutoFixes.h"
#include "effects/filters/DisplaceMap.h"
#include "effects/filters/Emboss.h"
#include "effects/filters/HueSatLight.h"
#include "effects/filters/LensEffects.h"
#include "effects/filters/PictureMix.h"
#include "effects/filters/TileImage.h"
#include "effects/filters/Watercolor.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/userdata/UserDataPath.h"

namespace {

using K = TOneClickKind;
using F = TOneClickFollowUp;

constexpr const char* kArt = "Эффекты художественные";
constexpr const char* kTunnel = "Эффекты тоннеля";
constexpr const char* kOptics = "Эффекты оптики";
constexpr const char* kHdr = "HDR";

TOneClickEffect Row(int n, const char* group, const char* word, bool wait, K kind)
{
    TOneClickEffect e;
    e.number = n;
    e.group = group;
    e.word = word;
    e.wait = wait;
    e.kind = kind;
    return e;
}

TOneClickEffect Relief(int n, const char* word, bool bump)
{
    TOneClickEffect e = Row(n, kArt, word, false, K::Emboss);
    e.bumpMap = bump;
    e.followUp = F::AutoContrast;
    return e;
}

TOneClickEffect Displacement(int n, const char* word, const char* map)
{
    TOneClickEffect e = Row(n, kArt, word, true, K::Displace);
    e.map = map;
    return e;
}

TOneClickEffect Tunnel(int n, const char* word, int num, int blur, int spec)
{
    TOneClickEffect e = Row(n, kTunnel, word, true, K::Tunnel);
    e.tunnelNum = num;
    e.tunnelBlur = blur;
    e.tunnelSpec = spec;
    return e;
}

TOneClickEffect Optics(int n, const char* word, float power)
{
    TOneClickEffect e = Row(n, kOptics, word, false, K::Bloat);
    e.power = power;
    return e;
}

TOneClickEffect Hdr(int n, const char* word, TParams params, F followUp)
{
    TOneClickEffect e = Row(n, kHdr, word, true, K::Hdr);
    e.hdr = params;
    e.followUp = followUp;
    e.wizardOrigin = false;
    return e;
}

// The command's place: menu item, submenu, the item before it, caption, function id.
TOneClickEffect At(TOneClickEffect e, const char* item, const char* parent, const char* after, const char* caption,
                   int functionId)
{
    e.menuItem = item;
    e.menuParent = parent;
    e.menuAfter = after;
    e.caption = caption;
    e.functionId = functionId;
    return e;
}

constexpr const char* kArtMenu = "ArtEffectsMI";
constexpr const char* kTunnelMenu = "TunnelEffectsMI";
constexpr const char* kOpticsMenu = "OpticsEffectsMI";
constexpr const char* kHdrMenu = "HDREffectsMI";

// clang-format off
const TOneClickEffect kTable[] = {
    At(Relief(173, "Барельеф", false),                        "N173", kArtMenu, nullptr, "Барельеф", 4191),
    At(Relief(178, "Цветной барельеф", true),                 "N178", kArtMenu, "N173", "Цветной рельеф", 4192),
    At(Row(175, kArt, "Акварель", true, K::Watercolour),      "N175", kArtMenu, "N178", "Акварель", 4193),
    At(Displacement(174, "Мокрое стекло", "Data/Plasma/903.bmp"), "N174", kArtMenu, "N175", "Мокрое стекло", 4194),
    At(Displacement(176, "Эффект ряби", "Data/Plasma/901.bmp"),   "N176", kArtMenu, "N174", "Эффект ряби", 4195),
    At(Displacement(180, "Изморозь", "Data/Plasma/502.jpg"),      "N180", kArtMenu, "N176", "Изморозь", 4196),
    Row(177, nullptr, nullptr, false, K::Spread),
    At(Tunnel(184, "Тоннель обычный", 10, 0, 0),  "N184", kTunnelMenu, nullptr, "Обычный тоннель", 4211),
    At(Tunnel(187, "Тоннель глубокий", 15, 3, 0), "N187", kTunnelMenu, "N184", "Глубокий тоннель", 4212),
    At(Tunnel(185, "Пирамида", 9, 1, 0),          "N185", kTunnelMenu, "N187", "Эффект пирамиды", 4213),
    At(Optics(193, "Отдаление", -0.12f),          "N193", kOpticsMenu, nullptr, "Отдаление", 4221),
    At(Optics(194, "Приближение", 0.11f),         "N194", kOpticsMenu, "N197", "Приближение", 4223),
    At(Optics(195, "Линза", 10.0f),               "N195", kOpticsMenu, "N199", "Эффект линзы", 4225),
    At(Optics(197, "Отдаление сильное", -0.21f),  "N197", kOpticsMenu, "N193", "Сильное отдаление", 4222),
    At(Optics(199, "Приближение сильное", 0.2f),  "N199", kOpticsMenu, "N194", "Сильное приближение", 4224),
    At(Hdr(216, "Максимальная детализация HDR", {190, 190, 95, 50, 80, 30, 100}, F::AutoLevels),
       "N216", kHdrMenu, "HDR3", "Максимальная детализация", 4233),
    At(Hdr(1002, "Псевдо HDR", {180, 180, 70, 50, 70, 50, 100}, F::None),
       "HDR2", kHdrMenu, nullptr, "Псевдо HDR", 4231),
    At(Hdr(1003, "Контрастный HDR", {180, 180, 70, 50, 70, 50, 100}, F::AutoContrast),
       "HDR3", kHdrMenu, "HDR2", "Контрастный HDR", 4232),
};
// clang-format on

constexpr double kDisplaceAmplitude = 0.03;  // raised to the routine's minimum 5
constexpr double kDisplacePeriod = 10;
constexpr uint32_t kEffectSeed = 0;

class TLibraryOps final : public TOneClickOps {
public:
    void Emboss(TBitmap32& p, TEmbossFilter& filter) override { filter.Emboss(p); }
    TEffectResult Watercolour(TBitmap32& p, int iterations) override
    {
        TMainWater water;
        TNoiseRandom rng(kEffectSeed);
        return water.RunClick(p, iterations, rng);
    }
    void HueSatLight(const TBitmap32& src, TBitmap32& dst, int hue, int saturation, int lightness) override
    {
        AdjustHueSatLight32(src, dst, hue, saturation, lightness);
    }
    TEffectResult LoadMap(const QString& dataPath, TBitmap32& map) override
    {
        const QString path = GetUserDataPath(dataPath);
        const TEffectResult missing =
            TEffectResult::Failed(QStringLiteral("Невозможно открыть файл.") + QLatin1Char('\n') + path);
        if (!QFileInfo(path).isFile())
            return missing;
        TBitmap32 read;
        QString error;
        if (!LoadImageFile32(path, read, nullptr, &error, TImageLoadOptions{}) || read.Empty())
            return missing;
        map = std::move(read);
        return {};
    }
    // Every pixel reads the picture as it was (never a pixel already moved),
    // so none moves further than the amplitude, and rows run in parallel.
    void Displace(TBitmap32& p, const TBitmap32& tiledMap, double amplitude, double period) override
    {
        const TBitmap32 before(p);
        DisplaceByMap(before, tiledMap, p, amplitude, period);
    }
    void Spread(TBitmap32& p, int radius) override
    {
        TNoiseRandom rng(kEffectSeed);
        SpreadPixels(p, radius, rng);
    }
    void Tunnel(TBitmap32& p, int num, int blur, int /*spec: no routine reads it*/) override { ::Tonnel(p, num, blur); }
    void Bloat(TBitmap32& p, float power) override { ApplyBloatDistortion(p, power); }
    void ShadowsHighlights(const TBitmap32& src, TBitmap32& p, const TParams& params) override
    {
        AdjustShadowsHighlights(src, p, params);
    }
    void AutoLevels(TBitmap32& p) override { TImaBest::AutoLevels(p); }
    void AutoContrast(TBitmap32& p) override { TImaBest::AutoContrast(p); }
};

}  // namespace

const TOneClickEffect* OneClickEffectTable(int* count)
{
    if (count)
        *count = int(std::size(kTable));
    return kTable;
}

const TOneClickEffect* FindOneClickEffect(int number)
{
    for (const TOneClickEffect& e : kTable)
        if (e.number == number)
            return &e;
    return nullptr;
}

TOneClickOps& LibraryOneClickOps()
{
    static TLibraryOps ops;
    return ops;
}

TEffectResult ApplyOneClickEffect(int number, TBitmap32& p, TOneClickOps& ops, TOneClickRun& run)
{
    const TOneClickEffect* e = FindOneClickEffect(number);
    if (!e || p.Empty())
        return {};
    switch (e->kind) {
    case K::None:
        break;
    case K::Emboss: {
        TEmbossFilter filter;
        filter.FAzimuth = 30;
        filter.FElevation = 45;
        filter.FDepth = 20;
        filter.FChannel = TColorChannel::ccRed;
        filter.FEmbossP = e->bumpMap ? TFunctionMode::fmBumpmap : TFunctionMode::fmEmboss;
        run.embossSet = true;
        run.embossAzimuth = filter.FAzimuth;
        run.embossElevation = filter.FElevation;
        run.embossDepth = filter.FDepth;
        run.embossBumpMap = e->bumpMap;
        run.embossChannel = int(filter.FChannel);
        ops.Emboss(p, filter);
        break;
    }
    case K::Watercolour: {
        run.artDet = TMainWater::IterationsFor(p.Width());
        TBitmap32 water(p);
        if (TEffectResult r = ops.Watercolour(water, run.artDet); !r)
            return r;
        // Saturated in place and handed over: the input is the history's,
        // and a result beside the simulation's would be a third picture.
        ops.HueSatLight(water, water, 0, 150, 0);
        p = std::move(water);
        break;
    }
    case K::Displace: {
        TBitmap32 tile;
        if (TEffectResult r = ops.LoadMap(QString::fromUtf8(e->map), tile); !r)
            return r;
        TBitmap32 tiled(p.Width(), p.Height());
        TileImageBT(tile, tiled);
        ops.Displace(p, tiled, kDisplaceAmplitude, kDisplacePeriod);
        break;
    }
    case K::Spread:
        ops.Spread(p, RoundHalfEven(p.Width() / 200.0));
        break;
    case K::Tunnel:
        ops.Tunnel(p, e->tunnelNum, e->tunnelBlur, e->tunnelSpec);
        break;
    case K::Bloat:
        ops.Bloat(p, e->power);
        break;
    case K::Hdr: {
        const bool ownSource = !run.hdrSource || run.hdrSource->Width() != p.Width() ||
                               run.hdrSource->Height() != p.Height();
        if (ownSource) {
            const TBitmap32 source(p);
            ops.ShadowsHighlights(source, p, e->hdr);
        } else {
            ops.ShadowsHighlights(*run.hdrSource, p, e->hdr);
        }
        break;
    }
    }
    switch (e->followUp) {
    case F::None: break;
    case F::AutoLevels: ops.AutoLevels(p); break;
    case F::AutoContrast: ops.AutoContrast(p); break;
    }
    return {};
}
