/*
 * Tells the user that a batch has finished and offers to open the output folder. The caller fills
 * ResultDir, and Execute() copies it to the link line before showing the dialog. The link and
 * ButtonOpen both lead to OpenResultDir(), which opens the folder through the hook if one is set
 * and then closes the notice.
 */
#include "shell/dialogs/TFinaBatch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dialogs/ExecDialog.h"
#include "shell/util/ShellUtils.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"

TFinaBatch::TFinaBatch(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FinaBatch"));
    setWindowTitle(QStringLiteral("Обработка завершена"));
    setFixedSize(407, 122);

    Label1 = new QLabel(QStringLiteral("Фотографии сохранены."), this);
    ResultLink = new QLabel(QStringLiteral("Фотографии сохранены:"), this);
    ResultLink->setObjectName(QStringLiteral("ResultLink"));
    ResultLink->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    ResultLink->setCursor(Qt::PointingHandCursor);
    // Plain text keeps a folder name containing something like "<b>" from being read as markup.
    ResultLink->setTextFormat(Qt::PlainText);
    ResultLink->setTextInteractionFlags(Qt::NoTextInteraction);
    // QLabel has no clicked signal, so the click on the link is picked up in eventFilter().
    ResultLink->installEventFilter(this);
    ButtonOpen = new QPushButton(QStringLiteral("Открыть папку"), this);
    ButtonClose = new QPushButton(QStringLiteral("Закрыть"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOpen);
    buttons->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ResultLink);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(ButtonOpen, &QPushButton::clicked, this, &TFinaBatch::OpenResultDir);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

std::function<void(const QString&)>& TFinaBatch::OpenFolderHook()
{
    // The hook is returned by reference so that it can be assigned; while it is empty,
    // OpenResultDir() uses the desktop launcher.
    static std::function<void(const QString&)> hook;
    return hook;
}

int TFinaBatch::Execute()
{
    // Set on every call because the same form can serve several batches with different folders.
    ResultLink->setText(ResultDir);
    return ExecDialog(*this);
}

void TFinaBatch::OpenResultDir()
{
    // A folder the desktop cannot open is said over the main window once the
    // notice is closed.
    if (OpenFolderHook())
        OpenFolderHook()(ResultDir);
    else
        ShellOpenOrSay(parentWidget(), ResultDir, QStringLiteral("Не удалось открыть папку: "));
    // The closing button also ends in reject(), so the dialog's result does not tell whether the
    // folder was opened.
    reject();
}

bool TFinaBatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ResultLink && event->type() == QEvent::MouseButtonRelease) {
        OpenResultDir();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

TFinaBatch* FinaBatch()
{
    static QPointer<TFinaBatch> own;
    if (!MainForm)
        return qobject_cast<TFinaBatch*>(ApplicationForm(QStringLiteral("TFinaBatch")));
    return FormOfTheRun<TFinaBatch>("TFinaBatch", own, MainForm);
}
