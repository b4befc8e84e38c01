#pragma once

// The window frame the background dialogs share: the picture with its zoom
// bar, the settings panel on the right, "Сохранить в файл...", the video
// lesson button, Apply and Cancel, the window placement kept under the form's
// name, and the closing rules. The pure rules are free functions for tests.

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class TZoomRule;
class QWidget;
class TBitmap32;
class TLayerStackView;
class TRegistry;

struct TBgStoredPlacement {
    bool keyExists = true;
    bool firstOpen = false;  // "<Form>FirstOpen" read True
    bool maximized = false;
    std::optional<int> w, h;
};
struct TBgPlacement {
    QSize size;
    bool maximize = false;
    QPoint topLeft;
    bool readSettings = true;  // false on a first opening: the settings keep their design values
};
// The placement of a background dialog on a screen: 75 % of the screen on the
// first opening, the stored size otherwise (maximised when it does not fit),
// moved onto the screen.
TBgPlacement DecideBgPlacement(const TBgStoredPlacement& stored, QSize designSize, const QRect& screen, QPoint topLeft);

// A stored integer of a dialog's settings: def when missing, unreadable or
// outside lo..hi. And a stored Boolean: def when missing or unreadable.
int BgReadInt(const TRegistry& r, const QString& name, int lo, int hi, int def);
bool BgReadBool(const TRegistry& r, const QString& name, bool def);

// Wheel zoom: the view's proposal mirrored about the current zoom, 1..1200 %.
double MirrorWheelZoom(double current, double proposed);

// The save dialog's filter entries by index 1..7 (JPEG, PNG, BMP, GIF, TIFF,
// PDF, PSD) and whether an index writes the picture flattened on white.
QString BgSaveFilter();
bool BgSaveFlattens(int filterIndex);
int BgSaveFilterIndexOfPath(const QString& path);

class TBgDialogFrame : public QDialog {
    Q_OBJECT
public:
    TBgDialogFrame(QWidget* parent, const QString& formName, const QString& caption);

    const QString& FormName() const { return m_formName; }
    TLayerStackView* Imaga = nullptr;
    QWidget* PanelRight = nullptr;
    QWidget* ProgressPanel = nullptr;
    QLabel* HintLbl = nullptr;
    QPushButton* ButtonSave = nullptr;
    QPushButton* ButtonApply = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* VideoLessonBnt = nullptr;
    QToolButton* FitButton = nullptr;
    QToolButton* Scale100Button = nullptr;
    QLabel* ScaleLabel = nullptr;
    QSlider* ScaleTrackBar = nullptr;
    QToolButton* ScaleUpButton = nullptr;
    QToolButton* ScaleDownButton = nullptr;

    // The width of the photo the window works on: the zoom label gives the
    // photo's scale on the screen, also while a reduced copy of it is shown.
    void SetPhotoWidth(int width) { m_photoWidth = width; }

    void FitenButton();
    void Scale100ButtonClick();
    void ScaleUpButtonClick();
    void ScaleDownButtonClick();
    void ImagaZoomIn(double proposed);
    // The placement part of the registry values. False when the dialog's own
    // values are not to be read (first opening, or no key).
    bool LoadPlacement();
    void SavePlacement();
    void VideoLessonBntClick();
    // The registry setting that holds the video lesson's address (empty: the
    // button does nothing).
    static QString VideoLessonSetting(const QString& formName) { return formName + QStringLiteral("VideoLessonURL"); }

    // "Выделить другую область" of the dialog (nothing where it has none),
    // and whether an object's outline is in force.
    virtual void DeselectBtnClick() {}
    virtual bool OutlineInForce() const { return false; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    // Esc drops an outline in force, whichever control has the focus, and
    // leaves the window open: the outline is the user's work, and the hint
    // over the picture offers Esc to cancel it. With no outline Esc closes.
    void keyPressEvent(QKeyEvent* e) override;
    void ShowProgress(bool on);
    // "Сохранить в файл...": asks for a name (proposed from the photo's path,
    // .png by default), renders the picture at full size through render and
    // writes it, flattened on white for the formats without alpha. True after
    // a successful write; a failed render or write says so.
    bool SaveRenderedToFile(const QString& photoPath, const std::function<bool(TBitmap32&)>& render);

private:
    TZoomRule* m_zoom = nullptr;
    QString m_formName;
    int m_photoWidth = 0;
};
