/*
 * Builds the table that ties a function id to the command name, control name, caption and start
 * mode the dispatcher needs, and looks rows up in it. The first call of FunctionTable() joins
 * three sources: rows written out by hand, one-click effects taken from their own table, and
 * effect categories expanded into one row per mode. The joined rows are then sorted by id, which
 * the binary search in FindFunctionRow depends on. After that the table is constant, so references
 * and row pointers handed out stay good for the rest of the run. Rows hold bare character
 * pointers, so the text behind them has to live as long as the table.
 */
#include "automation/dispatch/FunctionTable.h"

#include <algorithm>
#include <string>

#include "effects/oneclick/OneClickEffects.h"

namespace {

using K = TFunctionRowKind;

// Row for an ordinary command. The image flag defaults to true, so a row has to opt out
// explicitly: 1010, 1020, 1030 and 5160 do, the same ids CanCallWithoutImage is declared to
// accept. The two places have to agree when an id changes sides. Mode -1 means that no catalogue
// mode is preselected.
constexpr TFunctionRow Cmd(int id, const char* command, const char* control, const char* caption, bool image = true)
{
    return TFunctionRow{id, command, control, caption, image, K::Command, -1};
}
// Row for one mode of an effects category. Several rows share a command and a control and differ
// in id, caption and mode, so the mode is what tells them apart once the category opens. The
// picture requirement is fixed to true here.
constexpr TFunctionRow Fx(int id, const char* command, const char* control, const char* caption, int mode)
{
    return TFunctionRow{id, command, control, caption, true, K::EffectMode, mode};
}
// Row for a retouching tool. The brush rows share the command "BtBrushClick", so the control name
// alone says which tool is meant; a wrong name here would select another tool or none.
constexpr TFunctionRow Brush(int id, const char* control, const char* caption)
{
    return TFunctionRow{id, "BtBrushClick", control, caption, true, K::Brush, -1};
}

}  // namespace

// The table is a function-local static filled by a lambda, so it is built on first use, after
// which callers share the same vector. That avoids any dependence on the order in which globals of
// other source files are initialised.
const std::vector<TFunctionRow>& FunctionTable()
{
    // clang-format off
    static const std::vector<TFunctionRow> table = [] {
        // The order of these rows is only for reading, because the whole vector is sorted at the
        // end. Ids have to be unique across all three sources: with a duplicate, the lookup would
        // return just one of the rows, and the sort does not promise which.
        std::vector<TFunctionRow> t = {
            Cmd(1010, "N75Click", "N75", "Просмотр и слайд-шоу", false),
            Cmd(1020, "N189Click", "N189", "Пакетная обработка", false),
            Cmd(1030, "N191Click", "N191", "Создание коллажей", false),
            Cmd(1040, "WebSaverMIClick", "WebSaverMI", "Сохранить для Интернет"),
            Cmd(2010, "Fade1Click", "Fade1", "Приглушить эффект"),
            Cmd(2020, "N71Click", "N71", "Вернуться к исходному"),
            Cmd(3011, "N85Click", "N85", "Цветовой баланс"),
            Cmd(3012, "N73Click", "N73", "Яркость и контраст"),
            Cmd(3013, "N215Click", "N215", "Коррекция освещения"),
            Cmd(3014, "N86Click", "N86", "Оттенок / насыщенность"),
            Cmd(3015, "ColorMagicMIClick", "ColorMagicMI", "Магия цвета (цветокоррекция)"),
            Cmd(3021, "N220Click", "N220", "Выравнивание горизонта"),
            Cmd(3022, "N93Click", "N93", "Авто контраст"),
            Cmd(3023, "N79Click", "N79", "Авто уровни"),
            Cmd(3024, "N140Click", "N140", "Уровни"),
            Cmd(3025, "N141Click", "N141", "Кривые"),
            Cmd(3031, "N150Click", "N150", "Монохромный"),
            Cmd(3032, "N151Click", "N151", "Колоризация"),
            Cmd(3033, "N152Click", "N152", "Негатив"),
            Cmd(3034, "N155Click", "N155", "Резкость"),
            Cmd(3035, "N154Click", "N154", "Сильная резкость"),
            Cmd(3036, "N158Click", "N158", "Нерезкая маска"),
            Cmd(3037, "N156Click", "N156", "Размытие"),
            Cmd(3038, "N153Click", "N153", "Сильное размытие"),
            Cmd(3041, "N89Click", "N89", "Изменение размера"),
            Cmd(3042, "N87Click", "N87", "Кадрирование"),
            Cmd(3051, "N903Click", "N903", "На 90 вправо"),
            Cmd(3052, "N904Click", "N904", "На 90 влево"),
            Cmd(3053, "N1802Click", "N1802", "На 180"),
            Cmd(3054, "N96Click", "N96", "Другой угол..."),
            Cmd(3061, "N98Click", "N98", "Горизонтальное"),
            Cmd(3062, "N99Click", "N99", "Вертикальное"),
            Cmd(3071, "N80Click", "N80", "Эффект красных глаз"),
            Cmd(3072, "N82Click", "N82", "Шумы на фото"),
            Cmd(3073, "N159Click", "N159", "Слишком светлое"),
            Cmd(3074, "N160Click", "N160", "Слишком тёмное"),
            Cmd(3075, "N161Click", "N161", "Бледные цвета"),
            Cmd(3076, "N164Click", "N164", "Не хватает чёткости"),
            Cmd(3077, "N165Click", "N165", "Нарушен цветовой баланс"),
            Cmd(3080, "N76Click", "N76", "Добавить надпись"),
            Cmd(3090, "N113Click", "N113", "Добавить границы"),
            Cmd(3100, "N166Click", "N166", "Добавить тень"),
            Cmd(3110, "N111Click", "N111", "Каталог улучшений"),
            Cmd(4000, "N107Click", "N107", "Каталог эффектов"),
            Cmd(4001, "ChangeBackgroundMIClick", "ChangeBackgroundMI", "Замена фона"),
            Cmd(4002, "BlurBackgroundMIClick", "BlurBackgroundMI", "Размытие фона"),
            Cmd(4003, "TShiftMIClick", "TShiftMI", "Эффект миниатюры (Tilt-Shift)"),
            Cmd(4180, "N143Click", "N143", "Пластические"),
            Cmd(5010, "N35Click", "N35", "Добавить рамку"),
            Cmd(5020, "N139Click", "N139", "Трёхмерный контур"),
            Cmd(5030, "N72Click", "N72", "Маски (обработка краёв)"),
            Cmd(5040, "N188Click", "N188", "Создать календарь"),
            Cmd(5050, "N217Click", "N217", "Трёхмерное отражение"),
            Cmd(5060, "N3D1Click", "N3D1", "3D-композиция"),
            Cmd(5070, "N25Click", "N25", "Шаблоны открыток"),
            Cmd(5080, "N181Click", "N181", "Старинный свиток"),
            Cmd(5090, "MaketImportMIClick", "MaketImportMI", "Импорт шаблонов"),
            Cmd(5100, "ClipArtMIClick", "ClipArtMI", "Украшение фото"),
            Cmd(5110, "PhotomontageBtnClick", "PhotomontageBtn", "Фотомонтаж"),
            Cmd(5120, "VignetteMIClick", "VignetteMI", "Виньетирование"),
            // Two list entries for one command.
            Cmd(5130, "LensCorrectionDLLMIClick", "LensCorrectionMI", "Коррекция дисторсии"),
            Cmd(5140, "LensCorrectionDLLMIClick", "LensCorrectionMI", "Коррекция дисторсии"),
            Cmd(5150, "ToningMIClick", "ToningMI", "Тонирование"),
            Cmd(5160, "JoinImagesMIClick", "JoinImagesMI", "Соединить фотографии", false),
            Cmd(5170, "WaterMarkShow", "WaterMakeMI", "Водяной знак"),
            Brush(6010, "BtBrush", "Кисть"),
            Brush(6020, "btBluren", "Размытие"),
            Brush(6030, "btColorize", "Перекрашивание"),
            Brush(6040, "btContrast", "Контраст"),
            Brush(6050, "BtDark", "Затемнение"),
            Brush(6060, "btLastik", "Кисть отмены"),
            Brush(6070, "BtLight", "Осветление"),
            Brush(6080, "btSat", "Насыщенность"),
            Brush(6090, "btSharpen", "Резкость"),
            Brush(6100, "btStamp", "Штамп"),
            Cmd(7000, "VQButton1Click", "VQButton1", "Создать изделие из фото"),
        };
        // The effects catalogue: one category per menu item, its modes in order.
        struct Category {
            // Id of the category's first mode; the following modes take the consecutive ids. A
            // category can therefore grow only until it meets the next id in use: the one at 4151
            // has seven modes and ends at 4157, before 4161.
            int firstId;
            const char* command;
            const char* control;
            // Captions by position: the index in this list is the mode number, so inserting a
            // caption in the middle shifts the ids and modes of those after it.
            std::vector<const char*> modes;
        };
        // This array is gone when the lambda returns. The rows stay valid because they copy the
        // pointers to string literals, not pointers into the array.
        const Category categories[] = {
            {4111, "N105Click", "N105", {"Цветовой тон", "Колоризация", "Градиенты", "Насыщенность", "Соляризация"}},
            {4121, "N100Click", "N100", {"Ночные свечения", "Обычное освещение", "Особое освещение", "Освещение разных цветов",
                            "Прожекторы и вспышки"}},
            {4131, "N104Click", "N104", {"Яркость и контраст", "Баланс белого", "Отражение и поворот", "Эффект размытия",
                            "Эффект шума"}},
            {4141, "N101Click", "N101", {"Рыбий глаз", "Закручивание", "Эффект волны"}},
            {4151, "N102Click", "N102", {"Старинная фотография", "Эффект гравюры", "Неровная поверхность", "Рисунок карандашом",
                            "Выжигание по дереву", "Книжная иллюстрация", "Светящиеся контуры"}},
            {4161, "N103Click", "N103", {"Луна и звёзды", "Дождь, снег и облака", "Огонь и молнии", "Ночной эффект"}},
            {4171, "N168Click", "N168", {"Мозаика", "Стиль кубизм", "Комбинации", "Мульти-фото"}},
        };
        // The one-click effects, each from its row of the effects' table.
        static std::vector<std::string> commands;  // "N173Click": the rows point into these
        // The one-click table reports its length through this variable, which then bounds both the
        // reservation and the loop.
        int count = 0;
        const TOneClickEffect* effects = OneClickEffectTable(&count);
        // Reserving for the full count keeps push_back from reallocating. A reallocation would
        // move the strings and leave the c_str() pointers already stored in earlier rows dangling.
        commands.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            if (effects[i].menuItem) {
                // An effect without a menu item gets no row: there is no control to name, and
                // building a std::string from a null pointer is undefined. For the others the
                // command name is the item's name plus "Click".
                commands.push_back(std::string(effects[i].menuItem) + "Click");
                // The control and caption pointers come straight from the effect table, while the
                // command points into the static vector above.
                t.push_back(Cmd(effects[i].functionId, commands.back().c_str(), effects[i].menuItem, effects[i].caption));
            }
        // The mode number is added to the first id. For the category starting at 4151, m = 4 gives
        // id 4155 with mode 4, "Выжигание по дереву".
        for (const Category& c : categories)
            for (int m = 0; m < int(c.modes.size()); ++m)
                t.push_back(Fx(c.firstId + m, c.command, c.control, c.modes[size_t(m)], m));
        // Sorting has to come after the last push_back, since one-click and category ids fall
        // between the hand-written ones.
        std::sort(t.begin(), t.end(), [](const TFunctionRow& a, const TFunctionRow& b) { return a.id < b.id; });
        return t;
    }();
    // clang-format on
    return table;
}

// The returned pointer refers to the shared table and is not the caller's to delete.
const TFunctionRow* FindFunctionRow(int id)
{
    const auto& t = FunctionTable();
    // Finds the first row whose id is not below the wanted one, which may be a different row. If
    // there is no row 1015, asking for it lands on 1020.
    const auto it = std::lower_bound(t.begin(), t.end(), id, [](const TFunctionRow& r, int v) { return r.id < v; });
    // The end test has to come first, because an id above the last row gives an iterator that must
    // not be dereferenced. The comparison then turns a near miss into nullptr.
    return it != t.end() && it->id == id ? &*it : nullptr;
}
