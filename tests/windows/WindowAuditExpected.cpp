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
    {"Календарь", "cut off", "tab 'Фотография'",
     "the side panel's scroll bar narrows the expanded calendar panel's tabs"},
    {"Календарь", "cut off", "tab 'Основное'",
     "the side panel's scroll bar narrows the expanded calendar panel's tabs"},
    {"3D-композиция", "off screen",
     "QFrame #PersPanel",
     "the 3D panel is wider than the side column"},
    {"Фотомонтаж", "cut off",
     "QToolButton 'Дублировать' #BtnCopy",
     "the layer buttons are narrower than their captions"},
    {"Фотомонтаж со слоем", "cut off",
     "QToolButton 'Дублировать' #BtnCopy",
     "the layer buttons are narrower than their captions"},
    {"Выбор цвета", "cut off",
     "QLabel 'Для применения - кликните левой кнопкой мыши.'",
     "the colour pick window is narrower than its hint"},
};
// clang-format on

}  // namespace qvaudit
