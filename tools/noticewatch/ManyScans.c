// Writes a progressive JPEG of many scans, one whose decoding takes long
// for its size: DC in three passes of precision, then every AC coefficient
// of each component on its own, luma in three passes, chroma in two (444
// scans). Used by scripts/measure-wait-notice.
//
//   manyscans OUT.jpg WIDTH HEIGHT
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s OUT.jpg WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    const int w = atoi(argv[2]), h = atoi(argv[3]);
    FILE* out = fopen(argv[1], "wb");
    if (!out || w <= 0 || h <= 0)
        return 2;
    // Three DC scans plus 63 coefficients times seven passes (3 luma, 2 + 2 chroma) make 444.
    // Static storage is zeroed, which leaves Ss and Se at 0, as DC scans need.
    static jpeg_scan_info scans[3 + 7 * 63];
    int n = 0;
    // Pairs of Ah and Al: the first pass drops the two low bits, and each later one adds a bit. A
    // value of 13 is sent as 3, then bit 0, then bit 1.
    const int dc[3][2] = {{0, 2}, {2, 1}, {1, 0}};
    for (int i = 0; i < 3; ++i) {
        jpeg_scan_info* s = &scans[n++];
        s->comps_in_scan = 3;
        for (int c = 0; c < 3; ++c)
            s->component_index[c] = c;
        s->Ah = dc[i][0];
        s->Al = dc[i][1];
    }
    const int luma[3][2] = {{0, 2}, {2, 1}, {1, 0}}, chroma[2][2] = {{0, 1}, {1, 0}};
    for (int c = 0; c < 3; ++c) {
        const int passes = c == 0 ? 3 : 2;
        // The pass loop is outside the coefficient loop, so each refinement follows the scan whose
        // Al equals its Ah. Progressive AC scans may hold only one component.
        for (int p = 0; p < passes; ++p)
            for (int k = 1; k < 64; ++k) {
                jpeg_scan_info* s = &scans[n++];
                s->comps_in_scan = 1;
                s->component_index[0] = c;
                s->Ss = k;
                s->Se = k;
                s->Ah = c == 0 ? luma[p][0] : chroma[p][0];
                s->Al = c == 0 ? luma[p][1] : chroma[p][1];
            }
    }
    struct jpeg_compress_struct cinfo;
    struct jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, and resets the scan script, so scan_info must be
    // assigned afterwards.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    cinfo.scan_info = scans;
    cinfo.num_scans = n;
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPLE* row = malloc((size_t)w * 3);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = (int)cinfo.next_scanline;
        for (int x = 0; x < w; ++x) {
            row[x * 3] = (JSAMPLE)(x * 255 / w);
            row[x * 3 + 1] = (JSAMPLE)(y * 255 / h);
            // The XOR term adds 64 in alternate 64-pixel squares, and the mask wraps the sum: x =
            // 64, y = 0 gives 512, stored as 0.
            row[x * 3 + 2] = (JSAMPLE)((x * 7 + y * 3 + ((x ^ y) & 64)) & 255);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // With several scans the coefficients are buffered, and the remaining scans are written here,
    // so the file must still be open.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    free(row);
    fclose(out);
    printf("%d scans\n", n);
    return 0;
}
