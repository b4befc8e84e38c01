#include "shell/errors/StackTrace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

QString DemangleName(const char* mangled)
{
    if (!mangled || !*mangled)
        return QString();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                        &std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : mangled);
}

QString DemangleFrame(const char* frame)
{
    if (!frame)
        return QString();
    // glibc writes "module(name+offset) [address]"; name may be empty.
    const char* open = std::strchr(frame, '(');
    const char* plus = open ? std::strchr(open, '+') : nullptr;
    const char* close = open ? std::strchr(open, ')') : nullptr;
    if (!open || !close || (plus && plus > close))
        plus = nullptr;
    const char* nameEnd = plus ? plus : close;
    if (!open || !nameEnd || nameEnd == open + 1)
        return QString::fromUtf8(frame);
    const std::string name(open + 1, nameEnd);
    return QString::fromUtf8(frame, int(open + 1 - frame)) + DemangleName(name.c_str())
         + QString::fromUtf8(nameEnd);
}

QStringList SymbolizeFrames(void* const* addresses, int count)
{
    QStringList lines;
    if (count <= 0)
        return lines;
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(addresses, count), &std::free);
    for (int i = 0; i < count; ++i)
        lines << (symbols ? DemangleFrame(symbols.get()[i])
                          : QStringLiteral("[0x%1]").arg(quintptr(addresses[i]), 0, 16));
    return lines;
}

// Kept out of line so that frame 0 is always this function.
__attribute__((noinline)) QStringList CaptureStackTrace(int skipFrames)
{
    constexpr int kMaxFrames = 128;
    void* addresses[kMaxFrames];
    const int count = backtrace(addresses, kMaxFrames);
    // Frame 0 is this function.
    const int skip = 1 + std::max(skipFrames, 0);
    return count > skip ? SymbolizeFrames(addresses + skip, count - skip) : QStringList();
}
