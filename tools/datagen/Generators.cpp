#include "tools/datagen/Generators.h"

const std::vector<DataGenerator>& DataGenerators()
{
    static const std::vector<DataGenerator> generators = {
    };
    return generators;
}
