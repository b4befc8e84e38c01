#pragma once

#include <QString>

// A failed allocation that no code catches (on the program's thread or any
// other, Qt's own included) ends the run with a message saying so and the
// exit code below, instead of an abort; so does a thread that could not be
// started (std::system_error with EAGAIN from std::thread). Other uncaught exceptions go to the
// handler that was there before.
void InstallOutOfMemoryHandler();

QString OutOfMemoryMessage();

// Under a limit on the address space (ulimit -v) the C library's per-thread
// heaps, each of which reserves 64 MB of addresses however little it holds,
// would take most of it before the window exists: their number is kept to
// what a quarter of the limit holds. Without a limit nothing changes. Call
// before any thread starts.
void FitHeapsToAddressSpaceLimit();
constexpr int kOutOfMemoryExitCode = 3;
