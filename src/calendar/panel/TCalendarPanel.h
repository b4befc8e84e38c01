#pragma once

// The calendar panel of the main window's side column ("CalendarPan"):
// four pages of settings, "Просмотр" that regenerates the whole page, OK
// that commits "Создание календаря" and Cancel that returns to the history
// point. The panel reads its controls into a CalendarPanelState; the wizard
// start, the design presets and the style dialog go through that value too.

#include <QObject>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <vector>

#include "calendar/panel/CalendarPanelState.h"

class GeneratorCalendar;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TCalendarPhotoPage;
class TKindBrowser;
class TMainForm;
class TSlimTrackBar;
class TTemplas;

// A colour box: a button showing its colour; a click opens the colour dialog.
class TCalendarColorBox : public QPushButton {
public:
    explicit TCalendarColorBox(QWidget* parent);
    TColor32 Color() const { return m_color; }
    void SetColor(TColor32 color);
    void Choose();

private:
    TColor32 m_color = clWhite32;
};

class TCalendarPanel : public QObject {
    Q_OBJECT
public:
    explicit TCalendarPanel(TMainForm* form);
    ~TCalendarPanel() override;
    static TCalendarPanel* Of(TMainForm* form);

    // Heights of the expanded and collapsed panel.
    static constexpr int kExpandedHeight = 410;  // at least; more when the pages need it
    static constexpr int kCollapsedHeight = 29;
    static constexpr int kHeaderButton = 20;

    QFrame* CalendarPan = nullptr;
    QToolButton* HeaderExpand = nullptr;    // HeaderControl2, first section
    QToolButton* HeaderCollapse = nullptr;  // second section
    QPushButton* Button1 = nullptr;         // "Просмотр"
    QTabWidget* PageControl1 = nullptr;
    QPushButton* Button40 = nullptr;        // "ОК"
    QPushButton* Button41 = nullptr;        // "Отмена"
    QProgressBar* Waita = nullptr;

    // "Основное"
    QRadioButton* KindYear = nullptr;
    QRadioButton* KindMonth = nullptr;
    QComboBox* YearBase = nullptr;
    QComboBox* MonthBase = nullptr;
    QComboBox* ComboBox1 = nullptr;  // year styles
    QComboBox* ComboBox3 = nullptr;  // month styles
    QPushButton* Button8 = nullptr;  // "Стиль оформления"
    QCheckBox* PodCnd = nullptr;
    TSlimTrackBar* PodOpa = nullptr;
    QPushButton* Button2 = nullptr;            // "Рабочие дни"
    QPushButton* Button3 = nullptr;            // "Выходные дни"
    QPushButton* FontHeadCalendarT = nullptr;  // "Названия месяцев"
    QPushButton* FontHeadMonthT = nullptr;     // "Заголовок календаря"
    // "Фон"
    QRadioButton* GCard = nullptr;
    QRadioButton* SK = nullptr;
    QRadioButton* GK = nullptr;
    QRadioButton* MFL = nullptr;
    QPushButton* Button10 = nullptr;  // "Выбрать готовый фон"
    TCalendarColorBox* SColor = nullptr;
    QComboBox* GradType = nullptr;
    TCalendarColorBox* SColor1 = nullptr;
    TCalendarColorBox* SColor2 = nullptr;
    QLineEdit* BackFile = nullptr;
    QPushButton* BackFileButton = nullptr;
    QCheckBox* FileCrop = nullptr;
    QCheckBox* FMatte = nullptr;
    // "Настройки"
    QComboBox* OrientWeek = nullptr;
    QSpinBox* BetweenMonthHor = nullptr;
    QSpinBox* OtstupCalendar = nullptr;
    QRadioButton* VisibleHead = nullptr;
    QRadioButton* HeadYear = nullptr;
    QRadioButton* HeadText = nullptr;
    QLineEdit* NameCalendar = nullptr;
    TSlimTrackBar* HeadK = nullptr;
    // "Фотография"
    TCalendarPhotoPage* PhotoPage = nullptr;

    // The state of the controls (with the hidden values, the fonts and the
    // frame and mask dialogs' choices) and back.
    CalendarPanelState State() const;
    void SetState(const CalendarPanelState& s);

    // ---- The calendar command -----------------------------------------------------
    // The holder question first; then N17Click.
    void N188Click();
    // The wizard (skipped during a macro replay), then LetsStartCalendar on OK.
    void N17Click();
    // False when the start stopped (the photo could not be saved).
    bool LetsStartCalendar();
    bool RunCalendar();
    void CndmakeTimer();
    void MakeFromTemlate();
    QTimer Cndmake;

    // ---- The panel's handlers ---------------------------------------------------------
    // "Просмотр": the whole page made again. False when nothing was generated.
    bool Button1Click();
    bool Button40Click();  // OK
    void Button41Click();  // Cancel
    void KindYearClick();
    void VisibleHeadClick();
    void PodCndClick();
    void CheckBackPan();
    void Button10Click();
    void BackFileButtonClick();
    void Button8Click();
    // The four font buttons: 0 working days, 1 weekends, 2 month names, 3 title.
    void FontButtonClick(int which);
    void HeaderSectionClick(int section);
    // "ВКонтакте" of the Help menu.
    void VkMIClick();

    // The panel holds the picture now.
    bool Showing() const;
    // The style dialog (made on first use).
    TKindBrowser* KindBrowser();
    // The calendar's photo area of the last generation.
    TCalRect PhotoArea() const { return m_photoArea; }

private:
    void BuildPanel();
    QWidget* BuildMainPage();
    QWidget* BuildBackgroundPage();
    QWidget* BuildSettingsPage();
    void ProgressStep();

    TMainForm* m_form;
    std::unique_ptr<GeneratorCalendar> m_generator;
    TCalRect m_photoArea;
    // What the panel keeps without a control of its own.
    TCalendarFont m_fonts[4];
    int m_pageWidth = 900;
    int m_pageHeight = 1200;
    TKindBrowser* m_kindBrowser = nullptr;
    bool m_generating = false;
    // What a collapsed panel hides: everything below the header.
    std::vector<QWidget*> m_body;
};
