#include "corrections/lens/TFormCorrectionDllVardek.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "corrections/vignette/FitImage.h"
#include "effects/geometry/Geometry.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "shell/Globals.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/VqSpinEdit.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"
#include "shell/util/DialogPlacement.h"

namespace {

const char* const kGroupCaptions[5] = {"Дисторсия:", "Вертикаль:", "Горизонталь:", "Пропорции:", "Угол:"};
const char* const kIconNames[5] = {"IconDistortion", "IconVertical", "IconHorizontal", "IconAspect", "IconAngle"};


}  // namespace

TFormCorrectionDllVardek::TGeometryFunction& TFormCorrectionDllVardek::GeometryFunction()
{
    static TGeometryFunction fn = &::geometry;
    return fn;
}

std::function<int(TFormCorrectionDllVardek&)>& LensDialogShowHook()
{
    static std::function<int(TFormCorrectionDllVardek&)> hook;
    return hook;
}

TFormCorrectionDllVardek::TFormCorrectionDllVardek(const TBitmap32& photo, QWidget* owner)
    : QDialog(owner), m_photo(photo)
{
    setObjectName(kLensFormName);
    setWindowTitle(CAPTION_LENS_CORRECTION);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setMinimumSize(800, 680);
    resize(960, 680);

    auto* side = new QVBoxLayout;
    const QString iconDir = (ProgramDir.isEmpty() ? DetectProgramDir() : ProgramDir)
        + QStringLiteral("/Images/Icons/Distortions/");
    for (int i = 0; i < 5; ++i) {
        auto* group = new QGroupBox(QString::fromUtf8(kGroupCaptions[i]), this);
        auto* icon = new QLabel(group);
        icon->setObjectName(QString::fromLatin1(kIconNames[i]));
        TBitmap32 pic;
        QString error;
        LoadPictureToBitmap32(&pic, iconDir + QString::fromLatin1(kIconNames[i]) + QStringLiteral(".png"), 0, 0,
                              false, false, error);
        if (error.isEmpty() && !pic.Empty())
            icon->setPixmap(QPixmap::fromImage(pic.ToQImage()));
        const int lo = i == kAngle ? -10 : -100, hi = i == kAngle ? 10 : 100;
        auto* bar = new TSlimTrackBar(Qt::Horizontal, group);
        bar->SetMin(lo);
        bar->SetMax(hi);
        bar->SetFrequency(i == kAngle ? 1 : 10);
        bar->setTickPosition(QSlider::TicksBelow);
        auto* edit = new TsVqSpinEdit(group);
        edit->SetMinValue(lo);
        edit->SetMaxValue(hi);
        edit->SetAddChar(i == kAngle ? QStringLiteral("°") : QStringLiteral("%"));
        edit->setMaxLength(5);
        edit->setFixedWidth(64);
        edit->setText(QStringLiteral("0") + edit->AddChar());
        edit->installEventFilter(this);
        auto* l = new QHBoxLayout(group);
        l->addWidget(icon);
        l->addWidget(bar, 1);
        l->addWidget(edit);
        side->addWidget(group);
        TrackBars[size_t(i)] = bar;
        SpinEdits[size_t(i)] = edit;
        connect(bar, &TSlimTrackBar::OnChange, this, ReportingErrors([this, bar, edit] {
                    TimerCorrect->stop();
                    {
                        const QSignalBlocker quiet(edit);
                        edit->SetValue(bar->Position());
                    }
                    TimerCorrect->start();
                }));
        connect(edit, &TsVqSpinEdit::OnChange, this, ReportingErrors([this, bar, edit, lo, hi] {
                    TimerCorrect->stop();
                    const int v = std::clamp(edit->Value(), std::max(lo, -100), std::min(hi, 100));
                    {
                        const QSignalBlocker quiet(bar);
                        bar->SetPosition(v);
                    }
                    TimerCorrect->start();
                }));
    }
    auto* flip = new QGroupBox(QStringLiteral("Отразить"), this);
    CheckBoxflipH = new QCheckBox(QStringLiteral(" По горизонтали"), flip);
    CheckBoxflipV = new QCheckBox(QStringLiteral(" По вертикали"), flip);
    auto* lf = new QVBoxLayout(flip);
    lf->addWidget(CheckBoxflipH);
    lf->addWidget(CheckBoxflipV);
    side->addWidget(flip);
    CheckBoxConstrainCrop = new QCheckBox(QStringLiteral(" Автоматическая обрезка"), this);
    side->addWidget(CheckBoxConstrainCrop);
    LabelClear = new QLabel(QStringLiteral("<a href=\"#\">Сбросить все</a>"), this);
    side->addWidget(LabelClear);
    side->addStretch(1);
    for (QCheckBox* box : {CheckBoxflipH, CheckBoxflipV, CheckBoxConstrainCrop})
        connect(box, &QCheckBox::clicked, this, [this] { RestartTimer(); });
    connect(LabelClear, &QLabel::linkActivated, this, ReportingErrors([this] { LabelClearClick(); }));

    Imaga = new TFitImage(this);
    ProgressPanel = new QLabel(QStringLiteral("Пожалуйста подождите, выполняется коррекция..."), Imaga);
    ProgressPanel->setAutoFillBackground(true);
    ProgressPanel->setMargin(12);
    ProgressPanel->adjustSize();
    ProgressPanel->hide();
    ErrorLabel = new QLabel(this);
    ErrorLabel->setWordWrap(true);
    ErrorLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    ErrorLabel->hide();

    ButtonOK = new QPushButton(QStringLiteral("Применить"), this);
    ButtonOK->setDefault(true);
    ButtonOK->setEnabled(false);  // until a correction succeeded
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(ButtonOK, &QPushButton::clicked, this, ReportingErrors([this] {
        // A change still waiting for its preview (a value just typed, then
        // Enter) is applied as it stands, not the preview before it.
        if (TimerCorrect->isActive()) {
            TimerCorrect->stop();
            CorrectNow();
        }
        if (m_valid)
            accept();
    }));
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    TimerCorrect = new QTimer(this);
    TimerCorrect->setInterval(300);
    connect(TimerCorrect, &QTimer::timeout, this, ReportingErrors([this] {
                TimerCorrect->stop();
                CorrectNow();
            }));

    auto* left = new QVBoxLayout;
    left->addWidget(Imaga, 1);
    left->addWidget(ErrorLabel);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ButtonOK);
    bottom->addWidget(ButtonCancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(bottom);
}

TFormCorrectionDllVardek::~TFormCorrectionDllVardek()
{
    TimerCorrect->stop();
    try {
        SaveDialogPlacement(this, kLensFormName);
    } catch (...) {
    }
}

void TFormCorrectionDllVardek::SetStartParametrs()
{
    TimerCorrect->stop();
    LoadDialogPlacement(this, kLensFormName);
}

const TBitmap32& TFormCorrectionDllVardek::Result() const { return Imaga->Bitmap(); }

void TFormCorrectionDllVardek::RestartTimer()
{
    TimerCorrect->stop();
    TimerCorrect->start();
}

void TFormCorrectionDllVardek::CorrectNow()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ProgressPanel->move(std::max(0, (Imaga->width() - ProgressPanel->width()) / 2),
                        std::max(0, (Imaga->height() - ProgressPanel->height()) / 2));
    ProgressPanel->raise();
    ProgressPanel->show();
    ProgressPanel->repaint();
    auto done = qScopeGuard([this] {
        QApplication::restoreOverrideCursor();
        ProgressPanel->hide();
        Imaga->Changed();
        UpdateEdits();
    });
    QString failure;
    try {
        const int W = m_photo.Width(), H = m_photo.Height();
        int values[5];
        for (int i = 0; i < 5; ++i) {
            TsVqSpinEdit* e = SpinEdits[size_t(i)];
            values[i] = std::clamp(e->Value(), e->MinValue(), e->MaxValue());
            const QSignalBlocker quiet(e);
            e->SetValue(values[i]);
        }
        int newW = 0, newH = 0;
        ++m_corrections;
        TGeometryPixels res = GeometryFunction()(
            W, H, reinterpret_cast<const uint32_t*>(m_photo.ConstBits()), &newW, &newH, values[kDistortion],
            values[kVertical], values[kHorizontal], values[kAspect], float(values[kAngle]),
            CheckBoxflipH->isChecked(), CheckBoxflipV->isChecked(), CheckBoxConstrainCrop->isChecked());
        if (newW <= 0 || newH <= 0 || res.size() != size_t(newW) * size_t(newH))
            throw std::runtime_error("коррекция не вернула изображение");
        TBitmap32 result;
        result.SetSizeUninitialized(newW, newH);
        std::memcpy(result.Bits(), res.data(), res.size() * sizeof(uint32_t));
        deleteArray(res);
        Imaga->Bitmap() = std::move(result);
        m_valid = true;
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("недостаточно памяти");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("неизвестная ошибка");
    }
    ButtonOK->setEnabled(m_valid);
    if (failure.isEmpty()) {
        ErrorLabel->hide();
        return;
    }
    // The previous result stays in force; without one there is nothing to apply.
    if (!m_valid) {
        const QString text = QStringLiteral("Не удалось выполнить коррекцию дисторсии.\n") + failure;
        ErrorLabel->setText(text);
        ErrorLabel->show();
        if (!m_toldFailure) {
            m_toldFailure = true;
            MessageBox(this, text, QStringLiteral("Внимание!"), MB_OK | MB_ICONERROR);
        }
    }
}

void TFormCorrectionDllVardek::UpdateEdits()
{
    for (TsVqSpinEdit* e : SpinEdits) {
        // The edit being typed in keeps its text and caret; it is tidied
        // when the user leaves it.
        if (e->hasFocus())
            continue;
        const int v = std::clamp(e->Value(), e->MinValue(), e->MaxValue());
        const QSignalBlocker quiet(e);
        e->setText(QString::number(v) + e->AddChar());
        e->setCursorPosition(0);
    }
}

void TFormCorrectionDllVardek::LabelClearClick()
{
    bool changed = false;
    for (TsVqSpinEdit* e : SpinEdits)
        if (e->Value() != 0) {
            e->SetValue(0);  // its change handler moves the bar and starts the timer
            changed = true;
        }
    UpdateEdits();
    for (QCheckBox* box : {CheckBoxflipH, CheckBoxflipV, CheckBoxConstrainCrop})
        if (box->isChecked()) {
            box->setChecked(false);
            changed = true;
        }
    if (changed)
        RestartTimer();
}

void TFormCorrectionDllVardek::KeepOffSuffix(TsVqSpinEdit* edit)
{
    const QString text = edit->text();
    const int n = int(edit->AddChar().size());
    if (n == 0 || !text.endsWith(edit->AddChar()))
        return;
    const int numberEnd = int(text.size()) - n;
    if (numberEnd <= 0) {
        edit->deselect();
        edit->setCursorPosition(0);
        return;
    }
    if (edit->hasSelectedText()) {
        const int start = edit->selectionStart();
        const int end = start + int(edit->selectedText().size());
        if (start == 0 && end > numberEnd)
            edit->setSelection(0, numberEnd);
        else if (end == int(text.size()))
            edit->setSelection(start, std::max(0, end - n - start));
    } else if (edit->cursorPosition() == int(text.size())) {
        edit->setCursorPosition(numberEnd);
    }
}

bool TFormCorrectionDllVardek::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonRelease) {
        if (auto* edit = dynamic_cast<TsVqSpinEdit*>(watched)) {
            // After the edit's own handling, which places the caret.
            QPointer<TsVqSpinEdit> guard(edit);
            QTimer::singleShot(0, this, [guard] {
                if (guard)
                    KeepOffSuffix(guard);
            });
        }
    }
    return QDialog::eventFilter(watched, event);
}
