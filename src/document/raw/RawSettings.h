#pragma once

// The development settings of the camera RAW dialog and how they map onto
// the decoder's output parameters. Plain data and pure functions: the
// dialog, batch callers and the tests share them, and no decoder is needed
// to check the mapping.

#include <QString>

#include <cstdint>

#include "platform/rawproc/RawRecords.h"

// The dialog's settings (its published properties).
struct TRawSettings {
    bool HalfSize = false;
    int Gamma = 222;
    int Gamma2 = 450;
    int Brightness = 100;
    int Saturation = 0;
    bool WhiteBalanceAutomatic = true, WhiteBalanceCamera = false, WhiteBalanceManual = false;
    int WhiteBalanceRed = 10000, WhiteBalanceGreen = 10000, WhiteBalanceBlue = 10000;
    int Interpolation = 0;
    int RotateIdx = 0;
    bool ExpoCorrectionEnable = false;
    int ExpoShift = 0;
    float ExpoPreserve = 0;
    int AberRed = 100, AberGreen = 100;
    bool AberSuppress = false;
    int AberSuppressRed = 0, AberSuppressBlue = 0;
    bool BlackLevelAuto = true, BlackLevelManual = false;
    int BlackCommon = 0, BlackCommonDefault = 0;
    int BlackRed = 0, BlackGreen = 0, BlackBlue = 0;
    int Threshold_value = 0;
    int ThresholdMax = 75;
    int FBDD = 0;
    bool ImpulseNoiseSuppressEnable = false;
    int ImpulseNoiseSuppressClean = 0, ImpulseNoiseSuppressColor = 0;
    bool GreenSuppressEnable = false;
    int GreenSuppressMaxDiff = 10;
    bool UseCameraColorMatrix = true;
    int MedianFilterPassCount = 0;
    int OutputColor = 1;

    // Assignments with the dialog's own limits.
    void SetRotateIdx(int v);                   // wraps: -1 is 3, 4 is 0
    void SetImpulseNoiseSuppressClean(int v);   // 0..10
    void SetImpulseNoiseSuppressColor(int v);   // 0..10
    void SetGreenSuppressMaxDiff(int v);        // at least 10
    void SetInterpolation(int v);               // at least 0
    void SetFBDD(int v);                        // 0..2
    // The black-level slider's offset d from the file's own level. Every
    // channel gets the same offset d.
    void SetBlackCommon(int d);
};

// Reads the settings after an open (everything but the half-size choice).
// The file's flip is first mapped into params.user_flip, as the decoder
// will turn the picture by it.
void ReadRawSettings(TRawOutputParams& params, const TRawImageData& data, TRawSettings& s);
// Writes the settings before a development; exp_correc and no_auto_bright
// are always on.
void WriteRawSettings(const TRawSettings& s, const TRawImageData& data, TRawOutputParams& params);

// Quarter turns clockwise and the decoder's flip codes.
int RotateIdxToFlip(int rotateIdx);  // 1→6, 2→3, 3→5, else 0
int FlipToRotateIdx(int userFlip);   // 6→1, 3→2, 5→3, else 0

// The progress bar's position for a decoder stage: 1 + the number of
// significant bits of the stage, at most 20.
int RawProgressPosition(unsigned stage);

// The shot information shown above the picture.
struct TRawShotInfo {
    QString IsoSpeedValue, ShutterValue, ApertureValue, FocalLenValue, TimeStampValue, WidthValue, HeightValue;
    QString LblInfo() const;
    QString LblInfo2() const;
};
TRawShotInfo MakeRawShotInfo(const TRawImageData& data);
