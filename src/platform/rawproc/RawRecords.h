#pragma once

// The plain records the camera RAW decoder process and the program exchange:
// the same bytes on both sides of the channel, so they hold no pointers and
// nothing but fixed-size fields.

#include <cstdint>
#include <type_traits>

// The decoder's output parameters the dialog reads and writes, under the
// decoder's own field names. A few (aberration suppression, impulse and
// green noise) are not known to the installed decoder: they are kept here
// and in presets, and the decoder leaves them unused.
struct TRawOutputParams {
    int half_size = 0;
    double gamm[6] = {0.45, 4.5, 0, 0, 0, 0};
    float bright = 1.0f;
    int user_sat = -1;
    int use_auto_wb = 0;
    int use_camera_wb = 0;
    float user_mul[4] = {0, 0, 0, 0};
    int user_qual = -1;
    int user_flip = -1;
    int exp_correc = 0;
    float exp_shift = 1.0f;
    float exp_preser = 0.0f;
    double aber[4] = {1, 1, 1, 1};
    int ca_correc = 0;
    float cared = 0, cablue = 0;
    int user_black = -1;
    int user_cblack[4] = {-1000001, -1000001, -1000001, -1000001};
    float threshold = 0;
    float adjust_maximum_thr = 0.75f;
    int fbdd_noiserd = 0;
    int cfa_clean = 0;
    float lclean = 0, cclean = 0;
    int cfa_green = 0;
    float green_thresh = 0;
    int use_camera_matrix = 1;
    int med_passes = 0;
    int output_color = 1;
    int no_auto_bright = 0;
};

// What the decoder tells about the opened file.
struct TRawImageData {
    float pre_mul[4] = {0, 0, 0, 0};
    unsigned maximum = 0;
    unsigned black = 0;
    unsigned cblack[4] = {0, 0, 0, 0};
    int colors = 3;
    int flip = 0;
    int width = 0, height = 0;
    float iso_speed = 0, shutter = 0, aperture = 0, focal_len = 0;
    int64_t timestamp = 0;
};

static_assert(std::is_trivially_copyable_v<TRawOutputParams>);
static_assert(std::is_trivially_copyable_v<TRawImageData>);
