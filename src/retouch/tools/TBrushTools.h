#pragma once

// The ten retouching tools of the left tool panel and their brush panel.
// The main window owns one TBrushTools (a child object named
// "BrushTools"); reach it with TBrushTools::Of(mainForm).

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>

#include "platform/gr32/TBitmap32.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TBrushLayer;
class TColorSelector;
class TGTBrush;
class TImageButtonIndex;
class TMainForm;
class TPalBox;
class TSlimTrackBar;
struct TBrushSet;

class TBrushTools : public QObject {
    Q_OBJECT
public:
    explicit TBrushTools(TMainForm* form);
    ~TBrushTools() override;
    static TBrushTools* Of(TMainForm* form);

    // ---- Controls of the brush panel ----
    QFrame* BrushPanel = nullptr;
    QLabel* BrushCon = nullptr;  // the panel title
    QWidget* BrushProgPnl = nullptr;
    TSlimTrackBar* gSize = nullptr;
    TSlimTrackBar* gHardNess = nullptr;
    TSlimTrackBar* gOpacity = nullptr;
    TSlimTrackBar* gValue = nullptr;
    QLabel* NamBrush = nullptr;
    QCheckBox* CBStampFixSourse = nullptr;
    TColorSelector* pnlColor = nullptr;
    QTabWidget* CnPalos = nullptr;
    QWidget* BrushPage = nullptr;
    QWidget* ColorsPage = nullptr;
    TPalBox* PalBox = nullptr;
    QLabel* imgMask = nullptr;
    QToolButton* btPipet = nullptr;
    QToolButton* dbAnother = nullptr;
    QPushButton* Shapos = nullptr;
    QLineEdit* Brusha = nullptr;
    QWidget* StampInfoPanel = nullptr;
    QToolButton* CloseStampInfoBtn = nullptr;
    QTimer tmrUpdate;

    // ---- State ----
    std::unique_ptr<TBrushSet> Brushes;
    TGTBrush* cur = nullptr;
    QPoint FPoint001;
    TBitmap32 FMask;
    TBitmap32 FTempMask;
    TBitmap32 MaskPreview;  // the bitmap of imgMask
    TBrushLayer* FBrushLayer = nullptr;
    qint64 FLastChanged = 0;
    bool StampActive = false;
    bool CoolToolBarClicked = false;
    bool CoolToolBarSended = false;
    QColor TempPipetColor;
    int TempPipetBtn = -1;
    bool RoundBrushFlag = true;
    QString BrushShapeName;
    // The tip has been rebuilt this many times (for checks of the delay).
    int TipBuilds = 0;
    // Milliseconds of a monotonic clock; tests inject their own.
    std::function<qint64()> Clock;
    // 0: the view's own handlers, 1: strokes, 2: the ring follows only.
    int MouseMode = 0;

    // ---- Tools ----
    void CoolToolBarBrushClick(TImageButtonIndex* sender);
    void BtBrushClick(TImageButtonIndex* sender);
    void UpdateSettings(TImageButtonIndex* sender);
    void SetMouseEvents(int n);
    bool BrushDown() const;
    void RemoveBrush();
    void SetActiveBtnPallete(int numBtn);
    int GetActiveBtnPallete() const;
    void SetgValueVisible(bool value);
    // The brush panel's share of UpdateComponents.
    void UpdateComponents();
    // The red-eye command's tail: full desaturation under its own title.
    void StartRedEye();

    // ---- Strokes ----
    void MouseDown001(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void MouseMove001(Qt::MouseButtons buttons, const QPoint& pos);
    void MouseUp001(Qt::MouseButton button, const QPoint& pos);
    void MouseMove000(const QPoint& pos);

    // ---- Tip, ring and colours ----
    void UpdateBrushTip();
    void gSizeChange();
    void tmrUpdateTimer();
    void SetScale();
    void ShaposClick();
    void btPipetClick();
    void pnlColorChange();
    void PalBoxChange();
    // The colour under the pipette (the view's move while cursor 326 shows).
    void PipetMove(const QPoint& pos);
    // The mouse released over the view while the pipette is on: the colour
    // under it is the pick; the pipette ends and the saved tool comes back.
    void PipetUp(const QPoint& pos);
    void CBStampFixSourseClick();
    void CloseStampInfoBtnClick();

    // ---- Document ----
    // Start-up and every new picture: a fresh brush set, the stamp's source forgotten.
    void CreateBrushes();
    // After a commit or a history move: the undo brush needs the as-opened size;
    // the stamp forgets its source when the picture changed under it.
    void AfterHistoryChange();
    // A commit was added to the history list under this caption.
    void AfterCommit(const QString& caption);

    // The tool table: commit caption of the pressed tool (empty for none).
    QString ToolCaption() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPanel();
    void Dab(const QPoint& p);
    void FlushDirty();
    TImageButtonIndex* ButtonOf(int number) const;
    QPoint PicturePos(const QPoint& viewPos) const;
    void SendToolEvent(const QString& eventName);

    TMainForm* m_form;
    bool m_alt = false;
    bool m_stroke = false;
    QRect m_dirty;
};
