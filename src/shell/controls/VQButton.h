#pragma once

#include <QPixmap>
#include <QPushButton>

#include <functional>

enum class TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
enum class TButtonStyle { bsAutoDetect, bsWin31, bsNew };
enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A push button that draws a picture, a bold caption and a smaller second
// caption itself. A button more than three times as wide as it is high
// ("wide") puts the picture at the left and the captions to its right;
// otherwise ("tall") the picture is centred at the top and the captions are
// centred below it.
//
// Handlers connect to OnClick: it fires for a normal click, not for the Help
// and Close kinds, which show help or close the window instead.
class TVQButton : public QPushButton {
    Q_OBJECT
public:
    explicit TVQButton(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& value) { setText(value); }
    QString Caption2() const { return FCaption2; }
    void SetCaption2(const QString& value);
    TButtonStyle Style() const { return FStyle; }
    void SetStyle(TButtonStyle value);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value);
    int Margin() const { return FMargin; }
    void SetMargin(int value);
    const QPixmap& Picture() const { return FPicture; }
    void SetPicture(const QPixmap& value);

    // Custom as soon as the default flag, cancel flag, modal result or
    // picture no longer match the standard kind.
    TBitBtnKind Kind() const;
    // A standard kind sets the default and cancel flags, the modal result
    // and the standard caption.
    void SetKind(TBitBtnKind value);

    // The platform's cancel-button flag; stored (a dialog's Escape key
    // rejects it on its own).
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool value) { m_cancel = value; }
    // Non-zero: a click ends the owning dialog with this result.
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int value) { m_modalResult = value; }

    // Shows help for a context number; the shell installs it. The Help kind
    // passes the "HelpContext" property of its nearest parent that has one.
    static std::function<void(int)> HelpContextHandler;

    // Where drawing puts things.
    struct TDrawLayout {
        bool Wide = false;
        QPoint Picture;
        QRect Caption;
        QRect Caption2;
        QFont CaptionFont;
        QFont Caption2Font;
    };
    TDrawLayout ComputeLayout(bool pressed) const;

signals:
    void OnClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void HandleClick();

    QString FCaption2;
    TButtonStyle FStyle = TButtonStyle::bsAutoDetect;
    TBitBtnKind FKind = TBitBtnKind::bkCustom;
    TButtonLayout FLayout = TButtonLayout::blGlyphLeft;
    int FSpacing = 4;
    int FMargin = -1;
    bool FModifiedGlyph = false;
    bool FMouseInControl = false;
    QPixmap FPicture;
    bool m_cancel = false;
    int m_modalResult = 0;
};
