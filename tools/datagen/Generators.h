#pragma once

#include <QString>

#include <functional>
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

// A 400 x 300 grey mask JPEG (white keeps the picture) from a shape function
// of x in -1..1 and y in -0.75..0.75, sampled two by two per pixel so hard
// shapes get smooth edges.
bool WriteShapeMask(const QString& path, const std::function<double(double x, double y)>& shape);
