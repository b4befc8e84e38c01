#pragma once

#include <QString>

class TRegistry;

// A value of an open key, or def when it is absent, unreadable or (for an
// integer) outside lo..hi. Never throws.
int RegistryReadInt(const TRegistry& key, const QString& name, int lo, int hi, int def);
bool RegistryReadBool(const TRegistry& key, const QString& name, bool def);
