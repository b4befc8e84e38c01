#pragma once

// "Поля и отступы": the print wizard's four margins and two gaps in a small
// dialog, for when the wizard is too narrow to show them. Every change goes
// straight into the wizard's own boxes, so the page follows while the dialog
// is open; closing it other than with OK puts the values back.

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;
class TPrintDlg;

class TFieldsOffsetsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFieldsOffsetsDlg(TPrintDlg* wizard);

    QSpinBox* FieldLeft = nullptr;
    QSpinBox* FieldTop = nullptr;
    QSpinBox* FieldRight = nullptr;
    QSpinBox* FieldBottom = nullptr;
    QSpinBox* FieldOffsetV = nullptr;
    QSpinBox* FieldOffsetH = nullptr;
    QLabel* OffsetHLabel = nullptr;
    QLabel* OffsetVLabel = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* OkBtn = nullptr;

    bool CloseAsOK = false;
    double FieldLeftValue = 0, FieldTopValue = 0, FieldRightValue = 0, FieldBottomValue = 0;
    double FieldOffsetHValue = 0, FieldOffsetVValue = 0;

    // Takes the wizard's values and limits (its relayout timer silent
    // meanwhile) and enables the gaps as the wizard does.
    void LoadFromWizard();

protected:
    void done(int result) override;

private:
    void MarginChanged();
    void GapChanged();

    TPrintDlg* m_wizard;
    bool m_loading = false;
};
