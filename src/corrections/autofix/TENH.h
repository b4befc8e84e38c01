#pragma once

#include <QDialog>

#include <vector>

#include "platform/gr32/TBitmap32.h"

class QLabel;
class QListWidget;
class QPushButton;

// "Автоматическое улучшение": the photo and five enhanced variants as
// 200-pixel thumbnails; the chosen one is applied by the command.
class TENH : public QDialog {
    Q_OBJECT
public:
    explicit TENH(QWidget* parent = nullptr);

    // Builds the six thumbnails from the picture and selects SelectedImg.
    // Run when the dialog is opened, not on every activation.
    void FormActivate2(const TBitmap32& picture, int SelectedImg);
    // Apply: with the photo itself selected, says so and stays open;
    // otherwise closes with OK and `SelImg` the chosen variant.
    void sButton1Click();
    // The selected thumbnail, or -1.
    int Selected() const;
    void Select(int index);

    // The variant to select after building and, after OK, the one chosen.
    int SelImg = 1;

    QListWidget* MV1 = nullptr;
    QPushButton* btbtnOK = nullptr;
    QPushButton* btbtnCancel = nullptr;
    QLabel* Waita = nullptr;

    const std::vector<TBitmap32>& Thumbnails() const { return m_thumbs; }

private:
    void UpdateApply();
    std::vector<TBitmap32> m_thumbs;
};
