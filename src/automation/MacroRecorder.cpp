/*
 * Turns commits into macro steps, with m_positions running parallel to the macro's operations.
 * Commit drops the steps whose history points were replaced before it appends its own, and Stop
 * trims the steps still undone. Both lists change only at their ends, so they must change
 * together.
 */
#include "automation/MacroRecorder.h"

#include "automation/MacroOperationTable.h"
#include "automation/MacrosManager.h"

void TMacroRecorder::Start(TMacros* macros)
{
    m_macros = macros;
    m_positions.clear();
    // Steps the macro already holds (a recording continued) count as made before now.
    if (m_macros)
        m_positions.assign(size_t(m_macros->OperationsCount()), -1);
    m_manager.Recording = m_macros != nullptr;
}

void TMacroRecorder::DropFrom(int position)
{
    // Steps held before Start carry -1 and survive any position from 0 up. With positions -1, 1,
    // 2, 3 and position 2, the last two steps go.
    while (!m_positions.empty() && m_positions.back() >= position) {
        m_positions.pop_back();
        m_macros->DelOperationByNumber(m_macros->OperationsCount() - 1);
    }
}

TOperation* TMacroRecorder::Commit(TMacroOperationId operation, int newPosition,
                                   const std::function<QString(int)>& writeParams)
{
    if (!m_macros || m_manager.Processing)
        return nullptr;
    // The new point replaced every point from newPosition on (the undone ones).
    DropFrom(newPosition);
    const int id = int(operation);
    // The drop above has already run, so a commit of no macro operation still removes replaced
    // steps.
    const TMacroOperationDef* def = FindMacroOperation(id);
    if (!def)
        return nullptr;
    QString params;
    if (def->writer != TMacroWriterKind::None && writeParams)
        params = writeParams(id);
    TOperation* op = m_macros->AddOperation(id, params, true);
    m_positions.push_back(newPosition);
    return op;
}

int TMacroRecorder::StepsShown(int selectedPosition) const
{
    int n = 0;
    for (int p : m_positions)
        if (p <= selectedPosition)
            ++n;
    return n;
}

TMacros* TMacroRecorder::Stop(int selectedPosition)
{
    TMacros* macros = m_macros;
    if (macros)
        DropFrom(selectedPosition + 1);
    m_macros = nullptr;
    m_positions.clear();
    m_manager.Recording = false;
    return macros;
}
