#pragma once

// Text style documents: a saved set of text-panel settings kept beside its
// preview picture (<name>.png + <name>.xml in a category folder). The
// document is a project container with root `TextStyles` and one child per
// key. This header holds the plain data side: the parameter struct, its
// reader and writer, the name rule and the start-up fill of the per-user
// style folder. Applying a style to the text panel is StyleLoader.h.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The largest style document read; the program's own are under a kilobyte.
constexpr qint64 MaxTextStyleBytes = 1024 * 1024;

// One style as the document holds it. Defaults are what loading uses for a
// missing key or one whose text does not convert. Colours are window
// colours ($00BBGGRR) as signed numbers; ColorSolidValue is ARGB.
struct TTextStyle {
    QString FontosName = QStringLiteral("Arial");
    int FoSize = -1;  // written, never read back into the panel
    bool BoldButton = false;
    bool ItBut = false;
    bool ToolButton3 = false, ToolButton7 = false, ToolButton11 = false;  // written, not read back
    bool RadioButtonFillTexture = true;
    bool RadioButtonFillGradient = true;
    bool RadioButtonFillSolid = false;  // written, not read back
    // Empty: the default texture (per-user TextStyles/01.png).
    QString FillTextureName;
    int ColorSelectGradient1 = 16777215;
    int ColorSelectGradient2 = 16777215;
    int FoColo = -16777216;
    // FoColo was present and converted (a missing texture falls back to
    // colour 0 unless the document names one).
    bool FoColoGiven = false;
    bool AlphaCheck = true;
    int BcColo = 15780518;
    int LayerOpacity = 0;
    bool EnProp = false;
    int Ratios = 0;
    bool Contas = false;
    int SC = 3;
    int ContColor = 65280;
    bool Shadas = false;
    int ShadColor = 0;
    bool CheckBoxTextAngle = false;
    int GaugeBarTextAngle = 0;
    bool BaseLayerAkaStickerVisible = false;
    QString BaseLayerAkaStickerFileName;
    int ColorSolidValue = -1;

    bool operator==(const TTextStyle&) const = default;
};

enum class TTextStyleFill { Texture, Gradient, Solid };
// The fill loading selects: texture when its key is true, else gradient
// when that key is true, else solid.
TTextStyleFill StyleFill(const TTextStyle& style);

// The document for a style, keys in writing order; the fill keys only for
// the style's fill, the sticker name only with a shown backing and a name,
// ColorSolidValue only for a shown colour backing (no sticker name).
QByteArray WriteTextStyle(const TTextStyle& style);
// Writes the document to a file (atomically). False with the reason.
bool WriteTextStyleFile(const QString& path, const TTextStyle& style, QString* error = nullptr);

// Reads a container's bytes. False when they are no container, the block
// does not start "<?xml" or the root element is not `TextStyles`; `style`
// is then untouched. Keys match without regard to case, the first wins.
bool ReadTextStyle(const QByteArray& bytes, TTextStyle& style);
// Reads a regular file of at most MaxTextStyleBytes.
bool ReadTextStyleFile(const QString& path, TTextStyle& style);

// The file name with its extension replaced by ".xml" (getXML) or ".png".
QString GetTrueNameTxtStyle(const QString& fileName, bool getXML);

// The texture file a style's FillTextureName stands for: an absolute path as
// it stands; a bare name in userStyles, then userTextures; any other path
// (one written on another system) by its file name like a bare name; an
// empty name gives userStyles/01.png. Returns the path whether or not it
// exists (callers check); empty when the name names no file at all.
QString ResolveStyleTexture(const QString& name, const QString& userStyles, const QString& userTextures);

// Sorts file or folder names the way people count: "Style (2)" before
// "Style (10)", letters without regard to case.
void SortNatural(QStringList& names);

// The start-up fill of the per-user style folder: deletes 01.bmp..09.bmp
// there, then copies every entry of programStyles that userStyles lacks
// (folders with their content). Existing files are never touched; a copy
// that fails is logged and skipped. Returns the number of entries copied.
int FillUserTextStyles(const QString& programStyles, const QString& userStyles);
