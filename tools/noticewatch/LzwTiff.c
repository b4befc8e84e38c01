// Converts a binary PPM (P6, 8 bits) into an LZW-compressed RGB TIFF, strips
// of 16 rows, so the wait notice can be measured on a TIFF without an image
// converter installed. Used by scripts/measure-wait-notice.
//
//   lzwtiff IN.ppm OUT.tif
#include <stdio.h>
#include <stdlib.h>

#include <tiffio.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s IN.ppm OUT.tif\n", argv[0]);
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    int w = 0, h = 0, maxval = 0;
    if (!in || fscanf(in, "P6 %d %d %d", &w, &h, &maxval) != 3 || fgetc(in) == EOF || w <= 0 || h <= 0 ||
        maxval != 255) {
        fprintf(stderr, "%s: not an 8-bit binary PPM\n", argv[1]);
        return 2;
    }
    TIFF* out = TIFFOpen(argv[2], "w");
    if (!out)
        return 2;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 16);
    unsigned char* row = malloc((size_t)w * 3);
    if (!row)
        return 2;
    for (int y = 0; y < h; ++y) {
        if (fread(row, 3, (size_t)w, in) != (size_t)w || TIFFWriteScanline(out, row, (uint32_t)y, 0) < 0) {
            fprintf(stderr, "%s: short or unwritable at row %d\n", argv[1], y);
            TIFFClose(out);
            return 2;
        }
    }
    TIFFClose(out);
    free(row);
    fclose(in);
    return 0;
}
