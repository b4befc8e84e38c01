#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "automation/MacroParams.h"

class TBitmap32;
struct TMacroParamDef;
enum class TMacroOperationId : int;

// The values of one run of an operation, by the parameter names of its row
// in the macro operation table (which holds each parameter's type, range,
// default and place in the macro line).
class TOperationValues {
public:
    void Set(const char* name, TMacroValue value);
    // Whether the value was given (a stored piece without a usable value is not).
    bool Has(const char* name) const { return Find(name) != nullptr; }
    int Int(const char* name) const;
    bool Bool(const char* name) const;
    double Real(const char* name) const;
    const std::vector<std::pair<const char*, TMacroValue>>& All() const { return m_values; }

    // An integer parameter that takes several pieces: one declared with a
    // count (curve tables), or one name repeated in the row (the levels'
    // five up-downs once per channel). The list holds every piece of that
    // name in line order.
    void SetList(const char* name, std::vector<int> values);
    // Empty when the parameter was not given as a list.
    const std::vector<int>& IntList(const char* name) const;

private:
    const TMacroValue* Find(const char* name) const;
    std::vector<std::pair<const char*, TMacroValue>> m_values;
    std::vector<std::pair<const char*, std::vector<int>>> m_lists;
};

// One correction, declared once: its macro operation (id, caption key and
// parameters come from the operation table row) and the pure function that
// applies it to a picture. The panel's OK, the menu command and the macro
// player all call that function, so a replay makes the pixels OK made.
// How a replayed step runs: held and committed by the corrections' own
// player (the edit panel, levels, curves), or through the picture command
// that the menu item runs (wait cursor, error recovery, usage event).
enum class TOperationReplay { HoldAndCommit, PictureCommand };

struct TCorrectionOperation {
    TMacroOperationId id;  // its row: caption key, parameters, ranges, defaults
    // Applies the values to the picture in place; smooth is the view's
    // interpolation setting (free turns sample bilinearly with it). False,
    // with the reason and the picture untouched, when the values are refused.
    bool (*apply)(TBitmap32& picture, const TOperationValues& values, bool smooth, QString* error);
    TOperationReplay replay = TOperationReplay::HoldAndCommit;
};

// The corrections built so far, in id order: the edit panel's own and those
// that folders register (RegisterCorrectionOperation): levels, curves, the
// lighting correction, the automatic fixes and the Image menu's filters.
const std::vector<TCorrectionOperation>& CorrectionOperations();
// Adds a correction declared in another folder; called from that folder's
// Registration.cpp, so no file here changes for it. The folder's
// registration must not look operations up itself (it runs while the
// registry is being filled). A second registration of an id replaces the first.
void RegisterCorrectionOperation(const TCorrectionOperation& operation);
const TCorrectionOperation* FindCorrectionOperation(TMacroOperationId id);

// A parameter's row in the operation table (its slider or spin range).
const TMacroParamDef& CorrectionParam(TMacroOperationId id, const char* name);

// The macro line of a run, written by parameter name in the table's order;
// a list fills the pieces of its name one after another (missing ones take
// the default).
QString WriteOperationValues(TMacroOperationId id, const TOperationValues& values);
// The values of a stored step, read by parameter name: missing or damaged
// pieces take the table's default, ranged values are clamped. Integer
// parameters of several pieces are read as lists (IntList). A real number
// without a default that is not a number stays NaN for the function to refuse.
TOperationValues ReadOperationValues(TMacroOperationId id, const QStringList& pieces);
