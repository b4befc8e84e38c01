/*
 * Swaps a point or comma for the locale's separator before QDoubleSpinBox validates, converts or
 * repairs the text, and leaves parsing and range checks to that base class.
 */
#include "shell/controls/DecimalSpinBox.h"

TDecimalSpinBox::TDecimalSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {}

QString TDecimalSpinBox::WithLocaleSeparator(QString text) const
{
    const QString point = locale().decimalPoint();
    const QChar separator = point.isEmpty() ? QChar('.') : point.at(0);
    for (QChar& c : text)
        if (c == '.' || c == ',')
            c = separator;
    return text;
}

QValidator::State TDecimalSpinBox::validate(QString& input, int& pos) const
{
    // One character replaces one, so the length and `pos` stay valid.
    input = WithLocaleSeparator(input);
    return QDoubleSpinBox::validate(input, pos);
}

double TDecimalSpinBox::valueFromText(const QString& text) const
{
    return QDoubleSpinBox::valueFromText(WithLocaleSeparator(text));
}

void TDecimalSpinBox::fixup(QString& input) const
{
    input = WithLocaleSeparator(input);
    QDoubleSpinBox::fixup(input);
}
