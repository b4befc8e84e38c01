// The effects window's side of its three pickers: the category picker, the
// texture catalogue and the ready-picture chooser. A picker closing leaves
// the window as it is (its picture, chain and undo step): only what the
// picker chose changes.
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>

#include "effects/catalogue/TFormEffect.h"
#include "effects/pickers/TBrowseEffect.h"
#include "effects/pickers/TSelectMix.h"
#include "effects/pickers/TTexturesCat.h"
#include "effects/stylize/TStylizePanels.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"

void TFormEffect::N58Click()
{
    TBrowseEffect* picker = BrowseEffect(Main);
    picker->Reset();
    ExecDialog(*picker);
    const int choice = picker->Choice;
    if (choice == TBrowseEffect::kNone)
        return;
    // Previews and overlays start again from the picture the window shows.
    BaseBmp = Imaga->Bitmap();
    if (choice == TBrowseEffect::kMontage) {
        ShowMontagePage();
        return;
    }
    MegaTab->setCurrentWidget(EffectsPage);
    SelectCategory(choice);
    StartPreviewOne();  // fresh thumbnails of the picture shown
}

void TFormEffect::LoadTeClick()
{
    TTexturesCat* catalogue = TexturesCat(Main);
    if (Stylize->TextureIndex >= 0)
        catalogue->Select(Stylize->TextureIndex);
    ExecDialog(*catalogue);
    // OK and Cancel alike: the selection is the texture.
    Stylize->TextureIndex = catalogue->SelectedIndex();
}

bool TFormEffect::MixChooseClick()
{
    TSelectMix* chooser = SelectMix(Main);
    if (ExecDialog(*chooser) != QDialog::Accepted || chooser->SelectedFile().isEmpty())
        return false;
    MixPictureFile = chooser->SelectedFile();
    return sButton6Click();
}
