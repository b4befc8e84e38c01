// The program ships without its debug information; an error report must
// still name the functions of its stack. Reports name frames from a module's
// full symbol table (libdwfl, as in StackTrace.cpp), which the lean link keeps.
// This test program is linked the same lean way, so the report tests here see
// what the program's own reports show; this file checks the program itself.
#include <gtest/gtest.h>

#include <elfutils/libdwfl.h>

#include <QFileInfo>
#include <QString>

#include <cstring>
#include <memory>
#include <string>

#include "shell/errors/StackTrace.h"
#include "support/TestEnv.h"

namespace {

int NoSeparateDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word, char**)
{
    return -1;
}

struct DwflDeleter {
    void operator()(Dwfl* d) const { dwfl_end(d); }
};

TEST(LeanProgram, KeepsEveryFunctionNameAReportNeedsAndNoDebugInformation)
{
#ifdef QV_SANITIZED
    GTEST_SKIP() << "the sanitizer build keeps debug information and inlines otherwise than the release compiler";
#endif
    const QString program = qvtest::BuiltProgramDir() + QStringLiteral("quarvelink");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << qPrintable(program);

    static char* noPath = nullptr;
    static const Dwfl_Callbacks callbacks = {nullptr, NoSeparateDebugInfo, nullptr, &noPath};
    std::unique_ptr<Dwfl, DwflDeleter> dwfl(dwfl_begin(&callbacks));
    ASSERT_TRUE(dwfl);
    dwfl_report_begin(dwfl.get());
    Dwfl_Module* module = dwfl_report_offline(dwfl.get(), "quarvelink", program.toLocal8Bit().constData(), -1);
    ASSERT_EQ(dwfl_report_end(dwfl.get(), nullptr, nullptr), 0);
    ASSERT_TRUE(module) << dwfl_errmsg(-1);

    // Lean: no debug information is left in the program's file.
    Dwarf_Addr bias = 0;
    EXPECT_EQ(dwfl_module_getdwarf(module, &bias), nullptr) << "the program still carries its debug information";

    // Named: the report's lookup (address to name) finds the program's own
    // functions, the out-of-line ".cold" parts where throws sit included.
    const int count = dwfl_module_getsymtab(module);
    ASSERT_GT(count, 1000);
    int functions = 0;
    int coldParts = 0;
    bool entryFound = false;
    for (int i = 1; i < count; ++i) {
        GElf_Sym sym {};
        GElf_Addr address = 0;
        const char* name = dwfl_module_getsym_info(module, i, &sym, &address, nullptr, nullptr, nullptr);
        if (!name || GELF_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_size < 2)
            continue;
        ++functions;
        const bool cold = std::strstr(name, ".cold") != nullptr;
        coldParts += cold ? 1 : 0;
        const bool entry = std::strcmp(name, "_Z10RunProgramiPPc") == 0;
        entryFound = entryFound || entry;
        if (!cold && !entry && functions % 97 != 0)
            continue;
        // An address inside the function, as a return address would be.
        GElf_Off offset = 0;
        GElf_Sym found {};
        const char* looked = dwfl_module_addrinfo(module, address + 1, &offset, &found, nullptr, nullptr, nullptr);
        ASSERT_TRUE(looked) << name;
        EXPECT_EQ(offset, 1u) << name;
        if (cold || entry) {  // (other functions may share their address with an alias)
            EXPECT_STREQ(looked, name);
        }
        if (entry) {
            EXPECT_EQ(DemangleName(looked), QStringLiteral("RunProgram(int, char**)"));
        }
    }
    EXPECT_TRUE(entryFound);
    EXPECT_GT(functions, 1000);
    EXPECT_GT(coldParts, 0);
}

}  // namespace
