#include "automation/MacroTexts.h"

#include <cstring>

namespace {

struct TBuiltInText {
    const char* key;
    const char* text;
};

// Built-in Russian texts. "Цветовой баланc" ends in a Latin c on purpose:
// stored macros and the commit captions of the edit panel spell it so.
constexpr TBuiltInText kTexts[] = {
    {"MAC_FADE_T", "Приглушение эффекта"},
    {"MAC_SCRIMAGE_T", "Исходное изображение"},
    {"MAC_BALANCE_T", "Цветовой баланc"},
    {"MAC_FRAME_T", "Добавление рамки"},
    {"MAC_REFLECT_T", "Трёхмерное отражение"},
    {"MAC_CONTRAST_T", "Яркость и контрастность"},
    {"MAC_HUE_T", "Оттенки и насыщенность"},
    {"MAC_AUTOCONTRACT_T", "Авто контраст"},
    {"MAC_AUTOLEVELS_T", "Авто уровни"},
    {"MAC_MONO_T", "Монохромный"},
    {"MAC_COLORIZE_T", "Колоризация"},
    {"MAC_INVERT_T", "Негатив"},
    {"MAC_SHARP_T", "Резкость"},
    {"MAC_SHARP_HARD_T", "Сильная резкость"},
    {"MAC_UNSHARP_MASK_T", "Нерезкая маска"},
    {"MAC_BLUR_T", "Размытие"},
    {"MAC_BLUR_HARD_T", "Сильное размытие"},
    {"MAC_SIZE_T", "Изменение размера"},
    {"MAC_CROP_T", "Кадрирование"},
    {"MAC_ROTATE_FIX_T", "Заданный поворот"},
    {"MAC_ROTATE_T", "Поворот"},
    {"MAC_ROTATE_HORIZ_T", "Горизонт"},
    {"MAC_FLIP_T", "Отражение"},
    {"MAC_SHAD_HI_SVE_T", "Коррекция освещения"},
    {"MAC_SHAD_HI_T", "Коррекция освещения дефектов"},
    {"MAC_CURVES_T", "Кривые"},
    {"MAC_AUTOENHANCE_T", "Автоматическое улучшение"},
    {"MAC_UNSHARPMASKCLARITY_T", "Не хватает чёкости"},
    {"MAC_NOISE_BUST_T", "Подавление шума"},
    {"MAC_HUE_PALE_T", "Бледные цвета"},
    {"MAC_AUTO_BALANCE_T", "Автоматический баланса цвета"},
    {"MAC_TEXT_T", "Добавление надписи"},
    {"MAC_BORDERS_T", "Добавление границ"},
    {"MAC_SHADOW_T", "Добавление тени"},
    {"MAC_EFFECT_DRAW_T", "Эффект перерисовки"},
    {"MAC_EFFECTS_T", "Применение эффекта"},
    {"MAC_BUTTONIZE_T", "Трёхмерный контур"},
    {"MAC_MASK_T", "Наложение маски"},
    {"MAC_3D_T", "Трёхмерная композиция"},
    {"MAC_SVIT_T", "Старинный свиток"},
    {"MAC_CARD_T", "Создание открытки"},
    {"MAC_LEVELS_T", "Уровни"},
    {"MAC_TILT_SHIFT_T", "Эффект миниатюры"},
    {"CAPTION_CLIP_ART", "Украшение фото"},
    {"CAPTION_VIGNETTE", "Виньетирование"},

    // Commit captions of the operations (what the commit call is given).
    {"CAPTION_SM_FADE", "Приглушение эффекта"},
    {"CAPTION_SM_SRCIMAGE", "Исходное изображение"},
    {"CAPTION_SM_BALANCE", "Цветовой баланc"},
    {"CAPTION_SM_FRAME", "Добавление рамки"},
    {"CAPTION_SM_REFLECT", "Трёхмерное отражение"},
    {"CAPTION_SM_CONTRAST", "Яркость и контрастность"},
    {"CAPTION_SM_HUE", "Оттенки и насыщенность"},
    {"CAPTION_SM_AUTOCONTRAST", "Авто контраст"},
    {"CAPTION_SM_AUTOLEVELS", "Авто уровни"},
    {"CAPTION_SM_MONO", "Монохромный"},
    {"CAPTION_SM_COLORIZE", "Колоризация"},
    {"CAPTION_SM_INVERT", "Негатив"},
    {"CAPTION_SM_SHARP", "Резкость"},
    {"CAPTION_SM_SHARPHARD", "Сильная резкость"},
    {"CAPTION_SM_UNSHARPMASK", "Нерезкая маска"},
    {"CAPTION_SM_BLUR", "Размытие"},
    {"CAPTION_SM_BLURHARD", "Сильное размытие"},
    {"CAPTION_SM_SIZE", "Изменение размера"},
    {"CAPTION_SM_CROP", "Кадрирование"},
    {"CAPTION_SM_ROTATEFIX", "Заданный поворот"},
    {"CAPTION_SM_ROTATE", "Поворот"},
    {"CAPTION_SM_ROTATEHORIZ", "Горизонт"},
    {"CAPTION_SM_FLIP", "Отражение"},
    {"CAPTION_SM_SHADHISVE", "Коррекция освещения"},
    {"CAPTION_SM_SHADHI", "Коррекция освещения дефектов"},
    {"CAPTION_SM_CURVES", "Кривые"},
    {"CAPTION_SM_AUTOENHANCE", "Автоматическое улучшение"},
    // The key carries a Cyrillic С before LARITY, as the language file spells it.
    {"CAPTION_SM_UNSHARPMASKСLARITY", "Не хватает чёкости"},
    {"CAPTION_SM_NOISEBUST", "Подавление шума"},
    {"CAPTION_SM_HUEPALE", "Бледные цвета"},
    {"CAPTION_SM_AUTOBALANCE", "Автоматический баланс цвета"},
    {"CAPTION_SM_TEXT", "Добавление надписи"},
    {"CAPTION_SM_BORDERS", "Добавление границ"},
    {"CAPTION_SM_SHADOW", "Добавление тени"},
    {"CAPTION_SM_EFFECTDRAW", "Эффект перерисовки"},
    {"CAPTION_SM_EFFECT", "Применение эффекта"},
    {"CAPTION_SM_BUTTONIZE", "Трёхмерный контур"},
    {"CAPTION_SM_MASK", "Наложение маски"},
    {"CAPTION_SM_3D", "Трёхмерная композиция"},
    {"CAPTION_SM_SVIT", "Старинный свиток"},
    {"CAPTION_SM_CARD", "Создание открытки"},
    {"CAPTION_SM_LEVELS", "Уровни"},

    {"CAPTION_UNKNOWN_OPERATION_N", "Неназванная операция №"},
    {"CAPTION_SCRIPT", "Сценарий"},
    {"CAPTION_USERS_MACROSES", "Пользовательские Сценарии"},
    {"CAPTION_ATTENTION", "Внимание!"},
    {"CAPTION_SM_UNDO", "Отменить"},
    {"MSG_NEW_CATEGORY_EXIST", "Категория с таким названием уже существует. Выберите другое имя категории."},
    {"MSG_NOT_CATEGORY_EXIST", "Категория не найдена."},
    {"MSG_NEW_MACROS_EXIST",
     "В текущей категории уже существует сценарий с таким названием. Выберите другое имя сценария."},
    {"MSG_NOT_MACROS_EXIST", "сценарий не найден."},
    {"MSG_NEW_MACROS_NO_NAME", "Имя сценария не может быть пустым. Задайте имя сценария."},

    // Names typed by the user become file and folder names; these explain a refusal.
    {"MSG_MACROS_NAME_SEPARATOR", "Имя не может содержать символы «/» и «\\». Выберите другое имя."},
    {"MSG_MACROS_NAME_DOTS", "Имя не может содержать «..». Выберите другое имя."},
    {"MSG_MACROS_NAME_CONTROL", "Имя содержит недопустимые символы. Выберите другое имя."},
    {"MSG_MACROS_NAME_TOO_LONG", "Имя слишком длинное. Выберите более короткое имя."},

    {"CAPTION_MACROS_PROGRESS", "Выполнение скрипта"},
    {"CAPTION_CANCEL", "Отмена"},
    {"CAPTION_NOT_FOUND_FUNCTIONS", "Не найдено ни одной функции"},
};

}  // namespace

QString MacroText(const char* key)
{
    if (!key)
        return {};
    for (const TBuiltInText& t : kTexts)
        if (std::strcmp(t.key, key) == 0)
            return QString::fromUtf8(t.text);
    return QString::fromUtf8(key);
}
