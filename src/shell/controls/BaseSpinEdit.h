#pragma once

#include <QLineEdit>

class QToolButton;

// An edit box with up and down arrows at its right edge. The arrows, the Up
// and Down keys and the two arrow events are common to both spin edits; what
// a step does is left to the derived class.
//
// Events: OnChange (every text change), OnUpClick / OnDownClick (when
// connected, they replace the built-in step), OnExit (after the control has
// tidied its text on losing the focus).
//
// What the user types stays as typed while the control has the focus; it is
// tidied (clamped, written in full) when the focus leaves or Enter is
// pressed.
class TsBaseSpinEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TsBaseSpinEdit(QWidget* parent = nullptr);

    // False: typing, deleting and pasting are refused; only the arrows (and
    // the wheel) change the value.
    bool EditorEnabled() const { return m_editorEnabled; }
    void SetEditorEnabled(bool value) { m_editorEnabled = value; }

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

    // What the up and down arrows do.
    virtual void UpClick() = 0;
    virtual void DownClick() = 0;
    // The number the box holds, and its range, as a screen reader reports
    // them (the range is empty where the box sets none).
    virtual double Number() = 0;
    virtual double Lowest() const = 0;
    virtual double Highest() const = 0;

signals:
    void OnChange();
    void OnUpClick();
    void OnDownClick();
    void OnExit();

protected:
    bool IsUpClickAssigned() const;
    bool IsDownClickAssigned() const;

    // Runs after every text change; the default fires OnChange.
    virtual void Change();
    // Tidies what was typed: when the control loses the focus (before
    // OnExit) and when Enter is pressed.
    virtual void DoExit() {}
    // Whether the user has changed the text since the focus came in or the
    // text was last tidied.
    bool IsEdited() const { return m_edited; }

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    // True for a key that would change the text by typing, deleting or
    // pasting; such keys are refused while the editor is disabled.
    static bool IsEditingKey(const QKeyEvent* event);

private:
    void PlaceButtons();

    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    bool m_editorEnabled = true;
    bool m_edited = false;
};
