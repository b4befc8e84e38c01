#pragma once

#include <QString>

#include <exception>

// A failed allocation that no code catches (on the program's thread or any
// other, Qt's own included) ends the run with a message saying so and the
// exit code below, instead of an abort; so does a thread that could not be
// started (std::system_error with EAGAIN from std::thread). Other uncaught exceptions go to the
// handler that was there before.
// It also takes what escapes a thread the program started
// (platform/parallel/WorkerFailure.h): a failed allocation ends the run
// the same way, any other error is reported on the interface thread.
void InstallOutOfMemoryHandler();

// True for a failed allocation or a thread the system would not start.
bool IsAllocationFailure(std::exception_ptr failure);

// The out-of-memory road, from any thread: the message on the error stream,
// then in a message box on the interface thread, and the end of the run with
// kOutOfMemoryExitCode.
[[noreturn]] void EndForLackOfMemory();

QString OutOfMemoryMessage();

// For the crash handler (async-signal-safe): a crash while the
// out-of-memory road is under way, or with the address space all but
// spent under its limit, is memory that ran out in code that did not check
// an allocation. The run then ends as the road ends it (the message on the
// error stream, kOutOfMemoryExitCode) instead of by the signal; otherwise
// this returns.
void EndCrashForLackOfMemory() noexcept;

// Under a limit on the address space (ulimit -v) the C library's per-thread
// heaps, each of which reserves 64 MB of addresses however little it holds,
// would take most of it before the window exists: their number is kept to
// what a quarter of the limit holds. Without a limit nothing changes. Call
// before any thread starts.
void FitHeapsToAddressSpaceLimit();
constexpr int kOutOfMemoryExitCode = 3;
