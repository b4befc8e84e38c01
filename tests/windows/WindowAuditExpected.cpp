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
    {"Главное окно", "cut off",
     "tool-bar button 'Каталог функций' #CoolBar2",
     "the tool bar is wider than a 1366 px screen"},
    {"Главное окно", "cut off",
     "tool-bar button 'Онлайн учебник' #CoolBar2",
     "the tool bar is wider than a 1366 px screen"},
    {"Главное окно", "cut off",
     "tool-bar button 'Просмотр и слайд-шоу' #CoolBar2",
     "the tool bar is wider than a 1366 px screen"},
    {"Мастер печати", "cut off",
     "QComboBox 'Любая ориентация'",
     "the orientation list is narrower than its longest item"},
    {"Мастер печати", "Latin word",
     "combo item 'Letter'",
     "paper names come from the print system in the system's language"},
    {"Открытие RAW", "off screen",
     "TFormOpenRAW #FormOpenRAW",
     "the RAW window is taller than a 768 px screen"},
    {"Открытие RAW", "picture fit",
     "TImgView32 larger than the view",
     "the RAW preview is fitted to the window's designed size, not the view's"},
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
    {"Настройки программы", "cut off",
     "QCheckBox 'Добавлять файлы, \"Сохранённые как...\" в Недавние'",
     "the options do not fit the window's fixed 393x282"},
    {"Настройки программы", "cut off",
     "QRadioButton 'Запрашивать подтверждение на перезапись файла'",
     "the options do not fit the window's fixed 393x282"},
    {"Настройки программы", "cut off",
     "QRadioButton 'Сразу перезаписывать файл (исходный будет изменён)'",
     "the options do not fit the window's fixed 393x282"},
};
// clang-format on

}  // namespace qvaudit
