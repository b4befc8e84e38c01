#pragma once

#include <QString>

// A failed allocation that no code catches (on the program's thread or any
// other, Qt's own included) ends the run with a message saying so and the
// exit code below, instead of an abort; so does a thread that could not be
// started (std::system_error with EAGAIN from std::thread). Other uncaught exceptions go to the
// handler that was there before.
void InstallOutOfMemoryHandler();

QString OutOfMemoryMessage();
constexpr int kOutOfMemoryExitCode = 3;
