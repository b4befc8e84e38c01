#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qvtest {

// Stands in for the desktop's launcher ("xdg-open") while it lives: a script
// first on PATH that records the arguments of every call and exits with the
// status set here (3 is the launcher's "no method available").
class FakeLauncher {
public:
    explicit FakeLauncher(int exitStatus = 0);
    ~FakeLauncher();
    FakeLauncher(const FakeLauncher&) = delete;
    FakeLauncher& operator=(const FakeLauncher&) = delete;

    void SetExitStatus(int exitStatus);
    // The argument lists of the calls so far, oldest first.
    QList<QStringList> Calls() const;
    // Waits (events running) until `count` calls were made; false on time-out.
    bool WaitForCalls(int count, int timeoutMs = 5000) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

}  // namespace qvtest
