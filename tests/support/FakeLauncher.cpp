#include "support/FakeLauncher.h"

#include <QFile>
#include <QTest>

#include <cstdlib>

namespace qvtest {

FakeLauncher::FakeLauncher(int exitStatus) : m_oldPath(qgetenv("PATH"))
{
    QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
    if (script.open(QIODevice::WriteOnly)) {
        script.write("#!/bin/sh\n"
                     "d=$(dirname \"$0\")\n"
                     // Launches run at once: each call's lines are put
                     // together first and appended in one write, so two
                     // calls never interleave.
                     "t=$(mktemp \"$d/call.XXXXXX\")\n"
                     "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$t\"\n"
                     "cat \"$t\" >> \"$d/calls\"\n"
                     "rm -f \"$t\"\n"
                     "exit \"$(cat \"$d/status\")\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    SetExitStatus(exitStatus);
    qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_oldPath);
}

FakeLauncher::~FakeLauncher() { qputenv("PATH", m_oldPath); }

void FakeLauncher::SetExitStatus(int exitStatus)
{
    QFile status(m_dir.filePath(QStringLiteral("status")));
    if (status.open(QIODevice::WriteOnly | QIODevice::Truncate))
        status.write(QByteArray::number(exitStatus) + '\n');
}

QList<QStringList> FakeLauncher::Calls() const
{
    QFile f(m_dir.filePath(QStringLiteral("calls")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QList<QStringList> calls;
    for (qsizetype i = 0; i < lines.size() && !lines[i].isEmpty();) {
        const int n = lines[i].toInt();
        calls.append(lines.mid(i + 1, n));
        i += n + 1;
    }
    return calls;
}

bool FakeLauncher::WaitForCalls(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return Calls().size() >= count; }, timeoutMs);
}

}  // namespace qvtest
