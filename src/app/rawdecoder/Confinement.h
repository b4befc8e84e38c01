#pragma once

// The rights the helper gives up before it reads the first request. Its
// libraries parse hostile bytes, and a fault in one (an over-read found by
// fuzzing the EMF library, a crash of the RAW library) might be turned into
// code of the file's choosing; such code must find nothing to reach: no
// file or folder (the program opens the user's file and hands over its
// descriptor, and takes back whatever the helper makes over the channel),
// no network, no new process, no new privilege. docs/ARCHITECTURE.md,
// "Which decoders run where", draws both sides of the wall.
//
// Three layers, each of the kernel's own, so one that a kernel refuses
// leaves the others standing:
// - no new privileges (prctl), which the other two need;
// - Landlock: a ruleset that handles every file-system right (and, where
//   the kernel knows them, TCP and abstract sockets and signals beyond the
//   process) and grants one: reading the system's fonts, which the WMF
//   library opens by path to draw text;
// - a seccomp filter of the system calls the libraries make on their work
//   (memory, threads, clocks, the channel and the handed-over file). An
//   open that could write or make a file is refused with EACCES, so a
//   library goes on without; an open for reading passes to Landlock; any
//   call not named ends the process.
//
// The sanitizer build puts on only the first: its run-time reserves and
// reads its shadow memory, reads /proc for its reports and stops the world
// with ptrace for its leak check, none of which a filter could allow
// without allowing most of what it is for.

#include <cstdint>

namespace confinement {

// The layers (rawwire::TConfinementLayer) this build puts on.
uint32_t Wanted();

// Keeps of the descriptors this process was started with only the channel,
// and report when it is not -1; every other one is closed, a folder or file
// the program let slip included. The standard streams then lead to pipes
// nobody holds the other end of (input reads as ended, output is lost),
// which name no file either; the sanitizer build keeps its standard error
// for its reports. To be called before any thread starts.
void KeepOnly(int channel, int report);

// Puts the wanted layers on this process, which has no other thread yet;
// those that hold.
uint32_t Confine();

}  // namespace confinement
