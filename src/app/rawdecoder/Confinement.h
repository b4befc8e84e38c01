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
// Four layers, each of the kernel's own, so one that a kernel refuses
// leaves the others standing:
// - no new privileges (prctl), which Landlock and the filter need;
// - an empty root: the helper enters a user, a mount, a network and an IPC
//   namespace of its own and makes an empty, read-only file system its
//   root, with only the fonts bound into it read-only (the WMF library
//   opens its fonts by path to draw text); every other path of the
//   machine, its network and its abstract sockets are gone for it, on any
//   kernel that lets a user make namespaces, Landlock or not;
// - Landlock: a ruleset that handles every file-system right (and, where
//   the kernel knows them, TCP and abstract sockets and signals beyond the
//   process) and grants one: reading the system's fonts;
// - a seccomp filter of the system calls the libraries make on their work
//   (memory, threads, clocks, the channel and the handed-over file). Its
//   own limits it may read, never raise; of the descriptor calls it takes
//   only what the libraries ask (no owner or signal for a descriptor, so
//   the kernel sends nothing to another process on its behalf); sending
//   and receiving only on the channel. An open that could write or make a
//   file is refused with EACCES, so a library goes on without; an open for
//   reading passes to the empty root and Landlock, and where the kernel
//   refused the namespaces every open is refused (the standard fonts were
//   read before, MetafileRender.h). Any call not named, and a call of
//   another ABI (x32), ends the whole process.
//
// The sanitizer build puts on only the first: its run-time reserves and
// reads its shadow memory, reads /proc for its reports and stops the world
// with ptrace for its leak check, none of which a filter or an empty root
// could allow without allowing most of what it is for.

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
// those that hold. channel is the one descriptor it may send and receive on.
// withoutEmptyRoot, when given, is called where the kernel refused the
// empty root, before the filter that then refuses every open: the last
// moment to read a file.
uint32_t Confine(int channel, void (*withoutEmptyRoot)() = nullptr);

}  // namespace confinement
