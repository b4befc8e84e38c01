// The data folders that the first run copies into each user's data folder.
// Later generators fill them; here they are only made to exist, so a fresh
// program folder already has the whole tree the first-run copy expects.
#include <QDir>

#include <cstdio>

#include "shell/userdata/FirstCopyData.h"
#include "tools/datagen/Generators.h"

namespace {

bool MakeDataFolders(const QString& programDir)
{
    bool ok = true;
    for (const QString& folder : TFirstCopyData::DataFolders()) {
        if (!QDir().mkpath(programDir + folder)) {
            std::fprintf(stderr, "datagen: cannot create %s\n", qPrintable(folder));
            ok = false;
        }
    }
    return ok;
}

const bool registered = RegisterDataGenerator({"data folders", &MakeDataFolders});

}  // namespace
