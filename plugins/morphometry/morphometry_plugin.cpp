// The plug-in file's root object: it makes the class objects of KervanoMorphometry.
#include <QObject>

#include "morphometry_window.h"

namespace kervano::morphometry {

class MorphometryPlugin : public QObject, public KervanoPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KERVANO_PLUGIN_IID FILE "morphometry_plugin.json")
    Q_INTERFACES(kervano::KervanoPlugin)
public:
    std::unique_ptr<PluginEntry> createEntry() override { return newClsMorphometry(); }
};

}  // namespace kervano::morphometry

#include "morphometry_plugin.moc"
