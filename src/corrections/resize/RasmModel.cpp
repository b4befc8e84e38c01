#include "corrections/resize/RasmModel.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>

#include "platform/imagesuite/PictureResolution.h"

QStringList TRasmModel::PresetTexts()
{
    // Items 10 and 11 are written with the Cyrillic letter between the numbers.
    return {QStringLiteral("Свободно"),       QStringLiteral("Фото 9 x 13"),  QStringLiteral("Фото 10 x 15"),
            QStringLiteral("Фото 13 x 18"),   QStringLiteral("Фото 15 x 21"), QStringLiteral("Фото 20 x 30"),
            QStringLiteral("Лист A4"),        QStringLiteral("720 x 576 DV"), QStringLiteral("800 x 600"),
            QStringLiteral("1024 x 768"),     QStringLiteral("1280 х 1024"),  QStringLiteral("1600 х 1200"),
            QStringLiteral("1920 x 1080 HD")};
}

double TRasmModel::PxToSm(int px, int dpi, int unit)
{
    const double inches = double(px) / std::max(1, dpi);
    return unit == umCm ? inches * 2.54 : inches;
}

int TRasmModel::SmToPx(double sm, int dpi, int unit)
{
    const double inches = unit == umCm ? sm / 2.54 : sm;
    const double px = std::nearbyint(std::max(1, dpi) * inches);
    // Far beyond the cap, so that the cap still sees which side is larger.
    return int(std::clamp(px, 0.0, 1e9));
}

int TRasmModel::ClampPx(long long v) { return int(std::clamp<long long>(v, 1, kMaxPixels)); }

double TRasmModel::Round2(double v) { return std::nearbyint(v * 100.0) / 100.0; }

void TRasmModel::PrintFromPixels()
{
    m_smW = std::clamp(Round2(PxToSm(m_pxW, m_dpi, m_unit)), kMinPrint, kMaxPrint);
    m_smH = std::clamp(Round2(PxToSm(m_pxH, m_dpi, m_unit)), kMinPrint, kMaxPrint);
}

void TRasmModel::PixelsFromPrint()
{
    m_pxW = SmToPx(m_smW, m_dpi, m_unit);
    m_pxH = SmToPx(m_smH, m_dpi, m_unit);
}

bool TRasmModel::CapPixels()
{
    const int oldW = m_pxW, oldH = m_pxH;
    const bool keep = m_saveProp && m_koef != 0;
    if (std::max(m_pxW, m_pxH) > kMaxPixels) {
        if (m_pxW < m_pxH) {
            m_pxH = kMaxPixels;
            if (keep)
                m_pxW = int(std::nearbyint(m_koef * kMaxPixels));
        } else {
            m_pxW = kMaxPixels;
            if (keep)
                m_pxH = int(std::nearbyint(kMaxPixels / m_koef));
        }
    }
    m_pxW = ClampPx(m_pxW);
    m_pxH = ClampPx(m_pxH);
    return m_pxW != oldW || m_pxH != oldH;
}

void TRasmModel::Prepare(int w, int h, double fileDpi, bool keepPixels)
{
    m_inProcess = true;
    auto done = qScopeGuard([this] { m_inProcess = false; });
    m_oldW = std::max(0, w);
    m_oldH = std::max(0, h);
    // A file without a resolution says 0: it counts as a screen picture of
    // 96 DPI (every conversion divides by the resolution).
    if (!std::isfinite(fileDpi) || fileDpi <= 0)
        fileDpi = DefaultPictureDpi;
    m_dpi = int(std::clamp(std::nearbyint(fileDpi), 1.0, double(kMaxDpi)));
    m_koef = m_oldW > 0 && m_oldH > 0 ? double(m_oldW) / m_oldH : 0.0;
    if (keepPixels)
        return;
    // A picture larger than the fields can hold shows at the largest size
    // they hold, in its own proportion.
    m_pxW = std::max(1, m_oldW);
    m_pxH = std::max(1, m_oldH);
    CapPixels();
    m_unit = m_lastSmInch = umCm;
    m_preset = 0;
    PrintFromPixels();
}

void TRasmModel::Recalc(TField changed)
{
    if (m_inProcess)
        return;
    {
        m_inProcess = true;
        auto done = qScopeGuard([this] { m_inProcess = false; });
        CapPixels();
        const bool keep = m_saveProp && m_koef != 0;
        switch (changed) {
        case TField::PxW:
            if (keep)
                m_pxH = int(std::clamp(std::nearbyint(m_pxW / m_koef), 1.0, 1e9));
            CapPixels();
            PrintFromPixels();
            break;
        case TField::PxH:
            if (keep)
                m_pxW = int(std::clamp(std::nearbyint(m_koef * m_pxH), 1.0, 1e9));
            CapPixels();
            PrintFromPixels();
            break;
        case TField::SmW:
            if (m_smW <= 0)
                break;  // an emptied print field leaves the pixels alone
            if (keep)
                m_smH = std::clamp(Round2(m_smW / m_koef), kMinPrint, kMaxPrint);
            PixelsFromPrint();
            if (CapPixels())
                PrintFromPixels();
            break;
        case TField::SmH:
            if (m_smH <= 0)
                break;
            if (keep)
                m_smW = std::clamp(Round2(m_koef * m_smH), kMinPrint, kMaxPrint);
            PixelsFromPrint();
            if (CapPixels())
                PrintFromPixels();
            break;
        case TField::SmDP:
            if (m_dpi > 1) {
                PixelsFromPrint();
                if (CapPixels())
                    PrintFromPixels();
            }
            break;
        case TField::Unit: break;
        }
    }
    if (!m_presetInProcess)
        m_preset = 0;
}

void TRasmModel::SetPxW(int value)
{
    value = ClampPx(value);
    if (value == m_pxW)
        return;
    m_pxW = value;
    Recalc(TField::PxW);
}

void TRasmModel::SetPxH(int value)
{
    value = ClampPx(value);
    if (value == m_pxH)
        return;
    m_pxH = value;
    Recalc(TField::PxH);
}

void TRasmModel::SetSmW(double value)
{
    value = std::isfinite(value) ? std::clamp(Round2(value), kMinPrint, kMaxPrint) : kMinPrint;
    if (value == m_smW)
        return;
    m_smW = value;
    Recalc(TField::SmW);
}

void TRasmModel::SetSmH(double value)
{
    value = std::isfinite(value) ? std::clamp(Round2(value), kMinPrint, kMaxPrint) : kMinPrint;
    if (value == m_smH)
        return;
    m_smH = value;
    Recalc(TField::SmH);
}

void TRasmModel::SetDpi(int value)
{
    value = std::clamp(value, 1, kMaxDpi);
    if (value == m_dpi)
        return;
    m_dpi = value;
    Recalc(TField::SmDP);
}

void TRasmModel::SetUnit(int unit)
{
    unit = unit == umInch ? umInch : umCm;
    m_unit = unit;
    if (unit != m_lastSmInch) {
        const double f = unit == umCm ? 2.54 : 1 / 2.54;
        m_smW = std::clamp(Round2(m_smW * f), kMinPrint, kMaxPrint);
        m_smH = std::clamp(Round2(m_smH * f), kMinPrint, kMaxPrint);
        m_lastSmInch = unit;
    }
    Recalc(TField::Unit);
}

void TRasmModel::SetSaveProp(bool on)
{
    const bool ticked = on && !m_saveProp;
    m_saveProp = on;
    if (ticked)
        ProportionalBack();
}

void TRasmModel::ProportionalBack()
{
    if (m_koef == 0 || m_oldW <= 0 || m_oldH <= 0)
        return;
    auto ratio = [](double a, double b) { return std::max(a, b) / std::max(1.0, std::min(a, b)); };
    const double bw = ratio(m_pxW, m_oldW), bh = ratio(m_pxH, m_oldH);
    // Sides already in the proportion, one of them worked out from the
    // other and rounded (a recorded step on a picture of its size), stay as
    // they are: working either out again could move it by one.
    const bool inProportion = std::llround(m_pxW / m_koef) == m_pxH || std::llround(m_pxH * m_koef) == m_pxW;
    if (inProportion && std::max(m_pxW, m_pxH) <= kMaxPixels) {
        PrintFromPixels();
        if (!m_presetInProcess)
            m_preset = 0;
        return;
    }
    const bool heightFollows = bh >= bw;
    const double v = heightFollows ? m_pxW / m_koef : m_pxH * m_koef;
    const bool capped = v > kMaxPixels;
    const int follower = capped ? kMaxPixels : ClampPx(std::llround(v));
    (heightFollows ? m_pxH : m_pxW) = follower;
    // The side that stayed is kept as it is: working it out again from the
    // rounded side would move it by one (1500 wide on a 6840 x 4840 picture
    // gives 1061 high, and 1061 high would give 1499 wide). Only a side held
    // at the cap makes the other follow it.
    if (capped) {
        Recalc(heightFollows ? TField::PxH : TField::PxW);
        return;
    }
    PrintFromPixels();
    if (!m_presetInProcess)
        m_preset = 0;
}

void TRasmModel::ApplyPreset(int index)
{
    if (index < 0 || index >= kPresetCount)
        return;
    m_presetInProcess = true;
    auto done = qScopeGuard([this] { m_presetInProcess = false; });
    m_preset = index;
    if (index == 0)
        return;
    struct Size {
        double a, b;
    };
    // Long side first; a portrait picture takes them the other way round.
    static const Size print[] = {{13, 9}, {15, 10}, {18, 13}, {21, 15}, {30, 20}, {29.7, 21}};
    static const Size pixels[] = {{720, 576}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}, {1920, 1080}};
    const bool landscape = m_koef >= 1;
    if (index <= 6) {
        const Size s = print[index - 1];
        m_unit = m_lastSmInch = umCm;
        SetDpi(300);
        SetSmW(landscape ? s.a : s.b);
        SetSmH(landscape ? s.b : s.a);
    } else {
        const Size s = pixels[index - 7];
        SetDpi(72);
        SetPxW(int(landscape ? s.a : s.b));
        SetPxH(int(landscape ? s.b : s.a));
    }
}

void TRasmModel::FillQuietly(int presetIndex, int unit, int dpi, double smH, double smW, int pxH, int pxW,
                             bool saveProp)
{
    m_preset = std::clamp(presetIndex, 0, kPresetCount - 1);
    m_unit = m_lastSmInch = unit == umInch ? umInch : umCm;
    m_dpi = std::clamp(dpi, 1, kMaxDpi);
    m_smH = std::isfinite(smH) ? std::clamp(Round2(smH), kMinPrint, kMaxPrint) : 4;
    m_smW = std::isfinite(smW) ? std::clamp(Round2(smW), kMinPrint, kMaxPrint) : 3;
    m_pxH = ClampPx(pxH);
    m_pxW = ClampPx(pxW);
    m_saveProp = saveProp;
}
