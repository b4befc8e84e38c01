// Records where each C++ exception is raised. The report of an error that
// reached the event loop shows this stack, taken at the throw, instead of
// the one left after unwinding (which shows only the event loop).
//
// Every throw goes through the C++ runtime's __cxa_throw. The program
// defines it, records the raising thread's stack in a few thread-local
// slots and hands over to the runtime's own. The sanitizers replace
// __cxa_throw themselves; their builds keep the runtime's and report the
// catching stack instead.
#include "shell/errors/ThrowTrace.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "shell/errors/StackTrace.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_NO_THROW_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_NO_THROW_HOOK 1
#endif
#endif

namespace {

constexpr int kMaxFrames = 64;
constexpr int kSlots = 4;  // a throw caught inside the unwinding of another still leaves the first

struct ThrowRecord {
    const void* object;
    const std::type_info* type;
    int count;
    void* frames[kMaxFrames];
};

thread_local ThrowRecord t_records[kSlots];
thread_local int t_next = 0;

}  // namespace

#ifndef QV_NO_THROW_HOOK
using CxaThrow = void (*)(void*, void*, void (*)(void*));

// The compiler knows this function with the type information as void*.
extern "C" [[noreturn]] void __cxa_throw(void* object, void* typeInfo, void (*destroy)(void*))
{
    const auto* type = static_cast<const std::type_info*>(typeInfo);
    ThrowRecord& r = t_records[t_next];
    t_next = (t_next + 1) % kSlots;
    r.object = object;
    r.type = type;
    r.count = backtrace(r.frames, kMaxFrames);
    static const auto real = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (!real)
        std::abort();
    real(object, typeInfo, destroy);
    __builtin_unreachable();
}
#endif

std::optional<QStringList> ThrowStackTrace(const void* object, const std::type_info* type)
{
    for (int k = 1; k <= kSlots; ++k) {
        const ThrowRecord& r = t_records[(t_next - k + kSlots) % kSlots];
        if (r.count <= 1 || !r.type)
            continue;
        const bool same = object ? r.object == object : (type && *r.type == *type);
        if (!same)
            continue;
        // Frame 0 is __cxa_throw itself.
        return SymbolizeFrames(r.frames + 1, r.count - 1);
    }
    return std::nullopt;
}
