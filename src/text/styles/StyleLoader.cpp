/*
 * Turns the preview picked in the gallery into settings of the text panel and its text layer.
 * StartGallery and OpenStyleReleaseClick store the chosen file in GalleryFile and call
 * ApplyPreset, which goes through LoadXMLTxtStyle to ApplyStyle. ApplyStyle sets the controls with
 * their signals blocked, so their handlers do not run on a half-set style, and then calls the
 * handlers it needs itself. BitBtnTextureClick is a separate path that changes only the fill
 * texture.
 */
#include "text/styles/StyleLoader.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolButton>

#include <exception>

#include "document/layers/MainFormLayers.h"
#include "document/open/FileMessages.h"
#include "document/recent/ListForms.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/Globals.h"
#include "shell/controls/TrackBar.h"
#include "shell/lang/QovLocalization.h"
#include "text/layer/TextLayer.h"
#include "text/panel/TextPanel.h"
#include "text/render/StickerFile.h"
#include "text/render/TextRenderer.h"
#include "text/sticker/StickerBacking.h"
#include "text/styles/GalleryCategory.h"
#include "text/styles/TextStyle.h"

namespace {

const char* const kObjectName = "TextStylesState";

// Takes a Windows colour number as the style holds it. Only red, green and blue are passed on, so
// the QColor is opaque.
QColor FromWinColor(int value)
{
    const TColor32 c = WinColorToColor32(TColorWin(uint32_t(value)));
    return QColor(RedComponent(c), GreenComponent(c), BlueComponent(c));
}

// This setter and the two after it change a control while its signals are blocked, so the panel
// does not react to each value in turn. The blocker restores the earlier state when the function
// ends.
void SetColor(TTextColorBox* box, int value)
{
    const QSignalBlocker block(box);
    box->SetColor(FromWinColor(value));
}

void SetChecked(QAbstractButton* b, bool on)
{
    const QSignalBlocker block(b);
    b->setChecked(on);
}

void SetPosition(TSlimTrackBar* bar, int value)
{
    const QSignalBlocker block(bar);
    bar->SetPosition(value);  // the slider clamps to its range
}

// Selects the font list's item named exactly `name`; false when none is.
bool SelectFont(QFontComboBox* fontos, const QString& name)
{
    // These flags need the whole name in the same case, so "arial" does not find "Arial".
    const int i = fontos->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0)
        return false;
    const QSignalBlocker block(fontos);
    fontos->setCurrentIndex(i);
    return true;
}

}  // namespace

QString UserTextStylesDir() { return UserDataDir + QStringLiteral("/TextStyles"); }
QString UserTexturesDir() { return UserDataDir + QStringLiteral("/Textures"); }

TTextStyles::TTextStyles(TTextPanel* panel) : QObject(panel), m_panel(panel)
{
    // Of finds the object by this name; without it each call would make another one and lose the
    // remembered choices.
    setObjectName(QString::fromLatin1(kObjectName));
}

TTextStyles* TTextStyles::Of(TTextPanel* panel)
{
    if (!panel)
        return nullptr;
    if (auto* s = panel->findChild<TTextStyles*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly))
        return s;
    // The panel becomes the parent, so it deletes the object with itself.
    return new TTextStyles(panel);
}

void TTextStyles::ApplyPreset()
{
    if (GalleryFile.isEmpty() || !QFileInfo(GalleryFile).isFile())
        return;
    // The result is not looked at, so the two handlers below run even when the document is missing
    // or cannot be read.
    LoadXMLTxtStyle(GalleryFile);
    m_panel->FontosChange();
    m_panel->ApllasClick();
}

bool TTextStyles::LoadXMLTxtStyle(const QString& imgFileName)
{
    const QString xml = GetTrueNameTxtStyle(imgFileName, true);
    if (!QFileInfo::exists(xml))
        return false;
    // The document is read into a local style first, so a failed read has touched no control.
    TTextStyle style;
    if (!ReadTextStyleFile(xml, style)) {
        // Override cursors are stacked, so a single restore could leave a wait cursor over the
        // message. All are popped, and none is put back afterwards.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        MessageBox(m_panel->TextPanel, CannotOpenFileMessage(xml), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
        return false;
    }
    ApplyStyle(style);
    return true;
}

void TTextStyles::ApplyStyle(const TTextStyle& s)
{
    TTextPanel& p = *m_panel;
    // The text timer is held off while the controls change; whatever
    // happens the font change runs once at the end for what was set.
    {
        // While its signals are blocked, the timer can run out without the timeout reaching the
        // panel.
        const QSignalBlocker holdTimer(&p.TimerUpdateText);
        // Declared after the blocker and so destroyed before it: the timer is stopped while still
        // blocked, and no timeout pending from these changes gets through.
        auto finish = qScopeGuard([&p] { p.TimerUpdateText.stop(); });
        try {
            // A face this machine lacks shows as the face standing in for it:
            // a serif face as Liberation Serif, any other as Liberation Sans.
            if (!SelectFont(p.Fontos, s.FontosName) && !SelectFont(p.Fontos, InstalledFontFamily(s.FontosName)))
                SelectFont(p.Fontos, InstalledFontFamily(QStringLiteral("Arial")));
            p.SetParams();
            SetChecked(p.BoldButton, s.BoldButton);
            SetChecked(p.ItBut, s.ItBut);

            // May be null. The controls are set either way, and only the texture name needs the
            // layer.
            TTextLayer* layer = p.TextLayer();
            switch (StyleFill(s)) {
            case TTextStyleFill::Texture: {
                const QString texture = ResolveStyleTexture(s.FillTextureName, UserTextStylesDir(), UserTexturesDir());
                if (QFileInfo(texture).isFile()) {
                    SetChecked(p.RadioButtonFillTexture, true);
                    if (layer)
                        layer->Text.SetFillTextureName(texture);
                } else {
                    // A texture file that cannot be found turns the style into a solid fill. The
                    // name is cleared so that the layer does not keep an earlier texture, and
                    // without a stored colour 0 is used, which is black.
                    if (layer)
                        layer->Text.SetFillTextureName(QString());
                    SetChecked(p.RadioButtonFillSolid, true);
                    SetColor(p.FoColo, s.FoColoGiven ? s.FoColo : 0);
                }
                break;
            }
            case TTextStyleFill::Gradient:
                SetChecked(p.RadioButtonFillGradient, true);
                SetColor(p.ColorSelectGradient1, s.ColorSelectGradient1);
                SetColor(p.ColorSelectGradient2, s.ColorSelectGradient2);
                break;
            case TTextStyleFill::Solid:
                SetChecked(p.RadioButtonFillSolid, true);
                SetColor(p.FoColo, s.FoColo);
                break;
            }

            SetChecked(p.AlphaCheck, s.AlphaCheck);
            SetColor(p.BcColo, s.BcColo);
            SetPosition(p.LayerOpacity, s.LayerOpacity);
            SetChecked(p.EnProp, s.EnProp);
            SetPosition(p.Ratios, s.Ratios);
            SetChecked(p.Contas, s.Contas);
            SetPosition(p.SC, s.SC);
            SetColor(p.ContColor, s.ContColor);
            SetChecked(p.Shadas, s.Shadas);
            SetColor(p.ShadColor, s.ShadColor);
            SetChecked(p.CheckBoxTextAngle, s.CheckBoxTextAngle);
            SetPosition(p.GaugeBarTextAngle, s.GaugeBarTextAngle);
            p.SetParams();

            // The backing: set the box without its handler, then build or
            // remove the backing once for the final state.
            TStickerCreator* sticker = p.Backing ? p.Backing->StickerCreator.get() : nullptr;
            // Becomes true only when the style shows a backing and the panel has a sticker
            // creator.
            bool backing = false;
            if (s.BaseLayerAkaStickerVisible && sticker) {
                sticker->StickerFileName = s.BaseLayerAkaStickerFileName;
                const QString def = sticker->StickerFullFileName();
                if (!def.isEmpty()) {
                    sticker->LoadXMLSticker(def, p.TextPanel);
                } else {
                    // Without a definition file the backing is a plain colour. Loaded is set here
                    // because LoadXMLSticker does not run on this branch.
                    sticker->StickerType = sttyColorSolid;
                    sticker->ColorSolidValue = s.ColorSolidValue;
                    sticker->Loaded = true;
                }
                backing = true;
            } else if (sticker) {
                // A style without a visible backing still loads the sticker's current definition,
                // but the box stays off.
                const QString def = sticker->StickerFullFileName();
                if (!def.isEmpty())
                    sticker->LoadXMLSticker(def, p.TextPanel);
            }
            SetChecked(p.BaseLayerChbox, backing);
            if (sticker)
                p.BaseLayerChboxClick();
        } catch (const std::exception&) {
            // A value that fails to apply ends the loading; what was set stays.
        }
    }
    // Stands outside the block, so the timer's signals work again by now. It also runs when an
    // exception has cut the loading short.
    p.FontosChange();
}

namespace {

// Names the registry value under ProgramRegistryKey that holds the check box; a changed name would
// leave the value already stored behind.
const QString kGalleryValue = QStringLiteral("ShowDglCheckBoxStopShowDglCheckBoxStop");

// Derives the preview that lies beside the sticker's definition: "Wood.xml" gives "Wood.png".
// completeBaseName drops only the last suffix, so "Wood 1.2.xml" gives "Wood 1.2.png". Sticker
// types other than texture and picture leave StickerSelectedName as it was.
void PreselectSticker(TTextPanel& p)
{
    TStickerCreator* sticker = p.Backing ? p.Backing->StickerCreator.get() : nullptr;
    if (!sticker || (sticker->StickerType != sttyTexture && sticker->StickerType != sttyPicture))
        return;
    const QFileInfo def(sticker->StickerFullFileName());
    if (!def.fileName().isEmpty())
        p.Backing->StickerSelectedName =
            def.absolutePath() + QLatin1Char('/') + def.completeBaseName() + QStringLiteral(".png");
}

}  // namespace

// The remembered category and element are reset before the dialog opens, so it starts on "Все" at
// the first picture, and a cancel leaves them at -1. The result goes out as int, which the
// StyleGallery hook turns back into TTextGalleryResult.
int TTextStyles::StartGallery()
{
    TextStyleCategory = -1;
    TextStyleElement = -1;
    TFormGalleryCategory gallery(m_panel->TextPanel ? m_panel->TextPanel->window() : nullptr);
    gallery.GalleryFolderName = QStringLiteral("TextStyles");
    gallery.TextStyleCategory = -1;
    gallery.TextStyleElement = -1;
    gallery.ShowDglCheckBoxStop->setChecked(false);
    gallery.ShowDglCheckBoxStop->show();
    // Cancel leaves GalleryFile alone and writes nothing to the registry, even with the box
    // ticked.
    if (ExecDialog(gallery) != QDialog::Accepted)
        return int(TTextGalleryResult::Cancelled);
    if (m_panel->Backing)
        m_panel->Backing->OldLocationW = -1;
    lastTxtStyleIdx = 0;
    GalleryFile = gallery.GalleryFile;
    TextStyleCategory = gallery.TextStyleCategory;
    TextStyleElement = gallery.TextStyleElement;
    // Reads the GalleryFile set above. After OK with nothing selected the file is empty, so this
    // returns at once and the result is still Chosen.
    ApplyPreset();
    // Comes after the style is applied, so a registry failure costs only the stored check box.
    try {
        TRegistry reg;
        reg.SetRootKey(TRootKey::HKEY_CURRENT_USER);
        if (reg.OpenKey(ProgramRegistryKey, true))
            reg.WriteBool(kGalleryValue, gallery.ShowDglCheckBoxStop->isChecked());
    } catch (const std::exception&) {
        // The gallery simply shows again next time.
    }
    return int(TTextGalleryResult::Chosen);
}

// Unlike StartGallery, opens the gallery on the remembered category and element, and changes them
// only on OK.
void TTextStyles::OpenStyleReleaseClick()
{
    TTextPanel& p = *m_panel;
    TFormGalleryCategory gallery(p.TextPanel ? p.TextPanel->window() : nullptr);
    gallery.GalleryFolderName = QStringLiteral("TextStyles");
    gallery.TextStyleCategory = TextStyleCategory;
    gallery.TextStyleElement = TextStyleElement;
    if (ExecDialog(gallery) == QDialog::Accepted) {
        p.StatringTxt = true;
        if (p.Backing)
            p.Backing->OldLocationW = -1;
        lastTxtStyleIdx = 0;
        GalleryFile = gallery.GalleryFile;
        ApplyPreset();
        TextStyleCategory = gallery.TextStyleCategory;
        TextStyleElement = gallery.TextStyleElement;
        // Has to follow ApplyPreset, since it reads the sticker type and definition that loading
        // the style may have changed.
        PreselectSticker(p);
    } else {
        // The rotation controls follow the backing again; the timer, held
        // off meanwhile, then runs one live update as after any change.
        p.TimerUpdateText.stop();
        TStickerCreator* sticker = p.Backing ? p.Backing->StickerCreator.get() : nullptr;
        // The angle is disabled only for a ticked backing with a picture sticker; a ticked backing
        // of solid colour leaves it enabled.
        p.SetEnabledTxtAngle(!(p.BaseLayerChbox->isChecked() && sticker && sticker->StickerType == sttyPicture));
        if (p.TextLayer())
            p.TimerUpdateText.start();
    }
}

void TTextStyles::BitBtnTextureClick()
{
    TTextPanel& p = *m_panel;
    auto* form = qobject_cast<TMainForm*>(p.parent());
    // The index lives with the main window for the whole run; without one
    // (never in the program) a local stands in.
    int localIdx = -1;
    // A reference, so the assignments below write straight to the main window's index.
    int& lastIdx = form && form->OtherMainForm ? form->OtherMainForm->LastOpenedTextureIdx : localIdx;
    {
        TTextureForm chooser(p.TextPanel ? p.TextPanel->window() : nullptr);
        const int count = chooser.TextureBrowser->Model()->rowCount();
        // Brings the kept index into range: with 10 textures, 12 or -1 becomes 0, and with no
        // textures it becomes -1. The corrected value stays even if the dialog is cancelled.
        if (count <= 0)
            lastIdx = -1;
        else if (lastIdx >= count || lastIdx < 0)
            lastIdx = 0;
        if (lastIdx >= 0)
            chooser.TextureBrowser->SelectRow(lastIdx);  // the view scrolls to it as it shows
        TMainFormLayers* layers = TMainFormLayers::Of(form);
        // ExecDialog stands last in the condition, so the chooser does not open without a selected
        // layer.
        if (layers && layers->Selection() && ExecDialog(chooser) == QDialog::Accepted) {
            const int row = chooser.TextureBrowser->SelectedRow();
            // OK with no row selected changes neither the texture nor the index. With a row, the
            // index is kept even when there is no text layer to take the file.
            if (row >= 0) {
                if (TTextLayer* layer = p.TextLayer())
                    layer->Text.SetFillTextureName(chooser.SelectedFile());
                lastIdx = row;
            }
        }
    }
    // Runs on each path, cancel included, once the chooser has been destroyed.
    p.ApllasClick();
}
