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
