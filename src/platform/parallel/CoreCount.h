#pragma once

namespace qv {

// The cores this process may run on: its CPU affinity (so `taskset -c 0,1`
// gives 2), at least 1 and at most 64. The parallel-for pool follows it.
int UsableCoreCount();

} // namespace qv
