#include "automation/MacroOperationTable.h"

#include "automation/MacroTexts.h"

namespace {

using T = TMacroParamType;
using W = TMacroWriterKind;

std::vector<TMacroOperationDef> BuildTable()
{
    std::vector<TMacroOperationDef> t;
    auto op = [&t](int id, const char* nameKey, const char* name, const char* captionKey, const char* shortName,
                   W writer, std::vector<TMacroParamDef> params = {}, bool variableTail = false) {
        t.push_back(TMacroOperationDef{id, nameKey, name, captionKey, shortName, writer, std::move(params),
                                       variableTail});
    };

    op(1, "MAC_FADE_T", "Приглушение эффекта", "CAPTION_SM_FADE", "Fade", W::None);
    op(2, "MAC_SCRIMAGE_T", "Исходное изображение", "CAPTION_SM_SRCIMAGE", "SrcImage", W::None);
    op(3, "MAC_BALANCE_T", "Цветовой баланc", "CAPTION_SM_BALANCE", "Balance", W::FixedList,
       {{"ERed", T::Integer, "0", -60, 60},
        {"EGreen", T::Integer, "0", -60, 60},
        {"EBlue", T::Integer, "0", -60, 60}});
    op(4, "MAC_FRAME_T", "Добавление рамки", "CAPTION_SM_FRAME", "Frame", W::FixedList,
       {{"BFrames", T::Integer, "0", 0, 100000},
        {"FWid", T::Integer, "7", 2, 30},
        {"SaveProp", T::Boolean, "True"}});
    op(5, "MAC_REFLECT_T", "Трёхмерное отражение", "CAPTION_SM_REFLECT", "Reflect", W::FixedList,
       {{"RefOpas", T::Integer, "150", 30, 190},
        {"RefColor", T::Colour, "16777215", 0, 16777215}});
    op(6, "MAC_CONTRAST_T", "Яркость и контрастность", "CAPTION_SM_CONTRAST", "Contrast", W::FixedList,
       {{"EBrid", T::Integer, "0", -100, 100},
        {"EContrast", T::Integer, "0", -150, 150}});
    op(7, "MAC_HUE_T", "Оттенки и насыщенность", "CAPTION_SM_HUE", "Hue", W::FixedList,
       {{"EHue", T::Integer, "0", -100, 100},
        {"ESat", T::Integer, "0", -250, 250},
        {"ELum", T::Integer, "0", -100, 100}});
    op(8, "MAC_AUTOCONTRACT_T", "Авто контраст", "CAPTION_SM_AUTOCONTRAST", "AutoContrast", W::None);
    op(9, "MAC_AUTOLEVELS_T", "Авто уровни", "CAPTION_SM_AUTOLEVELS", "AutoLevels", W::None);
    op(10, "MAC_MONO_T", "Монохромный", "CAPTION_SM_MONO", "Mono", W::None);
    op(11, "MAC_COLORIZE_T", "Колоризация", "CAPTION_SM_COLORIZE", "Colorize", W::FixedList,
       {{"eHuePosition", T::Integer, "179", 0, 359}});
    op(12, "MAC_INVERT_T", "Негатив", "CAPTION_SM_INVERT", "Invert", W::None);
    op(13, "MAC_SHARP_T", "Резкость", "CAPTION_SM_SHARP", "Sharp", W::None);
    op(14, "MAC_SHARP_HARD_T", "Сильная резкость", "CAPTION_SM_SHARPHARD", "SharpHard", W::None);
    op(15, "MAC_UNSHARP_MASK_T", "Нерезкая маска", "CAPTION_SM_UNSHARPMASK", "UnsharpMask", W::FixedList,
       {{"UnMaskPos", T::Integer, "3", 1, 8}});
    op(16, "MAC_BLUR_T", "Размытие", "CAPTION_SM_BLUR", "Blur", W::None);
    op(17, "MAC_BLUR_HARD_T", "Сильное размытие", "CAPTION_SM_BLURHARD", "BlurHard", W::None);
    op(18, "MAC_SIZE_T", "Изменение размера", "CAPTION_SM_SIZE", "Size", W::FixedList,
       {{"SizePresets", T::Integer, "0", 0, 12},
        {"Resample", T::Integer, "1", 0, 3},
        {"EdKind", T::Integer, "0", 0, 1},
        {"SmDP", T::Integer, "300", 1, 1200},
        {"SmH", T::Real, "4", 0.01, 15000.0},
        {"SmW", T::Real, "3", 0.01, 15000.0},
        {"PxH", T::Integer, nullptr, 1, 15000},
        {"PxW", T::Integer, nullptr, 1, 15000},
        {"SaveProp", T::Boolean, "True"}});
    op(19, "MAC_CROP_T", "Кадрирование", "CAPTION_SM_CROP", "Crop", W::FixedList,
       {{"CropFlag1", T::Boolean, "True"},
        {"CropFlag2", T::Boolean, "False"},
        {"CropFlag3", T::Boolean, "False"},
        {"CropPresetMView", T::Integer, "0", 0, 8},
        {"CropFlag5", T::Boolean, "False"},
        {"CropWidthEdit", T::Text, ""},
        {"CropHeightEdit", T::Text, ""},
        {"FRectCrop.Left", T::Real, "0"},
        {"FRectCrop.Top", T::Real, "0"},
        {"FRectCrop.Right", T::Real, "0"},
        {"FRectCrop.Bottom", T::Real, "0"},
        {"OldImgH", T::Real, "0"},
        {"OldImgW", T::Real, "0"}});
    op(20, "MAC_ROTATE_FIX_T", "Заданный поворот", "CAPTION_SM_ROTATEFIX", "RotateFix", W::FixedList,
       {{"FixAngle", T::Integer, "90"}});
    op(21, "MAC_ROTATE_T", "Поворот", "CAPTION_SM_ROTATE", "Rotate", W::FixedList,
       {{"ALV", T::Integer, "0", -180, 180},
        // Added later: a line with the angle alone replays without the crop.
        {"CheckBoxAuroCropRotate", T::Boolean, "False"}});
    op(22, "MAC_ROTATE_HORIZ_T", "Горизонт", "CAPTION_SM_ROTATEHORIZ", "RotateHoriz", W::FixedList,
       {{"Ugl", T::Real, nullptr}});
    op(23, "MAC_FLIP_T", "Отражение", "CAPTION_SM_FLIP", "Flip", W::FixedList,
       {{"VerticalFlipping", T::Boolean, "True"}});
    op(24, "MAC_SHAD_HI_SVE_T", "Коррекция освещения", "CAPTION_SM_SHADHISVE", "ShadHiSve", W::FixedList,
       {{"Highlights", T::Integer, "0", 0, 200},
        {"Shadows", T::Integer, "0", 0, 200},
        {"Slevels", T::Integer, "0", 0, 100},
        {"Hsaturation", T::Integer, "0", 0, 200},
        {"Ssaturation", T::Integer, "0", 0, 200},
        {"Compression", T::Integer, "0", 0, 100},
        {"Radius", T::Integer, "0", 0, 200},
        {"AdContrast", T::Boolean, "False"}});
    op(25, "MAC_SHAD_HI_T", "Коррекция освещения дефектов", "CAPTION_SM_SHADHI", "ShadHi", W::FixedList,
       {{"SveModLighting", T::Boolean, "True"}});
    op(26, "MAC_CURVES_T", "Кривые", "CAPTION_SM_CURVES", "Curves", W::OwnWriter,
       {{"curve_type", T::Integer, "0", 0, 1, 5},
        {"points", T::Integer, "0", -1, 255, 5 * 17 * 2},
        {"curve", T::Integer, "0", 0, 255, 5 * 256}});
    op(27, "MAC_AUTOENHANCE_T", "Автоматическое улучшение", "CAPTION_SM_AUTOENHANCE", "AutoEnhance",
       W::FixedList, {{"SelImg", T::Integer, "1", 0, 5}});
    op(28, "MAC_UNSHARPMASKCLARITY_T", "Не хватает чёкости", "CAPTION_SM_UNSHARPMASKСLARITY", "Clarity", W::None);
    op(29, "MAC_NOISE_BUST_T", "Подавление шума", "CAPTION_SM_NOISEBUST", "NoiseBust", W::None);
    op(30, "MAC_HUE_PALE_T", "Бледные цвета", "CAPTION_SM_HUEPALE", "HuePale", W::None);
    // The name says "баланса" while the commit caption says "баланс": both are recognised.
    op(31, "MAC_AUTO_BALANCE_T", "Автоматический баланса цвета", "CAPTION_SM_AUTOBALANCE", "AutoBalance", W::None);
    op(32, "MAC_TEXT_T", "Добавление надписи", "CAPTION_SM_TEXT", "Text", W::OwnWriter,
       {{"Location.Left", T::Real, "1"},
        {"Location.Top", T::Real, "1"},
        {"Location.Right", T::Real, "1"},
        {"Location.Bottom", T::Real, "1"},
        {"ProportionalValue", T::Real, "1"},
        {"Proportionality", T::Boolean, "False"},
        {"FontScaleX", T::Real, "1"},
        {"FontScaleY", T::Real, "1"},
        {"OriginalText", T::Text, ""},
        {"BackgroundTransparent", T::Boolean, "True"},
        {"BackgroundColor", T::Colour, "15780518"},
        {"MasterAlpha", T::Integer, "255", 0, 255},
        {"ContourOn", T::Boolean, "False"},
        {"ContourWidth", T::Real, "4", 1, 7},
        {"ContourColor", T::Colour, "65280"},
        {"ShadowOn", T::Boolean, "False"},
        {"ShadowColor", T::Colour, "0"},
        {"Angle", T::Real, "0", -180, 180},
        {"FontName", T::Text, "Arial"},
        {"FontHeight", T::Real, nullptr},
        {"Alignment", T::Integer, "0", 0, 2},
        {"SolidColor", T::Colour, "0"},
        {"GradientColor1", T::Colour, "16711680"},
        {"GradientColor2", T::Colour, "16777215"},
        {"TextureFile", T::Text, ""},
        {"FillMode", T::Integer, "0", 0, 2},
        {"Bold", T::Boolean, "False"},
        {"Italic", T::Boolean, "False"},
        {"PictureHeight", T::Integer, "100"},
        {"PictureWidth", T::Integer, "100"},
        {"StickerBacking", T::Boolean, "False"}},
       true);
    op(33, "MAC_BORDERS_T", "Добавление границ", "CAPTION_SM_BORDERS", "Borders", W::FixedList,
       {{"Bord_up", T::Integer, "20", 0, 1000},
        {"Bord_down", T::Integer, "20", 0, 1000},
        {"Bord_left", T::Integer, "20", 0, 1000},
        {"Bord_right", T::Integer, "20", 0, 1000},
        {"Cont", T::Integer, "0", 0, 1000},
        {"BordColor", T::Colour, "10467325", 0, 16777215},
        {"BContColor", T::Colour, "16777215", 0, 16777215}});
    op(34, "MAC_SHADOW_T", "Добавление тени", "CAPTION_SM_SHADOW", "Shadow", W::None);
    op(35, "MAC_EFFECT_DRAW_T", "Эффект перерисовки", "CAPTION_SM_EFFECTDRAW", "EffectDraw", W::FixedList,
       {{"EffectNumber", T::Integer, "-1"}});
    op(36, "MAC_EFFECTS_T", "Применение эффекта", "CAPTION_SM_EFFECT", "Effect", W::OwnWriter,
       {{"efnum", T::Integer, "1", 1, 51}}, true);
    op(37, "MAC_BUTTONIZE_T", "Трёхмерный контур", "CAPTION_SM_BUTTONIZE", "Buttonize", W::FixedList,
       {{"RCNT", T::Boolean, "True"},
        {"PDM", T::Integer, "3", 1, 9},
        {"Glub", T::Integer, "30", 1, 100}});
    op(38, "MAC_MASK_T", "Наложение маски", "CAPTION_SM_MASK", "Mask", W::FixedList,
       {{"MaskForm", T::Integer, "0", 0, 3},
        {"MaskBack", T::Integer, "0", 0, 2},
        {"SMaska", T::Integer, "0", 0, 100000},
        {"MaskColor", T::Colour, "16777215", 0, 16777215}});
    op(39, "MAC_3D_T", "Трёхмерная композиция", "CAPTION_SM_3D", "Compos3D", W::FixedList,
       {{"Compos3D", T::Integer, "0", 0, 7},
        {"PRound", T::Boolean, "True"},
        {"ShadP", T::Boolean, "False"},
        {"SvechP", T::Boolean, "False"},
        {"CompReady", T::Boolean, "False"},
        {"CompSK", T::Boolean, "True"},
        {"CompGK", T::Boolean, "False"},
        {"BackName", T::Text, ""},
        {"Comp3DColor", T::Colour, "16777215", 0, 16777215},
        {"Grad3d1", T::Colour, "16744448", 0, 16777215},
        {"Grad3d2", T::Colour, "15334650", 0, 16777215},
        {"Grad3D", T::Integer, "0", 0, 23}});
    op(40, "MAC_SVIT_T", "Старинный свиток", "CAPTION_SM_SVIT", "Svit", W::FixedList,
       {{"SvitKind", T::Integer, "0", 0, 4},
        {"SvitApp", T::Integer, "0", 0, 1},
        {"SvitRot", T::Boolean, "False"}});
    op(41, "MAC_CARD_T", "Создание открытки", "CAPTION_SM_CARD", "Card", W::FixedList,
       {{"CardName", T::Text, ""},
        {"RadioButton1", T::Boolean, "True"},
        {"SavePhotoSize", T::Boolean, "False"},
        {"SavePhotoProp", T::Boolean, "False"},
        {"CardLayerLocation.Left", T::Real, "0"},
        {"CardLayerLocation.Top", T::Real, "0"},
        {"CardLayerLocation.Right", T::Real, nullptr},
        {"CardLayerLocation.Bottom", T::Real, nullptr},
        {"TrackBarRoteteCard", T::Integer, "0", -180, 180},
        {"PictureHeight", T::Integer, "100"},
        {"PictureWidth", T::Integer, "100"}});
    {
        // Four channels (value, red, green, blue), five up-downs each.
        std::vector<TMacroParamDef> levels;
        for (int c = 0; c < 4; ++c) {
            levels.push_back({"updwnLevelsLowInput", T::Integer, "255", 0, 255});
            levels.push_back({"updwnLevelsGamma", T::Integer, "128", 1, 100});
            levels.push_back({"updwnLevelsHighInput", T::Integer, "0", 0, 255});
            levels.push_back({"updwnLevelsLowOutput", T::Integer, "255", 0, 255});
            levels.push_back({"updwnLevelsHighOutput", T::Integer, "0", 0, 255});
        }
        op(43, "MAC_LEVELS_T", "Уровни", "CAPTION_SM_LEVELS", "Levels", W::OwnWriter, std::move(levels));
    }
    op(44, "MAC_TILT_SHIFT_T", "Эффект миниатюры", "MAC_TILT_SHIFT_T", "TiltShift", W::FixedList,
       {{"BGBlurBar", T::Integer, "3", 0, 10},
        {"BorderBlurBar", T::Integer, "0", 0, 10},
        {"XBar", T::Integer, "50", 0, 100},
        {"YBar", T::Integer, "50", 0, 100},
        {"FocusBar", T::Integer, "20", 1, 100},
        {"AngleBar", T::Integer, "0", -180, 180},
        {"SatContrCB", T::Boolean, "True"}});
    op(45, "CAPTION_CLIP_ART", "Украшение фото", "CAPTION_CLIP_ART", "ClipArt", W::OwnWriter,
       {{"PictureWidth", T::Integer, "0"},
        {"ClipCount", T::Integer, "0", 0, 100000}},
       true);
    op(46, "CAPTION_VIGNETTE", "Виньетирование", "CAPTION_VIGNETTE", "Vignette", W::FixedList,
       {{"MaskFormNum", T::Integer, "0", 0, 5},
        {"Transp", T::Integer, "50", 0, 100},
        {"Depth", T::Integer, "100", 5, 120},
        {"Blur", T::Integer, "20", 0, 100},
        {"BlurUse", T::Boolean, "False"}});
    op(47, nullptr, "Водяной знак: текст по всей площади", nullptr, "WTMTxtSq", W::OwnWriter,
       {{"Txt", T::Text, ""},
        {"Fontos", T::Text, ""},
        {"FoSize", T::Text, nullptr},
        {"BoldButton", T::Boolean, "False"},
        {"ItBut", T::Boolean, "False"},
        {"FoColo", T::Colour, "16777215", 0, 16777215},
        {"TrackBarDensity", T::Real, "4", 1, 10},
        {"LayerOpacity", T::Real, "60", 0, 100},
        {"GaugeBarTextAngle", T::Real, "-28", -180, 180},
        {"PictureWidth", T::Integer, nullptr},
        {"finTxtSize", T::Real, "0"}});
    op(48, nullptr, "Водяной знак: картинка на фото", nullptr, "WTMImgOnce", W::OwnWriter,
       {{"PictureWidth", T::Integer, "0"},
        {"PictureHeight", T::Integer, "0"},
        {"PictureCount", T::Integer, "0", 0, 100000}},
       true);
    op(49, nullptr, "Водяной знак: картинка по всей площади", nullptr, "WTMImgSq", W::OwnWriter,
       {{"FileNameImg", T::Text, ""},
        {"TrackBarSizeImg", T::Real, "4", 1, 10},
        {"TrackBarDensityImg", T::Real, "4", 1, 10},
        {"LayerOpacityImgSq", T::Real, "60", 0, 100},
        {"TrackBarAngleImgSq", T::Real, "-28", -180, 180}});
    return t;
}

}  // namespace

int TMacroOperationDef::PieceCount() const
{
    int n = 0;
    for (const TMacroParamDef& p : params)
        n += p.count;
    return n;
}

const TMacroParamDef* TMacroOperationDef::ParamAtPiece(int index) const
{
    if (index < 0)
        return nullptr;
    for (const TMacroParamDef& p : params) {
        if (index < p.count)
            return &p;
        index -= p.count;
    }
    return nullptr;
}

const std::vector<TMacroOperationDef>& MacroOperationTable()
{
    static const std::vector<TMacroOperationDef> table = BuildTable();
    return table;
}

const TMacroOperationDef* FindMacroOperation(int id)
{
    for (const TMacroOperationDef& d : MacroOperationTable())
        if (d.id == id)
            return &d;
    return nullptr;
}

QString MacroOperationName(int id)
{
    const TMacroOperationDef* d = FindMacroOperation(id);
    if (!d)
        return MacroText("CAPTION_UNKNOWN_OPERATION_N") + QString::number(id);
    return d->nameKey ? MacroText(d->nameKey) : QString::fromUtf8(d->fixedName);
}

QString MacroOperationCaption(int id)
{
    const TMacroOperationDef* d = FindMacroOperation(id);
    if (!d)
        return {};
    if (d->captionKey)
        return MacroText(d->captionKey);
    return MacroOperationName(id);
}
