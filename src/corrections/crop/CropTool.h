#pragma once

// The crop tool: page 4 of the edit panel, its frame over the picture, the
// proportions list and the size edits, OK and Cancel, its macro step.

#include <QObject>

#include <memory>

#include "corrections/crop/CropPresets.h"

class QPushButton;
class QWidget;
class TMainForm;
class TMainFormLayers;
class TPositionedLayer;
class TThumbnailGrid;

class TCropTool : public QObject {
    Q_OBJECT
public:
    static constexpr int kPage = 4;
    static constexpr int kFrameTag = 4;
    // The grey laid over the picture outside the frame.
    static constexpr TColor32 kDimColour = 0x9F7F7F7Fu;

    explicit TCropTool(TMainForm* form);
    ~TCropTool() override;
    static TCropTool* Of(TMainForm* form);

    bool IsOpen() const { return m_presets != nullptr; }
    TCropPresetManager* Presets() const { return m_presets.get(); }
    TPositionedLayer* Frame() const;

    // Opens the tool (menu "Кадрирование", tool button, replay).
    void N87Click();
    // OK: cuts the picture to the frame and commits "Кадрирование".
    void CropOkBtnClick();
    // Cancel: the base copy comes back, nothing is committed.
    void CropCancelClick();
    void CropPresetSelect(int id);
    void Crop_Version10();
    void SetCropLocationFromEditWidth(int value);
    void SetCropLocationFromEditHeight(int value);
    void ResetCrop();
    // Writes the frame's rounded size into the edits (their handlers held back).
    void CropComponentUpdate();
    void CropComponentUpdateForRBResizing(int width, int height);
    // Puts the frame at a rectangle of picture pixels (the rubber band follows).
    void SetFrameLocation(const TLayerRect& r);

    // The last cut: the clamped rectangle and the picture's size before it.
    TLayerRect FRectCrop;
    double OldImgW = 0;
    double OldImgH = 0;
    int LastPresetID = 0;

    TThumbnailGrid* CropPresetMView = nullptr;
    QWidget* TabSheet13 = nullptr;
    QPushButton* CropOkBtn = nullptr;
    QPushButton* CropCancel = nullptr;

private:
    // CropFrameForTypedWidth or CropFrameForTypedHeight.
    using TTypedSizeFit = bool (*)(TLayerRect& frame, int value, double W, double H, const TCropPreset& preset,
                                   bool proportional);
    void SetCropLocationFromTypedSize(int value, TTypedSizeFit fit);
    void BuildPage();
    void CropPresetMViewStart();
    void CreateFrame();
    bool CropIt();
    void ClearSelection();
    void Close();
    TMainFormLayers* Layers() const;

    TMainForm* m_form;
    std::unique_ptr<TCropPresetManager> m_presets;
};
