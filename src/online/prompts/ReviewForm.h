#pragma once

#include <QDialog>

class QToolButton;
class QWidget;
class TClickLabel;
class QLabel;

// The request for a review: a borderless picture window with two links to
// the program's web site (each ends the window with OK), the "do not show
// again" toggle and two close buttons.
class TFormReview : public QDialog {
public:
    explicit TFormReview(QWidget* owner = nullptr);

    bool CheckBoxNoShow_Checked = false;

    QLabel* ImgMainRu = nullptr;
    QLabel* LabelTitle = nullptr;
    QLabel* LabelSubTitle = nullptr;
    TClickLabel* LblRewiew1 = nullptr;
    TClickLabel* LblRewiew2 = nullptr;
    QToolButton* BtnNoShow = nullptr;
    TClickLabel* LblNoShow = nullptr;
    QToolButton* BtnClose = nullptr;
    QToolButton* BtnCloseX = nullptr;

private:
    void ToggleNoShow();
};

// The review window when it is due (five days after the first start, then
// every fifteen days after it was last shown, until the user asks no more or
// follows a link) and no modal window is open; true when it was shown.
bool ShowReviewIfDue(QWidget* owner);
