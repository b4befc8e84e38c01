#pragma once

#include <QDialog>
#include <QString>

#include "compositions/postcards/CardOps.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TMainForm;

// "Создание открытки": the card templates by category (one tab per folder of
// the user's "Cards/"), the size mode, OK and Cancel. It only chooses: the
// main window's card command builds the card from CardName and the mode.
class TSelectCard : public QDialog {
    Q_OBJECT
public:
    explicit TSelectCard(QWidget* parent = nullptr);

    QTabWidget* TabCards = nullptr;
    QLineEdit* CardName = nullptr;  // hidden: the chosen template's full name
    QRadioButton* RadioButton1 = nullptr;   // "Формат шаблона"
    QRadioButton* SavePhotoSize = nullptr;  // "Формат фото"
    QRadioButton* SavePhotoProp = nullptr;  // "Пропорции фото"
    QPushButton* btbtnOK = nullptr;
    QPushButton* btbtnCancel = nullptr;

    // One tab per category folder, each with its thumbnail list "Im<n>".
    void CreateCardTabs();
    // Lists every tab's templates (125 x 125 thumbnails drawn now) and puts
    // the first template of the first tab into CardName.
    void FillCards();
    QListWidget* Im(int tab) const;
    // The first template of "Im0" (empty when there is none).
    QString FirstTemplate() const;
    TCardSizeMode SizeMode() const;
    void SetSizeMode(TCardSizeMode mode);
    int Execute();

private:
    void OneCardSelect(QListWidget* list);
};

// The card window of the run (the application form, or the main window's own).
TSelectCard* SelectCard(TMainForm* form);
