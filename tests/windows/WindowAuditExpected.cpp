// What the window audit finds today and may keep finding while the faults are
// mended: each row with the reason it may stay. A finding not listed fails
// the audit; a row that no longer occurs is printed, to be taken out, so the
// table only shrinks.
#include "windows/WindowAudit.h"

namespace qvaudit {

// clang-format off
const QList<qvtest::TIntendedElide> kIntendedElides = {
};

const QList<TExpectedFinding> kExpectedFindings = {
};

const QList<TExpectedFinding> kExpectedFitFindings = {
};
// clang-format on

}  // namespace qvaudit
