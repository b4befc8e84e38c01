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
    {"Настройки менеджера отмены действий", "off screen", "TFormUndoSetting #FormUndoSetting",
     "as tall as the netbook's screen, it is placed with the maximised main window's frame (a title bar alone) "
     "and framed with borders too: its frame stands a pixel above the screen's top",
     "1024x600@120"},
    {"Настройки менеджера отмены действий", "off screen", "window", "the same, as the placement check reads it",
     "1024x600@120"},
};
// clang-format on

}  // namespace qvaudit
