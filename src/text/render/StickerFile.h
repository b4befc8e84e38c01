#pragma once

// A sticker is the backing drawn behind a text layer: a solid colour, a
// tiled texture or a picture with a stretchable frame, with margins around
// the text. TStickerCreator holds one sticker definition and reads it from a
// definition file (a project container) in the program's "Sticker" folder.

#include <QString>

enum TStickerType { sttyNone, sttyColorSolid, sttyTexture, sttyPicture };
enum TStickerPictureCentreType { spctNone, spctStretch, spctFill };

class QWidget;

// The largest definition file read; the program's own are a few hundred bytes.
constexpr qint64 MaxStickerFileBytes = 1024 * 1024;

class TStickerCreator {
public:
    TStickerCreator() = default;

    // Margins around the text, read clamped to 0..200.
    int StickerOffsetLeft() const { return Clamp(m_offsetLeft, 0, 200); }
    int StickerOffsetRight() const { return Clamp(m_offsetRight, 0, 200); }
    int StickerOffsetTop() const { return Clamp(m_offsetTop, 0, 200); }
    int StickerOffsetBottom() const { return Clamp(m_offsetBottom, 0, 200); }
    void SetStickerOffsetLeft(int v) { m_offsetLeft = v; }
    void SetStickerOffsetRight(int v) { m_offsetRight = v; }
    void SetStickerOffsetTop(int v) { m_offsetTop = v; }
    void SetStickerOffsetBottom(int v) { m_offsetBottom = v; }

    TStickerType StickerType = sttyNone;
    // ARGB; -1 is opaque white. A solid sticker's file holds no colour: the
    // users set it before loading.
    int ColorSolidValue = -1;

    QString TextureFileName = QStringLiteral("1.jpg");
    // Program folder + "Textures/" + TextureFileName when it is there, else empty.
    QString TextureFullFileName() const;
    // Read as 1 below 2 and as 10 above 10.
    int TexturePercent() const;
    void SetTexturePercent(int v) { m_texturePercent = v; }

    QString PictureFileName = QStringLiteral("1.jpg");
    // Program folder + "Sticker/" + PictureFileName when it is there, else empty.
    QString PictureFullFileName() const;
    // The picture's fixed left and right parts, read clamped to 0..5000.
    int PicturePXLeft() const { return Clamp(m_pictureLeft, 0, 5000); }
    int PicturePXRight() const { return Clamp(m_pictureRight, 0, 5000); }
    void SetPicturePXLeft(int v) { m_pictureLeft = v; }
    void SetPicturePXRight(int v) { m_pictureRight = v; }
    // The text rectangle inside the picture, in pixels.
    int PicturePXLeftTxt = 0, PicturePXRightTxt = 0, PicturePXTopTxt = 0, PicturePXBottomTxt = 0;
    TStickerPictureCentreType PictureCentreType = spctNone;
    // The picture size the margins refer to.
    int PictureMainWidth = 0, PictureMainHeight = 0;

    QString StickerFileName;
    // Program folder + "Sticker/" + StickerFileName when it is set and there, else empty.
    QString StickerFullFileName() const;

    // Set by every successful load; the users also set and read it.
    bool Loaded = false;

    // Reads a definition file. False without a word when the file does not
    // exist; a file that is no readable container is refused with a message
    // naming it (owned by parent) and False, the settings unchanged. True
    // once opened, also when reading its keys stopped early.
    bool LoadXMLSticker(const QString& fileName, QWidget* parent = nullptr);

private:
    static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

    int m_offsetLeft = 100, m_offsetRight = 100, m_offsetTop = 100, m_offsetBottom = 100;
    int m_texturePercent = 2;
    int m_pictureLeft = 100, m_pictureRight = 100;
};
