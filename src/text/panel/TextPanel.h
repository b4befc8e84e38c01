#pragma once

// The text tool of the main window: the side panel `TextPanel` where the
// user shapes one text layer over the picture, its live preview 400 ms
// after the last change, the layer's placement (first rectangle, shrinking
// into the picture, arrow-key moves, re-fitting after a resize by hand),
// OK that merges the text into the picture as one step and Cancel that
// puts the picture back. A child object of the main window, reached by
// TTextPanel::Of(form).

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include "platform/gr32/TLayers.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TMainForm;
class TMainFormLayers;
class TSlimTrackBar;
class TStickerBacking;
class TTextLayer;

// A colour selector of the text panel: shows its colour, a click opens the
// program's colour dialog; Changed fires when the colour changes.
class TTextColorBox : public QToolButton {
    Q_OBJECT
public:
    TTextColorBox(const QColor& color, QWidget* parent);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);

Q_SIGNALS:
    void Changed();

private:
    QColor m_color;
};

// What the style gallery answered when the tool started.
enum class TTextGalleryResult { NotShown, Cancelled, Chosen };

class TTextPanel : public QObject {
    Q_OBJECT
public:
    explicit TTextPanel(TMainForm* form);
    ~TTextPanel() override;
    static TTextPanel* Of(TMainForm* form);

    // ---- Controls -------------------------------------------------------------------
    QFrame* TextPanel = nullptr;
    QPlainTextEdit* Rtf = nullptr;
    QMenu* TextMenu = nullptr;
    QAction *N116 = nullptr, *N117 = nullptr, *N114 = nullptr;  // copy, paste, clear
    QList<QAction*> GreetingItems;  // the twelve items of "Поздравления" and "Надписи"
    QFontComboBox* Fontos = nullptr;
    QComboBox* FoSize = nullptr;
    QToolButton *BoldButton = nullptr, *ItBut = nullptr;
    QToolButton *ToolButton3 = nullptr, *ToolButton7 = nullptr, *ToolButton11 = nullptr;
    QPushButton* Button20 = nullptr;  // "Выбрать стиль"
    QRadioButton *RadioButtonFillSolid = nullptr, *RadioButtonFillGradient = nullptr,
                 *RadioButtonFillTexture = nullptr;
    TTextColorBox* FoColo = nullptr;
    QToolButton* ToolButton21 = nullptr;  // colour from the picture
    TTextColorBox *ColorSelectGradient1 = nullptr, *ColorSelectGradient2 = nullptr;
    QPushButton* BitBtnTexture = nullptr;
    QCheckBox* BaseLayerChbox = nullptr;  // the sticker backing on or off
    QPushButton* BaseLayerBtn = nullptr;   // "Выбрать подложку": the sticker catalogue
    QWidget* ShowHideTxtAddonsPanel = nullptr;
    QLabel* ShowTxtAddonsLbl = nullptr;
    QToolButton* ShowTxtAddonsSB = nullptr;
    QGroupBox* TxtAddonsGroupBox = nullptr;
    TSlimTrackBar* LayerOpacity = nullptr;
    QCheckBox* EnProp = nullptr;
    TSlimTrackBar* Ratios = nullptr;
    QCheckBox* Contas = nullptr;
    TSlimTrackBar* SC = nullptr;
    TTextColorBox* ContColor = nullptr;
    QCheckBox* Shadas = nullptr;
    TTextColorBox* ShadColor = nullptr;
    QCheckBox* CheckBoxTextAngle = nullptr;
    TSlimTrackBar* GaugeBarTextAngle = nullptr;
    QPushButton* BitBtn2 = nullptr;  // rotation reset
    QCheckBox* AlphaCheck = nullptr;  // hidden
    TTextColorBox* BcColo = nullptr;  // hidden
    QPushButton* Button18 = nullptr;  // "Применить"
    QPushButton* Button19 = nullptr;  // "Отмена"
    QPushButton* Apllas = nullptr;    // hidden "Просмотр"

    // One-shot: the live update runs 400 ms after the last change.
    QTimer TimerUpdateText;

    // ---- State ----------------------------------------------------------------------
    // The sticker backing under the text (a child of the panel).
    TStickerBacking* Backing = nullptr;
    // The text layer being edited (nullptr while the tool is closed).
    TTextLayer* TextLayer() const;
    // The detached copy the recorder reads; exists only while OK commits
    // during a recording.
    std::unique_ptr<TTextLayer> TextLayerForMacros;
    bool TextBegin = false;
    bool TextProcessing = false;
    bool ErrorApplay = false;
    bool StatringTxt = false;
    bool StatringTxtEnabled = true;
    bool useOldActualLocationGlobal = false;
    TLayerRect oldActualLocationGlobal;
    int OldTextHeight = 0;
    // Set while the text must be re-rendered after the user moved it by hand.
    bool NeedUpdateTxtAfterHandResize = false;
    // The size reached the minimum mark (15) in the last font fit.
    bool MinimumMark = false;
    // The style gallery and the style loader arrive with the text styles;
    // until then the tool starts without a gallery. StyleGallery shows the
    // gallery and, on OK, loads the chosen style into the controls (and
    // writes its check box to the registry); ApplyPreset applies the style
    // again once the layer exists.
    std::function<TTextGalleryResult()> StyleGallery;
    std::function<void()> ApplyPreset;

    // ---- Commands ---------------------------------------------------------------------
    // Starts the tool (menu N76, tool button, dispatcher, watermark hand-over,
    // macro replay). False when it did not start.
    bool AddTextClick();
    void ApllasClick();
    void TimerUpdateTextTimer();
    void Button18Click();  // OK
    void Button19Click();  // Cancel
    void SetTextParams();
    void FontosChange();
    void FoSizeChange();
    // Rewrites the size box with the text's size when it holds a number that
    // was not taken (below the smallest size).
    void ShowFontSizeInUse();
    void ResetDecor();
    void SetEnabledTxtAngle(bool enabled);
    void ClearAngleTextLayer();
    void GaugeBarTextAngleChange();
    void ShowTxtAddonsSBClick();
    void ToolButton2100Click();
    // The backing check box clicked by the user: its work with
    // StatringTxtEnabled off meanwhile.
    void BaseLayerChboxClick();
    void BaseLayerBtnClick();
    void TextMenuPopup();
    void SetParams();
    // The rectangle a live update starts from.
    TLayerRect GetActualTextLocation();
    void RepaintTextLocation(const TLayerRect& actual);
    // The view's mouse-up while the panel shows: re-render after a resize.
    void ImgViewMouseUpHelp();
    // An arrow key while the text tool holds the picture; true when it moved.
    bool MoveByKey(int key, bool shift);
    // The tool holds the picture and its layer is on the view.
    bool Editing() const;
    // A macro replays (the live update leaves the layer's values alone).
    bool Replaying() const;
    // Drops the text layer (another command closed the panels).
    void DropLayer();

    // The parameter text of the step OK committed (macro operation 32).
    QString AddSeveralParametrForText() const;
    // Replays a text step on the current picture; false with a reason.
    bool PlayText(const QStringList& pieces, QString* error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPanel();
    void SetStartValues();
    void TimerUpdateTextTimerHelp();
    // Fits the font to the layer's height and shows it in FoSize; true when
    // the size reached the minimum.
    bool FitFontSize(bool resetOffsets);
    void SelectSomething();
    TMainFormLayers* Layers() const;

    TMainForm* m_form;
    // A text step is being replayed: the layer keeps the step's values.
    bool m_replaying = false;
};

// Lays out the panel's controls in the main window's side column and binds
// the text tool's commands; the attach function of "text: panel".
void AttachTextPanel(TMainForm* form);
