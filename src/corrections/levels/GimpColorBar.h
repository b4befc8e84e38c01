#pragma once

#include <array>
#include <cstdint>

class TBitmap32;

// A colour ramp of 256 entries drawn under the histogram and beside the curve graph.
class TGimpColorBar32 {
public:
    TGimpColorBar32();

    // Fills the ramp of a channel: red, green or blue for 1..3, grey otherwise.
    void set_channel(int channel);
    int prty_Channel() const { return f_Channel; }
    // Entry i becomes (red[i], green[i], blue[i]).
    void gimp_color_bar_set_buffers(const uint8_t* red, const uint8_t* green, const uint8_t* blue);
    // Draws the ramp into dest, keeping dest's alpha. Horizontally pixel
    // (x, y) takes entry x*256/W; once a horizontal drawing has been made,
    // later ones renew only the upper half, so the lower half keeps the ramp
    // drawn first. Vertically the top is the bright end.
    void gimp_color_bar_expose(TBitmap32& dest);

    bool prty_Half_Process = false;
    int prty_orientation = 0;  // 0 horizontal, 1 vertical

    // Entry i as (blue, green, red).
    const std::array<uint8_t, 768>& Buffer() const { return f_buf; }

private:
    int f_Channel = 0;
    std::array<uint8_t, 768> f_buf{};
};
