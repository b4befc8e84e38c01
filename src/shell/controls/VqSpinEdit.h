#pragma once

#include "shell/controls/BaseSpinEdit.h"

// Integer spin edit whose text carries a unit suffix ("%", "°", "мс", " КБ").
// The number lives only in the text: reading Value parses it, setting Value
// rewrites it. Forms give the control its first text with the suffix
// (setText("0%")), since setting Value to the value already shown changes
// nothing. While mirroring a slider, callers block the control's signals.
class TsVqSpinEdit : public TsBaseSpinEdit {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(QString AddChar READ AddChar WRITE SetAddChar)
public:
    explicit TsVqSpinEdit(QWidget* parent = nullptr);

    // The number in the text. Text that fails to convert is replaced by the
    // last good value (clamped); a parsed value is returned unclamped. A text
    // with no digit yet (a lone "-" being typed) reads as the last good value
    // and keeps its text.
    int Value();
    // Clamps and shows the value. While the user types, a value the typed
    // text already stands for (after clamping) leaves the text alone, so a
    // slider that follows the edit does not rewrite it.
    void SetValue(int value);

    int MinValue() const { return FMinValue; }
    void SetMinValue(int value) { FMinValue = value; }
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int value) { FMaxValue = value; }
    double Number() override { return Value(); }
    double Lowest() const override { return FMinValue; }
    double Highest() const override { return FMaxValue; }
    int Increment() const { return FIncrement; }
    void SetIncrement(int value) { FIncrement = value; }
    QString AddChar() const { return FAddChar; }
    void SetAddChar(const QString& value);
    bool NilAddChar() const { return FNilAddChar; }
    void SetNilAddChar(bool value) { FNilAddChar = value; }

    // The text up to its first character that cannot belong to a number.
    QString TextTrim() const;

    void UpClick() override;
    void DownClick() override;

protected:
    void Change() override;
    void DoExit() override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Value + steps × Increment without overflowing 32 bits.
    void StepBy(long long steps);
    // Clamps and writes the value, typing or not.
    void WriteValue(int value);
    // The user is typing into the control.
    bool Typing() const;
    bool EndsWithAddChar(const QString& text) const;

    QString FAddChar;
    int FMinValue = 0;
    int FMaxValue = 0;
    int FLastGoodValue = 0;
    int FIncrement = 1;
    bool FNilAddChar = false;
};

// Decimal spin edit with a fixed number of decimals and an optional suffix.
// It reads "1.5", "1,5" and "1,5 см" alike; it writes the locale's separator.
class TsVqDecimalSpinEdit : public TsBaseSpinEdit {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
    Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(double Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(int DecimalPlaces READ DecimalPlaces WRITE SetDecimalPlaces)
    Q_PROPERTY(QString AddChar READ AddChar WRITE SetAddChar)
public:
    explicit TsVqDecimalSpinEdit(QWidget* parent = nullptr);

    // The number in the text; MinValue for an empty text. Text that fails to
    // convert is replaced by the last good value (clamped); a text with no
    // digit yet reads as that value and keeps its text.
    double Value();
    // Clamps and always rewrites the text (no equality short cut), except
    // while the user types a text that already stands for the value.
    void SetValue(double value);

    double MinValue() const { return FMinValue; }
    void SetMinValue(double value) { FMinValue = value; }
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double value) { FMaxValue = value; }
    double Number() override { return Value(); }
    double Lowest() const override { return FMinValue; }
    double Highest() const override { return FMaxValue; }
    double Increment() const { return FIncrement; }
    void SetIncrement(double value) { FIncrement = value; }
    int DecimalPlaces() const { return fDecimalPlaces; }
    void SetDecimalPlaces(int value);
    QString AddChar() const { return FAddChar; }
    void SetAddChar(const QString& value);

    QString TextTrim() const;

    void UpClick() override;
    void DownClick() override;

protected:
    void Change() override;
    void DoExit() override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool HasRange() const { return FMinValue != FMaxValue; }
    double Clamp(double value) const;
    // Clamps and writes the value, typing or not.
    void WriteValue(double value);
    // Whether typing `c` at the caret is allowed (signs, digits, one separator).
    bool AcceptsChar(QChar c) const;

    QString FAddChar;
    double FOldValue = 0;
    double FMinValue = 0;
    double FMaxValue = 0;
    double FIncrement = 1.0;
    int fDecimalPlaces = 2;
    // After a down step stopped at MinValue: the value the next up step
    // returns to.
    bool NextUpExists = false;
    double NextUpValue = 0;
};
