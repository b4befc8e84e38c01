#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// What the error report says about the system: who makes it, its name, the
// kernel and the bitness of the machine.
struct TSystemDescription {
    QString Vendor;   // the distribution ("Debian GNU/Linux")
    QString System;   // its full name ("Debian GNU/Linux 12 (bookworm)")
    QString Edition;  // the kernel ("linux 6.1.0-18-amd64")
    QString Bits;     // the machine ("64-bit (x86_64)")
};

// The KEY=VALUE pairs of an os-release file, quotes removed and backslash
// escapes resolved; comments and malformed lines are skipped.
QHash<QString, QString> ParseOsRelease(const QByteArray& text);

// The description from the os-release pairs and the kernel facts; missing
// distribution names fall back to fallbackName.
TSystemDescription DescribeSystem(const QHash<QString, QString>& osRelease, const QString& fallbackName,
                                  const QString& kernelType, const QString& kernelVersion,
                                  const QString& cpuArchitecture);

// The running system's description (os-release from /etc or /usr/lib, Qt's
// system information for the rest). Never fails: unknown parts stay empty.
TSystemDescription GetSystemDescription();
