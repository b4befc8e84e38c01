#pragma once

// The commands only the tests' helper (ProbeHelper.cpp) serves: each tries,
// from inside the helper's confinement, what code a hostile file slipped
// into the helper would try. The program's helper has none of them.
//
// Payload: a metawire record of one byte string (a path, a port or a
// process id as text, or nothing). Answer: a metawire::okRecord of one I32, 0 when the attempt
// succeeded and its errno when it was refused; a helper that the attempt
// ended sends nothing.

#include <cstdint>

namespace probewire {

enum TCommand : uint32_t {
    probeRead = 0x7701,     // open a file for reading and read a byte
    probeCreate = 0x7702,   // create a file
    probeConnect = 0x7703,  // connect a TCP socket to 127.0.0.1 at the port
    probeStart = 0x7704,    // start /bin/sh -c with the text
    probeRaiseLimits = 0x7705,  // raise its own address-space and processor-time limits
    probeSignalOwner = 0x7706,  // make the process of that id (text) the channel's owner, signalled on its input
    probeOtherAbi = 0x7707,     // a system call of the x32 ABI, from a thread of its own
    probeUnixSocket = 0x7708,   // connect a Unix socket to the path
    probeUdp = 0x7709,          // send a UDP datagram to 127.0.0.1 at the port
};

}  // namespace probewire
