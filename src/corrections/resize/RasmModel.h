#pragma once

// The linked fields of the image-size dialog without the widgets: the size
// in pixels, the print size in centimetres or inches and the print
// resolution, kept in step the way the dialog's fields are. Each setter is
// what typing into that field does; the values are the fields' contents
// (pixels 1..15000, print sizes 0.01..15000 with two decimals, 1..1200 DPI).

#include <QStringList>

class TRasmModel {
public:
    enum class TField { PxW, PxH, SmW, SmH, SmDP, Unit };
    enum TUnit { umCm = 0, umInch = 1 };

    static constexpr int kMaxPixels = 15000;
    static constexpr double kMinPrint = 0.01;
    static constexpr double kMaxPrint = 15000.0;
    static constexpr int kMaxDpi = 1200;
    static constexpr int kPresetCount = 13;

    // The texts of the size presets (index 0 "Свободно").
    static QStringList PresetTexts();

    // Prepares from a W x H picture whose file gave that resolution (0 or
    // less counts as 1). With keepPixels (a replay has filled the pixel
    // fields) only the picture's size, proportion and resolution are taken.
    void Prepare(int pictureWidth, int pictureHeight, double fileDpi, bool keepPixels = false);

    // What typing into a field does: the value is limited to the field's
    // range, then the other fields follow.
    void SetPxW(int value);
    void SetPxH(int value);
    void SetSmW(double value);
    void SetSmH(double value);
    void SetDpi(int value);
    // Centimetres (0) or inches (1): the print fields are converted.
    void SetUnit(int unit);
    // Ticking brings the pixel fields back into the picture's proportion.
    void SetSaveProp(bool on);
    // Applies a size preset (0 does nothing); afterwards it shows as chosen.
    void ApplyPreset(int index);

    // Sets a field without recalculating the others, as a replay fills
    // the dialog before one recalculation.
    void FillQuietly(int presetIndex, int unit, int dpi, double smH, double smW, int pxH, int pxW, bool saveProp);
    // The proportion is restored: the side that moved further from the
    // picture's size follows the other.
    void ProportionalBack();
    // Recalculates after the given field changed.
    void Recalc(TField changed);

    int PxW() const { return m_pxW; }
    int PxH() const { return m_pxH; }
    double SmW() const { return m_smW; }
    double SmH() const { return m_smH; }
    int Dpi() const { return m_dpi; }
    int Unit() const { return m_unit; }
    bool SaveProp() const { return m_saveProp; }
    int PresetIndex() const { return m_preset; }
    double Koef() const { return m_koef; }
    int OldWidth() const { return m_oldW; }
    int OldHeight() const { return m_oldH; }

    // Pixels to print size in the unit and back (the print size is not
    // rounded here; pixels are rounded to the nearest).
    static double PxToSm(int px, int dpi, int unit);
    static int SmToPx(double sm, int dpi, int unit);

private:
    void PrintFromPixels();
    void PixelsFromPrint();
    // The larger side is held to 15000; with the proportion kept the other follows.
    bool CapPixels();
    static int ClampPx(long long v);
    static double Round2(double v);

    int m_pxW = 1, m_pxH = 1;
    double m_smW = 1, m_smH = 1;
    int m_dpi = 72;
    int m_unit = umCm;
    int m_lastSmInch = umCm;
    bool m_saveProp = true;
    int m_preset = 0;
    double m_koef = 0;
    int m_oldW = 0, m_oldH = 0;
    bool m_inProcess = false;
    bool m_presetInProcess = false;
};
