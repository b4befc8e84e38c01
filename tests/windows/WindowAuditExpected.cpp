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
    // Spoken names the names audit finds wanting since it reads what the
    // accessibility bus reads, rows of lists included.
    {"Водяной знак: Картинка на всю площадь фото", "no spoken name", "QListWidget #ClipartListImgSq in QWidget '' row 0 ''", "a name of its own still to be given (names audit)"},
    {"Водяной знак: Картинка на фото", "no spoken name", "QListWidget #ClipartList in QWidget '' row 0 ''", "a name of its own still to be given (names audit)"},
    {"Водяной знак: Текст на всю площадь фото", "spoken name repeated", "QComboBox #FoSize in QWidget 'Шрифт'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Выбор стиля надписи", "spoken name repeated", "TThumbnailGrid #BrowserGallery in TFormGalleryCategory 'Список'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Выбор цвета (Color)", "no spoken name", "QLineEdit # in TFormQovColorDialog 'B'", "a name of its own still to be given (names audit)"},
    {"Выбор цвета (Color)", "no spoken name", "QLineEdit # in TFormQovColorDialog 'H'", "a name of its own still to be given (names audit)"},
    {"Выбор цвета (Color)", "no spoken name", "QLineEdit # in TFormQovColorDialog 'S'", "a name of its own still to be given (names audit)"},
    {"Добавить границы", "spoken name repeated", "TDecorColorBox #BContColor in QGroupBox 'Цвет'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Добавить границы (запись)", "spoken name repeated", "TDecorColorBox #BContColor in QGroupBox 'Цвет'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Замена фона", "spoken name repeated", "QPushButton #FileBtn in QGroupBox 'Выбрать'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Замена фона", "spoken name repeated", "QToolButton #GC1 in QGroupBox 'Градиент'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Календарь", "spoken name repeated", "QPushButton #SColor2 in QWidget 'Градиент'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Календарь (запись)", "spoken name repeated", "QPushButton #SColor2 in QWidget 'Градиент'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Каталог подложек", "no spoken name", "TThumbnailGrid #StickerBrowser in TStickerForm '' row 1 '1'", "a name of its own still to be given (names audit)"},
    {"Маска слоя", "no spoken name", "QListWidget #SMaska in TFormMontageMask '' row 0 ''", "a name of its own still to be given (names audit)"},
    {"Мастер печати", "no spoken name", "QToolButton # in QWidget '2×'", "a name of its own still to be given (names audit)"},
    {"Мастер печати", "spoken name repeated", "QComboBox # in QGroupBox 'Фильтрация по формату'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Мастер печати", "spoken name repeated", "QDateEdit # in QGroupBox 'Фильтрация по дате'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Недавние файлы", "spoken name repeated", "QComboBox #OrientationComboBox in QGroupBox 'Фильтрация недавних файлов'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Открытие RAW", "no spoken name", "QTabBar #qt_tabwidget_tabbar in QTabWidget 'Другое'", "a name of its own still to be given (names audit)"},
    {"Открытие RAW", "no spoken name", "QTabBar #qt_tabwidget_tabbar in QTabWidget 'Основное'", "a name of its own still to be given (names audit)"},
    {"Пакетная обработка", "no spoken name", "QTabBar #qt_tabwidget_tabbar in QTabWidget 'Пакетная обработка'", "a name of its own still to be given (names audit)"},
    {"Пакетная обработка", "no spoken name", "QTableWidget # in QWidget '' row 0 ''", "a name of its own still to be given (names audit)"},
    {"Просмотр фотографий", "no spoken name", "QTabBar #qt_tabwidget_tabbar in QTabWidget 'Пакетная обработка'", "a name of its own still to be given (names audit)"},
    {"Просмотр фотографий", "no spoken name", "QTableWidget # in QWidget '' row 0 ''", "a name of its own still to be given (names audit)"},
    {"Размер изображения", "spoken name repeated", "QToolButton #ImgLockPropSm in QGroupBox 'Пропорции сохраняются'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Размер изображения", "spoken name repeated", "TDecimalSpinBox #SmH in QGroupBox 'Высота'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Размер изображения", "spoken name repeated", "TDecimalSpinBox #SmW in QGroupBox 'Ширина'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Редактирование сценария", "spoken name repeated", "QToolButton #DownSB in QGroupBox 'Сценарий'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Соединить фотографии", "spoken name repeated", "QPushButton # in QWidget 'Добавить фотографии'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Соединить фотографии", "spoken name repeated", "QPushButton # in TFormJoinImages 'Назад'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Создание календаря", "no spoken name", "QListWidget #TempView in QWidget '' row 0 ''", "a name of its own still to be given (names audit)"},
    {"Создание коллажа", "spoken name repeated", "TDecorColorBox #Grad3d2 in QGroupBox 'Градиент'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Создание коллажа: фотографии", "spoken name repeated", "TThumbnailGrid #Back in QWidget 'Список'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Сохранить для Интернет", "no spoken name", "QSpinBox #SpinEditPxHeight in QGroupBox 'x'", "a name of its own still to be given (names audit)"},
    {"Стиль оформления календаря", "no spoken name", "QToolButton #BitBtn1 in TKindBrowser '1'", "a name of its own still to be given (names audit)"},
    {"Стиль оформления календаря", "no spoken name", "QToolButton #BitBtn2 in TKindBrowser '2'", "a name of its own still to be given (names audit)"},
    {"Стиль оформления календаря", "no spoken name", "QToolButton #BitBtn3 in TKindBrowser '3'", "a name of its own still to be given (names audit)"},
    {"Стиль оформления календаря", "no spoken name", "QToolButton #BitBtn4 in TKindBrowser '4'", "a name of its own still to be given (names audit)"},
    {"Стиль оформления календаря", "no spoken name", "QToolButton #BitBtn5 in TKindBrowser '5'", "a name of its own still to be given (names audit)"},
    {"Стиль оформления календаря", "no spoken name", "QToolButton #BitBtn6 in TKindBrowser '6'", "a name of its own still to be given (names audit)"},
    {"Стиль оформления календаря", "no spoken name", "QToolButton #BitBtn7 in TKindBrowser '7'", "a name of its own still to be given (names audit)"},
    {"Стиль оформления календаря", "no spoken name", "QToolButton #BitBtn8 in TKindBrowser '8'", "a name of its own still to be given (names audit)"},
    {"Уведомления", "no spoken name", "QListWidget #ListBoxEvents in QWidget '' row 0 ''", "a name of its own still to be given (names audit)"},
    {"Форма кисти", "no spoken name", "QListWidget #SPText in TBrushShape '' row 0 ''", "a name of its own still to be given (names audit)"},
    {"Фотоальбом фонов", "no spoken name", "TThumbnailGrid #Back in QWidget '' row 0 ''", "a name of its own still to be given (names audit)"},
    {"Фотомонтаж", "spoken name repeated", "QPushButton #ButtonAddLayer2 in QWidget 'Добавить слой'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Фотомонтаж со слоем", "spoken name repeated", "QPushButton #ButtonAddLayer2 in QWidget 'Добавить слой'", "two controls of one kind under one caption; names that tell them apart still to be given"},
    {"Фотомонтаж: текстура", "no spoken name", "TThumbnailGrid #ClipartList in TFormSelectImage '' row 4 '1'", "a name of its own still to be given (names audit)"},
};
// clang-format on

}  // namespace qvaudit
