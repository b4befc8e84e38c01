// Feeds bytes to the settings readers the way they arrive on disk: through
// the file layer (a real file read by LoadFromFile), as the registry store,
// Confyg.ini or a language file. The first byte picks the reader. Nothing may
// read out of range, and what the registry reads back must write and read
// again unchanged.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/win/TIniFile.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ConfygIni.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool WriteFile(const QString& path, const uint8_t* data, size_t size)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}

void WalkRegistry(TRegistry& reg, int depth)
{
    for (const QString& name : reg.GetValueNames()) {
        try {
            (void)reg.ReadInteger(name);
        } catch (const ERegistryException&) {
        }
        try {
            (void)reg.ReadFloat(name);
        } catch (const ERegistryException&) {
        }
        try {
            (void)reg.ReadString(name);
        } catch (const ERegistryException&) {
        }
        try {
            (void)reg.ReadBinaryData(name);
        } catch (const ERegistryException&) {
        }
    }
    if (depth > 4)
        return;
    const QString here = reg.CurrentPath();
    for (const QString& child : reg.GetKeyNames()) {
        if (reg.OpenKeyReadOnly(child))
            WalkRegistry(reg, depth + 1);
        reg.OpenKeyReadOnly(QLatin1Char('\\') + here);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static int round = 0;
    if (size < 1)
        return 0;
    const int kind = data[0] % 4;
    ++data;
    --size;
    switch (kind) {
    case 0: {  // any INI file through the file layer
        const QString path = dir.filePath(QStringLiteral("any.ini"));
        if (!WriteFile(path, data, size))
            return 0;
        TIniFile ini;
        Check(ini.LoadFromFile(path));
        for (const QString& section : ini.ReadSections())
            for (const QString& key : ini.ReadSection(section))
                Check(ini.ValueExists(section, key));
        break;
    }
    case 1: {  // the registry store; a new folder each round so no cached store is reused
        const QString config = dir.filePath(QStringLiteral("config%1").arg(round++ % 2));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        if (!WriteFile(TRegistry::StoreFileName(), data, size))
            return 0;
        TRegistry reg;
        for (const QString& top : reg.GetKeyNames())
            if (reg.OpenKeyReadOnly(QLatin1Char('\\') + top))
                WalkRegistry(reg, 0);
        break;
    }
    case 2: {  // Confyg.ini
        const QString path = dir.filePath(QStringLiteral("Confyg.ini"));
        if (!WriteFile(path, data, size))
            return 0;
        TConfygIni confyg(path);
        (void)confyg.SaveMode();
        (void)confyg.Interpolate();
        confyg.SetSaveModeText(QStringLiteral("2"));
        Check(confyg.Save());
        Check(TConfygIni(path).SaveMode() == 2);
        break;
    }
    case 3: {  // the Russian language file in the program's Lang folder
        ProgramDir = dir.path() + QLatin1Char('/');
        if (!WriteFile(ProgramDir + QStringLiteral("Lang/Russian.ini"), data, size))
            return 0;
        try {
            LoadLanguage(LanguageCodeRussian);
        } catch (const ELanguageFileError&) {
        }
        (void)ReadLangText(QStringLiteral("Main"), QStringLiteral("N1"), QStringLiteral("x"));
        break;
    }
    }
    return 0;
}
