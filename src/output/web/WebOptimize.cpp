#include "output/web/WebOptimize.h"

#include <algorithm>
#include <cmath>

#include "effects/filters/Convolve.h"
#include "output/jpeg/JpegOptimize.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "text/render/Gradient.h"

namespace {

int RoundEven(double v) { return int(std::nearbyint(v)); }

}  // namespace

int SharpAmount(TSharp sharp)
{
    switch (sharp) {
    case TSharp::shLight: return 1;
    case TSharp::shMiddle: return 3;
    case TSharp::shHigh: return 6;
    default: return 0;
    }
}

void TSizedElement::AddMassEl(int size, int quality)
{
    for (const auto& pair : MassSizes)
        if (pair[0] == size)
            return;
    MassSizes.push_back({size, quality});
}

int TSizedElManager::IsEquilEl(const TSizedBaseParams& key) const
{
    for (size_t i = 0; i < MassElSizes.size(); ++i)
        if (MassElSizes[i]->IsEquilEl(key))
            return int(i);
    return -1;
}

int TSizedElManager::GetQualityEl(const TSizedBaseParams& key, int size) const
{
    const int i = IsEquilEl(key);
    if (i < 0)
        return -1;
    for (const auto& pair : MassElSizes[size_t(i)]->MassSizes)
        if (pair[0] == size)
            return pair[1];
    return -1;
}

int TSizedElManager::GetSizeEl(const TSizedBaseParams& key, int quality) const
{
    const int i = IsEquilEl(key);
    if (i < 0)
        return -1;
    for (const auto& pair : MassElSizes[size_t(i)]->MassSizes)
        if (pair[1] == quality)
            return pair[0];
    return -1;
}

void TSizedElManager::AddMassEl(const TSizedBaseParams& key, int size, int quality)
{
    const int i = IsEquilEl(key);
    if (i >= 0) {
        MassElSizes[size_t(i)]->AddMassEl(size, quality);
        return;
    }
    auto el = std::make_unique<TSizedElement>();
    el->SetBaseParams(key);
    el->AddMassEl(size, quality);
    MassElSizes.push_back(std::move(el));
}

TWebEncoder DefaultWebEncoder()
{
    return [](const TBitmap32& picture, int quality, int smooth, QByteArray& out, QString* error) {
        TJpegEncodeParams params;
        params.Quality = std::clamp(quality, 1, 100);
        params.Smoothing = std::clamp(smooth, 0, 100);
        return EncodeJpegToMemory(JpegRowsOf(picture), params, out, error);
    };
}

TQualitySearchResult GetQualityOptimizeHalf(const TQualitySearch& search, TSizedElManager& cache,
                                            const TWebMeasure& measure)
{
    TQualitySearchResult r;
    if (search.Manual) {
        r.Quality = std::clamp(search.Quality, 1, 100);
        return r;
    }
    if (search.FirstPass) {
        r.Quality = 80;
        return r;
    }
    const int cached = cache.GetQualityEl(search.Key, search.TargetKb);
    if (cached > 0) {
        r.Quality = std::clamp(cached, 1, 100);
        r.LastSizeKb = search.TargetKb;
        return r;
    }
    double step = 100;
    int quality = 100;
    for (;;) {
        int size = cache.GetSizeEl(search.Key, quality);
        if (size < 0) {
            size = measure(quality);
            ++r.Measures;
            if (size < 0) {
                r.Failed = true;
                return r;
            }
            cache.AddMassEl(search.Key, size, quality);
        }
        r.LastSizeKb = size;
        if (step < 0.5 || size == search.TargetKb)
            break;
        step /= 2;
        if (size < search.TargetKb) {
            quality += RoundEven(step);
            // Above 100 there is nothing better to measure: the largest file
            // the encoder makes is the answer.
            if (quality > 100) {
                quality = 100;
                break;
            }
        } else {
            quality = std::max(1, quality - RoundEven(step));
        }
    }
    r.Quality = quality;
    return r;
}

TWebPassResult StartWebOptimize(const TBitmap32& source, const TWebPassSettings& settings, TWebPassState& state,
                                TSizedElManager& cache, const TWebEncoder& encoder)
{
    TWebPassResult r;
    const int width = std::max(1, settings.PxWidth);
    const int height = std::max(1, settings.PxHeight);
    if (source.Empty()) {
        r.Error = QStringLiteral("Нет изображения.");
        return r;
    }
    if (width != state.OptimizedWidth || height != state.OptimizedHeight ||
        settings.Algorithm != state.OptimizedAlgorithm || state.Sized.Empty()) {
        state.Sized.SetSize(width, height);
        StretchNearest(source, state.Sized);
        state.OptimizedWidth = width;
        state.OptimizedHeight = height;
        state.OptimizedAlgorithm = settings.Algorithm;
    }

    const int amount = SharpAmount(settings.Sharp);
    TBitmap32 sharpened;
    const TBitmap32* picture = &state.Sized;
    if (amount > 0) {
        if (width >= 2 && height >= 2) {
            SharpenBitmap32(&sharpened, &state.Sized, 0, float(amount));
            picture = &sharpened;
        } else {
            r.RewriteTarget = true;
        }
    }

    TQualitySearch search;
    search.Manual = settings.Manual;
    search.Quality = settings.Quality;
    search.FirstPass = settings.FirstPass;
    search.TargetKb = settings.TargetKb;
    search.Key = {width, height, settings.Percent, settings.Smooth, uint8_t(settings.Algorithm), settings.Sharp};
    QString error;
    QByteArray scratch;
    const TQualitySearchResult found =
        GetQualityOptimizeHalf(search, cache, [&](int quality) {
            if (!encoder(*picture, quality, settings.Smooth, scratch, &error))
                return -1;
            return KilobytesOf(double(scratch.size()));
        });
    r.Measures = found.Measures;
    if (found.Failed) {
        r.Error = error;
        return r;
    }
    r.Quality = found.Quality;
    if (!encoder(*picture, r.Quality, settings.Smooth, r.Jpeg, &r.Error))
        return r;
    r.SizeKb = KilobytesOf(double(r.Jpeg.size()));
    if (!DecodeJpegToBitmap32(r.Jpeg, r.Shown, &r.Error))
        return r;
    r.Ok = true;
    return r;
}

QString WebSizeSuffix(int sizeKb, int fullQualityKb, bool untouched)
{
    if (untouched)
        return QStringLiteral("(100%)");
    if (fullQualityKb <= 0)
        return {};
    const int ratio = RoundEven(sizeKb / (fullQualityKb / 100.0));
    if (sizeKb < fullQualityKb)
        return QStringLiteral("(%1%)").arg(ratio - 100);
    return QStringLiteral("(%1%)").arg(ratio);
}

int SizePresetPxValue(TSizePreset preset, int pictureWidth, int pictureHeight, int pxWidth, int pxHeight)
{
    const int longer = std::max(pictureWidth, pictureHeight);
    int value = longer;
    switch (preset) {
    case TSizePreset::spreFull: value = longer; break;
    case TSizePreset::spreEconomy: value = 800; break;
    case TSizePreset::spreOptimal: value = 1200; break;
    case TSizePreset::spreHD: value = 1920; break;
    case TSizePreset::spreUser: value = std::max(pxWidth, pxHeight); break;
    }
    return std::max(1, std::min(value, longer));
}

TWebSizes SizesFromWidth(int width, double koef, int pictureWidth)
{
    TWebSizes s;
    s.Width = std::max(1, width);
    s.Height = std::max(1, RoundEven(s.Width / koef));
    s.Percent = std::max(1, RoundEven(s.Width / (pictureWidth / 100.0)));
    return s;
}

TWebSizes SizesFromHeight(int height, double koef, int pictureWidth)
{
    TWebSizes s;
    s.Height = std::max(1, height);
    s.Width = std::max(1, RoundEven(s.Height * koef));
    s.Percent = std::max(1, RoundEven(s.Width / (pictureWidth / 100.0)));
    return s;
}

TWebSizes SizesFromPercent(int percent, double koef, int pictureWidth)
{
    TWebSizes s;
    s.Percent = std::max(1, percent);
    s.Width = std::max(1, RoundEven(pictureWidth / 100.0 * s.Percent));
    s.Height = std::max(1, RoundEven(s.Width / koef));
    return s;
}

std::optional<TWebSizes> SizesFromPreset(TSizePreset preset, int pictureWidth, int pictureHeight, int pxWidth,
                                         int pxHeight)
{
    if (preset == TSizePreset::spreUser)
        return std::nullopt;
    const int value = SizePresetPxValue(preset, pictureWidth, pictureHeight, pxWidth, pxHeight);
    const double koef = double(pictureWidth) / double(std::max(1, pictureHeight));
    if (pictureWidth > pictureHeight)
        return SizesFromWidth(value, koef, pictureWidth);
    return SizesFromHeight(value, koef, pictureWidth);
}
