/*
 * Samples the colour under the mouse in the main window's picture and passes it to callbacks that
 * other panels have registered. Open connects the view's mouse signals; a move goes through
 * TrackPoint into the BordColor swatch, and a left press does the same and then runs
 * ButtonOkClick. The swatch is the only place the picked colour is kept. OK, Cancel, Esc and
 * closing all go through Finish, which cuts the connections and gives the cursor back.
 */
#include "shell/dialogs/TSTC.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

#include "platform/gr32/TImgView32.h"
#include "platform/windows/OwnerCentring.h"
#include "shell/dialogs/TColorSwatch.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"

namespace {

std::vector<TSTC::TTarget>& Targets()
{
    // Built on first use and shared by the whole process, so panels can register before any picker
    // window exists.
    static std::vector<TSTC::TTarget> targets;
    return targets;
}

// The view's cursor number for the picker's cross.
constexpr int kCursorCross = 2;

}  // namespace

TSTC::TSTC(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("STC"));
    setWindowTitle(QStringLiteral("Выбор цвета"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setModal(false);
    setFixedSize(287, 88);

    auto* line1 = new QLabel(QStringLiteral("Укажите желаемый цвет на изображении."), this);
    auto* line2 = new QLabel(QStringLiteral("Для применения - кликните левой кнопкой мыши."), this);
    // The window keeps its small fixed size: a hint wider than it wraps.
    for (QLabel* line : {line1, line2})
        line->setWordWrap(true);
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    BordColor = new TColorSwatch(QColor(0xC0, 0xDC, 0xC0), this);
    BordColor->setObjectName(QStringLiteral("BordColor"));
    BordColor->setFixedSize(105, 32);
    ButtonOk = new QPushButton(QStringLiteral("ОК"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BordColor);
    bottom->addStretch(1);
    bottom->addWidget(ButtonOk);
    bottom->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(0);
    layout->addWidget(line1);
    layout->addWidget(line2);
    layout->addWidget(separator);
    layout->addLayout(bottom);

    connect(ButtonOk, &QPushButton::clicked, this, &TSTC::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TSTC::ButtonCancelClick);
    // Esc cancels like the button.
    connect(this, &QDialog::rejected, this, [this] { Finish(); });
}

void TSTC::AddTarget(TTarget target) { Targets().push_back(std::move(target)); }

void TSTC::ClearTargets() { Targets().clear(); }

void TSTC::Open(TMainForm* mainForm)
{
    // Ends an earlier Open that is still running while m_main still names its view. Otherwise the
    // old connections would stay live and one click would be applied twice.
    Finish();
    m_main = mainForm;
    if (mainForm && mainForm->ImgView) {
        mainForm->ImgView->SetCursorId(kCursorCross, Qt::CrossCursor);
        m_move = connect(mainForm->ImgView, &TImgView32::MouseMove, this,
                         [this](Qt::MouseButtons, const QPoint& pos) { TrackPoint(pos); });
        m_down = connect(mainForm->ImgView, &TImgView32::MouseDown, this,
                         [this](Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& pos) {
                             if (button != Qt::LeftButton)
                                 return;
                             // Samples the pressed point itself, as no move need have come before.
                             // Off the picture the swatch keeps its last colour, and that one is
                             // applied.
                             TrackPoint(pos);
                             ButtonOkClick();
                         });
        const QRect r = WindowFrameRect(mainForm);
        move(r.left() + r.width() - 340, r.top() + 60);
    }
    show();
    raise();
}

void TSTC::TrackPoint(const QPoint& viewportPos)
{
    if (!m_main || !m_main->ImgView)
        return;
    const TBitmap32& picture = m_main->ImgView->Bitmap();
    const QPointF p = m_main->ImgView->ViewportToBitmap(QPointF(viewportPos));
    // Rounds down, not towards zero: -0.4 becomes -1 and is refused, where a plain cast would give
    // column 0.
    const int x = int(std::floor(p.x()));
    const int y = int(std::floor(p.y()));
    if (picture.Empty() || x < 0 || y < 0 || x >= picture.Width() || y >= picture.Height())
        return;
    BordColor->SetColor(QColor::fromRgb(picture.Pixel(x, y) | 0xFF000000u));
}

void TSTC::ButtonOkClick()
{
    const QColor color = BordColor->Color();
    Finish();
    // Targets are called in the order they registered, and one without a `showing` function counts
    // as hidden. A callback must not add or clear targets, as that would invalidate this loop.
    for (const TTarget& target : Targets())
        if (target.showing && target.showing() && target.apply)
            target.apply(color);
    hide();
}

void TSTC::ButtonCancelClick()
{
    Finish();
    hide();
}

void TSTC::closeEvent(QCloseEvent* event)
{
    Finish();
    QDialog::closeEvent(event);
}

void TSTC::Finish()
{
    // May run repeatedly: a close calls it directly and again through rejected. Cutting a dead
    // connection does nothing, and a null m_main skips the cursor.
    disconnect(m_move);
    disconnect(m_down);
    // A cursor that something else has set meanwhile is left alone.
    if (m_main && m_main->ImgView && m_main->ImgView->CursorId() == kCursorCross)
        m_main->ImgView->SetCursorId(0, Qt::ArrowCursor);
    m_main = nullptr;
}

TSTC* STC()
{
    static QPointer<TSTC> own;
    if (!MainForm)
        return qobject_cast<TSTC*>(ApplicationForm(QStringLiteral("TSTC")));
    return FormOfTheRun<TSTC>("TSTC", own, MainForm);
}
