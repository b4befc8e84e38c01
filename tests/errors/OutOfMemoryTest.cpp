#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QThreadPool>

#include <cstdio>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include "platform/dialogs/Dialogs.h"
#include "platform/parallel/WorkerFailure.h"
#include "shell/errors/OutOfMemory.h"

// A failed allocation that nothing catches, on the program's own thread or on
// another one (as in a thread of Qt's), ends the run with the message and
// its exit code, not with an abort; so does a thread the system would not
// start. Each case runs in a process of its own.
TEST(OutOfMemory, AnUncaughtFailedAllocationEndsInAMessage)
{
    const QByteArray role = qgetenv("QV_OUT_OF_MEMORY_CASE");
    if (!role.isEmpty()) {
        InstallOutOfMemoryHandler();
        SetDialogHandler([](const TDialogRequest& r) {
            std::printf("message: %s\n", qUtf8Printable(r.text));
            std::fflush(stdout);
            TDialogAnswer answer;
            answer.result = IDOK;
            return answer;
        });
        if (role == "worker") {
            std::thread([] { throw std::bad_alloc(); }).detach();
        } else if (role == "pool") {
            // A runnable of a Qt pool, guarded as the program's are: Qt's
            // pool never sees the exception.
            QThreadPool::globalInstance()->start(qv::Guarded([] { throw std::bad_alloc(); }));
        } else if (role == "thread") {
            // What std::thread throws when the system refuses a thread,
            // escaping a thread that wanted to start one.
            std::thread([] {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }).detach();
        } else {
            try {
                throw std::bad_alloc();
            } catch (...) {
                std::terminate();
            }
        }
        // The handler ends the process; the parent gives up on a child that
        // keeps running.
        QEventLoop().exec();
        FAIL() << "still running";
    }
    for (const char* where : {"worker", "main", "thread", "pool"}) {
        SCOPED_TRACE(where);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_OUT_OF_MEMORY_CASE"), QString::fromLatin1(where));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=OutOfMemory.AnUncaughtFailedAllocationEndsInAMessage")});
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), kOutOfMemoryExitCode);
        EXPECT_TRUE(QString::fromUtf8(child.readAllStandardOutput()).contains(QStringLiteral("message: ") +
                                                                              OutOfMemoryMessage()));
        EXPECT_FALSE(child.readAllStandardError().contains("Qt Concurrent"));
    }
}
