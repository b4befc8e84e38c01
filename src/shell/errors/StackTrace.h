#pragma once

#include <QString>
#include <QStringList>

// The calling thread's stack as text, innermost frame first, one line per
// frame ("module(function+0x1a) [0x55d0c3a1b2c4]") with C++ names demangled.
// skipFrames leaves out that many frames above the caller. Names of
// functions the executable does not export show as module offsets.
QStringList CaptureStackTrace(int skipFrames = 0);

// The same lines for frames already taken with backtrace().
QStringList SymbolizeFrames(void* const* addresses, int count);

// One line of glibc's backtrace_symbols with its mangled name replaced by
// the readable one; lines without a mangled name come back unchanged.
QString DemangleFrame(const char* frame);

// The readable form of a mangled C++ name; the name itself when it is not one.
QString DemangleName(const char* mangled);
