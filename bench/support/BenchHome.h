#pragma once

// A private HOME for benchmarks that start the program's windows: the
// program's settings, data and cache folders go into a temporary folder,
// and windows draw offscreen unless QT_QPA_PLATFORM says otherwise.
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace benchsupport {

class BenchHome {
public:
    BenchHome() : m_dir(QDir::tempPath() + QStringLiteral("/qvbench-XXXXXX"))
    {
        if (!m_dir.isValid())
            return;
        const QByteArray root = m_dir.path().toUtf8();
        setenv("HOME", root.constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QDir().mkpath(m_dir.path() + QStringLiteral("/config"));
        QDir().mkpath(m_dir.path() + QStringLiteral("/data"));
    }
    bool IsValid() const { return m_dir.isValid(); }
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

}  // namespace benchsupport
