#pragma once

#include <QString>

#include <functional>
#include <vector>

class TMainForm;

// Every subsystem folder plugs itself into the main window through this
// registry; the shell knows none of them by name. A folder holds one
// Registration.cpp defining `void QvRegister_<folder path with _>(TSubsystemRegistry&)`
// (for src/document/open: QvRegister_document_open); the build finds these
// files and calls every one of them from a generated list, so no registration
// can be left out by the linker and adding a subsystem edits no shell file.
//
// A registration adds the parts of its folder. Each part is attached once per
// main window, after the shell's own commands, in ascending order (parts with
// the same order in registration order); the attach function binds commands
// (`BindCommand("N73", ...)`), adds hooks (`AddHook(TMainFormStage::Close, ...)`),
// registers holder handlers, side panels and macro players on the window.
class TSubsystemRegistry {
public:
    using TAttach = std::function<void(TMainForm*)>;
    struct TPart {
        QString name;  // "<folder>: <part>", as tests and logs name it
        int order = 0;
        TAttach attach;
        bool afterFirstPaint = false;
    };

    void Attach(const QString& name, int order, TAttach attach);
    // A part whose widgets the first screen does not show (a hidden side
    // panel): attached once the window has been painted, before the rest of
    // start-up runs, in ascending order after the other parts. Its commands
    // stay disabled until then.
    void AttachAfterFirstPaint(const QString& name, int order, TAttach attach);

    // A menu item of the folder's own that the main menu does not declare:
    // added to menu `parent` (by name, "N5") after the item `after` (at the
    // end when empty or unknown), disabled until a command is bound to it.
    // With `menu` set it is a submenu that later items name as their parent.
    // An anchor or parent another folder declares is waited for, so the
    // order of the registrations does not matter.
    struct TMenuItem {
        QString name;  // what BindCommand reaches it by ("VignetteMI")
        QString parent;
        QString caption;
        QString after;
        QString shortcut;
        bool menu = false;
    };
    void AddMenuItem(const TMenuItem& item);
    const std::vector<TMenuItem>& MenuItems() const { return m_menuItems; }
    // Sorted by order, then by registration.
    std::vector<TPart> Parts() const;
    QStringList Names() const;

private:
    std::vector<TPart> m_parts;
    std::vector<TMenuItem> m_menuItems;
};

// The registry of the program, filled on first use from every folder's registration.
const TSubsystemRegistry& Subsystems();

// Attaches every registered part to the main window but those made after
// the first paint. Called once while the main window is created.
void AttachSubsystems(TMainForm* mainForm);
// Attaches the parts made after the first paint; once per window (a second
// call does nothing).
void AttachSubsystemsAfterFirstPaint(TMainForm* mainForm);
