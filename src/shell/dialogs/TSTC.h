#pragma once

#include <QColor>
#include <QDialog>
#include <QMetaObject>

#include <functional>

class QPushButton;
class TColorSwatch;
class TMainForm;

// "Выбор цвета": takes a colour from the picture. Open() puts the cross
// cursor on the view and shows this small tool window, always on top, near
// the main window's top right corner. While it shows, BordColor follows the
// colour under the pointer; a left click on the picture, or OK, hands the
// colour to every showing panel that asked for picked colours (the borders
// panel, the text panel) and closes; Cancel only closes. The cursor returns
// to the default either way.
class TSTC : public QDialog {
    Q_OBJECT
public:
    explicit TSTC(QWidget* parent = nullptr);

    // A panel that takes picked colours: `showing` says whether it is on
    // screen now, `apply` takes the colour. Panels register once.
    struct TTarget {
        std::function<bool()> showing;
        std::function<void(const QColor&)> apply;
    };
    static void AddTarget(TTarget target);
    static void ClearTargets();  // tests

    void Open(TMainForm* mainForm);
    // The picture's colour at a point of the view (none outside it).
    void TrackPoint(const QPoint& viewportPos);
    void ButtonOkClick();
    void ButtonCancelClick();

    TColorSwatch* BordColor = nullptr;  // designed money green
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Finish();

    TMainForm* m_main = nullptr;
    QMetaObject::Connection m_move;
    QMetaObject::Connection m_down;
};

// The colour picker of the run (nullptr without a main window).
TSTC* STC();
