// The mapping between the dialog's settings and the decoder's parameters.
#include <gtest/gtest.h>

#include <cmath>

#include "document/raw/RawSettings.h"

namespace {

// Without user multipliers the largest pre_mul becomes 30000 and the others keep their ratio to
// it: with 2.0 as the largest, 1.0 gives 1.0 / 2.0 * 30000 = 15000 and 1.5 gives 22500.
TEST(RawSettingsMapping, WhiteBalanceReadsPreMulScaledToTheStrongestChannel)
{
    TRawOutputParams p;
    TRawImageData d;
    d.pre_mul[0] = 2.0f;
    d.pre_mul[1] = 1.0f;
    d.pre_mul[2] = 1.5f;
    TRawSettings s;
    ReadRawSettings(p, d, s);
    EXPECT_EQ(s.WhiteBalanceRed, 30000);
    EXPECT_EQ(s.WhiteBalanceGreen, 15000);
    EXPECT_EQ(s.WhiteBalanceBlue, 22500);
    EXPECT_TRUE(s.WhiteBalanceAutomatic);
    // User multipliers, when set, win.
    p.user_mul[0] = 1.25f;
    // User multipliers are not scaled to the strongest channel but taken times 10000, so 1.25
    // reads as 12500 and 0.5 as 5000.
    p.user_mul[1] = 1.0f;
    p.user_mul[2] = 0.5f;
    ReadRawSettings(p, d, s);
    EXPECT_EQ(s.WhiteBalanceRed, 12500);
    EXPECT_EQ(s.WhiteBalanceBlue, 5000);
}

TEST(RawSettingsMapping, ExposureGammaAndNoiseWrite)
{
    // One step of ExpoShift is a quarter of a stop, so the factor is 2 to the power of expo / 4:
    // -8 gives 0.25, 4 gives 2 and 12 gives 8. Reading has to invert this exactly to get the same
    // step back.
    struct Case {
        int expo;
        float shift;
    } cases[] = {{-8, 0.25f}, {0, 1.0f}, {12, 8.0f}, {4, 2.0f}};
    for (const Case& c : cases) {
        TRawSettings s;
        s.ExpoShift = c.expo;
        TRawOutputParams p;
        WriteRawSettings(s, {}, p);
        EXPECT_FLOAT_EQ(p.exp_shift, c.shift) << c.expo;
        // Exposure correction is switched on even for a shift of 0, where the factor is 1.
        EXPECT_EQ(p.exp_correc, 1);
        EXPECT_EQ(p.no_auto_bright, 1);
        // And back.
        TRawSettings back;
        ReadRawSettings(p, {}, back);
        EXPECT_EQ(back.ExpoShift, c.expo);
    }
    TRawSettings s;
    s.Gamma = 222;
    TRawOutputParams p;
    WriteRawSettings(s, {}, p);
    // Gamma is held in hundredths and the decoder takes its inverse, so 222 is written as 1 /
    // 2.22. Going back, 1 / 0.45 = 2.2222 gives 222 again.
    EXPECT_DOUBLE_EQ(p.gamm[0], 1 / 2.22);
    p.gamm[0] = 0.45;
    ReadRawSettings(p, {}, s);
    EXPECT_EQ(s.Gamma, 222);

    s.ImpulseNoiseSuppressClean = 0;
    s.ImpulseNoiseSuppressColor = 0;
    WriteRawSettings(s, {}, p);
    EXPECT_EQ(p.cfa_clean, 0);
    // One noise value above 0 is enough to switch cfa_clean on. The strength is in thousandths, so
    // 5 becomes 0.005, while the colour part stays 0.
    s.ImpulseNoiseSuppressClean = 5;
    WriteRawSettings(s, {}, p);
    EXPECT_EQ(p.cfa_clean, 1);
    EXPECT_FLOAT_EQ(p.lclean, 0.005f);
    EXPECT_FLOAT_EQ(p.cclean, 0.0f);

    // A user_qual of -1 reads as interpolation 0, and writing it back gives 0, so the -1 does not
    // survive a round trip.
    p.user_qual = -1;
    ReadRawSettings(p, {}, s);
    EXPECT_EQ(s.Interpolation, 0);
    WriteRawSettings(s, {}, p);
    EXPECT_EQ(p.user_qual, 0);
}

TEST(RawSettingsMapping, WhiteBalanceModes)
{
    TRawSettings s;
    TRawOutputParams p;
    TRawImageData d;
    WriteRawSettings(s, d, p);
    EXPECT_EQ(p.use_auto_wb, 1);
    EXPECT_EQ(p.use_camera_wb, 0);
    // The three mode flags are plain fields that do not clear one another, so the test turns the
    // old one off before it sets the next.
    s.WhiteBalanceAutomatic = false;
    s.WhiteBalanceCamera = true;
    WriteRawSettings(s, d, p);
    EXPECT_EQ(p.use_auto_wb, 0);
    EXPECT_EQ(p.use_camera_wb, 1);
    s.WhiteBalanceCamera = false;
    s.WhiteBalanceManual = true;
    s.WhiteBalanceRed = 20000;
    s.WhiteBalanceGreen = 10000;
    s.WhiteBalanceBlue = 15000;
    WriteRawSettings(s, d, p);
    EXPECT_EQ(p.use_auto_wb, 0);
    EXPECT_EQ(p.use_camera_wb, 0);
    EXPECT_FLOAT_EQ(p.user_mul[0], 2.0f);
    EXPECT_FLOAT_EQ(p.user_mul[2], 1.5f);
    EXPECT_FLOAT_EQ(p.user_mul[3], 1.0f);  // copies green on three colours
    // With green at 12000 the fourth multiplier follows it to 1.2; once the picture has four
    // colours it is 1.0 whatever green is.
    s.WhiteBalanceGreen = 12000;
    WriteRawSettings(s, d, p);
    EXPECT_FLOAT_EQ(p.user_mul[3], 1.2f);
    d.colors = 4;
    WriteRawSettings(s, d, p);
    EXPECT_FLOAT_EQ(p.user_mul[3], 1.0f);
}

TEST(RawSettingsMapping, RotationFromTheFileAndTheButtons)
{
    // The file's rotation may come in degrees or as a flip code, so 90 and 6 both give index 1,
    // 180 and 3 give 2, 270 and 5 give 3. Reading also writes the code into user_flip. A 7 has no
    // match and leaves user_flip as it was: -1 shows as index 0, an earlier 5 as index 3.
    struct Case {
        int fileFlip;
        int before;
        int userFlip;
        int rotateIdx;
    } cases[] = {{0, -1, 0, 0},  {90, -1, 6, 1},  {6, -1, 6, 1},  {180, -1, 3, 2}, {3, -1, 3, 2},
                 {270, -1, 5, 3}, {5, -1, 5, 3}, {7, -1, -1, 0}, {7, 5, 5, 3}};
    for (const Case& c : cases) {
        TRawOutputParams p;
        p.user_flip = c.before;
        TRawImageData d;
        d.flip = c.fileFlip;
        TRawSettings s;
        ReadRawSettings(p, d, s);
        EXPECT_EQ(p.user_flip, c.userFlip) << c.fileFlip;
        EXPECT_EQ(s.RotateIdx, c.rotateIdx) << c.fileFlip;
    }
    TRawSettings s;
    // The index wraps around both ways: 0 - 1 becomes 3, and 3 + 1 becomes 0.
    s.SetRotateIdx(s.RotateIdx - 1);
    EXPECT_EQ(s.RotateIdx, 3);
    EXPECT_EQ(RotateIdxToFlip(s.RotateIdx), 5);
    s.SetRotateIdx(s.RotateIdx + 1);
    EXPECT_EQ(s.RotateIdx, 0);
    EXPECT_EQ(RotateIdxToFlip(s.RotateIdx), 0);
}

TEST(RawSettingsMapping, BlackLevelAutoAndOffset)
{
    TRawOutputParams p;
    TRawImageData d;
    d.black = 50;
    d.cblack[0] = 1;
    d.cblack[1] = 2;
    d.cblack[2] = 3;
    TRawSettings s;
    ReadRawSettings(p, d, s);
    EXPECT_TRUE(s.BlackLevelAuto);
    EXPECT_EQ(s.BlackCommonDefault, 50);
    EXPECT_EQ(s.BlackBlue, 3);
    // In automatic mode the levels read from the file (50 and 3) are not passed on; fixed values
    // go out in their place.
    WriteRawSettings(s, d, p);
    EXPECT_EQ(p.user_black, -1);
    EXPECT_EQ(p.user_cblack[2], -1000001);

    s.BlackLevelAuto = false;
    s.BlackLevelManual = true;
    // The manual value is an offset to the file's own level, so user_black is 50 + 10 = 60, while
    // all four channel values become 10.
    s.SetBlackCommon(10);
    WriteRawSettings(s, d, p);
    EXPECT_EQ(p.user_black, 60);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(p.user_cblack[c], 10) << c;
    // A manual level read back stays manual.
    TRawSettings back;
    back.BlackLevelAuto = false;
    ReadRawSettings(p, d, back);
    EXPECT_TRUE(back.BlackLevelManual);
    // Reading takes user_black as it stands, so this is the full level of 60 and not the offset of
    // 10 set above.
    EXPECT_EQ(back.BlackCommon, 60);
}

TEST(RawSettingsMapping, ClampsAndProgress)
{
    TRawSettings s;
    s.SetImpulseNoiseSuppressClean(15);
    s.SetImpulseNoiseSuppressColor(-3);
    // This setting has a lower bound of 10, so 4 is raised to it.
    s.SetGreenSuppressMaxDiff(4);
    s.SetInterpolation(-2);
    EXPECT_EQ(s.ImpulseNoiseSuppressClean, 10);
    EXPECT_EQ(s.ImpulseNoiseSuppressColor, 0);
    EXPECT_EQ(s.GreenSuppressMaxDiff, 10);
    EXPECT_EQ(s.Interpolation, 0);
    // Unlike the settings above, the rotation index is not clamped: 4 wraps to 0.
    s.SetRotateIdx(4);
    EXPECT_EQ(s.RotateIdx, 0);

    // Stages are single bits, and bit n gives position n + 2: 4 is bit 2 and gives 4, 65536 is bit
    // 16 and gives 18. No stage at all gives 1, and bits above 18 stay at 20.
    const struct {
        unsigned stage;
        int pos;
    } stages[] = {{0, 1}, {1, 2}, {2, 3}, {4, 4}, {65536, 18}, {1u << 18, 20}, {1u << 30, 20}};
    for (const auto& c : stages)
        EXPECT_EQ(RawProgressPosition(c.stage), c.pos) << c.stage;
}

TEST(RawSettingsMapping, ShotInformation)
{
    TRawImageData d;
    d.iso_speed = 200;
    // An exposure below a second is shown as a fraction, 1 / 0.004 = 250; the 2 seconds set later
    // are shown as a whole number.
    d.shutter = 0.004f;
    d.aperture = 5.6f;
    d.focal_len = 35;
    d.width = 6000;
    d.height = 4000;
    d.timestamp = 1700000000;
    const TRawShotInfo i = MakeRawShotInfo(d);
    EXPECT_EQ(i.LblInfo(), QStringLiteral("f/5.6  1/250 сек  ISO-200  35мм"));
    // The comparison stops before the date, so the date's own format is not fixed here.
    EXPECT_TRUE(i.LblInfo2().startsWith(QStringLiteral("Размер: 6000x4000    Дата съёмки: "))) << i.LblInfo2().toStdString();
    d.shutter = 2;
    EXPECT_EQ(MakeRawShotInfo(d).ShutterValue, QStringLiteral("2 сек"));

    // Tags the file does not hold are left out, the others keep their format.
    d.iso_speed = 0;
    d.timestamp = 0;
    EXPECT_EQ(MakeRawShotInfo(d).LblInfo(), QStringLiteral("f/5.6  2 сек  35мм"));
    EXPECT_EQ(MakeRawShotInfo(d).LblInfo2(), QStringLiteral("Размер: 6000x4000"));
    EXPECT_EQ(MakeRawShotInfo(TRawImageData{}).LblInfo(), QString());
}

}  // namespace
