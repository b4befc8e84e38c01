#pragma once

// Stand-ins for the helper process (quarvelink-rawdecoder) in tests of what
// the program does when it fails: the helpers it runs now, a helper that
// is killed from outside as it takes its first request, and one that lies
// in the answers that go into a user's file.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include "platform/rawproc/RawProcess.h"
#include "platform/rawproc/RawWire.h"

namespace qvtest {

// The helper processes this program runs now (zombies left out).
inline std::vector<pid_t> HelperChildren()
{
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (dirent* e = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string name = line.substr(open + 1, close - open - 1);
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid() &&
            state != 'Z' && QByteArray(rawwire::kDecoderProgramName).startsWith(QByteArray::fromStdString(name)))
            found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

// Whether a child process of this program is a zombie: ended and not reaped.
inline bool IsZombie(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    char state = 0;
    return close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %c", &state) == 1 && state == 'Z';
}

// Writes an executable script at path: its path, or empty when it could not
// be written.
inline QString WriteScript(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return {};
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

// A helper program in dir whose first `times` starts end by `signal` (KILL:
// killed from outside, as a user or the system would; SEGV: a crash) before
// they answer their first request; the later ones are the real helper.
inline QString HelperEndedOnItsFirstRequests(const QString& dir, int times, const char* signal = "KILL")
{
    const QString path = QDir(dir).filePath(QStringLiteral("helper-%1-%2.sh").arg(QLatin1String(signal)).arg(times));
    const QByteArray marks = QFile::encodeName(path + QStringLiteral(".ended"));
    return WriteScript(path, "#!/bin/sh\ni=1\nwhile [ $i -le " + QByteArray::number(times) + " ]; do\n  if mkdir '" +
                                 marks + ".'$i 2>/dev/null; then kill -" + QByteArray(signal) +
                                 " $$; fi\n  i=$((i+1))\ndone\nexec '" +
                                 QFile::encodeName(TRawDecoderProcess::Program()) + "' \"$@\"\n");
}

// The lies the tests' lying helper (save/probe/LyingHelper.cpp) tells in
// the answers whose bytes go into a user's file.
inline const QStringList& HelperLies()
{
    static const QStringList lies{QStringLiteral("text"),  QStringLiteral("other"),   QStringLiteral("malformed"),
                                  QStringLiteral("crash"), QStringLiteral("silence"), QStringLiteral("trickle"),
                                  QStringLiteral("huge")};
    return lies;
}

// A helper program in dir that tells `lie` (one of HelperLies) and is
// honest in everything else. Silence and trickle end at the time limit the
// test sets (TRawDecoderProcess::SetTimeLimit).
inline QString LyingHelper(const QString& dir, const QString& lie)
{
    const QString path = QDir(dir).filePath(QStringLiteral("helper-lies-%1.sh").arg(lie));
    return WriteScript(path, "#!/bin/sh\nQV_LIE='" + lie.toLatin1() + "' exec '" +
                                 QFile::encodeName(QCoreApplication::applicationDirPath()) +
                                 "/quarvelink-rawdecoder-liar' \"$@\"\n");
}

// A helper program in dir that takes its requests and never answers (a hung
// helper): each request ends at the decoder's time limit.
inline QString SilentHelper(const QString& dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("helper-silent.sh"));
    return WriteScript(path, "#!/bin/sh\nexec sleep 3600\n");
}

// A helper program under the decoder's own name, in dir/silent, that takes
// its request, lets go of its other end at once and says nothing for a
// minute: a metafile's read waits until its time budget runs out or the
// wait is called off.
inline QString SilentDecoder(const QString& dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("silent/") + QLatin1String(rawwire::kDecoderProgramName));
    QDir().mkpath(QFileInfo(path).path());
    return WriteScript(path, "#!/bin/sh\nexec 4>&-\ni=0\nwhile [ $i -lt 60 ]; do sleep 1; i=$((i+1)); done\n");
}

}  // namespace qvtest
