/*
 * Converts between the decoder's parameters and the whole-number units the RAW window edits, and
 * turns a file's shooting data into label text. ReadRawSettings fills the settings after an open,
 * and WriteRawSettings puts them back before a development, using matching scales so that a value
 * nobody touched returns nearly unchanged. Reading has to come first, because it records the
 * file's own black level, from which SetBlackCommon later counts. Nothing here keeps state of its
 * own between calls.
 */
#include "document/raw/RawSettings.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <bit>
#include <cmath>

#include "shell/lang/QovLocalization.h"

namespace {

// NaN and infinity become 0. Other values are limited to 2.0e9 either way, because converting a
// double beyond int's range is undefined. In the default rounding mode halves go to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
int Nearest(double v)
{
    if (!std::isfinite(v))
        return 0;
    v = std::clamp(v, -2.0e9, 2.0e9);
    return int(std::nearbyint(v));
}

QString General5(double v) { return QString::number(v, 'g', 5); }

}  // namespace

// C++ keeps the sign of v in the remainder, so 4 is added before the second one: -1 stays -1,
// becomes 3 and ends as 3.
void TRawSettings::SetRotateIdx(int v) { RotateIdx = ((v % 4) + 4) % 4; }
void TRawSettings::SetImpulseNoiseSuppressClean(int v) { ImpulseNoiseSuppressClean = std::clamp(v, 0, 10); }
void TRawSettings::SetImpulseNoiseSuppressColor(int v) { ImpulseNoiseSuppressColor = std::clamp(v, 0, 10); }
void TRawSettings::SetGreenSuppressMaxDiff(int v) { GreenSuppressMaxDiff = std::max(v, 10); }
void TRawSettings::SetInterpolation(int v) { Interpolation = std::max(v, 0); }
void TRawSettings::SetFBDD(int v) { FBDD = std::clamp(v, 0, 2); }

// Computed from BlackCommonDefault each time, so repeated calls do not add up. With a file level
// of 512, d = -20 gives BlackCommon 492 and -20 in each channel.
void TRawSettings::SetBlackCommon(int d)
{
    BlackCommon = d + BlackCommonDefault;
    BlackRed = d;
    BlackGreen = d;
    BlackBlue = d;
}

int RotateIdxToFlip(int rotateIdx)
{
    switch (rotateIdx) {
    case 1: return 6;
    case 2: return 3;
    case 3: return 5;
    default: return 0;
    }
}

// Undoes RotateIdxToFlip for its four codes. Any other code becomes 0 and is therefore written
// back as 0.
int FlipToRotateIdx(int userFlip)
{
    switch (userFlip) {
    case 6: return 1;
    case 3: return 2;
    case 5: return 3;
    default: return 0;
    }
}

// Stage 0 gives 1, stage 8 has four significant bits and gives 5. The cap matches the progress
// bar's range of 0 to 20.
int RawProgressPosition(unsigned stage) { return std::min(20, 1 + int(std::bit_width(stage))); }

void ReadRawSettings(TRawOutputParams& p, const TRawImageData& d, TRawSettings& s)
{
    // The parameter is the inverse of the shown gamma, in hundredths: 0.45 reads as 222. A zero
    // power cannot be divided by and takes the default.
    s.Gamma = p.gamm[0] > 0 ? Nearest(100.0 / p.gamm[0]) : 222;
    s.Gamma2 = Nearest(p.gamm[1] * 100);
    s.Brightness = Nearest(p.bright * 100);
    s.Saturation = p.user_sat == -1 ? int(std::min<unsigned>(d.maximum, 0x7fffffff)) : p.user_sat;
    s.WhiteBalanceAutomatic = true;
    s.WhiteBalanceCamera = false;
    s.WhiteBalanceManual = false;
    // Without multipliers of the user's, the file's own are scaled until the largest is 30000, the
    // top of the window's sliders: 2, 1 and 1.5 become 30000, 15000 and 22500. If none is
    // positive, all three become 10000, a multiplier of 1.
    if (p.user_mul[0] == 0) {
        const float m = std::max({d.pre_mul[0], d.pre_mul[1], d.pre_mul[2]});
        int* out[3] = {&s.WhiteBalanceRed, &s.WhiteBalanceGreen, &s.WhiteBalanceBlue};
        for (int c = 0; c < 3; ++c)
            *out[c] = m > 0 ? Nearest(30000.0 * d.pre_mul[c] / m) : 10000;
    } else {
        s.WhiteBalanceRed = Nearest(p.user_mul[0] * 10000.0);
        s.WhiteBalanceGreen = Nearest(p.user_mul[1] * 10000.0);
        s.WhiteBalanceBlue = Nearest(p.user_mul[2] * 10000.0);
    }
    s.SetInterpolation(p.user_qual);
    // The flip may come as a code or in degrees. An unlisted value leaves user_flip as it was, and
    // RotateIdx is then taken from that.
    switch (d.flip) {
    case 0: p.user_flip = 0; break;
    case 3: case 180: p.user_flip = 3; break;
    case 5: case 270: p.user_flip = 5; break;
    case 6: case 90: p.user_flip = 6; break;
    default: break;
    }
    s.RotateIdx = FlipToRotateIdx(p.user_flip);
    s.ExpoCorrectionEnable = p.exp_correc != 0;
    // Counted in quarters of a doubling: a factor of 2 reads as 4. Zero is kept away from the
    // logarithm.
    s.ExpoShift = p.exp_shift > 0 ? Nearest(4.0 * std::log2(double(p.exp_shift))) : 0;
    s.ExpoPreserve = p.exp_preser * 100.0f;
    s.AberRed = Nearest(p.aber[0] * 100);
    s.AberGreen = Nearest(p.aber[2] * 100);
    s.AberSuppress = p.ca_correc != 0;
    s.AberSuppressRed = Nearest(p.cared * 100.0);
    s.AberSuppressBlue = Nearest(p.cablue * 100.0);
    if (p.user_black != -1) {
        s.BlackLevelManual = true;
        s.BlackCommon = p.user_black;
    } else {
        s.BlackLevelAuto = true;
        s.BlackCommon = int(std::min<unsigned>(d.black, 0x7fffffff));
    }
    if (s.BlackCommon < 1)
        s.BlackCommon = 0;
    // The base for the slider's offsets, taken after negative levels were raised to 0.
    s.BlackCommonDefault = s.BlackCommon;
    // -1000001 marks a channel without a value of its own, which takes the file's level.
    // WriteRawSettings writes the same mark for the automatic black level.
    int* cb[3] = {&s.BlackRed, &s.BlackGreen, &s.BlackBlue};
    for (int c = 0; c < 3; ++c)
        *cb[c] = p.user_cblack[c] == -1000001 ? int(std::min<unsigned>(d.cblack[c], 0x7fffffff)) : p.user_cblack[c];
    s.Threshold_value = Nearest(p.threshold * 100.0);
    s.ThresholdMax = Nearest(p.adjust_maximum_thr * 100.0);
    s.SetFBDD(p.fbdd_noiserd);
    s.ImpulseNoiseSuppressEnable = p.cfa_clean != 0;
    s.SetImpulseNoiseSuppressClean(Nearest(p.lclean * 1000.0));
    s.SetImpulseNoiseSuppressColor(Nearest(p.cclean * 1000.0));
    s.GreenSuppressEnable = p.cfa_green != 0;
    s.SetGreenSuppressMaxDiff(Nearest(p.green_thresh * 1000.0));
    s.UseCameraColorMatrix = p.use_camera_matrix != 0;
    s.MedianFilterPassCount = p.med_passes;
    s.OutputColor = p.output_color;
}

void WriteRawSettings(const TRawSettings& s, const TRawImageData& d, TRawOutputParams& p)
{
    p.half_size = s.HalfSize ? 1 : 0;
    p.gamm[0] = s.Gamma > 0 ? 1.0 / (s.Gamma / 100.0) : 0.45;
    p.gamm[1] = s.Gamma2 / 100.0;
    p.bright = float(s.Brightness / 100.0);
    p.user_sat = s.Saturation;
    if (s.WhiteBalanceAutomatic) {
        p.use_auto_wb = 1;
        p.use_camera_wb = 0;
    } else if (s.WhiteBalanceCamera) {
        p.use_auto_wb = 0;
        p.use_camera_wb = 1;
    } else if (s.WhiteBalanceManual) {
        p.use_auto_wb = 0;
        p.use_camera_wb = 0;
        // Only the manual mode writes multipliers; the other two leave user_mul as it was.
        p.user_mul[0] = float(s.WhiteBalanceRed / 10000.0);
        p.user_mul[1] = float(s.WhiteBalanceGreen / 10000.0);
        p.user_mul[2] = float(s.WhiteBalanceBlue / 10000.0);
        p.user_mul[3] = d.colors >= 4 ? 1.0f : p.user_mul[1];
    }
    p.user_qual = std::max(0, s.Interpolation);
    p.user_flip = RotateIdxToFlip(s.RotateIdx);
    p.exp_correc = 1;
    // Inverse of the reading: -8 gives 0.25, 0 gives 1 and 12 gives 8. As the correction is always
    // on, 0 has to come out as a factor of 1.
    p.exp_shift = float(std::exp2(s.ExpoShift / 4.0));
    p.exp_preser = s.ExpoPreserve / 100.0f;
    p.aber[0] = s.AberRed / 100.0;
    p.aber[2] = s.AberGreen / 100.0;
    p.ca_correc = s.AberSuppress ? 1 : 0;
    p.cared = float(s.AberSuppressRed / 100.0);
    p.cablue = float(s.AberSuppressBlue / 100.0);
    if (s.BlackLevelAuto) {
        p.user_black = -1;
        for (int& c : p.user_cblack)
            c = -1000001;
    } else {
        p.user_black = s.BlackCommon;
        p.user_cblack[0] = s.BlackRed;
        p.user_cblack[1] = s.BlackGreen;
        p.user_cblack[2] = s.BlackBlue;
        p.user_cblack[3] = s.BlackGreen;
    }
    p.threshold = float(s.Threshold_value / 100.0);
    p.adjust_maximum_thr = float(s.ThresholdMax / 100.0);
    p.fbdd_noiserd = std::clamp(s.FBDD, 0, 2);
    p.lclean = float(s.ImpulseNoiseSuppressClean / 1000.0);
    p.cclean = float(s.ImpulseNoiseSuppressColor / 1000.0);
    // The filter's switch follows the two strengths, not ImpulseNoiseSuppressEnable: both at 0
    // turn it off.
    p.cfa_clean = s.ImpulseNoiseSuppressClean > 0 || s.ImpulseNoiseSuppressColor > 0 ? 1 : 0;
    p.cfa_green = s.GreenSuppressEnable ? 1 : 0;
    p.green_thresh = float(s.GreenSuppressMaxDiff / 1000.0);
    p.use_camera_matrix = s.UseCameraColorMatrix ? 1 : 0;
    p.med_passes = s.MedianFilterPassCount;
    p.output_color = s.OutputColor;
    p.no_auto_bright = 1;
}

// A tag the file does not hold reads 0 from the decoder; its value stays
// empty and the labels leave it out rather than show "ISO-0" or 1970.
TRawShotInfo MakeRawShotInfo(const TRawImageData& d)
{
    TRawShotInfo i;
    if (d.iso_speed > 0)
        i.IsoSpeedValue = General5(d.iso_speed);
    // From one second up the time is shown as a number, below that as a fraction with a whole
    // denominator: 0.004 becomes 1/250.
    if (d.shutter >= 1)
        i.ShutterValue = General5(d.shutter) + QLatin1Char(' ') + CAPTION_SEC;
    else if (d.shutter > 0)
        i.ShutterValue = QStringLiteral("1/") + QString::number(Nearest(1.0 / d.shutter)) + QLatin1Char(' ') + CAPTION_SEC;
    if (d.aperture > 0)
        i.ApertureValue = General5(d.aperture).replace(QLatin1Char(','), QLatin1Char('.'));
    if (d.focal_len > 0)
        i.FocalLenValue = General5(d.focal_len) + CAPTION_MT_MM;
    if (d.timestamp > 0) {
        // The camera's clock has no zone: shown as it was recorded.
        const QDateTime t = QDateTime::fromSecsSinceEpoch(d.timestamp, Qt::UTC);
        const QLocale locale;
        i.TimeStampValue = locale.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                           locale.toString(t.time(), QLocale::LongFormat);
    }
    i.WidthValue = QString::number(d.width);
    i.HeightValue = QString::number(d.height);
    return i;
}

QString TRawShotInfo::LblInfo() const
{
    // Collecting the parts first keeps a missing tag from leaving a double gap in the line.
    QStringList parts;
    if (!ApertureValue.isEmpty())
        parts << QStringLiteral("f/") + ApertureValue;
    if (!ShutterValue.isEmpty())
        parts << ShutterValue;
    if (!IsoSpeedValue.isEmpty())
        parts << QStringLiteral("ISO-") + IsoSpeedValue;
    if (!FocalLenValue.isEmpty())
        parts << FocalLenValue;
    return parts.join(QStringLiteral("  "));
}

QString TRawShotInfo::LblInfo2() const
{
    QString text = CAPTION_MT_SIZE + QStringLiteral(": ") + WidthValue + QLatin1Char('x') + HeightValue;
    if (!TimeStampValue.isEmpty())
        text += QStringLiteral("    ") + CAPTION_TIME_STAMP + QStringLiteral(": ") + TimeStampValue;
    return text;
}
