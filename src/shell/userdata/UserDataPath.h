#pragma once

#include <QString>

// The per-user data folder ($XDG_DATA_HOME/Qov Software/Quarvelink) and the
// mapping of program-relative names into it.

// The user's application-data folder with a trailing '/', created when
// missing; empty when the user has none (no HOME and no XDG_DATA_HOME). No
// shared folder ever stands in for it.
QString GetAppDataFolder();

// The full per-user path of SubPath ('\' and '/' both separate folders; the
// result uses '/'). Every folder named in SubPath is created; a file that the
// user does not have yet is copied from the program folder the first time it
// is asked for. A SubPath ending in a separator yields a path ending in '/';
// the empty SubPath yields the per-user data folder itself, without a
// trailing separator. Never fails: what cannot be created or copied is
// skipped and the path is returned all the same. Empty when the user has no
// application-data folder.
QString GetUserDataPath(const QString& subPath);

// The program's folder in the user's cache ($XDG_CACHE_HOME/Qov
// Software/Quarvelink/SubFolder), not created here; empty when the user has
// no cache folder of their own (no HOME and no absolute XDG_CACHE_HOME).
// What is kept there can be made again from the user's files.
QString GetUserCachePath(const QString& subFolder);

// The folder name of the user's own macro category (a language text).
QString UsersMacrosFolderName();
// The base name of the numbered function-list files (ListFunction<N>.txt).
QString FunctionListBaseName();
