/*
 * Finds or makes the two JPEG windows, registers their factories and shows them modally or through
 * a replaceable hook.
 */
#include "output/jpeg/JpegForms.h"

#include <QPointer>

#include "output/jpeg/TJpegSimple.h"
#include "output/jpeg/TVisualJPEG.h"
#include "shell/forms/ApplicationForms.h"

namespace {

// A function-local static is built on first use, so setting the hook does not depend on start-up
// order.
TJpegModalHook& ModalHook()
{
    static TJpegModalHook hook;
    return hook;
}


}  // namespace

TJpegSimple* JpegSimpleForm(QWidget* mainWindow)
{
    // QPointer turns null when the window is deleted, so no dangling pointer is kept.
    static QPointer<TJpegSimple> own;
    return FormOfTheRun("TJpegSimple", own, mainWindow);
}

TVisualJPEG* VisualJPEGForm(QWidget* mainWindow)
{
    static QPointer<TVisualJPEG> own;
    return FormOfTheRun("TVisualJPEG", own, mainWindow);
}

void SetJpegModalHook(TJpegModalHook hook) { ModalHook() = std::move(hook); }

int ShowJpegModal(QDialog& dialog)
{
    if (ModalHook())
        return ModalHook()(dialog);
    return dialog.exec();
}

void RegisterJpegForms()
{
    RegisterFormFactory("TJpegSimple", [](QWidget* mainWindow) -> QWidget* { return new TJpegSimple(mainWindow); });
    RegisterFormFactory("TVisualJPEG", [](QWidget* mainWindow) -> QWidget* { return new TVisualJPEG(mainWindow); });
}
