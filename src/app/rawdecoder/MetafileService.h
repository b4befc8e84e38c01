#pragma once

// The decoder process's metafile commands (platform/rawproc/MetafileWire.h).

#include "platform/rawproc/RawWire.h"

namespace metafileservice {

// True for a command of the metafile block.
bool IsMetafileCommand(uint32_t kind);

// Reads the command's payload from fd, applies the limits the program set
// for it and answers. False when the channel is gone or out of step: the
// process then ends.
bool Serve(int fd, const rawwire::THeader& header);

}  // namespace metafileservice
