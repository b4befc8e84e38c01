#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "shell/controls/TImageList.h"

// Horizontal placement of a button's state picture and caption.
enum class TAlignImages { Left, Right, Center };

// A painted button that shows one of eight pictures by state (normal, held,
// hovered, disabled, in an up set and a latched "Down" set), an optional
// background picture, an optional icon at its right edge and an optional
// caption. The owner latches Down; the button never does.
//
// Pictures are drawn with their own alpha channel.
class TImageButton : public QWidget {
    Q_OBJECT
public:
    explicit TImageButton(QWidget* parent = nullptr);

    // A property an owner that latches Down sets (true): the button is then
    // a toggle to a screen reader, checked while down.
    static constexpr const char* kLatches = "qvLatches";

    TAlignImages AlignImages() const { return FAlignImages; }
    void SetAlignImages(TAlignImages value);
    QString Text() const { return FText; }
    void SetText(const QString& value);
    int OffsetTextX() const { return FOffsetTextX; }
    void SetOffsetTextX(int value);
    int OffsetTextY() const { return FOffsetTextY; }
    void SetOffsetTextY(int value);
    bool OffsetTextWithDown() const { return FOffsetTextWithDown; }
    void SetOffsetTextWithDown(bool value) { FOffsetTextWithDown = value; }
    const QPixmap& IconRigth() const { return FIconRigth; }
    void SetIconRigth(const QPixmap& value) { FIconRigth = value; }
    int OffsetIconRigthX() const { return FOffsetIconRigthX; }
    void SetOffsetIconRigthX(int value) { FOffsetIconRigthX = value; }
    int OffsetIconRigthY() const { return FOffsetIconRigthY; }
    void SetOffsetIconRigthY(int value) { FOffsetIconRigthY = value; }
    int OffsetImageX() const { return FOffsetImageX; }
    void SetOffsetImageX(int value) { FOffsetImageX = value; }
    int OffsetImageY() const { return FOffsetImageY; }
    void SetOffsetImageY(int value) { FOffsetImageY = value; }

    bool Down() const { return FDown; }
    void SetDown(bool value);

    const QPixmap& NormalImage() const { return FNormalImage; }
    void SetNormalImage(const QPixmap& value) { SetPicture(FNormalImage, value); }
    const QPixmap& DownImage() const { return FDownImage; }
    void SetDownImage(const QPixmap& value) { SetPicture(FDownImage, value); }
    const QPixmap& MoveImage() const { return FMoveImage; }
    void SetMoveImage(const QPixmap& value) { SetPicture(FMoveImage, value); }
    const QPixmap& DisabledImage() const { return FDisabledImage; }
    void SetDisabledImage(const QPixmap& value) { SetPicture(FDisabledImage, value); }
    const QPixmap& NormalImage2() const { return FNormalImage2; }
    void SetNormalImage2(const QPixmap& value) { SetPicture(FNormalImage2, value); }
    const QPixmap& DownImage2() const { return FDownImage2; }
    void SetDownImage2(const QPixmap& value) { SetPicture(FDownImage2, value); }
    const QPixmap& MoveImage2() const { return FMoveImage2; }
    void SetMoveImage2(const QPixmap& value) { SetPicture(FMoveImage2, value); }
    const QPixmap& DisabledImage2() const { return FDisabledImage2; }
    void SetDisabledImage2(const QPixmap& value) { SetPicture(FDisabledImage2, value); }
    const QPixmap& BackgroundImage() const { return FBackgroundImage; }
    void SetBackgroundImage(const QPixmap& value) { SetPicture(FBackgroundImage, value); }

    // Fires OnClick.
    void Click();

    // Where painting puts things, for the current state (used by paintEvent).
    struct TLayout {
        QPoint Picture;       // top left of the state picture
        const QPixmap* State = nullptr;  // the chosen state picture
        QPoint Icon;          // top left of the right icon
        QRect Caption;        // caption rectangle
    };
    TLayout ComputeLayout() const;

    bool IsMoving() const { return FMoving; }
    bool IsDowning() const { return FDowning; }

signals:
    void OnClick();
    void OnMouseEnter();
    void OnMouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // With the keyboard focus (where the owner lets Tab reach the button),
    // Space and Enter press it.
    void keyPressEvent(QKeyEvent* event) override;

    // Picture fields, for the indexed variant which fills them from lists
    // without repainting.
    QPixmap FNormalImage, FDownImage, FMoveImage, FDisabledImage;
    QPixmap FNormalImage2, FDownImage2, FMoveImage2, FDisabledImage2;
    QPixmap FBackgroundImage;

private:
    void SetPicture(QPixmap& field, const QPixmap& value);
    // Left button among the pressed ones and the point within the control,
    // right and bottom edges included.
    bool HeldAt(Qt::MouseButtons buttons, QPoint pos) const;
    QString DrawnText() const;
    int TextFlags() const;
    // The state picture as drawn: a dark glyph on a dark palette takes the
    // caption's colour (GlyphForPalette), kept until the picture or the
    // colours change.
    const QPixmap& ShownPicture(const QPixmap& state) const;

    TAlignImages FAlignImages = TAlignImages::Center;
    QString FText;
    bool FIsMultiTextMode = false;
    int FOffsetTextX = 0;
    int FOffsetTextY = 0;
    bool FOffsetTextWithDown = false;
    QPixmap FIconRigth;
    int FOffsetIconRigthX = 0;
    int FOffsetIconRigthY = 0;
    bool FMoving = false;
    bool FDowning = false;
    bool FDown = false;
    int FOffsetImageX = 0;
    int FOffsetImageY = 0;
    bool m_clickArmed = false;
    mutable QPixmap m_shown;
    mutable qint64 m_shownFrom = 0;
    mutable QRgb m_shownGround = 0;
    mutable QRgb m_shownText = 0;
};

// A TImageButton whose pictures come from three image lists by index.
// The lists are not owned.
class TImageButtonIndex : public TImageButton {
    Q_OBJECT
public:
    explicit TImageButtonIndex(QWidget* parent = nullptr);

    TImageList* ImagesNormal() const { return FImagesNormal; }
    void SetImagesNormal(TImageList* value);
    TImageList* ImagesMove() const { return FImagesMove; }
    void SetImagesMove(TImageList* value);
    TImageList* ImagesDown() const { return FImagesDown; }
    void SetImagesDown(TImageList* value);

    int ImageIndexNormal() const { return FImageIndexNormal; }
    void SetImageIndexNormal(int value);
    int ImageIndexMove() const { return FImageIndexMove; }
    void SetImageIndexMove(int value);
    // Feeds the held picture and all three pictures of the Down set.
    int ImageIndexDown() const { return FImageIndexDown; }
    void SetImageIndexDown(int value);

    void SetAllIndexes(int value);

private:
    QPointer<TImageList> FImagesNormal;
    QPointer<TImageList> FImagesMove;
    QPointer<TImageList> FImagesDown;
    int FImageIndexNormal = -1;
    int FImageIndexMove = -1;
    int FImageIndexDown = -1;
};
