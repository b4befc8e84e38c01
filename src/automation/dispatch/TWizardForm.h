#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QPushButton;
class QStackedWidget;
class QToolButton;
class TMainForm;

// The start wizard "Мастер редактирования изображения": two pages of big
// picture buttons (products, processing) that start one function.
class TWizardForm : public QDialog {
    Q_OBJECT
public:
    explicit TWizardForm(TMainForm* mainForm);
    ~TWizardForm() override;

    QString FileName;
    int OperationIndex = -1;
    QStackedWidget* WizardPages = nullptr;  // TabSheet1, TabSheet2
    QPushButton* NextButton = nullptr;      // "Закрыть"

    QToolButton* ButtonOfTag(int tag) const;
    // The shared handler of the 14 buttons.
    void TemplateButton1Click(int tag);

    struct TButtonInfo {
        int page;
        const char* name;
        const char* caption;
        int tag;
    };
    static const std::vector<TButtonInfo>& Buttons();

private:
    TMainForm* m_mainForm;
};

// Shows the wizard modally; tests replace it.
extern std::function<int(TWizardForm& form)> WizardFormShowHook;
// True from the wizard's creation to its destruction.
extern bool WizardFormClicked;
