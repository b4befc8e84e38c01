#pragma once

// The helper's metadata commands (platform/rawproc/MetaWire.h): the metadata
// library (Exiv2) runs here only.

#include <cstdint>
#include <string>

// Runs one metadata command on its payload, and on the file that came with
// it (-1 when none did; the caller closes it), and sends its answer on the
// channel. False when the channel is gone.
bool RunMetadataCommand(int channel, uint32_t kind, const std::string& payload, int file = -1);
