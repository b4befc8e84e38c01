#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

// The program's application forms, created once at start-up in a fixed order
// after the main window, and living until the program ends. A form
// whose own window is not built yet is a placeholder dialog with its caption;
// a real form registers a factory under its class name and takes its place.
struct TApplicationFormInfo {
    const char* className;
    const char* unitName;
    const char* caption;
};

// The 51 forms in creation order; the first is the main window.
const std::vector<TApplicationFormInfo>& ApplicationFormTable();

using TFormFactory = std::function<QWidget*(QWidget* mainWindow)>;
bool RegisterFormFactory(const char* className, TFormFactory factory);

// Creates forms 2 to 51 owned by the main window (each hidden).
void CreateApplicationForms(QWidget* mainWindow);
// The program's start: forms 2 to 51 are owned by the main window but made
// later, none before its first paint: each when first asked for, the rest
// one an event-loop turn once CreateDeferredApplicationForms is called.
void DeferApplicationForms(QWidget* mainWindow);
void CreateDeferredApplicationForms();
// The form of that class (made now if it was deferred), or nullptr.
QWidget* ApplicationForm(const QString& className);
// Forgets the created forms (their owner deletes them).
void ForgetApplicationForms();

// The form of that class created at start-up, or, where no application forms
// exist (a window opened on its own, as in tests), one of the caller's own,
// kept in `own` and owned by the main window.
template <typename Form>
Form* FormOfTheRun(const char* className, QPointer<Form>& own, QWidget* mainWindow)
{
    if (auto* form = qobject_cast<Form*>(ApplicationForm(QString::fromLatin1(className))))
        return form;
    if (!own || own->parentWidget() != mainWindow)
        own = new Form(mainWindow);
    return own;
}

// A form whose window comes with a later part of the program.
class TPlaceholderForm : public QDialog {
    Q_OBJECT
public:
    TPlaceholderForm(const TApplicationFormInfo& info, QWidget* parent);
};
