/*
 * Reads one registry value with a fallback, so that a missing value, an exception while reading or
 * an integer out of bounds all end in def.
 */
#include "platform/win/RegistryRead.h"

#include "platform/win/TRegistry.h"

int RegistryReadInt(const TRegistry& key, const QString& name, int lo, int hi, int def)
{
    try {
        if (key.ValueExists(name)) {
            const int v = key.ReadInteger(name);
            // Both bounds are allowed values; a number outside is not clamped but replaced by def.
            if (v >= lo && v <= hi)
                return v;
        }
    } catch (...) {
    }
    return def;
}

bool RegistryReadBool(const TRegistry& key, const QString& name, bool def)
{
    try {
        if (key.ValueExists(name))
            return key.ReadBool(name);
    } catch (...) {
    }
    return def;
}
