#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "support/TestEnv.h"

namespace qvtest {

// A main window over the build's program folder, started up and ready.
class MainFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareProgramRun();
        form = std::make_unique<TMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    }
    void TearDown() override
    {
        ImageModified = false;  // nothing to ask about on the way out
        form.reset();
    }

    std::unique_ptr<TMainForm> form;
};

}  // namespace qvtest
