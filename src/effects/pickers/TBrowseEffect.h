#pragma once

// The category picker of the effects window ("Каталог эффектов", menu
// Эффекты > Каталог эффектов): eight picture buttons, seven categories and
// "Монтаж", each closing the window with its choice; "Закрыть" only closes.

#include <QDialog>

#include <array>

class QPushButton;
class QToolButton;
class TMainForm;

class TBrowseEffect : public QDialog {
    Q_OBJECT
public:
    explicit TBrowseEffect(QWidget* mainWindow);

    // What the last showing chose: a category tab (0..6), kMontage, or kNone.
    static constexpr int kNone = -1;
    static constexpr int kMontage = 7;
    int Choice = kNone;
    // Clears the choice before a showing.
    void Reset() { Choice = kNone; }

    // sBitBtn1..sBitBtn8: button k (1..8) chooses its category or the montage page.
    void sBitBtnClick(int k);
    // The tab of button k, kMontage for button 8.
    static int ChoiceOfButton(int k);

    std::array<QToolButton*, 8> Buttons{};
    QPushButton* CloseButton = nullptr;
};

// The picker of the run (the application form, or one owned by the main window).
TBrowseEffect* BrowseEffect(TMainForm* mainForm);
