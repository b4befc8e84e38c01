#pragma once

#include <QDoubleSpinBox>

// A spin box for decimals that takes a point or a comma before the decimals,
// whatever the locale writes: both are turned into the locale's separator as
// they are typed.
class TDecimalSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TDecimalSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& input, int& pos) const override;
    double valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;

private:
    QString WithLocaleSeparator(QString text) const;
};
