#pragma once

#include <QByteArray>
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QStatusBar;
class TImgView32;

// The JPEG optimization window: the current picture beside its JPEG version
// at the chosen quality, smoothing and coding, with both sizes shown, and a
// save of that JPEG.
class TVisualJPEG : public QDialog {
    Q_OBJECT
public:
    explicit TVisualJPEG(QWidget* parent = nullptr);

    // Encodes the source with the controls' settings, shows the size and
    // the decoded result ("Просмотр").
    void TryToSave();
    // Takes the main window's flattened picture as the source and previews it.
    void FormActivate();
    void sButton3Click();  // "Сохранить"

    // The last encoding TryToSave made.
    const QByteArray& JpegData() const { return m_jpeg; }

    TImgView32* SR = nullptr;
    TImgView32* DS = nullptr;
    QLabel* Source = nullptr;
    QLabel* Dest = nullptr;
    QSlider* Compress = nullptr;
    QSlider* Smooth = nullptr;
    QCheckBox* Optimal = nullptr;
    QPushButton* sButton1 = nullptr;  // "Просмотр"
    QPushButton* sButton2 = nullptr;  // "Закрыть"
    QPushButton* sButton3 = nullptr;  // "Сохранить"
    QStatusBar* StatusBar1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the other view the zoom and scroll position of `from`.
    void FollowView(TImgView32* from);

    QByteArray m_jpeg;
    bool m_following = false;
};
