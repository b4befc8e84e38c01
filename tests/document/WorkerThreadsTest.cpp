// The registry value "MaxWorkerThreads" caps the threads of the pixel routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/parallel/ParallelFor.h"
#include "platform/parallel/CoreCount.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/TestEnv.h"

namespace {

void WriteCap(int value)
{
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    reg.WriteInteger(QStringLiteral("MaxWorkerThreads"), value);
}

}  // namespace

TEST(WorkerThreads, RegistryValueCapsThePoolAndZeroFollowsTheCores)
{
    const int cores = qv::UsableCoreCount();
    qvtest::PrepareProgramRun();
    for (const int cap : {1, 2, 0}) {
        WriteCap(cap);
        auto form = std::make_unique<TMainForm>();
        EXPECT_EQ(qv::ParallelThreadCount(), cap > 0 ? std::min(cap, cores) : cores) << cap;
        ImageModified = false;
    }
    qv::SetParallelThreadCount(0);
}
