#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/widgets/GlyphInk.h"
#include "shell/controls/ImageButton.h"

namespace {

QPixmap Solid(QColor color, int w = 20, int h = 20)
{
    QPixmap p(w, h);
    p.fill(color);
    return p;
}

void Enter(QWidget* w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}

void Leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The colour the button shows at its centre.
QColor Shown(QWidget* w)
{
    return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2);
}

// A 40 × 40 button with one solid colour per state picture.
struct Fixture {
    TImageButton button;
    int clicks = 0;
    Fixture()
    {
        button.resize(40, 40);
        button.SetNormalImage(Solid(Qt::red));
        button.SetMoveImage(Solid(Qt::green));
        button.SetDownImage(Solid(Qt::blue));
        button.SetDisabledImage(Solid(Qt::gray));
        button.SetNormalImage2(Solid(Qt::darkRed));
        button.SetMoveImage2(Solid(Qt::darkGreen));
        button.SetDownImage2(Solid(Qt::darkBlue));
        button.SetDisabledImage2(Solid(Qt::darkGray));
        QObject::connect(&button, &TImageButton::OnClick, [this] { ++clicks; });
    }
};

}  // namespace

TEST(ImageButton, StatePicturesFollowMouse)
{
    Fixture f;
    TImageButton& b = f.button;
    EXPECT_EQ(b.size(), QSize(40, 40));
    EXPECT_EQ(Shown(&b), QColor(Qt::red));
    Enter(&b);
    EXPECT_EQ(Shown(&b), QColor(Qt::green));
    Mouse(&b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Shown(&b), QColor(Qt::blue));
    // Dragging out and back: held only while inside (right edge counts as inside).
    Mouse(&b, QEvent::MouseMove, {40, 40}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(b.IsDowning());
    Mouse(&b, QEvent::MouseMove, {41, 10}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Shown(&b), QColor(Qt::green));
    Mouse(&b, QEvent::MouseMove, {20, 20}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Shown(&b), QColor(Qt::blue));
    // A move with nothing pressed changes nothing.
    Mouse(&b, QEvent::MouseMove, {60, 60}, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(b.IsDowning());
    Mouse(&b, QEvent::MouseButtonRelease, {20, 20}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.clicks, 1);
    EXPECT_EQ(Shown(&b), QColor(Qt::green));

    // Releasing outside gives no click.
    Mouse(&b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    Mouse(&b, QEvent::MouseMove, {50, 10}, Qt::NoButton, Qt::LeftButton);
    Mouse(&b, QEvent::MouseButtonRelease, {50, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.clicks, 1);
    Leave(&b);
    EXPECT_EQ(Shown(&b), QColor(Qt::red));
    // The right button does not hold it.
    Mouse(&b, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(Shown(&b), QColor(Qt::red));
    Mouse(&b, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(f.clicks, 1);
}

TEST(ImageButton, DownSetAndDisabledLook)
{
    Fixture f;
    TImageButton& b = f.button;
    b.SetDown(true);
    EXPECT_EQ(Shown(&b), QColor(Qt::darkRed));
    Enter(&b);
    EXPECT_EQ(Shown(&b), QColor(Qt::darkGreen));
    b.setEnabled(false);
    EXPECT_EQ(Shown(&b), QColor(Qt::darkGray));
    b.SetDown(false);
    EXPECT_EQ(Shown(&b), QColor(Qt::gray));

    // Without a disabled picture: the normal one, whatever the mouse does.
    b.SetDisabledImage(QPixmap());
    Mouse(&b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Shown(&b), QColor(Qt::red));
    Mouse(&b, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.clicks, 0);
}

namespace {

// A tool's sign: a dark square of ink in the middle of a clear 20 x 20
// picture, a soft (half-covered) ink pixel at its edge and a red spot in a
// corner.
QPixmap Glyph()
{
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    const QColor ink(0x3C, 0x40, 0x48);
    for (int y = 6; y < 14; ++y)
        for (int x = 6; x < 14; ++x)
            img.setPixelColor(x, y, ink);
    img.setPixel(5, 10, qRgba(ink.red(), ink.green(), ink.blue(), 128));
    img.setPixelColor(1, 1, Qt::red);
    return QPixmap::fromImage(img);
}

QPalette Palette(QColor window, QColor text)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    return p;
}

}  // namespace

TEST(ImageButton, DarkGlyphTakesTheTextColourOfADarkPalette)
{
    const QColor ink(0x3C, 0x40, 0x48), light(0xEE, 0xEE, 0xEE);
    TImageButton b;
    b.resize(40, 40);
    b.SetNormalImage(Glyph());
    // The usual light palette: the picture as drawn.
    b.setPalette(Palette(QColor(0xEF, 0xEF, 0xEF), Qt::black));
    EXPECT_EQ(Shown(&b), ink);
    // A dark one: the caption's colour, and back again when it changes.
    b.setPalette(Palette(QColor(0x32, 0x32, 0x32), light));
    EXPECT_EQ(Shown(&b), light);
    b.setPalette(Palette(QColor(0xEF, 0xEF, 0xEF), Qt::black));
    EXPECT_EQ(Shown(&b), ink);
}

TEST(GlyphInk, TurnsOnlyADarkInkLostOnADarkGround)
{
    const QColor ink(0x3C, 0x40, 0x48), light(0xEE, 0xEE, 0xEE), dark(0x32, 0x32, 0x32);
    const QImage turned = GlyphForPalette(Glyph(), dark, light).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(turned.pixelColor(10, 10), light);
    // The soft edge keeps its softness, the red spot its colour, the clear
    // ground stays clear.
    EXPECT_EQ(qAlpha(turned.pixel(5, 10)), 128);
    // (a pixmap keeps its colour premultiplied: a step of rounding)
    EXPECT_NEAR(qRed(turned.pixel(5, 10)), light.red(), 2);
    EXPECT_NEAR(qBlue(turned.pixel(5, 10)), light.blue(), 2);
    EXPECT_EQ(turned.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(qAlpha(turned.pixel(18, 18)), 0);

    struct Case {
        const char* what;
        QPixmap picture;
        QColor ground, text;
    };
    QPixmap whiteGlyph = Glyph();
    {
        QPainter p(&whiteGlyph);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(whiteGlyph.rect(), Qt::white);
    }
    const Case unchanged[] = {
        {"the usual light palette", Glyph(), QColor(0xEF, 0xEF, 0xEF), Qt::black},
        {"a light ink on a dark palette", whiteGlyph, dark, light},
        {"a tile bringing its own ground", Solid(QColor(0x34, 0x78, 0xC8)), dark, light},
        {"a dark palette whose text is darker still", Glyph(), dark, Qt::black},
    };
    for (const Case& c : unchanged)
        EXPECT_EQ(GlyphForPalette(c.picture, c.ground, c.text).toImage(), c.picture.toImage()) << c.what;
}

TEST(ImageButton, PlacementOfPictureIconAndCaption)
{
    TImageButton b;
    b.resize(100, 41);
    b.SetNormalImage(Solid(Qt::red, 30, 20));
    b.SetIconRigth(Solid(Qt::blue, 10, 8));
    b.SetOffsetImageX(2);
    b.SetOffsetImageY(-1);
    b.SetOffsetIconRigthX(-3);

    b.SetAlignImages(TAlignImages::Left);
    EXPECT_EQ(b.ComputeLayout().Picture, QPoint(2, 9));
    b.SetAlignImages(TAlignImages::Right);
    EXPECT_EQ(b.ComputeLayout().Picture, QPoint(72, 9));
    b.SetAlignImages(TAlignImages::Center);
    EXPECT_EQ(b.ComputeLayout().Picture, QPoint(37, 9));
    EXPECT_EQ(b.ComputeLayout().Icon, QPoint(2 + 100 - 3 - 10, 16 - 1));

    // A caption with a carriage return is measured and centred as a block.
    b.SetText("One\r\nLonger line");
    const QFontMetrics m(b.font());
    const QSize block = m.size(0, "One\nLonger line");
    const QRect caption = b.ComputeLayout().Caption;
    EXPECT_EQ(caption.size(), block);
    EXPECT_GT(block.height(), m.height());
    EXPECT_EQ(caption.topLeft(), QPoint((100 - block.width()) / 2 + 2, (41 - block.height()) / 2 - 1));

    // Caption and icon sink by 1 while latched and by 2 more while held.
    b.SetOffsetTextWithDown(true);
    const QRect up = b.ComputeLayout().Caption;
    const QPoint iconUp = b.ComputeLayout().Icon;
    b.SetDown(true);
    EXPECT_EQ(b.ComputeLayout().Caption.topLeft(), up.topLeft() + QPoint(1, 1));
    Mouse(&b, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(b.ComputeLayout().Caption.topLeft(), up.topLeft() + QPoint(3, 3));
    EXPECT_EQ(b.ComputeLayout().Icon, iconUp + QPoint(3, 3));
}

TEST(ImageButtonIndex, PicturesComeFromListsByIndex)
{
    TImageList normal, move, down;
    TImageList smallNormal;
    for (int i = 0; i < 3; ++i) {
        normal.Add(Solid(QColor(10 + i, 0, 0)));
        move.Add(Solid(QColor(0, 10 + i, 0)));
        down.Add(Solid(QColor(0, 0, 10 + i)));
        smallNormal.Add(Solid(QColor(100 + i, 0, 0)));
    }
    TImageButtonIndex b;
    b.resize(40, 40);
    EXPECT_EQ(b.ImageIndexNormal(), -1);
    b.SetAllIndexes(1);  // no lists yet: only stored
    EXPECT_TRUE(b.NormalImage().isNull());
    b.SetImagesNormal(&normal);
    b.SetImagesMove(&move);
    b.SetImagesDown(&down);
    EXPECT_EQ(Shown(&b), QColor(11, 0, 0));
    Enter(&b);
    EXPECT_EQ(Shown(&b), QColor(0, 11, 0));

    // Latched, the held icon shows for every mouse state.
    b.SetDown(true);
    EXPECT_EQ(Shown(&b), QColor(0, 0, 11));
    Leave(&b);
    EXPECT_EQ(Shown(&b), QColor(0, 0, 11));
    b.SetDown(false);

    // Switching list sets reloads the pictures.
    b.SetImagesNormal(&smallNormal);
    EXPECT_EQ(Shown(&b), QColor(101, 0, 0));

    // A negative index empties; an index past the end gives no picture.
    b.SetImageIndexDown(-1);
    EXPECT_TRUE(b.DownImage().isNull() && b.NormalImage2().isNull() && b.MoveImage2().isNull() &&
                b.DownImage2().isNull());
    b.SetImageIndexNormal(7);
    EXPECT_EQ(b.ImageIndexNormal(), 7);
    EXPECT_TRUE(b.NormalImage().isNull());

    // Lists the button points at may go away first.
    {
        TImageList temporary;
        temporary.Add(Solid(Qt::yellow));
        b.SetImagesMove(&temporary);
    }
    b.SetImageIndexMove(0);
    EXPECT_EQ(b.ImagesMove(), nullptr);
}

namespace {

QPalette BoxPalette(QColor base, QColor text, QColor hint)
{
    QPalette p;
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::PlaceholderText, hint);
    }
    return p;
}

}  // namespace

// The hint of an empty box reads on a dark palette that kept a light one's
// dark hint colour, fainter than typed text; hints that read already, on
// either palette, are left as they are.
TEST(GlyphInk, AnEmptyBoxsHintReadsOnADarkPalette)
{
    const QColor darkBox(0x2A, 0x2A, 0x2A), lightText(0xEE, 0xEE, 0xEE);
    const QPalette lost = BoxPalette(darkBox, lightText, QColor(0, 0, 0, 128));
    const QColor hint = WithReadablePlaceholder(lost).color(QPalette::Active, QPalette::PlaceholderText);
    EXPECT_GE(ColourContrast(hint, darkBox), 3.0) << hint.name().toStdString();
    EXPECT_LT(ColourContrast(hint, darkBox), ColourContrast(lightText, darkBox));
    EXPECT_EQ(WithReadablePlaceholder(lost).color(QPalette::Inactive, QPalette::PlaceholderText), hint);

    const QPalette light = BoxPalette(Qt::white, Qt::black, QColor(0, 0, 0, 128));
    const QPalette darkRead = BoxPalette(darkBox, lightText, QColor(0xA0, 0xA0, 0xA0));
    for (const QPalette& kept : {light, darkRead})
        EXPECT_EQ(WithReadablePlaceholder(kept), kept);

    // The program's watch keeps it so when the desktop's palette changes.
    const QPalette before = QApplication::palette();
    {
        QObject owner;
        qApp->installEventFilter(NewPlaceholderInk(&owner));
        QApplication::setPalette(lost);
        QCoreApplication::processEvents();
        EXPECT_GE(ColourContrast(QApplication::palette().color(QPalette::Active, QPalette::PlaceholderText), darkBox), 3.0);
    }
    QApplication::setPalette(before);
}
