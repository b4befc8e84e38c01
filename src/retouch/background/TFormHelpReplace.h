#pragma once

// The borderless tip of the replace-background dialog: an animation of the
// tool, three short steps, "Попробовать" and a toggle that switches the tip
// off for later openings. The window is dragged by any of its parts.

#include <QDialog>
#include <QPoint>

class QLabel;
class QMovie;
class QPushButton;

class TFormHelpReplace : public QDialog {
    Q_OBJECT
public:
    explicit TFormHelpReplace(QWidget* parent = nullptr);

    bool CheckBoxNoShow_Checked = false;
    QLabel* ImageGIF_0 = nullptr;
    QPushButton* BtnLink = nullptr;
    QPushButton* BtnCloseX = nullptr;
    QPushButton* BtnNoShow = nullptr;
    QMovie* Gif = nullptr;

    void BtnNoShowClick();
    // The animation's file in the program folder.
    static QString GifPath();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void LoadGif();
};
