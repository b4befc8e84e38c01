#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

#include "automation/MacroParams.h"
#include "compositions/compos3d/Compos3dOps.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QListWidget;
class QPushButton;
class QRadioButton;
class TDecorColorBox;
class TMainForm;
class TSlimTrackBar;

// The 3D composition panel (`PersPanel`) and the 3D reflection panel
// (`DmReflex`) of the main window's side column. A preview starts from the
// base copy, shrunk first when the result would be too large for these
// functions; OK previews once more and commits that picture; Cancel puts the
// base copy back. A child object of the main window.
class TCompos3dPanels : public QObject {
    Q_OBJECT
public:
    explicit TCompos3dPanels(TMainForm* form);
    static TCompos3dPanels* Of(TMainForm* form);

    // ---- 3D composition -------------------------------------------------------------
    QFrame* PersPanel = nullptr;
    QListWidget* Compos3D = nullptr;  // the eight presets
    QCheckBox* PRound = nullptr;      // "Закруглять края"
    QCheckBox* ShadP = nullptr;       // "Тень"
    QCheckBox* SvechP = nullptr;      // "Свечение"
    QRadioButton* CompReady = nullptr;
    QPushButton* ChooseBack = nullptr;
    QRadioButton* CompSK = nullptr;
    TDecorColorBox* Comp3DColor = nullptr;
    QRadioButton* CompGK = nullptr;
    QComboBox* Grad3D = nullptr;
    TDecorColorBox* Grad3d1 = nullptr;
    TDecorColorBox* Grad3d2 = nullptr;
    QPushButton* Button37 = nullptr;  // "Просмотр"
    QPushButton* Button38 = nullptr;  // "ОК"
    QPushButton* Button39 = nullptr;  // "Отмена"

    // Lists "Data/Pers/0.jpg".."7.jpg" of the user's folder; a missing or
    // unreadable picture shows its file name in its place.
    void FillPresets();
    bool N3D1Click();
    void PRoundClick();
    void SvechPClick();
    void CompReadyClick();
    // Opens the background catalogue only to choose a file (no painting).
    void ChooseBackClick();
    bool Button37Click();
    void Button38Click();
    void Button39Click();
    // The composition the controls describe.
    TComposition3DParams CompositionParams() const;
    // The twelve values of the macro step from the controls.
    std::vector<std::pair<const char*, TMacroValue>> CompositionValues() const;
    // Sets the controls from a macro step's pieces (missing or damaged ones
    // take the table's defaults), running the boxes' click rules in order.
    void SetCompositionPieces(const QStringList& pieces);

    // ---- 3D reflection ----------------------------------------------------------------
    QFrame* DmReflex = nullptr;
    TSlimTrackBar* RefOpas = nullptr;
    TDecorColorBox* RefColor = nullptr;
    QPushButton* Button43 = nullptr;  // "Просмотр"
    QPushButton* Button23 = nullptr;  // "ОК"
    QPushButton* Button42 = nullptr;  // "Отмена"
    bool N217Click();
    bool Button43Click();
    void Button23Click();
    void Button42Click();
    TReflectionParams ReflectionParams() const;

    // What the last OK committed: the text its macro step stores.
    QString CommittedComposition;
    QString CommittedReflection;
    // The last error a panel reported (tests read it; the user sees a message).
    QString LastError;
    // A macro player is pressing OK: a failure goes to the player, unasked.
    bool Playing = false;

private:
    void BuildPersPanel();
    void BuildDmReflex();
    bool PanelOpen(const QFrame* panel, const QString& caption) const;
    bool OpenPanel(QFrame* panel, const QString& caption, const QString& event);
    void ClosePanel(QFrame* panel);
    void CancelPanel(QFrame* panel, const QString& caption);
    // Base copy -> size limit -> render; false (picture back to the base
    // copy, reason reported) when a file could not be read.
    bool Render(const QString& caption, const std::function<bool(TBitmap32&, QString*)>& render);
    void Report(const QString& error);

    TMainForm* m_form;
};
