/*
 * Turns black, white and gamma settings into lookup tables, converts them to and from whole-number
 * positions, and places, drags and draws the bar markers. LevelsLut runs levels_lut_func over 256
 * levels of red, green and blue, and map_through_lut applies the resulting tables. The input
 * tables in TLevels serve drawing and LevelsLut never reads them, so they go stale until
 * levels_calculate_transfers is run after a change. The command's commit and a macro replay both
 * build their levels with LevelsFromPositions, which gives them the same tables.
 */
#include "corrections/levels/LevelsOps.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "corrections/CorrectionOperations.h"
#include "corrections/levels/GimpHistogram.h"
#include "platform/gr32/TBitmap32.h"

// The constructor runs this, so no array is ever read uninitialised.
void TLevels::levels_init()
{
    for (int c = 0; c < 5; ++c)
        levels_channel_reset(c);
}

void TLevels::levels_channel_reset(int channel)
{
    if (channel < 0 || channel > 4)
        return;
    gamma[channel] = 1.0;
    low_input[channel] = 0;
    high_input[channel] = 255;
    low_output[channel] = 0;
    high_output[channel] = 255;
    for (int i = 0; i < 256; ++i)
        input[channel][i] = uint8_t(i);
}

// Leaves the input tables stale for channels it stretches; run levels_calculate_transfers
// afterwards.
void TLevels::levels_stretch(const TGimpHistogram32* hist, bool is_color)
{
    if (!hist)
        return;
    auto stretch = [&](int k) {
        gamma[k] = 1.0;
        low_output[k] = 0;
        high_output[k] = 255;
        const double count = hist->gimp_histogram_get_count(k, 0, 255);
        // An empty channel gets equal end points here, which the spread check below turns into a
        // reset.
        if (count == 0) {
            low_input[k] = 0;
            high_input[k] = 0;
        } else {
            double sum = 0;
            for (int i = 0; i < 255; ++i) {
                sum += hist->gimp_histogram_get_value(k, i);
                const double p = sum / count;
                const double q = (sum + hist->gimp_histogram_get_value(k, i + 1)) / count;
                // Stops where the share up to i is nearer to 0.6 % than the share up to i + 1.
                // With 1000 pixels counted 2, 3, 10 from level 0, i = 1 compares 0.005 with 0.015
                // and black becomes 2. The strict comparison runs on over empty levels, where p
                // equals q.
                if (std::fabs(p - 0.006) < std::fabs(q - 0.006)) {
                    low_input[k] = i + 1;
                    break;
                }
            }
            sum = 0;
            for (int i = 255; i > 0; --i) {
                sum += hist->gimp_histogram_get_value(k, i);
                const double p = sum / count;
                const double q = (sum + hist->gimp_histogram_get_value(k, i - 1)) / count;
                if (std::fabs(p - 0.006) < std::fabs(q - 0.006)) {
                    high_input[k] = i - 1;
                    break;
                }
            }
        }
        // Black on white (or past it) would turn the channel into two
        // levels: a channel without spread is left as it is.
        if (low_input[k] >= high_input[k])
            levels_channel_reset(k);
    };
    // levels_lut_func applies the value channel after each colour, so old value settings would
    // distort the stretched colours if they stayed.
    if (is_color) {
        levels_channel_reset(0);
        for (int k = 1; k <= 3; ++k)
            stretch(k);
    } else {
        stretch(0);
    }
}

void TLevels::levels_calculate_transfers()
{
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 256; ++i) {
            // With black and white on one level the plain difference makes a step: for 100 and
            // 100, level 100 gives 0 and level 101 gives 1.
            double inten = high_input[j] != low_input[j]
                               ? double(i - low_input[j]) / double(high_input[j] - low_input[j])
                               : double(i - low_input[j]);
            inten = std::clamp(inten, 0.0, 1.0);
            if (inten > 0 && gamma[j] != 0)
                inten = std::pow(inten, 1.0 / gamma[j]);
            input[j][i] = uint8_t(std::nearbyint(std::clamp(inten * 255.0 + 0.5, 0.0, 255.0)));
        }
    }
}

double TLevels::levels_lut_func(int n_channels, int channel, double value) const
{
    // Colour channels sit one place after value. For channel 2 of 3, j starts at 3 (blue), the
    // subtraction of channel + 1 takes it to 0 (value), and then to -3, which ends the loop.
    int j = n_channels > 2 ? channel + 1 : channel;
    double x = value;
    while (j >= 0) {
        // The fourth channel of four skips the value settings: they are not meant to touch alpha.
        if (j == 0 && (n_channels == 2 || n_channels == 4) && channel == n_channels - 1)
            return x;
        if (j > 4)
            return x;
        if (high_input[j] != low_input[j])
            x = (x * 255.0 - low_input[j]) / double(high_input[j] - low_input[j]);
        else
            x = x * 255.0 - low_input[j];
        if (gamma[j] != 0) {
            // Levels below black are negative here, and pow of a negative base with a fractional
            // exponent is NaN. The sign is therefore taken out and put back.
            if (x > 0)
                x = std::pow(x, 1.0 / gamma[j]);
            else if (x < 0)
                x = -std::pow(-x, 1.0 / gamma[j]);
        }
        // Crossed output points invert the channel: low 200, high 50 and x 0.5 give 200 - 0.5 *
        // 150 = 125.
        if (low_output[j] <= high_output[j])
            x = x * (high_output[j] - low_output[j]) + low_output[j];
        else
            x = low_output[j] - x * (low_output[j] - high_output[j]);
        x /= 255.0;
        j -= channel + 1;
    }
    return x;
}

// Bakes the colour stage and the value stage into one table per colour, so each pixel costs three
// lookups. Clamping happens only at the end, after both stages.
TGimpLut LevelsLut(const TLevels& levels)
{
    TGimpLut lut;
    lut.Setup(3);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            // Nearest level, halves to even. No upward lean: neutral
            // settings must leave every level as it is.
            double v = levels.levels_lut_func(3, c, i / 255.0) * 255.0;
            if (!(v >= 0))  // also NaN
                v = 0;
            lut.luts[size_t(c)][size_t(i)] = uint8_t(std::nearbyint(std::min(v, 255.0)));
        }
    return lut;
}

void ApplyLevels(TBitmap32& picture, const TLevels& levels) { map_through_lut(LevelsLut(levels), picture, picture); }

double GammaFromPosition(int position) { return (position - 10) / 10.0 + 1.0; }

// Inverse of GammaFromPosition, rounded to one decimal step: 1.26 gives 2.6, rounded to 3, plus
// 10, so position 13.
int GammaPosition(double gamma)
{
    // NaN would pass through the clamp, and converting it to int is undefined; infinities take the
    // neutral position too.
    if (!std::isfinite(gamma))
        return 10;
    const double p = std::nearbyint((gamma - 1.0) * 10.0) + 10.0;
    return int(std::clamp(p, double(kGammaPositionMin), double(kGammaPositionMax)));
}

double SnapGamma(double gamma) { return GammaFromPosition(GammaPosition(gamma)); }

TLevelsChannelPositions ChannelPositions(const TLevels& l, int c)
{
    return {l.low_input[c], GammaPosition(l.gamma[c]), l.high_input[c], l.low_output[c], l.high_output[c]};
}

TLevelsPositions LevelsPositions(const TLevels& levels)
{
    TLevelsPositions p;
    for (int c = 0; c < 4; ++c)
        p[size_t(c)] = ChannelPositions(levels, c);
    return p;
}

void SetChannelPositions(TLevels& l, int c, const TLevelsChannelPositions& p)
{
    l.low_input[c] = std::clamp(p.lowInput, 0, 255);
    l.gamma[c] = GammaFromPosition(std::clamp(p.gamma, kGammaPositionMin, kGammaPositionMax));
    l.high_input[c] = std::clamp(p.highInput, 0, 255);
    l.low_output[c] = std::clamp(p.lowOutput, 0, 255);
    l.high_output[c] = std::clamp(p.highOutput, 0, 255);
}

// Alpha has no positions and keeps the constructor's neutral settings.
TLevels LevelsFromPositions(const TLevelsPositions& positions)
{
    TLevels l;
    for (int c = 0; c < 4; ++c)
        SetChannelPositions(l, c, positions[size_t(c)]);
    l.levels_calculate_transfers();
    return l;
}

// ---- Macro operation ------------------------------------------------------------------

namespace {

// These names are the keys for both writing and reading a step, and their order must match the
// pointers in Field.
constexpr const char* kUpDowns[5] = {"updwnLevelsLowInput", "updwnLevelsGamma", "updwnLevelsHighInput",
                                     "updwnLevelsLowOutput", "updwnLevelsHighOutput"};

int& Field(TLevelsChannelPositions& p, int k)
{
    int* f[5] = {&p.lowInput, &p.gamma, &p.highInput, &p.lowOutput, &p.highOutput};
    return *f[k];
}

}  // namespace

TOperationValues LevelsValues(const TLevelsPositions& positions)
{
    TOperationValues v;
    for (int k = 0; k < 5; ++k) {
        std::vector<int> list;
        // Turns the data from per channel to per control: the gamma list of neutral levels is 10,
        // 10, 10, 10. The copy is needed because Field takes a non-const reference.
        for (TLevelsChannelPositions p : positions)
            list.push_back(Field(p, k));
        v.SetList(kUpDowns[k], std::move(list));
    }
    return v;
}

TLevelsPositions LevelsPositionsFromValues(const TOperationValues& values)
{
    TLevelsPositions positions;
    for (int k = 0; k < 5; ++k) {
        const std::vector<int>& list = values.IntList(kUpDowns[k]);
        // A short list leaves the remaining channels at their neutral defaults and extra entries
        // are ignored. Ranges are not checked here; SetChannelPositions clamps them later.
        for (size_t c = 0; c < positions.size() && c < list.size(); ++c)
            Field(positions[c], k) = list[c];
    }
    return positions;
}

bool ApplyLevelsOperation(TBitmap32& picture, const TOperationValues& values, bool, QString*)
{
    ApplyLevels(picture, LevelsFromPositions(LevelsPositionsFromValues(values)));
    return true;
}

// ---- Bars ---------------------------------------------------------------------------------

TLevelsMarkers LevelsMarkerPositions(const TLevels& l, int c, int barWidth)
{
    const int b = kLevelsBarBorder;
    const double w = barWidth - 2 * b;
    // On a 320 wide bar w is 314, so level 0 lands at 3 and level 128 at 160.
    auto at = [&](int level) { return b + int(std::nearbyint(w * level / 256.0)); };
    TLevelsMarkers m{};
    m[0] = at(l.low_input[c]);
    m[2] = at(l.high_input[c]);
    const double h = (m[2] - m[0]) / 2.0;
    // Gamma is placed on a log scale around the middle: 1 gives 0 (the centre), 10 gives -1 (the
    // black marker) and 0.1 gives 1 (the white marker).
    const double g = l.gamma[c] > 0 ? std::log10(1.0 / l.gamma[c]) : 1.0;
    m[1] = int(std::nearbyint(m[0] + h + h * g));
    m[3] = at(l.low_output[c]);
    m[4] = at(l.high_output[c]);
    return m;
}

int NearestLevelsMarker(const TLevelsMarkers& markers, int x, int first, int last)
{
    int best = first;
    for (int i = first + 1; i <= last; ++i)
        if (std::abs(markers[size_t(i)] - x) < std::abs(markers[size_t(best)] - x))
            best = i;
    return best;
}

void DragLevelsMarker(TLevels& l, int c, int marker, int x, int barWidth)
{
    const int w = barWidth - 2 * kLevelsBarBorder;
    if (w < 1 || c < 0 || c > 4)
        return;
    // A mouse held outside the bar gives levels below 0 or above 255, which the clamps in the
    // cases bring back.
    const int level = int(std::nearbyint(double(x - kLevelsBarBorder) / w * 255.0));
    switch (marker) {
    // Black may meet white but not pass it, and the next case holds white to the same rule.
    case 0: l.low_input[c] = std::clamp(level, 0, l.high_input[c]); break;
    case 2: l.high_input[c] = std::clamp(level, l.low_input[c], 255); break;
    case 1: {
        const TLevelsMarkers m = LevelsMarkerPositions(l, c, barWidth);
        const double h = (m[2] - m[0]) / 2.0;
        if (h <= 0)
            return;  // black and white on one spot: no midtone to place
        // Reverses the placement in LevelsMarkerPositions. With black at 3, white at 203 and x =
        // 133, t is 0.3 and 1 / 10^0.3 gives gamma 0.5.
        const double t = (std::clamp(x, m[0], m[2]) - (m[0] + h)) / h;
        l.gamma[c] = SnapGamma(std::nearbyint(100.0 / std::pow(10.0, t)) / 100.0);
        break;
    }
    case 3: l.low_output[c] = std::clamp(level, 0, 255); break;
    case 4: l.high_output[c] = std::clamp(level, 0, 255); break;
    default: return;
    }
    l.levels_calculate_transfers();
}

void DrawLevelsMarkers(TBitmap32& bar, const TLevelsMarkers& markers, bool input)
{
    // The painter draws through this view into the bar's own pixels; it is declared second so that
    // it ends before the view goes away.
    QImage view = bar.ImageView();
    QPainter p(&view);
    const int first = input ? 0 : 3, last = input ? 2 : 4;
    for (int i = first; i <= last; ++i) {
        const int x = markers[size_t(i)];
        QColor fill = Qt::black;
        if ((input && i == 1))
            fill = QColor(127, 127, 127);
        else if (i == 2 || i == 4)
            fill = Qt::white;
        p.setPen(fill);
        // Fills a triangle with its tip at row 12 and its base at row 19, three columns to each
        // side. The bar border of 3 keeps the left half of a marker at level 0 on the bar.
        for (int k = 0; k < 8; ++k)
            p.drawLine(x - k / 2, 12 + k, x + k / 2, 12 + k);
        p.setPen(Qt::black);
        p.drawLine(x, 12, x - 3, 19);
        p.drawLine(x, 12, x + 3, 19);
        p.drawLine(x - 3, 19, x + 4, 19);
    }
}
