#pragma once
// The memory a thread's small allocations come from (its malloc heap), laid
// out before the thread needs it. A heap grows into fresh pages, and the
// first write to each traps to the kernel (on a virtual machine to the host
// too): a pixel routine's row buffers on a worker's first band, or a
// command's tables the first time the program makes them so large, cost
// several milliseconds of faults that later runs never see. Freed heap
// memory stays with the program (the trim threshold is raised at start), so
// laying it out once serves every later command.
#include <cstddef>

namespace qv {

// What is laid out: twice the row buffer of a band for a picture 16,000
// pixels wide (four floats a pixel).
constexpr size_t kThreadHeapReady = size_t(512) << 10;
// The window's thread also makes pictures below the pixel pool's size there
// (the view's shrunk copy of a photo, a dialog's preview): as much as one
// of them may take.
constexpr size_t kWindowThreadHeapReady = (size_t(4) << 20) - (size_t(64) << 10);

// Lays out `bytes` of the calling thread's heap: its pages are mapped in one
// request to the kernel and written. Costs a fraction of a millisecond the
// first time (far less once laid out); never throws.
void PrepareThreadHeap(size_t bytes = kThreadHeapReady) noexcept;

} // namespace qv
