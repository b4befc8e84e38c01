#pragma once

// Writes a small camera RAW file of our own: a DNG holding one RGGB Bayer
// mosaic of 16-bit samples, with the tags LibRaw needs to develop it. The
// picture is made of known colour patches: the left half red over green,
// the right half blue over white (the colours are the scene's, before the
// camera's neutral balance).
#include <QByteArray>
#include <QString>

#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace rawtest {

struct TDngSpec {
    int width = 64;
    int height = 48;
    int flip = 1;          // TIFF orientation tag value
    uint16_t black = 0;    // black level
    uint16_t white = 4095; // white level
    const char* make = "Quarvelink";
    const char* model = "Test Bayer";
    QByteArray iccProfile;  // stored in the first directory when not empty
};

// Scene colour (0..1 per channel) at a pixel.
inline void PatchColour(const TDngSpec& s, int x, int y, double rgb[3])
{
    const bool right = x >= s.width / 2, bottom = y >= s.height / 2;
    static const double patches[4][3] = {{0.8, 0.1, 0.1}, {0.1, 0.7, 0.1}, {0.1, 0.1, 0.8}, {0.7, 0.7, 0.7}};
    const double* p = patches[(right ? 2 : 0) + (bottom ? 1 : 0)];
    rgb[0] = p[0];
    rgb[1] = p[1];
    rgb[2] = p[2];
}

inline bool WriteBayerDng(const QString& path, const TDngSpec& s = {})
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif)
        return false;
    const uint8_t dngVersion[4] = {1, 4, 0, 0};
    const uint16_t cfaDim[2] = {2, 2};
    const uint8_t cfaPattern[4] = {0, 1, 1, 2};  // R G / G B
    const float colorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float neutral[3] = {0.5f, 1.0f, 0.75f};  // the camera's white: red and blue weaker
    const uint32_t white = s.white;
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(s.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(s.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(s.flip));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(s.height));
    TIFFSetField(tif, TIFFTAG_MAKE, s.make);
    TIFFSetField(tif, TIFFTAG_MODEL, s.model);
    if (!s.iccProfile.isEmpty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(s.iccProfile.size()), s.iccProfile.constData());
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, cfaDim);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, cfaPattern);
    TIFFSetField(tif, TIFFTAG_DNGVERSION, dngVersion);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Quarvelink Test Bayer");
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, colorMatrix);
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
    if (s.black > 0) {
        const float black = s.black;
        TIFFSetField(tif, TIFFTAG_BLACKLEVEL, uint16_t(1), &black);
    }
    std::vector<uint16_t> row(size_t(s.width));
    bool ok = true;
    for (int y = 0; y < s.height && ok; ++y) {
        for (int x = 0; x < s.width; ++x) {
            double rgb[3];
            PatchColour(s, x, y, rgb);
            const int c = cfaPattern[(y & 1) * 2 + (x & 1)];
            const double v = rgb[c] * neutral[c];
            row[size_t(x)] = uint16_t(s.black + v * (s.white - s.black));
        }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

}  // namespace rawtest
