#include "output/jpeg/JpegForms.h"

#include <QPointer>

#include "output/jpeg/TJpegSimple.h"
#include "output/jpeg/TVisualJPEG.h"
#include "shell/forms/ApplicationForms.h"

namespace {

TJpegModalHook& ModalHook()
{
    static TJpegModalHook hook;
    return hook;
}

template <typename Form>
Form* FormOfTheRun(const char* className, QPointer<Form>& own, QWidget* mainWindow)
{
    if (auto* form = qobject_cast<Form*>(ApplicationForm(QString::fromLatin1(className))))
        return form;
    if (!own || own->parentWidget() != mainWindow)
        own = new Form(mainWindow);
    return own;
}

}  // namespace

TJpegSimple* JpegSimpleForm(QWidget* mainWindow)
{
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
