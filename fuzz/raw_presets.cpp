// Feeds bytes to the RAW preset library reader, as a container file and as
// the XML inside one, and checks what it reads: every value in range, and
// what the writer makes of it reads back the same.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "document/raw/RawPresets.h"
#include "shell/project/ProjectFile.h"

using namespace DlgOpenRAW;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckRanges(const TPresetManager& m)
{
    for (const TPresetRecord& r : m.List) {
        Check(r.Gamma >= 1 && r.Gamma <= 400);
        Check(r.ExpoShift >= -8 && r.ExpoShift <= 12);
        Check(r.ExpoPreserve >= 0 && r.ExpoPreserve <= 100);
        Check(r.FBDD >= 0 && r.FBDD <= 2);
        Check(r.BlackCommon >= -100 && r.BlackCommon <= 100);
        Check(r.ImpulseNoiseSuppressClean >= 0 && r.ImpulseNoiseSuppressClean <= 10);
        Check(r.ImpulseNoiseSuppressColor >= 0 && r.ImpulseNoiseSuppressColor <= 10);
    }
}

void ReadAndRoundTrip(const QString& path, const QString& dir)
{
    TPresetManager m;
    if (LoadRawPresetLibrary(path, m, nullptr) != TRawPresetLoad::Loaded)
        return;
    CheckRanges(m);
    const QString again = dir + QStringLiteral("/again.xml");
    Check(SaveRawPresetLibrary(again, m, nullptr));
    TPresetManager back;
    Check(LoadRawPresetLibrary(again, back, nullptr) == TRawPresetLoad::Loaded);
    Check(back.List == m.List);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = dir.filePath(QStringLiteral("lib.xml"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    ReadAndRoundTrip(path, dir.path());
    // The same bytes as the XML text of a container.
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(BuildProjectContainer(QStringLiteral("<?xml version=\"1.0\"?>") + QString::fromUtf8(bytes)));
    }
    ReadAndRoundTrip(path, dir.path());
    return 0;
}
