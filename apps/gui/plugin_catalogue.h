#pragma once
// The analyses the host offers: plug-in files of one folder only. A file is checked before any
// of its code runs; only files that are inside the folder, are listed with their SHA-256 in the
// folder's manifest (plugin_manifest.h), declare the Kervano plug-in interface and name their
// component, class and title are loaded.
#include <QString>
#include <memory>
#include <vector>

#include "global/ui/plugin_entry.h"

class QPluginLoader;

namespace kervano::gui {

struct PluginFile {
    QString path;  // canonical
    QString component;
    QString className;
    QString title;
    KervanoPlugin* plugin = nullptr;  // the file's root object, owned by its loader
};

struct RefusedFile {
    QString path;
    QString reason;
};

class PluginCatalogue {
public:
    // The installation's plug-in folder.
    PluginCatalogue();
    explicit PluginCatalogue(const QString& folder);
    ~PluginCatalogue();
    PluginCatalogue(const PluginCatalogue&) = delete;
    PluginCatalogue& operator=(const PluginCatalogue&) = delete;

    const QString& folder() const { return folder_; }

    // Checks every file of the folder (not its subfolders) and loads the plug-ins; the refusals
    // of an earlier scan are forgotten, plug-ins already loaded stay.
    void scan();
    // Checks and loads one file of the folder: the plug-in, or nullptr when it is refused (the
    // reason is added to refused()). The pointer stays valid until the next scan or load.
    const PluginFile* load(const QString& path);

    // In the order the host lists them.
    const std::vector<PluginFile>& plugins() const { return plugins_; }
    const std::vector<RefusedFile>& refused() const { return refused_; }
    const PluginFile* find(const QString& component) const;

    // The listing order: the morphometry component, then genetics, then any other by name.
    static bool listedBefore(const QString& componentA, const QString& componentB);

private:
    const PluginFile* refuse(const QString& path, const QString& reason);

    QString folder_;
    std::vector<PluginFile> plugins_;
    std::vector<RefusedFile> refused_;
    // Kept for the life of the catalogue: the plug-ins' code must stay loaded while any of
    // their objects exist.
    std::vector<std::unique_ptr<QPluginLoader>> loaders_;
};

}  // namespace kervano::gui
