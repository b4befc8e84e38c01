#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class TClickLabel;

// The invitation to the maker's groups: a borderless picture window with a
// button for each group (the window closes once both were followed) and
// "Спасибо, не надо".
class TFormSocial : public QDialog {
public:
    explicit TFormSocial(QWidget* owner = nullptr);

    QLabel* Image32 = nullptr;
    QWidget* PanelTitle1 = nullptr;
    QLabel* LabelTitle1 = nullptr;
    QLabel* TextLabel1 = nullptr;
    QLabel* sLabel1 = nullptr;
    QLabel* sLabel2 = nullptr;
    QLabel* LabelVk1 = nullptr;
    QLabel* LabelVk2 = nullptr;
    QPushButton* ButtonVkontakte = nullptr;
    QLabel* LabelYt1 = nullptr;
    QLabel* LabelYt2 = nullptr;
    QPushButton* ButtonYoutube = nullptr;
    TClickLabel* LabelClose = nullptr;
    QToolButton* ButtonClose = nullptr;

private:
    void Follow(QPushButton* button, const QString& page);
};

// Counts the times the social window was due in this build
// ("FormSocialRuns" + build, at most 4) and shows it the first time; true
// when it was shown.
bool ShowSocialFormOnce(QWidget* owner);
