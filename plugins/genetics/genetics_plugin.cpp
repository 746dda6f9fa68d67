// The plug-in file's root object: it makes the class objects of KervanoGenetics.
#include <QObject>

#include "genetics_window.h"

namespace kervano::genetics {

class GeneticsPlugin : public QObject, public KervanoPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KERVANO_PLUGIN_IID FILE "genetics_plugin.json")
    Q_INTERFACES(kervano::KervanoPlugin)
public:
    std::unique_ptr<PluginEntry> createEntry() override { return newClsGenetics(); }
};

}  // namespace kervano::genetics

#include "genetics_plugin.moc"
