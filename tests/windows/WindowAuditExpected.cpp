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
    {"Эффект миниатюры (Tilt-Shift)", "cut off",
     "QCheckBox 'Повысить контраст и насыщенность'",
     "the side column is too narrow for it"},
    {"Эффект миниатюры (Tilt-Shift)", "cut off",
     "QLabel 'Ширина фокуса:'",
     "the side column is too narrow for it"},
    {"Размытие фона", "cut off",
     "QCheckBox 'Размывать перед применением эффекта'",
     "the side column is too narrow for it"},
    {"Пластические эффекты", "picture fit",
     "TImgView32 #DstImg smaller than the view",
     "the picture is fitted before the view has its maximised size"},
    {"Каталог эффектов", "cut off",
     "QToolButton 'Геометрические'",
     "the category tab is narrower than its caption"},
    {"Каталог эффектов: Базовые", "cut off",
     "QToolButton 'Геометрические'",
     "the category tab is narrower than its caption"},
    {"Каталог эффектов: Геометрические", "cut off",
     "QToolButton 'Геометрические'",
     "the category tab is narrower than its caption"},
    {"Каталог эффектов: Природные", "cut off",
     "QToolButton 'Геометрические'",
     "the category tab is narrower than its caption"},
    {"Каталог эффектов: Световые", "cut off",
     "QToolButton 'Геометрические'",
     "the category tab is narrower than its caption"},
    {"Каталог эффектов: Составные", "cut off",
     "QToolButton 'Геометрические'",
     "the category tab is narrower than its caption"},
    {"Каталог эффектов: Стилизация", "cut off",
     "QToolButton 'Геометрические'",
     "the category tab is narrower than its caption"},
    {"Каталог эффектов: Цветовые", "cut off",
     "QToolButton 'Геометрические'",
     "the category tab is narrower than its caption"},
    {"Тонирование", "cut off",
     "list item (height) 'Без тонирования' #IENM0",
     "the selected preset loses its caption"},
    {"Магия цвета", "picture fit",
     "QLabel #Preview larger than the view",
     "the preview is made for a larger label than the window gives it"},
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
