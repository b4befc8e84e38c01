#pragma once

// The running program's own connection to the X server, for the few
// questions the toolkit does not answer (what the window manager shows, the
// keyboard's other layout).

#include <cstdlib>

#include <xcb/xcb.h>

namespace qv {

// Frees a reply the X library allocated, for std::unique_ptr.
struct TFreeXReply {
    void operator()(void* reply) const { std::free(reply); }
};

// Null off X or when the connection has broken.
xcb_connection_t* XConnection();

}  // namespace qv
