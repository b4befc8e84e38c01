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
    {"Замена фона", "cut by an edge", "QPushButton 'Попробовать'",
     "the replace-background tip is laid out by fixed places 952 px wide: narrowed to the screen it loses its "
     "right part until it is laid out anew", "768x1366@96 1024x600@120"},
    {"Замена фона", "cut by an edge", "QPushButton", "its switch-off toggle, at the tip's bottom, as above",
     "1024x600@120"},
};
// clang-format on

}  // namespace qvaudit
