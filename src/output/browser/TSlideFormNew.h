#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>
#include <QTimer>

#include <memory>

#include "output/browser/SlideOps.h"

class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

// The slide show: the browser's photos one at a time, full screen, centred
// and scaled, changing with an animated transition. Made for each show.
class TSlideFormNew : public QDialog {
    Q_OBJECT
public:
    TSlideFormNew(const QStringList& files, const TSlideOptions& options, QWidget* parent = nullptr);
    ~TSlideFormNew() override;

    // Shows the window full screen and modally (through the dialog layer).
    int ShowModal();

    void FormActivate();
    void ShowNextSlide();
    void BImageClick() { if (!ShowInProcess) ShowNextSlide(); }
    void PrevSlideMIClick();
    void CloseMIClick();
    void STimaTimer();

    // Ends a running transition at once (its last frame).
    void FinishTransition();

    bool CloseShow = false;
    bool ShowInProcess = false;
    QTimer STima;
    QMenu* PopupMenu = nullptr;
    // Length of every transition; tests shorten it.
    int TransitionMs = 1000;
    // What is on the screen: the last shown file and transition (-1 none).
    QString ShownFile;
    int ShownTransition = -1;
    int ShownCount = 0;
    TSlideSequence& Sequence() { return m_sequence; }
    const TSlideOptions& Options() const { return m_options; }
    // The picture as it is painted now (screen size).
    QImage Frame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void done(int result) override;

private:
    void Tick();
    void EndStep();
    QSize ScreenSize() const;
    QImage Centered(const QImage& picture) const;

    TSlideOptions m_options;
    TSlideSequence m_sequence;
    QImage m_from;
    QImage m_to;
    QElapsedTimer m_clock;
    QTimer m_animation;
    quint32 m_seed = 1;
    bool m_started = false;
    bool m_closed = false;
};

// "Настройки слайд-шоу": the options of the slide show, kept in Confyg.ini.
class TSlideOpt : public QDialog {
    Q_OBJECT
public:
    explicit TSlideOpt(QWidget* parent = nullptr);

    // Loads the options from Confyg.ini into the controls.
    void FormActivate();
    void btbtnOKClick();
    void btbtnCancelClick();
    // The options the controls hold.
    TSlideOptions Values() const;
    void SetValues(const TSlideOptions& options);

    QRadioButton* TbeRandom = nullptr;
    QRadioButton* TbeOneBy = nullptr;
    QRadioButton* TbeSingle = nullptr;
    QComboBox* SingleTrans = nullptr;
    QRadioButton* SpKey = nullptr;
    QRadioButton* SpAuto = nullptr;
    QSpinBox* SeTime = nullptr;
    QToolButton* BackColor = nullptr;
    QCheckBox* TeRepeat = nullptr;
    QCheckBox* HideCurs = nullptr;
    QPushButton* btbtnOK = nullptr;
    QPushButton* btbtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowColor();
    QColor m_color = Qt::black;
};
