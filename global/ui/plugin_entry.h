#pragma once
// The contract between the desktop host and its plug-ins. A plug-in file is a Qt plug-in whose
// interface id is kPluginInterfaceId and whose metadata name the component ("KervanoMorphometry"
// or "KervanoGenetics"), its class ("clsMorphometry", "clsGenetics") and the title of its window
// in the host. Its root object makes class objects; the host calls Start once on each and
// releases it (destroys it) when done, which unloads the window.
#include <QList>
#include <QObject>
#include <QtPlugin>
#include <memory>

#include "global/global.h"

class QAction;
class QWidget;

namespace kervano {

class PluginEntry {
public:
    virtual ~PluginEntry() = default;
    // Stores the data object for the whole component, creates the window, makes it a borderless
    // child filling the widget whose window id the container's "hwnd" property holds (read by
    // name, now), fills its tree and shows it. The first step that fails throws a RuntimeError;
    // the steps before it stay done (without "hwnd" the window exists but is never shown).
    virtual void Start(IKERVANO_DATA& robjKERVANO_DATA, QObject* MyForm) = 0;
    // The plug-in window, once Start has created it.
    virtual QWidget* window() const = 0;
    // The window's commands, in order, for the host's menu: each action's "menuText" property is
    // its menu item and its shortcut works while the window is shown. None before Start.
    virtual QList<QAction*> commands() const { return {}; }
    // What the window can write on its own (the landmarks as its last fit aligned them), for the
    // host's File > Export menu: each action asks for its file and writes it.
    virtual QList<QAction*> exports() const { return {}; }
};

class KervanoPlugin {
public:
    virtual ~KervanoPlugin() = default;
    virtual std::unique_ptr<PluginEntry> createEntry() = 0;
};

}  // namespace kervano

#define KERVANO_PLUGIN_IID "org.kervano.Plugin/1.0"
Q_DECLARE_INTERFACE(kervano::KervanoPlugin, KERVANO_PLUGIN_IID)

namespace kervano {
inline constexpr const char* kPluginInterfaceId = KERVANO_PLUGIN_IID;
// The container property Start reads.
inline constexpr const char* kContainerHandleProperty = "hwnd";
}  // namespace kervano
