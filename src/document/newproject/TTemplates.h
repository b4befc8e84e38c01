#pragma once

#include <QDialog>
#include <QTimer>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// "Новый проект": the size of a new blank picture in pixels or millimetres,
// a resolution, a standard format and the orientation, with the page's
// miniature and the memory the picture takes. Created once for the run.
class TTemplates : public QDialog {
    Q_OBJECT
public:
    explicit TTemplates(QWidget* parent = nullptr);

    // The project size in pixels as last computed (0 until then).
    int ProjectWidth = 0;
    int ProjectHeight = 0;

    QTabWidget* PageControl1 = nullptr;
    QSpinBox* WI = nullptr;     // width, with its edit (Edit1)
    QSpinBox* HE = nullptr;     // height (Edit2)
    QComboBox* CEP = nullptr;   // unit: "Точек", "Миллиметров"
    QLabel* Label3 = nullptr;   // the unit's name beside the edits
    QSpinBox* Resol = nullptr;  // dots per inch (Edit3)
    QComboBox* Shabl = nullptr; // format
    QRadioButton* Book = nullptr;
    QRadioButton* Alba = nullptr;
    QLabel* Label7 = nullptr;   // kilobytes
    QFrame* SP = nullptr;       // the page miniature
    QLabel* Label13 = nullptr;
    QPushButton* Button1 = nullptr;  // "Создать проект"
    QPushButton* Button2 = nullptr;  // "Отмена"
    QTimer Timer1;

    // The size the caller takes after OK: the edits in pixel mode, the
    // computed project size otherwise.
    QSize ResultSize() const;

    void FormCreate();
    void Perev();
    void Timer1Timer();
    void Edit1Change();
    void Edit2Change();
    void Edit3Change();
    void CEPChange();
    void ShablChange();
    void BookClick();
    void AlbaClick();
    void ViewPage();
    // OK: the size brought up to date and checked against the picture limit;
    // a size beyond it is refused with a message and the dialog stays.
    void Button1Click();

private:
    void ShowKiloBytes();
    void ShowProjectSizeInEdits();
    void SetEdits(int width, int height);
};
