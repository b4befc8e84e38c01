#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "automation/MacroOperationTable.h"

class TMacros;
class TMacrosManager;
class TOperation;

// Records committed operations into the macro being recorded. The main
// window's commit call hands over each commit's caption and the position of
// the history point it made; undo and redo only move the selected position.
//
// Each recorded step remembers the history position it produced, so the
// macro always holds exactly the steps the picture shows: a step undone and
// then replaced by a new commit is dropped, a step undone and redone is
// kept, and a step still undone when the recording stops is left out.
// Positions count history points from the document's first one.
class TMacroRecorder {
public:
    explicit TMacroRecorder(TMacrosManager& manager) : m_manager(manager) {}

    // Starts recording into macros (the window's macro being recorded).
    // Steps it already holds count as made before now. Sets the store's
    // Recording flag.
    void Start(TMacros* macros);
    bool IsRecording() const { return m_macros != nullptr; }
    TMacros* Macros() const { return m_macros; }

    // Called by the commit call after it added its history point at
    // newPosition. Steps of positions the new point replaced are dropped.
    // For a macro operation a step is appended and its parameter text asked
    // from writeParams (which reads the still open panel); operations
    // without parameters get an empty text. Returns the new step, or nullptr
    // for a commit of no macro operation (TMacroOperationId::None).
    TOperation* Commit(TMacroOperationId id, int newPosition,
                       const std::function<QString(int operationId)>& writeParams = {});

    // The number of recorded steps the picture shows at selectedPosition.
    int StepsShown(int selectedPosition) const;

    // Ends recording with the history at selectedPosition: steps still undone
    // are removed from the macro, which is returned. Clears Recording.
    TMacros* Stop(int selectedPosition);

private:
    void DropFrom(int position);

    TMacrosManager& m_manager;
    TMacros* m_macros = nullptr;
    std::vector<int> m_positions;  // history position of each recorded step
};
