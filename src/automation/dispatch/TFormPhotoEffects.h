#pragma once

#include <QDialog>
#include <QString>

#include <functional>

#include "automation/dispatch/FunctionDispatcher.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TFunctionSearchBox;
class TMainForm;

// The function catalogue window "Каталог функций обработки фотографий": the
// most used commands as 24 big buttons on three pages, and the function
// search at the bottom. It only chooses; its launcher runs the command.
class TFormPhotoEffects : public QDialog {
    Q_OBJECT
public:
    explicit TFormPhotoEffects(TMainForm* mainForm);
    ~TFormPhotoEffects() override;

    // The operation chosen (a button's Tag, 23 for a search row); -1 for none.
    int OperationIndex = -1;
    int F_id = -1;
    TFunctionType F_type = ftSimple;
    bool CanBitmapEmpty = false;
    QString FileName;

    QStackedWidget* Pages = nullptr;  // BaseTabSh, AddonTabSh, sTabSheet1
    QPushButton* ButtonClose = nullptr;
    QWidget* PanelSearch = nullptr;
    TFunctionSearchBox* Search = nullptr;

    // The big button of an operation index (Tag); nullptr when it has none.
    QToolButton* ButtonOfTag(int tag) const;
    // The shared handler of the 24 buttons.
    void ButtonBalanceClick(int tag);
    void ButtonNextClick();
    void ButtonBackClick();

    // The page buttons as the table gives them: page, name, caption, Tag.
    struct TButtonInfo {
        int page;
        const char* name;
        const char* caption;
        int tag;
    };
    static const std::vector<TButtonInfo>& Buttons();

private:
    void RunSearchRow(int id, bool isMacros);
    TMainForm* m_mainForm;
};

// Shows the catalogue modally; tests replace it to work the window without
// blocking. Returns the dialog's result.
extern std::function<int(TFormPhotoEffects& form)> FormPhotoEffectsShowHook;
// True from the catalogue's creation to its destruction, and while the
// command it chose runs.
extern bool FormPhotoEffectsClicked;
