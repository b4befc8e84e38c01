#pragma once

#include <QString>

#include <vector>

// One generator writes one group of the program folder's data into the
// program folder given to it; false on failure. Generators register
// themselves from their own source files:
//     static const bool registered = RegisterDataGenerator({"language file", &WriteLanguageFile});
// and run in the order of their names.
struct DataGenerator {
    const char* name;
    bool (*run)(const QString& programDir);
};

bool RegisterDataGenerator(const DataGenerator& generator);
std::vector<DataGenerator> DataGenerators();
