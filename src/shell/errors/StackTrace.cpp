#include "shell/errors/StackTrace.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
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

namespace {

// Separate debug files are not looked for: a report uses the program's own
// information only (the standard search may ask a debuginfod server on the
// network, and nothing leaves the machine unasked).
int NoSeparateDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word,
                        char**)
{
    return -1;
}

// The modules of this process as libdwfl sees them: every symbol of their
// full symbol tables (the out-of-line ".cold" parts of functions are there,
// not in the exported names backtrace_symbols reads) and, where a module
// carries its debug information, the source line. One session for the run,
// made at the first trace and reported again when an address lies in no
// module it knows (a library loaded since).
class TSymbolizer {
public:
    ~TSymbolizer()
    {
        if (m_dwfl)
            dwfl_end(m_dwfl);
    }

    // The line for one frame, empty when libdwfl cannot say.
    QString Frame(void* address)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A return address: the call is the byte before it (a call to a
        // function that never returns may end its caller's code).
        const Dwarf_Addr pc = Dwarf_Addr(quintptr(address)) - 1;
        Dwfl_Module* module = Find(pc);
        if (!module)
            return {};
        const char* moduleName = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr);
        GElf_Off offset = 0;
        GElf_Sym symbol {};
        const char* name = dwfl_module_addrinfo(module, pc, &offset, &symbol, nullptr, nullptr, nullptr);
        QString line = QString::fromUtf8(moduleName ? moduleName : "?") + QLatin1Char('(');
        if (name)
            line += DemangleName(name) + QStringLiteral("+0x%1").arg(offset + 1, 0, 16);
        line += QStringLiteral(") [0x%1]").arg(quintptr(address), 0, 16);
        if (Dwfl_Line* source = dwfl_module_getsrc(module, pc)) {
            int number = 0;
            const char* file = dwfl_lineinfo(source, nullptr, &number, nullptr, nullptr, nullptr);
            if (file && number > 0) {
                const char* slash = std::strrchr(file, '/');
                line += QStringLiteral(" %1:%2").arg(QString::fromUtf8(slash ? slash + 1 : file)).arg(number);
            }
        }
        return line;
    }

private:
    Dwfl_Module* Find(Dwarf_Addr pc)
    {
        if (m_dwfl)
            if (Dwfl_Module* module = dwfl_addrmodule(m_dwfl, pc))
                return module;
        if (m_reports >= kMaxReports)
            return nullptr;
        ++m_reports;
        if (!m_dwfl) {
            static char* noPath = nullptr;
            static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, NoSeparateDebugInfo, nullptr, &noPath};
            m_dwfl = dwfl_begin(&callbacks);
            if (!m_dwfl)
                return nullptr;
        }
        dwfl_report_begin(m_dwfl);
        const int failed = dwfl_linux_proc_report(m_dwfl, getpid());
        if (dwfl_report_end(m_dwfl, nullptr, nullptr) != 0 || failed != 0)
            return nullptr;
        return dwfl_addrmodule(m_dwfl, pc);
    }

    static constexpr int kMaxReports = 8;
    std::mutex m_mutex;
    Dwfl* m_dwfl = nullptr;
    int m_reports = 0;
};

TSymbolizer& Symbolizer()
{
    static TSymbolizer symbolizer;
    return symbolizer;
}

}  // namespace

QStringList SymbolizeFrames(void* const* addresses, int count)
{
    QStringList lines;
    if (count <= 0)
        return lines;
    std::unique_ptr<char*, decltype(&std::free)> symbols(nullptr, &std::free);
    for (int i = 0; i < count; ++i) {
        QString line = Symbolizer().Frame(addresses[i]);
        if (line.isEmpty()) {
            if (!symbols)
                symbols.reset(backtrace_symbols(addresses, count));
            line = symbols ? DemangleFrame(symbols.get()[i]) : QStringLiteral("[0x%1]").arg(quintptr(addresses[i]), 0, 16);
        }
        lines << line;
    }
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
