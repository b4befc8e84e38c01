/*
 * Collects generators in one shared list as they register and hands out a copy sorted by name,
 * leaving the list itself untouched.
 */
#include "tools/datagen/Generators.h"

#include <algorithm>
#include <cstring>

namespace {

std::vector<DataGenerator>& Registry()
{
    // Created on first use, so registrations from any source file's static initialisers find it
    // ready.
    static std::vector<DataGenerator> generators;
    return generators;
}

}  // namespace

bool RegisterDataGenerator(const DataGenerator& generator)
{
    Registry().push_back(generator);
    return true;
}

std::vector<DataGenerator> DataGenerators()
{
    std::vector<DataGenerator> sorted = Registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const DataGenerator& a, const DataGenerator& b) { return std::strcmp(a.name, b.name) < 0; });
    return sorted;
}
