#include "platform/dialogs/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

TDialogHandler& Handler()
{
    static TDialogHandler handler;
    return handler;
}

QString DisplayName() { return QStringLiteral("Кварвелинк"); }

}  // namespace

void SetDialogHandler(TDialogHandler handler) { Handler() = std::move(handler); }
bool HasDialogHandler() { return bool(Handler()); }

int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags)
{
    TDialogRequest req;
    req.kind = TDialogRequest::Message;
    req.text = text;
    req.caption = caption;
    req.flags = flags;
    if (Handler())
        return Handler()(req).result;

    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(caption.isEmpty() ? DisplayName() : caption);
    box.setText(text);
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Btn { const char* text; int result; QMessageBox::ButtonRole role; };
    std::vector<Btn> buttons;
    switch (flags & 0xF) {
    case MB_OKCANCEL: buttons = {{"OK", IDOK, QMessageBox::AcceptRole}, {"Отмена", IDCANCEL, QMessageBox::RejectRole}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{"Прервать", IDABORT, QMessageBox::RejectRole}, {"Повторить", IDRETRY, QMessageBox::AcceptRole}, {"Пропустить", IDIGNORE, QMessageBox::AcceptRole}}; break;
    case MB_YESNOCANCEL: buttons = {{"Да", IDYES, QMessageBox::YesRole}, {"Нет", IDNO, QMessageBox::NoRole}, {"Отмена", IDCANCEL, QMessageBox::RejectRole}}; break;
    case MB_YESNO: buttons = {{"Да", IDYES, QMessageBox::YesRole}, {"Нет", IDNO, QMessageBox::NoRole}}; break;
    case MB_RETRYCANCEL: buttons = {{"Повторить", IDRETRY, QMessageBox::AcceptRole}, {"Отмена", IDCANCEL, QMessageBox::RejectRole}}; break;
    default: buttons = {{"OK", IDOK, QMessageBox::AcceptRole}}; break;
    }
    std::vector<std::pair<QAbstractButton*, int>> map;
    for (const Btn& b : buttons)
        map.emplace_back(box.addButton(QString::fromUtf8(b.text), b.role), b.result);
    const size_t def = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    if (def < map.size())
        box.setDefaultButton(static_cast<QPushButton*>(map[def].first));
    // Closing the box with Escape or the title bar counts as Cancel when there
    // is one, otherwise as the last button (OK, No...).
    box.setEscapeButton(map.back().first);
    box.exec();
    for (auto& [button, result] : map)
        if (box.clickedButton() == button)
            return result;
    return map.back().second;
}

int ShowMessage(const QString& text) { return MessageBox(nullptr, text, DisplayName(), MB_OK); }

namespace {

TDialogAnswer AskFile(TDialogRequest::Kind kind, QWidget* parent, const QString& caption, const QString& dir,
                      const QString& fileName, const QString& filter, int* filterIndex, bool multi = false)
{
    TDialogRequest req;
    req.kind = kind;
    req.caption = caption;
    req.directory = dir;
    req.fileName = fileName;
    req.filter = filter;
    req.filterIndex = filterIndex ? *filterIndex : 0;
    if (Handler())
        return Handler()(req);

    TDialogAnswer ans;
    QFileDialog dlg(parent ? parent : QApplication::activeWindow(), caption, dir, filter);
    const QStringList filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (filterIndex && *filterIndex >= 0 && *filterIndex < filters.size())
        dlg.selectNameFilter(filters[*filterIndex]);
    switch (kind) {
    case TDialogRequest::OpenFile:
        dlg.setFileMode(multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case TDialogRequest::SaveFile:
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        // The program asks its own overwrite question where it needs one.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!fileName.isEmpty())
            dlg.selectFile(fileName);
        break;
    case TDialogRequest::Folder:
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    default:
        break;
    }
    if (dlg.exec() == QDialog::Accepted) {
        ans.result = mrOk;
        ans.files = dlg.selectedFiles();
        ans.filterIndex = int(filters.indexOf(dlg.selectedNameFilter()));
    }
    return ans;
}

}  // namespace

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        int* filterIndex)
{
    TDialogAnswer a = AskFile(TDialogRequest::OpenFile, parent, caption, dir, QString(), filter, filterIndex);
    if (a.result != mrOk || a.files.isEmpty())
        return QString();
    if (filterIndex && a.filterIndex >= 0)
        *filterIndex = a.filterIndex;
    return a.files.first();
}

QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                             int* filterIndex)
{
    TDialogAnswer a = AskFile(TDialogRequest::OpenFile, parent, caption, dir, QString(), filter, filterIndex, true);
    if (a.result != mrOk)
        return {};
    if (filterIndex && a.filterIndex >= 0)
        *filterIndex = a.filterIndex;
    return a.files;
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& fileName,
                        const QString& filter, int* filterIndex)
{
    TDialogAnswer a = AskFile(TDialogRequest::SaveFile, parent, caption, dir, fileName, filter, filterIndex);
    if (a.result != mrOk || a.files.isEmpty())
        return QString();
    if (filterIndex && a.filterIndex >= 0)
        *filterIndex = a.filterIndex;
    return a.files.first();
}

QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    TDialogAnswer a = AskFile(TDialogRequest::Folder, parent, caption, dir, QString(), QString(), nullptr);
    if (a.result != mrOk || a.files.isEmpty())
        return QString();
    return a.files.first();
}

bool GetColor(QWidget* parent, const QString& caption, QColor& color)
{
    TDialogRequest req;
    req.kind = TDialogRequest::Color;
    req.caption = caption;
    if (Handler()) {
        TDialogAnswer a = Handler()(req);
        if (a.result != mrOk)
            return false;
        color = a.color;
        return true;
    }
    const QColor c = QColorDialog::getColor(color, parent, caption);
    if (!c.isValid())
        return false;
    color = c;
    return true;
}
