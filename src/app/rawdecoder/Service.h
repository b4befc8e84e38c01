#pragma once

// The helper's requests (platform/rawproc/RawWire.h, MetaWire.h,
// MetafileWire.h), served on a channel: the RAW session, the metadata and
// the metafile commands. The process around it (its limits, its watcher,
// its signals) is main.cpp's.

#include <atomic>
#include <functional>

#include "platform/rawproc/RawWire.h"

// Commands outside the helper's own, tried before a request is refused as
// out of step: true when it was one of them, ok false when the channel is
// gone. file is the descriptor that came with it (-1 when none), closed
// after the request.
using TExtraCommand = std::function<bool(int channel, const rawwire::THeader& h, int file, bool& ok)>;

// Answers requests on channel, one at a time, until the other end closes
// it (0) or the stream is out of step (3, nothing more can be trusted).
// busy is true while a request is worked on.
int ServeRequests(int channel, std::atomic<bool>& busy, const TExtraCommand& extra = {});
