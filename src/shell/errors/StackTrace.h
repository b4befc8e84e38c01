#pragma once

#include <QString>
#include <QStringList>

// The calling thread's stack as text, innermost frame first, one line per
// frame ("module(function+0x1a) [0x55d0c3a1b2c4] File.cpp:123") with C++
// names demangled. Names come from each module's full symbol table (so the
// out-of-line ".cold" parts of functions are named too), the source line
// from the module's own debug information where it has one; a frame
// nothing is known of shows as a module offset. skipFrames leaves out that
// many frames above the caller.
QStringList CaptureStackTrace(int skipFrames = 0);

// The same lines for frames already taken with backtrace().
QStringList SymbolizeFrames(void* const* addresses, int count);

// One line of glibc's backtrace_symbols with its mangled name replaced by
// the readable one; lines without a mangled name come back unchanged.
QString DemangleFrame(const char* frame);

// The readable form of a mangled C++ name; the name itself when it is not one.
QString DemangleName(const char* mangled);
