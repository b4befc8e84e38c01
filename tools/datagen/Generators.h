#pragma once

#include <QString>

#include <vector>

// One generator writes one group of the program folder's data into the
// program folder given to it; false on failure.
struct DataGenerator {
    const char* name;
    bool (*run)(const QString& programDir);
};

// Every generator, in the order they run. Add new groups in Generators.cpp.
const std::vector<DataGenerator>& DataGenerators();
