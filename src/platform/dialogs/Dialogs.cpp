#include "platform/dialogs/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

#include <iterator>

#include "platform/dialogs/ExecDialog.h"
#include "platform/fs/ReachableName.h"

namespace {

TDialogHandler& Handler()
{
    static TDialogHandler handler;
    return handler;
}

QString DisplayName() { return QStringLiteral("Кварвелинк"); }

// The window a dialog opens over: the caller's window when it is on screen,
// else the active window, else the program's main window. A dialog owned by
// a hidden window would open by that window's unused place, the screen's
// corner.
QWidget* DialogOwner(QWidget* parent)
{
    QWidget* window = parent ? parent->window() : nullptr;
    if (window && window->isVisible())
        return window;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QMainWindow*>(top))
            return top;
    return window;
}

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

    QMessageBox box(DialogOwner(parent));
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
    // A box the window manager never shows ends as its escape button.
    ExecShownDialog(box, false);
    for (auto& [button, result] : map)
        if (box.clickedButton() == button)
            return result;
    return map.back().second;
}

int ShowMessage(const QString& text) { return MessageBox(nullptr, text, DisplayName(), MB_OK); }

namespace {

// A filter in the "Name|*.a;*.b|Name 2|*.c" form, as some of the program's
// filters are written, in Qt's "Name (*.a *.b);;Name 2 (*.c)" form; a Qt
// filter comes back unchanged. Every file dialog converts its filter here.
QString QtFileFilter(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|')) || filter.contains(QStringLiteral(";;")))
        return filter;
    // "Description|*.a;*.b|Description 2|*.c|": pairs of a name shown to the
    // user and its patterns.
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList out;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QStringList patterns =
            i + 1 < parts.size() ? parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts) : QStringList();
        for (QString& p : patterns)
            p = p.trimmed();
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        out << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

// A file size as the interface language writes it.
QString FileSizeText(qint64 bytes)
{
    const QLocale locale;
    if (locale.language() != QLocale::Russian)
        return locale.formattedDataSize(bytes);
    static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    if (bytes < 1024)
        return locale.toString(bytes) + QStringLiteral(" байт");
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit + 1 < int(std::size(units))) {
        value /= 1024;
        ++unit;
    }
    return locale.toString(value, 'f', value < 10 ? 2 : value < 100 ? 1 : 0) + QLatin1Char(' ') +
           QString::fromUtf8(units[unit]);
}

// Qt's file list writes sizes and dates in the system's locale and leaves
// the type of a folder in English whatever the translation: the program's
// file dialogs write them in the interface language instead.
class TInterfaceFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 1)
            return files->isDir(source) ? QString() : FileSizeText(files->size(source));
        return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    }
};

class TInterfaceIconProvider : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir() && !info.isRoot())
            return QCoreApplication::translate("QFileDialog", "Folder", "All other platforms");
        return QFileIconProvider::type(info);
    }
};

// The dialog lists a name whose bytes are no valid text with replacement
// characters, and would refuse it as missing: such a name chosen to be
// opened is taken by the bytes of the one file it shows.
class TOpenByBytesDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QStringList Chosen() const { return m_resolved.isEmpty() ? selectedFiles() : m_resolved; }

    void accept() override
    {
        m_resolved.clear();
        if (fileMode() == QFileDialog::ExistingFile || fileMode() == QFileDialog::ExistingFiles) {
            QStringList resolved;
            bool reached = false;
            for (const QString& f : selectedFiles()) {
                const QString r = ResolveShownFileName(f);
                const QFileInfo info(r);
                if (!info.exists() || info.isDir()) {
                    reached = false;
                    break;
                }
                reached = reached || r != f;
                resolved.append(r);
            }
            if (reached) {
                m_resolved = resolved;
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    QStringList m_resolved;
};

QString& LastFolder()
{
    static QString folder;
    return folder;
}

// Names come back absolute: a typed name is taken in the folder the dialog
// showed, never in the program's working folder. The folder of the answer
// is where the next dialog without a folder of its own starts.
void ResolveAnswer(TDialogAnswer& ans, TDialogRequest::Kind kind, const QString& shownFolder)
{
    if (ans.result != mrOk)
        return;
    for (QString& f : ans.files) {
        if (!f.isEmpty() && QDir::isRelativePath(f))
            f = QDir::cleanPath(QDir(shownFolder).absoluteFilePath(f));
        // A file whose name is no valid text was listed with replacement
        // characters: it is opened by its bytes.
        if (kind == TDialogRequest::OpenFile)
            f = ResolveShownFileName(f);
    }
    if (ans.files.isEmpty() || ans.files.first().isEmpty())
        return;
    const QFileInfo chosen(ans.files.first());
    const QString folder = kind == TDialogRequest::Folder ? chosen.absoluteFilePath() : chosen.absolutePath();
    if (QFileInfo(folder).isDir())
        LastFolder() = folder;
}

TDialogAnswer AskFile(TDialogRequest::Kind kind, QWidget* parent, const QString& caption, const QString& givenDir,
                      const QString& fileName, const QString& rawFilter, int* filterIndex, bool multi = false)
{
    const QString filter = QtFileFilter(rawFilter);
    const QString dir = FileDialogStartFolder(givenDir);
    TDialogRequest req;
    req.kind = kind;
    req.caption = caption;
    req.directory = dir;
    req.fileName = fileName;
    req.filter = filter;
    req.filterIndex = filterIndex ? *filterIndex : 0;
    if (Handler()) {
        TDialogAnswer ans = Handler()(req);
        ResolveAnswer(ans, kind, dir);
        return ans;
    }

    TDialogAnswer ans;
    TInterfaceIconProvider icons;  // outlives the dialog's file model
    TOpenByBytesDialog dlg(DialogOwner(parent), caption, dir, filter);
    dlg.setIconProvider(&icons);
    dlg.setProxyModel(new TInterfaceFileModel(&dlg));
    const QStringList filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    // A filter's name says what it lists (some name their extensions too):
    // its patterns, up to forty of them, would only stretch the type box
    // past its edge. Set before the filter is chosen: changing this option
    // fills the type box again, back on its first entry.
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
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
    // The detail list's columns after the name open as wide as their titles
    // and what they show ("Тип", "Дата изменения" would be cut otherwise),
    // once the folder is read; the user may narrow them again.
    if (auto* tree = dlg.findChild<QTreeView*>(QStringLiteral("treeView")))
        if (auto* files = dlg.findChild<QFileSystemModel*>())
            QObject::connect(files, &QFileSystemModel::directoryLoaded, tree, [tree] {
                QTimer::singleShot(0, tree, [tree] {
                    for (int column = 1; column < tree->header()->count(); ++column)
                        tree->resizeColumnToContents(column);
                });
            });
    if (dlg.exec() == QDialog::Accepted) {
        ans.result = mrOk;
        ans.files = dlg.Chosen();
        ans.filterIndex = int(filters.indexOf(dlg.selectedNameFilter()));
        ResolveAnswer(ans, kind, dlg.directory().absolutePath());
    }
    return ans;
}

}  // namespace

QString FileDialogStartFolder(const QString& dir)
{
    if (!dir.isEmpty() && QDir::isAbsolutePath(dir)) {
        const QFileInfo given(dir);
        if (given.isDir())
            return given.absoluteFilePath();
        // A file's name given for its folder.
        if (given.absoluteDir().exists() && !given.isDir() && given.exists())
            return given.absolutePath();
    }
    if (!LastFolder().isEmpty() && QFileInfo(LastFolder()).isDir())
        return LastFolder();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void ForgetLastFileDialogFolder() { LastFolder().clear(); }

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
    const QColor c = QColorDialog::getColor(color, DialogOwner(parent), caption);
    if (!c.isValid())
        return false;
    color = c;
    return true;
}
