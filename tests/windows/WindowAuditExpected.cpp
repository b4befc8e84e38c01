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
    {"Стартовое окно", "cut by an edge", "TVQButton 'Открыть фотографию' #NewButton2",
     "the start panel is laid out by fixed places 601 px high, centred in a view some 430 px high: its top and "
     "bottom are cut until the panel scrolls", "1024x600@120"},
    {"Стартовое окно", "cut by an edge", "QLineEdit #EditSearch", "the start panel's bottom, as above", "1024x600@120"},
    {"Стартовое окно", "cut by an edge", "QToolButton '…' #BtnSearchCatalog", "the start panel's bottom, as above",
     "1024x600@120"},
};
// clang-format on

}  // namespace qvaudit
