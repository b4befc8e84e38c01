#include "platform/windows/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/win/TRegistry.h"

QSize ScreenLessFifteenPercent(const QSize& screen)
{
    const int cut = int(std::nearbyint(std::max(screen.width(), screen.height()) * 0.15));
    return QSize(std::max(1, screen.width() - cut), std::max(1, screen.height() - cut));
}

TWindowPlacement DecideWindowPlacement(const TStoredWindowPlacement& stored, const QRect& screen,
                                       QPoint designedTopLeft, const TFirstOpenRule& rule)
{
    TWindowPlacement d;
    const QSize def = rule ? rule(screen.size()) : ScreenLessFifteenPercent(screen.size());
    d.TopLeft = designedTopLeft;
    if (!stored.FirstOpen) {
        d.Size = def;
        return d;
    }
    auto valid = [](const std::optional<int>& v) { return v && *v > 0; };
    d.Size = QSize(valid(stored.W) ? *stored.W : def.width(), valid(stored.H) ? *stored.H : def.height());
    if (stored.Maximized || d.Size.width() > screen.width() || d.Size.height() > screen.height()) {
        d.Maximize = true;
        return d;
    }
    d.Move = true;
    d.TopLeft.setX(std::clamp(designedTopLeft.x(), screen.left(), screen.left() + screen.width() - d.Size.width()));
    d.TopLeft.setY(std::clamp(designedTopLeft.y(), screen.top(), screen.top() + screen.height() - d.Size.height()));
    return d;
}

namespace {

bool ReadFlag(const TRegistry& r, const QString& name)
{
    try {
        return r.ValueExists(name) && r.ReadBool(name);
    } catch (...) {
        return false;
    }
}

std::optional<int> ReadOptionalInt(const TRegistry& r, const QString& name)
{
    try {
        if (r.ValueExists(name))
            return r.ReadInteger(name);
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

TStoredWindowPlacement ReadWindowPlacement(const TRegistry& key, const QString& formName)
{
    TStoredWindowPlacement s;
    s.FirstOpen = ReadFlag(key, formName + QStringLiteral("FirstOpen"));
    s.Maximized = ReadFlag(key, formName + QStringLiteral("Maximized"));
    s.W = ReadOptionalInt(key, formName + QStringLiteral("W"));
    s.H = ReadOptionalInt(key, formName + QStringLiteral("H"));
    return s;
}

QRect WindowScreenArea(const QWidget* window)
{
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void LoadWindowPlacement(QWidget* window, const TRegistry& key, const QString& formName, const TFirstOpenRule& rule)
{
    if (!window)
        return;
    const TWindowPlacement d =
        DecideWindowPlacement(ReadWindowPlacement(key, formName), WindowScreenArea(window), window->pos(), rule);
    window->resize(d.Size.expandedTo(window->minimumSize()));
    if (d.Move)
        window->move(d.TopLeft);
    if (d.Maximize)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void SaveWindowPlacement(const QWidget* window, TRegistry& key, const QString& formName)
{
    if (!window)
        return;
    key.WriteBool(formName + QStringLiteral("FirstOpen"), true);
    const Qt::WindowStates state = window->windowState();
    if (!(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        key.WriteInteger(formName + QStringLiteral("H"), window->height());
        key.WriteInteger(formName + QStringLiteral("W"), window->width());
    }
    key.WriteBool(formName + QStringLiteral("Maximized"), bool(state & Qt::WindowMaximized));
}

QRect KeepRectOnScreen(const QRect& window, const QRect& screen)
{
    QRect r = window;
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    if (r.bottom() > screen.bottom())
        r.moveBottom(screen.bottom());
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    if (r.top() < screen.top())
        r.moveTop(screen.top());
    return r;
}
