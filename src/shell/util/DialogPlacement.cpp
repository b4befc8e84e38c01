#include "shell/util/DialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"

QSize DefaultDialogSize(QSize screen)
{
    const int cut = int(std::nearbyint(std::max(screen.width(), screen.height()) * 0.15));
    return QSize(std::max(1, screen.width() - cut), std::max(1, screen.height() - cut));
}

TDialogPlacementDecision DecideDialogPlacement(const TStoredDialogPlacement& stored, const QRect& screen,
                                               QPoint designedTopLeft)
{
    TDialogPlacementDecision d;
    const QSize def = DefaultDialogSize(screen.size());
    d.topLeft = designedTopLeft;
    if (!stored.firstOpen) {
        d.size = def;
        return d;
    }
    d.size = QSize(std::max(1, stored.w.value_or(def.width())), std::max(1, stored.h.value_or(def.height())));
    if (stored.maximized) {
        d.maximize = true;
        return d;
    }
    if (d.size.width() > screen.width() || d.size.height() > screen.height()) {
        d.maximize = true;
        return d;
    }
    d.move = true;
    d.topLeft.setX(std::clamp(designedTopLeft.x(), screen.left(), screen.left() + screen.width() - d.size.width()));
    d.topLeft.setY(std::clamp(designedTopLeft.y(), screen.top(), screen.top() + screen.height() - d.size.height()));
    return d;
}

namespace {

QRect ScreenArea(const QWidget* dialog)
{
    QScreen* screen = dialog && dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

std::optional<int> ReadOptionalInt(const TRegistry& r, const QString& name)
{
    try {
        if (r.ValueExists(name))
            return r.ReadInteger(name);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

bool ReadFlag(const TRegistry& r, const QString& name)
{
    try {
        return r.ValueExists(name) && r.ReadBool(name);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void LoadDialogPlacement(QWidget* dialog, const QString& formName)
{
    if (!dialog)
        return;
    TRegistry registry;
    if (!OpenProgramRegistryKey(&registry))
        return;
    TStoredDialogPlacement stored;
    stored.firstOpen = ReadFlag(registry, FormPlacementValue::FirstOpen(formName));
    stored.maximized = ReadFlag(registry, FormPlacementValue::Maximized(formName));
    stored.w = ReadOptionalInt(registry, FormPlacementValue::Width(formName));
    stored.h = ReadOptionalInt(registry, FormPlacementValue::Height(formName));
    const TDialogPlacementDecision d = DecideDialogPlacement(stored, ScreenArea(dialog), dialog->pos());
    dialog->resize(d.size.expandedTo(dialog->minimumSize()));
    if (d.move)
        dialog->move(d.topLeft);
    if (d.maximize)
        dialog->setWindowState(dialog->windowState() | Qt::WindowMaximized);
}

void SaveDialogPlacement(const QWidget* dialog, const QString& formName)
{
    if (!dialog)
        return;
    TRegistry registry;
    if (!OpenProgramRegistryKey(&registry))
        return;
    registry.WriteBool(FormPlacementValue::FirstOpen(formName), true);
    const Qt::WindowStates state = dialog->windowState();
    if (!(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        registry.WriteInteger(FormPlacementValue::Height(formName), dialog->height());
        registry.WriteInteger(FormPlacementValue::Width(formName), dialog->width());
    }
    registry.WriteBool(FormPlacementValue::Maximized(formName), bool(state & Qt::WindowMaximized));
}
