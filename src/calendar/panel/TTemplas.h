#pragma once

// "Создание календаря": the three-page wizard of the calendar command (page
// format, kind and date, ready-made design). Created once and reused: its
// page, its settings and the caption of its forward button stay between runs.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TMainForm;

class TTemplas : public QDialog {
    Q_OBJECT
public:
    explicit TTemplas(QWidget* parent = nullptr);

    QTabWidget* TeTabs = nullptr;
    QListWidget* CndForm = nullptr;     // "Размер"
    QRadioButton* KindYear = nullptr;   // "Настройки"
    QRadioButton* KindMonth = nullptr;
    QComboBox* YearBase = nullptr;
    QComboBox* MonthBase = nullptr;
    QCheckBox* MonthsCur = nullptr;
    QCheckBox* HeadCur = nullptr;
    QRadioButton* Booka = nullptr;      // "Шаблон"
    QRadioButton* Albuma = nullptr;
    QListWidget* TempView = nullptr;
    QLabel* NoDesigns = nullptr;
    QPushButton* CreateCnd = nullptr;
    QPushButton* Button2 = nullptr;     // "Закрыть"

    void FormCreate();
    void KindYearClick();
    void TeTabsChange();
    void BookaClick();
    void CreateCndClick();

    // The design thumbnails' folder for the kind and orientation chosen.
    QString TemplateFolder() const;
    // The same below the per-user (or program) folder: "Templates/Year/Hor/".
    QString TemplateSubPath() const;
    // The selected design, -1 when none.
    int SelectedDesign() const;

private:
    void FillThumbnails();
    bool m_createReady = false;  // the forward button closes with OK
};

// The wizard of the run (the application form, or one of the window's own).
TTemplas* Templas(TMainForm* form);
