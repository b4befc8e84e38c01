/*
 * Draws a push button with a picture and two captions, and decides what a click on it does. The
 * style supplies the bevel and the focus frame; ComputeLayout places the picture and the texts
 * from the button's size, its contents and whether it is held down. SetKind copies a row of the
 * defaults table into the button, and Kind compares the button with that row again, reporting
 * custom once they differ. HandleClick goes by the stored kind instead, so a Help or Close button
 * keeps its behaviour even when Kind reports custom.
 */
#include "shell/controls/VQButton.h"

#include <QDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QVariant>

std::function<void(int)> TVQButton::HelpContextHandler;

namespace {

struct TKindDefaults {
    bool isDefault;
    bool cancel;
    int modalResult;
    const char* caption;
};

// The standard kinds: default and cancel flags, modal result (the platform's
// values: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No, 12 All)
// and caption.
TKindDefaults KindDefaults(TBitBtnKind kind)
{
    switch (kind) {
    case TBitBtnKind::bkOK: return {true, false, 1, "ОК"};
    case TBitBtnKind::bkCancel: return {false, true, 2, "Отмена"};
    case TBitBtnKind::bkHelp: return {false, false, 0, "Справка"};
    case TBitBtnKind::bkYes: return {true, false, 6, "Да"};
    case TBitBtnKind::bkNo: return {false, true, 7, "Нет"};
    case TBitBtnKind::bkClose: return {false, false, 0, "Закрыть"};
    case TBitBtnKind::bkAbort: return {false, false, 3, "Прервать"};
    case TBitBtnKind::bkRetry: return {false, false, 4, "Повторить"};
    case TBitBtnKind::bkIgnore: return {false, false, 5, "Пропустить"};
    case TBitBtnKind::bkAll: return {false, false, 12, "Все"};
    // SetKind and Kind both return before asking for the custom row; the neutral result below also
    // covers a value outside the enumeration.
    case TBitBtnKind::bkCustom: break;
    }
    return {false, false, 0, ""};
}

}  // namespace

TVQButton::TVQButton(QWidget* parent) : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover);
    connect(this, &QPushButton::clicked, this, &TVQButton::HandleClick);
}

void TVQButton::SetCaption2(const QString& value)
{
    if (value == FCaption2)
        return;
    FCaption2 = value;
    update();
}

void TVQButton::SetStyle(TButtonStyle value)
{
    if (value == FStyle)
        return;
    FStyle = value;
    update();
}

void TVQButton::SetLayout(TButtonLayout value)
{
    if (value == FLayout)
        return;
    FLayout = value;
    update();
}

void TVQButton::SetSpacing(int value)
{
    if (value == FSpacing)
        return;
    FSpacing = value;
    update();
}

void TVQButton::SetMargin(int value)
{
    if (value == FMargin || value < -1)
        return;
    FMargin = value;
    update();
}

void TVQButton::SetPicture(const QPixmap& value)
{
    FPicture = value;
    // Under a standard kind a new picture makes Kind report custom. SetKind clears this flag, so a
    // picture set before the kind does not count as a change, while one set after it does.
    FModifiedGlyph = FKind != TBitBtnKind::bkCustom;
    update();
}

TBitBtnKind TVQButton::Kind() const
{
    if (FKind == TBitBtnKind::bkCustom)
        return FKind;
    const TKindDefaults d = KindDefaults(FKind);
    if (isDefault() != d.isDefault || m_cancel != d.cancel || m_modalResult != d.modalResult || FModifiedGlyph)
        return TBitBtnKind::bkCustom;
    return FKind;
}

void TVQButton::SetKind(TBitBtnKind value)
{
    FKind = value;
    // Going back to custom leaves the flags, modal result and caption of the earlier kind in
    // place.
    if (value == TBitBtnKind::bkCustom)
        return;
    const TKindDefaults d = KindDefaults(value);
    setDefault(d.isDefault);
    m_cancel = d.cancel;
    m_modalResult = d.modalResult;
    // This replaces the current caption, so a caption of one's own has to be set after the kind.
    // Kind does not compare captions and still reports the standard kind then.
    setText(QString::fromUtf8(d.caption));
    FModifiedGlyph = false;
    update();
}

void TVQButton::HandleClick()
{
    if (FKind == TBitBtnKind::bkHelp) {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            // A parent without the property yields 0 and is passed over, as is one with a zero or
            // negative context. The search ends at the first positive number, even if no handler
            // is installed.
            const int context = w->property("HelpContext").toInt();
            if (context > 0) {
                if (HelpContextHandler)
                    HelpContextHandler(context);
                break;
            }
        }
        return;
    }
    if (FKind == TBitBtnKind::bkClose) {
        // A button without a parent is its own window and must not close itself.
        if (QWidget* form = window(); form && form != this)
            form->close();
        return;
    }
    emit OnClick();
    // Read after the OnClick slots have run, so a slot can still choose the result, or set it to 0
    // to keep the dialog open.
    if (m_modalResult != 0)
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->done(m_modalResult);
}

void TVQButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    FMouseInControl = true;
    update();
}

void TVQButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    FMouseInControl = false;
    update();
}

TVQButton::TDrawLayout TVQButton::ComputeLayout(bool pressed) const
{
    TDrawLayout layout;
    const int cw = width();
    const int ch = height();
    // Exactly three to one is still tall: 150 by 50 is tall, 151 by 50 is wide. A height of 0
    // counts as wide, which avoids the division.
    layout.Wide = ch == 0 || double(cw) / ch > 3.0;
    const int pw = FPicture.width();
    const int ph = FPicture.height();
    int px = layout.Wide ? 16 : (cw - pw) / 2;
    int py = layout.Wide ? (ch - ph) / 2 : 12;
    if (pressed) {
        ++px;
        ++py;
    }
    layout.Picture = QPoint(px, py);

    layout.CaptionFont = font();
    layout.CaptionFont.setBold(true);
    layout.CaptionFont.setPointSize(layout.Wide ? 12 : 10);
    layout.Caption2Font = font();
    layout.Caption2Font.setBold(false);
    layout.Caption2Font.setPointSize(layout.Wide ? 10 : 8);
    const QFontMetrics m1(layout.CaptionFont);
    const QFontMetrics m2(layout.Caption2Font);
    const QSize s1(m1.horizontalAdvance(text()), m1.height());
    const QSize s2(m2.horizontalAdvance(FCaption2), m2.height());
    if (layout.Wide) {
        // For a 200 by 50 button with a 32 by 32 picture, px is 16 and py is 9: both captions
        // start at x = 56, the first at y = 12, and the second ends 3 pixels above the picture's
        // lower edge. As they are placed from px and py, they shift with a pressed picture.
        const int tx = px + pw + 8;
        layout.Caption = QRect(QPoint(tx, py + 3), s1);
        layout.Caption2 = QRect(QPoint(tx, py + ph - s2.height() - 3), s2);
    } else {
        layout.Caption = QRect(QPoint(cw / 2 - s1.width() / 2, 66), s1);
        layout.Caption2 = QRect(QPoint(cw / 2 - s2.width() / 2, 66 + s2.height() + 8), s2);
    }
    return layout;
}

void TVQButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are removed from the option so that the style draws only the bevel; the button
    // paints its own on top.
    option.text.clear();
    option.icon = QIcon();
    const bool pressed = isDown();
    if (pressed)
        option.state |= QStyle::State_Sunken;
    if (FMouseInControl && isEnabled())
        option.state |= QStyle::State_MouseOver;
    if (hasFocus() || isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

    const TDrawLayout layout = ComputeLayout(pressed);
    if (FPicture.width() > 0)
        painter.drawPixmap(layout.Picture, FPicture);
    const QColor color = isEnabled() ? palette().color(QPalette::Active, QPalette::WindowText)
                                     : palette().color(QPalette::Disabled, QPalette::WindowText);
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(layout.CaptionFont);
    painter.drawText(layout.Caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
    painter.setFont(layout.Caption2Font);
    painter.drawText(layout.Caption2, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FCaption2);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
