#pragma once

// The print progress window: a caption, a line of text, a bar and
// "Отмена". It is shown without waiting; the work polls Stopped between
// its steps.

#include <QDialog>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

class TProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* owner);

    QGroupBox* GroupBox1 = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* CancelButton = nullptr;
    bool Stopped = false;

    // Both add "..." to the text given (unless it already ends so).
    void SetCaption(const QString& text);
    void SetText(const QString& text);
    // Redraws its picture from the one given (not kept).
    void SetImage(const QImage& picture);
    // Shows the window centred on its owner, without waiting.
    void ShowProgress();
    void HideProgress();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
};
