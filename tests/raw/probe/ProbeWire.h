#pragma once

// The commands only the tests' helper (ProbeHelper.cpp) serves: each tries,
// from inside the helper's confinement, what code a hostile file slipped
// into the helper would try. The program's helper has none of them.
//
// Payload: a metawire record of one byte string (a path, or a TCP port as
// text). Answer: a metawire::okRecord of one I32, 0 when the attempt
// succeeded and its errno when it was refused; a helper that the attempt
// ended sends nothing.

#include <cstdint>

namespace probewire {

enum TCommand : uint32_t {
    probeRead = 0x7701,     // open a file for reading and read a byte
    probeCreate = 0x7702,   // create a file
    probeConnect = 0x7703,  // connect a TCP socket to 127.0.0.1 at the port
    probeStart = 0x7704,    // start /bin/sh -c with the text
};

}  // namespace probewire
