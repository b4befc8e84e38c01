/*
 * Paints a button from pixmaps and turns mouse, keyboard and screen reader presses into OnClick,
 * each by way of Click. The mouse handlers keep the hover and held flags and ask for a repaint;
 * ComputeLayout reads those flags with the latched one to choose a picture and place everything,
 * and paintEvent draws what it returns. The accessible interface holds no state of its own and
 * asks the button each time. The indexed variant at the end fills the same picture fields from
 * image lists, so layout and painting serve both.
 */
#include "shell/controls/ImageButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "platform/widgets/BusPress.h"
#include "platform/widgets/GlyphInk.h"

namespace {

// A painted button is a button to a screen reader: it is pressed by the
// press action, and one the owner latches (a tool of the tool panel) is a
// toggle that says whether it is the one down.
class TImageButtonAccessible : public QAccessibleWidget {
public:
    explicit TImageButtonAccessible(TImageButton* b) : QAccessibleWidget(b, QAccessible::Button) {}

    // The name comes from the first of these that is not empty: the accessible name, the "hint"
    // property, the tool tip, the caption. The caption goes through simplified() because its line
    // breaks would otherwise end up in the name.
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        if (!Button()->accessibleName().isEmpty())
            return Button()->accessibleName();
        if (const QString hint = Button()->property("hint").toString(); !hint.isEmpty())
            return hint;
        if (!Button()->toolTip().isEmpty())
            return Button()->toolTip();
        return Button()->Text().simplified();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The property is read at each query, so an owner may set it at any time after
        // construction.
        if (Button()->property(TImageButton::kLatches).toBool()) {
            s.checkable = true;
            s.checked = Button()->Down();
        }
        return s;
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction()) {
            // The press is handed over as a callback, and the button may be destroyed or disabled
            // before it runs. The QPointer turns null in the first case, and both are checked
            // inside the callback rather than here.
            QPointer<TImageButton> b(Button());
            qv::PressAfterAnswer(b, [b] {
                if (b && b->isEnabled())
                    b->Click();
            });
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    // The cast holds because the constructor takes nothing but a TImageButton.
    TImageButton* Button() const { return static_cast<TImageButton*>(widget()); }
};

QAccessibleInterface* ImageButtonFactory(const QString&, QObject* object)
{
    // Null for any other object lets Qt go on to its other factories.
    if (auto* b = qobject_cast<TImageButton*>(object))
        return new TImageButtonAccessible(b);
    return nullptr;
}

}  // namespace

TImageButton::TImageButton(QWidget* parent) : QWidget(parent)
{
    // A static local runs its initialiser once, so the factory is installed with the first button
    // and not again with each later one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(ImageButtonFactory);
        return true;
    }();
    (void)factoryInstalled;
    // An interface made while the widget was being built (an event sent
    // from the base) is a plain widget's: it makes way for the button's.
    QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(this);
    if (cached && !dynamic_cast<TImageButtonAccessible*>(cached))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    resize(32, 32);
    setMouseTracking(true);
}

void TImageButton::SetPicture(QPixmap& field, const QPixmap& value)
{
    // QPixmap shares its data until written, which is a copy as far as the
    // caller can tell; the alpha channel gives the transparency.
    field = value;
    update();
}

void TImageButton::SetAlignImages(TAlignImages value)
{
    if (value == FAlignImages)
        return;
    FAlignImages = value;
    update();
}

void TImageButton::SetText(const QString& value)
{
    if (value == FText)
        return;
    FText = value;
    // A carriage return is what switches to multi-line measuring and drawing; DrawnText turns it
    // into a newline for both.
    FIsMultiTextMode = value.contains('\r');
    update();
}

void TImageButton::SetOffsetTextX(int value)
{
    if (value == FOffsetTextX)
        return;
    FOffsetTextX = value;
    update();
}

void TImageButton::SetOffsetTextY(int value)
{
    if (value == FOffsetTextY)
        return;
    FOffsetTextY = value;
    update();
}

void TImageButton::SetDown(bool value)
{
    // An unchanged value returns here, so it causes neither a repaint nor an accessibility event.
    if (value == FDown)
        return;
    FDown = value;
    update();
    // Sent after FDown is set, so a reader that answers the event by asking for the state gets the
    // new one.
    if (property(kLatches).toBool()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void TImageButton::Click()
{
    emit OnClick();
}

bool TImageButton::HeldAt(Qt::MouseButtons buttons, QPoint pos) const
{
    return (buttons & Qt::LeftButton) && pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 &&
           pos.y() <= height();
}

void TImageButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The signal goes out before the flag changes, so a slot that asks IsMoving() still gets false
    // here, and still gets true in leaveEvent.
    emit OnMouseEnter();
    FMoving = true;
    update();
}

void TImageButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit OnMouseLeave();
    FMoving = false;
    update();
}

void TImageButton::mousePressEvent(QMouseEvent* event)
{
    FDowning = HeldAt(event->buttons(), event->position().toPoint());
    update();
    // Arming is separate from FDowning: dragging off the button clears the held look but not this
    // flag, so coming back and releasing inside still clicks.
    if (event->button() == Qt::LeftButton)
        m_clickArmed = true;
    QWidget::mousePressEvent(event);
}

void TImageButton::mouseMoveEvent(QMouseEvent* event)
{
    // A move with no button and no modifier leaves the held flag alone and so costs no repaint,
    // which matters because mouse tracking delivers every hover move.
    if (event->buttons() != Qt::NoButton || event->modifiers() != Qt::NoModifier) {
        FDowning = HeldAt(event->buttons(), event->position().toPoint());
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    FDowning = false;
    update();
    QWidget::mouseReleaseEvent(event);
    // A click needs the press on the button and the release inside it.
    if (event->button() == Qt::LeftButton && m_clickArmed) {
        // A release outside uses up the press too, so a later release cannot click without a new
        // press.
        m_clickArmed = false;
        if (rect().contains(event->position().toPoint()))
            Click();
    }
}

QString TImageButton::DrawnText() const
{
    QString text = FText;
    // The pair has to go first: with the single replacement ahead of it, "A\r\nB" would get two
    // newlines and an empty line between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace('\r', '\n');
    return text;
}

// Vertical alignment is top in each case, because ComputeLayout has already centred the caption
// rectangle. The horizontal part still counts for multi-line text, where it lines up the shorter
// lines within the widest.
int TImageButton::TextFlags() const
{
    switch (FAlignImages) {
    case TAlignImages::Left:
        return Qt::AlignLeft | Qt::AlignTop;
    case TAlignImages::Right:
        return Qt::AlignRight | Qt::AlignTop;
    case TAlignImages::Center:
        break;
    }
    return Qt::AlignHCenter | Qt::AlignTop;
}

TImageButton::TLayout TImageButton::ComputeLayout() const
{
    TLayout layout;
    const int w = width();
    const int h = height();
    // The normal picture's size places whichever picture is shown, so the top left corner does not
    // jump between states. In a button 100 wide with a normal picture 20 wide and no offset, x is
    // 0 for Left, 80 for Right and 40 for Center.
    const int nw = FNormalImage.width();
    const int nh = FNormalImage.height();
    int x = 0;
    switch (FAlignImages) {
    case TAlignImages::Left:
        x = FOffsetImageX;
        break;
    case TAlignImages::Right:
        x = w - nw + FOffsetImageX;
        break;
    case TAlignImages::Center:
        x = (w - nw) / 2 + FOffsetImageX;
        break;
    }
    layout.Picture = QPoint(x, (h - nh) / 2 + FOffsetImageY);

    const bool enabled = isEnabled();
    const QPixmap& normal = FDown ? FNormalImage2 : FNormalImage;
    const QPixmap& held = FDown ? FDownImage2 : FDownImage;
    const QPixmap& hover = FDown ? FMoveImage2 : FMoveImage;
    const QPixmap& disabled = FDown ? FDisabledImage2 : FDisabledImage;
    // The order sets the priority: held wins over hover, and a disabled button without a disabled
    // picture falls through to the normal one. A missing held or hover picture has no such
    // fallback, and paintEvent then draws no state picture. State points at a member of this
    // button, so a layout must not outlive it.
    if (!enabled && !disabled.isNull())
        layout.State = &disabled;
    else if (enabled && FDowning)
        layout.State = &held;
    else if (enabled && FMoving)
        layout.State = &hover;
    else
        layout.State = &normal;

    // Caption and icon sink while latched, and further while held when asked.
    int shift = FDown ? 1 : 0;
    // The shift is 1 when latched, 2 when held with the option on and 3 for both. It applies to
    // the icon and the caption, not to the state picture.
    if (FOffsetTextWithDown && FDowning)
        shift += 2;

    // With a width of 100, an icon 16 wide and no offsets, the icon starts at 84, or at 85 when
    // latched.
    layout.Icon = QPoint(FOffsetImageX + w + FOffsetIconRigthX - FIconRigth.width() + shift,
                         (h - FIconRigth.height()) / 2 + FOffsetIconRigthY + FOffsetImageY + shift);

    if (!FText.isEmpty()) {
        const QFontMetrics metrics(font());
        QSize size;
        if (FIsMultiTextMode)
            size = metrics.size(0, DrawnText());
        else
            size = QSize(metrics.horizontalAdvance(FText), metrics.height());
        // The image offset moves the caption as well, so picture and text travel together. A
        // caption 40 wide in a button 100 wide starts at 30 for Center and at 60 for Right, before
        // offsets.
        int tx = 0;
        switch (FAlignImages) {
        case TAlignImages::Left:
            tx = FOffsetTextX + FOffsetImageX;
            break;
        case TAlignImages::Right:
            tx = w + FOffsetTextX + FOffsetImageX - size.width();
            break;
        case TAlignImages::Center:
            tx = (w - size.width()) / 2 + FOffsetTextX + FOffsetImageX;
            break;
        }
        const int ty = (h - size.height()) / 2 + FOffsetTextY + FOffsetImageY;
        layout.Caption = QRect(QPoint(tx + shift, ty + shift), size);
    }
    return layout;
}

void TImageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const TLayout layout = ComputeLayout();
    // Drawn back to front: background, state picture, icon, caption, focus ring.
    if (!FBackgroundImage.isNull())
        painter.drawPixmap(0, 0, FBackgroundImage);
    if (layout.State && !layout.State->isNull())
        painter.drawPixmap(layout.Picture, ShownPicture(*layout.State));
    if (FIconRigth.width() > 0)
        painter.drawPixmap(layout.Icon, FIconRigth);
    if (!FText.isEmpty()) {
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setBrush(Qt::NoBrush);
        painter.drawText(layout.Caption, TextFlags(), FIsMultiTextMode ? DrawnText() : FText);
    }
    if (hasFocus()) {
        // The keyboard's place: a dotted ring inside the edge.
        QPen pen(palette().color(QPalette::Highlight), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws its right and bottom lines one pixel past the rectangle's size,
        // hence -2 there against 1 at the left and top. In a 32 by 32 button the ring runs from
        // pixel 1 to pixel 30.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

const QPixmap& TImageButton::ShownPicture(const QPixmap& state) const
{
    // A picture over a background picture of the button's own lies on that.
    if (!FBackgroundImage.isNull())
        return state;
    const QRgb ground = palette().color(QPalette::Window).rgb();
    const QRgb text = palette().color(QPalette::WindowText).rgb();
    // One result is kept, keyed by the picture's cacheKey and both colours, so repaints in the
    // same state skip the conversion while a change of state does it again. The returned reference
    // may point at this cache and shows other content after a later call.
    if (m_shownFrom != state.cacheKey() || m_shownGround != ground || m_shownText != text) {
        m_shown = GlyphForPalette(state, QColor(ground), QColor(text));
        m_shownFrom = state.cacheKey();
        m_shownGround = ground;
        m_shownText = text;
    }
    return m_shown;
}

void TImageButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Auto-repeat is left out so that a key held down clicks once. Returning without the base call
    // keeps the event accepted, so the key does not go on to the parent widget.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat() &&
        isEnabled()) {
        Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- indexed

TImageButtonIndex::TImageButtonIndex(QWidget* parent) : TImageButton(parent) {}

void TImageButtonIndex::SetImagesNormal(TImageList* value)
{
    FImagesNormal = value;
    // Applying the stored index again lets the owner set list and index in either order.
    SetImageIndexNormal(FImageIndexNormal);
}

void TImageButtonIndex::SetImagesMove(TImageList* value)
{
    FImagesMove = value;
    SetImageIndexMove(FImageIndexMove);
}

void TImageButtonIndex::SetImagesDown(TImageList* value)
{
    FImagesDown = value;
    SetImageIndexDown(FImageIndexDown);
}

// The index setters fill the picture fields directly; a coalesced update
// shows the new pictures at the next paint.
void TImageButtonIndex::SetImageIndexNormal(int value)
{
    FImageIndexNormal = value;
    // A negative index clears the picture. An index of 0 or more without a list is only
    // remembered, and the old picture stays until a list is set; the same holds if the list was
    // destroyed, since its QPointer is then null.
    if (value < 0)
        FNormalImage = QPixmap();
    else if (FImagesNormal)
        FNormalImage = FImagesNormal->GetIcon(value);
    update();
}

void TImageButtonIndex::SetImageIndexMove(int value)
{
    FImageIndexMove = value;
    if (value < 0)
        FMoveImage = QPixmap();
    else if (FImagesMove)
        FMoveImage = FImagesMove->GetIcon(value);
    update();
}

void TImageButtonIndex::SetImageIndexDown(int value)
{
    FImageIndexDown = value;
    // The condition lets a negative index clear the pictures even without a list, and guarantees
    // that FImagesDown is set wherever it is dereferenced below.
    if (value < 0 || FImagesDown) {
        const QPixmap icon = value < 0 ? QPixmap() : FImagesDown->GetIcon(value);
        FDownImage = icon;
        FNormalImage2 = icon;
        FMoveImage2 = icon;
        FDownImage2 = icon;
    }
    update();
}

void TImageButtonIndex::SetAllIndexes(int value)
{
    // The same number is looked up in each of the three lists. The disabled pictures are not
    // touched and stay as the owner set them.
    SetImageIndexNormal(value);
    SetImageIndexMove(value);
    SetImageIndexDown(value);
}
