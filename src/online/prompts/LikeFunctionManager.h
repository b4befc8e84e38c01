#pragma once

#include <QString>

#include <functional>

// Counts the first distinct operations committed in a run. It shows
// nothing: the count only stops growing once it reaches a number drawn at
// the start (1 to 3).
class TLikeFunctionManager {
public:
    // `draw` gives the number to stop at (1 to 3); empty: a random draw.
    void InitialSelf(const std::function<int()>& draw = {});
    void ShowDialog(const QString& operationName);

    int Count = 0;
    int ShowNumder = 1;
    bool Finished = false;
    QString massUsedFunction[3];
};
