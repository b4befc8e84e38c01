/*
 * Shows the wizard's margins and gaps in a dialog that edits them live. LoadFromWizard must run
 * before the dialog is shown: it remembers the wizard's values for a later cancel and copies
 * limits and values into the boxes here. After that a change in a box is written straight to the
 * wizard's own boxes. Closing goes through done(), which writes the remembered values back unless
 * OK was pressed.
 */
#include "output/print/wizard/TFieldsOffsetsDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "output/print/TemplateLayout.h"
#include "output/print/wizard/TPrintDlg.h"
#include "shell/errors/ApplicationErrors.h"

namespace {

QSpinBox* Spin(QWidget* parent, int max, int value)
{
    auto* s = new QSpinBox(parent);
    // The range comes before the value because a spin box clamps to its current range, which
    // starts out as 0 to 99.
    s->setRange(0, max);
    s->setValue(value);
    return s;
}

// The dialog's box takes the wizard's limits first, then its value.
void CopyBox(QSpinBox* to, const QSpinBox* from, double value)
{
    // With the old limits still in force, setValue would cut a larger value down to them.
    to->setMinimum(from->minimum());
    to->setMaximum(from->maximum());
    to->setValue(int(std::lround(value)));
}

}  // namespace

TFieldsOffsetsDlg::TFieldsOffsetsDlg(TPrintDlg* wizard) : QDialog(wizard), m_wizard(wizard)
{
    setObjectName(QStringLiteral("FieldsOffsetsDlg"));
    setWindowTitle(QStringLiteral("Поля и отступы"));
    auto* root = new QVBoxLayout(this);

    auto* fields = new QGroupBox(QStringLiteral("Поля:"), this);
    auto* fg = new QGridLayout(fields);
    FieldLeft = Spin(fields, kMaxMarginMm, 0);
    FieldTop = Spin(fields, kMaxMarginMm, 0);
    FieldRight = Spin(fields, kMaxMarginMm, 0);
    FieldBottom = Spin(fields, kMaxMarginMm, 0);
    const std::pair<const char*, QSpinBox*> margins[] = {
        {"Слева:", FieldLeft}, {"Сверху:", FieldTop}, {"Справа:", FieldRight}, {"Снизу:", FieldBottom}};
    for (int i = 0; i < 4; ++i) {
        fg->addWidget(new QLabel(QString::fromUtf8(margins[i].first), fields), i, 0);
        fg->addWidget(margins[i].second, i, 1);
        fg->addWidget(new QLabel(QStringLiteral("мм"), fields), i, 2);
    }
    root->addWidget(fields);

    auto* gaps = new QGroupBox(QStringLiteral("Отступы:"), this);
    auto* gg = new QGridLayout(gaps);
    FieldOffsetV = Spin(gaps, kMaxGapMm, int(kDefaultGapMm));
    FieldOffsetH = Spin(gaps, kMaxGapMm, int(kDefaultGapMm));
    OffsetVLabel = new QLabel(QStringLiteral("По вертикали:"), gaps);
    OffsetHLabel = new QLabel(QStringLiteral("По горизонтали:"), gaps);
    gg->addWidget(OffsetVLabel, 0, 0);
    gg->addWidget(FieldOffsetV, 0, 1);
    gg->addWidget(new QLabel(QStringLiteral("мм"), gaps), 0, 2);
    gg->addWidget(OffsetHLabel, 1, 0);
    gg->addWidget(FieldOffsetH, 1, 1);
    gg->addWidget(new QLabel(QStringLiteral("мм"), gaps), 1, 2);
    root->addWidget(gaps);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkBtn = new QPushButton(QStringLiteral("ОК"), this);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    root->addLayout(buttons);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The flag is set before accept(), because accept() runs done(), which reads it.
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        CloseAsOK = true;
        accept();
    });
    // Escape and the window's close button also end in reject() without passing here; they count
    // as a cancel because the flag starts out false.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        CloseAsOK = false;
        reject();
    });
    // Connected only now, after the boxes have got their starting values, so that building the
    // dialog writes nothing into the wizard.
    for (QSpinBox* s : {FieldLeft, FieldTop, FieldRight, FieldBottom})
        connect(s, &QSpinBox::valueChanged, this, [this] { MarginChanged(); });
    for (QSpinBox* s : {FieldOffsetH, FieldOffsetV})
        connect(s, &QSpinBox::valueChanged, this, [this] { GapChanged(); });
}

void TFieldsOffsetsDlg::LoadFromWizard()
{
    TPrintDlg& w = *m_wizard;
    // Holds MarginChanged and GapChanged back during the copy. Without it the first box to change
    // would write its neighbours' not yet loaded values into the wizard.
    m_loading = true;
    // The relayout timer stays silent while the values are copied, whatever happens.
    const QSignalBlocker quiet(&w.Templates()->OffsetsTimer);
    // Lowers the flag on every way out, an exception included; left set, it would make the dialog
    // ignore all later edits.
    const auto done = qScopeGuard([this] { m_loading = false; });
    // All six values are remembered before the first box is touched, so a cancel returns to the
    // state at opening.
    FieldLeftValue = w.FieldLeft->value();
    FieldTopValue = w.FieldTop->value();
    FieldRightValue = w.FieldRight->value();
    FieldBottomValue = w.FieldBottom->value();
    FieldOffsetHValue = w.FieldOffsetH->value();
    FieldOffsetVValue = w.FieldOffsetV->value();
    CopyBox(FieldLeft, w.FieldLeft, FieldLeftValue);
    CopyBox(FieldTop, w.FieldTop, FieldTopValue);
    CopyBox(FieldRight, w.FieldRight, FieldRightValue);
    CopyBox(FieldBottom, w.FieldBottom, FieldBottomValue);
    CopyBox(FieldOffsetH, w.FieldOffsetH, FieldOffsetHValue);
    CopyBox(FieldOffsetV, w.FieldOffsetV, FieldOffsetVValue);
    // Gaps only count while a layout template is active.
    const bool gaps = w.FieldOffsetH->isEnabled();
    for (QWidget* c : {static_cast<QWidget*>(FieldOffsetH), static_cast<QWidget*>(FieldOffsetV),
                       static_cast<QWidget*>(OffsetHLabel), static_cast<QWidget*>(OffsetVLabel)})
        c->setEnabled(gaps);
}

// Any one margin box writes all four values. Those that did not change cost nothing, since a spin
// box given the value it already has sends no signal.
void TFieldsOffsetsDlg::MarginChanged()
{
    if (m_loading)
        return;
    DeliverReportingErrors([this] {
        m_wizard->FieldLeft->setValue(FieldLeft->value());
        m_wizard->FieldTop->setValue(FieldTop->value());
        m_wizard->FieldRight->setValue(FieldRight->value());
        m_wizard->FieldBottom->setValue(FieldBottom->value());
        return true;
    });
}

// Works like MarginChanged, for the two gaps.
void TFieldsOffsetsDlg::GapChanged()
{
    if (m_loading)
        return;
    DeliverReportingErrors([this] {
        m_wizard->FieldOffsetH->setValue(FieldOffsetH->value());
        m_wizard->FieldOffsetV->setValue(FieldOffsetV->value());
        return true;
    });
}

void TFieldsOffsetsDlg::done(int result)
{
    // The values are put back through the wizard's boxes, so the page follows the cancel just as
    // it followed the edits. An error on the way is reported, and the dialog still closes.
    if (!CloseAsOK)
        DeliverReportingErrors([this] {
            TPrintDlg& w = *m_wizard;
            w.FieldLeft->setValue(int(std::lround(FieldLeftValue)));
            w.FieldTop->setValue(int(std::lround(FieldTopValue)));
            w.FieldRight->setValue(int(std::lround(FieldRightValue)));
            w.FieldBottom->setValue(int(std::lround(FieldBottomValue)));
            w.FieldOffsetH->setValue(int(std::lround(FieldOffsetHValue)));
            w.FieldOffsetV->setValue(int(std::lround(FieldOffsetVValue)));
            return true;
        });
    QDialog::done(result);
}
