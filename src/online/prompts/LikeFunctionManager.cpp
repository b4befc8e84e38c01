/*
 * Records distinct operation names until the drawn number is reached. InitialSelf resets the state
 * for ShowDialog.
 */
#include "online/prompts/LikeFunctionManager.h"

#include <QRandomGenerator>

void TLikeFunctionManager::InitialSelf(const std::function<int()>& draw)
{
    Count = 0;
    // The upper bound is excluded: 1, 2 or 3.
    ShowNumder = draw ? draw() : int(QRandomGenerator::global()->bounded(1, 4));
    Finished = false;
    for (QString& name : massUsedFunction)
        name.clear();
}

void TLikeFunctionManager::ShowDialog(const QString& operationName)
{
    // The Count test keeps the index inside the three slots.
    if (Finished || Count > 2 || operationName.isEmpty())
        return;
    for (int i = 0; i < Count; ++i)
        if (massUsedFunction[i] == operationName)
            return;
    massUsedFunction[Count] = operationName;
    ++Count;
    if (Count == ShowNumder)
        Finished = true;
}
