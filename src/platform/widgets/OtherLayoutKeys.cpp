#include "platform/widgets/OtherLayoutKeys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <dlfcn.h>

#include "platform/windows/XConnection.h"

// Qt's own entry to its shortcut map for a key it is handed (the one its
// test library types with): the shortcut-override question to the focused
// control first, then the shortcuts and marked letters, matched as Qt
// matches a key the keyboard gave.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace {

// The character a key symbol stands for (0 for none), by the keyboard
// library Qt reads the keyboard with: its table covers the old symbols of
// each script as well as the ones named by their character.
char32_t CharacterOf(uint32_t keysym)
{
    using TToUtf32 = uint32_t (*)(uint32_t);
    static const TToUtf32 toUtf32 = []() -> TToUtf32 {
        void* lib = dlopen("libxkbcommon.so.0", RTLD_LAZY | RTLD_LOCAL);
        return lib ? reinterpret_cast<TToUtf32>(dlsym(lib, "xkb_keysym_to_utf32")) : nullptr;
    }();
    if (toUtf32)
        return toUtf32(keysym);
    // Without the library: the symbols named by their character.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return keysym;
    if ((keysym & 0xff000000) == 0x01000000)
        return keysym & 0x00ffffff;
    return 0;
}

// The letters of other scripts than Latin the key `keycode` gives without
// Shift in the keyboard's first two layouts (the server's core table lists
// them as a key's first and third symbols; further layouts are not in it).
// With a Latin layout on, these are the other layout's.
QList<char32_t> LettersOfOtherLayouts(uint32_t keycode)
{
    QList<char32_t> out;
    xcb_connection_t* c = qv::XConnection();
    if (!c || keycode < 8 || keycode > 255)
        return out;
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, qv::TFreeXReply> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, xcb_keycode_t(keycode), 1), nullptr));
    if (!map)
        return out;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int count = std::min<int>(map->keysyms_per_keycode, xcb_get_keyboard_mapping_keysyms_length(map.get()));
    for (const int column : {0, 2}) {
        if (column >= count)
            continue;
        const char32_t letter = CharacterOf(syms[column]);
        if (letter > 0x7f && QChar::isLetter(letter) && !out.contains(letter))
            out << letter;
    }
    return out;
}

}  // namespace

namespace qv {

bool OfferKeyOfOtherLayouts(QWidget* receiver, const QKeyEvent* e)
{
    if (!receiver || e->type() != QEvent::KeyPress || e->isAutoRepeat())
        return false;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    // A Latin letter with Alt: what the layout that is on gave.
    if (mods != Qt::AltModifier || e->key() < Qt::Key_A || e->key() > Qt::Key_Z || e->nativeScanCode() == 0)
        return false;
    for (const char32_t letter : LettersOfOtherLayouts(e->nativeScanCode())) {
        const QString text = QString::fromUcs4(&letter, 1);
        const QString upper = text.toUpper();
        if (upper.size() != 1)
            continue;
        if (qt_sendShortcutOverrideEvent(receiver, e->timestamp(), upper.at(0).unicode(), Qt::AltModifier, text,
                                         false, 1))
            return true;
    }
    return false;
}

}  // namespace qv
