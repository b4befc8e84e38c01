#include "platform/widgets/DialogKeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>

namespace qv {

namespace {

// A number box leaves Enter to its dialog once it has taken the number; the
// dialog would press its default button with it. The filter stops Enter
// there, at the dialog, so the number box alone hears it.
class TDialogKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || !qobject_cast<QDialog*>(o))
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        const QWidget* focus = static_cast<QWidget*>(o)->focusWidget();
        if (!focus || focus->window() != o || !IsNumberBox(focus))
            return false;
        const QWidget* box = focus->property(kEnterPressesDefault).isValid() ? focus : focus->parentWidget();
        return !(box && box->property(kEnterPressesDefault).toBool());
    }
};

}  // namespace

bool IsNumberBox(const QWidget* w)
{
    if (!w)
        return false;
    if (qobject_cast<const QAbstractSpinBox*>(w) || w->inherits("TsBaseSpinEdit"))
        return true;
    const QWidget* parent = w->parentWidget();
    return parent && (qobject_cast<const QAbstractSpinBox*>(parent) || parent->inherits("TsBaseSpinEdit"));
}

void InstallDialogKeys()
{
    static QPointer<TDialogKeys> filter;
    if (filter || !qApp)
        return;
    filter = new TDialogKeys(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace qv
